#pragma once

#include "pzcore_export.h"
#include "recordset.h"
#include "result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstring>
#include <memory>
#include <vector>

/**
 * Reads a record set from the record-set XML the business service returns (schema of
 * s:AttributeType fields, rows as z:row attributes, an absent attribute is Null).
 * Returns false and no record set on anything malformed: not well formed or truncated, a
 * DOCTYPE or entity declaration, duplicate attributes, an unknown field type, a value that does
 * not parse for its field's type, a row attribute that is no declared field. Never half-loads.
 */
PZCORE_EXPORT bool XmlToRecordSet(const QString &xml, TRecordsetPtr &rs);
/** As above; `error` names the problem and where (line and column, or row and field). */
PZCORE_EXPORT bool XmlToRecordSet(const QString &xml, TRecordsetPtr &rs, QString &error);
/** The same from UTF-8 bytes, read where they lie; the reason as above when refused. */
PZCORE_EXPORT Result<TRecordsetPtr> XmlToRecordSetUtf8(QByteArrayView utf8);

/** Writes a whole record set (in its current order and filter) as record-set XML that
    XmlToRecordSet reads back equal: a character XML cannot hold becomes U+FFFD (tab, line feed
    and carriage return keep their round trip), infinities and NaN are written "INF", "-INF"
    and "NaN", a field whose name is no plain XML name or repeats another is written under a
    made-up attribute name with its name in rs:name. Fails with the reason for a record set no
    reader could take back (a date outside the years 0000 to 9999). */
PZCORE_EXPORT Result<QString> recordSetXml(const TRecordset &rs);
/** As above; empty when the record set cannot be written. */
PZCORE_EXPORT QString RecordSetToXml(const TRecordset &rs);

namespace pz {
/** A byte buffer written at a cursor: each piece costs one check of the room left, and the
    room grows geometrically. What the record-set writer writes into. */
class PZCORE_EXPORT ByteSink
{
public:
    void reserve(qsizetype bytes);
    /** Writes into `buffer`'s storage from its start when no one else shares it (what it held
        is overwritten), so that its pages, already in memory, are used again; else leaves it. */
    void reuse(QByteArray &&buffer);
    void append(const char *bytes, qsizetype n)
    {
        if (n <= 0)
            return; // an empty text may come without bytes (a null pointer)
        if (m_end - m_at < n)
            grow(n);
        std::memcpy(m_at, bytes, size_t(n));
        m_at += n;
    }
    void append(char c)
    {
        if (m_at == m_end)
            grow(1);
        *m_at++ = c;
    }
    void append(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    /** Room for `n` more bytes at the cursor, written by the caller and then kept with
        commit(end of what was written). */
    char *room(qsizetype n)
    {
        if (m_end - m_at < n)
            grow(n);
        return m_at;
    }
    void commit(char *end) { m_at = end; }
    /** The bytes written; the sink is empty afterwards. */
    QByteArray take();
    /** Drops what was written. */
    void clear();

private:
    void grow(qsizetype n);
    QByteArray m_bytes; // its size is the room; the bytes written end at m_at
    char *m_at = nullptr;
    char *m_end = nullptr;
};
} // namespace pz

/**
 * Streams record-set XML row by row without building a record set, for services that answer
 * straight from a database cursor. Values are given in field order per row; a field not set in
 * a row is written absent (Null).
 */
class PZCORE_EXPORT RowsetXmlWriter
{
public:
    explicit RowsetXmlWriter(const std::vector<FieldDef> &fields);
    /** As above, writing into `buffer`'s storage when no one else shares it (ByteSink::reuse). */
    RowsetXmlWriter(const std::vector<FieldDef> &fields, QByteArray &&buffer);
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }
    void beginRow();
    void setNull(int column) { Q_UNUSED(column); }
    void setInt(int column, qint64 value);
    /** A whole number up to 2^64 - 1, for a field of precision 20 (written "ui8"). */
    void setUnsigned(int column, quint64 value);
    void setDouble(int column, double value);
    /** A decimal given as its exact text ("1000000.5000"). */
    void setDecimalText(int column, std::string_view digits);
    void setDecimal(int column, const Decimal &value);
    void setBool(int column, bool value);
    /** Wall-clock msecs since 1970-01-01T00:00. */
    void setDateTime(int column, qint64 wallClockMSecs);
    /** A date and time already in the document's form, "yyyy-MM-ddThh:mm:ss", or a date alone,
        "yyyy-MM-dd", which is written at midnight. A text that names no real date and time
        (as the reader reads it) is written as Null and counted in badDates(). */
    void setDateTimeText(int column, std::string_view isoText);
    void setText(int column, QStringView value);
    void setTextUtf8(int column, std::string_view utf8);
    void setBinary(int column, const QByteArray &bytes);
    void endRow();
    /** Returns the document as UTF-8 and resets the writer; empty when a value was refused
        (see error()). */
    QByteArray finishUtf8();
    QString finish() { return QString::fromUtf8(finishUtf8()); }
    /** Why the document is refused: a value no reader could take back. Empty otherwise. */
    const QString &error() const { return m_error; }

    /** Date texts of the document that named no date and were written as Null. */
    struct BadDates
    {
        int count = 0;
        QString field; // the first one's field and text
        QString text;
    };
    /** Those of the document last finished. */
    const BadDates &badDates() const { return m_lastBadDates; }

private:
    void fail(const QString &why);
    bool attribute(int column);
    void writeHeader();
    std::vector<FieldDef> m_fields;
    std::vector<QByteArray> m_names;     // the attribute name of each field in the rows
    std::vector<QByteArray> m_realNames; // escaped rs:name of a field written under a made-up
                                         // name; null when the field uses its own
    QString m_error;
    BadDates m_badDates;     // of the document being written
    BadDates m_lastBadDates; // of the document last finished
    /** What starts each field's attribute in a row: a blank, its name, '=' and the quote,
        padded so that it is copied in one piece of fixed size; size 0 when it does not fit. */
    struct Opening
    {
        char text[32];
        int size = 0;
    };
    std::vector<Opening> m_openings;
    std::vector<quint64> m_setInRow; // row number in which each column was last written
    pz::ByteSink m_out;
    quint64 m_row = 0;
    bool m_inRow = false;
};

/**
 * A tree of records linked by a parent-key field, as XmlDataToXmlTree builds it. Nodes keep
 * the values of every field; children are in record order.
 */
struct PZCORE_EXPORT XmlTreeNode
{
    QHash<QString, Variant> values; // lower-case field name -> value
    std::vector<std::unique_ptr<XmlTreeNode>> children;
    XmlTreeNode *parent = nullptr;
    Variant value(QStringView field) const { return values.value(field.toString().toLower()); }
};

/**
 * Links the records of record-set XML into a tree: a record whose parent field equals the root
 * value hangs at the top; every other record under the record whose key equals its parent
 * field. Records whose parent is missing hang at the top too; cycles are broken. False on bad XML.
 */
PZCORE_EXPORT bool XmlDataToXmlTree(const QString &xml, const QString &parentField,
                                    const QString &keyField, const Variant &rootValue,
                                    XmlTreeNode &tree);
/** The same, failing with the reason (bad XML, a field missing). */
PZCORE_EXPORT Result<void> xmlDataTree(const QString &xml, const QString &parentField,
                                       const QString &keyField, const Variant &rootValue,
                                       XmlTreeNode &tree);
/** The same for records already read (an answer read with resultRecordSet, in place). */
PZCORE_EXPORT Result<void> RecordSetToXmlTree(const TRecordset &rs, const QString &parentField,
                                              const QString &keyField, const Variant &rootValue,
                                              XmlTreeNode &tree);
