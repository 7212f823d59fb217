// The value type, kept whole (over 600 lines): the conversions between every pair of its kinds
// (numbers, exact decimals, texts, dates, arrays, Qt variants) and its comparison must agree
// with each other, and are read best side by side.

#include "variant.h"

#include <QCollator>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 kMSecsPerDay = 86400000;
// Days from 1899-12-30 (the serial date origin) to 1970-01-01.
constexpr qint64 kSerialEpochOffsetDays = 25569;

using Units = Decimal::Units;
using Magnitude = unsigned __int128;

// Builds 10^0 to 10^38 at compile time. 10^38 is the largest power of ten that also fits the
// signed 128-bit Units, which Decimal::pow10 relies on when it casts an entry.
constexpr std::array<Magnitude, 39> makePow10()
{
    std::array<Magnitude, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<Magnitude, 39> kPow10 = makePow10();

const QDate kEpoch(1970, 1, 1);

inline char16_t ch(QChar c)
{
    return c.unicode();
}
inline char16_t ch(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// Reads an optional sign, digits and at most one point; blanks, exponents and group separators
// give nullopt, so callers trim first. The scale is the number of digits after the point, trailing
// zeros included: "1.50" becomes units 150 at scale 2. "5." and ".5" are accepted, a lone sign or
// point is not.
template <typename Chars>
std::optional<Decimal> parseDecimal(const Chars &text)
{
    size_t i = 0;
    const size_t n = size_t(text.size());
    bool negative = false;
    if (i < n && (ch(text[i]) == u'-' || ch(text[i]) == u'+')) {
        negative = ch(text[i]) == u'-';
        ++i;
    }
    const Magnitude limit = Magnitude(Decimal::maxUnits());
    // Eighteen digits add up in 64 bits; only longer numbers take the 128-bit steps.
    quint64 small = 0;
    Magnitude units = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = ch(text[i]);
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (point) {
            // A digit beyond MaxScale is refused rather than rounded away, even when it is a zero,
            // so a parsed value is exact.
            if (scale == Decimal::MaxScale)
                return std::nullopt;
            ++scale;
        }
        if (++digits <= 18) {
            small = small * 10 + unsigned(c - u'0');
            continue;
        }
        // The nineteenth digit is where the 64-bit sum is handed over to the 128-bit one. Leading
        // zeros count as digits too, which only brings the slower path earlier.
        if (digits == 19)
            units = small;
        // Below 2^96 before the step, so the step cannot overflow 128 bits.
        units = units * 10 + unsigned(c - u'0');
        if (units > limit)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    // Short numbers never reached the handover above, so their sum is still in the 64-bit
    // variable.
    if (digits <= 18)
        units = small;
    Decimal d;
    d.units = negative ? -Units(units) : Units(units);
    d.scale = scale;
    return d;
}

// Negates in unsigned arithmetic, where wrapping is defined, so even the most negative 128-bit
// value has a magnitude; negating it as a signed number would overflow.
Magnitude magnitudeOf(Units units)
{
    return units < 0 ? Magnitude(0) - Magnitude(units) : Magnitude(units);
}

} // namespace

namespace pz {

// Splits milliseconds since 1970-01-01 00:00 into calendar and clock parts by arithmetic alone,
// with no time zone involved. The result holds for moments before 1970 as well.
WallClock wallClockParts(qint64 msecs)
{
    qint64 days = msecs / kMSecsPerDay;
    qint64 rest = msecs % kMSecsPerDay;
    // Division truncates toward zero, so a negative remainder is moved into the previous day: -1
    // ms becomes day -1 with 86399999 ms, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMSecsPerDay;
        --days;
    }
    // Civil date of a day count from 1970-01-01 in the proleptic Gregorian calendar, counted in
    // 400-year eras that start on March 1st.
    const qint64 z = days + 719468;
    // The shift by 146096 makes the division round down for negative counts, which keeps doe
    // within 0 to 146096. For day 0, z is 719468, era 4 and doe 135080.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, giving a year of the era from 0 to 399. With
    // doe 135080 this is (135080 - 92 + 3 - 0) / 365 = 369, and the day of that year below is 306.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, which puts the leap day at the end of the year; 153 is
    // the length of five months in a row from March. Day 306 gives mp 10, hence January 1st.
    const qint64 mp = (5 * doy + 2) / 153;
    WallClock w;
    w.day = int(doy - (153 * mp + 2) / 5 + 1);
    w.month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the year that began the previous March, so they add one: 369
    // + 4 * 400 + 1 = 1970.
    w.year = int(yoe + era * 400 + (w.month <= 2 ? 1 : 0));
    if (w.year < 1) {
        // Before the common era the date type counts without a year 0.
        const QDate date = kEpoch.addDays(days);
        w.year = date.year();
        w.month = date.month();
        w.day = date.day();
    }
    const int ms = int(rest);
    w.hour = ms / 3600000;
    w.minute = ms / 60000 % 60;
    w.second = ms / 1000 % 60;
    w.msec = ms % 1000;
    return w;
}

// Writes "yyyy-MM-dd", followed by " hh:mm:ss" unless the time is midnight, and returns the
// length. No terminating zero is written, and out must have room for WallClockTextMax characters.
int writeWallClockText(qint64 msecs, char *out)
{
    const WallClock w = wallClockParts(msecs);
    // Milliseconds count toward showing the time although they are not written: half a second past
    // midnight ends in " 00:00:00".
    const bool withTime = w.hour || w.minute || w.second || w.msec;
    if (w.year < 1 || w.year > 9999) {
        // Years of more than four digits, or before the common era, as the date type writes them.
        QString text = QDate(w.year, w.month, w.day).toString(u"yyyy-MM-dd");
        if (withTime)
            text += QTime(w.hour, w.minute, w.second).toString(u" hh:mm:ss");
        const QByteArray latin = text.toLatin1().left(WallClockTextMax);
        std::copy(latin.begin(), latin.end(), out);
        return int(latin.size());
    }
    char *p = out;
    // Fills a field of n characters from its right end, which pads with zeros on the left: month 3
    // becomes "03".
    const auto digits = [&p](int v, int n) {
        for (int i = n - 1; i >= 0; --i, v /= 10)
            p[i] = char('0' + v % 10);
        p += n;
    };
    digits(w.year, 4);
    *p++ = '-';
    digits(w.month, 2);
    *p++ = '-';
    digits(w.day, 2);
    if (withTime) {
        *p++ = ' ';
        digits(w.hour, 2);
        *p++ = ':';
        digits(w.minute, 2);
        *p++ = ':';
        digits(w.second, 2);
    }
    return int(p - out);
}

} // namespace pz

std::optional<Decimal> Decimal::parse(QStringView text)
{
    return parseDecimal(text);
}

std::optional<Decimal> Decimal::parse(std::string_view utf8)
{
    return parseDecimal(utf8);
}

// Values outside the exact range take the detour through writeText and from_chars, which also
// rounds to the nearest double. VariantHash needs this: a decimal and an integer that are equal
// must give the same double.
double Decimal::toDouble() const
{
    // Units below 2^53 and a power of ten up to 10^22 are both exact doubles, and one division
    // rounds correctly: the double nearest the decimal, as reading its text would give.
    constexpr Units exactLimit = Units(1) << 53;
    if (units > -exactLimit && units < exactLimit && scale >= 0 && scale <= 22)
        return double(qint64(units)) / double(kPow10[size_t(scale)]);
    char text[TextMax];
    const int n = writeText(text);
    double d = 0;
    std::from_chars(text, text + n, d);
    return d;
}

// Collects the digits from the lowest up, then reverses them into out, and returns their count
// without writing a terminating zero. The buffer of 40 holds the 39 digits of the largest 128-bit
// number.
int Decimal::writeDigits(unsigned __int128 magnitude, char *out)
{
    char reversed[40];
    int n = 0;
    // Nineteen digits at a time in 64 bits: 128-bit division is slow.
    constexpr quint64 chunk = 10000000000000000000ULL;
    while (magnitude >= chunk) {
        quint64 low = quint64(magnitude % chunk);
        magnitude /= chunk;
        // Writes all nineteen digits of the chunk, its leading zeros included, since higher digits
        // still follow. Stopping at the first zero remainder would lose places inside the number.
        for (int k = 0; k < 19; ++k, low /= 10)
            reversed[n++] = char('0' + low % 10);
    }
    quint64 rest = quint64(magnitude);
    // Runs at least once, so that zero yields the digit "0".
    do {
        reversed[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    for (int k = 0; k < n; ++k)
        out[k] = reversed[n - 1 - k];
    return n;
}

// Returns the length and writes no terminating zero; out needs TextMax characters. Trailing zeros
// stay unless asked to go: units 1500 at scale 3 give "1.500", or "1.5" with dropTrailingZeros.
int Decimal::writeText(char *out, bool dropTrailingZeros) const
{
    Magnitude mag = magnitudeOf(units);
    int s = std::clamp(scale, 0, MaxScale);
    if (dropTrailingZeros) {
        while (s > 0 && mag % 10 == 0) {
            mag /= 10;
            --s;
        }
    }
    char digits[40];
    int n = writeDigits(mag, digits);
    char *p = out;
    if (units < 0 && mag != 0)
        *p++ = '-';
    // With no digit left for the whole part, a zero stands in front of the point: units 5 at scale
    // 3 have n = 1, so two zeros are filled in and the text is "0.005". A zero at scale 2 comes
    // out as "0.00".
    if (n <= s) {
        // "0.00ddd": the zeros between the point and the first digit
        *p++ = '0';
        *p++ = '.';
        for (int k = n; k < s; ++k)
            *p++ = '0';
        std::memcpy(p, digits, size_t(n));
        return int(p + n - out);
    }
    std::memcpy(p, digits, size_t(n - s));
    p += n - s;
    if (s > 0) {
        *p++ = '.';
        std::memcpy(p, digits + n - s, size_t(s));
        p += s;
    }
    return int(p - out);
}

QString Decimal::toString() const
{
    char text[TextMax];
    return QString::fromLatin1(text, writeText(text));
}

// Exponents outside 0 to 38 are clamped rather than reported, so the table is not read out of
// bounds and the result fits Units.
Decimal::Units Decimal::pow10(int exp)
{
    return Units(kPow10[size_t(std::clamp(exp, 0, 38))]);
}

// A larger scale multiplies the units, a smaller one rounds half away from zero. Callers that need
// the requested scale must check the result's scale, as it can stay unchanged when growing
// overflows.
Decimal Decimal::rescaled(int newScale) const
{
    newScale = std::clamp(newScale, 0, MaxScale);
    Decimal r;
    r.scale = newScale;
    if (newScale >= scale) {
        __int128 grown;
        if (__builtin_mul_overflow(__int128(units), __int128(pow10(newScale - scale)), &grown))
            return *this; // no room for more decimals: the value stays as it is
        r.units = grown;
        return r;
    }
    const Units div = pow10(scale - newScale);
    Units q = units / div;
    const Units rem = units % div;
    // The remainder carries the sign of the units, so its magnitude is compared with half the
    // divisor. For 1.25 to one decimal, 125 / 10 leaves 5, 5 * 2 reaches 10 and 12 becomes 13;
    // -1.25 likewise becomes -1.3.
    if (magnitudeOf(rem) * 2 >= Magnitude(div))
        q += units < 0 ? -1 : 1;
    r.units = q;
    return r;
}

// Compares by value whatever the scales, so 1.5 equals 1.50.
int Decimal::compare(const Decimal &other) const
{
    const auto sign = [](Units a, Units b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (scale == other.scale)
        return sign(units, other.units);
    // Whole parts first, then the fractions at the larger scale: neither step can overflow,
    // however far apart the two scales are.
    const Units wa = units / pow10(scale);
    const Units wb = other.units / pow10(other.scale);
    if (wa != wb)
        return sign(wa, wb);
    const int s = std::max(scale, other.scale);
    // Remainders keep the sign of their number, so negative values and those between -1 and 1
    // order correctly. For 1.5 against 1.25 the whole parts tie and the fractions become 50 and
    // 25.
    const Units fa = (units % pow10(scale)) * pow10(s - scale);
    const Units fb = (other.units % pow10(other.scale)) * pow10(s - other.scale);
    return sign(fa, fb);
}

// Keeps the date and clock reading as they stand and drops the zone, so two moments with the same
// reading in different zones become the same value. An invalid date becomes Null.
Variant::Variant(const QDateTime &v)
{
    if (!v.isValid()) {
        m_value = NullTag{};
        return;
    }
    const qint64 days = kEpoch.daysTo(v.date());
    m_value = DateTag{days * kMSecsPerDay + v.time().msecsSinceStartOfDay()};
}

Variant::Variant(const QDate &v)
{
    if (!v.isValid()) {
        m_value = NullTag{};
        return;
    }
    m_value = DateTag{kEpoch.daysTo(v) * kMSecsPerDay};
}

Variant Variant::null()
{
    Variant v;
    v.m_value = NullTag{};
    return v;
}

// A negative count gives an empty array; the elements start as default-constructed variants.
// Copies of the result share the vector until setAt separates them.
Variant Variant::array(int count)
{
    Variant v;
    v.m_value = std::make_shared<std::vector<Variant>>(size_t(std::max(count, 0)));
    return v;
}

Variant Variant::array(std::initializer_list<Variant> items)
{
    Variant v;
    v.m_value = std::make_shared<std::vector<Variant>>(items);
    return v;
}

Variant Variant::fromMSecs(qint64 msecs)
{
    Variant v;
    v.m_value = DateTag{msecs};
    return v;
}

// Keeps the unsigned kind for values above the signed 64-bit maximum; smaller ones become Integer.
// toInt, toBool and compareDoubleUnsigned depend on this when they meet an UnsignedInteger.
Variant Variant::fromUnsigned(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value);
    Variant v;
    v.m_value = UnsignedTag{value};
    return v;
}

bool Variant::isNumeric() const
{
    switch (type()) {
    case Integer:
    case UnsignedInteger:
    case Double:
    case DecimalNumber:
    case DateTime:
    case Boolean:
        return true;
    default:
        return false;
    }
}

// Fractions of doubles and decimals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Out of
// range, a decimal or unsigned value returns the nearest limit and a double returns 0, with ok
// false in each case.
qint64 Variant::toInt(bool *ok) const
{
    if (ok)
        *ok = true;
    switch (type()) {
    case Integer:
        return std::get<qint64>(m_value);
    case Double: {
        const double d = std::get<double>(m_value);
        // The bound lies a little below 2^63, about 9.223e18, because casting a double outside the
        // 64-bit range is undefined.
        if (!std::isfinite(d) || std::abs(d) > 9.2e18) {
            if (ok)
                *ok = false;
            return 0;
        }
        return qint64(d);
    }
    case UnsignedInteger:
        if (ok)
            *ok = false;
        return std::numeric_limits<qint64>::max();
    case DecimalNumber: {
        const Decimal &d = std::get<Decimal>(m_value);
        const Units whole = d.units / Decimal::pow10(d.scale);
        if (whole > Units(std::numeric_limits<qint64>::max())
            || whole < Units(std::numeric_limits<qint64>::min())) {
            if (ok)
                *ok = false;
            return whole < 0 ? std::numeric_limits<qint64>::min()
                             : std::numeric_limits<qint64>::max();
        }
        return qint64(whole);
    }
    case Boolean:
        return std::get<bool>(m_value) ? -1 : 0;
    case DateTime:
        // Rounds down rather than toward zero, so a time before the serial origin stays on its own
        // day: noon on 1899-12-29 is -0.5 and gives -1.
        return qint64(std::floor(toDouble()));
    case Text: {
        // Only whole numbers pass: " 12 " gives 12, while "12.5" fails and gives 0.
        bool good = false;
        const qint64 v = std::get<QString>(m_value).trimmed().toLongLong(&good);
        if (ok)
            *ok = good;
        return good ? v : 0;
    }
    default:
        if (ok)
            *ok = false;
        return 0;
    }
}

// A date becomes its serial day number with the time as a fraction: noon on 1970-01-01 is 43200000
// / 86400000 + 25569 = 25569.5. Unassigned, Null and arrays give 0 with ok false.
double Variant::toDouble(bool *ok) const
{
    if (ok)
        *ok = true;
    switch (type()) {
    case Integer:
        return double(std::get<qint64>(m_value));
    case UnsignedInteger:
        return double(std::get<UnsignedTag>(m_value).value);
    case Double:
        return std::get<double>(m_value);
    case DecimalNumber:
        return std::get<Decimal>(m_value).toDouble();
    case Boolean:
        return std::get<bool>(m_value) ? -1.0 : 0.0;
    case DateTime:
        return double(std::get<DateTag>(m_value).msecs) / double(kMSecsPerDay)
               + double(kSerialEpochOffsetDays);
    case Text: {
        bool good = false;
        const double v = std::get<QString>(m_value).trimmed().toDouble(&good);
        if (ok)
            *ok = good;
        return good ? v : 0.0;
    }
    default:
        if (ok)
            *ok = false;
        return 0.0;
    }
}

// Booleans and dates have no case here and fail, which is why CompareNumbers converts booleans by
// itself.
Decimal Variant::toDecimal(bool *ok) const
{
    if (ok)
        *ok = true;
    switch (type()) {
    case DecimalNumber:
        return std::get<Decimal>(m_value);
    case Integer:
        return Decimal{std::get<qint64>(m_value), 0};
    case UnsignedInteger:
        return Decimal{Units(std::get<UnsignedTag>(m_value).value), 0};
    case Text:
        if (auto d = Decimal::parse(QStringView(std::get<QString>(m_value)).trimmed()))
            return *d;
        break;
    case Double: {
        const double d = std::get<double>(m_value);
        if (std::isfinite(d)) {
            // Fixed notation with nine decimals, because Decimal::parse accepts no exponent.
            // Digits past the ninth are rounded, so 0.1 becomes exactly 0.100000000, and a double
            // too large for Decimal fails in the parse.
            const QString s = QString::number(d, 'f', 9);
            if (auto r = Decimal::parse(QStringView(s)))
                return *r;
        }
        break;
    }
    default:
        break;
    }
    if (ok)
        *ok = false;
    return {};
}

// Text is true when it reads "true" in any case or is a nonzero whole number, so "-1" is true and
// "1.5" is false. Dates, arrays, Unassigned and Null are false.
bool Variant::toBool() const
{
    switch (type()) {
    case Boolean:
        return std::get<bool>(m_value);
    case Text: {
        const QString s = std::get<QString>(m_value).trimmed();
        if (s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        return ok && v != 0;
    }
    case UnsignedInteger:
        return true; // never 0
    case Integer:
    case Double:
    case DecimalNumber:
        return toDouble() != 0.0;
    default:
        return false;
    }
}

// Each kind has one fixed form that does not depend on the user's locale. VarCompareValue orders
// mixed kinds by this text, so changing a form changes that order.
QString Variant::toString() const
{
    switch (type()) {
    case Integer:
        return QString::number(std::get<qint64>(m_value));
    case UnsignedInteger:
        return QString::number(std::get<UnsignedTag>(m_value).value);
    case Double:
        return QString::number(std::get<double>(m_value), 'g', QLocale::FloatingPointShortest);
    case DecimalNumber:
        return std::get<Decimal>(m_value).toString();
    case Text:
        return std::get<QString>(m_value);
    case Boolean:
        return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case DateTime: {
        char text[pz::WallClockTextMax];
        return QString::fromLatin1(text,
                                   pz::writeWallClockText(std::get<DateTag>(m_value).msecs, text));
    }
    case Array: {
        QStringList parts;
        // Nested arrays are joined the same way without brackets, so an array of 1 and an inner
        // array of 2 and 3 reads "1,2,3".
        for (const Variant &v : *std::get<ArrayPtr>(m_value))
            parts << v.toString();
        return parts.join(u',');
    }
    default:
        return {};
    }
}

// Other kinds give 0, which is also the value of 1970-01-01 00:00, so check the type where the
// difference matters.
qint64 Variant::toMSecs() const
{
    return type() == DateTime ? std::get<DateTag>(m_value).msecs : 0;
}

// Dates become local times with the stored clock reading. Text must match one of the listed
// layouts in full, and integers and doubles are read as serial days; the remaining kinds give an
// invalid QDateTime.
QDateTime Variant::toDateTime() const
{
    switch (type()) {
    case DateTime: {
        const qint64 ms = std::get<DateTag>(m_value).msecs;
        qint64 days = ms / kMSecsPerDay;
        qint64 rest = ms % kMSecsPerDay;
        if (rest < 0) {
            rest += kMSecsPerDay;
            --days;
        }
        const QDate date = kEpoch.addDays(days);
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(rest));
        const QDateTime local(date, time);
        if (local.isValid())
            return local;
        // A wall-clock time the machine's zone skips (a daylight-saving gap) is no local time:
        // it keeps its parts as stored, in a zone that has no gaps.
        return QDateTime(date, time, Qt::UTC);
    }
    case Text: {
        const QString s = std::get<QString>(m_value).trimmed();
        for (const auto fmt : {u"yyyy-MM-ddThh:mm:ss", u"yyyy-MM-dd hh:mm:ss", u"yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(s, QString::fromUtf16(fmt));
            if (dt.isValid())
                return dt;
        }
        return {};
    }
    case Integer:
    case Double: {
        const double serial = toDouble();
        // Bounds the serial before it is scaled to milliseconds, so the 64-bit rounding cannot
        // overflow. NaN and infinity are refused here too.
        if (!std::isfinite(serial) || std::abs(serial) > 3e6)
            return {};
        // Rounds to the nearest millisecond, since a clock time as a fraction of a day is seldom
        // an exact double. 25569.5 gives 43200000, noon on 1970-01-01.
        const qint64 ms = qint64(std::llround((serial - kSerialEpochOffsetDays) * kMSecsPerDay));
        return fromMSecs(ms).toDateTime();
    }
    default:
        return {};
    }
}

// Stored dates are split directly, so no time zone takes part; other kinds follow the rules of
// toDateTime.
QDate Variant::toDate() const
{
    if (type() == DateTime) {
        const pz::WallClock w = pz::wallClockParts(std::get<DateTag>(m_value).msecs);
        return QDate(w.year, w.month, w.day);
    }
    return toDateTime().date();
}

int Variant::count() const
{
    return type() == Array ? int(std::get<ArrayPtr>(m_value)->size()) : 0;
}

// A wrong index, or a value that is no array, yields a shared default variant instead of an error.
// The reference into an array stays valid only while that array's vector lives.
const Variant &Variant::at(int i) const
{
    static const Variant unassigned;
    if (type() != Array)
        return unassigned;
    const auto &items = *std::get<ArrayPtr>(m_value);
    return i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : unassigned;
}

// Writes nothing when this is no array or the index is outside it; the array does not grow.
void Variant::setAt(int i, const Variant &v)
{
    if (type() != Array)
        return;
    ArrayPtr &items = std::get<ArrayPtr>(m_value);
    if (i < 0 || size_t(i) >= items->size())
        return;
    // Copies of an array share one vector, so a shared one is duplicated before the write;
    // otherwise the change would show in the other copies. Nested arrays remain shared until they
    // are written to themselves.
    if (items.use_count() > 1)
        items = std::make_shared<std::vector<Variant>>(*items);
    (*items)[size_t(i)] = v;
}

// Numbers are equal by value across kinds, so Integer 1, Double 1.0 and Decimal 1.00 match, and
// True equals -1. Text does not equal a number even when it reads the same. VariantHash must agree
// with any change here.
bool Variant::operator==(const Variant &other) const
{
    const Type a = type();
    const Type b = other.type();
    if (a == Array || b == Array) {
        if (a != b || count() != other.count())
            return false;
        for (int i = 0; i < count(); ++i) {
            if (at(i) != other.at(i))
                return false;
        }
        return true;
    }
    if (isNumeric() && other.isNumeric()) {
        if (a == Integer && b == Integer)
            return std::get<qint64>(m_value) == std::get<qint64>(other.m_value);
        if (a == Double && b == Double)
            return std::get<double>(m_value) == std::get<double>(other.m_value);
        // CompareNumbers answers 0 when a NaN is involved, so NaN is ruled out separately to keep
        // it unequal to everything.
        return CompareNumbers(*this, other) == 0 && !std::isnan(toDouble())
               && !std::isnan(other.toDouble());
    }
    if (a != b)
        return false;
    if (a == Text)
        return std::get<QString>(m_value) == std::get<QString>(other.m_value);
    return true; // Unassigned or Null
}

// Decimals and arrays travel as a wrapped Variant, which fromQVariant unwraps again, so exact
// digits and element kinds survive. Unassigned becomes an invalid QVariant and Null one holding
// nullptr, which keeps the two apart.
QVariant Variant::toQVariant() const
{
    switch (type()) {
    case Unassigned:
        return {};
    case Null:
        return QVariant::fromValue(nullptr);
    case Integer:
        return QVariant(std::get<qint64>(m_value));
    case UnsignedInteger:
        return QVariant(qulonglong(std::get<UnsignedTag>(m_value).value));
    case Double:
        return QVariant(std::get<double>(m_value));
    case DecimalNumber:
        return QVariant::fromValue(*this);
    case Text:
        return QVariant(std::get<QString>(m_value));
    case DateTime:
        return QVariant(toDateTime());
    case Boolean:
        return QVariant(std::get<bool>(m_value));
    case Array:
        return QVariant::fromValue(*this);
    }
    return {};
}

Variant Variant::fromQVariant(const QVariant &v)
{
    if (!v.isValid())
        return {};
    // A wrapped Variant is taken out before the null test and the type switch, so that it comes
    // back as the kind it was.
    if (v.metaType() == QMetaType::fromType<Variant>())
        return v.value<Variant>();
    if (v.isNull() || v.metaType() == QMetaType::fromType<std::nullptr_t>())
        return null();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return qint64(v.toLongLong());
    case QMetaType::ULongLong:
        return fromUnsigned(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime();
    // Elements are converted recursively, so nested lists become nested arrays.
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        Variant a = array(int(list.size()));
        for (int i = 0; i < list.size(); ++i)
            a.setAt(i, fromQVariant(list.at(i)));
        return a;
    }
    default:
        return v.toString();
    }
}

// A plain function, so both a and b are evaluated before the call, unlike with the ?: operator.
Variant IIF(bool condition, const Variant &a, const Variant &b)
{
    return condition ? a : b;
}

namespace {

int sign(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

/** A floating-point number against an integer, exactly (no rounding of the integer). */
int compareDoubleInteger(double d, qint64 i)
{
    // NaN has no order, so 0 is returned and operator== does its own NaN check.
    if (std::isnan(d))
        return 0;
    if (d < -9223372036854775808.0)
        return -1;
    // The two bounds are -2^63 and 2^63, both exact doubles; past them the cast to qint64 below
    // would be undefined.
    if (d >= 9223372036854775808.0)
        return 1;
    // Comparing whole parts as integers keeps large values apart: 9007199254740992.0 is less than
    // 9007199254740993, though that integer would round to the same double. On a tie the fraction
    // decides, so 2.5 is above 2 and -2.5 below -2.
    const double whole = std::trunc(d);
    const int c = sign(qint64(whole), i);
    if (c != 0)
        return c;
    return d > whole ? 1 : (d < whole ? -1 : 0);
}

/** A floating-point number against a whole number above the 64-bit signed range, exactly. */
int compareDoubleUnsigned(double d, quint64 u)
{
    if (std::isnan(d))
        return 0;
    // Anything below 2^63 is less than u, because fromUnsigned gives the unsigned kind only to
    // values from 2^63 on.
    if (d < 9223372036854775808.0)
        return -1;
    if (d >= 18446744073709551616.0)
        return 1;
    // From 2^63 on every double is whole.
    const quint64 whole = quint64(d);
    return whole < u ? -1 : (whole > u ? 1 : 0);
}

bool isExactKind(Variant::Type t)
{
    return t == Variant::Integer || t == Variant::Boolean || t == Variant::DecimalNumber
           || t == Variant::UnsignedInteger;
}

} // namespace

// Picks the most exact route for each pair: integers directly, other exact kinds as decimals,
// doubles against integers without rounding the integer. Both arguments must be numeric, and the
// result is -1, 0 or 1.
int CompareNumbers(const Variant &a, const Variant &b)
{
    const Variant::Type ta = a.type();
    const Variant::Type tb = b.type();
    if (isExactKind(ta) && isExactKind(tb)) {
        if ((ta == Variant::Integer || ta == Variant::Boolean)
            && (tb == Variant::Integer || tb == Variant::Boolean))
            return sign(a.toInt(), b.toInt());
        // Booleans are -1 and 0; the rest say their own value as a decimal.
        const auto exact = [](const Variant &v) {
            return v.type() == Variant::Boolean ? Decimal{v.toInt(), 0} : v.toDecimal();
        };
        return exact(a).compare(exact(b));
    }
    if (ta == Variant::Double && (tb == Variant::Integer || tb == Variant::Boolean))
        return compareDoubleInteger(a.toDouble(), b.toInt());
    // The helper expects the double first, so the arguments are swapped and the sign of the answer
    // is turned back.
    if (tb == Variant::Double && (ta == Variant::Integer || ta == Variant::Boolean))
        return -compareDoubleInteger(b.toDouble(), a.toInt());
    if (ta == Variant::Double && tb == Variant::UnsignedInteger)
        return compareDoubleUnsigned(a.toDouble(), quint64(b.toDecimal().units));
    if (tb == Variant::Double && ta == Variant::UnsignedInteger)
        return -compareDoubleUnsigned(b.toDouble(), quint64(a.toDecimal().units));
    // What remains is two doubles, a double against a decimal, or any pair with a date; these
    // compare as doubles. Both tests fail for NaN, which gives 0.
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

int VarCompareValue(const Variant &a, const Variant &b)
{
    if (a.isEmpty() || b.isEmpty()) {
        // When either side is empty, the order of the Type enumerators decides, so reordering the
        // enum changes sort results.
        if (a.type() == b.type())
            return 0;
        return a.type() < b.type() ? -1 : 1;
    }
    if (a.isNumeric() && b.isNumeric())
        return CompareNumbers(a, b);
    if (a.isArray() || b.isArray())
        return a == b ? 0 : 1;
    // Reached when at least one side is text. The comparison is by character code, so the number 9
    // sorts after the text "10"; compareLocaleText is the one that follows language rules.
    const int c = a.toString().compare(b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareLocaleText(const QString &a, const QString &b)
{
    // The collator is built on the first call in each thread and then reused, so it keeps the
    // default locale of that moment.
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Empty parts are kept, so "a,,b" split at "," gives three strings. An empty delimiter returns the
// whole text as one element.
QStringList StrToArray(const QString &text, const QString &delimiter)
{
    if (delimiter.isEmpty())
        return {text};
    return text.split(delimiter, Qt::KeepEmptyParts);
}

size_t VariantHash::operator()(const Variant &v) const
{
    if (v.isArray()) {
        size_t h = 0x9e3779b97f4a7c15ULL;
        for (int i = 0; i < v.count(); ++i)
            h = (h ^ (*this)(v.at(i))) * 0x100000001b3ULL;
        return h;
    }
    if (v.isNumeric()) {
        double d = v.toDouble();
        if (d == 0)
            d = 0; // -0 and +0 are equal
        return std::hash<double>()(d);
    }
    if (v.type() == Variant::Text)
        return qHash(v.toString());
    return size_t(v.type());
}

namespace {

std::atomic<quint64> g_listVersion{0};

// One counter serves all lists, so two changes, even in different lists, do not draw the same
// number. The atomic increment keeps this true across threads.
quint64 nextListVersion()
{
    return ++g_listVersion;
}

} // namespace

TVariantList::TVariantList() : m_version(nextListVersion()) {}

int TVariantList::Add(const Variant &v)
{
    m_items.push_back(v);
    const int index = int(m_items.size()) - 1;
    // Extends the index only while it is current; a stale one is rebuilt in IndexOf. emplace
    // leaves an existing key alone, so a duplicate value keeps the position of its first
    // occurrence.
    if (!m_indexDirty)
        m_index.emplace(v, index);
    m_version = nextListVersion();
    return index;
}

const Variant &TVariantList::Get(int index) const
{
    static const Variant unassigned;
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)] : unassigned;
}

// Returns the first position of an equal value, or -1. Equality crosses numeric kinds, so Integer
// 1 finds a stored 1.0. Although const, the call may rebuild the index, so it is not a pure read.
int TVariantList::IndexOf(const Variant &v) const
{
    if (m_indexDirty) {
        m_index.clear();
        for (size_t i = 0; i < m_items.size(); ++i)
            m_index.emplace(m_items[i], int(i));
        m_indexDirty = false;
    }
    const auto it = m_index.find(v);
    return it == m_index.end() ? -1 : it->second;
}

void TVariantList::Delete(int index)
{
    if (index < 0 || size_t(index) >= m_items.size())
        return;
    m_items.erase(m_items.begin() + index);
    // Later items have moved down by one, so their indexed positions are wrong. Marking the index
    // stale lets a run of deletions cost a single rebuild at the next IndexOf.
    m_indexDirty = true;
    m_version = nextListVersion();
}

void TVariantList::Clear()
{
    m_items.clear();
    m_index.clear();
    // An empty index matches an empty list, so no rebuild is due and Add can extend it straight
    // away.
    m_indexDirty = false;
    m_version = nextListVersion();
}

// compare receives the stored pointers themselves, and a negative result puts a before b. Items
// that compare equal keep their order. The callback must give a consistent order, which
// std::stable_sort requires.
void doListSort(QList<void *> &list, int (*compare)(void *a, void *b))
{
    std::stable_sort(list.begin(), list.end(),
                     [compare](void *a, void *b) { return compare(a, b) < 0; });
}
