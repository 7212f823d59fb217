/*
 * Reads a sort text into column keys and uses those keys to reorder a list of store rows. The
 * parser checks each field name against the store, so the sorter receives valid column indexes.
 * The sorter turns each key column into unsigned numbers, then picks the cheapest comparison their
 * combined width allows: one 64-bit integer per row, one 128-bit integer, or a key-by-key
 * comparison. The three ways give the same order, and rows with equal keys end up in ascending
 * store row order. The key list can also be written as a short text.
 */
#include "recordset_p.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pz::rsimpl {

Result<std::vector<SortKey>> parseSort(QStringView text, const RowStore &store)
{
    std::vector<SortKey> keys;
    qsizetype i = 0;
    skipBlanks(text, i);
    // A blank text is no error: it gives an empty key list, for which sortRows leaves the rows as
    // they are.
    if (i >= text.size())
        return keys;
    for (;;) {
        QString name;
        if (!readName(text, i, name, u","))
            return Result<std::vector<SortKey>>::failure(
                QStringLiteral("Sort text \"%1\": a field name is missing").arg(text));
        SortKey key;
        key.column = store.fieldIndex(name);
        if (key.column < 0)
            return Result<std::vector<SortKey>>::failure(
                QStringLiteral("Sort text \"%1\": no field \"%2\"").arg(text, name));
        skipBlanks(text, i);
        const qsizetype wordStart = i;
        // The order word is the run of letters after the name. An empty run means ascending, so
        // "A, B DESC" sorts A upward and B downward.
        while (i < text.size() && text[i].isLetter())
            ++i;
        const QStringView word = text.mid(wordStart, i - wordStart);
        if (word.compare(u"DESC", Qt::CaseInsensitive) == 0)
            key.descending = true;
        else if (!word.isEmpty() && word.compare(u"ASC", Qt::CaseInsensitive) != 0)
            return Result<std::vector<SortKey>>::failure(
                QStringLiteral("Sort text \"%1\": \"%2\" is neither ASC nor DESC").arg(text, word));
        keys.push_back(key);
        skipBlanks(text, i);
        if (i >= text.size())
            return keys;
        if (text[i] != u',')
            return Result<std::vector<SortKey>>::failure(
                QStringLiteral("Sort text \"%1\": unexpected \"%2\"").arg(text, text.mid(i)));
        ++i;
    }
}

namespace {

// --- sorting: each key becomes an unsigned number per row that orders like CompareVariants
// (Null first), so that the whole key, with the store row as tie-break, packs into one integer
// whenever the bits allow.

struct ExtractedKey
{
    // Indexed by position in the list being sorted, not by store row: u[k] belongs to rows[k].
    std::vector<quint64> u;
    quint64 range = 0; // largest value of u
};

quint64 orderedDoubleBits(double d)
{
    // Minus zero equals zero but has other bits; without this the two would sort as different
    // values.
    if (d == 0)
        d = 0;
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    // Negative numbers are complemented, so that a larger magnitude sorts lower; the others get
    // the top bit and land above them. So -1.0 gives 0x400FFFFFFFFFFFFF and 1.0 gives
    // 0xBFF0000000000000.
    return (bits >> 63) ? ~bits : (bits | (quint64(1) << 63));
}

// 128-bit cells do not pack into 64 bits: each of the rows gets the rank of its value among
// theirs (equal values one rank), which orders the same.
std::vector<quint32> rankWide(const RowStore &store, int c, const std::vector<quint32> &rows)
{
    const RowStore::Column &col = store.column(c);
    std::vector<quint32> byValue;
    byValue.reserve(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        if (!store.isNull(c, int(rows[k])))
            byValue.push_back(quint32(k));
    }
    const auto value = [&](quint32 k) { return col.i128[rows[k]]; };
    std::sort(byValue.begin(), byValue.end(),
              [&](quint32 a, quint32 b) { return value(a) < value(b); });
    // Null rows keep rank 0, shared with the smallest value; extractKey tests for Null before it
    // reads a rank. Values 7, Null, 3, 7 give ranks 1, 0, 0, 1.
    std::vector<quint32> ranks(rows.size(), 0);
    quint32 rank = 0;
    for (size_t i = 0; i < byValue.size(); ++i) {
        if (i > 0 && value(byValue[i - 1]) != value(byValue[i]))
            ++rank;
        ranks[byValue[i]] = rank;
    }
    return ranks;
}

void extractKey(const RowStore &store, const SortKey &sk, const std::vector<quint32> &rows,
                ExtractedKey &out)
{
    const int c = sk.column;
    const size_t n = rows.size();
    out.u.resize(n);
    const RowStore::Column &col = store.column(c);
    // Raw order-preserving values first (unsigned), then shifted to start at 1 (0 is Null).
    quint64 lo = ~quint64(0), hi = 0;
    bool anyNull = false;
    const std::vector<quint32> *ranks = nullptr;
    // Declared outside the branch because ranks points into it for the whole loop below.
    std::vector<quint32> wideRanks;
    if (col.storage == RowStore::Storage::Bytes)
        ranks = &store.textRanks(c);
    else if (col.storage == RowStore::Storage::Int128)
        ranks = &(wideRanks = rankWide(store, c, rows));
    for (size_t k = 0; k < n; ++k) {
        const quint32 row = rows[k];
        if (store.isNull(c, int(row))) {
            anyNull = true;
            out.u[k] = 0;
            continue;
        }
        quint64 v;
        switch (col.storage) {
        case RowStore::Storage::Int32:
            // Flipping the sign bit makes signed order unsigned order: the smallest integer
            // becomes 0, and -1 falls just below 0.
            v = quint64(qint64(col.i32[row])) ^ (quint64(1) << 63);
            break;
        case RowStore::Storage::Int64:
            v = quint64(col.i64[row]) ^ (quint64(1) << 63);
            break;
        case RowStore::Storage::Bool:
            v = col.b8[row] ? 0 : 1; // True is -1, before False
            break;
        case RowStore::Storage::Float64:
            v = orderedDoubleBits(col.f64[row]);
            break;
        case RowStore::Storage::Int128:
            v = (*ranks)[k]; // ranks of the rows sorted, not of the store's
            break;
        case RowStore::Storage::Bytes:
        default:
            v = (*ranks)[row];
            break;
        }
        out.u[k] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) { // all Null
        out.range = 0;
        return;
    }
    // Values spanning all 64 bits leave no room below them: Null then ties with the smallest.
    if (hi - lo == ~quint64(0))
        lo = 0, anyNull = false;
    const quint64 shift = anyNull ? 1 : 0;
    for (size_t k = 0; k < n; ++k) {
        if (!store.isNull(c, int(rows[k])))
            out.u[k] = out.u[k] - lo + shift;
    }
    // Subtracting the smallest value keeps the range, and so the bits needed, small. Values 5,
    // Null, 9 become 1, 0, 5 with range 5, which is three bits.
    out.range = hi - lo + shift;
    if (sk.descending) {
        // Mirroring within the range reverses the order without widening it: 1, 0, 5 becomes 4, 5,
        // 0, so Null comes last when descending.
        for (quint64 &v : out.u)
            v = out.range - v;
    }
}

int bitWidth(quint64 v)
{
    // A range of 0 takes no bits, so a column with one value throughout adds nothing to the packed
    // key.
    return int(std::bit_width(v));
}

} // namespace

void sortRows(const RowStore &store, const std::vector<SortKey> &keys, std::vector<quint32> &rows)
{
    const size_t n = rows.size();
    if (n < 2 || keys.empty())
        return;
    std::vector<ExtractedKey> ex(keys.size());
    // Enough bits for the highest row number in the store, not for the length of the list, since
    // store rows are what gets packed. Each entry of rows must be below rowCount(), or it would
    // spill into the key bits.
    int totalBits = bitWidth(quint64(std::max(store.rowCount() - 1, 0)));
    const int rowBits = totalBits;
    for (size_t k = 0; k < keys.size(); ++k) {
        extractKey(store, keys[k], rows, ex[k]);
        totalBits += bitWidth(ex[k].range);
    }
    if (totalBits <= 64) {
        std::vector<quint64> packed(n);
        for (size_t i = 0; i < n; ++i) {
            quint64 acc = 0;
            // The first key ends up in the highest bits and so decides first. With 1000 store rows
            // (10 bits), key 4 of row 7 packs to 4 * 1024 + 7 = 4103, and the mask 1023 gives back
            // 7.
            for (const ExtractedKey &e : ex)
                acc = (acc << bitWidth(e.range)) | e.u[i];
            packed[i] = rowBits ? (acc << rowBits) | rows[i] : rows[i];
        }
        std::sort(packed.begin(), packed.end());
        const quint64 mask = rowBits ? (quint64(1) << rowBits) - 1 : 0;
        for (size_t i = 0; i < n; ++i)
            rows[i] = quint32(packed[i] & mask);
        return;
    }
    if (totalBits <= 128) {
        using u128 = unsigned __int128;
        std::vector<u128> packed(n);
        for (size_t i = 0; i < n; ++i) {
            u128 acc = 0;
            for (const ExtractedKey &e : ex)
                acc = (acc << bitWidth(e.range)) | e.u[i];
            packed[i] = (acc << rowBits) | rows[i];
        }
        std::sort(packed.begin(), packed.end());
        const u128 mask = (u128(1) << rowBits) - 1;
        for (size_t i = 0; i < n; ++i)
            rows[i] = quint32(packed[i] & mask);
        return;
    }
    std::vector<quint32> idx(n);
    std::iota(idx.begin(), idx.end(), 0u);
    // The keys are too wide to pack, so positions are sorted instead of rows, because the
    // extracted values are looked up by position.
    std::sort(idx.begin(), idx.end(), [&](quint32 a, quint32 b) {
        for (const ExtractedKey &e : ex) {
            if (e.u[a] != e.u[b])
                return e.u[a] < e.u[b];
        }
        return rows[a] < rows[b];
    });
    // Gathered into a second vector: writing into rows directly would overwrite entries still to
    // be read.
    std::vector<quint32> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[idx[i]];
    rows.swap(sorted);
}

QString canonicalSort(const std::vector<SortKey> &keys)
{
    QString s;
    for (const SortKey &k : keys)
        s += QString::number(k.column) + (k.descending ? u'd' : u'a');
    return s;
}

} // namespace pz::rsimpl
