#pragma once

#include "pzcore_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

/**
 * The lookup list of a grid column: a field whose plain text equals key i shows text i. A code
 * outside the keys (or a key without a text) shows nothing; of keys given twice the first wins.
 */
class PZCORE_EXPORT TLookupList
{
public:
    TLookupList() = default;
    TLookupList(const QStringList &keys, const QStringList &texts);

    const QStringList &keys() const { return m_keys; }
    void setKeys(const QStringList &keys);
    const QStringList &texts() const { return m_texts; }
    void setTexts(const QStringList &texts) { m_texts = texts; }
    bool isEmpty() const { return m_keys.isEmpty(); }

    /** The text shown for a field's plain text. */
    QString text(const QString &code) const;

private:
    QStringList m_keys;
    QStringList m_texts;
    QHash<QString, int> m_index;
};
