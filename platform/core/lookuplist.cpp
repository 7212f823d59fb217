#include "lookuplist.h"

TLookupList::TLookupList(const QStringList &keys, const QStringList &texts) : m_texts(texts)
{
    setKeys(keys);
}

void TLookupList::setKeys(const QStringList &keys)
{
    m_keys = keys;
    m_index.clear();
    // Walking backwards lets the first entry of a repeated key win.
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        m_index[keys.at(i)] = int(i);
}

QString TLookupList::text(const QString &code) const
{
    const auto it = m_index.constFind(code);
    return it != m_index.constEnd() && *it < m_texts.size() ? m_texts.at(*it) : QString();
}
