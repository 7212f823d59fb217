// The routines of pzCommon, exported by name with C linkage. Each answers from the business
// service registered in the process; none shows a message.

#include "platform/core/business.h"
#include "platform/core/businessresult.h"
#include "platform/core/pzcommonapi.h"
#include "platform/core/variant.h"
#include "platform/core/xmlescape.h"

#include <QDateTime>

#include <type_traits>

extern "C" {
// Declared here with C linkage, which the definitions further down take over without repeating it.
Q_DECL_EXPORT int FillDictionaryToItems(const char16_t *dictionary, QStringList *keys,
                                        QStringList *names);
Q_DECL_EXPORT int64_t GetDatabaseDate();
Q_DECL_EXPORT void CurrentModuleInfo(const char16_t *params, int32_t flags, QVariant *result,
                                     QString *message);
}

// The build stops if a signature drifts from the pointer type callers use to resolve the export by
// name, where no compiler would check the match.
static_assert(std::is_same_v<decltype(&FillDictionaryToItems), FillDictionaryToItemsProc>);
static_assert(std::is_same_v<decltype(&GetDatabaseDate), GetDatabaseDateProc>);
static_assert(std::is_same_v<decltype(&CurrentModuleInfo), CurrentModuleInfoProc>);

namespace {

QString textOf(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}
// Counts milliseconds from 1970-01-01 00:00 by calendar arithmetic with every day 86400000 long.
// 1970-01-02 00:00:01 gives 86400000 + 1000 = 86401000; earlier dates give negative numbers.
qint64 wallClockMSecs(const QDate &date, const QTime &time)
{
    constexpr qint64 msecsPerDay = 86400000;
    return QDate(1970, 1, 1).daysTo(date) * msecsPerDay + time.msecsSinceStartOfDay();
}

} // namespace

// Returns the number of entries, with keys and names matched by position. A missing list, a failed
// call, an answer without records or without the two columns, and an empty dictionary all return
// 0.
int FillDictionaryToItems(const char16_t *dictionary, QStringList *keys, QStringList *names)
{
    // Whichever list was passed is emptied before the null check and the call, so a failure never
    // leaves old entries behind.
    if (keys)
        keys->clear();
    if (names)
        names->clear();
    if (!keys || !names)
        return 0;
    QVariant result;
    QString message;
    // The name goes into an XML attribute, so it is escaped to keep quotes or angle brackets in it
    // from breaking the parameter text.
    const QString params
        = QStringLiteral("<Param Name=\"%1\"/>").arg(xmlAttributeEscaped(textOf(dictionary)));
    if (BussinessMethod(QStringLiteral("Dict_Items"), params, result, message) < 0)
        return 0;
    const TRecordsetPtr rs = resultRecordSet(result);
    if (!rs)
        return 0;
    const int keyColumn = rs->fieldIndex(u"VC_KEY");
    const int nameColumn = rs->fieldIndex(u"VC_NAME");
    if (keyColumn < 0 || nameColumn < 0)
        return 0;
    const int count = rs->recordCount();
    for (int i = 0; i < count; ++i) {
        *keys << rs->valueAt(keyColumn, i).toString();
        *names << rs->valueAt(nameColumn, i).toString();
    }
    return count;
}

int64_t GetDatabaseDate()
{
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Get_DatabaseDate"), QString(), result, message) >= 0) {
        // "yyyy-MM-ddThh:mm:ss", read as wall-clock time: no time zone rule can shift it.
        const QString text = Variant::fromQVariant(result).toString().trimmed();
        // left() and mid() tolerate short text and yield an invalid date or time, so parsing may
        // precede the length check below. That check must come before at(10), which needs the
        // character to exist.
        const QDate date = QDate::fromString(text.left(10), u"yyyy-MM-dd");
        const QTime time = QTime::fromString(text.mid(11), u"hh:mm:ss");
        if (text.size() == 19 && text.at(10) == u'T' && date.isValid() && time.isValid())
            return wallClockMSecs(date, time);
    }
    // Reached when the call fails or its text doesn't have the exact form; the local clock
    // answers, in the same wall-clock count.
    const QDateTime now = QDateTime::currentDateTime();
    return wallClockMSecs(now.date(), now.time());
}

// Both outputs are optional. The result is reset to an empty variant on failure, while the message
// is passed on in either case.
void CurrentModuleInfo(const char16_t *params, int32_t flags, QVariant *result, QString *message)
{
    QVariant answer;
    QString text;
    // No flags are defined: a caller asking for something else gets nothing rather than the
    // answer to another question.
    const bool done
        = flags == 0
              ? BussinessMethod(QStringLiteral("Module_Info"), textOf(params), answer, text) >= 0
              : (text = QStringLiteral("CurrentModuleInfo：不支持的标志 %1").arg(flags), false);
    if (result)
        *result = done ? answer : QVariant();
    if (message)
        *message = text;
}
