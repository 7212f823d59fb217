#include "lookups.h"

#include "platform/core/business.h"
#include "platform/core/inifile.h"
#include "platform/core/msgbox.h"
#include "platform/core/pzcommonapi.h"
#include "servicerequest.h"

#include <QDateTime>

namespace {

constexpr int kCodeWidth = 7;

bool isInteger(const Variant &value, qint64 expected)
{
    // A value that cannot be converted never matches, whatever number is expected.
    bool ok = false;
    const qint64 v = value.toInt(&ok);
    return ok && v == expected;
}

QString marketMark(const Variant &marketNumber, const Variant &marketCode)
{
    // A market code from the record wins over the number. Without one, numbers 1 to 3 have fixed
    // marks and any other number is shown itself, so 5 gives "(5)".
    if (!marketCode.isEmpty())
        return u'(' + marketCode.toString() + u')';
    if (isInteger(marketNumber, 1))
        return QStringLiteral("(SH)");
    if (isInteger(marketNumber, 2))
        return QStringLiteral("(SZ)");
    if (isInteger(marketNumber, 3))
        return QStringLiteral("(YH)");
    return u'(' + marketNumber.toString() + u')';
}

/** Code (the ISIN for market 3 and category 2, else the code padded to 7 characters), a
    blank, the name and the market mark. */
QString stockDisplayText(const QString &code, const QString &isin, const QString &name,
                         const Variant &marketNumber, const Variant &category,
                         const Variant &marketCode)
{
    // Padding aligns the names but never cuts, so a longer code stays whole. The six-character
    // code 600000 gets one blank here and the separator below, which puts two blanks before the
    // name.
    const QString shown = isInteger(marketNumber, 3) && isInteger(category, 2)
                              ? isin
                              : code.leftJustified(kCodeWidth, u' ');
    return shown + u' ' + name + marketMark(marketNumber, marketCode);
}

} // namespace

int StockList(const QString &category, const QString &market, QStringList &values,
              QStringList &items)
{
    // Cleared before the call, so that every early return leaves both lists empty.
    values.clear();
    items.clear();
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Stock_List"),
                        paramElement(u"param", {{u"ZQLB", category}, {u"SCLB", market}}), result,
                        message)
        < 0) {
        showServiceMessage(message, QStringLiteral("获取证券列表"), MsgBox::IconWarning);
        return 0;
    }
    const TRecordsetPtr rs = resultRecordSet(result);
    if (!rs || rs->recordCount() == 0)
        return 0;
    const int count = rs->recordCount();
    values.reserve(count);
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Each record adds one entry to both lists, so values[i] and items[i] always describe the
        // same security.
        values << fieldText(*rs, u"l_zqnm", i);
        items << stockDisplayText(fieldText(*rs, u"vc_zqdm", i), fieldText(*rs, u"vc_isin", i),
                                  fieldText(*rs, u"vc_zqmc", i), fieldValue(*rs, u"l_sclb", i),
                                  fieldValue(*rs, u"l_zqlb", i), fieldValue(*rs, u"vc_scbm", i));
    }
    return count;
}

QString GetStockInfo(const QString &securityNumber)
{
    bool ok = false;
    // Text that is no integer still goes to the service, as ItemID 0. A valid one is normalised on
    // the way: " 0012 " is sent as "12".
    int number = securityNumber.trimmed().toInt(&ok);
    if (!ok)
        number = 0;
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Stock_Info_Item"),
                        paramElement(u"param", {{u"ItemID", QString::number(number)}}), result,
                        message)
        < 0) {
        showServiceMessage(message, QStringLiteral("获取证券信息"), MsgBox::IconWarning);
        return {};
    }
    const TRecordsetPtr rs = resultRecordSet(result);
    if (!rs || rs->recordCount() == 0)
        return {};
    return fieldText(*rs, u"vc_zqjc", 0);
}

int FillDictionary(const QString &dictionary, QStringList &keys, QStringList &names)
{
    const auto fill = reinterpret_cast<FillDictionaryToItemsProc>(
        GetLibProcAddress(QString::fromLatin1(kPzCommonLibrary), "FillDictionaryToItems"));
    if (!fill)
        return 0;
    // The routine fills the caller's lists through the pointers. The UTF-16 pointer belongs to
    // `dictionary`, which outlives the call.
    const int count = fill(reinterpret_cast<const char16_t *>(dictionary.utf16()), &keys, &names);
    static const QStringList accountSetDictionaries
        = {QStringLiteral("用户账套"), QStringLiteral("基金账套"), QStringLiteral("管理账套")};
    if (count > 0 && accountSetDictionaries.contains(dictionary)) {
        // The count is the routine's own answer and may differ from the list sizes, so the
        // smallest of the three bounds the loop: count 5 with 5 keys and 4 names changes 4 names.
        // Key "12" with name "A" becomes "12_A".
        const qsizetype named = std::min<qsizetype>({count, keys.size(), names.size()});
        for (qsizetype i = 0; i < named; ++i)
            names[i] = keys.at(i) + u'_' + names.at(i);
    }
    return count;
}

QDate GetBusinessDate()
{
    int step = 0;
    // Without the setting the date is not moved.
    if (!ReadIniValue(HostProgramIniFilename(), QStringLiteral("SysInfo"),
                      QStringLiteral("AccountDateStep"), step))
        step = 0;
    QDate day;
    const auto databaseDate = reinterpret_cast<GetDatabaseDateProc>(
        GetLibProcAddress(QString::fromLatin1(kPzCommonLibrary), "GetDatabaseDate"));
    if (databaseDate)
        day = Variant::fromMSecs(databaseDate()).toDate();
    // Covers both a missing routine and a returned time that gives no valid date.
    if (!day.isValid())
        day = QDate::currentDate();
    // The step applies to either source of the date; -1 gives the day before.
    return day.addDays(step);
}

bool CallLibraryRoutine(const QString &library, const QString &routine, const QString &text,
                        QVariant &result, QString &message)
{
    result = QVariant();
    message.clear();
    // True is returned here as well, so a caller can tell an absent library only by the empty
    // result and message.
    if (!LoadLibHandle(library))
        return true;
    // The temporary UTF-8 copy of the name lives until the end of this statement, long enough for
    // the lookup.
    const auto call = reinterpret_cast<CurrentModuleInfoProc>(
        GetLibProcAddress(library, routine.toUtf8().constData()));
    if (call)
        call(reinterpret_cast<const char16_t *>(text.utf16()), 0, &result, &message);
    return true;
}
