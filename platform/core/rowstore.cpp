/*
 * Keeps a table as typed column vectors: rows are appended while building, then cells are read by
 * column and row. addRow gives every column one more Null cell; the cell setters then fill that
 * last row and clear its Null bit, so a row must be added before its cells are set. The 64-bit
 * columns may turn to 128 bits, and decimal columns may take a larger scale, while rows arrive.
 * Readers therefore go by the column's current storage and unitScale, not by the field definition
 * alone. finish drops the spare capacity once the last row is in.
 */
#include "rowstore_p.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pz {

namespace {

// Picks the storage a column starts with. Int128 is never chosen here: a column reaches it only
// through widen. Decimals and date-times share 64-bit cells, as both are stored as whole numbers.
RowStore::Storage storageOf(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return RowStore::Storage::Int32;
    case FieldType::BigInt:
    case FieldType::Decimal:
    case FieldType::DateTime:
        return RowStore::Storage::Int64;
    case FieldType::Double:
        return RowStore::Storage::Float64;
    case FieldType::Boolean:
        return RowStore::Storage::Bool;
    case FieldType::String:
    case FieldType::LongBinary:
        return RowStore::Storage::Bytes;
    }
    return RowStore::Storage::Bytes;
}

} // namespace

RowStore::RowStore(const std::vector<FieldDef> &fields)
{
    m_columns.resize(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        m_columns[c].def = fields[c];
        m_columns[c].storage = storageOf(fields[c].type);
        // The declared scale is only the starting point, kept within 0 to Decimal::MaxScale;
        // setDecimal raises it when a value brings more decimals.
        m_columns[c].unitScale = std::clamp(fields[c].scale, 0, Decimal::MaxScale);
    }
    // These vectors run parallel to m_columns, so one column number indexes them all.
    m_indexes.resize(fields.size());
    m_ciIndexes.resize(fields.size());
    m_textRanks.resize(fields.size());
    m_properties.resize(fields.size());
    m_optimized.resize(fields.size());
}

RowStore::~RowStore() = default;

// Ignores case and the blanks around the searched name, but not blanks in the stored names. With
// duplicate names the first column wins; -1 means no match.
int RowStore::fieldIndex(QStringView name) const
{
    const QStringView trimmed = name.trimmed();
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (QStringView(m_columns[c].def.name).compare(trimmed, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

qint64 RowStore::intAt(int c, int row) const
{
    const Column &col = m_columns[size_t(c)];
    switch (col.storage) {
    case Storage::Int32:
        return col.i32[size_t(row)];
    case Storage::Int64:
        return col.i64[size_t(row)];
    case Storage::Bool:
        // True reads as -1, whereas the cell itself holds 1.
        return col.b8[size_t(row)] ? -1 : 0;
    case Storage::Int128: {
        const Wide v = col.i128[size_t(row)];
        // Clamps rather than cuts off the high bits: 2^63 reads as 2^63 - 1, not as a negative
        // number.
        if (v > Wide(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        if (v < Wide(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        return qint64(v);
    }
    default:
        return 0;
    }
}

// Reads a 128-bit cell directly, because intAt would clamp it; the narrower storages lose nothing
// on the way through intAt.
RowStore::Wide RowStore::wideAt(int c, int row) const
{
    const Column &col = m_columns[size_t(c)];
    return col.storage == Storage::Int128 ? col.i128[size_t(row)] : Wide(intAt(c, row));
}

// The column must be stored as Int64 or Int128. The units mean nothing without unitScale: 150 at
// scale 2 is 1.50, and after the column grows to scale 3 the same cell holds 1500.
Decimal RowStore::decimalAt(int c, int row) const
{
    const Column &col = m_columns[size_t(c)];
    if (col.storage == Storage::Int128)
        return Decimal{col.i128[size_t(row)], col.unitScale};
    return Decimal{col.i64[size_t(row)], col.unitScale};
}

// A cell starts where the previous row's ends. With the texts "ab", "" and "cde" the ends are 2, 2
// and 5, so row 2 spans bytes 2 to 5. Null and empty text both give an empty view, so only isNull
// tells them apart. The view points into the arena and must not be kept across changes to it.
std::string_view RowStore::bytesAt(int c, int row) const
{
    const Column &col = m_columns[size_t(c)];
    const quint32 begin = row ? col.ends[size_t(row) - 1] : 0;
    return std::string_view(col.arena.data() + begin, col.ends[size_t(row)] - begin);
}

QString RowStore::textAt(int c, int row) const
{
    const std::string_view b = bytesAt(c, row);
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

Variant RowStore::value(int c, int row) const
{
    // The bounds come first because isNull indexes the bitmap unchecked. A position outside the
    // table gives a default Variant, a Null cell gives Variant::null().
    if (row < 0 || row >= m_rowCount || c < 0 || c >= columnCount())
        return {};
    if (isNull(c, row))
        return Variant::null();
    const Column &col = m_columns[size_t(c)];
    switch (col.def.type) {
    case FieldType::Integer:
        return qint64(col.i32[size_t(row)]);
    case FieldType::BigInt:
        // Once the column has widened, its small values take this path too: anything from 0 to
        // 2^64 - 1 becomes an unsigned value, and negative ones go back to signed 64 bits.
        if (col.storage == Storage::Int128) {
            const Wide v = col.i128[size_t(row)];
            return v >= 0 && v <= Wide(std::numeric_limits<quint64>::max())
                       ? Variant::fromUnsigned(quint64(v))
                       : Variant(qint64(v));
        }
        return col.i64[size_t(row)];
    case FieldType::Boolean:
        return bool(col.b8[size_t(row)]);
    case FieldType::Double:
        return col.f64[size_t(row)];
    case FieldType::Decimal:
        return decimalAt(c, row);
    case FieldType::DateTime:
        return Variant::fromMSecs(col.i64[size_t(row)]);
    case FieldType::String:
        return textAt(c, row);
    case FieldType::LongBinary: {
        const std::string_view b = bytesAt(c, row);
        Variant a = Variant::array(int(b.size()));
        for (size_t i = 0; i < b.size(); ++i)
            a.setAt(int(i), qint64(static_cast<unsigned char>(b[i])));
        return a;
    }
    }
    return {};
}

// Counts capacities, so the figure drops after finish. The name's capacity is doubled because a
// QString holds 16-bit characters.
size_t RowStore::columnBytes() const
{
    size_t n = m_columns.capacity() * sizeof(Column);
    for (const Column &col : m_columns) {
        n += col.i32.capacity() * 4 + col.i64.capacity() * 8 + col.i128.capacity() * 16
             + col.f64.capacity() * 8 + col.b8.capacity() + col.ends.capacity() * 4
             + col.arena.capacity() + col.nullBits.capacity() * 8
             + size_t(col.def.name.capacity()) * 2;
    }
    return n;
}

size_t RowStore::allocatedBytes() const
{
    size_t n = columnBytes();
    for (const auto &index : m_indexes)
        n += index ? index->bytes() : 0;
    for (const auto &index : m_ciIndexes)
        n += index ? index->bytes() : 0;
    for (const auto &ranks : m_textRanks)
        n += ranks.capacity() * 4;
    for (const CachedOrder &o : m_orders)
        n += o.order ? o.order->bytes() : 0;
    // Child stores are counted recursively, with their own caches and chapters; a row without
    // child rows holds a null pointer and adds nothing.
    for (const Chapter &chapter : m_chapters) {
        n += chapter.rows.capacity() * sizeof(chapter.rows[0]);
        for (const auto &rows : chapter.rows)
            n += rows ? rows->allocatedBytes() : 0;
    }
    return n;
}

// Only makes room and adds no rows; a negative count is taken as 0. Text columns get room for
// their end offsets here, while the text itself is the business of reserveBytes.
void RowStore::reserve(int rows)
{
    const size_t n = size_t(std::max(rows, 0));
    for (Column &col : m_columns) {
        switch (col.storage) {
        case Storage::Int32:
            col.i32.reserve(n);
            break;
        case Storage::Int64:
            col.i64.reserve(n);
            break;
        case Storage::Float64:
            col.f64.reserve(n);
            break;
        case Storage::Bool:
            col.b8.reserve(n);
            break;
        case Storage::Bytes:
            col.ends.reserve(n);
            break;
        case Storage::Int128:
            col.i128.reserve(n);
            break;
        }
        // One word covers 64 rows, rounded up: 65 rows need (65 + 63) / 64 = 2 words.
        col.nullBits.reserve((n + 63) / 64);
    }
}

void RowStore::reserveBytes(size_t bytes)
{
    for (Column &col : m_columns) {
        if (col.storage == Storage::Bytes)
            col.arena.reserve(bytes);
    }
}

void RowStore::addRow()
{
    // The count goes up before any setter runs, since clearNull and setNull find the last row as
    // m_rowCount - 1.
    const int r = m_rowCount++;
    for (Column &col : m_columns) {
        switch (col.storage) {
        case Storage::Int32:
            col.i32.push_back(0);
            break;
        case Storage::Int64:
            col.i64.push_back(0);
            break;
        case Storage::Float64:
            col.f64.push_back(0);
            break;
        case Storage::Bool:
            col.b8.push_back(0);
            break;
        case Storage::Bytes:
            // Repeating the arena's current size gives the new cell an empty span.
            col.ends.push_back(quint32(col.arena.size()));
            break;
        case Storage::Int128:
            col.i128.push_back(0);
            break;
        }
        // A new word starts at rows 0, 64, 128 and so on with all bits set. Row 65 has r & 63 = 1
        // and so uses bit 1 of the second word.
        if ((r & 63) == 0)
            col.nullBits.push_back(~quint64(0));
        else
            col.nullBits.back() |= quint64(1) << (r & 63);
    }
}

// Writes the number as it stands: no range check for 32-bit cells and no scaling for decimals. The
// column must have integer storage, since any storage other than Int32 and Int128 is written as
// i64.
void RowStore::setInt(int c, qint64 v)
{
    Column &col = m_columns[size_t(c)];
    if (col.storage == Storage::Int32)
        col.i32.back() = qint32(v);
    else if (col.storage == Storage::Int128)
        col.i128.back() = v;
    else
        col.i64.back() = v;
    clearNull(col);
}

// Moves every cell, the last row's included, to 128 bits, so that a setter can write back() right
// afterwards. Does nothing unless the column is Int64, and no method here turns a column back.
void RowStore::widen(Column &col)
{
    if (col.storage != Storage::Int64)
        return;
    // Carries over the room that reserve made, so the rows still to come need no reallocation.
    col.i128.reserve(std::max(col.i64.capacity(), col.i64.size()));
    col.i128.assign(col.i64.begin(), col.i64.end());
    // Swapping with an empty vector frees the old cells; clear would keep their memory.
    std::vector<qint64>().swap(col.i64);
    col.storage = Storage::Int128;
}

// For Int64 or Int128 columns only. The column widens even if this value would have fitted in 64
// bits.
void RowStore::setWideInt(int c, Wide v)
{
    Column &col = m_columns[size_t(c)];
    widen(col);
    col.i128.back() = v;
    clearNull(col);
}

// Returns false when the column cannot take the integer, and then leaves the cell's Null bit
// alone, so a freshly added cell stays Null.
bool RowStore::setIntChecked(int c, qint64 v)
{
    Column &col = m_columns[size_t(c)];
    switch (col.storage) {
    case Storage::Int32:
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            return false;
        col.i32.back() = qint32(v);
        break;
    case Storage::Int64:
    case Storage::Int128:
        // A plain integer has to be brought to the column's scale: 5 in a column of scale 2 is
        // stored as 500.
        if (col.def.type == FieldType::Decimal)
            return setDecimal(c, Decimal{v, 0});
        if (col.storage == Storage::Int128)
            col.i128.back() = v;
        else
            col.i64.back() = v;
        break;
    case Storage::Float64:
        col.f64.back() = double(v);
        break;
    case Storage::Bool:
        col.b8.back() = v != 0;
        break;
    case Storage::Bytes:
        return false;
    }
    clearNull(col);
    return true;
}

void RowStore::setDouble(int c, double v)
{
    Column &col = m_columns[size_t(c)];
    col.f64.back() = v;
    clearNull(col);
}

void RowStore::setBool(int c, bool v)
{
    Column &col = m_columns[size_t(c)];
    col.b8.back() = v;
    clearNull(col);
}

// Stores the value exactly, never rounding. It either scales the value up to the column or raises
// the column to the value's scale, and moves to 128-bit cells when 64 are too few.
bool RowStore::setDecimal(int c, const Decimal &v)
{
    Column &col = m_columns[size_t(c)];
    // The common case: 64-bit units at the column's scale, or fewer decimals that fit it.
    if (col.storage == Storage::Int64 && v.scale <= col.unitScale && v.fitsInt64()
        && mulPow10(qint64(v.units), col.unitScale - v.scale, col.i64.back())) {
        clearNull(col);
        return true;
    }
    // Multiplies by a power of ten in 128 bits and reports overflow instead of wrapping. The
    // exponent stops at 38 because 10^38 is the largest power of ten a signed 128-bit number
    // holds.
    const auto grown = [](Wide units, int exp, Wide &out) {
        __int128 r;
        if (exp < 0 || exp > 38
            || __builtin_mul_overflow(__int128(units), __int128(Decimal::pow10(exp)), &r))
            return false;
        out = r;
        return true;
    };
    // Suppose the column has scale 2 and holds 150 (1.50), and 2.125 arrives as 2125 at scale 3.
    // Then grow is 1, the old cell becomes 1500, unitScale becomes 3 and the new cell takes 2125.
    if (v.scale > col.unitScale) {
        // A value with more decimals than the column had so far: widen the column, exactly.
        const int grow = v.scale - col.unitScale;
        if (col.storage == Storage::Int64) {
            bool fits = true;
            // A trial run over the earlier cells before any is changed: if one would overflow 64
            // bits, the column widens first and is scaled there. The last cell is left out, as it
            // is about to be written.
            for (size_t r = 0; fits && r + 1 < col.i64.size(); ++r) {
                qint64 units;
                fits = mulPow10(col.i64[r], grow, units);
            }
            if (!fits)
                widen(col);
        }
        if (col.storage == Storage::Int64) {
            for (size_t r = 0; r + 1 < col.i64.size(); ++r)
                mulPow10(col.i64[r], grow, col.i64[r]);
        } else {
            for (size_t r = 0; r + 1 < col.i128.size(); ++r) {
                if (!grown(col.i128[r], grow, col.i128[r]))
                    return false;
            }
        }
        col.unitScale = v.scale;
    }
    Wide units;
    // After the column has grown the exponent is 0. Otherwise the value is scaled up: 1.5, held as
    // 15 at scale 1, becomes 1500 in a column of scale 3.
    if (!grown(v.units, col.unitScale - v.scale, units))
        return false;
    if (col.storage == Storage::Int64) {
        if (units >= Wide(std::numeric_limits<qint64>::min())
            && units <= Wide(std::numeric_limits<qint64>::max())) {
            col.i64.back() = qint64(units);
            clearNull(col);
            return true;
        }
        widen(col);
    }
    col.i128.back() = units;
    clearNull(col);
    return true;
}

// Works on the last row alone, whose bytes end the arena; cutting an earlier cell would take all
// later ones with it. Offsets have 32 bits, so the bytes of one column must stay below 4 GiB.
void RowStore::setBytes(int c, std::string_view bytes)
{
    Column &col = m_columns[size_t(c)];
    // A second value for the same cell replaces the first: it is the arena's tail.
    const size_t begin = m_rowCount > 1 ? col.ends[size_t(m_rowCount) - 2] : 0;
    col.arena.truncate(begin);
    col.arena.append(bytes.data(), bytes.size());
    col.ends.back() = quint32(col.arena.size());
    clearNull(col);
}

// Clears the stored value as well as setting the bit. Null cells take part when setDecimal
// rescales a column, and a zero there can never overflow or force widening.
void RowStore::setNull(int c)
{
    Column &col = m_columns[size_t(c)];
    const size_t r = size_t(m_rowCount) - 1;
    switch (col.storage) {
    case Storage::Int32:
        col.i32.back() = 0;
        break;
    case Storage::Int64:
        col.i64.back() = 0;
        break;
    case Storage::Float64:
        col.f64.back() = 0;
        break;
    case Storage::Bool:
        col.b8.back() = 0;
        break;
    case Storage::Bytes:
        // Drops the bytes already written for this cell, so that the next row starts where the
        // previous row ended.
        col.arena.truncate(r ? col.ends[r - 1] : 0);
        col.ends.back() = quint32(col.arena.size());
        break;
    case Storage::Int128:
        col.i128.back() = 0;
        break;
    }
    col.nullBits[r >> 6] |= quint64(1) << (r & 63);
}

// Shrinking may move the cells, so views taken from bytesAt before this call must not be used
// after it.
void RowStore::finish()
{
    for (Column &col : m_columns) {
        col.i32.shrink_to_fit();
        col.i64.shrink_to_fit();
        col.i128.shrink_to_fit();
        col.f64.shrink_to_fit();
        col.b8.shrink_to_fit();
        col.ends.shrink_to_fit();
        col.arena.shrink();
        col.nullBits.shrink_to_fit();
    }
}

// Chapters are numbered in the order they are declared, and that number is what the other chapter
// methods take.
void RowStore::declareChapter(const QString &name, std::shared_ptr<RowStore> empty)
{
    m_chapters.push_back(Chapter{name, std::move(empty), {}});
}

void RowStore::setChapterRows(int chapter, int row, std::shared_ptr<RowStore> rows)
{
    std::vector<std::shared_ptr<RowStore>> &byRow = m_chapters[size_t(chapter)].rows;
    // The list grows only as far as the highest row that was given child rows; skipped rows hold
    // null pointers.
    if (byRow.size() <= size_t(row))
        byRow.resize(size_t(row) + 1);
    byRow[size_t(row)] = std::move(rows);
}

// A row past the end of the list, a negative row and a null entry all give the chapter's empty
// store. The chapter number itself is not checked.
std::shared_ptr<RowStore> RowStore::chapterRows(int chapter, int row) const
{
    const Chapter &c = m_chapters[size_t(chapter)];
    if (row >= 0 && size_t(row) < c.rows.size() && c.rows[size_t(row)])
        return c.rows[size_t(row)];
    return c.empty;
}

// An unknown column and an unset property both give a default Variant. The name is lowered to
// match the form in which setProperty stores it.
Variant RowStore::property(int c, const QString &name) const
{
    if (c < 0 || c >= columnCount())
        return {};
    const QString lower = name.toLower();
    for (const auto &p : m_properties[size_t(c)]) {
        if (p.first == lower)
            return p.second;
    }
    return {};
}

void RowStore::setProperty(int c, const QString &name, const Variant &value)
{
    if (c < 0 || c >= columnCount())
        return;
    const QString lower = name.toLower();
    auto &props = m_properties[size_t(c)];
    auto it
        = std::find_if(props.begin(), props.end(), [&](const auto &p) { return p.first == lower; });
    if (it != props.end())
        it->second = value;
    else
        props.emplace_back(lower, value);
    // Mirrors the property in a flag per column; setting it builds no index here, and a false
    // value takes the request back.
    if (lower == u"optimize")
        m_optimized[size_t(c)] = value.toBool() ? 1 : 0;
}

} // namespace pz
