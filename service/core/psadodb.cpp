#include "psadodb.h"

#include "platform/core/commalist.h"
#include "platform/core/rowstore.h"

TpsADOData::TpsADOData(QObject *owner) : QObject(owner) {}

TpsADOData::~TpsADOData() = default;

bool TpsADOData::Active() const
{
    return m_recordset && m_recordset->state() == RecordsetState::Open;
}

bool TpsADOData::SetRecordset(TRecordsetPtr recordset)
{
    if (recordset == m_recordset)
        return true;
    m_recordset = std::move(recordset);
    // Empty columns mark the sort as not applied, which makes Locate try again after a failure or
    // once the record set is open.
    m_columns.clear();
    forgetFound();
    return Active() ? applySort() : true;
}

bool TpsADOData::SetSortFields(const QString &commaText)
{
    m_sortFields = ReadDelimitedText(commaText, u',');
    m_columns.clear();
    forgetFound();
    return Active() ? applySort() : true;
}

// Resolves every name before sorting and stores the columns only after setSort succeeded. A
// failure therefore leaves m_columns empty.
bool TpsADOData::applySort()
{
    m_error.clear();
    std::vector<int> columns;
    for (const QString &entry : std::as_const(m_sortFields)) {
        const int c = m_recordset->fieldIndex(entry.trimmed());
        if (c < 0) {
            m_error = QStringLiteral("The record set has no field \"%1\"").arg(entry.trimmed());
            return false;
        }
        columns.push_back(c);
        m_recordset->setFieldProperty(c, QStringLiteral("Optimize"), true);
    }
    if (!m_recordset->setSort(WriteDelimitedText(m_sortFields, u',').trimmed())) {
        m_error = m_recordset->errorString();
        return false;
    }
    m_columns = std::move(columns);
    // Borrowed from the record set; forgetFound clears it whenever the record set or the key
    // fields change.
    m_store = &m_recordset->store();
    m_foundAt = -1;
    const FieldType type = m_store->field(m_columns.empty() ? 0 : m_columns[0]).type;
    m_integerKey = !m_columns.empty() && (type == FieldType::Integer || type == FieldType::BigInt);
    if (!m_columns.empty())
        m_findField = m_recordset->fieldDef(m_columns[0]).name;
    return true;
}

QString TpsADOData::lastCriterion() const
{
    // The criterion is built only on request from the remembered key, which spares Locate the text
    // work.
    if (!m_found)
        return {};
    return TRecordset::equalityCriterion(m_findField,
                                         m_findIsInteger ? Variant(m_findInteger) : m_findKey);
}

void TpsADOData::forgetFound()
{
    // The remembered key stays, so lastCriterion still answers after a change of record set or
    // fields.
    m_store = nullptr;
    m_foundAt = -1;
}

inline int TpsADOData::compareField(const Variant &key, int column, int row) const
{
    const pz::RowStore::Column &col = m_store->column(column);
    const qint64 *integer = key.integerValue();
    // 128-bit cells ("ui8" beyond 2^63 - 1) compare through their values.
    if (integer && (col.def.type == FieldType::Integer || col.def.type == FieldType::BigInt)
        && col.storage != pz::RowStore::Storage::Int128) {
        // As CompareVariants compares two numbers, without building the cell's value.
        if (m_store->isNull(column, row))
            return 1;
        const qint64 x = *integer;
        const qint64 y = col.def.type == FieldType::Integer ? qint64(col.i32[size_t(row)])
                                                            : col.i64[size_t(row)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compareValue(key, column, row);
}

int TpsADOData::compareValue(const Variant &key, int column, int row) const
{
    const pz::RowStore &store = *m_store;
    const FieldType type = store.field(column).type;
    if ((type == FieldType::Integer || type == FieldType::BigInt)
        && store.column(column).storage != pz::RowStore::Storage::Int128
        && key.type() == Variant::Double) {
        if (store.isNull(column, row))
            return 1;
        return CompareNumbers(key, Variant(qint64(store.intAt(column, row))));
    }
    return CompareVariants(key, FieldValueToVariant(store.value(column, row), type));
}

int TpsADOData::CompareRow(const Variant &key)
{
    ++m_comparisons;
    if (!m_recordset)
        return 1; // as a closed record set: before its records
    const TRecordset &rs = *m_recordset;
    const int row = rs.bookmark(); // -1 exactly at BOF and at EOF
    if (row < 0)
        return rs.bof() ? 1 : -1;
    const bool array = key.isArray();
    // Only the leading fields that both sides have are compared, so a shorter key matches on its
    // prefix. Key (5, 2) against a row (5, 7) ties on the first field and gives -1 on the second.
    const int n = std::min(int(m_columns.size()), array ? key.count() : 1);
    for (int i = 0; i < n; ++i) {
        const int r = compareField(array ? key.at(i) : key, m_columns[size_t(i)], row);
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    return 0;
}

// Locate of a one-field key: CompareRow of that field alone, then Find forward or backward.
inline bool TpsADOData::locateOne(const Variant &value)
{
    ++m_comparisons;
    TRecordset &rs = *m_recordset;
    const qint64 *integer = value.integerValue();
    const int at = rs.absolutePosition(); // -1 exactly at BOF and at EOF
    int c;
    // Before the first record the search must run forward, after the last one backward.
    if (at < 0) {
        c = rs.bof() ? 1 : -1;
    } else if (integer && at == m_foundAt && rs.version() == m_foundVersion) {
        // The last integer Find stopped on this very record and the version is unchanged, so its
        // key is m_findInteger. After finding 10, key 12 gives 1 and searches forward.
        c = *integer < m_findInteger ? -1 : (*integer > m_findInteger ? 1 : 0);
    } else {
        const int r = compareField(value, m_columns[0], rs.bookmark());
        c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // The record is already current, so no Find is made and lastCriterion keeps its earlier
    // answer.
    if (c == 0)
        return true;
    m_found = true;
    m_findIsInteger = integer != nullptr;
    if (integer)
        m_findInteger = *integer;
    else
        m_findKey = value;
    // Reset before the search, so that a failing Find leaves no stale position behind.
    m_foundAt = -1;
    if (!rs.findEqual(m_columns[0], value, 0,
                      c > 0 ? SearchDirection::Forward : SearchDirection::Backward)) {
        m_error = rs.errorString();
        return false;
    }
    const int found = rs.absolutePosition();
    // Only an integer key in an integer field may be remembered, as the shortcut above compares
    // plain integers.
    if (integer && m_integerKey) {
        m_foundAt = found;
        m_foundVersion = rs.version();
    }
    // A search that ran without error but found nothing returns false with an empty errorString.
    return found >= 0;
}

bool TpsADOData::Locate(const Variant &key, int mode)
{
    m_error.clear();
    const int n = key.isArray() ? key.highBound() + 1 : 1;
    const int m = std::min(n, int(m_sortFields.size()));
    if (m == 0)
        return false;
    if (!Active()) {
        m_error = QStringLiteral("No open record set to search");
        return false;
    }
    // Reached, for example, when the record set was still closed when it was handed over.
    if (m_columns.size() != size_t(m_sortFields.size()) && !applySort())
        return false;
    TRecordset &rs = *m_recordset;
    if (rs.recordCount() == 0)
        return false;

    // The mode has no influence on a single key field.
    if (m == 1)
        return locateOne(key.isArray() ? key.at(0) : key);

    // absolutePosition counts from 1, so p is 0-based; at BOF and EOF it is negative and the
    // search starts from the first record.
    int p = rs.absolutePosition() - 1;
    if (p < 0) {
        rs.moveFirst();
        p = 0;
    }
    if (mode == 1) {
        const int b = rs.bookmark();
        // lo and hi are offsets from the start record b, not positions. With 10 records and p = 3
        // they are -3 and 6; if the key is larger than the start record, lo becomes 1 and the next
        // offset is (1 + 6) / 2 = 3.
        int lo = -p;
        int hi = rs.recordCount() - 1 - p;
        int off = 0;
        while (lo <= hi) {
            // Offset 0 is the start record itself. It is tried once, and afterwards lo or hi
            // excludes it.
            if (off != 0)
                rs.move(off, b);
            const int c = CompareRow(key);
            // Among records with equal keys this stops at whichever is probed first, not
            // necessarily the first in order.
            if (c == 0)
                return true;
            if (c < 0)
                hi = off - 1;
            else
                lo = off + 1;
            off = (lo + hi) / 2;
        }
        return false;
    }

    // The first comparison fixes the direction of the walk, which ends at the first record that
    // equals or passes the key. From 2 in 2, 4, 7, a search for 5 goes on at 4 and stops at 7 with
    // false.
    int c = CompareRow(key);
    if (c == 0)
        return true;
    if (c > 0) {
        for (;;) {
            rs.moveNext();
            if (rs.eof())
                return false;
            c = CompareRow(key);
            if (c <= 0)
                return c == 0;
        }
    }
    for (;;) {
        rs.movePrevious();
        if (rs.bof())
            return false;
        c = CompareRow(key);
        if (c >= 0)
            return c == 0;
    }
}

Variant FieldValueToVariant(const Variant &value, FieldType type)
{
    if (value.isNull())
        return value;
    if (type == FieldType::LongBinary) {
        if (value.type() == Variant::Text)
            return value;
        if (value.isArray()) {
            QString text(value.count(), Qt::Uninitialized);
            // Each byte becomes the character of the same number, 0 to 255, with no text decoding.
            for (int i = 0; i < value.count(); ++i)
                text[i] = QChar(char16_t(value.at(i).toInt() & 0xFF));
            return text;
        }
        return Variant::null();
    }
    // Decimal cells are therefore compared as floating point in compareValue.
    if (value.type() == Variant::DecimalNumber)
        return value.toDouble();
    return value;
}

Variant FieldValueToVariant(const TRecordset &recordset, int field)
{
    return FieldValueToVariant(recordset.value(field), recordset.fieldDef(field).type);
}

int CompareVariants(const Variant &a, const Variant &b)
{
    if (a.isUnassigned())
        return b.isUnassigned() ? 0 : -1;
    if (a.isNull())
        return b.isNull() ? 0 : -1;
    // `a` is neither Unassigned nor Null from here on, so it sorts after an empty `b`.
    if (b.isEmpty())
        return 1;
    if (a.isNumeric() && b.isNumeric())
        return CompareNumbers(a, b);
    // A number against a text also lands here: 10 and "9" are ordered as texts, not by size.
    return compareLocaleText(a.toString(), b.toString());
}
