#pragma once

#include "pzui_export.h"

#include <QComboBox>
#include <QStringList>

#include <functional>

/**
 * A drop-down list whose items carry values: parallel Items and Values. `changed` and OnChange
 * follow every change of the chosen item, by the user or by code. While read-only it shows the
 * chosen item and refuses every change from the user.
 */
class PZUI_EXPORT TpzComboBoxValue : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ IsReadOnly WRITE SetReadOnly)
public:
    explicit TpzComboBoxValue(QWidget *parent = nullptr);

    /** Appends an item with its value. */
    void AddItemValue(const QString &item, const QString &value);
    /** Replaces all items and values (lists of equal length; extra entries are ignored); the
        item of the value chosen before stays chosen when it is still there, otherwise the first
        item is chosen, as when items are added to an empty box. */
    void SetItemsValues(const QStringList &items, const QStringList &values);
    QStringList Items() const;
    QStringList Values() const;
    /** Value of the chosen item; empty when none is chosen. */
    QString Value() const;
    /** Chooses the first item carrying the value; none is chosen when no item carries it. */
    void SetValue(const QString &value);
    /** Value of an item text; empty when absent. */
    QString ValueOfItem(const QString &item) const;

    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    /** With `on`, the drop-down is as wide as the widest item, however narrow the box. */
    void SetDropDownFitsItems(bool on) { m_fitItems = on; }

    /** Called after every change of the chosen item, with the box as sender. */
    std::function<void(QObject *sender)> OnChange;

    void showPopup() override;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_readOnly = false;
    bool m_fitItems = false;
};
