// The record life cycle of virtual NAVs ("Tavrel_") and external trades ("Wbjysj_"): lists,
// single records with both versions, edit, delete, confirm, verify, undo, and the checks
// against missing-quote reminders and existing valuation prices.

#include "backendcontext.h"

#include "xmlrecordset.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <variant>

#define SQL_NOW "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')"

namespace {

/** The SQL of one record kind; both kinds share the life cycle, not the columns. */
struct KindSql
{
    const char *kind;           // name in the operation log
    const char *state;          // ?1 l_id -> l_ztbh, l_qrzt, l_xgbz, vc_maker, l_zqnm
    const char *pendingAccount; // ?1 l_id -> l_ztbh, l_zqnm of the pending version
    const char *list;
    const char *item;
    const char *editInForce;   // ?1 l_id, version values, then the maker
    const char *editPending;   // the same, into the pending version
    const char *copyToPending; // ?1 l_id, ?2 l_xgbz
    const char *markPending;   // ?1 l_id, ?2 l_xgbz, ?3 maker
    const char *applyPending;  // ?1 l_id
    const char *restoreMaker;  // ?1 l_id
    const char *dropPending;   // ?1 l_id
    const char *remove;        // ?1 l_id
    const char *verified;      // ?1 l_id, ?2 checker, ?3 new l_qrzt
    const char *confirmed;     // ?1 l_id, ?2 new l_qrzt, ?3 user
    std::vector<FieldDef> fields;
};

const KindSql &tavrelSql()
{
    static const KindSql sql{
        .kind = "tavrel",
        .state = R"sql(
SELECT l_ztbh, l_qrzt, l_xgbz, vc_maker, l_zqnm FROM tavrel WHERE l_id = ?1)sql",
        .pendingAccount = "SELECT l_ztbh, l_zqnm FROM tavrel_pending WHERE l_id = ?1",
        .list = R"sql(SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_hqrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc,
    t.en_xnjz, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc, t.en_feye,
    t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify, t.vc_maker, t.vc_maker0, t.d_check,
    t.vc_fhr, t.l_xgbz
FROM tavrel t JOIN account_sets a ON a.l_id = t.l_ztbh
WHERE t.l_ztbh IN (SELECT value FROM json_each(?1)) AND t.d_hqrq BETWEEN ?2 AND ?3
    AND (?4 IS NULL OR t.l_qrzt = ?4)
    AND (?5 IS NULL OR t.vc_wbjjzh LIKE ?5 ESCAPE '\')
    AND (?6 IS NULL OR t.vc_wbkhmc LIKE ?6 ESCAPE '\')
    AND (?7 IS NULL OR t.vc_wbjjdm LIKE ?7 ESCAPE '\')
    AND (?8 IS NULL OR t.vc_wbjjmc LIKE ?8 ESCAPE '\')
    AND (?9 IS NULL OR t.vc_zqdm LIKE ?9 ESCAPE '\')
    AND (?10 IS NULL OR t.vc_zqjc LIKE ?10 ESCAPE '\')
    AND (?11 IS NULL OR t.vc_maker IN (SELECT value FROM json_each(?11))
         OR (?12 = 1 AND coalesce(t.vc_maker, '') = ''))
ORDER BY t.l_ztbh, t.d_hqrq, t.l_id)sql",
        .item = R"sql(SELECT t.l_id, p.l_ztbh, a.vc_name, p.d_hqrq, p.l_zqnm, p.vc_zqdm, p.vc_zqjc,
    p.en_xnjz, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc, p.en_feye,
    t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify, t.vc_maker, t.vc_maker0, t.d_check,
    t.vc_fhr, t.l_xgbz, 1 AS ord
FROM tavrel t JOIN tavrel_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
JOIN account_sets a ON a.l_id = p.l_ztbh
WHERE t.l_id = ?1 AND ?2 = 1
UNION ALL
SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_hqrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc,
    t.en_xnjz, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc, t.en_feye,
    t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, p.d_modify_prev, p.vc_maker_prev, t.vc_maker0,
    t.d_check, t.vc_fhr, 0, 2
FROM tavrel t JOIN tavrel_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
JOIN account_sets a ON a.l_id = t.l_ztbh
WHERE t.l_id = ?1 AND ?2 = 1
UNION ALL
SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_hqrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc,
    t.en_xnjz, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc, t.en_feye,
    t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify, t.vc_maker, t.vc_maker0,
    t.d_check, t.vc_fhr, t.l_xgbz, 1
FROM tavrel t JOIN account_sets a ON a.l_id = t.l_ztbh
WHERE t.l_id = ?1 AND NOT (?2 = 1 AND EXISTS (SELECT 1 FROM tavrel_pending p
    WHERE p.l_id = t.l_id AND p.l_xgbz = 2))
ORDER BY ord)sql",
        .editInForce = R"sql(
UPDATE tavrel SET l_ztbh = ?2, d_hqrq = ?3, l_zqnm = ?4, vc_zqdm = ?5, vc_zqjc = ?6, en_xnjz =
?7, en_feye = ?8, vc_maker = ?9, vc_maker0 = ?9, d_modify = strftime('%Y-%m-%dT%H:%M:%S', 'now',
'localtime') WHERE l_id = ?1)sql",
        .editPending = R"sql(
INSERT INTO tavrel_pending (l_id, l_xgbz, l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz,
en_feye, vc_maker_prev, d_modify_prev) SELECT ?1, 2, ?2, ?3, ?4, ?5, ?6, ?7, ?8, vc_maker,
d_modify FROM tavrel WHERE l_id = ?1 ON CONFLICT (l_id) DO UPDATE SET l_ztbh = excluded.l_ztbh,
d_hqrq = excluded.d_hqrq, l_zqnm = excluded.l_zqnm, vc_zqdm = excluded.vc_zqdm, vc_zqjc =
excluded.vc_zqjc, en_xnjz = excluded.en_xnjz, en_feye = excluded.en_feye)sql",
        .copyToPending = R"sql(
INSERT INTO tavrel_pending (l_id, l_xgbz, l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz,
en_feye, vc_maker_prev, d_modify_prev) SELECT l_id, ?2, l_ztbh, d_hqrq, l_zqnm, vc_zqdm,
vc_zqjc, en_xnjz, en_feye, vc_maker, d_modify FROM tavrel WHERE l_id = ?1)sql",
        .markPending = R"sql(
UPDATE tavrel SET l_xgbz = ?2, vc_maker = ?3, d_modify = strftime('%Y-%m-%dT%H:%M:%S', 'now',
'localtime') WHERE l_id = ?1)sql",
        .applyPending = R"sql(
UPDATE tavrel SET (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, en_feye) = (SELECT l_ztbh,
d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, en_feye FROM tavrel_pending p WHERE p.l_id =
tavrel.l_id) WHERE l_id = ?1)sql",
        .restoreMaker = R"sql(
UPDATE tavrel SET l_xgbz = 0, (vc_maker, d_modify) = (SELECT vc_maker_prev, d_modify_prev FROM
tavrel_pending p WHERE p.l_id = tavrel.l_id) WHERE l_id = ?1)sql",
        .dropPending = "DELETE FROM tavrel_pending WHERE l_id = ?1",
        .remove = "DELETE FROM tavrel WHERE l_id = ?1",
        .verified = R"sql(
UPDATE tavrel SET l_xgbz = 0, vc_maker0 = vc_maker, vc_fhr = ?2, d_check =
strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), l_qrzt = ?3, vc_qrr = ?2, d_qrsj =
strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE l_id = ?1)sql",
        .confirmed = R"sql(
UPDATE tavrel SET l_qrzt = ?2, vc_qrr = ?3, d_qrsj = strftime('%Y-%m-%dT%H:%M:%S', 'now',
'localtime') WHERE l_id = ?1)sql",
        .fields = {
            intField("l_id", false),     intField("l_ztbh"),
            textField("vc_name", 200),   dateTimeField("d_hqrq"),
            intField("l_zqnm"),          textField("vc_zqdm", 40),
            textField("vc_zqjc", 100),   decimalField("en_xnjz", Scale::Nav),
            intField("l_qrzt"),          textField("vc_wbjjzh", 200),
            textField("vc_wbkhmc", 200), textField("vc_wbjjdm", 200),
            textField("vc_wbjjmc", 200), decimalField("en_feye", Scale::NavShares),
            textField("vc_glyjbh", 100), textField("vc_wjmc", 200),
            dateTimeField("d_qrsj"),     textField("vc_qrr", 20),
            dateTimeField("d_modify"),   textField("vc_maker", 20),
            textField("vc_maker0", 20),  dateTimeField("d_check"),
            textField("vc_fhr", 20),     intField("l_xgbz"),
        },
    };
    return sql;
}

const KindSql &wbjysjSql()
{
    static const KindSql sql{
        .kind = "wbjysj",
        .state = R"sql(
SELECT l_ztbh, l_qrzt, l_xgbz, vc_maker, l_zqnm FROM wbjysj WHERE l_id = ?1)sql",
        .pendingAccount = "SELECT l_ztbh, l_zqnm FROM wbjysj_pending WHERE l_id = ?1",
        .list = R"sql(SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_qrrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc,
    t.l_jylx, t.en_je, t.l_sl, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc,
    t.d_sqrq, t.en_yjbc, t.en_feye, t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify,
    t.vc_maker, t.vc_maker0, t.d_check, t.vc_fhr, t.l_xgbz
FROM wbjysj t JOIN account_sets a ON a.l_id = t.l_ztbh
WHERE t.l_ztbh IN (SELECT value FROM json_each(?1)) AND t.d_qrrq BETWEEN ?2 AND ?3
    AND (?4 IS NULL OR t.l_qrzt = ?4)
    AND (?5 IS NULL OR t.vc_wbjjzh LIKE ?5 ESCAPE '\')
    AND (?6 IS NULL OR t.vc_wbkhmc LIKE ?6 ESCAPE '\')
    AND (?7 IS NULL OR t.vc_wbjjdm LIKE ?7 ESCAPE '\')
    AND (?8 IS NULL OR t.vc_wbjjmc LIKE ?8 ESCAPE '\')
    AND (?9 IS NULL OR t.vc_zqdm LIKE ?9 ESCAPE '\')
    AND (?10 IS NULL OR t.vc_zqjc LIKE ?10 ESCAPE '\')
    AND (?11 IS NULL OR t.vc_maker IN (SELECT value FROM json_each(?11))
         OR (?12 = 1 AND coalesce(t.vc_maker, '') = ''))
ORDER BY t.l_ztbh, t.d_qrrq, t.l_id)sql",
        .item = R"sql(SELECT t.l_id, p.l_ztbh, a.vc_name, p.d_qrrq, p.l_zqnm, p.vc_zqdm, p.vc_zqjc,
    p.l_jylx, p.en_je, p.l_sl, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc,
    t.d_sqrq, t.en_yjbc, p.en_feye, t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify,
    t.vc_maker, t.vc_maker0, t.d_check, t.vc_fhr, t.l_xgbz, 1 AS ord
FROM wbjysj t JOIN wbjysj_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
JOIN account_sets a ON a.l_id = p.l_ztbh
WHERE t.l_id = ?1 AND ?2 = 1
UNION ALL
SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_qrrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc,
    t.l_jylx, t.en_je, t.l_sl, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc,
    t.d_sqrq, t.en_yjbc, t.en_feye, t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr,
    p.d_modify_prev, p.vc_maker_prev, t.vc_maker0, t.d_check, t.vc_fhr, 0, 2
FROM wbjysj t JOIN wbjysj_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
JOIN account_sets a ON a.l_id = t.l_ztbh
WHERE t.l_id = ?1 AND ?2 = 1
UNION ALL
SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_qrrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc,
    t.l_jylx, t.en_je, t.l_sl, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc,
    t.d_sqrq, t.en_yjbc, t.en_feye, t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify,
    t.vc_maker, t.vc_maker0, t.d_check, t.vc_fhr, t.l_xgbz, 1
FROM wbjysj t JOIN account_sets a ON a.l_id = t.l_ztbh
WHERE t.l_id = ?1 AND NOT (?2 = 1 AND EXISTS (SELECT 1 FROM wbjysj_pending p
    WHERE p.l_id = t.l_id AND p.l_xgbz = 2))
ORDER BY ord)sql",
        .editInForce = R"sql(
UPDATE wbjysj SET l_ztbh = ?2, d_qrrq = ?3, l_zqnm = ?4, vc_zqdm = ?5, vc_zqjc = ?6, l_jylx =
?7, en_je = ?8, l_sl = ?9, en_feye = ?10, vc_maker = ?11, vc_maker0 = ?11, d_modify =
strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE l_id = ?1)sql",
        .editPending = R"sql(
INSERT INTO wbjysj_pending (l_id, l_xgbz, l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc, l_jylx,
en_je, l_sl, en_feye, vc_maker_prev, d_modify_prev) SELECT ?1, 2, ?2, ?3, ?4, ?5, ?6, ?7, ?8,
?9, ?10, vc_maker, d_modify FROM wbjysj WHERE l_id = ?1 ON CONFLICT (l_id) DO UPDATE SET l_ztbh
= excluded.l_ztbh, d_qrrq = excluded.d_qrrq, l_zqnm = excluded.l_zqnm, vc_zqdm =
excluded.vc_zqdm, vc_zqjc = excluded.vc_zqjc, l_jylx = excluded.l_jylx, en_je = excluded.en_je,
l_sl = excluded.l_sl, en_feye = excluded.en_feye)sql",
        .copyToPending = R"sql(
INSERT INTO wbjysj_pending (l_id, l_xgbz, l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc, l_jylx,
en_je, l_sl, en_feye, vc_maker_prev, d_modify_prev) SELECT l_id, ?2, l_ztbh, d_qrrq, l_zqnm,
vc_zqdm, vc_zqjc, l_jylx, en_je, l_sl, en_feye, vc_maker, d_modify FROM wbjysj WHERE l_id = ?1)sql",
        .markPending = R"sql(
UPDATE wbjysj SET l_xgbz = ?2, vc_maker = ?3, d_modify = strftime('%Y-%m-%dT%H:%M:%S', 'now',
'localtime') WHERE l_id = ?1)sql",
        .applyPending = R"sql(
UPDATE wbjysj SET (l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc, l_jylx, en_je, l_sl, en_feye) =
(SELECT l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc, l_jylx, en_je, l_sl, en_feye FROM
wbjysj_pending p WHERE p.l_id = wbjysj.l_id) WHERE l_id = ?1)sql",
        .restoreMaker = R"sql(
UPDATE wbjysj SET l_xgbz = 0, (vc_maker, d_modify) = (SELECT vc_maker_prev, d_modify_prev FROM
wbjysj_pending p WHERE p.l_id = wbjysj.l_id) WHERE l_id = ?1)sql",
        .dropPending = "DELETE FROM wbjysj_pending WHERE l_id = ?1",
        .remove = "DELETE FROM wbjysj WHERE l_id = ?1",
        .verified = R"sql(
UPDATE wbjysj SET l_xgbz = 0, vc_maker0 = vc_maker, vc_fhr = ?2, d_check =
strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), l_qrzt = ?3, vc_qrr = ?2, d_qrsj =
strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE l_id = ?1)sql",
        .confirmed = R"sql(
UPDATE wbjysj SET l_qrzt = ?2, vc_qrr = ?3, d_qrsj = strftime('%Y-%m-%dT%H:%M:%S', 'now',
'localtime') WHERE l_id = ?1)sql",
        .fields = {
            intField("l_id", false),
            intField("l_ztbh"),
            textField("vc_name", 200),
            dateTimeField("d_qrrq"),
            intField("l_zqnm"),
            textField("vc_zqdm", 40),
            textField("vc_zqjc", 100),
            intField("l_jylx"),
            decimalField("en_je", Scale::Amount),
            decimalField("l_sl", Scale::Quantity),
            intField("l_qrzt"),
            textField("vc_wbjjzh", 200),
            textField("vc_wbkhmc", 200),
            textField("vc_wbjjdm", 200),
            textField("vc_wbjjmc", 200),
            dateTimeField("d_sqrq"),
            decimalField("en_yjbc", Scale::Fee),
            decimalField("en_feye", Scale::TradeShares),
            textField("vc_glyjbh", 100),
            textField("vc_wjmc", 200),
            dateTimeField("d_qrsj"),
            textField("vc_qrr", 20),
            dateTimeField("d_modify"),
            textField("vc_maker", 20),
            textField("vc_maker0", 20),
            dateTimeField("d_check"),
            textField("vc_fhr", 20),
            intField("l_xgbz"),
        },
    };
    return sql;
}

/** The state of a record as the rules need it. */
struct RecordState
{
    qint64 accountSet = 0;
    int confirmation = 0; // l_qrzt
    int modification = 0; // l_xgbz
    QString maker;
    bool hasSecurity = false;
};

/** Reads a record the user may see; negative (message set) when it is absent or hidden. */
int loadRecord(Backend &b, CallContext &call, const KindSql &sql, qint64 id, RecordState &state)
{
    SqliteQuery q = b.db.query(sql.state);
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
    if (b.grantOf(call.userId, state.accountSet) < 0)
        return call.fail(QStringLiteral("记录 %1 不存在").arg(id));
    return 0;
}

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

/** Negative (message set) unless the user holds the right on the account set. */
int requireRight(Backend &b, CallContext &call, qint64 accountSet, int bit)
{
    const int grant = b.grantOf(call.userId, accountSet);
    if (grant < 0 || (grant & bit) == 0) {
        return call.fail(QStringLiteral("您没有账套 %1 的%2权限")
                             .arg(accountSet)
                             .arg(QString::fromUtf8(rightName(bit))));
    }
    return 0;
}

/** The record number of the call; negative (message set) when it is missing or no number. */
int requireId(CallContext &call, qint64 &id)
{
    const auto v = parseInteger(call.params.text(QStringLiteral("l_id")));
    if (!v)
        return call.fail(QStringLiteral("参数 l_id 缺失或不是整数"));
    id = *v;
    return 0;
}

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

QString likePattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped.append(u'%');
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(u'\\');
        escaped.append(c);
    }
    escaped.append(u'%');
    return escaped;
}

QString jsonIntegers(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString jsonTexts(const QList<qint64> &ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(QString::number(id));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// --- lists and single records ---

int listRecords(Backend &b, CallContext &call, const KindSql &sql)
{
    const ServiceParams &p = call.params;
    const auto chosen = parseIntegerList(p.text(QStringLiteral("FundID")));
    if (!chosen)
        return call.fail(QStringLiteral("参数 FundID 不是以逗号分隔的账套编号"));
    const QList<qint64> visible = b.visibleAccountSets(call.userId);
    QList<qint64> accountSets;
    for (qint64 id : *chosen) {
        if (visible.contains(id) && !accountSets.contains(id))
            accountSets.append(id);
    }

    QString begin = QStringLiteral("0000-01-01"), end = QStringLiteral("9999-12-31");
    for (auto [name, bound] : {std::pair{QStringLiteral("begindate"), &begin},
                               std::pair{QStringLiteral("enddate"), &end}}) {
        const QString text = p.trimmed(name);
        if (text.isEmpty())
            continue;
        const auto d = parseDate(text);
        if (!d)
            return call.fail(QStringLiteral("参数 %1 不是日期：%2").arg(name, text));
        *bound = d->toString(Qt::ISODate);
    }

    qint64 state = 0; // 0 all states
    const QString stateText = p.trimmed(QStringLiteral("l_qrzt"));
    if (!stateText.isEmpty()) {
        const auto v = parseInteger(stateText);
        if (!v || *v < 0 || *v > 3)
            return call.fail(QStringLiteral("参数 l_qrzt 应为 0、1、2 或 3"));
        state = *v;
    }

    // The search fields: a field name from the request only chooses which bound parameter
    // is set; it never reaches the SQL text.
    static const char *const searchFields[]
        = {"VC_WBJJZH", "VC_WBKHMC", "VC_WBJJDM", "VC_WBJJMC", "VC_ZQDM", "VC_ZQJC"};
    QString patterns[6];
    struct Pair
    {
        const char *fieldParam;
        const char *textParam;
        int first, count;
    };
    for (const Pair &pair : {Pair{"cbbwb", "edtwb", 0, 4}, Pair{"cbbzq", "edtzq", 4, 2}}) {
        const QString field = p.trimmed(QString::fromLatin1(pair.fieldParam)).toUpper();
        const QString text = p.trimmed(QString::fromLatin1(pair.textParam));
        int index = -1;
        for (int i = pair.first; i < pair.first + pair.count; ++i) {
            if (field == QLatin1String(searchFields[i]))
                index = i;
        }
        if (!field.isEmpty() && index < 0) {
            return call.fail(QStringLiteral("参数 %1 不是可查询的字段：%2")
                                 .arg(QString::fromLatin1(pair.fieldParam), field));
        }
        if (text.isEmpty())
            continue;
        if (index < 0)
            return call.fail(QStringLiteral("参数 %1 缺失：未指定查询字段")
                                 .arg(QString::fromLatin1(pair.fieldParam)));
        patterns[index] = likePattern(text);
    }

    // Makers: "-999" or nothing means no filter, "-99" the records without a maker.
    std::optional<QString> makers;
    bool withoutMaker = false;
    const QString makerText = p.trimmed(QStringLiteral("VC_MAKER"));
    if (!makerText.isEmpty() && makerText != QLatin1String("-999")) {
        const auto ids = parseIntegerList(makerText);
        if (!ids)
            return call.fail(QStringLiteral("参数 VC_MAKER 不是以逗号分隔的用户编号"));
        QList<qint64> users;
        for (qint64 id : *ids) {
            if (id == -99)
                withoutMaker = true;
            else if (id != -999)
                users.append(id);
        }
        makers = jsonTexts(users);
    }

    SqliteQuery q = b.db.query(sql.list);
    q.bind(1, jsonIntegers(accountSets)).bind(2, begin).bind(3, end);
    if (state != 0)
        q.bind(4, state);
    for (int i = 0; i < 6; ++i) {
        if (!patterns[i].isEmpty())
            q.bind(5 + i, patterns[i]);
    }
    if (makers)
        q.bind(11, *makers);
    q.bind(12, withoutMaker ? 1 : 0);
    return b.answerRows(call, q, sql.fields);
}

int itemRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    if (requireId(call, id) < 0)
        return -1;
    const QString action = call.params.trimmed(QStringLiteral("Action"));
    if (!action.isEmpty() && action.compare(QLatin1String("View"), Qt::CaseInsensitive) != 0
        && action.compare(QLatin1String("Edit"), Qt::CaseInsensitive) != 0)
        return call.fail(QStringLiteral("参数 Action 应为 View 或 Edit"));
    const bool bothVersions = call.params.trimmed(QStringLiteral("Verify")) == QLatin1String("1");
    RecordState state;
    if (loadRecord(b, call, sql, id, state) < 0)
        return -1;
    SqliteQuery q = b.db.query(sql.item);
    q.bind(1, id).bind(2, bothVersions ? 1 : 0);
    return b.answerRows(call, q, sql.fields);
}

// --- changes ---

using Bound = std::variant<std::monostate, qint64, QString>;

void bindAll(SqliteQuery &q, qint64 id, const std::vector<Bound> &values, const QString &user)
{
    q.bind(1, id);
    int index = 2;
    for (const Bound &v : values) {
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

int requireAmount(CallContext &call, const char *name, const char *label, int scale, bool positive,
                  qint64 &units)
{
    const QString text = call.params.trimmed(QString::fromLatin1(name));
    const auto v = parseScaledDecimal(text, scale);
    if (!v) {
        return call.fail(QStringLiteral("%1（%2）不是有效的数值或超出范围：%3")
                             .arg(QString::fromUtf8(label), QString::fromLatin1(name), text));
    }
    double limit = MaxInputValue;
    for (int i = 0; i < scale; ++i)
        limit *= 10;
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
    const ServiceParams &p = call.params;
    const auto set = parseInteger(p.text(QStringLiteral("l_ztbh")));
    if (!set)
        return call.fail(QStringLiteral("请选择账套"));
    {
        SqliteQuery q = b.db.query("SELECT l_ztlx FROM account_sets WHERE l_id = ?1");
        q.bind(1, *set);
        if (!q.next() || b.grantOf(call.userId, *set) < 0)
            return call.fail(QStringLiteral("账套 %1 不存在").arg(*set));
        if (q.int64(0) == 3)
            return call.fail(QStringLiteral("账套 %1 是账套组，不能记录数据").arg(*set));
    }
    const auto date = parseDate(p.text(QString::fromLatin1(dateName)));
    if (!date)
        return call.fail(QStringLiteral("%1无效").arg(QString::fromUtf8(dateLabel)));
    const auto security = parseInteger(p.text(QStringLiteral("l_zqnm")));
    if (!security)
        return call.fail(QStringLiteral("请选择证券代码"));
    SqliteQuery q = b.db.query("SELECT vc_zqdm, vc_zqjc FROM securities WHERE l_zqnm = ?1");
    q.bind(1, *security);
    if (!q.next())
        return call.fail(QStringLiteral("证券 %1 不存在").arg(*security));
    accountSet = *set;
    values = {*set, date->toString(Qt::ISODate), *security, q.text(0), q.text(1)};
    return 0;
}

int readTavrelEdit(Backend &b, CallContext &call, std::vector<Bound> &values, qint64 &accountSet)
{
    if (readEditKeys(b, call, "d_hqrq", "行情日期", values, accountSet) < 0)
        return -1;
    qint64 nav = 0, shares = 0;
    if (requireAmount(call, "en_xnjz", "虚拟净值", Scale::Nav, true, nav) < 0)
        return -1;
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

using EditReader = int (*)(Backend &, CallContext &, std::vector<Bound> &, qint64 &);

int editRecord(Backend &b, CallContext &call, const KindSql &sql, EditReader readValues)
{
    qint64 id = 0;
    RecordState state;
    if (requireId(call, id) < 0 || loadRecord(b, call, sql, id, state) < 0
        || requireRight(b, call, state.accountSet, AccountSetRight::Edit) < 0)
        return -1;
    if (state.confirmation != 1) {
        return call.fail(QStringLiteral("记录%1，只能修改未确认的记录")
                             .arg(confirmationName(state.confirmation)));
    }
    const bool verification = b.verificationRequired();
    if (state.modification == 3)
        return call.fail(QStringLiteral("记录已申请删除，待复核或撤销后才能修改"));
    if (!verification && state.modification != 0)
        return call.fail(QStringLiteral("记录有待复核的%1，请先复核或撤销")
                             .arg(modificationName(state.modification)));

    std::vector<Bound> values;
    qint64 newAccountSet = 0;
    if (readValues(b, call, values, newAccountSet) < 0)
        return -1;
    if (newAccountSet != state.accountSet
        && requireRight(b, call, newAccountSet, AccountSetRight::Edit) < 0)
        return -1;

    // A pending addition has no version in force: it is changed where it stands.
    const bool inPlace = !verification || state.modification == 1;
    if (inPlace) {
        SqliteQuery q = b.db.query(sql.editInForce);
        bindAll(q, id, values, call.userText);
        if (!q.exec())
            return b.dbFail(call);
    } else {
        SqliteQuery q = b.db.query(sql.editPending);
        bindAll(q, id, values, call.userText);
        if (!q.exec()
            || !b.db.query(sql.markPending).bind(1, id).bind(2, 2).bind(3, call.userText).exec())
            return b.dbFail(call);
    }
    if (!b.log(sql.kind, id, inPlace ? "edit" : "edit-pending", call.userText))
        return b.dbFail(call);
    return 0;
}

int deleteRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    RecordState state;
    if (requireId(call, id) < 0 || loadRecord(b, call, sql, id, state) < 0
        || requireRight(b, call, state.accountSet, AccountSetRight::Delete) < 0)
        return -1;
    if (state.confirmation == 2)
        return call.fail(QStringLiteral("记录已确认成功，不能删除"));
    if (state.modification != 0)
        return call.fail(QStringLiteral("记录有待复核的%1，请先复核或撤销")
                             .arg(modificationName(state.modification)));
    if (b.verificationRequired()) {
        if (!b.db.query(sql.copyToPending).bind(1, id).bind(2, 3).exec()
            || !b.db.query(sql.markPending).bind(1, id).bind(2, 3).bind(3, call.userText).exec()
            || !b.log(sql.kind, id, "delete-pending", call.userText))
            return b.dbFail(call);
        return 0;
    }
    if (!b.db.query(sql.remove).bind(1, id).exec() || !b.log(sql.kind, id, "delete", call.userText))
        return b.dbFail(call);
    return 0;
}

/** Writes the record's value into the valuation prices, replacing a price already there. */
bool writePrice(Backend &b, qint64 id, const QString &user)
{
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

enum class PriceRule { None, Overwrite, Discard };

int confirmRecord(Backend &b, CallContext &call, const KindSql &sql, PriceRule rule)
{
    qint64 id = 0;
    RecordState state;
    if (requireId(call, id) < 0 || loadRecord(b, call, sql, id, state) < 0
        || requireRight(b, call, state.accountSet, AccountSetRight::Confirm) < 0)
        return -1;
    if (state.confirmation != 1)
        return call.fail(QStringLiteral("记录%1，只能确认未确认的记录")
                             .arg(confirmationName(state.confirmation)));
    if (state.modification != 0)
        return call.fail(QStringLiteral("记录有待复核的%1，复核后才能确认")
                             .arg(modificationName(state.modification)));
    if (rule == PriceRule::Overwrite && !state.hasSecurity)
        return call.fail(QStringLiteral("记录没有对应的证券，不能写入估值价"));
    if (rule == PriceRule::Overwrite && !writePrice(b, id, call.userText))
        return b.dbFail(call);
    const int newState = rule == PriceRule::Discard ? 3 : 2;
    if (!b.db.query(sql.confirmed).bind(1, id).bind(2, newState).bind(3, call.userText).exec()
        || !b.log(sql.kind, id, rule == PriceRule::Discard ? "discard" : "confirm", call.userText))
        return b.dbFail(call);
    return 0;
}

int verifyRecord(Backend &b, CallContext &call, const KindSql &sql, bool withPrices)
{
    qint64 id = 0;
    RecordState state;
    if (requireId(call, id) < 0 || loadRecord(b, call, sql, id, state) < 0
        || requireRight(b, call, state.accountSet, AccountSetRight::Verify) < 0)
        return -1;
    if (state.modification == 0)
        return call.fail(QStringLiteral("记录没有待复核的变更"));
    if (state.maker == call.userText)
        return call.fail(QStringLiteral("不能复核自己的修改，请由其他用户复核"));

    if (state.modification == 3) {
        if (!b.db.query(sql.dropPending).bind(1, id).exec()
            || !b.db.query(sql.remove).bind(1, id).exec()
            || !b.log(sql.kind, id, "verify-delete", call.userText, state.maker))
            return b.dbFail(call);
        return 0;
    }

    if (state.confirmation != 1)
        return call.fail(
            QStringLiteral("记录%1，不能复核").arg(confirmationName(state.confirmation)));
    bool takePrice = true;
    if (withPrices) {
        const QString flag = call.params.trimmed(QStringLiteral("l_qrbfg"));
        if (flag != QLatin1String("0") && flag != QLatin1String("1"))
            return call.fail(QStringLiteral("参数 l_qrbfg 应为 0（弃用）或 1（覆盖）"));
        takePrice = flag == QLatin1String("1");
    }
    // The change is verified against the version that will be in force.
    if (state.modification == 2) {
        SqliteQuery q = b.db.query(sql.pendingAccount);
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

    if (state.modification == 2
        && (!b.db.query(sql.applyPending).bind(1, id).exec()
            || !b.db.query(sql.dropPending).bind(1, id).exec()))
        return b.dbFail(call);
    if (withPrices && takePrice && !writePrice(b, id, call.userText))
        return b.dbFail(call);
    const int newState = takePrice ? 2 : 3;
    if (!b.db.query(sql.verified).bind(1, id).bind(2, call.userText).bind(3, newState).exec()
        || !b.log(sql.kind, id, takePrice ? "verify-confirm" : "verify-discard", call.userText,
                  state.maker))
        return b.dbFail(call);
    return 0;
}

int undoRecord(Backend &b, CallContext &call, const KindSql &sql)
{
    qint64 id = 0;
    RecordState state;
    if (requireId(call, id) < 0 || loadRecord(b, call, sql, id, state) < 0
        || requireRight(b, call, state.accountSet, AccountSetRight::Edit) < 0)
        return -1;
    if (state.modification == 0)
        return call.fail(QStringLiteral("记录没有可撤销的修改"));
    bool ok;
    if (state.modification == 1) {
        ok = b.db.query(sql.remove).bind(1, id).exec();
    } else {
        ok = b.db.query(sql.restoreMaker).bind(1, id).exec()
             && b.db.query(sql.dropPending).bind(1, id).exec();
    }
    if (!ok || !b.log(sql.kind, id, "undo", call.userText, modificationName(state.modification)))
        return b.dbFail(call);
    return 0;
}

// --- checks before confirming or verifying virtual NAVs ---

const char *const CheckSql[4] = {
    // missing reminder, the version in force
    R"sql(SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE NOT EXISTS (SELECT 1 FROM quote_reminders r
    WHERE r.l_ztbh = t.l_ztbh AND r.l_zqnm = t.l_zqnm AND r.l_jzlx = 2)
ORDER BY j.key)sql",
    // existing price, the version in force
    R"sql(SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE EXISTS (SELECT 1 FROM valuation_prices v
    WHERE v.l_ztbh = t.l_ztbh AND v.l_zqnm = t.l_zqnm AND v.d_hqrq = t.d_hqrq)
ORDER BY j.key)sql",
    // missing reminder, the version a verification would put in force: the pending version of
    // a modification, the record itself for an addition
    R"sql(SELECT t.l_id, p.l_ztbh, p.d_hqrq, p.vc_zqdm, p.en_xnjz, j.key AS ord
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
JOIN tavrel_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
WHERE NOT EXISTS (SELECT 1 FROM quote_reminders r
    WHERE r.l_ztbh = p.l_ztbh AND r.l_zqnm = p.l_zqnm AND r.l_jzlx = 2)
UNION ALL
SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz, j.key
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE t.l_xgbz = 1 AND NOT EXISTS (SELECT 1 FROM quote_reminders r
    WHERE r.l_ztbh = t.l_ztbh AND r.l_zqnm = t.l_zqnm AND r.l_jzlx = 2)
ORDER BY ord)sql",
    // existing price, the version a verification would put in force
    R"sql(SELECT t.l_id, p.l_ztbh, p.d_hqrq, p.vc_zqdm, p.en_xnjz, j.key AS ord
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
JOIN tavrel_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
WHERE EXISTS (SELECT 1 FROM valuation_prices v
    WHERE v.l_ztbh = p.l_ztbh AND v.l_zqnm = p.l_zqnm AND v.d_hqrq = p.d_hqrq)
UNION ALL
SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz, j.key
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE t.l_xgbz = 1 AND EXISTS (SELECT 1 FROM valuation_prices v
    WHERE v.l_ztbh = t.l_ztbh AND v.l_zqnm = t.l_zqnm AND v.d_hqrq = t.d_hqrq)
ORDER BY ord)sql",
};

int checkRecords(Backend &b, CallContext &call, int which)
{
    const auto ids = parseIntegerList(call.params.text(QStringLiteral("vc_id")));
    if (!ids || ids->isEmpty())
        return call.fail(QStringLiteral("参数 vc_id 缺失或不是以逗号分隔的记录编号"));
    QList<qint64> unique;
    for (qint64 id : *ids) {
        RecordState state;
        if (loadRecord(b, call, tavrelSql(), id, state) < 0)
            return -1;
        if (!unique.contains(id))
            unique.append(id);
    }
    static const std::vector<FieldDef> fields
        = {intField("l_id", false), intField("l_ztbh"), dateTimeField("d_hqrq"),
           textField("vc_zqdm", 40), decimalField("en_spj", Scale::Nav)};
    SqliteQuery q = b.db.query(CheckSql[which]);
    q.bind(1, jsonIntegers(unique));
    if (b.answerRows(call, q, fields) < 0)
        return -1;
    return 1; // the callers take only a result above 0 as an answer
}

const std::vector<MethodEntry> entries = {
    {"Tavrel_list", [](Backend &b, CallContext &c) { return listRecords(b, c, tavrelSql()); },
     false},
    {"Tavrel_Item", [](Backend &b, CallContext &c) { return itemRecord(b, c, tavrelSql()); },
     false},
    {"Tavrel_Edit",
     [](Backend &b, CallContext &c) { return editRecord(b, c, tavrelSql(), readTavrelEdit); },
     true},
    {"Tavrel_Del", [](Backend &b, CallContext &c) { return deleteRecord(b, c, tavrelSql()); },
     true},
    {"Tavrel_Verify",
     [](Backend &b, CallContext &c) { return verifyRecord(b, c, tavrelSql(), true); }, true},
    {"Tavrel_Undo", [](Backend &b, CallContext &c) { return undoRecord(b, c, tavrelSql()); }, true},
    {"Tavrel_fgqr",
     [](Backend &b, CallContext &c) {
         return confirmRecord(b, c, tavrelSql(), PriceRule::Overwrite);
     },
     true},
    {"Tavrel_qyqr",
     [](Backend &b, CallContext &c) {
         return confirmRecord(b, c, tavrelSql(), PriceRule::Discard);
     },
     true},
    {"Tavrel_CheckHqtx", [](Backend &b, CallContext &c) { return checkRecords(b, c, 0); }, false},
    {"Tavrel_CheckHqcz", [](Backend &b, CallContext &c) { return checkRecords(b, c, 1); }, false},
    {"Tavrel_CheckHqtxFH", [](Backend &b, CallContext &c) { return checkRecords(b, c, 2); }, false},
    {"Tavrel_CheckHqczFH", [](Backend &b, CallContext &c) { return checkRecords(b, c, 3); }, false},
    {"Wbjysj_list", [](Backend &b, CallContext &c) { return listRecords(b, c, wbjysjSql()); },
     false},
    {"Wbjysj_Item", [](Backend &b, CallContext &c) { return itemRecord(b, c, wbjysjSql()); },
     false},
    {"Wbjysj_Edit",
     [](Backend &b, CallContext &c) { return editRecord(b, c, wbjysjSql(), readWbjysjEdit); },
     true},
    {"Wbjysj_Del", [](Backend &b, CallContext &c) { return deleteRecord(b, c, wbjysjSql()); },
     true},
    {"Wbjysj_Verify",
     [](Backend &b, CallContext &c) { return verifyRecord(b, c, wbjysjSql(), false); }, true},
    {"Wbjysj_Undo", [](Backend &b, CallContext &c) { return undoRecord(b, c, wbjysjSql()); }, true},
    {"Wbjysj_lsqr",
     [](Backend &b, CallContext &c) { return confirmRecord(b, c, wbjysjSql(), PriceRule::None); },
     true},
};

} // namespace

const std::vector<MethodEntry> &recordMethods()
{
    return entries;
}
