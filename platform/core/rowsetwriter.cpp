#include "xmlrecordset.h"

#include "rowstore.h"

#include <charconv>
#include <cmath>

namespace {

constexpr char DocumentHead[]
    = "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\""
      " xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\""
      " xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">\n"
      "<s:Schema id=\"RowsetSchema\">\n<s:ElementType name=\"row\" content=\"eltOnly\">\n";
constexpr char SchemaTail[] = "<s:extends type=\"rs:rowbase\"/>\n</s:ElementType>\n</s:Schema>\n"
                              "<rs:data>\n";
constexpr char DocumentTail[] = "</rs:data>\n</xml>\n";

inline void appendInt(pz::ByteSink &out, qint64 value)
{
    char *at = out.room(24);
    out.commit(std::to_chars(at, at + 24, value).ptr);
}

inline void appendEscapedByte(pz::ByteSink &out, unsigned char c)
{
    switch (c) {
    case '&':
        out.append("&amp;", 5);
        return;
    case '<':
        out.append("&lt;", 4);
        return;
    case '>':
        out.append("&gt;", 4);
        return;
    case '"':
        out.append("&quot;", 6);
        return;
    default: {
        // Control characters travel as character references, so that attribute-value
        // normalisation cannot turn a tab or a line break into a blank.
        static const char hex[] = "0123456789ABCDEF";
        char buffer[8] = {'&', '#', 'x'};
        int n = 3;
        if (c >= 16)
            buffer[n++] = hex[c >> 4];
        buffer[n++] = hex[c & 15];
        buffer[n++] = ';';
        out.append(buffer, n);
        return;
    }
    }
}

inline bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"';
}

// Appends UTF-8 text with the attribute escapes; bytes of 0x80 and above pass unchanged.
void appendEscapedUtf8(pz::ByteSink &out, const char *text, qsizetype size)
{
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needsEscape(c))
            continue;
        if (i > runStart)
            out.append(text + runStart, i - runStart);
        appendEscapedByte(out, c);
        runStart = i + 1;
    }
    if (size > runStart)
        out.append(text + runStart, size - runStart);
}

// Appends UTF-16 text as escaped UTF-8 without building an intermediate string; a lone
// surrogate becomes U+FFFD.
void appendEscapedUtf16(pz::ByteSink &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype size = text.size();
    char buffer[256];
    int n = 0;
    auto flush = [&] {
        out.append(buffer, n);
        n = 0;
    };
    for (qsizetype i = 0; i < size; ++i) {
        if (n > int(sizeof buffer) - 8)
            flush();
        char32_t c = p[i];
        if (c < 0x80) {
            if (needsEscape(static_cast<unsigned char>(c))) {
                flush();
                appendEscapedByte(out, static_cast<unsigned char>(c));
            } else {
                buffer[n++] = char(c);
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < size && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        if (c < 0x800) {
            buffer[n++] = char(0xC0 | (c >> 6));
            buffer[n++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            buffer[n++] = char(0xE0 | (c >> 12));
            buffer[n++] = char(0x80 | ((c >> 6) & 0x3F));
            buffer[n++] = char(0x80 | (c & 0x3F));
        } else {
            buffer[n++] = char(0xF0 | (c >> 18));
            buffer[n++] = char(0x80 | ((c >> 12) & 0x3F));
            buffer[n++] = char(0x80 | ((c >> 6) & 0x3F));
            buffer[n++] = char(0x80 | (c & 0x3F));
        }
    }
    flush();
}

// Writes units scaled by 10^-scale as plain decimal digits with exactly `scale` decimals.
void appendDecimal(pz::ByteSink &out, qint64 units, int scale)
{
    char digits[24];
    const bool negative = units < 0;
    // Work on the magnitude as unsigned so that the smallest qint64 has one too.
    quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    int n = 0;
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n <= scale)
        digits[n++] = '0';
    char buffer[32];
    int m = 0;
    if (negative)
        buffer[m++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        buffer[m++] = digits[i];
        if (i == scale && scale > 0)
            buffer[m++] = '.';
    }
    out.append(buffer, m);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

inline void put2(char *p, int v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

const char *typeAttributes(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Integer:
        return "dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\"";
    case FieldType::BigInt:
        return "dt:type=\"i8\" dt:maxLength=\"8\" rs:precision=\"19\" rs:fixedlength=\"true\"";
    case FieldType::Boolean:
        return "dt:type=\"boolean\" dt:maxLength=\"2\" rs:fixedlength=\"true\"";
    case FieldType::Double:
        return "dt:type=\"r8\" dt:maxLength=\"8\" rs:precision=\"15\" rs:fixedlength=\"true\"";
    case FieldType::Decimal:
        return "dt:type=\"number\" rs:dbtype=\"numeric\" dt:maxLength=\"19\"";
    case FieldType::String:
        return "dt:type=\"string\"";
    case FieldType::DateTime:
        return "dt:type=\"dateTime\" rs:dbtype=\"timestamp\" dt:maxLength=\"16\" rs:scale=\"0\""
               " rs:precision=\"19\" rs:fixedlength=\"true\"";
    case FieldType::LongBinary:
        return "dt:type=\"bin.base64\" rs:long=\"true\"";
    }
    return "dt:type=\"string\"";
}

} // namespace

namespace pz {

void ByteSink::reserve(qsizetype bytes)
{
    const qsizetype used = m_at - m_bytes.constData();
    if (bytes > m_bytes.size())
        grow(bytes - used);
}

void ByteSink::grow(qsizetype n)
{
    const qsizetype used = m_bytes.isNull() ? 0 : m_at - m_bytes.constData();
    // The new bytes are left as they come: only what is written is ever touched.
    m_bytes.resize(std::max(used + n, m_bytes.size() * 2 + 256));
    m_at = m_bytes.data() + used;
    m_end = m_bytes.data() + m_bytes.size();
}

QByteArray ByteSink::take()
{
    if (m_bytes.isNull())
        return QByteArray("");
    m_bytes.resize(m_at - m_bytes.constData());
    QByteArray bytes = std::move(m_bytes);
    m_bytes = QByteArray();
    m_at = m_end = nullptr;
    return bytes;
}

} // namespace pz

RowsetXmlWriter::RowsetXmlWriter(const std::vector<FieldDef> &fields)
    : m_fields(fields), m_setInRow(fields.size(), 0)
{
    m_names.reserve(fields.size());
    for (const FieldDef &f : fields) {
        pz::ByteSink name;
        const QByteArray utf8 = f.name.toUtf8();
        appendEscapedUtf8(name, utf8.constData(), utf8.size());
        m_names.push_back(name.take());
    }
    writeHeader();
}

void RowsetXmlWriter::writeHeader()
{
    m_out.append(DocumentHead);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FieldDef &f = m_fields[i];
        m_out.append("<s:AttributeType name=\"");
        m_out.append(m_names[i]);
        m_out.append("\" rs:number=\"");
        appendInt(m_out, qint64(i) + 1);
        m_out.append('"');
        if (f.nullable)
            m_out.append(" rs:nullable=\"true\"");
        if (f.hidden)
            m_out.append(" rs:hidden=\"true\"");
        m_out.append(">\n<s:datatype ");
        m_out.append(typeAttributes(f));
        if (f.type == FieldType::Decimal) {
            m_out.append(" rs:scale=\"");
            appendInt(m_out, f.scale);
            m_out.append("\" rs:precision=\"");
            appendInt(m_out, f.precision > 0 ? f.precision : 19);
            m_out.append("\" rs:fixedlength=\"true\"");
        } else if ((f.type == FieldType::String || f.type == FieldType::LongBinary)
                   && f.maxLength > 0) {
            m_out.append(" dt:maxLength=\"");
            appendInt(m_out, f.maxLength);
            m_out.append('"');
        }
        if (!f.nullable)
            m_out.append(" rs:maybenull=\"false\"");
        m_out.append("/>\n</s:AttributeType>\n");
    }
    m_out.append(SchemaTail);
}

bool RowsetXmlWriter::attribute(int column)
{
    Q_ASSERT(m_inRow);
    Q_ASSERT(column >= 0 && size_t(column) < m_fields.size());
    if (!m_inRow || column < 0 || size_t(column) >= m_fields.size())
        return false;
    // A second value for the same column would make a duplicate attribute: the first stands.
    if (m_setInRow[size_t(column)] == m_row)
        return false;
    m_setInRow[size_t(column)] = m_row;
    const QByteArray &name = m_names[size_t(column)];
    const qsizetype n = name.size();
    char *at = m_out.room(n + 3);
    *at = ' ';
    std::memcpy(at + 1, name.constData(), size_t(n));
    at[n + 1] = '=';
    at[n + 2] = '"';
    m_out.commit(at + n + 3);
    return true;
}

void RowsetXmlWriter::beginRow()
{
    if (m_inRow)
        endRow();
    ++m_row;
    m_inRow = true;
    m_out.append("<z:row", 6);
}

void RowsetXmlWriter::setInt(int column, qint64 value)
{
    if (!attribute(column))
        return;
    appendInt(m_out, value);
    m_out.append('"');
}

void RowsetXmlWriter::setDouble(int column, double value)
{
    // Infinities and NaN have no form a reader accepts for r8: they travel as Null.
    if (!std::isfinite(value) || !attribute(column))
        return;
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, r.ptr - buffer);
    m_out.append('"');
}

void RowsetXmlWriter::setDecimalText(int column, std::string_view digits)
{
    if (!attribute(column))
        return;
    appendEscapedUtf8(m_out, digits.data(), qsizetype(digits.size()));
    m_out.append('"');
}

void RowsetXmlWriter::setDecimal(int column, const Decimal &value)
{
    if (!attribute(column))
        return;
    // Filled with zeros up to the field's scale; more decimals than the field declares are
    // kept rather than rounded away.
    const int fieldScale = m_fields[size_t(column)].type == FieldType::Decimal
                               ? m_fields[size_t(column)].scale
                               : value.scale;
    const Decimal d = value.scale >= fieldScale ? value : value.rescaled(fieldScale);
    appendDecimal(m_out, d.units, d.scale);
    m_out.append('"');
}

void RowsetXmlWriter::setBool(int column, bool value)
{
    if (!attribute(column))
        return;
    if (value)
        m_out.append("True\"", 5);
    else
        m_out.append("False\"", 6);
}

void RowsetXmlWriter::setDateTime(int column, qint64 wallClockMSecs)
{
    if (!attribute(column))
        return;
    constexpr qint64 msPerDay = 86400000;
    qint64 days = wallClockMSecs / msPerDay;
    qint64 rest = wallClockMSecs % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
        --days;
    }
    qint64 year;
    int month, day;
    civilFromDays(days, year, month, day);
    const int secs = int(rest / 1000);
    const int millis = int(rest % 1000);
    char buffer[40];
    int n = 0;
    if (year >= 0 && year <= 9999) {
        buffer[n++] = char('0' + year / 1000);
        buffer[n++] = char('0' + year / 100 % 10);
        buffer[n++] = char('0' + year / 10 % 10);
        buffer[n++] = char('0' + year % 10);
    } else {
        const auto r = std::to_chars(buffer, buffer + 24, year);
        n = int(r.ptr - buffer);
    }
    char *p = buffer + n;
    p[0] = '-';
    put2(p + 1, month);
    p[3] = '-';
    put2(p + 4, day);
    p[6] = 'T';
    put2(p + 7, secs / 3600);
    p[9] = ':';
    put2(p + 10, secs / 60 % 60);
    p[12] = ':';
    put2(p + 13, secs % 60);
    n += 15;
    if (millis != 0) {
        buffer[n++] = '.';
        buffer[n++] = char('0' + millis / 100);
        buffer[n++] = char('0' + millis / 10 % 10);
        buffer[n++] = char('0' + millis % 10);
    }
    buffer[n++] = '"';
    m_out.append(buffer, n);
}

void RowsetXmlWriter::setDateTimeText(int column, std::string_view isoText)
{
    if (!attribute(column))
        return;
    appendEscapedUtf8(m_out, isoText.data(), qsizetype(isoText.size()));
    if (isoText.size() == 10)
        m_out.append("T00:00:00", 9);
    m_out.append('"');
}

void RowsetXmlWriter::setText(int column, QStringView value)
{
    if (!attribute(column))
        return;
    appendEscapedUtf16(m_out, value);
    m_out.append('"');
}

void RowsetXmlWriter::setTextUtf8(int column, std::string_view utf8)
{
    if (!attribute(column))
        return;
    appendEscapedUtf8(m_out, utf8.data(), qsizetype(utf8.size()));
    m_out.append('"');
}

void RowsetXmlWriter::setBinary(int column, const QByteArray &bytes)
{
    if (!attribute(column))
        return;
    m_out.append(bytes.toBase64());
    m_out.append('"');
}

void RowsetXmlWriter::endRow()
{
    if (!m_inRow)
        return;
    m_inRow = false;
    m_out.append("/>\n", 3);
}

QByteArray RowsetXmlWriter::finishUtf8()
{
    endRow();
    m_out.append(DocumentTail);
    QByteArray document = m_out.take();
    std::fill(m_setInRow.begin(), m_setInRow.end(), 0);
    m_row = 0;
    writeHeader();
    return document;
}

QString RecordSetToXml(const TRecordset &rs)
{
    const pz::RowStore &store = rs.store();
    std::vector<FieldDef> fields;
    fields.reserve(size_t(store.columnCount()));
    for (int c = 0; c < store.columnCount(); ++c)
        fields.push_back(store.field(c));
    RowsetXmlWriter writer(fields);
    const int count = rs.recordCount();
    for (int position = 0; position < count; ++position) {
        const int row = rs.rowAt(position);
        writer.beginRow();
        for (int c = 0; c < store.columnCount(); ++c) {
            if (store.isNull(c, row))
                continue;
            switch (fields[size_t(c)].type) {
            case FieldType::Integer:
            case FieldType::BigInt:
                writer.setInt(c, store.intAt(c, row));
                break;
            case FieldType::Boolean:
                writer.setBool(c, store.intAt(c, row) != 0);
                break;
            case FieldType::Double:
                writer.setDouble(c, store.doubleAt(c, row));
                break;
            case FieldType::Decimal:
                writer.setDecimal(c, store.decimalAt(c, row));
                break;
            case FieldType::DateTime:
                writer.setDateTime(c, store.intAt(c, row));
                break;
            case FieldType::String:
                writer.setTextUtf8(c, store.bytesAt(c, row));
                break;
            case FieldType::LongBinary: {
                const std::string_view bytes = store.bytesAt(c, row);
                writer.setBinary(c, QByteArray(bytes.data(), qsizetype(bytes.size())));
                break;
            }
            }
        }
        writer.endRow();
    }
    return writer.finish();
}
