/*
 * Turns numbers into text by a display format such as ",##0.00;-,##0.00". A TNumberFormat parses
 * its format once into sections; a call then breaks the number into decimal digits, rounds them,
 * picks a section and lays the digits out in UTF-8. Doubles and decimals differ only in how they
 * become digits and share the rest. Rounding must come before the final choice of section, since a
 * number that rounds to zero is shown as zero. An empty format has no sections and is left to the
 * empty-format branches of FormatFloat and FormatDecimal, which do not call back into
 * TNumberFormat.
 */
#include "numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// A non-negative number as its significant digits and the place of the decimal point: the value
// is 0.<digits> * 10^point.
struct Digits
{
    std::string digits;
    int point = 0;
};

struct Section
{
    // Literals before the first placeholder go here; later ones, even between digits, go to the
    // suffix.
    std::string prefix; // UTF-8
    std::string suffix;
    int integerZeros = 0; // least number of integer digits
    int fractionMin = 0;  // decimals always shown
    int fractionMax = 0;  // decimals shown at most
    bool grouping = false;
    bool empty = true;
};

// Cuts the format at each ";" outside quotes, so "0;'a;b'" gives two sections, not three. The
// quote marks stay in the text because parseSection needs them to tell literals from placeholders.
// The result has at least one entry, which lets the constructor read the first one unchecked.
QList<QString> splitSections(const QString &format)
{
    QList<QString> sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// Reads one section in a single pass: ",##0.00##" gives grouping, integerZeros 1, fractionMin 2
// and fractionMax 4. A "," after the point is dropped without effect.
Section parseSection(const QString &text)
{
    Section s;
    s.empty = text.isEmpty();
    bool placeholderSeen = false;
    bool afterPoint = false;
    int fractionCount = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        QString literal;
        if (c == u'"' || c == u'\'') {
            const qsizetype close = text.indexOf(c, i + 1);
            // A quote without its partner takes the rest of the text as literal and so ends the
            // loop.
            const qsizetype end = close < 0 ? text.size() : close;
            literal = text.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'0' || c == u'#') {
            placeholderSeen = true;
            if (afterPoint) {
                ++fractionCount;
                // The last "0" decides, so ".#0" always shows two decimals.
                if (c == u'0')
                    s.fractionMin = fractionCount;
            } else if (c == u'0') {
                ++s.integerZeros;
            }
            continue;
        } else if (c == u'.') {
            placeholderSeen = true;
            afterPoint = true;
            continue;
        } else if (c == u',') {
            placeholderSeen = true;
            if (!afterPoint)
                s.grouping = true;
            continue;
        } else {
            literal = c;
        }
        (placeholderSeen ? s.suffix : s.prefix) += literal.toStdString();
    }
    s.fractionMax = fractionCount;
    return s;
}

// Takes the shortest digits that read back as the same double: 1234.5 prints as "1.2345e+03" and
// becomes digits "12345", point 4. The magnitude must be finite and not negative, which appendUtf8
// sees to; an infinity would have no "e" to find.
Digits fromDouble(double magnitude)
{
    Digits d;
    if (magnitude == 0)
        return d;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view text(buf, size_t(r.ptr - buf));
    const size_t e = text.find('e');
    for (size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            d.digits += text[i];
    }
    d.point = std::stoi(std::string(text.substr(e + 1))) + 1;
    return d;
}

Digits fromDecimal(const Decimal &value)
{
    // Negating in unsigned arithmetic also works for the most negative value, whose magnitude has
    // no signed counterpart.
    const unsigned __int128 mag
        = value.units < 0 ? 0 - (unsigned __int128)(value.units) : (unsigned __int128)(value.units);
    Digits d;
    if (mag == 0)
        return d;
    char digits[40];
    d.digits.assign(digits, size_t(Decimal::writeDigits(mag, digits)));
    // Units 12345 at scale 2 give point 3 (123.45); units 5 at scale 3 give point -2 (0.005).
    d.point = int(d.digits.size()) - value.scale;
    return d;
}

// Rounds half away from zero to `decimals` places.
void roundTo(Digits &d, int decimals)
{
    // The count of leading digits that survive; if the number has no more than that, nothing is
    // rounded.
    const long keep = long(d.point) + decimals;
    if (keep >= long(d.digits.size()))
        return;
    // The first significant digit lies at least two places past the last decimal kept, so the
    // number is too small to round up: 0.004 to one decimal has keep -1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // One decimal digit settles the rounding. A double is judged by its shortest digits, so 1.005
    // to two places gives 1.01.
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        // Carries through nines: 9.996 to two places goes from "999" to "000", then gains a
        // leading "1" and a higher point, giving 10. With keep 0 the loop is skipped and 0.06 to
        // one place becomes 0.1.
        long i = keep - 1;
        for (; i >= 0; --i) {
            if (d.digits[size_t(i)] == '9') {
                d.digits[size_t(i)] = '0';
            } else {
                ++d.digits[size_t(i)];
                break;
            }
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    // Once rounded down to nothing the digits are empty, which is how layOutNumber recognises
    // zero.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

void layOut(const Section &s, const Digits &d, std::string &out)
{
    out += s.prefix;
    // Integer digits without leading zeros, padded to the least number the format asks for,
    // then grouped by threes.
    std::string integer;
    int first = 0;
    while (first < d.point && first < int(d.digits.size()) && d.digits[size_t(first)] == '0')
        ++first;
    // With no "0" before the point nothing is padded, so 0.5 under "#.##" comes out as ".5".
    for (int i = std::max(d.point - first, 0); i < s.integerZeros; ++i)
        integer += '0';
    // Places beyond the stored digits are zeros: digits "12" with point 4 give "1200".
    for (int i = first; i < d.point; ++i)
        integer += i < int(d.digits.size()) ? d.digits[size_t(i)] : '0';
    const int n = int(integer.size());
    for (int i = 0; i < n; ++i) {
        out += integer[i];
        const int left = n - 1 - i;
        if (s.grouping && left > 0 && left % 3 == 0)
            out += ',';
    }
    int fraction = s.fractionMax;
    const auto fractionDigit = [&d](int k) {
        // The index is negative for zeros right after the point: 0.05 has point -1, so decimal 0
        // is "0" and decimal 1 is the "5".
        const int i = d.point + k;
        return i >= 0 && i < int(d.digits.size()) ? d.digits[size_t(i)] : '0';
    };
    // Drops optional zeros from the right, down to the required decimals: under "0.0##" 2.5 shows
    // "2.5" and 2 shows "2.0". If none are left, the point goes too.
    while (fraction > s.fractionMin && fractionDigit(fraction - 1) == '0')
        --fraction;
    if (fraction > 0) {
        out += '.';
        for (int k = 0; k < fraction; ++k)
            out += fractionDigit(k);
    }
    out += s.suffix;
}

} // namespace

struct TNumberFormat::Sections
{
    Section positive;
    Section negative;
    Section zero;
    bool hasNegative = false;
    bool hasZero = false;
    void layOutNumber(Digits digits, bool negative, std::string &out) const;
};

TNumberFormat::TNumberFormat(const QString &format) : m_text(format)
{
    if (format.isEmpty())
        return;
    auto sections = std::make_shared<Sections>();
    const QList<QString> texts = splitSections(format);
    sections->positive = parseSection(texts.at(0));
    // An empty section counts as absent, so in "0.00;;'none'" negatives use the first section with
    // a minus sign and zero shows "none". Sections after the third are ignored.
    sections->hasNegative = texts.size() > 1 && !texts.at(1).isEmpty();
    if (sections->hasNegative)
        sections->negative = parseSection(texts.at(1));
    sections->hasZero = texts.size() > 2 && !texts.at(2).isEmpty();
    sections->zero = sections->hasZero ? parseSection(texts.at(2)) : sections->positive;
    m_sections = std::move(sections);
}

void TNumberFormat::appendUtf8(const Decimal &value, std::string &out) const
{
    if (!m_sections) {
        out += FormatDecimal(QString(), value).toStdString();
        return;
    }
    m_sections->layOutNumber(fromDecimal(value), value.units < 0, out);
}

void TNumberFormat::appendUtf8(double value, std::string &out) const
{
    // NaN and infinities have no digits to lay out; FormatFloat gives them fixed words.
    if (!m_sections || !std::isfinite(value)) {
        out += FormatFloat(QString(), value).toStdString();
        return;
    }
    m_sections->layOutNumber(fromDouble(std::abs(value)), value < 0, out);
}

void TNumberFormat::Sections::layOutNumber(Digits digits, bool negative, std::string &out) const
{
    const Sections &s = *this;
    const Section *section = &s.positive;
    bool sign = negative;
    if (negative && s.hasNegative) {
        section = &s.negative;
        sign = false; // the negative section writes its own sign
    }
    // Rounds by the section chosen from the sign; -0.004 under "0.00" loses all its digits here
    // and is shown as "0.00", without a minus.
    roundTo(digits, section->fractionMax);
    if (digits.digits.empty()) {
        // Zero, also a negative number rounded to zero: the zero section, else the positive one.
        roundTo(digits, s.zero.fractionMax);
        layOut(s.zero, digits, out);
        return;
    }
    // The sign goes before the section's prefix: -5 under "$0" gives "-$5".
    if (sign)
        out += '-';
    layOut(*section, digits, out);
}

QString TNumberFormat::format(const Decimal &value) const
{
    if (!m_sections)
        return FormatDecimal(QString(), value);
    std::string out;
    appendUtf8(value, out);
    return QString::fromStdString(out);
}

QString TNumberFormat::format(double value) const
{
    if (!m_sections || !std::isfinite(value))
        return FormatFloat(QString(), value);
    std::string out;
    appendUtf8(value, out);
    return QString::fromStdString(out);
}

QString FormatFloat(const QString &formatText, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (formatText.isEmpty())
        return Variant(value).toString();
    return TNumberFormat(formatText).format(value);
}

QString FormatDecimal(const QString &formatText, const Decimal &value)
{
    if (formatText.isEmpty()) {
        QString text = value.toString();
        // Only decimals are trimmed, so "100" keeps its zeros while "1.500" becomes "1.5" and
        // "2.00" becomes "2".
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text == u"-0" ? QStringLiteral("0") : text;
    }
    return TNumberFormat(formatText).format(value);
}
