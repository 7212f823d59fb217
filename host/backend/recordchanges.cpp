// Edit, delete, confirm, verify and undo of a record of either kind.

#include "recordrules.h"

namespace records {

namespace {

// Binds an edit statement by position: the id is ?1, the values start at ?2 and the user takes the
// number after the last value. With the seven values of readTavrelEdit the user is ?9, and with
// the nine of readWbjysjEdit it is ?11, so the SQL of each kind must number its parameters to
// match.
void bindAll(SqliteQuery &q, qint64 id, const std::vector<Bound> &values, const QString &user)
{
    q.bind(1, id);
    int index = 2;
    for (const Bound &v : values) {
        // The remaining alternative, std::monostate, stands for an optional field left empty and
        // is stored as Null.
        if (const auto *i = std::get_if<qint64>(&v))
            q.bind(index, *i);
        else if (const auto *s = std::get_if<QString>(&v))
            q.bind(index, *s);
        else
            q.bindNull(index);
        ++index;
    }
    q.bind(index, user);
}

// Numbers a user can type into the dialogs' amount inputs.
constexpr double MaxInputValue = 9999999999.9999;

// Reads an amount as an integer count of its smallest unit, 10 to the power of -scale, so that no
// binary fraction reaches the database. `units` is set on success alone.
int requireAmount(CallContext &call, const char *name, const char *label, int scale, bool positive,
                  qint64 &units)
{
    const QString text = call.params.trimmed(QString::fromLatin1(name));
    const auto v = parseScaledDecimal(text, scale);
    if (!v) {
        return call.fail(QStringLiteral("%1（%2）不是有效的数值或超出范围：%3")
                             .arg(QString::fromUtf8(label), QString::fromLatin1(name), text));
    }
    // Brings the limit to the same unit as the parsed value: at scale 4 it becomes 99999999999999.
    double limit = MaxInputValue;
    for (int i = 0; i < scale; ++i)
        limit *= 10;
    // Zero is refused just for amounts that must be positive; a share balance may be 0.
    if (*v < 0 || (positive && *v == 0) || double(*v) > limit) {
        return call.fail(QStringLiteral("%1应%2且不超过 9999999999.9999")
                             .arg(QString::fromUtf8(label), positive ? QStringLiteral("大于 0")
                                                                     : QStringLiteral("不小于 0")));
    }
    units = *v;
    return 0;
}

/** The account set, security and date of an edit, common to both kinds. */
int readEditKeys(Backend &b, CallContext &call, const char *dateName, const char *dateLabel,
                 std::vector<Bound> &values, qint64 &accountSet)
{
    // Fills `values` with five entries in a fixed order: account set, date, security, security
    // code and short name. The readers append their own fields behind them, and the edit
    // statements depend on that order.
    const ServiceParams &p = call.params;
    const auto set = parseInteger(p.text(QStringLiteral("l_ztbh")));
    if (!set)
        return call.fail(QStringLiteral("请选择账套"));
    {
        SqliteQuery q = b.db.query("SELECT l_ztlx FROM account_sets WHERE l_id = ?1");
        q.bind(1, *set);
        const bool found = q.next();
        // Three outcomes share this variable: no value for a database failure, a negative number
        // for a set that is absent or not open to the user, and otherwise the rights. The two
        // negative cases get the same message, so the answer does not tell them apart.
        const std::optional<int> grant = found ? b.grantOf(call.userId, *set) : -1;
        if (!grant || b.db.hasError())
            return b.dbFail(call);
        if (*grant < 0)
            return call.fail(QStringLiteral("账套 %1 不存在").arg(*set));
        // Kind 3 groups other account sets, so no record may be placed in it.
        if (q.int64(0) == 3)
            return call.fail(QStringLiteral("账套 %1 是账套组，不能记录数据").arg(*set));
    }
    const auto date = parseDate(p.text(QString::fromLatin1(dateName)));
    if (!date)
        return call.fail(QStringLiteral("%1无效").arg(QString::fromUtf8(dateLabel)));
    const auto security = parseInteger(p.text(QStringLiteral("l_zqnm")));
    if (!security)
        return call.fail(QStringLiteral("请选择证券代码"));
    // Code and short name come from the securities table and not from the call, so the copy kept
    // in the record agrees with the chosen security.
    SqliteQuery q = b.db.query("SELECT vc_zqdm, vc_zqjc FROM securities WHERE l_zqnm = ?1");
    q.bind(1, *security);
    if (!q.next())
        return call.fail(QStringLiteral("证券 %1 不存在").arg(*security));
    accountSet = *set;
    values = {*set, date->toString(Qt::ISODate), *security, q.text(0), q.text(1)};
    return 0;
}

/** The record of the call, for a change that needs the right `bit` on its account set;
    negative (message set) when the record is absent or hidden or the right missing. */
int loadForChange(Backend &b, CallContext &call, const KindSql &sql, int bit, qint64 &id,
                  RecordState &state)
{
    // The order matters: the id is needed to load the record, and the record supplies the account
    // set whose rights are tested.
    if (requireId(call, id) < 0 || loadRecord(b, call, sql, id, state) < 0
        || requireRight(b, call, state.accountSet, bit) < 0)
        return -1;
    return 0;
}

/** Logs an action on a record with the record's stored fields as they stand now (its row, or
    its pending version). */
bool logWithValues(Backend &b, const KindSql &sql, qint64 id, const char *action,
                   const QString &user, bool pending, const QString &note = {},
                   const QString &reason = {})
{
    // Reads the values at the moment of the call, so it has to run after the change it logs. A
    // failed read makes it return false, and no entry is written without its values.
    const std::optional<QString> values = recordValues(b, sql, id, pending);
    return values && b.log(sql.kind.c_str(), id, action, user, note, reason, *values);
}

} // namespace

// Gives the record's fields as one text, from the pending version or the one in force. An absent
// version gives an empty string and a database failure gives no value, so callers can log the
// first and must stop on the second.
std::optional<QString> recordValues(Backend &b, const KindSql &sql, qint64 id, bool pending)
{
    SqliteQuery q = b.db.query(pending ? sql.valuesPending.c_str() : sql.valuesInForce.c_str());
    q.bind(1, id);
    if (q.next())
        return q.text(0);
    if (b.db.hasError())
        return std::nullopt;
    return QString();
}

// Appends the value and the share balance to the five common entries, which makes seven.
int readTavrelEdit(Backend &b, CallContext &call, std::vector<Bound> &values, qint64 &accountSet)
{
    if (readEditKeys(b, call, "d_hqrq", "行情日期", values, accountSet) < 0)
        return -1;
    qint64 nav = 0, shares = 0;
    if (requireAmount(call, "en_xnjz", "虚拟净值", Scale::Nav, true, nav) < 0)
        return -1;
    // An empty balance is stored as Null, which is not the same as 0; the entry is still pushed so
    // that the count of values stays at seven.
    if (call.params.trimmed(QStringLiteral("en_feye")).isEmpty()) {
        values.push_back(nav);
        values.push_back(std::monostate{});
        return 0;
    }
    if (requireAmount(call, "en_feye", "份额余额", Scale::NavShares, false, shares) < 0)
        return -1;
    values.push_back(nav);
    values.push_back(shares);
    return 0;
}

// Appends type, amount, quantity and share balance to the five common entries, which makes nine.
// As in readTavrelEdit, an empty balance keeps its place as Null.
int readWbjysjEdit(Backend &b, CallContext &call, std::vector<Bound> &values, qint64 &accountSet)
{
    if (readEditKeys(b, call, "d_qrrq", "确认日期", values, accountSet) < 0)
        return -1;
    const auto type = parseInteger(call.params.text(QStringLiteral("l_jylx")));
    if (!type || *type < 1 || *type > 3)
        return call.fail(QStringLiteral("交易类型应为 1 申购、2 赎回或 3 分红"));
    qint64 amount = 0, quantity = 0, shares = 0;
    if (requireAmount(call, "en_je", "金额", Scale::Amount, true, amount) < 0
        || requireAmount(call, "l_sl", "数量", Scale::Quantity, true, quantity) < 0)
        return -1;
    values.push_back(*type);
    values.push_back(amount);
    values.push_back(quantity);
    if (call.params.trimmed(QStringLiteral("en_feye")).isEmpty()) {
        values.push_back(std::monostate{});
        return 0;
    }
    if (requireAmount(call, "en_feye", "份额余额", Scale::TradeShares, false, shares) < 0)
        return -1;
    values.push_back(shares);
    return 0;
}

// Changes an unconfirmed record, either directly or as a pending version that waits for another
// user. The state checks come before the new values are read, and nothing is written until both
// have passed. `readValues` supplies the part that differs between the kinds.
int editRecord(Backend &b, CallContext &call, const KindSql &sql, EditReader readValues)
{
    qint64 id = 0;
    RecordState state;
    if (loadForChange(b, call, sql, AccountSetRight::Edit, id, state) < 0
        || requireVersion(call, state) < 0)
        return -1;
    if (state.confirmation != 1) {
        return call.fail(QStringLiteral("记录%1，只能修改未确认的记录")
                             .arg(confirmationName(state.confirmation)));
    }
    const std::optional<bool> verificationRead = b.verificationRequired();
    if (!verificationRead)
        return b.dbFail(call);
    const bool verification = *verificationRead;
    // Modification 1 is a pending addition, 2 a pending edit and 3 a pending deletion; 0 means
    // that nothing is pending.
    if (state.modification == 3)
        return call.fail(QStringLiteral("记录已申请删除，待复核或撤销后才能修改"));
    // A change may still be pending from a time when verification was required. Editing the row
    // directly would then be undone when that older version is applied, so it must be settled
    // first.
    if (!verification && state.modification != 0)
        return call.fail(QStringLiteral("记录有待复核的%1，请先复核或撤销")
                             .arg(modificationName(state.modification)));

    std::vector<Bound> values;
    qint64 newAccountSet = 0;
    if (readValues(b, call, values, newAccountSet) < 0)
        return -1;
    // Moving a record takes the edit right on both account sets: the old one was tested while
    // loading, the new one is tested here.
    if (newAccountSet != state.accountSet
        && requireRight(b, call, newAccountSet, AccountSetRight::Edit) < 0)
        return -1;

    // A pending addition has no version in force: it is changed where it stands.
    const bool inPlace = !verification || state.modification == 1;
    if (inPlace) {
        SqliteQuery q = b.db.query(sql.editInForce.c_str());
        bindAll(q, id, values, call.userText);
        if (!q.exec())
            return b.dbFail(call);
    } else {
        // The version in force stays as it is. The new values go into the pending version, and the
        // record is marked with modification 2 and the user who made the change.
        SqliteQuery q = b.db.query(sql.editPending.c_str());
        bindAll(q, id, values, call.userText);
        if (!q.exec()
            || !b.db.query(sql.markPending.c_str())
                    .bind(1, id)
                    .bind(2, 2)
                    .bind(3, call.userText)
                    .exec())
            return b.dbFail(call);
    }
    // Logs the version that was just written, which is the pending one unless the edit was made in
    // place.
    if (!logWithValues(b, sql, id, inPlace ? "edit" : "edit-pending", call.userText, !inPlace))
        return b.dbFail(call);
    return 0;
}

// Removes a record at once, or marks it for deletion when verification is required. Confirmation 2
// blocks this, while an unconfirmed record or a discarded one, state 3, may go.
int deleteRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    RecordState state;
    if (loadForChange(b, call, sql, AccountSetRight::Delete, id, state) < 0)
        return -1;
    if (state.confirmation == 2)
        return call.fail(QStringLiteral("记录已确认成功，不能删除"));
    if (state.modification != 0)
        return call.fail(QStringLiteral("记录有待复核的%1，请先复核或撤销")
                             .arg(modificationName(state.modification)));
    const std::optional<bool> verification = b.verificationRequired();
    if (!verification)
        return b.dbFail(call);
    // The row stays in place with a pending copy marked 3, until verifyRecord removes both or
    // undoRecord drops the copy.
    if (*verification) {
        if (!b.db.query(sql.copyToPending.c_str()).bind(1, id).bind(2, 3).exec()
            || !b.db.query(sql.markPending.c_str())
                    .bind(1, id)
                    .bind(2, 3)
                    .bind(3, call.userText)
                    .exec()
            || !logWithValues(b, sql, id, "delete-pending", call.userText, true))
            return b.dbFail(call);
        return 0;
    }
    // A deletion keeps the version it removed, so that the history still names its account set.
    const std::optional<QString> removed = recordValues(b, sql, id, false);
    // The values were read before the row goes; afterwards recordValues would find nothing to log.
    if (!removed || !b.db.query(sql.remove.c_str()).bind(1, id).exec()
        || !b.log(sql.kind.c_str(), id, "delete", call.userText, {}, {}, *removed))
        return b.dbFail(call);
    return 0;
}

namespace {

/** Writes the record's value into the valuation prices, replacing a price already there. */
bool writePrice(Backend &b, qint64 id, const QString &user)
{
    // Copies the price inside the database from the row in force, so a pending version has to be
    // applied first. A record without a security selects no row and the statement still succeeds,
    // which is why callers test hasSecurity beforehand. Account set, security and date identify
    // the price that is replaced.
    return b.db
        .query("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj, l_tavrel, vc_user, "
               "d_time) SELECT l_ztbh, l_zqnm, d_hqrq, en_xnjz, l_id, ?2, " SQL_NOW
               " FROM tavrel WHERE l_id = ?1 AND l_zqnm IS NOT NULL "
               "ON CONFLICT (l_ztbh, l_zqnm, d_hqrq) DO UPDATE SET en_spj = excluded.en_spj, "
               "l_tavrel = excluded.l_tavrel, vc_user = excluded.vc_user, "
               "d_time = excluded.d_time")
        .bind(1, id)
        .bind(2, user)
        .exec();
}

/** The reason the call gives for confirming or verifying the record, kept in the log when the
    checks are on for it; negative (message set) when the version it puts in force breaches the
    excess band and the call gives no reason. */
int requireReason(Backend &b, CallContext &call, const KindSql &sql, qint64 id, QString &reason)
{
    reason.clear();
    checks::ParamTable params;
    if (!params.load(b.db))
        return b.dbFail(call);
    // Separates a failed check from one that gives no verdict, since both come back as an empty
    // optional.
    bool ok = true;
    const std::optional<checks::Verdict> verdict = recordVerdict(b, sql, id, params, ok);
    if (!ok)
        return b.dbFail(call);
    if (!verdict)
        return 0;
    reason = call.params.trimmed(QStringLiteral("vc_reason"));
    // Below level 2 a reason is optional, but one that was given is still passed on to the log.
    if (verdict->level >= 2 && reason.isEmpty())
        return call.fail(QStringLiteral("记录超出变动阈值，须填写原因"));
    return 0;
}

/** What a confirmation taking the record's value into the prices finds there: "覆盖估值价 …"
    naming the price it replaces, or "写入估值价"; nothing when the database could not tell. */
std::optional<QString> priceNote(Backend &b, qint64 id)
{
    // Prices are held in units of 0.000000001. For 1234500000 printf gives "1.234500000" and the
    // inner rtrim leaves "1.2345". For 2000000000 the inner one leaves "2." and the outer one
    // removes the point. The zeros of a whole number such as 10 survive because trimming stops at
    // the point.
    SqliteQuery q = b.db.query(
        "SELECT rtrim(rtrim(printf('%d.%09d', v.en_spj / 1000000000, v.en_spj % 1000000000), "
        "'0'), '.') FROM tavrel t JOIN valuation_prices v ON v.l_ztbh = t.l_ztbh "
        "AND v.l_zqnm = t.l_zqnm AND v.d_hqrq = t.d_hqrq WHERE t.l_id = ?1");
    q.bind(1, id);
    if (q.next()) {
        return QStringLiteral("覆盖估值价 %1").arg(q.text(0));
    }
    if (b.db.hasError())
        return std::nullopt;
    return QStringLiteral("写入估值价");
}

} // namespace

// Settles an unconfirmed record that has no pending change. The rule decides whether its value is
// written to the prices and whether it ends as confirmed or discarded; the checks, the price, the
// new state and the log entry follow in that order.
int confirmRecord(Backend &b, CallContext &call, const KindSql &sql, PriceRule rule)
{
    qint64 id = 0;
    RecordState state;
    if (loadForChange(b, call, sql, AccountSetRight::Confirm, id, state) < 0)
        return -1;
    if (state.confirmation != 1)
        return call.fail(QStringLiteral("记录%1，只能确认未确认的记录")
                             .arg(confirmationName(state.confirmation)));
    if (state.modification != 0)
        return call.fail(QStringLiteral("记录有待复核的%1，复核后才能确认")
                             .arg(modificationName(state.modification)));
    if (rule == PriceRule::Overwrite && !state.hasSecurity)
        return call.fail(QStringLiteral("记录没有对应的证券，不能写入估值价"));
    QString reason;
    if (requireReason(b, call, sql, id, reason) < 0)
        return -1;
    std::optional<QString> note = QString();
    // The note must be taken before the price is written, or it would name the new price as the
    // one replaced. The short-circuit also skips the write when the note could not be read.
    if (rule == PriceRule::Overwrite
        && (!(note = priceNote(b, id)) || !writePrice(b, id, call.userText)))
        return b.dbFail(call);
    // A discarded record ends in state 3; the other rules lead to 2, confirmed.
    const int newState = rule == PriceRule::Discard ? 3 : 2;
    if (!b.db.query(sql.confirmed.c_str())
             .bind(1, id)
             .bind(2, newState)
             .bind(3, call.userText)
             .exec()
        || !logWithValues(b, sql, id, rule == PriceRule::Discard ? "discard" : "confirm",
                          call.userText, false, *note, reason))
        return b.dbFail(call);
    return 0;
}

// Puts a pending change in force and settles the record in the same step. A pending deletion takes
// a short path of its own; additions and edits go through the price choice, the reason check and
// the confirmation. Nothing is written until the checks of the chosen path have passed.
int verifyRecord(Backend &b, CallContext &call, const KindSql &sql, bool withPrices)
{
    qint64 id = 0;
    RecordState state;
    if (loadForChange(b, call, sql, AccountSetRight::Verify, id, state) < 0
        || requireVersion(call, state) < 0)
        return -1;
    if (state.modification == 0)
        return call.fail(QStringLiteral("记录没有待复核的变更"));
    // Four eyes: nobody who made any part of the pending change verifies it.
    const std::optional<bool> made = b.madePendingChange(sql.kind.c_str(), id, call.userText);
    if (!made)
        return b.dbFail(call);
    if (*made)
        return call.fail(QStringLiteral("不能复核自己的修改，请由其他用户复核"));

    // A deletion needs no price choice and no reason. The values are read before both versions go,
    // and the log entry carries the maker as its note, so it names the user who asked as well as
    // the one who verified.
    if (state.modification == 3) {
        const std::optional<QString> removed = recordValues(b, sql, id, false);
        if (!removed || !b.db.query(sql.dropPending.c_str()).bind(1, id).exec()
            || !b.db.query(sql.remove.c_str()).bind(1, id).exec()
            || !b.log(sql.kind.c_str(), id, "verify-delete", call.userText, state.maker, {},
                      *removed))
            return b.dbFail(call);
        return 0;
    }

    if (state.confirmation != 1)
        return call.fail(
            QStringLiteral("记录%1，不能复核").arg(confirmationName(state.confirmation)));
    // Stays true for a kind without prices, which therefore ends in state 2.
    bool takePrice = true;
    if (withPrices) {
        const QString flag = call.params.trimmed(QStringLiteral("l_qrbfg"));
        // A missing flag is refused like a wrong one, so the choice between discarding and
        // overwriting is never assumed.
        if (flag != QLatin1String("0") && flag != QLatin1String("1"))
            return call.fail(QStringLiteral("参数 l_qrbfg 应为 0（弃用）或 1（覆盖）"));
        takePrice = flag == QLatin1String("1");
    }
    // The change is verified against the version that will be in force.
    if (state.modification == 2) {
        // The loaded state describes the version in force, but an edit may have changed the
        // account set or the security. Both are read from the pending version: a move from set 3
        // to set 8 needs the verify right on each, and the price test below must see the new
        // security.
        SqliteQuery q = b.db.query(sql.pendingAccount.c_str());
        q.bind(1, id);
        if (!q.next())
            return b.db.hasError() ? b.dbFail(call)
                                   : call.fail(QStringLiteral("记录的待复核版本不存在"));
        const qint64 pendingSet = q.int64(0);
        state.hasSecurity = !q.isNull(1);
        if (pendingSet != state.accountSet
            && requireRight(b, call, pendingSet, AccountSetRight::Verify) < 0)
            return -1;
    }
    if (withPrices && takePrice && !state.hasSecurity)
        return call.fail(QStringLiteral("记录没有对应的证券，不能写入估值价"));
    QString reason;
    if (requireReason(b, call, sql, id, reason) < 0)
        return -1;

    // The pending version is applied before it is dropped, and both happen before writePrice,
    // which reads the row in force. An addition already stands in that row, so it skips this step.
    if (state.modification == 2
        && (!b.db.query(sql.applyPending.c_str()).bind(1, id).exec()
            || !b.db.query(sql.dropPending.c_str()).bind(1, id).exec()))
        return b.dbFail(call);
    if (withPrices && takePrice && !writePrice(b, id, call.userText))
        return b.dbFail(call);
    const int newState = takePrice ? 2 : 3;
    // The parameters are the user as ?2 and the state as ?3, the reverse of the `confirmed`
    // statement.
    if (!b.db.query(sql.verified.c_str())
             .bind(1, id)
             .bind(2, call.userText)
             .bind(3, newState)
             .exec()
        || !logWithValues(b, sql, id, takePrice ? "verify-confirm" : "verify-discard",
                          call.userText, false, state.maker, reason))
        return b.dbFail(call);
    return 0;
}

// Withdraws a pending change. It asks for the edit right on the record's account set and does not
// compare the user with the maker, so another editor may withdraw the change too.
int undoRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    RecordState state;
    if (loadForChange(b, call, sql, AccountSetRight::Edit, id, state) < 0
        || requireVersion(call, state) < 0)
        return -1;
    if (state.modification == 0)
        return call.fail(QStringLiteral("记录没有可撤销的修改"));
    const QString reason = call.params.trimmed(QStringLiteral("vc_reason"));
    if (reason.size() > MaxReasonLength)
        return call.fail(QStringLiteral("撤销原因不能超过 %1 个字").arg(MaxReasonLength));
    // The setting is looked up for the record's own account set; a value of 1 makes the reason
    // mandatory.
    const std::optional<QString> mandatory = b.sysParam(state.accountSet, UndoReasonParameter);
    if (!mandatory)
        return b.dbFail(call);
    if (reason.isEmpty() && *mandatory == QLatin1String("1"))
        return call.fail(QStringLiteral("撤销须填写原因"));
    bool ok;
    // A pending addition is the row itself, so undoing it removes the record. For an edit or a
    // deletion the version in force was never altered: restoreMaker runs on the record and the
    // pending version is dropped.
    if (state.modification == 1) {
        ok = b.db.query(sql.remove.c_str()).bind(1, id).exec();
    } else {
        ok = b.db.query(sql.restoreMaker.c_str()).bind(1, id).exec()
             && b.db.query(sql.dropPending.c_str()).bind(1, id).exec();
    }
    // After the undo of an addition nothing is stored: the entry keeps no values.
    if (!ok
        || !logWithValues(b, sql, id, "undo", call.userText, false,
                          modificationName(state.modification), reason))
        return b.dbFail(call);
    return 0;
}

} // namespace records
