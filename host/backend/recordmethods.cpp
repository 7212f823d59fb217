// The record life cycle of virtual NAVs ("Tavrel_") and external trades ("Wbjysj_"): the table
// of methods, and the rules every method of a record shares. The kinds' columns and SQL are in
// recordkinds.cpp; lists and single records in recordlists.cpp; edit, delete, confirm, verify
// and undo in recordchanges.cpp; the checks against reminders and prices in recordchecks.cpp.

#include "recordrules.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace records {

// Reads the record's state and at the same time decides whether the user may know of it. A hidden
// record gets the same message as a missing one. The state is filled before the grants are
// checked, so callers must not use it after a negative result.
int loadRecord(Backend &b, CallContext &call, const KindSql &sql, qint64 id, RecordState &state)
{
    SqliteQuery q = b.db.query(sql.state.c_str());
    q.bind(1, id);
    if (!q.next()) {
        if (b.db.hasError())
            return b.dbFail(call);
        return call.fail(QStringLiteral("记录 %1 不存在").arg(id));
    }
    state.accountSet = q.int64(0);
    state.confirmation = int(q.int64(1));
    state.modification = int(q.int64(2));
    state.maker = q.text(3);
    state.hasSecurity = !q.isNull(4);
    state.version = q.int64(5);
    // Three outcomes: nothing when the query failed, a negative number when the user has no
    // access, otherwise the bits of the rights.
    const std::optional<int> grant = b.grantOf(call.userId, state.accountSet);
    if (!grant)
        return b.dbFail(call);
    if (*grant < 0)
        return call.fail(QStringLiteral("记录 %1 不存在").arg(id));
    // A pending version may move the record into another account set: the user must see
    // that one too, or the record is hidden from them.
    if (state.modification != 0) {
        // Asked for every kind of pending change. Finding no pending row is accepted, since there
        // is then no second account set to check; only a database error stops the call.
        SqliteQuery p = b.db.query(sql.pendingAccount.c_str());
        p.bind(1, id);
        if (p.next()) {
            const qint64 pendingSet = p.int64(0);
            if (pendingSet != state.accountSet) {
                const std::optional<int> pendingGrant = b.grantOf(call.userId, pendingSet);
                if (!pendingGrant)
                    return b.dbFail(call);
                if (*pendingGrant < 0)
                    return call.fail(QStringLiteral("记录 %1 不存在").arg(id));
            }
        } else if (b.db.hasError()) {
            return b.dbFail(call);
        }
    }
    return 0;
}

namespace {

// Expects a single right, not a combination: two bits together match no case and give an empty
// name in the message.
const char *rightName(int bit)
{
    switch (bit) {
    case AccountSetRight::Edit:
        return "修改";
    case AccountSetRight::Delete:
        return "删除";
    case AccountSetRight::Verify:
        return "复核";
    case AccountSetRight::Confirm:
        return "确认";
    }
    return "";
}

} // namespace

// The negative grant is tested before the mask because -1 has all its bits set and would otherwise
// pass as holding every right.
int requireRight(Backend &b, CallContext &call, qint64 accountSet, int bit)
{
    const std::optional<int> grant = b.grantOf(call.userId, accountSet);
    if (!grant)
        return b.dbFail(call);
    if (*grant < 0 || (*grant & bit) == 0) {
        return call.fail(QStringLiteral("您没有账套 %1 的%2权限")
                             .arg(accountSet)
                             .arg(QString::fromUtf8(rightName(bit))));
    }
    return 0;
}

// Guards against overwriting someone else's change: the client sends back the version it read, and
// the triggers raise the stored one at every change. If the client read 4 and the record is now at
// 5, the call is refused. A request without l_version is not compared.
int requireVersion(CallContext &call, const RecordState &state)
{
    const QString text = call.params.trimmed(QStringLiteral("l_version"));
    if (text.isEmpty())
        return 0;
    const auto v = parseInteger(text);
    if (!v)
        return call.fail(QStringLiteral("参数 l_version 不是整数"));
    if (*v != state.version)
        return call.fail(QStringLiteral("此记录已被他人修改，请刷新后重新编辑"));
    return 0;
}

int requireId(CallContext &call, qint64 &id)
{
    const auto v = parseInteger(call.params.text(QStringLiteral("l_id")));
    if (!v)
        return call.fail(QStringLiteral("参数 l_id 缺失或不是整数"));
    id = *v;
    return 0;
}

// Names the pending change by its l_xgbz flag. The value 0, for no pending change, gives an empty
// string.
QString modificationName(int flag)
{
    switch (flag) {
    case 1:
        return QStringLiteral("新增");
    case 2:
        return QStringLiteral("修改");
    case 3:
        return QStringLiteral("删除");
    }
    return {};
}

QString confirmationName(int state)
{
    switch (state) {
    case 1:
        return QStringLiteral("未确认");
    case 2:
        return QStringLiteral("确认成功");
    case 3:
        return QStringLiteral("弃用");
    }
    return {};
}

// Lets one bound parameter carry any number of ids while the SQL text stays the same. No ids give
// [], which is a valid empty list and not NULL.
QString jsonIntegers(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace records

namespace {

using namespace records;

using KindOf = const KindSql &(*)();

// A method of the table: `handler` on the records of `kind`, with the handler's own arguments.
template <auto handler, KindOf kind, auto... arguments>
int onKind(Backend &b, CallContext &c)
{
    // Everything but the backend and the call is a template argument, so each instantiation is a
    // plain function that fits the table. The kind is passed as a function and called here, so its
    // SQL is not needed while the table is being initialised.
    return handler(b, c, kind(), arguments...);
}

template <QuoteCheck which>
int check(Backend &b, CallContext &c)
{
    return checkRecords(b, c, which);
}

// The flag at the end is true for the methods that change records (edit, delete, verify, undo,
// confirm) and false for those that only read, so a new entry must set it to match its handler.
// NAVs can be confirmed with two price rules, overwrite or discard, while trades have one method
// without a price rule.
const std::vector<MethodEntry> entries = {
    {"Tavrel_list", onKind<listRecords, tavrelSql>, false},
    {"Tavrel_Item", onKind<itemRecord, tavrelSql>, false},
    {"Tavrel_Edit", onKind<editRecord, tavrelSql, readTavrelEdit>, true},
    {"Tavrel_Del", onKind<deleteRecord, tavrelSql>, true},
    {"Tavrel_Verify", onKind<verifyRecord, tavrelSql, true>, true},
    {"Tavrel_Undo", onKind<undoRecord, tavrelSql>, true},
    {"Tavrel_fgqr", onKind<confirmRecord, tavrelSql, PriceRule::Overwrite>, true},
    {"Tavrel_qyqr", onKind<confirmRecord, tavrelSql, PriceRule::Discard>, true},
    {"Tavrel_History", onKind<historyRecord, tavrelSql>, false},
    {"Tavrel_QueueCount", onKind<queueCount, tavrelSql>, false},
    {"Tavrel_CheckHqtx", check<QuoteCheck::MissingReminder>, false},
    {"Tavrel_CheckHqcz", check<QuoteCheck::ExistingPrice>, false},
    {"Tavrel_CheckHqtxFH", check<QuoteCheck::MissingReminderIfVerified>, false},
    {"Tavrel_CheckHqczFH", check<QuoteCheck::ExistingPriceIfVerified>, false},
    {"Wbjysj_list", onKind<listRecords, wbjysjSql>, false},
    {"Wbjysj_Item", onKind<itemRecord, wbjysjSql>, false},
    {"Wbjysj_Edit", onKind<editRecord, wbjysjSql, readWbjysjEdit>, true},
    {"Wbjysj_Del", onKind<deleteRecord, wbjysjSql>, true},
    {"Wbjysj_Verify", onKind<verifyRecord, wbjysjSql, false>, true},
    {"Wbjysj_Undo", onKind<undoRecord, wbjysjSql>, true},
    {"Wbjysj_History", onKind<historyRecord, wbjysjSql>, false},
    {"Wbjysj_QueueCount", onKind<queueCount, wbjysjSql>, false},
    {"Wbjysj_lsqr", onKind<confirmRecord, wbjysjSql, PriceRule::None>, true},
    {"Tavrel_CheckValue", onKind<checkValue, tavrelSql>, false},
    {"Wbjysj_CheckValue", onKind<checkValue, wbjysjSql>, false},
};

} // namespace

// The reference is to a table that lives as long as the program. It is filled during static
// initialisation, so it must not be asked for from the initialiser of a global in another source
// file, whose order is not fixed.
const std::vector<MethodEntry> &recordMethods()
{
    return entries;
}
