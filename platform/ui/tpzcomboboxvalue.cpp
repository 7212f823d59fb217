#include "tpzcomboboxvalue.h"

TpzComboBoxValue::TpzComboBoxValue(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
}

void TpzComboBoxValue::AddItemValue(const QString &item, const QString &value)
{
    addItem(item, value);
}

void TpzComboBoxValue::SetItemsValues(const QStringList &items, const QStringList &values)
{
    const QSignalBlocker blocker(this);
    clear();
    const qsizetype n = std::min(items.size(), values.size());
    for (qsizetype i = 0; i < n; ++i)
        addItem(items.at(i), values.at(i));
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
    setCurrentIndex(findData(value));
}

QString TpzComboBoxValue::ValueOfItem(const QString &item) const
{
    const int i = findText(item, Qt::MatchExactly);
    return i < 0 ? QString() : itemData(i).toString();
}
