#include "rowstore.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <unordered_map>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace pz {

namespace {

constexpr qint64 kMSecsPerDay = 86400000;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kCacheLine = 64;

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

inline quint64 doubleBits(double d)
{
    if (d == 0)
        d = 0; // -0 equals +0
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

bool mulPow10(qint64 units, int exp, qint64 &out)
{
    if (exp < 0 || exp > 18)
        return false;
    return !__builtin_mul_overflow(units, Decimal::pow10(exp), &out);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool digits(std::string_view s, size_t at, size_t count, unsigned &value)
{
    if (at + count > s.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

} // namespace

bool parseIntText(std::string_view s, qint64 &value)
{
    if (s.empty())
        return false;
    const char *b = s.data();
    const char *e = b + s.size();
    if (*b == '+')
        ++b;
    if (b == e)
        return false;
    const auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e;
}

bool parseDoubleText(std::string_view s, double &value)
{
    if (s.empty())
        return false;
    const char *b = s.data();
    const char *e = b + s.size();
    if (*b == '+')
        ++b;
    if (b == e)
        return false;
    const char first = *b == '-' && b + 1 < e ? b[1] : *b;
    if (!((first >= '0' && first <= '9') || first == '.'))
        return false; // no "inf" or "nan"
    const auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(value);
}

bool parseDateTimeText(std::string_view s, qint64 &msecs)
{
    unsigned y, mo, d;
    if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-'
        || !digits(s, 8, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1)
        return false;
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0))
        return false;
    unsigned h = 0, mi = 0, sec = 0, ms = 0;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h) || s.size() < 16 || s[13] != ':'
            || !digits(s, 14, 2, mi))
            return false;
        size_t i = 16;
        if (i < s.size()) {
            if (s[i] != ':' || !digits(s, i + 1, 2, sec))
                return false;
            i += 3;
            if (i < s.size()) {
                if (s[i] != '.' || i + 1 >= s.size())
                    return false;
                // Keep milliseconds; further digits must still be digits.
                unsigned scale = 100;
                for (size_t k = i + 1; k < s.size(); ++k) {
                    const char c = s[k];
                    if (c < '0' || c > '9')
                        return false;
                    ms += unsigned(c - '0') * scale;
                    scale /= 10;
                }
            }
        }
        if (h > 23 || mi > 59 || sec > 59)
            return false;
    }
    msecs = daysFromCivil(y, mo, d) * kMSecsPerDay + qint64(h) * 3600000 + qint64(mi) * 60000
            + qint64(sec) * 1000 + ms;
    return true;
}

void *allocateLargeTable(size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes, std::align_val_t(kCacheLine));
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void *memory = ::operator new(rounded, std::align_val_t(kHugePage));
#ifdef __linux__
    madvise(memory, rounded, MADV_HUGEPAGE); // a hint: refused, the table works the same
#endif
    return memory;
}

void freeLargeTable(void *memory, size_t bytes)
{
    ::operator delete(memory, std::align_val_t(bytes < kHugePage ? kCacheLine : kHugePage));
}

RowStore::RowStore(const std::vector<FieldDef> &fields)
{
    m_columns.resize(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        m_columns[c].def = fields[c];
        m_columns[c].storage = storageOf(fields[c].type);
        m_columns[c].unitScale = std::clamp(fields[c].scale, 0, 18);
    }
    m_indexes.resize(fields.size());
    m_ciIndexes.resize(fields.size());
    m_textRanks.resize(fields.size());
    m_properties.resize(fields.size());
}

RowStore::~RowStore() = default;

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
        return col.b8[size_t(row)] ? -1 : 0;
    default:
        return 0;
    }
}

Decimal RowStore::decimalAt(int c, int row) const
{
    const Column &col = m_columns[size_t(c)];
    return Decimal{col.i64[size_t(row)], col.unitScale};
}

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
    if (row < 0 || row >= m_rowCount || c < 0 || c >= columnCount())
        return {};
    if (isNull(c, row))
        return Variant::null();
    const Column &col = m_columns[size_t(c)];
    switch (col.def.type) {
    case FieldType::Integer:
        return qint64(col.i32[size_t(row)]);
    case FieldType::BigInt:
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

size_t RowStore::columnBytes() const
{
    size_t n = m_columns.capacity() * sizeof(Column);
    for (const Column &col : m_columns) {
        n += col.i32.capacity() * 4 + col.i64.capacity() * 8 + col.f64.capacity() * 8
             + col.b8.capacity() + col.ends.capacity() * 4 + col.arena.capacity()
             + col.nullBits.capacity() * 8 + size_t(col.def.name.capacity()) * 2;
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
    return n;
}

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
        }
        col.nullBits.reserve((n + 63) / 64);
    }
}

void RowStore::addRow()
{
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
            col.ends.push_back(quint32(col.arena.size()));
            break;
        }
        if ((r & 63) == 0)
            col.nullBits.push_back(~quint64(0));
        else
            col.nullBits.back() |= quint64(1) << (r & 63);
    }
}

void RowStore::setInt(int c, qint64 v)
{
    Column &col = m_columns[size_t(c)];
    if (col.storage == Storage::Int32)
        col.i32.back() = qint32(v);
    else
        col.i64.back() = v;
    clearNull(col);
}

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
        if (col.def.type == FieldType::Decimal)
            return setDecimal(c, Decimal{v, 0});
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

bool RowStore::setDecimal(int c, const Decimal &v)
{
    Column &col = m_columns[size_t(c)];
    if (v.scale > col.unitScale) {
        // A value with more decimals than the column had so far: widen the column, exactly.
        const int grow = v.scale - col.unitScale;
        for (size_t r = 0; r + 1 < col.i64.size(); ++r) {
            if (!mulPow10(col.i64[r], grow, col.i64[r]))
                return false;
        }
        col.unitScale = v.scale;
    }
    qint64 units;
    if (!mulPow10(v.units, col.unitScale - v.scale, units))
        return false;
    col.i64.back() = units;
    clearNull(col);
    return true;
}

void RowStore::setBytes(int c, std::string_view bytes)
{
    Column &col = m_columns[size_t(c)];
    // A second value for the same cell replaces the first: it is the arena's tail.
    const size_t begin = m_rowCount > 1 ? col.ends[size_t(m_rowCount) - 2] : 0;
    col.arena.resize(begin);
    col.arena.append(bytes.data(), bytes.size());
    col.ends.back() = quint32(col.arena.size());
    clearNull(col);
}

void RowStore::finish()
{
    for (Column &col : m_columns) {
        col.i32.shrink_to_fit();
        col.i64.shrink_to_fit();
        col.f64.shrink_to_fit();
        col.b8.shrink_to_fit();
        col.ends.shrink_to_fit();
        col.arena.shrink_to_fit();
        col.nullBits.shrink_to_fit();
    }
}

// --- key index ---

namespace {

quint64 cellHash(const RowStore &store, int c, int row, bool ci)
{
    const RowStore::Column &col = store.column(c);
    switch (col.storage) {
    case RowStore::Storage::Float64:
        return mix64(doubleBits(col.f64[size_t(row)]));
    case RowStore::Storage::Bytes:
        if (ci) {
            const QString folded = store.textAt(c, row).toCaseFolded();
            return mix64(qHash(folded));
        }
        return hashBytes(store.bytesAt(c, row));
    default:
        return mix64(quint64(store.intAt(c, row)));
    }
}

quint64 keyHash(const RowStore &store, int c, const CellKey &key, bool ci)
{
    switch (store.column(c).storage) {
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

bool bytesEqual(std::string_view a, std::string_view b, bool ci)
{
    if (!ci)
        return a == b;
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive)
           == 0;
}

} // namespace

bool RowStore::hasKeyIndex(int c) const
{
    return c >= 0 && c < columnCount() && m_indexes[size_t(c)] != nullptr;
}

const RowStore::KeyIndex &RowStore::keyIndex(int c, bool caseInsensitive) const
{
    const bool ci = caseInsensitive && m_columns[size_t(c)].storage == Storage::Bytes
                    && m_columns[size_t(c)].def.type == FieldType::String;
    std::unique_ptr<KeyIndex> &slot = ci ? m_ciIndexes[size_t(c)] : m_indexes[size_t(c)];
    if (slot)
        return *slot;
    auto index = std::make_unique<KeyIndex>();
    index->caseInsensitive = ci;
    const Storage storage = m_columns[size_t(c)].storage;
    const bool exactHash = storage != Storage::Bytes; // the mix is bijective
    size_t capacity = 16;
    while (capacity < size_t(m_rowCount) * 2)
        capacity <<= 1;
    const size_t mask = capacity - 1;
    index->table.resize(capacity);
    index->next.assign(size_t(m_rowCount), -1);
    std::vector<qint32> tail(capacity, -1);
    qint32 nullTail = -1;
    for (int row = 0; row < m_rowCount; ++row) {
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
            if (s.hash == h
                && (exactHash || bytesEqual(bytesAt(c, s.first), bytesAt(c, row), ci))) {
                index->next[size_t(tail[i])] = row;
                tail[i] = row;
                ++s.count;
                break;
            }
            i = (i + 1) & mask;
        }
    }
    slot = std::move(index);
    return *slot;
}

int RowStore::firstRowWithKey(int c, const KeyIndex &index, const CellKey &key, int *count) const
{
    int ignored;
    int &n = count ? *count : ignored;
    n = 0;
    if (key.null) {
        n = index.nullCount;
        return index.firstNull;
    }
    const bool exactHash = m_columns[size_t(c)].storage != Storage::Bytes;
    const quint64 h = keyHash(*this, c, key, index.caseInsensitive);
    const size_t mask = index.table.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const KeyIndex::Slot &s = index.table[i];
        if (s.first < 0)
            return -1;
        if (s.hash == h
            && (exactHash || bytesEqual(bytesAt(c, s.first), key.bytes, index.caseInsensitive))) {
            n = s.count;
            return s.first;
        }
    }
}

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
    if (lower == u"optimize" && value.toBool())
        keyIndex(c, false);
}

// --- cell keys ---

bool toCellKey(const RowStore &store, int c, const Variant &value, CellKey &key)
{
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
            const QByteArray t = value.toString().trimmed().toLatin1();
            if (parseIntText(std::string_view(t.constData(), size_t(t.size())), key.i))
                return true;
        }
        bool ok = false;
        const Decimal d = value.type() == Variant::Double ? Decimal{} : value.toDecimal(&ok);
        if (ok && value.type() != Variant::Boolean) {
            if (d.units % Decimal::pow10(d.scale) != 0)
                return false;
            key.i = d.units / Decimal::pow10(d.scale);
            return true;
        }
        const double x = value.toDouble(&ok);
        if (!ok || x != std::floor(x) || std::abs(x) > 9.2e18)
            return false;
        key.i = qint64(x);
        return true;
    }
    case FieldType::Boolean:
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
        if (value.type() == Variant::Double) {
            const QByteArray t = value.toString().toLatin1();
            auto parsed = Decimal::parse(std::string_view(t.constData(), size_t(t.size())));
            if (!parsed) {
                // Exponent notation: go through the fixed form.
                const QString fixed = QString::number(value.toDouble(), 'f', 18);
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
        if (d.scale > col.unitScale) {
            const qint64 div = Decimal::pow10(d.scale - col.unitScale);
            if (d.units % div != 0)
                return false;
            key.i = d.units / div;
            return true;
        }
        return mulPow10(d.units, col.unitScale - d.scale, key.i);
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
        if (auto d = Decimal::parse(s))
            return toCellKey(store, c, Variant(*d), key);
        return false;
    case FieldType::Double:
        return parseDoubleText(s, key.d);
    case FieldType::Decimal:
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
    if (null || key.null)
        return null == key.null ? 0 : (null ? -1 : 1);
    const RowStore::Column &col = store.column(c);
    switch (col.storage) {
    case RowStore::Storage::Float64: {
        const double v = col.f64[size_t(row)];
        return v < key.d ? -1 : (v > key.d ? 1 : 0);
    }
    case RowStore::Storage::Bytes: {
        const int r = store.bytesAt(c, row).compare(key.bytes);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    default: {
        const qint64 v = store.intAt(c, row);
        return v < key.i ? -1 : (v > key.i ? 1 : 0);
    }
    }
}

} // namespace pz
