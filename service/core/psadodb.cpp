#include "psadodb.h"

#include "commalist.h"
#include "rowstore.h"

#include <charconv>

namespace {

// The key's text in a Find criterion; integers without going through a temporary string.
void appendKeyText(QString &out, const Variant &v)
{
    if (const qint64 *i = v.integerValue()) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, *i);
        char16_t text[26];
        qsizetype n = 0;
        for (const char *p = buf; p < r.ptr; ++p)
            text[n++] = char16_t(*p);
        text[n++] = u'#';
        out.append(reinterpret_cast<const QChar *>(text), n);
        return;
    }
    out += v.toString();
    out += u'#';
}

// A field name as a criterion can hold it: names with blanks or operators are bracketed.
void appendFieldName(QString &out, const QString &name)
{
    for (QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c <= 32 || c == u'=' || c == u'<' || c == u'>' || c == u'!' || c == u'#' || c == u'\''
            || c == u'"' || c == u'[' || c == u']') {
            out += u'[' + name + u']';
            return;
        }
    }
    out += name;
}

} // namespace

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
    m_columns.clear();
    return Active() ? applySort() : true;
}

bool TpsADOData::SetSortFields(const QString &commaText)
{
    m_sortFields = ReadDelimitedText(commaText, u',');
    m_columns.clear();
    return Active() ? applySort() : true;
}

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
    m_criterionPrefix = 0;
    return true;
}

int TpsADOData::CompareRow(const Variant &key)
{
    ++m_comparisons;
    if (m_recordset->bof())
        return 1;
    if (m_recordset->eof())
        return -1;
    const int keyCount = key.isArray() ? key.count() : 1;
    const int n = std::min(int(m_columns.size()), keyCount);
    const pz::RowStore &store = m_recordset->store();
    const int row = m_recordset->bookmark();
    for (int i = 0; i < n; ++i) {
        const Variant &k = key.isArray() ? key.at(i) : key;
        const int c = m_columns[size_t(i)];
        int r;
        const FieldType type = store.field(c).type;
        const qint64 *ki = k.integerValue();
        if ((type == FieldType::Integer || type == FieldType::BigInt)
            && (ki || k.type() == Variant::Double)) {
            // What CompareVariants gives for a number against an integer field, read in place.
            if (store.isNull(c, row)) {
                r = 1;
            } else {
                const double x = ki ? double(*ki) : k.toDouble();
                const double y = double(store.intAt(c, row));
                r = x < y ? -1 : (x > y ? 1 : 0);
            }
        } else {
            r = CompareVariants(k, FieldValueToVariant(*m_recordset, c));
        }
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    return 0;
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
    if (m_columns.size() != size_t(m_sortFields.size()) && !applySort())
        return false;
    TRecordset &rs = *m_recordset;
    if (rs.recordCount() == 0)
        return false;

    if (m == 1) {
        const int c = CompareRow(key);
        if (c == 0)
            return true;
        // "name=#" stays in the buffer from one key to the next.
        if (m_criterionPrefix <= 0) {
            m_criterion.truncate(0);
            appendFieldName(m_criterion, rs.fieldDef(m_columns[0]).name);
            m_criterion += u"=#";
            m_criterionPrefix = m_criterion.size();
        }
        m_criterion.truncate(m_criterionPrefix);
        appendKeyText(m_criterion, key.isArray() ? key.at(0) : key);
        const SearchDirection dir = c > 0 ? SearchDirection::Forward : SearchDirection::Backward;
        if (!rs.find(m_criterion, 0, dir)) {
            m_error = rs.errorString();
            return false;
        }
        return c > 0 ? !rs.eof() : !rs.bof();
    }

    int p = rs.absolutePosition() - 1;
    if (p < 0) {
        rs.moveFirst();
        p = 0;
    }
    if (mode == 1) {
        const int b = rs.bookmark();
        int lo = -p;
        int hi = rs.recordCount() - 1 - p;
        int off = 0;
        while (lo <= hi) {
            if (off != 0)
                rs.move(off, b);
            const int c = CompareRow(key);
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
            for (int i = 0; i < value.count(); ++i)
                text[i] = QChar(char16_t(value.at(i).toInt() & 0xFF));
            return text;
        }
        return Variant::null();
    }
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
    if (b.isEmpty())
        return 1;
    if (a.isNumeric() && b.isNumeric()) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compareLocaleText(a.toString(), b.toString());
}
