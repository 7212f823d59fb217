// The maintenance of the reference data by administrators; the same suite runs against the
// PostgreSQL service, built with TAVREL_PG_CONTRACT.
#ifdef TAVREL_PG_CONTRACT
#include "host/pgservice/tests/pgservicefixture.h"
#else
#include "backendfixture.h"
#endif

#include "platform/testing/testresult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using Params = QList<std::pair<QString, QString>>;

// User 1 is the administrator a database has from the start, as
// newDatabaseHoldsTheFirstAdministratorOnly checks.
constexpr int Admin = 1;
constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;
// These three ids also stand as text in workbook() and in the steps of
// administratorSetsUpAUserWhoWorks, so a change here has to be made there too.
constexpr int NewUser = 2001;
constexpr int NewAccountSet = 9001;
constexpr int NewSecurity = 99001;

// One text for all the maintenance methods, for lists as well as saves, so the tests can compare
// the whole message.
const QString NotAdministrator = QStringLiteral("只有系统管理员可以维护系统数据");

QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// With l_check set to 1 the load goes through its checks and reports its counts but keeps nothing.
QString loadParams(const QJsonObject &rows, bool checkOnly = false)
{
    return paramsDoc({{"rows", json(rows)}, {"l_check", checkOnly ? "1" : "0"}});
}

/** A workbook's worth of reference data for a new deployment's first account set. */
QJsonObject workbook()
{
    // Takes the object by value and adds the sheet and line under which the service reports an
    // error in that row.
    auto row = [](const QString &sheet, int line, QJsonObject o) {
        o.insert("vc_sheet", sheet);
        o.insert("l_line", line);
        return o;
    };
    // Eight records, keyed by table name, that refer to one another: the rights, the reminder and
    // the parameter name the user, account sets and security of the same batch. The load therefore
    // has to accept references to rows it is only now adding.
    return QJsonObject{
        {"users", QJsonArray{row("用户", 2,
                                 {{"l_id", "2001"},
                                  {"vc_code", "zhang"},
                                  {"vc_name", "张制单"},
                                  {"vc_jsdm", "jjkj"}})}},
        // The sub-account set comes first in the sheet: the load puts parents first.
        {"account_sets", QJsonArray{row("账套", 2,
                                        {{"l_id", "9002"},
                                         {"vc_code", "NEW01-A"},
                                         {"vc_name", "新基金A类"},
                                         {"l_ztlx", "2"},
                                         {"l_sjzt", "9001"},
                                         {"d_create", "2026-01-04"}}),
                                    row("账套", 3,
                                        {{"l_id", "9001"},
                                         {"vc_code", "NEW01"},
                                         {"vc_name", "新基金"},
                                         {"l_ztlx", "1"},
                                         {"vc_fundcode", "F9001"},
                                         {"d_create", "2026-01-04"}})}},
        {"securities", QJsonArray{row("证券", 2,
                                      {{"l_zqnm", "99001"},
                                       {"vc_zqdm", "519001"},
                                       {"vc_zqmc", "新证券投资基金"},
                                       {"vc_zqjc", "新证券"},
                                       {"l_sclb", "1"},
                                       {"l_zqlb", "1"},
                                       {"vc_zqlbdm", "11"}})}},
        {"grants",
         QJsonArray{row("权限", 2, {{"l_user", "2001"}, {"l_ztbh", "9001"}, {"l_grant", "9"}}),
                    row("权限", 3, {{"l_user", "2001"}, {"l_ztbh", "9002"}, {"l_grant", "0"}})}},
        {"quote_reminders",
         QJsonArray{row("行情缺失提醒", 2, {{"l_ztbh", "9001"}, {"l_zqnm", "99001"}})}},
        {"sys_params",
         QJsonArray{row("系统参数", 2,
                        {{"l_ztbh", "9001"}, {"vc_csdm", "jcsz_sfqy"}, {"vc_value", "1"}})}},
    };
}

// The table name is pasted into the statement, so only names fixed in the code may be passed.
QString countOf(ServiceFixture &f, const char *table)
{
    return f.scalar((std::string("SELECT count(*) FROM ") + table).c_str());
}

/** The rows of every maintained table, to tell that a refused call changed nothing. */
QString everything(ServiceFixture &f)
{
    // The order of the names matters: workbookWithoutErrorsLoads takes the second count out of the
    // joined text as that of account_sets. The log is counted too, so a refused call that left an
    // entry would show.
    QStringList counts;
    for (const char *t : {"users", "account_sets", "securities", "grants", "quote_reminders",
                          "sys_params", "valuation_prices", "oper_log"})
        counts << countOf(f, t);
    // Counts do not change when a row is altered in place, so the contents of users, rights and
    // parameters are added as text.
    return counts.join(u',') + u'/'
           + f.scalar("SELECT group_concat(l_id || vc_code || vc_name || vc_jsdm || l_active) "
                      "FROM users")
           + u'/'
           + f.scalar("SELECT group_concat(l_user || ':' || l_ztbh || ':' || l_grant) FROM grants")
           + u'/' + f.scalar("SELECT group_concat(vc_csdm || '=' || vc_value) FROM sys_params");
}

// A batch of one row with the fields left out that an import does not require. The hash and line
// are fixed, so a second call on the same database would be taken for the same line of the same
// file and skipped.
QString importRow(int accountSet, int security, const QString &date, const QString &nav)
{
    const QJsonArray rows{QJsonObject{{"l_ztbh", QString::number(accountSet)},
                                      {"d_hqrq", date},
                                      {"l_zqnm", QString::number(security)},
                                      {"en_xnjz", nav},
                                      {"vc_sheet", "净值"},
                                      {"l_line", 2}}};
    return paramsDoc(
        {{"vc_wjmc", "净值.xlsx"},
         {"vc_glyjbh", ""},
         {"vc_sha256", QStringLiteral("cd34").repeated(16)},
         {"rows", QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))}});
}

} // namespace

// Refusals are checked by comparing everything() before and after the call, successes by reading
// the tables or the lists. Each test has a database of its own, because many of them change users
// and rights that another test takes for granted.
class tst_Maintenance : public QObject
{
    Q_OBJECT

private slots:
#ifdef TAVREL_PG_CONTRACT
    void initTestCase()
    {
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
    }
#endif
    void administratorSetsUpAUserWhoWorks();
    void nonAdministratorsAreRefusedEveryMethod_data();
    void nonAdministratorsAreRefusedEveryMethod();
    void refusedSavesChangeNothing_data();
    void refusedSavesChangeNothing();
    void switchedOffUserCannotCall();
    void workbookWithErrorsIsRefusedWhole();
    void workbookWithoutErrorsLoads();
    void priceIsCorrectedWithAReason();
    void newDatabaseHoldsTheFirstAdministratorOnly();
};

void tst_Maintenance::administratorSetsUpAUserWhoWorks()
{
    ServiceFixture f;
    QVERIFY(f.open());
    // With verification off the imported record needs no second user. The new user gets right 9,
    // which is 1 (edit) plus 8 (confirm), and could not verify.
    QVERIFY(f.setVerification(false));
    QCOMPARE(f.call(Admin, "Sys_IsAdministrator").result.toString(), "1");
    QCOMPARE(f.call(Maker, "Sys_IsAdministrator").result.toString(), "0");

    // The order is part of the test: the account set, security and user are saved before the right
    // and the reminder that name them, since a save naming an unknown one is refused.
    const struct
    {
        const char *method;
        Params params;
    } steps[] = {
        {"Sys_AccountSetSave",
         {{"l_id", "9001"},
          {"vc_code", "NEW01"},
          {"vc_name", "新基金"},
          {"l_ztlx", "1"},
          {"d_create", "2026-01-04"}}},
        {"Sys_SecuritySave",
         {{"l_zqnm", "99001"},
          {"vc_zqdm", "519001"},
          {"vc_zqmc", "新证券投资基金"},
          {"vc_zqjc", "新证券"},
          {"l_sclb", "1"},
          {"l_zqlb", "1"},
          {"vc_zqlbdm", "11"}}},
        {"Sys_UserSave",
         {{"l_id", "2001"}, {"vc_code", "zhang"}, {"vc_name", "张制单"}, {"vc_jsdm", "jjkj"}}},
        {"Sys_GrantSave", {{"l_user", "2001"}, {"l_ztbh", "9001"}, {"l_grant", "9"}}},
        {"Sys_QuoteReminderSave", {{"l_ztbh", "9001"}, {"l_zqnm", "99001"}}},
        {"Sys_ParamSave", {{"l_ztbh", "0"}, {"vc_csdm", "fhsz_xnjzsjwhsffh"}, {"vc_value", "0"}}},
    };
    for (const auto &step : steps) {
        const Answer a = f.call(Admin, step.method, paramsDoc(step.params));
        QVERIFY2(a.rc == 0, qPrintable(QStringLiteral("%1: %2").arg(step.method, a.message)));
    }

    // What the lists show is what was saved, defaults filled in.
    Answer users = f.call(Admin, "Sys_UserList", paramsDoc({{"l_id", "2001"}}));
    QCOMPARE(users.rc, 0);
    // The save sent no l_active, so the "1" is the default: a new user is switched on.
    QCOMPARE(users.rows, (QList<Row>{{{"l_id", "2001"},
                                      {"vc_code", "zhang"},
                                      {"vc_name", "张制单"},
                                      {"vc_jsdm", "jjkj"},
                                      {"l_active", "1"}}}));
    Answer sets = f.call(Admin, "Sys_AccountSetList", paramsDoc({{"l_id", "9001"}}));
    // The save left out the parent and gave a bare date. The list shows parent 0, which is the top
    // level, and the date with midnight added.
    QCOMPARE(sets.rows.size(), 1);
    QCOMPARE(sets.rows.first().value("l_sjzt"), "0");
    QCOMPARE(sets.rows.first().value("d_create"), "2026-01-04T00:00:00");
    QCOMPARE(f.call(Admin, "Sys_GrantList", paramsDoc({{"l_user", "2001"}})).column("l_grant"),
             QStringList{"9"});
    // The reminder was saved without l_jzlx; 2 is the value the service fills in.
    QCOMPARE(
        f.call(Admin, "Sys_QuoteReminderList", paramsDoc({{"l_ztbh", "9001"}})).column("l_jzlx"),
        QStringList{"2"});
    // The name was sent in lower case and is stored in capitals, so the same parameter cannot
    // exist twice in different spellings.
    QCOMPARE(f.scalar("SELECT vc_csdm FROM sys_params WHERE vc_csdm = 'FHSZ_XNJZSJWHSFFH'"),
             "FHSZ_XNJZSJWHSFFH");

    // Every change is in the log with the values it left.
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log WHERE vc_user = '1' AND vc_action IN "
                      "('add', 'change')"),
             "6");
    // The values are stored as a JSON object with real numbers: toInt() gives 0 for a JSON string,
    // so the comparisons below would fail if the numbers had been written as text.
    const QJsonObject logged
        = QJsonDocument::fromJson(f.scalar("SELECT vc_values FROM oper_log WHERE vc_kind = "
                                           "'grants' AND vc_action = 'add'")
                                      .toUtf8())
              .object();
    QCOMPARE(logged.value("l_grant").toInt(), 9);
    QCOMPARE(logged.value("l_user").toInt(), NewUser);

    // The new user logs in and works on the new account set: imports a record, finds its
    // reminder set, and confirms it.
    QCOMPARE(f.call(NewUser, "Book_List", paramsDoc({{"BookType", "基金账套"}, {"EntryID", "1"}}))
                 .column("l_id"),
             QStringList{QString::number(NewAccountSet)});
    Answer imported = f.call(NewUser, "Tavrel_Import",
                             importRow(NewAccountSet, NewSecurity, "2026-12-21", "1.0123"));
    QVERIFY2(imported.rc == 0, qPrintable(imported.message));
    const QString id = f.scalar("SELECT l_id FROM tavrel WHERE l_ztbh = 9001");
    Answer reminders = f.call(NewUser, "Tavrel_CheckHqtx", paramsDoc({{"vc_id", id}}));
    QCOMPARE(reminders.rc, 1);
    QCOMPARE(reminders.rows.size(), 0);
    Answer confirmed = f.call(NewUser, "Tavrel_fgqr", paramsDoc({{"l_id", id}}));
    QVERIFY2(confirmed.rc == 0, qPrintable(confirmed.message));
    // Confirming the record is what writes the valuation price: the imported 1.0123, times 10^9,
    // arrives as 1012300000.
    QCOMPARE(f.scalar("SELECT en_spj FROM valuation_prices WHERE l_ztbh = 9001"), "1012300000");
    // Rights it was not given stay refused.
    QVERIFY(f.call(NewUser, "Tavrel_Del", paramsDoc({{"l_id", id}})).rc < 0);
}

void tst_Maintenance::nonAdministratorsAreRefusedEveryMethod_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    // Sent by the maker, this would make the caller an administrator, so the refusal must come
    // before the save.
    const Params user{
        {"l_id", "1001"}, {"vc_code", "maker"}, {"vc_name", "x"}, {"vc_jsdm", "admin"}};
    // Each set of parameters must be good enough for the administrator's call to succeed, because
    // the test repeats it. The removal of reminder 101/1 therefore counts on the database holding
    // one, as removing a missing reminder is an error.
    const QList<std::pair<const char *, Params>> calls = {
        {"Sys_UserList", {}},
        {"Sys_UserSave", user},
        {"Sys_AccountSetList", {}},
        {"Sys_AccountSetSave",
         {{"l_id", "9001"},
          {"vc_code", "X"},
          {"vc_name", "X"},
          {"l_ztlx", "1"},
          {"d_create", "2026-01-04"}}},
        {"Sys_SecurityList", {}},
        {"Sys_SecuritySave",
         {{"l_zqnm", "99001"},
          {"vc_zqdm", "1"},
          {"vc_zqmc", "x"},
          {"vc_zqjc", "x"},
          {"l_sclb", "1"},
          {"l_zqlb", "1"},
          {"vc_zqlbdm", "11"}}},
        {"Sys_GrantList", {}},
        {"Sys_GrantSave", {{"l_user", "1001"}, {"l_ztbh", "101"}, {"l_grant", "15"}}},
        {"Sys_QuoteReminderList", {}},
        {"Sys_QuoteReminderSave", {{"l_ztbh", "101"}, {"l_zqnm", "1"}, {"l_delete", "1"}}},
        {"Sys_ParamList", {}},
        {"Sys_ParamSave", {{"vc_csdm", "FHSZ_XNJZSJWHSFFH"}, {"vc_value", "0"}}},
        {"Sys_PriceList", {}},
        {"Sys_PriceCorrect",
         {{"l_ztbh", "101"},
          {"l_zqnm", "1"},
          {"d_hqrq", "2026-12-21"},
          {"en_spj", "1"},
          {"vc_reason", "x"}}},
        {"Sys_ReferenceLoad", {{"rows", json(workbook())}}},
    };
    // Three users times fifteen methods give 45 rows. addRow() formats a name from both, so a
    // failure tells which pair it was.
    for (int who : {Maker, Checker, SqliteDemo::ViewerUserId}) {
        for (const auto &[method, params] : calls)
            QTest::addRow("%s by %d", method, who)
                << who << QString::fromLatin1(method) << paramsDoc(params);
    }
}

void tst_Maintenance::nonAdministratorsAreRefusedEveryMethod()
{
    QFETCH(int, user);
    QFETCH(QString, method);
    QFETCH(QString, params);
    // A new database for each row: the administrator's call at the end changes data, and the next
    // row must not start from that.
    ServiceFixture f;
    QVERIFY(f.open());
    // A price for the correction to find.
    QVERIFY(f.exec("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) "
                   "VALUES (101, 1, '2026-12-21', 5)"));
    const QString before = everything(f);
    const Answer a = f.call(user, method, params);
    QCOMPARE(a.rc, -1);
    // The same message for each method shows that the role decides, whatever the parameters say.
    QCOMPARE(a.message, NotAdministrator);
    // A refused list must not carry rows along with its error.
    QVERIFY(a.rows.isEmpty());
    // Has to be compared before the administrator's call below, which does change data when the
    // method is a save.
    QCOMPARE(everything(f), before);
    // The administrator's same call goes through (the refusal is about who calls).
    const Answer admin = f.call(Admin, method, params);
    QVERIFY2(admin.rc >= 0, qPrintable(admin.message));
}

void tst_Maintenance::refusedSavesChangeNothing_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("message");
    // Apart from the fault in its name, a row's parameters are meant to be acceptable, so the
    // exact message tells which rule refused the call.
    auto add = [](const char *name, const char *method, const Params &params, const char *message) {
        QTest::newRow(name) << QString::fromLatin1(method) << paramsDoc(params)
                            << QString::fromUtf8(message);
    };
    // The id is new, but the login already belongs to user 1001: logins are unique across users.
    add("login of another user", "Sys_UserSave",
        {{"l_id", "2001"}, {"vc_code", "maker"}, {"vc_name", "x"}, {"vc_jsdm", "jjkj"}},
        "登录名 maker 已是用户 1001 的");
    // This case and the next are the two ways to lose the last administrator, by switching it off
    // or by changing its role. The rule has to look at both fields.
    add("last administrator switched off", "Sys_UserSave",
        {{"l_id", "1"},
         {"vc_code", "admin"},
         {"vc_name", "系统管理员"},
         {"vc_jsdm", "admin"},
         {"l_active", "0"}},
        "至少要保留一位启用的系统管理员");
    add("last administrator's role taken", "Sys_UserSave",
        {{"l_id", "1"}, {"vc_code", "admin"}, {"vc_name", "系统管理员"}, {"vc_jsdm", "jjkj"}},
        "至少要保留一位启用的系统管理员");
    add("user without name", "Sys_UserSave",
        {{"l_id", "2001"}, {"vc_code", "new"}, {"vc_jsdm", "jjkj"}}, "姓名不能为空");
    // No l_sjzt is given, so the parent is the top level, where a set of type 2 may not stand.
    add("sub-account set at the top", "Sys_AccountSetSave",
        {{"l_id", "9001"},
         {"vc_code", "N"},
         {"vc_name", "N"},
         {"l_ztlx", "2"},
         {"d_create", "2026-01-04"}},
        "类型 2 的账套不能挂在顶层下（子账套在账套下，账套在顶层或管理账套下，管理账套在顶层）");
    add("parent that does not exist", "Sys_AccountSetSave",
        {{"l_id", "9001"},
         {"vc_code", "N"},
         {"vc_name", "N"},
         {"l_ztlx", "1"},
         {"l_sjzt", "8888"},
         {"d_create", "2026-01-04"}},
        "上级账套 8888 不存在");
    // The id 9001 is free; it is the code that is taken. The message names the set that holds it.
    add("account set code taken", "Sys_AccountSetSave",
        {{"l_id", "9001"},
         {"vc_code", "001"},
         {"vc_name", "N"},
         {"l_ztlx", "1"},
         {"d_create", "2026-01-04"}},
        "账套代码 001 已是账套 101 的");
    // Both dates are valid by themselves and only their order is wrong: the closing date lies a
    // year before the opening date.
    add("closed before it opened", "Sys_AccountSetSave",
        {{"l_id", "9001"},
         {"vc_code", "N"},
         {"vc_name", "N"},
         {"l_ztlx", "1"},
         {"d_create", "2026-01-04"},
         {"d_destory", "2025-01-04"}},
        "销户日期不能早于建账日期");
    add("date that names no day", "Sys_AccountSetSave",
        {{"l_id", "9001"},
         {"vc_code", "N"},
         {"vc_name", "N"},
         {"l_ztlx", "1"},
         {"d_create", "2026-02-30"}},
        "建账日期“2026-02-30”不是日期");
    add("market of none", "Sys_SecuritySave",
        {{"l_zqnm", "99001"},
         {"vc_zqdm", "1"},
         {"vc_zqmc", "x"},
         {"vc_zqjc", "x"},
         {"l_sclb", "4"},
         {"l_zqlb", "1"},
         {"vc_zqlbdm", "11"}},
        "市场应为 1 上海、2 深圳或 3 银行间");
    // 16 is the first value past 15, the sum of all four rights.
    add("right beyond the bits", "Sys_GrantSave",
        {{"l_user", "1001"}, {"l_ztbh", "101"}, {"l_grant", "16"}},
        "权限应为 0 到 15（1 修改、2 删除、4 复核、8 确认之和）");
    add("right of an unknown user", "Sys_GrantSave",
        {{"l_user", "7777"}, {"l_ztbh", "101"}, {"l_grant", "1"}}, "用户 7777 不存在");
    add("reminder of an unknown security", "Sys_QuoteReminderSave",
        {{"l_ztbh", "101"}, {"l_zqnm", "123456"}}, "证券 123456 不存在");
    // A reminder is identified by account set, security and l_jzlx together, so one of another
    // l_jzlx for the same pair does not count as a match.
    add("removing a reminder that is not there", "Sys_QuoteReminderSave",
        {{"l_ztbh", "101"}, {"l_zqnm", "1"}, {"l_jzlx", "7"}, {"l_delete", "1"}},
        "要删除的行情缺失提醒 101/1/7 不存在");
    // A plain value stored under this name would later be read as enciphered text, so the method
    // refuses the parameter by its name.
    add("enciphered parameter", "Sys_ParamSave",
        {{"l_ztbh", "0"}, {"vc_csdm", "XNJZ_WBSJMY"}, {"vc_value", "plain"}},
        "参数 XNJZ_WBSJMY 是加密保存的，不能在这里修改");
    add("parameter of an unknown account set", "Sys_ParamSave",
        {{"l_ztbh", "8888"}, {"vc_csdm", "JCSZ_SFQY"}, {"vc_value", "1"}}, "账套 8888 不存在");
    // l_delete is a valid request for reminders, but not for users; a user is switched off with
    // l_active instead.
    add("users are not deleted", "Sys_UserSave",
        {{"l_id", "1003"},
         {"vc_code", "viewer"},
         {"vc_name", "x"},
         {"vc_jsdm", "jjkj"},
         {"l_delete", "1"}},
        "用户不能删除");
    // The test has stored a price for this day, so the missing reason is the only thing wrong.
    add("price without a reason", "Sys_PriceCorrect",
        {{"l_ztbh", "101"}, {"l_zqnm", "1"}, {"d_hqrq", "2026-12-21"}, {"en_spj", "1.5"}},
        "更正估值价格须填写原因");
    // The day before the stored price, with a reason given: a correction changes an existing price
    // and does not create one.
    add("price that is not there", "Sys_PriceCorrect",
        {{"l_ztbh", "101"},
         {"l_zqnm", "1"},
         {"d_hqrq", "2026-12-20"},
         {"en_spj", "1.5"},
         {"vc_reason", "录入错误"}},
        "账套 101 证券 1 在 2026-12-20 没有估值价格");
    add("price of zero", "Sys_PriceCorrect",
        {{"l_ztbh", "101"},
         {"l_zqnm", "1"},
         {"d_hqrq", "2026-12-21"},
         {"en_spj", "0"},
         {"vc_reason", "录入错误"}},
        "估值价格“0”应为大于零的数值");
}

void tst_Maintenance::refusedSavesChangeNothing()
{
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(QString, message);
    ServiceFixture f;
    QVERIFY(f.open());
    // Gives the correction cases a price on 2026-12-21 to find, so they are refused for their own
    // fault and not because no price exists.
    QVERIFY(f.exec("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) "
                   "VALUES (101, 1, '2026-12-21', 5)"));
    QVERIFY(f.exec("INSERT INTO account_sets (l_id, vc_code, vc_name, l_sjzt, l_ztlx, d_create) "
                   "VALUES (9100, 'ZT9100', 'x', 0, 1, '2026-01-01')"));
    const QString before = everything(f);
    const Answer a = f.call(Admin, method, params);
    QCOMPARE(a.rc, -1);
    QCOMPARE(a.message, message);
    // Includes the log count, so a refused save must not leave an entry there either.
    QCOMPARE(everything(f), before);
}

void tst_Maintenance::switchedOffUserCannotCall()
{
    ServiceFixture f;
    QVERIFY(f.open());
    // Shows that the call works while the user is active, so the later refusal can be put down to
    // the switch alone.
    QCOMPARE(f.call(Maker, "Get_DatabaseDate").rc, 0);
    const Answer off = f.call(Admin, "Sys_UserSave",
                              paramsDoc({{"l_id", "1001"},
                                         {"vc_code", "maker"},
                                         {"vc_name", "演示制单员"},
                                         {"vc_jsdm", "jjkj"},
                                         {"l_active", "0"}}));
    QVERIFY2(off.rc == 0, qPrintable(off.message));
    // The service has not been reopened since the save: the user's state is looked at on the call
    // itself, and being switched off takes effect at once.
    const Answer refused = f.call(Maker, "Get_DatabaseDate");
    QCOMPARE(refused.rc, -1);
    QCOMPARE(refused.message, "用户 1001 已停用");
    // A second administrator may switch the first one off; then the first is refused too.
    QCOMPARE(f.call(Admin, "Sys_UserSave",
                    paramsDoc({{"l_id", "1001"},
                               {"vc_code", "maker"},
                               {"vc_name", "演示制单员"},
                               {"vc_jsdm", "admin"}}))
                 .rc,
             0);
    QCOMPARE(f.call(Maker, "Sys_UserSave",
                    paramsDoc({{"l_id", "1"},
                               {"vc_code", "admin"},
                               {"vc_name", "系统管理员"},
                               {"vc_jsdm", "admin"},
                               {"l_active", "0"}}))
                 .rc,
             0);
    // User 1 still has the administrator's role, but being switched off refuses the call all the
    // same.
    QCOMPARE(f.call(Admin, "Sys_UserList").message, "用户 1 已停用");
}

void tst_Maintenance::workbookWithErrorsIsRefusedWhole()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QJsonObject rows = workbook();
    // Two bad rows among good ones: a right naming a user the workbook does not have, and a
    // security of no market.
    QJsonArray grants = rows.value("grants").toArray();
    grants.append(QJsonObject{{"l_user", "2002"},
                              {"l_ztbh", "9001"},
                              {"l_grant", "1"},
                              {"vc_sheet", "权限"},
                              {"l_line", 4}});
    // toArray() returned a copy, so the longer array has to be put back; otherwise the load would
    // see the workbook as it was.
    rows.insert("grants", grants);
    QJsonArray securities = rows.value("securities").toArray();
    // A copy of the good row with an id and line of its own, so the market that is not a number is
    // its only fault.
    QJsonObject bad = securities.first().toObject();
    bad.insert("l_zqnm", "99002");
    bad.insert("l_sclb", "市场");
    bad.insert("l_line", 3);
    securities.append(bad);
    rows.insert("securities", securities);

    const QString before = everything(f);
    // A check and a real load must report the same errors, so that a workbook that passes the
    // check can be loaded.
    for (bool checkOnly : {true, false}) {
        const Answer a = f.call(Admin, "Sys_ReferenceLoad", loadParams(rows, checkOnly));
        QCOMPARE(a.rc, -1);
        // Both faults come in one message: the load goes on after the first to collect the rest.
        // Securities stand before rights, which is the order of the kinds in the load's report and
        // not the order in which the faults were added here.
        QCOMPARE(a.message, QStringLiteral("参考数据有 2 处错误，没有保存任何数据：\n"
                                           "工作表“证券”第 3 行：市场“市场”不是整数\n"
                                           "工作表“权限”第 4 行：用户 2002 不存在"));
        // The good rows of the batch are not kept either.
        QCOMPARE(everything(f), before);
    }
    // Not a batch of the kinds at all.
    for (const QString &text : {QStringLiteral("[]"), QStringLiteral("{\"people\": []}"),
                                QStringLiteral("{\"users\": [1]}"), QStringLiteral("{}")}) {
        // In turn: an array where an object is expected, a kind that does not exist, a row that is
        // not an object, and an object with no kinds in it.
        const Answer a = f.call(Admin, "Sys_ReferenceLoad", paramsDoc({{"rows", text}}));
        QVERIFY2(a.rc == -1, qPrintable(text));
        QCOMPARE(everything(f), before);
    }
}

void tst_Maintenance::workbookWithoutErrorsLoads()
{
    ServiceFixture f;
    QVERIFY(f.open());
    const QString before = everything(f);
    // One line for each kind, with users, account sets and securities ahead of the rights,
    // reminders and parameters that refer to them.
    const QString report = QStringLiteral(
        "用户：新增 1 条，修改 0 条\n账套：新增 2 条，修改 0 条\n证券：新增 1 条，修改 0 条\n"
        "权限：新增 2 条，修改 0 条\n行情缺失提醒：新增 1 条，修改 0 条\n"
        "系统参数：新增 1 条，修改 0 条");
    // A check tells what a load would do and keeps nothing.
    Answer a = f.call(Admin, "Sys_ReferenceLoad", loadParams(workbook(), true));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    QCOMPARE(a.result.toString(), report);
    // The check has reported eight additions, yet neither the tables nor the log have changed.
    QCOMPARE(everything(f), before);

    a = f.call(Admin, "Sys_ReferenceLoad", loadParams(workbook()));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    QCOMPARE(a.result.toString(), report);
    // The sub-account set stands before its parent in the sheet. That it was saved under 9001
    // shows the load sorted the two.
    QCOMPARE(f.scalar("SELECT l_sjzt || '/' || l_ztlx FROM account_sets WHERE l_id = 9002"),
             "9001/2");
    QCOMPARE(f.scalar("SELECT vc_value FROM sys_params WHERE l_ztbh = 9001 AND vc_csdm = "
                      "'JCSZ_SFQY'"),
             "1");
    // The workbook gives no l_jzlx, so the load fills in the same default as the single save does.
    QCOMPARE(f.scalar("SELECT l_jzlx FROM quote_reminders WHERE l_ztbh = 9001"), "2");
    // One entry for each record: 1 + 2 + 1 + 2 + 1 + 1 = 8. The check before the load has added
    // none.
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log WHERE vc_user = '1'"), "8");

    // The same workbook again changes the rows in place.
    a = f.call(Admin, "Sys_ReferenceLoad", loadParams(workbook()));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    QVERIFY(a.result.toString().startsWith(QStringLiteral("用户：新增 0 条，修改 1 条")));
    // Field 1 of the text from everything() is the count of account_sets before the first load.
    // Two more, and not four, means the second load changed the rows it found.
    QCOMPARE(countOf(f, "account_sets"), QString::number(before.section(u',', 1, 1).toInt() + 2));
}

void tst_Maintenance::priceIsCorrectedWithAReason()
{
    ServiceFixture f;
    QVERIFY(f.open());
    // The stored integer 1234500000 is the price 1.2345 times 10^9, and the list gives it back
    // with nine decimals.
    QVERIFY(f.exec("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj, vc_user) "
                   "VALUES (101, 1, '2026-12-21', 1234500000, '1002')"));
    Answer listed = f.call(Admin, "Sys_PriceList",
                           paramsDoc({{"l_ztbh", "101"}, {"begindate", "2026-12-21"}}));
    QCOMPARE(listed.rc, 0);
    QCOMPARE(listed.column("en_spj"), QStringList{"1.234500000"});
    const Answer a = f.call(Admin, "Sys_PriceCorrect",
                            paramsDoc({{"l_ztbh", "101"},
                                       {"l_zqnm", "1"},
                                       {"d_hqrq", "2026-12-21"},
                                       {"en_spj", "1.2346"},
                                       {"vc_reason", "托管行更正"}}));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    // The corrected price is stored in the same scale, and vc_user changes from 1002 to the
    // administrator who made the correction.
    QCOMPARE(f.scalar("SELECT en_spj || '/' || vc_user FROM valuation_prices WHERE l_ztbh = 101"),
             "1234600000/1");
    // The reason has a column of its own, while the note keeps the old and the new price. The row
    // itself holds only the new one, so the log is where the old price can still be found.
    QCOMPARE(f.scalar("SELECT vc_reason || '|' || vc_note FROM oper_log WHERE vc_action = "
                      "'correct'"),
             "托管行更正|更正估值价格：证券 1，2026-12-21，1.234500000 → 1.234600000");
}

// A database made without the demo data holds the first administrator only, who can maintain
// it from the start.
void tst_Maintenance::newDatabaseHoldsTheFirstAdministratorOnly()
{
    // The service is called directly here, without the fixture used by the other tests, because
    // this database has to be made with options of its own.
    QVariant result;
    QString message;
#ifdef TAVREL_PG_CONTRACT
    const PgTestServer &server = PgTestServer::instance();
    const QString name = PgTestServer::newDatabaseName("admin");
    PgInitOptions options;
    // Asks for no demo records; the check of demoCreated below confirms that none were made.
    options.demoRows = -1;
    options.firstAdministratorOnly = true;
    PgInitReport report;
    QVERIFY(server.createDatabase(name, options, &report));
    QVERIFY(!report.demoCreated);
    PgBusinessService service;
    QVERIFY_RESULT(service.open(server.conninfoFor(name, pgDesktopRole(1))));
    QCOMPARE(service.userId(), 1);
#else
    // Declared before the service, so it is destroyed after it: the directory is removed once the
    // service that has its files open is gone.
    QTemporaryDir dir;
    SqliteBusinessService service;
    SqliteOpenOptions options;
    options.demoData = false;
    options.iniFile = dir.filePath(QStringLiteral("new.ini"));
    QVERIFY_RESULT(service.open(dir.filePath(QStringLiteral("new.db")), options));
    QCOMPARE(service.users().size(), 1);
#endif
    // Call() has no parameter for the user. It acts for the current user set here, so this must
    // come before the first call.
    SetCurrentUserID(1);
    QCOMPARE(service.Call(QStringLiteral("Sys_UserList"), {}, result, message), 0);
    QList<Row> users;
    QVERIFY(readRows(result.toString(), users));
    QCOMPARE(users, (QList<Row>{{{"l_id", "1"},
                                 {"vc_code", "admin"},
                                 {"vc_name", "系统管理员"},
                                 {"vc_jsdm", "admin"},
                                 {"l_active", "1"}}}));
    // The administrator has no right on any account set yet, but these calls must succeed with
    // empty lists and not fail.
    for (const char *method : {"Sys_AccountSetList", "Sys_GrantList", "Tavrel_list"}) {
        QVERIFY2(service.Call(QString::fromLatin1(method), {}, result, message) == 0,
                 qPrintable(message));
        QList<Row> rows;
        QVERIFY(readRows(result.toString(), rows));
        QVERIFY2(rows.isEmpty(), method);
    }
#ifdef TAVREL_PG_CONTRACT
    // PostgreSQL does not drop a database that still has connections, so the service is closed
    // first.
    service.close();
    server.dropDatabase(name);
#endif
}

QTEST_GUILESS_MAIN(tst_Maintenance)
#include "tst_maintenance.moc"
