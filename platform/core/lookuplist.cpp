#include "lookuplist.h"

TLookupList::TLookupList(const QStringList &keys, const QStringList &texts) : m_texts(texts)
{
    setKeys(keys);
}

void TLookupList::setKeys(const QStringList &keys)
{
    m_keys = keys;
    m_index.clear();
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_index[keys.at(i)] = int(i);
}

QString TLookupList::text(const QString &code) const
{
    const auto it = m_index.constFind(code);
    return it != m_index.constEnd() && *it < m_texts.size() ? m_texts.at(*it) : QString();
}
