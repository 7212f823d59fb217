/*
 * Reads and writes the user's default account sets and categories through host calls, with an INI
 * file as a second source for reading. A read takes the stored records and turns to the INI file
 * when the host answers without any. A save sorts each id list, cuts it into pieces and sends them
 * one call at a time, then writes the list of category names that gives their order. Since a save
 * consists of several separate calls, a failure midway triggers a rewrite of the former selection
 * if the caller supplied it.
 */
#include "defaultstore.h"

#include "platform/core/business.h"
#include "platform/core/commalist.h"
#include "platform/core/inifile.h"
#include "platform/core/msgbox.h"
#include "service/core/servicerequest.h"

#include <algorithm>

namespace {

const QString kDefaultFund = QStringLiteral("DefaultFund");
// The key for the category names in order; the members of a category are stored under the
// category's own name.
const QString kGroupOrder = QStringLiteral("GroupOrder");
const QString kReadCaption = QStringLiteral("获取默认设置账套");
const QString kWriteCaption = QStringLiteral("设置默认选择账套");
const QString kDeleteCaption = QStringLiteral("删除默认选择账套分类");

// Whether a read takes the first record alone or joins all of them.
enum class Records { First, All };

QString readUserDefault(const QString &module, const QString &key,
                        const std::optional<IniPlace> &fallback, ReadFailure failure,
                        Records records)
{
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("UserDefaultGet"),
                        paramElement(u"Param", {{u"module", module}, {u"key", key}}), result,
                        message)
        < 0) {
        // A failed call gives an empty text and does not try the INI fallback; that is for a
        // successful answer without records. Callers cannot tell the failure from an empty value.
        if (failure == ReadFailure::ShowMessage)
            showServiceMessage(message, kReadCaption, MsgBox::IconWarning);
        return {};
    }
    const TRecordsetPtr rs = resultRecordSet(result);
    if (!rs || rs->recordCount() == 0) {
        QString value;
        if (fallback && ReadIniValue(IniFilename(), fallback->section, fallback->key, value))
            return value;
        return {};
    }
    if (records == Records::First)
        return fieldText(*rs, u"vc_value", 0);
    QStringList values;
    for (int i = 0; i < rs->recordCount(); ++i)
        values << fieldText(*rs, u"vc_value", i);
    // Joins the pieces a long list was cut into: "1,2" and "5,9" become "1,2,5,9".
    return values.join(u',');
}

enum class Failure { Show, Quiet };

/** One write of the store; a failure shows its message (unless quiet) and gives false. */
bool writeRecord(const QString &method, const QString &params, const QString &caption,
                 Failure failure = Failure::Show)
{
    QVariant result;
    QString message;
    if (BussinessMethod(method, params, result, message) < 0) {
        if (failure == Failure::Show)
            showServiceMessage(message, caption, MsgBox::IconWarning);
        return false;
    }
    return true;
}

/** Writes a list of ids sorted and in pieces, one call a piece; pieces of a category carry
    their number from 1. Nothing is written for an empty list. */
bool writeIdList(const QString &module, const QString &method, const QString &key,
                 const QList<qint32> &ids, bool numbered, Failure failure = Failure::Show)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const qint32 id : ids)
        texts << QString::number(id);
    QStringList pieces;
    // Both helpers give false for an empty list, which counts as success here because there is
    // nothing to write.
    if (!SortIdList(WriteDelimitedText(texts), pieces) || !ChunkIdList(pieces))
        return true;
    for (qsizetype n = 0; n < pieces.size(); ++n) {
        const QString params
            = numbered
                  ? paramElement(u"Param", {{u"module", module},
                                            {u"key", key},
                                            {u"value", pieces.at(n)},
                                            {u"id", QString::number(n + 1)}})
                  : paramElement(u"Param",
                                 {{u"module", module}, {u"key", key}, {u"value", pieces.at(n)}});
        // Stops at the first failure; pieces sent before it stay stored, which
        // SaveDefaultSelection has to allow for.
        if (!writeRecord(method, params, kWriteCaption, failure))
            return false;
    }
    return true;
}

// The names go out as one record, numbered 1, in the order given.
QString groupOrderParams(const QString &module, const QStringList &names)
{
    return paramElement(u"Param", {{u"module", module},
                                   {u"key", kGroupOrder},
                                   {u"value", WriteDelimitedText(names)},
                                   {u"id", QStringLiteral("1")}});
}

QString deleteParams(const QString &module)
{
    return paramElement(u"Param", {{u"module", module}});
}

// Text that is empty or has a non-integer item gives an empty list. The conversion in the loop
// cannot fail, as SortIdList has checked each item.
QList<qint32> idsOf(const QString &commaList)
{
    QList<qint32> ids;
    QStringList sorted;
    if (!SortIdList(commaList, sorted))
        return ids;
    for (const QString &id : std::as_const(sorted))
        ids << id.toInt();
    return ids;
}

/** Writes back what a failed save replaced; best effort and without messages, since the user
    has seen the failure already. */
void restoreSelection(const QString &module, const StoredSelection &previous, bool defaultsWritten,
                      bool categoriesDeleted)
{
    if (defaultsWritten)
        writeRecord(QStringLiteral("UserDefaultSetPub"),
                    paramElement(u"Param", {{u"module", module},
                                            {u"key", kDefaultFund},
                                            {u"value", previous.defaultFund}}),
                    kWriteCaption, Failure::Quiet);
    // If the save never got past its delete, the former categories were not replaced and need no
    // rewrite.
    if (!categoriesDeleted)
        return;
    // Clears what the failed save had written so far. If that is refused, rewriting stops, as old
    // and new records would mix.
    if (!writeRecord(QStringLiteral("UserDefaultDel"), deleteParams(module), kDeleteCaption,
                     Failure::Quiet))
        return;
    QStringList names;
    for (const auto &[name, members] : previous.categories) {
        names << name;
        writeIdList(module, QStringLiteral("UserDefaultSetEx"), name, idsOf(members), true,
                    Failure::Quiet);
    }
    // Written after the members, as in a save, once the list of names is complete.
    writeRecord(QStringLiteral("UserDefaultSetPub"), groupOrderParams(module, names), kWriteCaption,
                Failure::Quiet);
}

} // namespace

IniPlace defaultFundPlace()
{
    return {QStringLiteral("UserDefaultSet"), QStringLiteral("DefaultSelectFund")};
}

IniPlace groupOrderPlace()
{
    return {QStringLiteral("UserGroup"), kGroupOrder};
}

// The members sit in the same section as the order list, with the category name as key.
IniPlace categoryPlace(const QString &categoryName)
{
    return {QStringLiteral("UserGroup"), categoryName};
}

DefaultSelectionStore::DefaultSelectionStore(QString moduleKey) : m_moduleKey(std::move(moduleKey))
{}

QString DefaultSelectionStore::ReadUserDefault(const QString &key,
                                               const std::optional<IniPlace> &fallback,
                                               ReadFailure failure) const
{
    return readUserDefault(m_moduleKey, key, fallback, failure, Records::First);
}

// The read for category members, which writeIdList may have spread over several records.
QString DefaultSelectionStore::ReadUserDefaultAll(const QString &key,
                                                  const std::optional<IniPlace> &fallback,
                                                  ReadFailure failure) const
{
    return readUserDefault(m_moduleKey, key, fallback, failure, Records::All);
}

// On failure the output list is left as it was and the reason is dropped; sortedIdList keeps it.
bool SortIdList(const QString &commaList, QStringList &ids)
{
    Result<QStringList> sorted = sortedIdList(commaList);
    if (!sorted)
        return false;
    ids = std::move(sorted).value();
    return true;
}

// An empty list is a failure with an empty message, and one bad item fails the whole list, whereas
// IdSet just skips such items.
Result<QStringList> sortedIdList(const QString &commaList)
{
    if (commaList.isEmpty())
        return Result<QStringList>::failure({});
    const QStringList items = ReadDelimitedText(commaList);
    QList<std::pair<qint32, QString>> keyed;
    keyed.reserve(items.size());
    for (const QString &item : items) {
        bool ok = false;
        const int value = item.toInt(&ok, 10);
        if (!ok)
            return Result<QStringList>::failure(
                QStringLiteral("'%1' is not a valid integer value").arg(item));
        keyed.append({value, item});
    }
    // Sorts by number but keeps the text, and stability leaves equal ids in their given order:
    // "10,9,010" becomes 9, 10, 010. Sorting as text would put 10 before 9.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList ids;
    ids.reserve(keyed.size());
    for (const auto &[value, item] : std::as_const(keyed))
        ids << item;
    return ids;
}

bool ChunkIdList(QStringList &ids)
{
    if (ids.isEmpty())
        return false;
    QStringList pieces;
    // The list of ids is replaced by a list of comma texts. If kIdsPerPiece were 2, the ids 1, 2,
    // 3 would become "1,2" and "3"; mid simply stops at the end for the last piece.
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerPiece)
        pieces << ids.mid(start, kIdsPerPiece).join(u',');
    ids = pieces;
    return true;
}

bool DefaultSelectionStore::SaveDefaultSelection(const QList<qint32> &defaultFundIds,
                                                 const QList<CategoryMembers> &categories,
                                                 const StoredSelection *previous) const
{
    const QString &module = m_moduleKey;
    // Gives false in any case, and first restores as much as the two flags say was replaced,
    // provided the caller passed a previous selection.
    const auto failed = [&](bool defaultsWritten, bool categoriesDeleted) {
        if (previous)
            restoreSelection(module, *previous, defaultsWritten, categoriesDeleted);
        return false;
    };
    // With more than one piece, the first may have been stored before a later one failed, so the
    // old value is then restored. With a single piece, the failed write was the only one.
    if (!writeIdList(module, QStringLiteral("UserDefaultSetPub"), kDefaultFund, defaultFundIds,
                     false))
        return failed(defaultFundIds.size() > kIdsPerPiece, false);
    // An empty list writes nothing, so there would be nothing to put back.
    const bool defaultsWritten = !defaultFundIds.isEmpty();
    // The delete has to come before the category writes: after them it would remove the new
    // records, and without it renamed or dropped categories would stay.
    if (!writeRecord(QStringLiteral("UserDefaultDel"), deleteParams(module), kDeleteCaption))
        return failed(defaultsWritten, false);
    QStringList names;
    for (const CategoryMembers &category : categories) {
        names << category.name;
        if (!writeIdList(module, QStringLiteral("UserDefaultSetEx"), category.name,
                         category.memberIds, true))
            return failed(defaultsWritten, true);
    }
    // The order list is written last, so it names the categories after their members have been
    // stored. A category without members appears here alone.
    if (!writeRecord(QStringLiteral("UserDefaultSetPub"), groupOrderParams(module, names),
                     kWriteCaption))
        return failed(defaultsWritten, true);
    return true;
}
