// Inside of TRecordset, shared by the files it is made of: the cursor and clones (recordset.cpp),
// the parsing of criteria and filters (recordsetcriteria.cpp), sort keys and sorting
// (recordsetsort.cpp), find and locate (recordsetfind.cpp) and the builder (recordsetbuilder.cpp).
#pragma once

#include "recordset.h"
#include "result.h"

#include "rowstore.h"

#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

namespace pz::rsimpl {

using pz::CellKey;
using pz::RowOrder;
using pz::RowStore;

// A new version number for a record set whose rows or order changed.
quint64 nextVersion();

struct SortKey
{
    int column = -1;
    bool descending = false;
};

enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

struct Condition
{
    int column = -1;
    CompareOp op = CompareOp::Eq;
    CellKey key;
    bool byDouble = false; // a constant that only a floating-point comparison can place
    double number = 0;
};

inline bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

inline void skipBlanks(QStringView s, qsizetype &i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
}

// Reads a field name: "quoted" (doubled quotes inside), [bracketed], or up to a blank or one of
// the stop characters.
bool readName(QStringView s, qsizetype &i, QString &name, QStringView stops);
Result<std::vector<SortKey>> parseSort(QStringView text, const RowStore &store);
// Reads a constant (without its quotes) in the form of the condition's column.
bool readConstant(const RowStore &store, QStringView constant, Condition &cond);
QString noValueError(const RowStore &store, QStringView criterion, QStringView constant,
                     int column);
// Reads one "field op constant" comparison, starting at i; stops after the constant.
Result<Condition> parseCondition(QStringView s, qsizetype &i, const RowStore &store);
Result<std::vector<Condition>> parseFilter(QStringView text, const RowStore &store);
void sortRows(const RowStore &store, const std::vector<SortKey> &keys, std::vector<quint32> &rows);
QString canonicalSort(const std::vector<SortKey> &keys);

// Inline: the filter's order and find's walk test every row with them.
inline double cellAsDouble(const RowStore &store, int c, int row)
{
    const RowStore::Column &col = store.column(c);
    if (col.storage == RowStore::Storage::Float64)
        return col.f64[size_t(row)];
    if (col.def.type == FieldType::Decimal)
        return store.decimalAt(c, row).toDouble();
    if (col.storage == RowStore::Storage::Int128)
        return double(store.wideAt(c, row));
    return double(store.intAt(c, row));
}

inline bool matches(const RowStore &store, int row, const Condition &cond)
{
    const bool null = store.isNull(cond.column, row);
    if (cond.key.null)
        return cond.op == CompareOp::Eq ? null : !null;
    if (null)
        return false;
    int r;
    if (cond.byDouble) {
        const double v = cellAsDouble(store, cond.column, row);
        r = v < cond.number ? -1 : (v > cond.number ? 1 : 0);
    } else {
        r = pz::compareCell(store, cond.column, row, cond.key);
    }
    switch (cond.op) {
    case CompareOp::Eq:
        return r == 0;
    case CompareOp::Ne:
        return r != 0;
    case CompareOp::Lt:
        return r < 0;
    case CompareOp::Gt:
        return r > 0;
    case CompareOp::Le:
        return r <= 0;
    case CompareOp::Ge:
        return r >= 0;
    }
    return false;
}

} // namespace pz::rsimpl

struct TRecordset::Private : TRecordsetCursor
{
    using CompareOp = pz::rsimpl::CompareOp;
    using Condition = pz::rsimpl::Condition;
    using RowOrder = pz::RowOrder;
    using RowStore = pz::RowStore;
    using SortKey = pz::rsimpl::SortKey;

    Private() { version = pz::rsimpl::nextVersion(); }

    std::shared_ptr<RowStore> store;
    std::shared_ptr<const RowOrder> order; // null: every row in store order
    QString sortText;
    QString filterText;
    std::vector<SortKey> sortKeys;
    std::vector<Condition> conditions;
    bool readOnly = false;
    QString error;
    QString lastFindName; // the field of the last quick criterion, and its column
    int lastFindColumn = -1;

    // Positions of the store rows in `order`, once asked for (the order shares them).
    mutable const qint32 *positions = nullptr;

    bool quickIntCriterion(QStringView criterion, Condition &cond);
    int searchStart(int skip, int step) const;
    bool nearestCandidate(const RowStore::KeyIndex &index, int row, int candidates, int start,
                          int step);
    void search(const Condition &cond, int start, int step);
    void landInRun(const RowOrder::Run *run, int skip, SearchDirection direction);
    bool findEqualIndexed(int column, const Variant &value, int skip, SearchDirection direction);
    bool findEqualValue(int column, const Variant &value, int skip, SearchDirection direction);

    int count() const { return records; }
    // Brings the cursor's count and rows up to date after the order, the rows or `open` changed.
    void refresh()
    {
        records = !open ? 0 : (order ? int(order->rows.size()) : store->rowCount());
        orderRows = order ? order->rows.data() : nullptr;
    }
    int rowAt(int p) const
    {
        if (p == rowHintPos)
            return rowHint;
        return order ? int(order->rows[size_t(p)]) : p;
    }
    void setOrder(std::shared_ptr<const RowOrder> o)
    {
        order = std::move(o);
        positions = nullptr;
        rowHintPos = -1;
        refresh();
    }
    // Position of a row known to be in the store.
    int positionOfStoreRow(int row) const
    {
        if (!order)
            return row;
        if (!positions)
            positions = order->positions(store->rowCount()).data();
        return positions[row];
    }
    int positionOf(int row) const
    {
        if (!open || row < 0 || row >= store->rowCount())
            return -1;
        return positionOfStoreRow(row);
    }
    bool current() const { return pos >= 0 && pos < count(); }

    // The order for the current filter and sort, from the store's cache when a record set over
    // the same rows made it before.
    // Tuning for bench/core/bench_locate (the clone SetRecordset sorts) and
    // bench/shell/bench_eligibility (the clones of each action update): clones share the order.
    std::shared_ptr<const RowOrder> makeOrder() const
    {
        if (conditions.empty() && sortKeys.empty())
            return nullptr;
        const QString key
            = filterText.trimmed() + QChar(0x1f) + pz::rsimpl::canonicalSort(sortKeys);
        if (auto cached = store->cachedOrder(key))
            return cached;
        auto order = std::make_shared<RowOrder>();
        const int n = store->rowCount();
        if (conditions.empty()) {
            order->rows.resize(size_t(n));
            std::iota(order->rows.begin(), order->rows.end(), 0u);
        } else {
            order->rows.reserve(size_t(n));
            for (int r = 0; r < n; ++r) {
                bool ok = true;
                for (const Condition &c : conditions) {
                    if (!pz::rsimpl::matches(*store, r, c)) {
                        ok = false;
                        break;
                    }
                }
                if (ok)
                    order->rows.push_back(quint32(r));
            }
            order->rows.shrink_to_fit();
        }
        pz::rsimpl::sortRows(*store, sortKeys, order->rows);
        if (!sortKeys.empty()) {
            order->leadColumn = sortKeys.front().column;
            const FieldType lead = store->field(order->leadColumn).type;
            // Runs hold 64-bit values: a column of wider ones finds its records the general way.
            order->leadInteger
                = (lead == FieldType::Integer || lead == FieldType::BigInt)
                  && store->column(order->leadColumn).storage != RowStore::Storage::Int128;
        }
        store->cacheOrder(key, order);
        return order;
    }
};
