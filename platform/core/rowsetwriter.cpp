// The record-set XML writer, kept whole (over 600 lines): one streaming writer whose header,
// per-type value texts and escaping all run in its inner loop (the list answers of the service
// are written row by row through it).

#include "xmlrecordset.h"

#include "rowstore.h"
#include "xmlescape.h"

#include <QSet>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD

// The attribute escapes of one ASCII character: markup characters as entities; tab, line feed
// and carriage return as references, so that attribute-value normalisation cannot turn them into
// blanks; every other control character, which XML cannot hold even as a reference, as U+FFFD.
inline void appendEscapedAscii(pz::ByteSink &out, unsigned char c)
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
    case '\t':
        out.append("&#x9;", 5);
        return;
    case '\n':
        out.append("&#xA;", 5);
        return;
    case '\r':
        out.append("&#xD;", 5);
        return;
    default:
        out.append(Replacement, 3);
        return;
    }
}

inline bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"';
}

/** Length of the well-formed UTF-8 sequence at `p` of a character XML can hold; 0 when the
    bytes are no such sequence (bad UTF-8, a surrogate, U+FFFE or U+FFFF). */
int xmlUtf8Length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
            return 0; // overlong, surrogate
        if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return 0; // U+FFFE, U+FFFF
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
            return 0; // overlong, beyond U+10FFFF
        return 4;
    }
    return 0;
}

void appendEscapedUtf16(pz::ByteSink &out, QStringView text);

// Appends UTF-8 text with the attribute escapes. From the first byte that starts no character
// XML can hold (bad UTF-8 included), the rest is read as the record set reads its texts and
// each such character becomes U+FFFD, so the document always reads back to the same text.
// Plain ASCII needs no escape: nothing at or above 0x80, nothing below 0x20, none of & < > "
// (bench/host/bench_listreload: codes, numbers and dates are such texts). Runs of it are
// skipped 16 bytes at a time with SSE2, 8 without.
#if !defined(__SSE2__)
inline bool plainAscii8(const unsigned char *p)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    quint64 x;
    std::memcpy(&x, p, sizeof x);
    const auto hasZeroByte = [](quint64 v) { return (v - ones) & ~v & highs; };
    const quint64 found = (x & highs) | ((x - 0x20 * ones) & ~x & highs)
                          | hasZeroByte(x ^ ('&' * ones)) | hasZeroByte(x ^ ('<' * ones))
                          | hasZeroByte(x ^ ('>' * ones)) | hasZeroByte(x ^ ('"' * ones));
    return found == 0;
}
#else
// The length of the run of plain ASCII at the start of 16 bytes.
inline int plainAscii16(const unsigned char *p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control = _mm_set1_epi8(0x1F);
    // Bytes at or above 0x80 are the sign bits; below 0x20 compare equal to their minimum
    // with 0x1F.
    const __m128i markup = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('&')), _mm_cmpeq_epi8(x, _mm_set1_epi8('<'))),
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('>')), _mm_cmpeq_epi8(x, _mm_set1_epi8('"'))));
    const __m128i stop = _mm_or_si128(markup, _mm_cmpeq_epi8(_mm_min_epu8(x, control), x));
    const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(stop, x)));
    return mask == 0 ? 16 : __builtin_ctz(mask);
}
#endif

void appendEscapedUtf8(pz::ByteSink &out, const char *text, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *end = p + size;
    const unsigned char *run = p;
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const int plain = plainAscii16(p);
            p += plain;
            if (plain == 16)
                continue;
        }
#else
        if (end - p >= 8 && plainAscii8(p)) {
            p += 8;
            continue;
        }
#endif
        const unsigned char c = *p;
        if (c < 0x80) {
            if (!needsEscape(c)) {
                ++p;
                continue;
            }
            out.append(reinterpret_cast<const char *>(run), p - run);
            appendEscapedAscii(out, c);
            run = ++p;
            continue;
        }
        const int n = xmlUtf8Length(p, end);
        if (n > 0) {
            p += n;
            continue;
        }
        out.append(reinterpret_cast<const char *>(run), p - run);
        const QString rest = QString::fromUtf8(reinterpret_cast<const char *>(p), end - p);
        appendEscapedUtf16(out, xmlCharsOnly(rest));
        return;
    }
    out.append(reinterpret_cast<const char *>(run), p - run);
}

// Appends UTF-16 text as escaped UTF-8 without building an intermediate string; a lone
// surrogate, U+FFFE and U+FFFF become U+FFFD.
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
                appendEscapedAscii(out, static_cast<unsigned char>(c));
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
        } else if (c == 0xFFFE || c == 0xFFFF) {
            c = 0xFFFD;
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

bool isNameStart(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6)
           || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
           || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D
           || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF)
           || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
           || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

/** A name the rows can use as it stands: an XML name without a colon (no namespace to
    declare), not starting with "xml" (reserved). */
bool isPlainAttributeName(const QString &name)
{
    if (name.isEmpty() || name.size() > 1000 || name.startsWith(u"xml", Qt::CaseInsensitive))
        return false;
    const QList<uint> points = name.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (!(i == 0 ? isNameStart(points[i]) : isNameChar(points[i])))
            return false;
    }
    return firstNonXmlChar(name) < 0; // no lone surrogate
}

// Writes units scaled by 10^-scale as plain decimal digits with exactly `scale` decimals.
void appendDecimal(pz::ByteSink &out, const Decimal &d)
{
    char buffer[Decimal::TextMax];
    out.append(buffer, d.writeText(buffer));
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
        // Twenty digits: the unsigned spelling, whose values go on to 2^64 - 1.
        if (f.precision == 20)
            return "dt:type=\"ui8\" dt:maxLength=\"8\" rs:precision=\"20\" rs:fixedlength=\"true\"";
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
    if (bytes <= m_bytes.size())
        return;
    // Exactly the room asked for: an answer sized from the last one keeps that size.
    const qsizetype used = m_bytes.isNull() ? 0 : m_at - m_bytes.constData();
    m_bytes.resize(bytes);
    m_at = m_bytes.data() + used;
    m_end = m_bytes.data() + m_bytes.size();
}

void ByteSink::reuse(QByteArray &&buffer)
{
    if (buffer.isDetached() && buffer.capacity() > m_bytes.capacity()) {
        const qsizetype used = m_bytes.isNull() ? 0 : m_at - m_bytes.constData();
        QByteArray taken = std::move(buffer);
        taken.resize(taken.capacity());
        std::memcpy(taken.data(), m_bytes.constData(), size_t(used));
        m_bytes = std::move(taken);
        m_at = m_bytes.data() + used;
        m_end = m_bytes.data() + m_bytes.size();
    }
    buffer = QByteArray();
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
    clear();
    return bytes;
}

void ByteSink::clear()
{
    m_bytes = QByteArray();
    m_at = m_end = nullptr;
}

} // namespace pz

RowsetXmlWriter::RowsetXmlWriter(const std::vector<FieldDef> &fields)
    : m_fields(fields), m_setInRow(fields.size(), 0)
{
    // The rows name each field by an attribute: its own name when that is a plain XML name not
    // taken by an earlier field, else a made-up one, the real name going in rs:name.
    m_names.reserve(fields.size());
    m_realNames.reserve(fields.size());
    QSet<QByteArray> taken;
    for (const FieldDef &f : fields) {
        const QByteArray utf8 = f.name.toUtf8();
        if (isPlainAttributeName(f.name) && !taken.contains(utf8)) {
            m_names.push_back(utf8);
            m_realNames.push_back({});
        } else {
            QByteArray made;
            for (int k = int(m_names.size()) + 1; made.isEmpty() || taken.contains(made); ++k)
                made = "c" + QByteArray::number(k);
            pz::ByteSink real;
            appendEscapedUtf16(real, f.name);
            m_names.push_back(made);
            m_realNames.push_back(real.take());
        }
        taken.insert(m_names.back());
        Opening opening;
        const QByteArray &name = m_names.back();
        if (name.size() + 3 <= qsizetype(sizeof opening.text)) {
            std::memset(opening.text, ' ', sizeof opening.text);
            std::memcpy(opening.text + 1, name.constData(), size_t(name.size()));
            opening.text[name.size() + 1] = '=';
            opening.text[name.size() + 2] = '"';
            opening.size = int(name.size()) + 3;
        }
        m_openings.push_back(opening);
    }
    writeHeader();
}

RowsetXmlWriter::RowsetXmlWriter(const std::vector<FieldDef> &fields, QByteArray &&buffer)
    : RowsetXmlWriter(fields)
{
    m_out.reuse(std::move(buffer));
}

void RowsetXmlWriter::writeHeader()
{
    m_out.append(DocumentHead);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FieldDef &f = m_fields[i];
        m_out.append("<s:AttributeType name=\"");
        m_out.append(m_names[i]);
        if (!m_realNames[i].isNull()) {
            m_out.append("\" rs:name=\"");
            m_out.append(m_realNames[i]);
        }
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
    const Opening &opening = m_openings[size_t(column)];
    if (opening.size > 0) {
        char *at = m_out.room(sizeof opening.text);
        std::memcpy(at, opening.text, sizeof opening.text);
        m_out.commit(at + opening.size);
        return true;
    }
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

void RowsetXmlWriter::setUnsigned(int column, quint64 value)
{
    if (!attribute(column))
        return;
    char *at = m_out.room(24);
    m_out.commit(std::to_chars(at, at + 24, value).ptr);
    m_out.append('"');
}

void RowsetXmlWriter::setDouble(int column, double value)
{
    if (!attribute(column))
        return;
    if (!std::isfinite(value)) {
        // The lexical forms of XML Schema: never Null in place of a value.
        m_out.append(std::isnan(value) ? "NaN\"" : (value > 0 ? "INF\"" : "-INF\""));
        return;
    }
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
    Decimal d = value.scale >= fieldScale ? value : value.rescaled(fieldScale);
    // Units beyond what a reader takes (a column widened to more decimals holds them) lose the
    // zeros that end them, even below the field's scale; a value that still has too many digits
    // cannot be read back.
    const auto beyond = [](const Decimal &x) {
        return x.units > Decimal::maxUnits() || x.units < -Decimal::maxUnits();
    };
    while (beyond(d) && d.scale > 0 && d.units % 10 == 0) {
        d.units /= 10;
        --d.scale;
    }
    if (beyond(d))
        fail(QStringLiteral("field \"%1\": the decimal %2 has more digits than a record set takes")
                 .arg(m_fields[size_t(column)].name, d.toString()));
    appendDecimal(m_out, d);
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
    if (year < 0 || year > 9999) {
        // No reader takes a year of more than four digits: the document is refused here.
        fail(QStringLiteral("field \"%1\": the date is outside the years 0000 to 9999")
                 .arg(m_fields[size_t(column)].name));
        m_out.append('"');
        return;
    }
    const int secs = int(rest / 1000);
    const int millis = int(rest % 1000);
    char buffer[40];
    int n = 0;
    buffer[n++] = char('0' + year / 1000);
    buffer[n++] = char('0' + year / 100 % 10);
    buffer[n++] = char('0' + year / 10 % 10);
    buffer[n++] = char('0' + year % 10);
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
    // A stored text that names no real date and time would make the reader refuse the whole
    // list: it travels as Null, and the caller learns of it from badDates().
    qint64 msecs;
    if (!pz::parseDateTimeText(isoText, msecs)) {
        if (column >= 0 && size_t(column) < m_fields.size()) {
            if (m_badDates.count++ == 0) {
                m_badDates.field = m_fields[size_t(column)].name;
                m_badDates.text = QString::fromUtf8(isoText.data(), qsizetype(isoText.size()));
            }
        }
        return;
    }
    if (!attribute(column))
        return;
    // A text the reader takes holds digits, '-', ':', '.', 'T' and a blank only: nothing to
    // escape.
    m_out.append(isoText.data(), qsizetype(isoText.size()));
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

void RowsetXmlWriter::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
}

QByteArray RowsetXmlWriter::finishUtf8()
{
    m_lastBadDates = std::exchange(m_badDates, {});
    if (!m_error.isEmpty()) {
        m_error.clear();
        m_out.clear();
        std::fill(m_setInRow.begin(), m_setInRow.end(), 0);
        m_row = 0;
        m_inRow = false;
        writeHeader();
        return {};
    }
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
    Result<QString> xml = recordSetXml(rs);
    return xml ? std::move(xml).value() : QString();
}

Result<QString> recordSetXml(const TRecordset &rs)
{
    const pz::RowStore &store = rs.store();
    std::vector<FieldDef> fields;
    fields.reserve(size_t(store.columnCount()));
    for (int c = 0; c < store.columnCount(); ++c) {
        fields.push_back(store.field(c));
        // "i8" cells beyond 64 bits come from an unsigned field: written so, they read back.
        if (fields.back().type == FieldType::BigInt
            && store.column(c).storage == pz::RowStore::Storage::Int128)
            fields.back().precision = 20;
    }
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
                writer.setInt(c, store.intAt(c, row));
                break;
            case FieldType::BigInt: {
                const pz::RowStore::Wide v = store.wideAt(c, row);
                if (v > std::numeric_limits<qint64>::max())
                    writer.setUnsigned(c, quint64(v));
                else
                    writer.setInt(c, qint64(v));
                break;
            }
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
    const QString error = writer.error(); // finishing starts the writer afresh
    QString xml = writer.finish();        // empty when refused
    if (!error.isEmpty())
        return Result<QString>::failure(error);
    return xml;
}
