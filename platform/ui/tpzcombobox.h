#pragma once

#include "pzui_export.h"

#include <QComboBox>
#include <QStringList>

#include <functional>

class PzDropDown;
class QListWidget;

/**
 * The platform's base combo box: a value text that code can set and read, and the text shown
 * for it. Used alone it offers its items and its value is the chosen item's text; a value set
 * by code is kept exactly, also when no item carries it. `changed` and OnChange follow every
 * change of the value, by the user or by code (setting the value it already has is no change).
 * While read-only it shows its value and refuses every change from the user.
 */
class PZUI_EXPORT TpzCustomComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString value READ Value WRITE SetValue NOTIFY changed)
    Q_PROPERTY(bool readOnly READ IsReadOnly WRITE SetReadOnly)
public:
    explicit TpzCustomComboBox(QWidget *parent = nullptr);

    /** Returns the value text. */
    QString Value() const { return m_value; }
    /** Sets the value text and shows its text. */
    void SetValue(const QString &value);
    /** Returns the text shown for the value. */
    QString Text() const { return m_text; }
    /** Empties the value and the text shown. */
    void ClearValue() { SetValue(QString()); }

    bool IsReadOnly() const { return m_readOnly; }
    virtual void SetReadOnly(bool readOnly);

    /** Called after every change of the value, with the box as sender. */
    std::function<void(QObject *sender)> OnChange;

    /** Opens the drop-down part; nothing while read-only. */
    void showPopup() override;

signals:
    void changed();

protected:
    /** Puts a requested value into the control and returns the value it then holds. The base
        keeps it as given and chooses the item of that text, when there is one. */
    virtual QString acceptValue(const QString &value);
    /** Returns the text shown for a value the control holds; the base shows the value. */
    virtual QString textForValue(const QString &value) const;
    /** Takes the value the control now holds (no further acceptValue) and reports a change. */
    void updateValue(const QString &value);
    /** Shows the text for the value again, e.g. once the names behind it are known. */
    void refreshText();

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void takeChosenItem(int index);

    QString m_value;
    QString m_text;
    bool m_readOnly = false;
};

/**
 * A drop-down check list: names shown, parallel values filled by the caller. Its value is the
 * values of the ticked entries as a comma list in list order, empty when none is ticked; the
 * text shown is their names. Ticks made in the drop-down count when it closes (Escape drops
 * them), so that one choice gives one change.
 */
class PZUI_EXPORT TpzCheckComboBox : public TpzCustomComboBox
{
    Q_OBJECT
public:
    explicit TpzCheckComboBox(QWidget *parent = nullptr);
    ~TpzCheckComboBox() override;

    /** Appends an entry, not ticked. */
    void AddItemValue(const QString &name, const QString &value);
    /** Replaces the entries (lists of equal length; extra entries are ignored); entries whose
        value was ticked before are ticked again. */
    void SetItemsValues(const QStringList &names, const QStringList &values);
    /** Removes every entry; the value becomes empty. */
    void ClearItems() { SetItemsValues({}, {}); }
    QStringList Items() const;
    QStringList Values() const;
    int ItemCount() const { return int(m_entries.size()); }
    /** Whether entry `index` is ticked; false out of range. */
    bool Checked(int index) const;
    /** Ticks or unticks entry `index` (ignored out of range). */
    void SetChecked(int index, bool checked);

    void showPopup() override;
    void hidePopup() override;

protected:
    /** Ticks exactly the entries whose values the comma list names; unknown values are
        dropped. */
    QString acceptValue(const QString &value) override;
    QString textForValue(const QString &value) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        QString name;
        QString value;
        bool checked = false;
    };
    QString tickedValues() const;
    void popupClosed();

    QList<Entry> m_entries;
    PzDropDown *m_dropDown = nullptr;
    QListWidget *m_list = nullptr;
};
