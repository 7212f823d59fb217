// Both business services, on the same demo data, give the same answer to every reading call:
// the whole result text (fields, their types and attributes, order, rows and values), the
// result code and the message, for every user and for the refusals too.

#include "host/backend/sqlitebusinessservice.h"
#include "host/pgservice/pgbusinessservice.h"
#include "host/pgservice/pgdatabase.h"
#include "host/tests/serviceanswer.h"
#include "pgtestserver.h"
#include "platform/testing/testresult.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <map>
#include <memory>

using Params = QList<std::pair<QString, QString>>;

namespace {

// Both databases are generated from these two values, so a change here reaches both sides. The
// extra record inserted in initTestCase() spells its date out as 2026-12-21 and has to be kept in
// step with DemoToday by hand.
constexpr int DemoRows = 60;
const QDate DemoToday(2026, 12, 21);

// What one call gave back, reduced to values that compare directly, so both services are judged by
// the same three things.
struct Reply
{
    int rc = 0;
    QString result;
    QString message;
};

/** The first place two texts differ, with some text around it. */
QString firstDifference(const QString &a, const QString &b)
{
    // When one text is the beginning of the other, the loop stops at the shorter one's end, and
    // that length is the position reported.
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // Up to 80 characters of common text lead in: a difference at 500 shows characters 420 to 619
    // of each text, one at 30 starts from 0.
    const qsizetype from = std::max<qsizetype>(0, i - 80);
    // The two excerpts go in through one arg() call, which replaces both places in a single pass;
    // in chained calls a "%3" inside the first excerpt would be taken for a place marker.
    return QStringLiteral("at %1:\n  embedded:   …%2…\n  PostgreSQL: …%3…")
        .arg(i)
        .arg(a.mid(from, 200), b.mid(from, 200));
}

} // namespace

// Setup builds an embedded and a PostgreSQL database with equal contents, and each test sends one
// call through embedded() and server() and compares the two replies. The embedded side is one
// service whose user is switched before each call; the PostgreSQL side is one connection per user.
// Qt Test runs the slots in the order declared here, so sameAnswer() sees the stores before
// sameStoreAfterTheSameWrites() changes them.
class tst_ServicesAgree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameAnswer_data();
    void sameAnswer();
    void sameStoreAfterTheSameWrites();
    void sameDatabaseTime();

private:
    Reply embedded(int user, const QString &method, const QString &params);
    Reply server(int user, const QString &method, const QString &params);
    // Reads the embedded database only; the ids it returns are used against both services, which
    // relies on both holding the same records.
    QStringList column(const char *sql);

    // Declared before the service, so it is destroyed after it: the folder goes away only once
    // nothing here uses the database file.
    QTemporaryDir m_dir;
    SqliteBusinessService m_sqlite;
    // A second connection to the file m_sqlite has open, for SQL that bypasses the service. Opened
    // in initTestCase(), closed in cleanupTestCase().
    sqlite3 *m_raw = nullptr;
    // Empty until setup has chosen a name, which tells cleanupTestCase() whether there is anything
    // to drop.
    QString m_database;
    // By user id. Each user needs a connection of their own because the connection's role decides
    // who is calling.
    std::map<int, std::unique_ptr<PgBusinessService>> m_desktops;
};

void tst_ServicesAgree::initTestCase()
{
    const PgTestServer &pg = PgTestServer::instance();
    if (!pg.available())
        QSKIP("no PostgreSQL server for the tests");
    // One ini file serves both sides. The embedded database must be opened first, since that
    // writes the key which initPgDatabase() then finds here.
    const QString ini = m_dir.filePath(QStringLiteral("host.ini"));
    SqliteOpenOptions sqliteOptions;
    sqliteOptions.demoRows = DemoRows;
    sqliteOptions.iniFile = ini;
    sqliteOptions.demoToday = DemoToday;
    QString error;
    const QString path = m_dir.filePath(QStringLiteral("tavrel.db"));
    QVERIFY_RESULT(m_sqlite.open(path, sqliteOptions));
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of quietly making an empty
    // database.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &m_raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);

    // The same generator, day and parameter key (the one the embedded database wrote).
    PgInitOptions pgOptions;
    pgOptions.demoRows = DemoRows;
    pgOptions.iniFile = ini;
    pgOptions.demoToday = DemoToday;
    // A database whose locale folds the case of more than ASCII letters, where the server
    // has one: the searches must not follow it.
    m_database = PgTestServer::newDatabaseName("agree");
    // PostgreSQL accepts a locale other than the template's only when copying template0, so the
    // template is named explicitly.
    if (!pg.admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                 "LC_COLLATE 'C.utf8' LC_CTYPE 'C.utf8'")
                      .arg(m_database))) {
        QWARN("no C.utf8 locale: the database has the server's");
        // With the server's own locale the comparison still runs, but the searches beyond ASCII
        // may then prove less.
        QVERIFY(pg.admin(QStringLiteral("CREATE DATABASE %1").arg(m_database)));
    }
    QVERIFY_RESULT(initPgDatabase(pg.conninfoFor(m_database), pgOptions));
    // One record more in both, with letters beyond ASCII in the searched texts.
    const char *insert
        = "INSERT INTO tavrel (l_id, l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, "
          "vc_wbjjzh, vc_wbkhmc, vc_wbjjdm, vc_wbjjmc, l_qrzt, l_xgbz, vc_maker, d_modify, "
          "vc_maker0) VALUES (100000, 101, '2026-12-21', NULL, 'ÉCU1', 'Ｆｕｎｄ ä', 1000000000, "
          "'wbÄ1', 'Ärger', 'Of9', 'ÉTÉ', 1, 0, '1001', '2026-12-21T09:00:00', '1001')";
    // The same statement text runs on both databases, so it has to stay within the SQL both
    // understand, and id 100000 must be free in both. The record is in place before
    // sameAnswer_data() collects the ids, so the item and check calls cover it too.
    QCOMPARE(sqlite3_exec(m_raw, insert, nullptr, nullptr, nullptr), SQLITE_OK);
    // The statement names its table without a schema; the search path makes PostgreSQL look in the
    // schema tavrel.
    QVERIFY(pg.adminOn(m_database,
                       QStringLiteral("SET search_path = tavrel; ") + QString::fromUtf8(insert)));
    // The roles come from the embedded user list, and the userId() check proves that each role
    // stands for the same user id on the server before its connection is kept.
    for (const QString &user : column("SELECT l_id FROM users ORDER BY l_id")) {
        auto s = std::make_unique<PgBusinessService>();
        QVERIFY_RESULT(s->open(pg.conninfoFor(m_database, pgDesktopRole(user.toInt()))));
        QCOMPARE(s->userId(), user.toInt());
        m_desktops[user.toInt()] = std::move(s);
    }
}

void tst_ServicesAgree::cleanupTestCase()
{
    // PostgreSQL refuses to drop a database that still has sessions, so the connections are closed
    // before dropDatabase().
    m_desktops.clear();
    // Setup may have stopped before the file was opened, for instance when there is no server.
    if (m_raw)
        sqlite3_close(m_raw);
    if (!m_database.isEmpty())
        PgTestServer::instance().dropDatabase(m_database);
}

QStringList tst_ServicesAgree::column(const char *sql)
{
    QStringList values;
    sqlite3_stmt *stmt = nullptr;
    // A statement that doesn't compile gives a warning and an empty list, not a test failure.
    if (sqlite3_prepare_v2(m_raw, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        qWarning("%s: %s", sql, sqlite3_errmsg(m_raw));
        return values;
    }
    // SQLite owns the text only until the next step, so it is copied at once. Numbers arrive as
    // their decimal text, and Null as an empty string.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        values.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    return values;
}

Reply tst_ServicesAgree::embedded(int user, const QString &method, const QString &params)
{
    Reply r;
    QVariant result;
    // m_sqlite answers for every user, so the id has to be set before each Call; otherwise the
    // previous caller's would still hold.
    SetCurrentUserID(user);
    r.rc = m_sqlite.Call(method, params, result, r.message);
    r.result = result.toString();
    return r;
}

Reply tst_ServicesAgree::server(int user, const QString &method, const QString &params)
{
    Reply r;
    QVariant result;
    SetCurrentUserID(user); // not what the server goes by: the connection's role is the user
    // at() throws for a user without a connection, where operator[] would add a null pointer and
    // call through it.
    r.rc = m_desktops.at(user)->Call(method, params, result, r.message);
    r.result = result.toString();
    return r;
}

// Every reading method with the parameters that choose different answers, as every demo user;
// the refusals of bad parameters and hidden records among them.
void tst_ServicesAgree::sameAnswer_data()
{
    // The names and types must match the QFETCH lines in sameAnswer(), and the order must match
    // the values streamed in at the end.
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");

    const QStringList users = column("SELECT l_id FROM users ORDER BY l_id");
    // Taken from the table of account sets, not from a user's grants, so the list can name sets
    // that the calling user has no rights on.
    const QString allSets = column("SELECT l_id FROM account_sets ORDER BY l_id").join(u',');
    const QStringList tavrelIds = column("SELECT l_id FROM tavrel ORDER BY l_id");
    const QStringList tradeIds = column("SELECT l_id FROM wbjysj ORDER BY l_id");
    const QStringList codes = column("SELECT DISTINCT vc_csdm FROM sys_params ORDER BY 1");
    const QStringList securities = column("SELECT l_zqnm FROM securities ORDER BY l_zqnm");
    const QString newest = DemoToday.toString(Qt::ISODate);
    // 2026-12-18, three days before DemoToday.
    const QString older = DemoToday.addDays(-3).toString(Qt::ISODate);
    // Something in one of the searched texts of the demo data, to find.
    const QString someCode
        = column("SELECT vc_zqdm FROM tavrel WHERE vc_zqdm <> '' LIMIT 1").value(0).left(4);
    // Characters two to four of an account, so "WB001" would give "B00": a match has to be found
    // inside the text, not just at its start. With no such record the search text is empty.
    const QString someAccount
        = column("SELECT vc_wbjjzh FROM tavrel WHERE vc_wbjjzh <> '' LIMIT 1").value(0).mid(1, 3);

    // Collected once without a user, then repeated for every user at the end.
    QList<std::pair<QString, QString>> calls; // method, parameters
    auto add = [&](const char *method, const Params &p) {
        calls.append({QString::fromLatin1(method), paramsDoc(p)});
    };
    // The text searches rest on the record added in setup. "OF9" differs from its "Of9" in ASCII
    // case alone, while "ärger" meets "Ärger" only if other letters are folded as well; "WBä"
    // against "wbÄ1" mixes the two. "%" shows whether both sides treat a wildcard character in the
    // input alike.
    const QList<Params> filters = {
        {},
        {{"begindate", older}, {"enddate", newest}},
        {{"begindate", newest}},
        {{"enddate", older}},
        {{"l_qrzt", "1"}},
        {{"l_qrzt", "2"}},
        {{"l_qrzt", "3"}},
        {{"cbbwb", "VC_WBJJZH"}, {"edtwb", someAccount}},
        {{"cbbwb", "vc_wbkhmc"}, {"edtwb", "客户"}},
        {{"cbbzq", "VC_ZQDM"}, {"edtzq", someCode}},
        {{"cbbzq", "VC_ZQJC"}, {"edtzq", "%"}},
        {{"cbbwb", "VC_WBJJDM"}, {"edtwb", ""}},
        {{"cbbwb", "VC_WBJJDM"}, {"edtwb", "OF9"}},
        {{"cbbwb", "VC_WBKHMC"}, {"edtwb", "ärger"}},
        {{"cbbwb", "VC_WBJJMC"}, {"edtwb", "été"}},
        {{"cbbwb", "VC_WBJJZH"}, {"edtwb", "WBä"}},
        {{"cbbzq", "VC_ZQDM"}, {"edtzq", "écu"}},
        {{"cbbzq", "VC_ZQJC"}, {"edtzq", "ｆｕｎｄ"}},
        {{"cbbzq", "VC_ZQJC"}, {"edtzq", "Ｆｕｎｄ ä"}},
        {{"VC_MAKER", "1001"}},
        {{"VC_MAKER", "-99"}},
        {{"VC_MAKER", "1002,-99"}},
        {{"VC_MAKER", "-999"}},
        // Refused.
        {{"begindate", "2026-02-30"}},
        {{"l_qrzt", "7"}},
        {{"cbbwb", "VC_ZQDM"}, {"edtwb", "1"}},
        {{"edtzq", "1"}},
        {{"VC_MAKER", "x"}},
    };
    for (const char *method : {"Tavrel_list", "Wbjysj_list"}) {
        for (const Params &filter : filters) {
            // FundID comes first and the filter's fields follow. The 28 filters and the three
            // FundID cases below make 31 calls for each method.
            Params p{{"FundID", allSets}};
            p.append(filter);
            add(method, p);
        }
        add(method, {{"FundID", "101"}});
        add(method, {{"FundID", ""}});
        add(method, {{"FundID", "1,x"}});
    }
    for (const auto &[method, list] :
         {std::pair{"Tavrel_Item", tavrelIds}, std::pair{"Wbjysj_Item", tradeIds}}) {
        // Each record is asked for twice, plainly and with Verify and Action given, since the
        // extra fields may lead to a different answer.
        for (const QString &id : list) {
            add(method, {{"l_id", id}});
            add(method, {{"l_id", id}, {"Verify", "1"}, {"Action", "View"}});
        }
        // An id that no record has, text that isn't a number, and an action other than View. The
        // unused id must stay clear of the real ones, the largest set by hand being 100000.
        add(method, {{"l_id", "999999"}});
        add(method, {{"l_id", "abc"}});
        add(method, {{"l_id", list.first()}, {"Action", "Print"}});
    }
    for (const char *method :
         {"Tavrel_CheckHqtx", "Tavrel_CheckHqcz", "Tavrel_CheckHqtxFH", "Tavrel_CheckHqczFH"}) {
        add(method, {{"vc_id", tavrelIds.join(u',')}});
        // The first five ids and then the first again, as in "1,2,3,4,5,1", so a repeated id has
        // to be handled alike.
        add(method, {{"vc_id", tavrelIds.mid(0, 5).join(u',') + u',' + tavrelIds.first()}});
        add(method, {{"vc_id", ""}});
        add(method, {{"vc_id", "999999"}});
    }
    // The first method gets the code in lower case and the second as stored, which also compares
    // how a code in another case is looked up.
    for (const QString &code : codes) {
        for (const char *fund : {"0", "101", "201"}) {
            add("Get_SysParam", {{"FundID", fund}, {"Param", code.toLower()}});
            add("Get_SysParam_Encrypt_ByParam", {{"FundID", fund}, {"Param", code}});
        }
    }
    add("Get_SysParam", {{"FundID", "0"}, {"Param", "NO_SUCH"}});
    add("Get_SysParam", {{"FundID", "x"}, {"Param", "NO_SUCH"}});
    add("Get_SysParam_Encrypt_ByParam", {{"FundID", "0"}, {"Param", "NO_SUCH"}});
    add("Get_SysParam_Encrypt", {});
    // Four categories by four markets give 16 calls, with the empty text and a mix of values on
    // both axes.
    for (const char *category : {"", "11", "12", "99"}) {
        for (const char *market : {"", "1", "2", "3"})
            add("Stock_List", {{"ZQLB", category}, {"SCLB", market}});
    }
    add("Stock_List", {{"SCLB", "x"}});
    for (const QString &id :
         {securities.first(), securities.last(), QStringLiteral("999999"), QStringLiteral("x")})
        add("Stock_Info_Item", {{"ItemID", id}});
    for (const char *role : {"", "jjkj", "none"})
        add("SysMngUserList_AJS", {{"JSDM", role}});
    for (const char *name : {"用户列表", "用户账套", "基金账套", "管理账套", "其他"})
        add("Dict_Items", {{"Name", name}});
    for (const char *type : {"", "用户账套", "基金账套", "管理账套", "其他"}) {
        for (const char *entry : {"0", "1", "2"})
            add("Book_List", {{"BookType", type}, {"EntryID", entry}});
    }
    add("Account_List_Valuate", {});
    add("Module_Info", {});
    // Asked before this class has written to the store; the same key is written and read again in
    // sameStoreAfterTheSameWrites().
    add("UserDefaultGet", {{"module", "pzTavrel"}, {"key", "DefaultFund"}});
    add("UserDefaultGet", {{"module", ""}, {"key", "x"}});

    // One row for each user and call. The row name carries all three values, so a failure can be
    // repeated from its name alone.
    for (const QString &user : users) {
        for (const auto &[method, params] : calls) {
            QTest::addRow("%s %s %s", qPrintable(user), qPrintable(method), qPrintable(params))
                << user.toInt() << method << params;
        }
    }
}

void tst_ServicesAgree::sameAnswer()
{
    QFETCH(int, user);
    QFETCH(QString, method);
    QFETCH(QString, params);
    const Reply a = embedded(user, method, params);
    const Reply b = server(user, method, params);
    // The embedded reply stands as the expected value. Code and message are compared before the
    // result, so a refusal on one side shows its message rather than a difference in long texts.
    QCOMPARE(b.rc, a.rc);
    QCOMPARE(b.message, a.message);
    QVERIFY2(a.result == b.result, qPrintable(firstDifference(a.result, b.result)));
}

// The store's reads agree after the same writes through each service.
void tst_ServicesAgree::sameStoreAfterTheSameWrites()
{
    // The order matters: the piece with id 3 is written before the one with id 1, which tells id
    // order from writing order, and the last write to the same key has no id. The value with
    // markup compares how both escape it inside the answer.
    const QList<std::pair<const char *, Params>> writes = {
        {"UserDefaultSetPub", {{"module", "pzTavrel"}, {"key", "DefaultFund"}, {"value", "101"}}},
        {"UserDefaultSetEx", {{"module", "pzTavrel"}, {"key", "Cat"}, {"value", "a"}, {"id", "3"}}},
        {"UserDefaultSetEx", {{"module", "pzTavrel"}, {"key", "Cat"}, {"value", "b"}, {"id", "1"}}},
        {"UserDefaultSetPub",
         {{"module", "pzTavrel"},
          {"key", "GroupOrder"},
          {"value", "<x a=\"1\">&amp;</x>"},
          {"id", "2"}}},
        {"UserDefaultSetEx", {{"module", "pzTavrel"}, {"key", "Cat"}, {"value", "c"}}},
    };
    const QList<Params> reads = {
        {{"module", "pzTavrel"}, {"key", "DefaultFund"}},
        {{"module", "pzTavrel"}, {"key", "Cat"}},
        {{"module", "pzTavrel"}, {"key", "GroupOrder"}},
    };
    // A failing QCOMPARE returns from this lambda only, not from the test, so a caller with more
    // to do must check currentTestFailed().
    auto compareReads = [&](int user) {
        for (const Params &p : reads) {
            const Reply a = embedded(user, QStringLiteral("UserDefaultGet"), paramsDoc(p));
            const Reply b = server(user, QStringLiteral("UserDefaultGet"), paramsDoc(p));
            QCOMPARE(b.rc, a.rc);
            QCOMPARE(b.message, a.message);
            QVERIFY2(a.result == b.result, qPrintable(firstDifference(a.result, b.result)));
        }
    };
    for (const auto &[method, params] : writes) {
        // Reading back after every single write ties a difference to the write that caused it.
        const Reply a = embedded(SqliteDemo::MakerUserId, QLatin1String(method), paramsDoc(params));
        const Reply b = server(SqliteDemo::MakerUserId, QLatin1String(method), paramsDoc(params));
        QCOMPARE(b.rc, a.rc);
        QCOMPARE(b.message, a.message);
        compareReads(SqliteDemo::MakerUserId);
        // Stops at the first difference; later writes would only build on stores that already
        // differ.
        if (QTest::currentTestFailed())
            return;
    }
    // Another user's store is their own; removing the pieces keeps the rest.
    compareReads(SqliteDemo::CheckerUserId);
    // Names the module without a key, unlike the reads, which give both.
    const QString del = paramsDoc({{"module", "pzTavrel"}});
    // Only the codes are compared here; the reads that follow show what each store has left.
    QCOMPARE(server(SqliteDemo::MakerUserId, QStringLiteral("UserDefaultDel"), del).rc,
             embedded(SqliteDemo::MakerUserId, QStringLiteral("UserDefaultDel"), del).rc);
    compareReads(SqliteDemo::MakerUserId);
}

// The database's time has one form in both (its value is the clock of each database).
void tst_ServicesAgree::sameDatabaseTime()
{
    const Reply a = embedded(SqliteDemo::MakerUserId, QStringLiteral("Get_DatabaseDate"), {});
    const Reply b = server(SqliteDemo::MakerUserId, QStringLiteral("Get_DatabaseDate"), {});
    QCOMPARE(b.rc, a.rc);
    // Matches "2026-12-21T09:00:00" but not a time with fractions of a second, a zone suffix or a
    // space in place of the T.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$"));
    QVERIFY2(form.match(a.result).hasMatch(), qPrintable(a.result));
    QVERIFY2(form.match(b.result).hasMatch(), qPrintable(b.result));
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_ServicesAgree)
#include "tst_servicesagree.moc"
