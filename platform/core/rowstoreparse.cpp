/*
 * Turns text into a qint64, a finite double or milliseconds counted from 1970-01-01 with no time
 * zone applied. Each parser must use up the whole text and returns false otherwise; blanks are not
 * skipped, so callers trim first. After a failure the integer and double parsers may already have
 * changed their output, while the date-time parser writes its result only on success.
 */
#include "rowstore.h"

#include <charconv>
#include <cmath>

// Cell values read from their text: integers, doubles and ISO date-times.

namespace pz {

namespace {

constexpr qint64 kMSecsPerDay = 86400000;

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end. For 1970-01-01 this gives
    // year 1969, era 4, yoe 369, doy 306 and doe 135080, and the sum below comes to 0.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 to round down.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool digits(std::string_view s, size_t at, size_t count, unsigned &value)
{
    if (at + count > s.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

} // namespace

bool parseIntText(std::string_view s, qint64 &value)
{
    if (s.empty())
        return false;
    const char *b = s.data();
    const char *e = b + s.size();
    // from_chars does not accept a leading plus, so it is stepped over here.
    if (*b == '+')
        ++b;
    if (b == e)
        return false;
    const auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e;
}

bool parseDoubleText(std::string_view s, double &value)
{
    if (s.empty())
        return false;
    const char *b = s.data();
    const char *e = b + s.size();
    if (*b == '+')
        ++b;
    if (b == e)
        return false;
    // Behind a minus the next character decides, so "-inf" is refused as well.
    const char first = *b == '-' && b + 1 < e ? b[1] : *b;
    if (!((first >= '0' && first <= '9') || first == '.'))
        return false; // no "inf" or "nan"
    const auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(value);
}

bool parseDateTimeText(std::string_view s, qint64 &msecs)
{
    unsigned y, mo, d;
    if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-'
        || !digits(s, 8, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1)
        return false;
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0))
        return false;
    unsigned h = 0, mi = 0, sec = 0, ms = 0;
    if (s.size() > 10) {
        // The size test stands before s[13] is read; hours without minutes are refused.
        if ((s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h) || s.size() < 16 || s[13] != ':'
            || !digits(s, 14, 2, mi))
            return false;
        size_t i = 16;
        if (i < s.size()) {
            if (s[i] != ':' || !digits(s, i + 1, 2, sec))
                return false;
            i += 3;
            if (i < s.size()) {
                if (s[i] != '.' || i + 1 >= s.size())
                    return false;
                // Keep milliseconds; further digits must still be digits.
                unsigned scale = 100;
                // Scale runs 100, 10, 1, 0, so digits past the third add nothing: ".1234" gives
                // 123, cut and not rounded.
                for (size_t k = i + 1; k < s.size(); ++k) {
                    const char c = s[k];
                    if (c < '0' || c > '9')
                        return false;
                    ms += unsigned(c - '0') * scale;
                    scale /= 10;
                }
            }
        }
        if (h > 23 || mi > 59 || sec > 59)
            return false;
    }
    // The time is added forwards also before 1970: 1969-12-31 23:00 is -86400000 + 82800000 =
    // -3600000.
    msecs = daysFromCivil(y, mo, d) * kMSecsPerDay + qint64(h) * 3600000 + qint64(mi) * 60000
            + qint64(sec) * 1000 + ms;
    return true;
}

} // namespace pz
