/*
 * Lets each item of a fixed drop-down list carry a value, stored as the item's user data. The
 * chosen index is the only state, so Value and SetValue translate between index and data. Every
 * index change reaches changed and OnChange through the one connection made in the constructor,
 * except while SetItemsValues refills the list with signals blocked and reports the outcome
 * itself.
 */
#include "tpzcomboboxvalue.h"

#include <QAbstractItemView>
#include <QKeyEvent>

TpzComboBoxValue::TpzComboBoxValue(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        emit changed();
        if (OnChange)
            OnChange(this);
    });
}

void TpzComboBoxValue::AddItemValue(const QString &item, const QString &value)
{
    addItem(item, value);
}

void TpzComboBoxValue::SetItemsValues(const QStringList &items, const QStringList &values)
{
    const QString chosen = Value();
    // Kept beside the value because an empty value may mean either no choice or a chosen item
    // whose value is empty.
    const int before = currentIndex();
    {
        // Clearing and adding would otherwise report passing choices, such as the first item
        // added.
        const QSignalBlocker blocker(this);
        clear();
        const qsizetype n = std::min(items.size(), values.size());
        for (qsizetype i = 0; i < n; ++i)
            addItem(items.at(i), values.at(i));
        const int kept = before < 0 ? -1 : findData(chosen);
        setCurrentIndex(kept >= 0 ? kept : (count() > 0 ? 0 : -1));
    }
    // With "b" chosen, new values a and b move the index from 0 to 1 but report nothing. The
    // second test catches going from no choice to an item with an empty value.
    if (Value() != chosen || (before < 0) != (currentIndex() < 0)) {
        emit changed();
        if (OnChange)
            OnChange(this);
    }
}

QStringList TpzComboBoxValue::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

QStringList TpzComboBoxValue::Values() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemData(i).toString();
    return out;
}

QString TpzComboBoxValue::Value() const
{
    return currentIndex() < 0 ? QString() : currentData().toString();
}

void TpzComboBoxValue::SetValue(const QString &value)
{
    // An absent value gives -1, which clears the choice.
    setCurrentIndex(findData(value));
}

QString TpzComboBoxValue::ValueOfItem(const QString &item) const
{
    const int i = findText(item, Qt::MatchExactly);
    return i < 0 ? QString() : itemData(i).toString();
}

void TpzComboBoxValue::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (readOnly)
        hidePopup();
}

void TpzComboBoxValue::showPopup()
{
    if (m_readOnly)
        return;
    if (m_fitItems) {
        QAbstractItemView *list = view();
        const int widest = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24;
        // Measured at each opening, since items and box width may have changed since the last one.
        list->setMinimumWidth(std::max(width(), widest));
    }
    QComboBox::showPopup();
}

void TpzComboBoxValue::keyPressEvent(QKeyEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TpzComboBoxValue::wheelEvent(QWheelEvent *event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
