#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TpzComboBoxValue;

/**
 * The find dialog of a list: a text box and a scope list (column titles, or "<全部>"). Its
 * window is built in code; each press of "查找" (or Enter) raises OnFind and the window stays
 * open until "取消" or Esc. Owned by the frame that opens it.
 */
class TpzFindDialog : public QObject
{
    Q_OBJECT
public:
    explicit TpzFindDialog(QWidget *owner);
    ~TpzFindDialog() override;

    /** Appends a scope item with its value (a column position, or "All"). */
    void AddScope(const QString &value, const QString &caption);
    void SetText(const QString &text);
    /** Selects the item carrying `value`; when none is then selected (and there are items),
        selects the first item and empties the text box. */
    void SetScope(const QString &value);
    /** The value of the selected scope item, empty when none is selected. */
    QString GetScope() const;
    /** The text box's content without leading and trailing blanks. */
    QString GetText() const;
    /** Shows the window modally; returns when the user closes it. */
    void Execute();

    std::function<void(TpzFindDialog *Sender)> OnFind;

    QDialog *Form() const { return m_form; }
    QLineEdit *TextBox() const { return m_text; }
    TpzComboBoxValue *ScopeList() const { return m_scope; }
    QPushButton *FindButton() const { return m_find; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void layOut();

    QPointer<QDialog> m_form;
    QLabel *m_textLabel = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_scopeLabel = nullptr;
    TpzComboBoxValue *m_scope = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_cancel = nullptr;
};
