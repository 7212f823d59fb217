#include "rowstore.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <numeric>
#include <unordered_map>

// Orders of a store's rows: the ranks of a text column's collation, the orders kept for clones,
// and the positions and runs of one order.

namespace pz {

const std::vector<quint32> &RowStore::textRanks(int c) const
{
    std::vector<quint32> &ranks = m_textRanks[size_t(c)];
    if (!ranks.empty() || m_rowCount == 0)
        return ranks;
    // Texts of digits alone (codes) collate as their bytes compare in every locale.
    bool digitsOnly = true;
    for (int r = 0; r < m_rowCount && digitsOnly; ++r) {
        if (isNull(c, r))
            continue;
        for (char ch : bytesAt(c, r)) {
            if (ch < '0' || ch > '9') {
                digitsOnly = false;
                break;
            }
        }
    }
    if (digitsOnly) {
        std::vector<quint32> byText(static_cast<size_t>(m_rowCount));
        std::iota(byText.begin(), byText.end(), 0u);
        const auto text = [&](quint32 r) {
            return isNull(c, int(r)) ? std::string_view() : bytesAt(c, int(r));
        };
        std::stable_sort(byText.begin(), byText.end(),
                         [&](quint32 a, quint32 b) { return text(a) < text(b); });
        ranks.assign(size_t(m_rowCount), 0);
        quint32 rank = 0;
        for (size_t k = 0; k < byText.size(); ++k) {
            if (k > 0 && text(byText[k - 1]) != text(byText[k]))
                ++rank;
            ranks[byText[k]] = rank;
        }
        return ranks;
    }
    // One collation per distinct text, not one per comparison: lists repeat names many times
    // over, and sort keys order as compareLocaleText does (same locale, case-sensitive) while
    // comparing as plain bytes.
    std::unordered_map<std::string_view, quint32> distinct;
    distinct.reserve(static_cast<size_t>(m_rowCount));
    std::vector<quint32> textOf(static_cast<size_t>(m_rowCount));
    std::vector<std::string_view> texts;
    for (int r = 0; r < m_rowCount; ++r) {
        const std::string_view text = isNull(c, r) ? std::string_view() : bytesAt(c, r);
        const auto [it, added] = distinct.try_emplace(text, quint32(texts.size()));
        if (added)
            texts.push_back(text);
        textOf[size_t(r)] = it->second;
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const std::string_view text : texts)
        keys.push_back(collator.sortKey(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    std::vector<quint32> byKey(texts.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::sort(byKey.begin(), byKey.end(),
              [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<quint32> rankOf(texts.size());
    quint32 rank = 0;
    for (size_t k = 0; k < byKey.size(); ++k) {
        if (k > 0 && keys[byKey[k - 1]].compare(keys[byKey[k]]) != 0)
            ++rank;
        rankOf[byKey[k]] = rank;
    }
    ranks.resize(size_t(m_rowCount));
    for (size_t r = 0; r < ranks.size(); ++r)
        ranks[r] = rankOf[textOf[r]];
    return ranks;
}

std::shared_ptr<const RowOrder> RowStore::cachedOrder(const QString &key) const
{
    for (const CachedOrder &o : m_orders) {
        if (o.key == key)
            return o.order;
    }
    return {};
}

void RowStore::cacheOrder(const QString &key, std::shared_ptr<const RowOrder> order) const
{
    constexpr size_t kKept = 4;
    m_orders.insert(m_orders.begin(), CachedOrder{key, std::move(order)});
    if (m_orders.size() > kKept)
        m_orders.pop_back();
}

const std::vector<qint32> &RowOrder::positions(int storeRows) const
{
    if (!m_built) {
        m_positions.assign(size_t(storeRows), -1);
        for (size_t p = 0; p < rows.size(); ++p)
            m_positions[rows[p]] = qint32(p);
        m_built = true;
    }
    return m_positions;
}

// Tuning for bench/core/bench_locate: a find of an integer in the field the records are sorted by
// lands on its run through this open-addressing hash instead of searching the order.
void RowOrder::collectRuns(const RowStore &store) const
{
    size_t capacity = 16;
    while (capacity < rows.size() * 2)
        capacity <<= 1;
    m_runs.assign(capacity, Run{});
    m_runShift = 64 - std::countr_zero(capacity);
    const size_t mask = capacity - 1;
    Run *current = nullptr; // the run of the record before
    for (size_t p = 0; p < rows.size(); ++p) {
        const int row = int(rows[p]);
        if (store.isNull(leadColumn, row)) {
            current = nullptr;
            continue;
        }
        const qint64 v = store.intAt(leadColumn, row);
        if (current && current->value == v) {
            current->last = qint32(p);
            continue;
        }
        for (size_t i = runSlot(v);; i = (i + 1) & mask) {
            Run &r = m_runs[i];
            if (r.first < 0) {
                r = Run{v, qint32(p), qint32(p)};
                current = &r;
                break;
            }
            Q_ASSERT(r.value != v); // sorted by this field, a value never comes back
        }
    }
}

size_t RowOrder::bytes() const
{
    return rows.capacity() * 4 + m_positions.capacity() * 4 + m_runs.capacity() * sizeof(Run);
}

} // namespace pz
