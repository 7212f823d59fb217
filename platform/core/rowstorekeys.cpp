/*
 * Turns values and typed texts into cell keys, then finds or orders cells by them. toCellKey and
 * parseCellKey bring a value into the form its column stores and return false when they cannot.
 * firstRowWithKey hashes that key and probes the table keyIndex builds on first use; the row it
 * returns starts a chain through the index's next links to the other rows with the same key.
 * compareCell orders one cell against a key without an index. A cell and an equal key must hash
 * alike, so cellHash and keyHash have to change together.
 */
#include "rowstore_p.h"

#include <cmath>
#include <cstring>
#include <limits>

// The key index of a column (a hash of its cells) and the cell keys a look-up compares cells with.

namespace pz {

namespace {

// Mixes eight bytes at a time, then the zero-padded rest. The length goes into the top byte, so
// that "a" and "a" followed by a zero byte differ although their padded tails are the same. Equal
// hashes can still come from different bytes; bytesEqual settles those.
inline quint64 hashBytes(std::string_view s)
{
    quint64 h = 0xcbf29ce484222325ULL;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        quint64 w;
        std::memcpy(&w, s.data() + i, 8);
        h = mix64(h ^ w);
    }
    quint64 tail = 0;
    std::memcpy(&tail, s.data() + i, s.size() - i);
    return mix64(h ^ tail ^ (quint64(s.size()) << 56));
}

// The index tells double cells apart by hash alone, so two doubles that compare equal have to give
// the same bits.
inline quint64 doubleBits(double d)
{
    if (d == 0)
        d = 0; // -0 equals +0
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

// 128-bit cells: not a bijection, so the index compares the values of equal hashes.
inline quint64 wideHash(RowStore::Wide v)
{
    return mix64(quint64(v) ^ mix64(quint64(v >> 64)));
}

// A key's value in a column of whole numbers or decimal units, exactly.
inline RowStore::Wide wideKey(const CellKey &key)
{
    // parseIntText fills only i, so w may be read only when wide is set.
    return key.wide ? key.w : RowStore::Wide(key.i);
}

// Sets an integer-like key: in `i` when it fits in 64 bits, else only in `w`.
inline void setWholeKey(CellKey &key, RowStore::Wide v)
{
    key.w = v;
    // For example, 9223372036854775808, one above the largest qint64, sets wide and leaves 0 in i.
    // Code that reads i must therefore test wide first.
    key.wide = v > RowStore::Wide(std::numeric_limits<qint64>::max())
               || v < RowStore::Wide(std::numeric_limits<qint64>::min());
    key.i = key.wide ? 0 : qint64(v);
}

// The row must not be null; keyIndex chains null cells apart before it hashes. Integer cells of
// each width go through intAt, so the hash depends on the number and not on how it is stored.
quint64 cellHash(const RowStore &store, int c, int row, bool ci)
{
    const RowStore::Column &col = store.column(c);
    switch (col.storage) {
    case RowStore::Storage::Int128:
        return wideHash(col.i128[size_t(row)]);
    case RowStore::Storage::Float64:
        return mix64(doubleBits(col.f64[size_t(row)]));
    case RowStore::Storage::Bytes:
        // Folding makes texts that differ only in case share a hash, which they need to meet in
        // the same probe sequence.
        if (ci) {
            const QString folded = store.textAt(c, row).toCaseFolded();
            return mix64(qHash(folded));
        }
        return hashBytes(store.bytesAt(c, row));
    default:
        return mix64(quint64(store.intAt(c, row)));
    }
}

// Counterpart of cellHash for a key. Null keys, and wide keys for columns not stored as Int128,
// have to be sorted out before, as firstRowWithKey does: here they would hash like an ordinary
// value.
quint64 keyHash(const RowStore &store, int c, const CellKey &key, bool ci)
{
    switch (store.column(c).storage) {
    case RowStore::Storage::Int128:
        return wideHash(wideKey(key));
    case RowStore::Storage::Float64:
        return mix64(doubleBits(key.d));
    case RowStore::Storage::Bytes:
        if (ci) {
            const QString folded
                = QString::fromUtf8(key.bytes.data(), qsizetype(key.bytes.size())).toCaseFolded();
            return mix64(qHash(folded));
        }
        return hashBytes(key.bytes);
    default:
        return mix64(quint64(key.i));
    }
}

// Decides between byte cells whose hashes may collide. Without regard to case both sides are
// decoded from UTF-8 on each call, so the exact comparison is much cheaper.
bool bytesEqual(std::string_view a, std::string_view b, bool ci)
{
    if (!ci)
        return a == b;
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive)
           == 0;
}

} // namespace

// True also for a column marked optimized whose index is not built yet; exactKeyIndex builds it
// when asked. Unlike the other index methods, this one accepts a column out of range.
bool RowStore::hasKeyIndex(int c) const
{
    return c >= 0 && c < columnCount() && (m_indexes[size_t(c)] || m_optimized[size_t(c)]);
}

// Returns null rather than build an index for a column that is not marked optimized. A
// case-insensitive index is not considered, since its chains join texts that differ in case.
const RowStore::KeyIndex *RowStore::exactKeyIndex(int c) const
{
    if (const KeyIndex *index = m_indexes[size_t(c)].get())
        return index;
    return m_optimized[size_t(c)] ? &keyIndex(c, false) : nullptr;
}

const RowStore::KeyIndex &RowStore::keyIndex(int c, bool caseInsensitive) const
{
    // Case matters only to text. For other columns the request falls back to the exact index, so
    // both kinds of call share one.
    const bool ci = caseInsensitive && m_columns[size_t(c)].storage == Storage::Bytes
                    && m_columns[size_t(c)].def.type == FieldType::String;
    std::unique_ptr<KeyIndex> &slot = ci ? m_ciIndexes[size_t(c)] : m_indexes[size_t(c)];
    if (slot)
        return *slot;
    auto index = std::make_unique<KeyIndex>();
    index->caseInsensitive = ci;
    const Storage storage = m_columns[size_t(c)].storage;
    const bool exactHash = storage != Storage::Bytes && storage != Storage::Int128; // bijective
    // A power of two lets the mask replace a modulo, and at least twice the rows keeps half the
    // slots empty, so each probe meets a free one. 1000 rows give 2048 slots.
    size_t capacity = 16;
    while (capacity < size_t(m_rowCount) * 2)
        capacity <<= 1;
    const size_t mask = capacity - 1;
    index->table.resize(capacity);
    index->next.assign(size_t(m_rowCount), -1);
    // Last row of each slot's chain, needed only while building: a repeated value is appended
    // without walking its chain, and chains run in ascending row order.
    std::vector<qint32> tail(capacity, -1);
    qint32 nullTail = -1;
    for (int row = 0; row < m_rowCount; ++row) {
        // Nulls form a chain of their own, from firstNull through next, and take no slot in the
        // table.
        if (isNull(c, row)) {
            if (nullTail < 0)
                index->firstNull = row;
            else
                index->next[size_t(nullTail)] = row;
            nullTail = row;
            ++index->nullCount;
            continue;
        }
        const quint64 h = cellHash(*this, c, row, ci);
        size_t i = h & mask;
        for (;;) {
            KeyIndex::Slot &s = index->table[i];
            if (s.first < 0) {
                s.hash = h;
                s.first = row;
                s.count = 1;
                tail[i] = row;
                break;
            }
            // A bijective hash proves equality by itself. Int128 and byte cells need their values
            // compared, against the first row of the slot, which stands for its whole chain.
            const bool same = exactHash ? true
                              : storage == Storage::Int128
                                  ? wideAt(c, s.first) == wideAt(c, row)
                                  : bytesEqual(bytesAt(c, s.first), bytesAt(c, row), ci);
            if (s.hash == h && same) {
                index->next[size_t(tail[i])] = row;
                tail[i] = row;
                ++s.count;
                break;
            }
            // The slot belongs to another value, so linear probing moves on. firstRowWithKey must
            // step the same way to find what is placed here.
            i = (i + 1) & mask;
        }
    }
    slot = std::move(index);
    return *slot;
}

int RowStore::firstRowWithKey(int c, const KeyIndex &index, const CellKey &key, int *count) const
{
    int ignored;
    // Lets the code below write the count whether or not the caller wants it; it is 0 when nothing
    // is found.
    int &n = count ? *count : ignored;
    n = 0;
    if (key.null) {
        n = index.nullCount;
        return index.firstNull;
    }
    const Storage storage = m_columns[size_t(c)].storage;
    // Such a key has 0 in i, so without this test the look-up would return the rows that hold 0.
    if (key.wide && storage != Storage::Int128)
        return -1; // no 64-bit cell holds it
    const bool exactHash = storage != Storage::Bytes && storage != Storage::Int128;
    const quint64 h = keyHash(*this, c, key, index.caseInsensitive);
    const size_t mask = index.table.size() - 1;
    // Ends without a bound on i because the table has free slots. A free slot also proves absence,
    // as keyIndex would have put the value there.
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const KeyIndex::Slot &s = index.table[i];
        if (s.first < 0)
            return -1;
        const bool same = exactHash ? true
                          : storage == Storage::Int128
                              ? wideAt(c, s.first) == wideKey(key)
                              : bytesEqual(bytesAt(c, s.first), key.bytes, index.caseInsensitive);
        if (s.hash == h && same) {
            n = s.count;
            return s.first;
        }
    }
}

// NOLINTNEXTLINE(readability-function-size): one case per stored kind against each value kind
bool toCellKey(const RowStore &store, int c, const Variant &value, CellKey &key)
{
    // Starts clean so that nothing of an earlier key remains. When the result is false the key may
    // be partly filled and must not be used.
    key = CellKey();
    if (value.isEmpty()) {
        key.null = true;
        return true;
    }
    const RowStore::Column &col = store.column(c);
    switch (col.def.type) {
    case FieldType::Integer:
    case FieldType::BigInt: {
        if (value.type() == Variant::Text) {
            // Plain integer text takes the short way. Text that fails here may still be a whole
            // number in decimal form and goes on below.
            const QByteArray t = value.toString().trimmed().toLatin1();
            if (parseIntText(std::string_view(t.constData(), size_t(t.size())), key.i))
                return true;
        }
        bool ok = false;
        // Doubles skip the decimal route, leaving ok false, and are handled by the floating-point
        // test further down.
        const Decimal d = value.type() == Variant::Double ? Decimal{} : value.toDecimal(&ok);
        if (ok && value.type() != Variant::Boolean) {
            // Only a whole number can equal an integer cell: 1200 units at scale 2 give 12, while
            // 1250 leave a remainder of 50 and are refused.
            if (d.units % Decimal::pow10(d.scale) != 0)
                return false;
            setWholeKey(key, d.units / Decimal::pow10(d.scale));
            return true;
        }
        const double x = value.toDouble(&ok);
        // Also turns away NaN, which differs from itself, and the infinities, before the
        // conversion to Wide. The limit lies beyond the qint64 range, so 1e19 passes and becomes a
        // wide key.
        if (!ok || x != std::floor(x) || std::abs(x) > 1.8e19)
            return false;
        setWholeKey(key, RowStore::Wide(x)); // whole doubles up to there are exact
        return true;
    }
    case FieldType::Boolean:
        // True is -1 and false is 0 in the key. Numeric text counts too, with any non-zero number
        // as true: "5" gives -1.
        if (value.type() == Variant::Text) {
            const QString t = value.toString().trimmed();
            if (t.compare(u"true", Qt::CaseInsensitive) == 0)
                key.i = -1;
            else if (t.compare(u"false", Qt::CaseInsensitive) == 0)
                key.i = 0;
            else {
                bool ok = false;
                const qint64 v = t.toLongLong(&ok);
                if (!ok)
                    return false;
                key.i = v ? -1 : 0;
            }
            return true;
        }
        key.i = value.toBool() ? -1 : 0;
        return true;
    case FieldType::Double: {
        bool ok = false;
        key.d = value.toDouble(&ok);
        return ok;
    }
    case FieldType::Decimal: {
        Decimal d;
        // A double is read through its decimal text, so that the digits shown are compared and not
        // its binary fraction.
        if (value.type() == Variant::Double) {
            const QByteArray t = value.toString().toLatin1();
            auto parsed = Decimal::parse(std::string_view(t.constData(), size_t(t.size())));
            if (!parsed) {
                // Exponent notation: go through the fixed form.
                const QString fixed = QString::number(value.toDouble(), 'f', Decimal::MaxScale);
                // This text has MaxScale decimals. Rescaling to the column's scale keeps the
                // surplus ones from failing the remainder test below.
                parsed = Decimal::parse(QStringView(fixed));
                if (!parsed)
                    return false;
                *parsed = parsed->rescaled(col.unitScale);
            }
            d = *parsed;
        } else {
            bool ok = false;
            d = value.toDecimal(&ok);
            if (!ok)
                return false;
        }
        // Surplus decimals must be zeros. With a column scale of 2, 1500 units at scale 3 become
        // 150, but 1505 leave a remainder of 5 and match no cell.
        if (d.scale > col.unitScale) {
            const RowStore::Wide div = Decimal::pow10(d.scale - col.unitScale);
            if (d.units % div != 0)
                return false;
            setWholeKey(key, d.units / div);
            return true;
        }
        __int128 units;
        // Scales up to the column's units: 15 at scale 1 become 150 at scale 2. A product beyond
        // 128 bits is refused instead of wrapping.
        if (__builtin_mul_overflow(__int128(d.units),
                                   __int128(Decimal::pow10(col.unitScale - d.scale)), &units))
            return false;
        setWholeKey(key, units);
        return true;
    }
    case FieldType::DateTime:
        if (value.type() == Variant::DateTime) {
            key.i = value.toMSecs();
            return true;
        } else {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid())
                return false;
            key.i = Variant(dt).toMSecs();
            return true;
        }
    case FieldType::String: {
        const QByteArray t = value.toString().toUtf8();
        key.bytes.assign(t.constData(), size_t(t.size()));
        return true;
    }
    case FieldType::LongBinary:
        // Each array element gives one byte, the low eight bits of its number, so 255 becomes
        // 0xFF. Other values give one byte per Latin-1 character.
        if (value.isArray()) {
            key.bytes.resize(size_t(value.count()));
            for (int i = 0; i < value.count(); ++i)
                key.bytes[size_t(i)] = char(value.at(i).toInt());
        } else {
            const QByteArray t = value.toString().toLatin1();
            key.bytes.assign(t.constData(), size_t(t.size()));
        }
        return true;
    }
    return false;
}

bool parseCellKey(const RowStore &store, int c, QStringView text, CellKey &key)
{
    key = CellKey();
    const RowStore::Column &col = store.column(c);
    // Text columns take the input as typed, with its outer spaces; for the other types they are
    // trimmed.
    if (col.def.type == FieldType::String) {
        const QByteArray t = text.toUtf8();
        key.bytes.assign(t.constData(), size_t(t.size()));
        return true;
    }
    const QByteArray t = text.trimmed().toUtf8();
    const std::string_view s(t.constData(), size_t(t.size()));
    switch (col.def.type) {
    case FieldType::Integer:
    case FieldType::BigInt:
        if (parseIntText(s, key.i))
            return true;
        // Takes decimal forms of whole numbers; toCellKey then refuses fractions.
        if (auto d = Decimal::parse(s))
            return toCellKey(store, c, Variant(*d), key);
        return false;
    case FieldType::Double:
        return parseDoubleText(s, key.d);
    case FieldType::Decimal:
        // The exact decimal reading comes first; the double is a fallback for text it does not
        // accept.
        if (auto d = Decimal::parse(s))
            return toCellKey(store, c, Variant(*d), key);
        if (double x; parseDoubleText(s, x))
            return toCellKey(store, c, Variant(x), key);
        return false;
    case FieldType::Boolean:
    case FieldType::LongBinary:
        return toCellKey(store, c, Variant(QString::fromUtf8(t)), key);
    case FieldType::DateTime: {
        std::string norm(s);
        // Slashes count as dashes, so 2024/01/31 is read as 2024-01-31.
        std::replace(norm.begin(), norm.end(), '/', '-');
        return parseDateTimeText(norm, key.i);
    }
    case FieldType::String:
        break;
    }
    return false;
}

int compareCell(const RowStore &store, int c, int row, const CellKey &key)
{
    const bool null = store.isNull(c, row);
    // Nulls sort before all values and equal each other. The result is negative when the cell
    // comes before the key.
    if (null || key.null)
        return null == key.null ? 0 : (null ? -1 : 1);
    const RowStore::Column &col = store.column(c);
    switch (col.storage) {
    case RowStore::Storage::Float64: {
        const double v = col.f64[size_t(row)];
        return v < key.d ? -1 : (v > key.d ? 1 : 0);
    }
    case RowStore::Storage::Bytes: {
        // Byte order, which for UTF-8 is code point order: it is case-sensitive and differs from
        // the collation in textRanks.
        const int r = store.bytesAt(c, row).compare(key.bytes);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case RowStore::Storage::Int128: {
        const RowStore::Wide v = col.i128[size_t(row)];
        const RowStore::Wide k = wideKey(key);
        return v < k ? -1 : (v > k ? 1 : 0);
    }
    default: {
        // i is 0 here, so the sign of w decides: a positive key lies above each cell, a negative
        // one below.
        if (key.wide) // beyond every 64-bit cell
            return key.w > 0 ? -1 : 1;
        const qint64 v = store.intAt(c, row);
        return v < key.i ? -1 : (v > key.i ? 1 : 0);
    }
    }
}

} // namespace pz
