#pragma once

#include "bytearena.h"
#include "pzcore_export.h"
#include "recordset.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pz {

/** A bijective mix of 64 bits: equal results mean equal inputs. */
inline quint64 mix64(quint64 x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

/** Memory for a table read at random places: aligned to a cache line and, when large, backed
    by huge pages where the system grants them, so that a look-up rarely waits on address
    translation. */
PZCORE_EXPORT void *allocateLargeTable(size_t bytes);
PZCORE_EXPORT void freeLargeTable(void *memory, size_t bytes);

/** An allocator that hands out large tables with allocateLargeTable. */
template <class T>
struct LargeTableAllocator
{
    using value_type = T;
    LargeTableAllocator() = default;
    template <class U>
    LargeTableAllocator(const LargeTableAllocator<U> &)
    {}
    T *allocate(size_t n) { return static_cast<T *>(allocateLargeTable(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { freeLargeTable(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeTableAllocator<U> &) const
    {
        return true;
    }
};

/**
 * The typed columns of a record set, shared by the record set and all its clones. Integers of
 * "int" fields take 32 bits; "i8" integers, decimals (units at the column's scale) and
 * date-times (wall-clock msecs since 1970-01-01T00:00) take 64, and a column of "i8" integers or
 * decimals takes 128 once a value of it does not fit in 64 (a "ui8" beyond 2^63 - 1, a decimal
 * of more than 18 digits): the other columns keep their 64-bit cells; texts and binaries live in
 * one byte arena per column (UTF-8), addressed by end offsets; nulls are a bitmap. Rows never
 * change once the builder has finished; key indexes and sort orders are built on demand and cached
 * here so that clones reuse them.
 */
class PZCORE_EXPORT RowStore
{
public:
    enum class Storage : quint8 { Int32, Int64, Float64, Bool, Bytes, Int128 };
    using Wide = Decimal::Units;

    struct Column
    {
        FieldDef def;
        Storage storage = Storage::Bytes;
        /** Decimal fields: the scale of the stored units (at least def.scale). */
        int unitScale = 0;
        std::vector<qint32> i32;
        std::vector<qint64> i64;
        std::vector<__int128> i128; // 16-byte aligned, unlike Wide
        std::vector<double> f64;
        std::vector<quint8> b8;
        std::vector<quint32> ends; // Bytes: row r spans [r ? ends[r-1] : 0, ends[r])
        ByteArena arena;
        std::vector<quint64> nullBits; // bit set: Null
    };

    explicit RowStore(const std::vector<FieldDef> &fields);
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return int(m_columns.size()); }
    const Column &column(int c) const { return m_columns[size_t(c)]; }
    const FieldDef &field(int c) const { return m_columns[size_t(c)].def; }
    int fieldIndex(QStringView name) const;

    bool isNull(int c, int row) const
    {
        const Column &col = m_columns[size_t(c)];
        return (col.nullBits[size_t(row) >> 6] >> (row & 63)) & 1;
    }
    /** Integer-like cells (int, i8, boolean as -1/0, decimal units, date msecs); a 128-bit
        cell gives the nearest 64-bit value (wideAt gives it whole). */
    qint64 intAt(int c, int row) const;
    /** Integer-like cells in 128 bits, exactly. */
    Wide wideAt(int c, int row) const;
    double doubleAt(int c, int row) const { return m_columns[size_t(c)].f64[size_t(row)]; }
    Decimal decimalAt(int c, int row) const;
    std::string_view bytesAt(int c, int row) const;
    QString textAt(int c, int row) const;
    /** The cell as a value: Null, integer, double, Decimal, text, date-time, boolean; a binary
        cell is an array of its bytes as integers. */
    Variant value(int c, int row) const;

    /** Bytes held by the columns and caches (capacities, not sizes). */
    size_t allocatedBytes() const;
    /** Bytes held by the columns alone. */
    size_t columnBytes() const;

    // --- building (TRecordsetBuilder) ---
    void reserve(int rows);
    /** Room for `bytes` of texts in each text or binary column: a bound known before the
        rows are read, so that no column grows or is copied on the way. */
    void reserveBytes(size_t bytes);
    void addRow();
    void setInt(int c, qint64 v); // int (range-checked by the caller), i8, date msecs
    bool setIntChecked(int c, qint64 v);
    void setDouble(int c, double v);
    void setBool(int c, bool v);
    bool setDecimal(int c, const Decimal &v);
    /** An "i8" value beyond 64 bits (up to 2^64 - 1); the column widens to 128-bit cells. */
    void setWideInt(int c, Wide v);
    void setBytes(int c, std::string_view bytes);
    /** Makes the cell of the last row Null again, whatever was set in it. */
    void setNull(int c);
    void finish();

    // --- key index: value -> rows, for Find and Locate ---
    struct KeyIndex;
    /** The index of a column (built on first use, then shared); texts exact or ignoring case. */
    const KeyIndex &keyIndex(int c, bool caseInsensitive) const;
    /** The column has a key index, or is to have one ("Optimize"): it is built on first use,
        so a look-up the sorted order's runs answer never waits for it
        (bench/core/bench_locate, the first Locate after a reload). */
    bool hasKeyIndex(int c) const;
    /** First row (store order) whose cell equals the key, -1 when none; the further rows of
        that value follow through index.next, and `count` tells how many there are. */
    int firstRowWithKey(int c, const KeyIndex &index, const struct CellKey &key,
                        int *count = nullptr) const;
    /** The exact index of a column when one has been built, else nullptr. */
    /** The exact index of a column that has one (built now when "Optimize" asked for it), else
        nullptr. */
    const KeyIndex *exactKeyIndex(int c) const;

    // --- caches shared by clones ---
    /** Text ranks of a column in collation order (equal texts share a rank), built once. */
    const std::vector<quint32> &textRanks(int c) const;
    struct CachedOrder
    {
        QString key; // filter and sort it was made for
        std::shared_ptr<const struct RowOrder> order;
    };
    std::shared_ptr<const RowOrder> cachedOrder(const QString &key) const;
    void cacheOrder(const QString &key, std::shared_ptr<const RowOrder> order) const;

    // --- chapters: the fields of a shaped record set whose values are record sets ---
    /** Declares a chapter; `empty` is a finished store of its fields without rows, which the
        rows without child rows show. */
    void declareChapter(const QString &name, std::shared_ptr<RowStore> empty);
    int chapterCount() const { return int(m_chapters.size()); }
    const QString &chapterName(int chapter) const { return m_chapters[size_t(chapter)].name; }
    /** The child rows a row holds in a chapter (building: the last row). */
    void setChapterRows(int chapter, int row, std::shared_ptr<RowStore> rows);
    std::shared_ptr<RowStore> chapterRows(int chapter, int row) const;

    /** Dynamic field properties ("Optimize"), lower-case names. */
    Variant property(int c, const QString &name) const;
    void setProperty(int c, const QString &name, const Variant &value);

private:
    static void widen(Column &col);
    void clearNull(Column &col)
    {
        const int r = m_rowCount - 1;
        col.nullBits[size_t(r) >> 6] &= ~(quint64(1) << (r & 63));
    }
    std::vector<Column> m_columns;
    int m_rowCount = 0;
    mutable std::vector<std::unique_ptr<KeyIndex>> m_indexes;   // per column, exact
    mutable std::vector<std::unique_ptr<KeyIndex>> m_ciIndexes; // per column, texts ignoring case
    mutable std::vector<std::vector<quint32>> m_textRanks;
    mutable std::vector<CachedOrder> m_orders;
    std::vector<std::vector<std::pair<QString, Variant>>> m_properties;
    std::vector<char> m_optimized; // "Optimize" asked for a key index
    struct Chapter
    {
        QString name;
        std::shared_ptr<RowStore> empty;
        std::vector<std::shared_ptr<RowStore>> rows; // by row; missing or null: no child rows
    };
    std::vector<Chapter> m_chapters;
    friend struct KeyIndexAccess;
};

/** The rows a record set shows, in its order; the way back from row to position is built on
    first use and shared with every record set showing the same order. */
struct PZCORE_EXPORT RowOrder
{
    std::vector<quint32> rows;
    /** The field the rows are sorted by first, -1 when they are not sorted: equal values of it
        stand together. */
    int leadColumn = -1;
    bool leadInteger = false; // the lead field is an "int" or "i8" field
    /** Position of each store row in `rows`, -1 when not shown. */
    const std::vector<qint32> &positions(int storeRows) const;

    /** The positions first..last that hold one value of the lead field. */
    struct Run
    {
        qint64 value = 0;
        qint32 first = -1; // -1: an empty slot
        qint32 last = -1;
    };
    /** Finds the runs of an integer lead field ("int" or "i8") in one pass over the rows; they
        stay with the order, shared by every record set showing it. */
    void collectRuns(const RowStore &store) const;
    bool runsCollected() const { return !m_runs.empty(); }
    /** The run of a value once the runs are collected, nullptr when no record shows it. */
    const Run *run(qint64 value) const
    {
        const size_t mask = m_runs.size() - 1;
        for (size_t i = runSlot(value);; i = (i + 1) & mask) {
            const Run &r = m_runs[i];
            if (r.first < 0)
                return nullptr;
            if (r.value == value)
                return &r;
        }
    }
    size_t bytes() const;

private:
    // Where a value's probe starts: the top bits of a multiplicative hash, one multiplication
    // on the way to the table (the slot holds the value itself, so any spread will do).
    size_t runSlot(qint64 value) const
    {
        return size_t((quint64(value) * 0x9e3779b97f4a7c15ULL) >> m_runShift);
    }
    mutable int m_runShift = 64;
    mutable std::vector<qint32> m_positions;
    mutable bool m_built = false;
    // Open addressing over the values, at most half full.
    mutable std::vector<Run, LargeTableAllocator<Run>> m_runs;
};

/** A cell value in a column's own form, for comparisons without building values. */
struct CellKey
{
    using Wide = Decimal::Units;
    bool null = false;
    bool wide = false; // a whole number or decimal units beyond 64 bits: in w alone
    qint64 i = 0;      // int-like columns
    Wide w = 0;        // the value when it is wide
    double d = 0;      // Float64
    std::string bytes; // Bytes (texts: UTF-8)
};

/** Reads "yyyy-MM-dd" optionally followed by "T" or a blank and "hh:mm", ":ss" and a fraction of
    a second; false unless it names a real date and time. Msecs are wall-clock since 1970. */
PZCORE_EXPORT bool parseDateTimeText(std::string_view text, qint64 &msecs);
/** Reads an optionally signed decimal integer; false on anything else or overflow. */
PZCORE_EXPORT bool parseIntText(std::string_view text, qint64 &value);
/** Reads a decimal floating-point number (digits, point, exponent); false on anything else and
    on infinities and NaN. */
PZCORE_EXPORT bool parseDoubleText(std::string_view text, double &value);

/** Converts a value to the form of a column's cells; false when it cannot equal any cell
    (a text that is no number for a numeric column, a fraction for an integer column). */
PZCORE_EXPORT bool toCellKey(const RowStore &store, int column, const Variant &value, CellKey &key);
/** Reads a constant as written in a criterion or filter (no quotes) in the column's form. */
PZCORE_EXPORT bool parseCellKey(const RowStore &store, int column, QStringView text, CellKey &key);
/** Compares a cell with a key of the column's form (Null first); texts by bytes. */
PZCORE_EXPORT int compareCell(const RowStore &store, int column, int row, const CellKey &key);

/** Index from a column's values to its rows: open addressing over the distinct values, the rows
    of one value chained in store order. */
struct RowStore::KeyIndex
{
    struct Slot
    {
        quint64 hash = 0;
        qint32 first = -1; // first row of the value, -1 for an empty slot
        qint32 count = 0;  // rows holding the value
    };
    std::vector<Slot> table;
    std::vector<qint32> next; // next row with the same value, -1 at the end
    qint32 firstNull = -1;    // Null cells, chained through next as well
    qint32 nullCount = 0;
    bool caseInsensitive = false;
    size_t bytes() const { return table.capacity() * sizeof(Slot) + next.capacity() * 4; }

    /** The slot of an integer value in the index of an integer-like column (whose hash is the
        bijective mix of the value), nullptr when no row holds it. */
    const Slot *intSlot(qint64 value) const
    {
        const quint64 h = mix64(quint64(value));
        const size_t mask = table.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot &s = table[i];
            if (s.first < 0)
                return nullptr;
            if (s.hash == h)
                return &s;
        }
    }
};

} // namespace pz
