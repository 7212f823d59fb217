#pragma once

#include "pzui_export.h"

#include <QComboBox>
#include <QStringList>

/** A drop-down list whose items carry values: parallel Items and Values. */
class PZUI_EXPORT TpzComboBoxValue : public QComboBox
{
    Q_OBJECT
public:
    explicit TpzComboBoxValue(QWidget *parent = nullptr);

    /** Appends an item with its value. */
    void AddItemValue(const QString &item, const QString &value);
    /** Replaces all items and values (lists of equal length; extra entries are ignored). */
    void SetItemsValues(const QStringList &items, const QStringList &values);
    QStringList Items() const;
    QStringList Values() const;
    /** Value of the chosen item; empty when none is chosen. */
    QString Value() const;
    /** Chooses the first item carrying the value; none is chosen when no item carries it. */
    void SetValue(const QString &value);
    /** Value of an item text; empty when absent. */
    QString ValueOfItem(const QString &item) const;
};
