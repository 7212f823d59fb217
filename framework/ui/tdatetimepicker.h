#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateTimeEdit;

/**
 * The toolkit's standard date picker: a date and time with an optional check box in front
 * that tells whether a date is set. A whole date can be typed from the start (see TDateTyping). Its
 * display format "'" (a lone apostrophe) shows nothing; an empty format shows the default short
 * date.
 */
class TDateTimePicker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ IsReadOnly WRITE SetReadOnly)
public:
    explicit TDateTimePicker(QWidget *parent = nullptr);

    QDateTime DateTime() const;
    void SetDateTime(const QDateTime &dateTime);
    bool ShowCheckbox() const { return m_showCheckbox; }
    void SetShowCheckbox(bool show);
    /** Whether the check box is ticked; true when none is shown. */
    bool Checked() const;
    void SetChecked(bool checked);
    QString Format() const { return m_format; }
    void SetFormat(const QString &format);
    /** Whether the date is written in the box (the format is not "'"). */
    bool ShowsDate() const;
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    /** Called after the user or code changed the date or the tick, with the picker as sender. */
    std::function<void(QObject *sender)> OnChange;

private:
    void changed();

    QCheckBox *m_check;
    QDateTimeEdit *m_edit;
    QString m_format;
    bool m_showCheckbox = false;
    bool m_readOnly = false;
};
