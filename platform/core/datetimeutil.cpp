/*
 * Converts between dates and their fixed text forms. Reading tries a list of formats in order and
 * takes the first that yields a real date. pzVarToDateTime sends texts through that reader and
 * leaves other single values to their own conversion.
 */
#include "datetimeutil.h"

QString pzDateToStr(const QDate &date)
{
    return date.isValid() ? date.toString(u"yyyy-MM-dd") : QString();
}

QString pzTimeToStr(const QTime &time)
{
    return time.isValid() ? time.toString(u"hh:mm:ss") : QString();
}

QDateTime pzStrToDateTime(const QString &text, const QDateTime &defaultValue)
{
    const QString s = text.trimmed();
    // A format has to fit the whole trimmed text: "2024-3-5" fails "yyyy-MM-dd", which wants two
    // digits, and is read further down by "yyyy-M-d".
    static const char16_t *const formats[] = {u"yyyy-MM-dd",
                                              u"yyyy-MM-dd hh:mm:ss",
                                              u"yyyy-MM-ddThh:mm:ss",
                                              u"yyyy-MM-dd hh:mm",
                                              u"yyyy-MM-ddThh:mm:ss.zzz",
                                              u"yyyy/MM/dd",
                                              u"yyyy/MM/dd hh:mm:ss",
                                              u"yyyy-M-d",
                                              u"yyyy/M/d"};
    for (const char16_t *fmt : formats) {
        const QString f = QString::fromUtf16(fmt);
        // Formats without an hour are read as a date and set to midnight.
        if (!f.contains(u'h')) {
            const QDate d = QDate::fromString(s, f);
            if (d.isValid())
                return QDateTime(d, QTime(0, 0));
            continue;
        }
        const QDateTime dt = QDateTime::fromString(s, f);
        if (dt.isValid())
            return dt;
    }
    return defaultValue;
}

QDateTime pzVarToDateTime(const Variant &value)
{
    // Without a default of its own, an unreadable text comes back as an invalid date.
    if (value.type() == Variant::Text)
        return pzStrToDateTime(value.toString(), QDateTime());
    if (value.isEmpty() || value.isArray())
        return {};
    return value.toDateTime();
}

QDate pzWholeDay(const QDateTime &dateTime)
{
    return dateTime.date();
}
