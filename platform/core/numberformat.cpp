#include "numberformat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

struct Section
{
    QString prefix;
    QString suffix;
    int integerZeros = 0; // least number of integer digits
    int fractionMin = 0;  // decimals always shown
    int fractionMax = 0;  // decimals shown at most
    bool grouping = false;
    bool empty = true;
};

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
            const qsizetype end = close < 0 ? text.size() : close;
            literal = text.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'0' || c == u'#') {
            placeholderSeen = true;
            if (afterPoint) {
                ++fractionCount;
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
        (placeholderSeen ? s.suffix : s.prefix) += literal;
    }
    s.fractionMax = fractionCount;
    return s;
}

// A non-negative number as its significant digits and the place of the decimal point: the value
// is 0.<digits> * 10^point.
struct Digits
{
    std::string digits;
    int point = 0;
};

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
    const unsigned long long mag = value.units < 0
                                       ? 0ULL - static_cast<unsigned long long>(value.units)
                                       : static_cast<unsigned long long>(value.units);
    Digits d;
    if (mag == 0)
        return d;
    d.digits = std::to_string(mag);
    d.point = int(d.digits.size()) - value.scale;
    return d;
}

// Rounds half away from zero to `decimals` places.
void roundTo(Digits &d, int decimals)
{
    const long keep = long(d.point) + decimals;
    if (keep >= long(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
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
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

QString layOut(const Section &s, const Digits &d)
{
    QString integer;
    for (int i = 0; i < d.point; ++i)
        integer += i < int(d.digits.size()) ? QChar(d.digits[size_t(i)]) : QChar(u'0');
    while (integer.size() > 1 && integer.front() == u'0')
        integer.remove(0, 1);
    if (integer == u"0")
        integer.clear();
    if (integer.size() < s.integerZeros)
        integer.prepend(QString(s.integerZeros - integer.size(), u'0'));
    if (s.grouping && integer.size() > 3) {
        for (qsizetype at = integer.size() - 3; at > 0; at -= 3)
            integer.insert(at, u',');
    }
    QString fraction;
    for (int k = 0; k < s.fractionMax; ++k) {
        const int i = d.point + k;
        fraction += i >= 0 && i < int(d.digits.size()) ? QChar(d.digits[size_t(i)]) : QChar(u'0');
    }
    while (fraction.size() > s.fractionMin && fraction.endsWith(u'0'))
        fraction.chop(1);
    QString out = s.prefix + integer;
    if (!fraction.isEmpty())
        out += u'.' + fraction;
    return out + s.suffix;
}

QString format(const QString &formatText, Digits digits, bool negative)
{
    const QList<QString> texts = splitSections(formatText);
    const Section positive = parseSection(texts.at(0));
    Section section = positive;
    bool sign = negative;
    if (negative && texts.size() > 1 && !texts.at(1).isEmpty()) {
        section = parseSection(texts.at(1));
        sign = false; // the negative section writes its own sign
    }
    roundTo(digits, section.fractionMax);
    if (digits.digits.empty()) {
        // Zero, also a negative number rounded to zero: the zero section, else the positive one.
        section = texts.size() > 2 && !texts.at(2).isEmpty() ? parseSection(texts.at(2)) : positive;
        roundTo(digits, section.fractionMax);
        return layOut(section, digits);
    }
    const QString text = layOut(section, digits);
    return sign ? u'-' + text : text;
}

} // namespace

QString FormatFloat(const QString &formatText, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (formatText.isEmpty())
        return Variant(value).toString();
    return format(formatText, fromDouble(std::abs(value)), value < 0);
}

QString FormatDecimal(const QString &formatText, const Decimal &value)
{
    if (formatText.isEmpty()) {
        QString text = value.toString();
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text == u"-0" ? QStringLiteral("0") : text;
    }
    return format(formatText, fromDecimal(value), value.units < 0);
}
