#pragma once

#include "pzcore_export.h"
#include "variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/** Field types of a record set, with the numbers the record-set type enumeration gives them. */
enum class FieldType : int {
    Integer = 3,     // "int"
    BigInt = 20,     // "i8"
    Boolean = 11,    // "boolean"
    Double = 5,      // "r8"
    Decimal = 131,   // "number" with rs:dbtype="numeric"
    String = 202,    // "string"
    DateTime = 135,  // "dateTime"
    LongBinary = 205 // "bin.base64"
};

/** Declaration of one field (column) of a record set. */
struct PZCORE_EXPORT FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int precision = 0;
    int scale = 0; // decimals of a Decimal field
    int maxLength = 0;
    bool hidden = false;
    bool nullable = true;

    bool isNumeric() const;
};

class TRecordset;
using TRecordsetPtr = std::shared_ptr<TRecordset>;
Q_DECLARE_METATYPE(TRecordsetPtr)

namespace pz {
class RowStore; // the typed columns, shared by a record set and its clones
}

/** State of a record set: closed or open. */
enum class RecordsetState : int { Closed = 0, Open = 1 };

/** Direction of Find. */
enum class SearchDirection : int { Forward = 1, Backward = -1 };

/** The state of a record set that its inline accessors read; the record set keeps it current. */
struct TRecordsetCursor
{
    int pos = -1;    // 0-based position: -1 before the first record, `records` after the last
    int records = 0; // records visible under the filter; 0 when closed
    bool open = true;
    quint64 version = 0;
    const quint32 *orderRows = nullptr; // store row of each position; nullptr: store order
    // The store row at position rowHintPos, known when Find landed there.
    int rowHint = -1;
    int rowHintPos = -1;
};

/**
 * An in-memory record set: typed columns shared by clones, each record set with its own order
 * (sort and filter) and current position. Positions follow the usual cursor rules: BOF before
 * the first record, EOF after the last, absolute positions counted from 1.
 *
 * Failing operations return false and leave errorString(); nothing throws.
 */
class PZCORE_EXPORT TRecordset
{
public:
    /** Builds an open, empty record set with these fields; rows are appended with the builder. */
    explicit TRecordset(const std::vector<FieldDef> &fields);
    ~TRecordset();
    TRecordset(const TRecordset &) = delete;
    TRecordset &operator=(const TRecordset &) = delete;

    // --- fields ---
    int fieldCount() const;
    const FieldDef &fieldDef(int column) const;
    /** Index of the first field whose name equals `name` ignoring case, or -1. */
    int fieldIndex(QStringView name) const;
    /** Sets a dynamic property of a field; "Optimize" true builds (once, shared) a key index. */
    void setFieldProperty(int column, const QString &property, const Variant &value);
    Variant fieldProperty(int column, const QString &property) const;

    // --- chapters: fields of a shaped record set whose values are record sets ---
    /** The chapters, apart from the fields: each holds, for every record, its child rows. */
    int chapterCount() const;
    QString chapterName(int chapter) const;
    /** Index of the first chapter whose name equals `name` ignoring case, or -1. */
    int chapterIndex(QStringView name) const;
    /** The child rows the current record holds in a chapter, as a record set of their own on its
        first record (empty, with the chapter's fields, when there are none); nullptr at BOF or
        EOF and for a chapter there is not. Calls give record sets over the same rows. */
    TRecordsetPtr chapter(int chapter) const;

    // --- state and position ---
    RecordsetState state() const
    {
        return m_cursor->open ? RecordsetState::Open : RecordsetState::Closed;
    }
    /** Closes the record set: no records, no position; fields stay declared. */
    void close();
    /** Records visible under the current filter. */
    int recordCount() const { return m_cursor->records; }
    bool bof() const { return m_cursor->records == 0 || m_cursor->pos < 0; }
    bool eof() const { return m_cursor->records == 0 || m_cursor->pos >= m_cursor->records; }
    /** 1-based position of the current record, or -1 when unknown (BOF, EOF, empty). */
    int absolutePosition() const { return current() ? m_cursor->pos + 1 : -1; }
    /** Moves to a 1-based position; out of range gives BOF (below 1) or EOF (above count). */
    void setAbsolutePosition(int position);
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    /** A bookmark of the current record (its row in the shared store), -1 at BOF or EOF. */
    int bookmark() const
    {
        const TRecordsetCursor &c = *m_cursor;
        if (!current())
            return -1;
        if (c.pos == c.rowHintPos)
            return c.rowHint;
        return c.orderRows ? int(c.orderRows[c.pos]) : c.pos;
    }
    /** Moves to the record of a bookmark; false when it is not visible under the filter. */
    bool setBookmark(int bookmark);
    /** Moves `count` records from the bookmark (from the current record when it is -1). */
    bool move(int count, int startBookmark = -1);

    // --- values ---
    /** Value of a field of the current record; Unassigned at BOF or EOF. */
    Variant value(int column) const;
    Variant value(QStringView fieldName) const;
    /** Value of a field of the record at a 0-based position of the current order. */
    Variant valueAt(int column, int position) const;
    bool isNullAt(int column, int position) const;
    /** Store row (bookmark) of a 0-based position in the current order. */
    int rowAt(int position) const;
    /** 0-based position of a store row in the current order, -1 when filtered out. */
    int positionOfRow(int row) const;
    /** Raw value of a store row, independent of order and filter. */
    Variant rowValue(int column, int row) const;

    // --- order ---
    /** Sort text: field names, each optionally followed by ASC or DESC, separated by commas;
        names holding blanks are written in double quotes. Empty text restores store order.
        The current record stays current. */
    bool setSort(const QString &sortText);
    QString sort() const;
    /** Filter text: comparisons of a field with a constant (=, <>, <, >, <=, >=), joined by
        AND; constants bare, 'quoted' or #quoted#, read as the field's type, NULL with = or <>;
        texts compare exactly and Null fails every other comparison. Empty text removes the
        filter. Moves to the first record; the sort applies within the filter. */
    bool setFilter(const QString &filterText);
    QString filter() const;

    /**
     * Finds the next record matching one comparison as in a filter ("field=value",
     * "field=#value#"), starting at the current record after skipping `skip` records, in the
     * given direction (from BOF forward the first record is the start, from EOF backward the
     * last). On no match the position is EOF (forward) or BOF (backward). Equality on a field
     * with a key index ("Optimize") is a look-up. Returns false only when the criterion cannot
     * be evaluated (errorString tells why); the position is then unchanged.
     */
    bool find(const QString &criterion, int skip = 0,
              SearchDirection direction = SearchDirection::Forward);

    /**
     * Find with the criterion equalityCriterion(field name, value) without building or reading
     * its text: the same record, the same position when there is none, the same error when the
     * value's text is no value of the field. Unlike the text, a value whose text holds '#' is
     * searched as it stands.
     */
    bool findEqual(int column, const Variant &value, int skip = 0,
                   SearchDirection direction = SearchDirection::Forward);
    /** The criterion "name=#text#" that finds the records whose field equals the value's text;
        a name holding blanks, operators, quotes or brackets is written in brackets. */
    static QString equalityCriterion(const QString &fieldName, const Variant &value);

    /** A record set over the same rows with its own position; read-only; keeps the filter and,
        when asked, the sort. */
    TRecordsetPtr clone(bool keepSort = true) const;

    /** Increases whenever rows, order or filter change (not on moves). */
    quint64 version() const { return m_cursor->version; }

    QString errorString() const;

    /** The shared storage (for fast readers and the XML writer). */
    const pz::RowStore &store() const;

    /** An open record set over finished typed columns (the XML reader fills them directly),
        positioned on its first record. */
    static TRecordsetPtr adopt(std::shared_ptr<pz::RowStore> store);

private:
    friend class TRecordsetBuilder;
    TRecordset();
    bool current() const { return m_cursor->pos >= 0 && m_cursor->pos < m_cursor->records; }
    struct Private;
    std::unique_ptr<Private> d;
    TRecordsetCursor *m_cursor; // d itself, seen as its cursor
};

/**
 * Appends rows to a new record set column by column. Values are given in field order for
 * each row; a missing call leaves the value Null.
 */
class PZCORE_EXPORT TRecordsetBuilder
{
public:
    explicit TRecordsetBuilder(const std::vector<FieldDef> &fields);
    ~TRecordsetBuilder();
    void reserve(int rows);
    /** Starts a new row whose values are all Null. Setters convert to the field's type; a value
        that does not convert (see setValue) leaves the cell Null. */
    void addRow();
    void setInt(int column, qint64 value);
    void setDouble(int column, double value);
    void setDecimal(int column, const Decimal &value);
    void setBool(int column, bool value);
    void setDateTime(int column, qint64 wallClockMSecs);
    void setText(int column, QStringView value);
    void setTextUtf8(int column, std::string_view value);
    void setBinary(int column, const QByteArray &value);
    /** Sets any value, converted to the field's type; false when it does not convert. */
    bool setValue(int column, const Variant &value);
    /** Returns the finished, open record set positioned on its first record. */
    TRecordsetPtr finish();

private:
    TRecordsetPtr m_rs;
    int m_row = -1;
};
