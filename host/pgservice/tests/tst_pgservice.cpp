// What only the PostgreSQL service has to show: the desktops' roles reach no table, act for no
// other user, and injected SQL changes nothing; many desktops at once keep every record in one
// valid state with every change logged; a server stopped in the middle of a batch loses no
// finished call and half-writes none; an older schema upgrades with its data.

#include "pgservicefixture.h"
#include "platform/testing/testresult.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using Params = QList<std::pair<QString, QString>>;

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;

/** A connection as a role, for SQL a modified desktop could send. */
class RawConnection
{
public:
    explicit RawConnection(const QString &conninfo)
        : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
        // A method's refusal comes as a notice of its SQLSTATE.
        PQsetNoticeReceiver(
            m_conn,
            [](void *self, const PGresult *res) {
                const char *e = PQresultErrorField(res, PG_DIAG_SQLSTATE);
                static_cast<RawConnection *>(self)->m_noticeState = e ? e : "";
            },
            this);
    }
    ~RawConnection() { PQfinish(m_conn); }
    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }

    /** The SQLSTATE of running `sql`: of its error, or of the refusal a method answered it
        with; empty when it ran. */
    QByteArray stateOf(const QByteArray &sql)
    {
        m_noticeState.clear();
        PGresult *res = PQexec(m_conn, sql.constData());
        const ExecStatusType s = PQresultStatus(res);
        QByteArray state;
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            const char *e = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            state = e ? e : "?";
        } else if (m_noticeState == "TV001") {
            state = m_noticeState;
        }
        PQclear(res);
        return state;
    }

    /** The first value of running `sql`; empty on an error or no row. */
    QByteArray valueOf(const QByteArray &sql)
    {
        PGresult *res = PQexec(m_conn, sql.constData());
        const QByteArray v = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0
                                 ? QByteArray(PQgetvalue(res, 0, 0))
                                 : QByteArray();
        PQclear(res);
        return v;
    }

private:
    PGconn *m_conn;
    QByteArray m_noticeState;
};

/** Rows of every business table, to tell that nothing changed. */
QString snapshot(ServiceFixture &f)
{
    QStringList parts;
    for (const char *table :
         {"users", "desktop_roles", "account_sets", "grants", "securities", "sys_params",
          "quote_reminders", "valuation_prices", "tavrel", "tavrel_pending", "wbjysj",
          "wbjysj_pending", "pending_makers", "oper_log"}) {
        const QByteArray sql
            = QByteArray("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, "
                         "'|' ORDER BY t::text)), '') FROM ")
              + table + " t";
        parts.append(QString::fromLatin1(table) + u'=' + f.scalar(sql.constData()));
    }
    return parts.join(u'\n');
}

struct Outcome
{
    std::atomic<int> calls{0};
    std::atomic<int> succeeded{0};
    std::atomic<int> changes{0}; // successful calls that change a record
    QMutex mutex;
    QStringList unexpected; // failures that are no rule's refusal
};

bool isRuleRefusal(const QString &message)
{
    return !message.isEmpty() && !message.startsWith(QStringLiteral("数据库"))
           && !message.startsWith(QStringLiteral("与数据库服务器"))
           && !message.startsWith(QStringLiteral("无法连接"));
}

} // namespace

class tst_PgService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
    }
    void desktopRoleReachesNoTable();
    void injectedSqlChangesNothing();
    void olderSchemaUpgradesWithItsData();
    void newKeyFileIsTheOwnersAlone();
    void manyDesktopsAtOnce();
    void timesAreTheServersWhateverTheSessionZone_data();
    void timesAreTheServersWhateverTheSessionZone();
    void desktopCallsAreBounded();
    void serverStoppedInTheMiddleOfABatch();
    void refusalsReadInChineseWithTheServersText();
};

void tst_PgService::desktopRoleReachesNoTable()
{
    ServiceFixture f;
    QVERIFY(f.open(24));
    const PgTestServer &server = PgTestServer::instance();
    RawConnection maker(server.conninfoFor(f.database, pgDesktopRole(Maker)));
    QVERIFY(maker.ok());
    const QString before = snapshot(f);

    // Every table of the schema, with its first column.
    const QStringList tables
        = f.scalar(
               "SELECT string_agg(table_name || '.' || column_name, ',') FROM "
               "information_schema.columns WHERE table_schema = 'tavrel' AND ordinal_position = 1")
              .split(u',');
    QVERIFY(tables.size() >= 15);
    for (const QString &t : tables) {
        const QByteArray table = "tavrel." + t.section(u'.', 0, 0).toUtf8();
        const QByteArray column = t.section(u'.', 1).toUtf8();
        for (const QByteArray &sql :
             {"SELECT * FROM " + table, "UPDATE " + table + " SET " + column + " = " + column,
              "DELETE FROM " + table, "INSERT INTO " + table + " DEFAULT VALUES",
              "TRUNCATE " + table}) {
            QVERIFY2(maker.stateOf(sql) == "42501", sql.constData()); // insufficient privilege
        }
    }
    // Helpers that act without the checks of a method, and the other users' roles.
    for (const QByteArray &sql : {
             QByteArray("SELECT tavrel.delete_record('tavrel', '1')"),
             QByteArray("SELECT tavrel.verify_record('tavrel', '8', '1', true, NULL)"),
             QByteArray("SELECT tavrel.caller()"),
             QByteArray("SELECT tavrel.refuse('x')"),
             QByteArray("SELECT tavrel.\"method_Tavrel_Verify\"('8', '1', NULL)"),
             QByteArray("SET ROLE tavrel_u1002"),
             QByteArray("SET ROLE tavrel_owner"),
             QByteArray("SET SESSION AUTHORIZATION tavrel_u1002"),
             QByteArray("CREATE TABLE tavrel.mine (x int)"),
             QByteArray(
                 "CREATE FUNCTION tavrel.caller() RETURNS int LANGUAGE sql AS 'SELECT 1002'"),
         }) {
        QVERIFY2(!maker.stateOf(sql).isEmpty(), sql.constData());
    }
    // Even a function of the maker's own in pg_temp does not replace the server's: the methods
    // look their helpers up in their own schema first.
    QCOMPARE(maker.stateOf("CREATE FUNCTION pg_temp.caller() RETURNS int LANGUAGE sql AS "
                           "'SELECT 1002'"),
             QByteArray());
    QCOMPARE(maker.stateOf("SET search_path = pg_temp, tavrel"), QByteArray());
    QCOMPARE(maker.stateOf("SELECT \"Tavrel_Verify\"('8', '1', NULL, NULL)"), QByteArray("TV001"));
    QCOMPARE(snapshot(f), before);

    // The methods themselves run for the maker, whatever the desktop claims to be.
    const int own = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    QVERIFY(f.setGrant(Maker, 101, 15));
    QCOMPARE(f.call(Maker, "Tavrel_Edit",
                    paramsDoc({{"l_id", QString::number(own)},
                               {"l_ztbh", "101"},
                               {"l_zqnm", "1"},
                               {"d_hqrq", "2026-12-21"},
                               {"en_xnjz", "1.5"}}))
                 .rc,
             0);
    SetCurrentUserID(Checker);
    QVariant result;
    QString message;
    PgBusinessService *desktop = f.desktop(Maker);
    QCOMPARE(desktop->userId(), Maker);
    QVERIFY(desktop->Call("Tavrel_Verify",
                          paramsDoc({{"l_id", QString::number(own)}, {"l_qrbfg", "1"}}), result,
                          message)
            < 0);
    QVERIFY2(message.contains(QStringLiteral("不能复核自己")), qPrintable(message));
    QCOMPARE(f.scalar("SELECT vc_fhr FROM tavrel WHERE l_id = ?1", {QString::number(own)}),
             "<null>");

    // A login role that may take on the checker's role (granted by mistake) still acts for its
    // own user: the session's login role is the user, not the role it sets.
    const QByteArray mine = PgTestServer::newDatabaseName("role").toUtf8();
    const QByteArray borrowed = PgTestServer::newDatabaseName("role").toUtf8();
    QVERIFY(server.admin(QString::fromUtf8("CREATE ROLE " + borrowed
                                           + " IN ROLE tavrel_desktop; "
                                             "CREATE ROLE "
                                           + mine + " LOGIN IN ROLE tavrel_desktop, " + borrowed)));
    QVERIFY(f.exec("INSERT INTO desktop_roles VALUES (?1, 1001), (?2, 1002)",
                   {QString::fromUtf8(mine), QString::fromUtf8(borrowed)}));
    {
        RawConnection other(server.conninfoFor(f.database, QString::fromUtf8(mine)));
        QVERIFY(other.ok());
        QCOMPARE(other.stateOf("SET ROLE " + borrowed), QByteArray());
        QCOMPARE(other.valueOf("SELECT current_user"), borrowed);
        QCOMPARE(other.valueOf("SELECT tavrel.session_user_id()"), QByteArray("1001"));
        QCOMPARE(other.stateOf("SELECT tavrel.\"Tavrel_Verify\"('" + QByteArray::number(own)
                               + "', '1', NULL, NULL)"),
                 QByteArray("TV001"));
    }
    QCOMPARE(f.scalar("SELECT vc_fhr FROM tavrel WHERE l_id = ?1", {QString::number(own)}),
             "<null>");
    QVERIFY(server.admin(QString::fromUtf8("DROP ROLE " + mine + ", " + borrowed)));

    // A function the owner makes later, even one with the owner's rights, is no desktop's to
    // call until it is granted.
    QVERIFY(f.exec("SET ROLE tavrel_owner"));
    QVERIFY(f.exec("CREATE FUNCTION tavrel.made_later() RETURNS bigint LANGUAGE sql SECURITY "
                   "DEFINER SET search_path = tavrel AS 'DELETE FROM grants RETURNING 1'"));
    QVERIFY(f.exec("RESET ROLE"));
    QCOMPARE(maker.stateOf("SELECT tavrel.made_later()"), QByteArray("42501"));
    QVERIFY(f.scalar("SELECT count(*) FROM grants").toInt() > 0);
}

void tst_PgService::injectedSqlChangesNothing()
{
    ServiceFixture f;
    QVERIFY(f.open(48));
    for (int user : {Maker, Checker})
        QVERIFY(f.setGrant(user, 101, 15));
    const QStringList attacks = {
        QStringLiteral("'; DELETE FROM tavrel.tavrel; --"),
        QStringLiteral("1); UPDATE tavrel.grants SET l_grant = 15; --"),
        QStringLiteral("%' OR '1'='1"),
        QStringLiteral("1 OR 1=1"),
        QStringLiteral("\\'; DROP TABLE tavrel.oper_log; --"),
        QStringLiteral("$$; DROP SCHEMA tavrel CASCADE; $$"),
    };
    const QString before = snapshot(f);
    int calls = 0;
    for (const auto &[method, params] : PgBusinessService::methodParameters()) {
        if (method.startsWith(QLatin1String("UserDefaultSet")))
            continue; // they store texts: checked below
        for (const QString &attack : attacks) {
            // Every parameter at once, and each alone beside sound values.
            Params all;
            for (const QString &p : params)
                all.append({p, attack});
            f.call(Maker, method, paramsDoc(all));
            for (const QString &p : params) {
                // A reason is a text the log keeps as it stands (tst_pgvaluechecks): beside a
                // sound record number the operation itself goes through.
                if (p == QLatin1String("vc_reason"))
                    continue;
                Params one{{QStringLiteral("l_id"), QStringLiteral("1")},
                           {QStringLiteral("FundID"), QStringLiteral("101")}};
                one.removeIf([&](const auto &v) { return v.first == p; });
                one.append({p, attack});
                f.call(Checker, method, paramsDoc(one));
                ++calls;
            }
        }
    }
    QVERIFY(calls > 100);
    QCOMPARE(snapshot(f), before);

    // The search fields match the attack as the literal text it is.
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000", 0, "1001",
                               {"WB1", attacks[0], "OF1", attacks[2]});
    for (const auto &[field, text] :
         {std::pair{"VC_WBKHMC", attacks[0]}, {"VC_WBJJMC", attacks[2]}}) {
        const Answer a = f.call(Maker, "Tavrel_list",
                                paramsDoc({{"FundID", "101"}, {"cbbwb", field}, {"edtwb", text}}));
        QCOMPARE(a.rc, 0);
        QCOMPARE(a.column("l_id"), QStringList{QString::number(id)});
    }
    // A stored text comes back exactly.
    for (const QString &attack : attacks) {
        QCOMPARE(f.call(Maker, "UserDefaultSetPub",
                        paramsDoc({{"module", attack}, {"key", attack}, {"value", attack}}))
                     .rc,
                 0);
        QCOMPARE(f.call(Maker, "UserDefaultGet", paramsDoc({{"module", attack}, {"key", attack}}))
                     .column("vc_value"),
                 QStringList{attack});
    }
    QCOMPARE(f.scalar("SELECT count(*) FROM user_defaults WHERE l_user = 1001 "
                      "AND vc_module <> 'ckyw_1'"),
             QString::number(attacks.size()));
}

void tst_PgService::olderSchemaUpgradesWithItsData()
{
    const PgTestServer &server = PgTestServer::instance();
    const QString name = PgTestServer::newDatabaseName("upgrade");
    PgInitOptions first;
    first.upToVersion = 1;
    PgInitReport report;
    QVERIFY(server.createDatabase(name, first, &report));
    QCOMPARE(report.versionAfter, 1);
    QVERIFY(!report.demoCreated);
    // A deployment's data at the first version.
    QVERIFY(server.adminOn(name, QStringLiteral(R"sql(
SET search_path = tavrel;
INSERT INTO users VALUES (7, 'u7', '用户七', 'jjkj'), (8, 'u8', '用户八', 'jjkj');
INSERT INTO account_sets (l_id, vc_code, vc_name, l_ztlx, d_create) VALUES (501, 'X1', '账套', 1, '2020-01-01');
INSERT INTO grants VALUES (7, 501, 15), (8, 501, 15);
INSERT INTO securities VALUES (1, '510001', '证券', '证券', 1, 1, '11', NULL, NULL);
INSERT INTO sys_params VALUES (0, 'FHSZ_XNJZSJWHSFFH', '1', 0);
INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, l_qrzt, l_xgbz, vc_maker)
VALUES (501, '2026-01-05', 1, '510001', '证券', 1234567891, 1, 0, '7');
)sql")));

    PgInitOptions rest;
    rest.demoRows = 50; // not created: the database has its users
    QString error;
    // Through the version before the record kinds were described, whose lists were written out
    // per kind: the newest version replaces such a list, its row type and its rights.
    PgInitOptions beforeKinds = rest;
    beforeKinds.upToVersion = 5;
    QVERIFY_RESULT(initPgDatabase(server.conninfoFor(name), beforeKinds, &report));
    QVERIFY(server.adminOn(name, QStringLiteral(R"sql(
SET ROLE tavrel_owner;
SET search_path = tavrel;
CREATE TYPE tavrel_row AS (l_id bigint);
CREATE FUNCTION "Tavrel_list"(p_fundid text, p_begindate text, p_enddate text, p_l_qrzt text,
    p_cbbwb text, p_edtwb text, p_cbbzq text, p_edtzq text, p_vc_maker text)
RETURNS SETOF tavrel_row LANGUAGE sql AS 'SELECT l_id FROM tavrel';
GRANT EXECUTE ON FUNCTION "Tavrel_list" TO PUBLIC;
)sql")));
    QVERIFY_RESULT(initPgDatabase(server.conninfoFor(name), rest, &report));
    QCOMPARE(report.versionBefore, 5);
    QCOMPARE(report.versionAfter, pgSchemaVersion());
    QVERIFY(!report.demoCreated);
    QVERIFY_RESULT(initPgDatabase(server.conninfoFor(name), rest, &report));
    QCOMPARE(report.versionBefore, pgSchemaVersion());

    // The upgraded schema is the one a new database gets: every function with its body, rights
    // and settings, every type and table column, every table's rights.
    const QString catalog = QStringLiteral(R"sql(
SELECT string_agg(x, E'\n' ORDER BY x) FROM (
    SELECT p.oid::regprocedure::text || pg_get_functiondef(p.oid) || coalesce(p.proacl::text, '')
    FROM pg_proc p WHERE p.pronamespace = 'tavrel'::regnamespace
    UNION ALL
    SELECT c.relname::text || c.relkind::text || coalesce(c.relacl::text, '') || coalesce(string_agg(
        a.attname::text || format_type(a.atttypid, a.atttypmod) || a.attnotnull::text, ',' ORDER BY a.attnum), '')
    FROM pg_class c LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0
    WHERE c.relnamespace = 'tavrel'::regnamespace GROUP BY c.oid
) q(x)
)sql");
    const QString fresh = PgTestServer::newDatabaseName("fresh");
    PgInitOptions empty;
    empty.demoRows = -1;
    QVERIFY(server.createDatabase(fresh, empty));
    const QString upgraded = server.valueOn(name, catalog);
    QVERIFY(upgraded.contains(QLatin1String("Wbjysj_Item")));
    QCOMPARE(upgraded, server.valueOn(fresh, catalog));
    QVERIFY(server.dropDatabase(fresh));

    // The old record lives on and goes through the life cycle of the new schema.
    for (int user : {7, 8}) {
        QVERIFY(
            server.admin(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN IN ROLE tavrel_desktop; "
                                        "EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                             .arg(pgDesktopRole(user))));
        QVERIFY(server.adminOn(name,
                               QStringLiteral("INSERT INTO tavrel.desktop_roles VALUES ('%1', %2)")
                                   .arg(pgDesktopRole(user))
                                   .arg(user)));
    }
    PgBusinessService u7, u8;
    QVERIFY_RESULT(u7.open(server.conninfoFor(name, pgDesktopRole(7))));
    QVERIFY_RESULT(u8.open(server.conninfoFor(name, pgDesktopRole(8))));
    QVariant result;
    QString message;
    QCOMPARE(u7.Call("Tavrel_list", paramsDoc({{"FundID", "501"}}), result, message), 0);
    QList<Row> rows;
    QVERIFY(readRows(result.toString(), rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("en_xnjz"), "1.234567891");
    const QString id = rows.first().value("l_id");
    QCOMPARE(u7.Call("Tavrel_Del", idParams(id.toInt()), result, message), 0);
    QVERIFY(u7.Call("Tavrel_Verify", paramsDoc({{"l_id", id}, {"l_qrbfg", "1"}}), result, message)
            < 0);
    QCOMPARE(u8.Call("Tavrel_Verify", paramsDoc({{"l_id", id}, {"l_qrbfg", "1"}}), result, message),
             0);
    u7.close();
    u8.close();
    QVERIFY(server.dropDatabase(name));
}

// 32 desktops, each its own connection and login role, work on 10,000 records at once, half of
// their calls on a few dozen records so that they meet. Afterwards the operation log, replayed
// from the states before, gives exactly the states found: every change was serialised and
// logged, and no call failed but for the refusals of the rules.
// The parameter key the administration command writes is readable by the file's owner only,
// also when the settings file existed before and everyone could read it.
void tst_PgService::newKeyFileIsTheOwnersAlone()
{
    const PgTestServer &server = PgTestServer::instance();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("host.ini"));
    QFile before(ini);
    QVERIFY(before.open(QIODevice::WriteOnly));
    before.write("[pzTavrel]\nSelectOption=1\n");
    before.close();
    QVERIFY(before.setPermissions(before.permissions() | QFileDevice::ReadOther));
    PgInitOptions options;
    options.demoRows = 0;
    options.iniFile = ini;
    const QString name = PgTestServer::newDatabaseName("key");
    QVERIFY(server.createDatabase(name, options));
    QVERIFY(server.dropDatabase(name));
    QString key, kept;
    QVERIFY(ReadIniValue(ini, ParamKeySection, ParamKeyName, key));
    QCOMPARE(key.size(), 16);
    QVERIFY(ReadIniValue(ini, ParamKeySection, QStringLiteral("SelectOption"), kept));
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                    | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(ini) & rw, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(paramKeyExposure(ini).isEmpty());
    QVERIFY(QFile::setPermissions(ini, QFile::permissions(ini) | QFileDevice::ReadGroup));
    QVERIFY(paramKeyExposure(ini).contains(ini));
}

void tst_PgService::manyDesktopsAtOnce()
{
    ServiceFixture f;
    QVERIFY(f.open(10000));
    constexpr int Desktops = 32;
    constexpr int CallsEach = 120;
    const PgTestServer &server = PgTestServer::instance();
    for (int i = 0; i < Desktops; ++i) {
        const int user = 3001 + i;
        QVERIFY(f.exec("INSERT INTO users VALUES (?1, ?2, ?2, 'jjkj')",
                       {QString::number(user), QStringLiteral("load%1").arg(i)}));
        QVERIFY(f.exec("INSERT INTO grants SELECT ?1, l_id, 15 FROM account_sets",
                       {QString::number(user)}));
        QVERIFY(server.admin(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN IN ROLE "
                                            "tavrel_desktop; EXCEPTION WHEN duplicate_object "
                                            "THEN NULL; END $$")
                                 .arg(pgDesktopRole(user))));
        QVERIFY(f.exec("INSERT INTO desktop_roles VALUES (?1, ?2)",
                       {pgDesktopRole(user), QString::number(user)}));
    }
    // The states before, per kind and record: l_xgbz, l_qrzt.
    struct State
    {
        int modification, confirmation;
        bool exists = true;
    };
    auto states = [&](const char *table) {
        QHash<qint64, State> map;
        const QString text = f.scalar(
            (QByteArray("SELECT string_agg(l_id || ':' || l_xgbz || ':' || l_qrzt, ',') FROM ")
             + table)
                .constData());
        for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
            const QStringList p = item.split(u':');
            map.insert(p[0].toLongLong(), {p[1].toInt(), p[2].toInt()});
        }
        return map;
    };
    const QHash<qint64, State> tavrelBefore = states("tavrel");
    const QHash<qint64, State> tradesBefore = states("wbjysj");
    QCOMPARE(tavrelBefore.size(), 10000);
    const int logBefore = f.scalar("SELECT count(*) FROM oper_log").toInt();

    Outcome outcome;
    std::vector<std::thread> threads;
    for (int i = 0; i < Desktops; ++i) {
        threads.emplace_back([&, i] {
            PgBusinessService s;
            QString error;
            if (const Result<void> opened
                = s.open(server.conninfoFor(f.database, pgDesktopRole(3001 + i)));
                !opened) {
                error = opened.error();
                QMutexLocker lock(&outcome.mutex);
                outcome.unexpected.append(error);
                return;
            }
            std::mt19937 random(unsigned(1000 + i));
            for (int c = 0; c < CallsEach; ++c) {
                const bool trade = random() % 3 == 0;
                const int id = random() % 2 ? 1 + int(random() % 48) : 1 + int(random() % 10000);
                const QString ids = QString::number(id);
                QString method;
                Params p{{"l_id", ids}};
                switch (random() % 6) {
                case 0:
                    method = trade ? "Wbjysj_Edit" : "Tavrel_Edit";
                    p.append({{"l_ztbh", "101"}, {"l_zqnm", "1"}});
                    if (trade)
                        p.append({{"d_qrrq", "2026-12-20"},
                                  {"l_jylx", "1"},
                                  {"en_je", "12.5"},
                                  {"l_sl", "3"}});
                    else
                        p.append({{"d_hqrq", "2026-12-20"},
                                  {"en_xnjz", QStringLiteral("1.%1").arg(random() % 1000)}});
                    break;
                case 1:
                    method = trade ? "Wbjysj_Del" : "Tavrel_Del";
                    break;
                case 2:
                    method = trade ? "Wbjysj_lsqr" : (random() % 2 ? "Tavrel_fgqr" : "Tavrel_qyqr");
                    break;
                case 3:
                case 4:
                    method = trade ? "Wbjysj_Verify" : "Tavrel_Verify";
                    p.append({"l_qrbfg", QString::number(random() % 2)});
                    break;
                default:
                    method = trade ? "Wbjysj_Undo" : "Tavrel_Undo";
                    break;
                }
                QVariant result;
                QString message;
                const int rc = s.Call(method, paramsDoc(p), result, message);
                ++outcome.calls;
                if (rc >= 0) {
                    ++outcome.succeeded;
                    ++outcome.changes;
                } else if (!isRuleRefusal(message)) {
                    QMutexLocker lock(&outcome.mutex);
                    outcome.unexpected.append(method + u' ' + ids + u' ' + message);
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    QVERIFY2(outcome.unexpected.isEmpty(), qPrintable(outcome.unexpected.mid(0, 5).join(u'\n')));
    QCOMPARE(outcome.calls.load(), Desktops * CallsEach);
    QVERIFY(outcome.succeeded.load() > Desktops); // the rules let many through
    qInfo("%d calls, %d changed a record", outcome.calls.load(), outcome.changes.load());

    // Every successful change is one line of the log.
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log").toInt() - logBefore, outcome.changes.load());
    // Nobody verified their own change.
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log WHERE vc_action LIKE 'verify%' "
                      "AND vc_note = vc_user AND l_id > ?1",
                      {QString::number(logBefore)}),
             "0");

    // Replaying the log from the states before gives the states found.
    for (const char *kind : {"tavrel", "wbjysj"}) {
        QHash<qint64, State> replay = QByteArray(kind) == "tavrel" ? tavrelBefore : tradesBefore;
        const QString log = f.scalar(
            "SELECT string_agg(l_record || ':' || vc_action, ',' ORDER BY l_id) FROM oper_log "
            "WHERE vc_kind = ?1 AND l_id > ?2",
            {QString::fromLatin1(kind), QString::number(logBefore)});
        for (const QString &entry : log.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype colon = entry.indexOf(u':');
            const qint64 id = entry.left(colon).toLongLong();
            const QString action = entry.mid(colon + 1);
            QVERIFY2(replay.contains(id) && replay[id].exists, qPrintable(entry));
            State &s = replay[id];
            if (action == QLatin1String("edit-pending")) {
                QVERIFY2(s.confirmation == 1 && (s.modification == 0 || s.modification == 2),
                         qPrintable(entry));
                s.modification = 2;
            } else if (action == QLatin1String("edit")) {
                QVERIFY2(s.confirmation == 1 && s.modification == 1, qPrintable(entry));
            } else if (action == QLatin1String("delete-pending")) {
                QVERIFY2(s.confirmation != 2 && s.modification == 0, qPrintable(entry));
                s.modification = 3;
            } else if (action == QLatin1String("confirm") || action == QLatin1String("discard")) {
                QVERIFY2(s.confirmation == 1 && s.modification == 0, qPrintable(entry));
                s.confirmation = action == QLatin1String("discard") ? 3 : 2;
            } else if (action == QLatin1String("verify-delete")) {
                QVERIFY2(s.modification == 3, qPrintable(entry));
                s.exists = false;
            } else if (action.startsWith(QLatin1String("verify-"))) {
                QVERIFY2(s.confirmation == 1 && (s.modification == 1 || s.modification == 2),
                         qPrintable(entry));
                s.modification = 0;
                s.confirmation = action == QLatin1String("verify-discard") ? 3 : 2;
            } else if (action == QLatin1String("undo")) {
                QVERIFY2(s.modification != 0, qPrintable(entry));
                if (s.modification == 1)
                    s.exists = false;
                s.modification = 0;
            } else {
                QFAIL(qPrintable(entry));
            }
        }
        const QHash<qint64, State> found = states(kind);
        int compared = 0;
        for (auto it = replay.cbegin(); it != replay.cend(); ++it) {
            QCOMPARE(found.contains(it.key()), it->exists);
            if (!it->exists)
                continue;
            const State &s = found[it.key()];
            QVERIFY2(s.modification == it->modification && s.confirmation == it->confirmation,
                     qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(it.key())));
            ++compared;
        }
        QVERIFY(compared > 9000);
    }
    // The pending versions are exactly those of the records that have one.
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel t FULL JOIN tavrel_pending p ON p.l_id = t.l_id "
                      "WHERE (t.l_xgbz IN (2, 3)) IS DISTINCT FROM (p.l_id IS NOT NULL AND "
                      "p.l_xgbz = t.l_xgbz)"),
             "0");
    QCOMPARE(f.scalar("SELECT count(*) FROM wbjysj t FULL JOIN wbjysj_pending p ON p.l_id = t.l_id "
                      "WHERE (t.l_xgbz IN (2, 3)) IS DISTINCT FROM (p.l_id IS NOT NULL AND "
                      "p.l_xgbz = t.l_xgbz)"),
             "0");
}

// The server stops at once while a desktop confirms a batch of records, and starts again: every
// call that answered success is done, every record is either done with its log line or
// untouched, the failed calls told the service's message, and the same desktop works on.
void tst_PgService::serverStoppedInTheMiddleOfABatch()
{
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("cluster.env"));
    const QString script = QStringLiteral(TAVREL_PG_CLUSTER_SCRIPT);
    auto cluster = [&](const char *command) {
        QProcess p;
        // Inside the fixture's cluster folder, so that stopping that one also stops and removes
        // this one when the test ends without stopping it (a crash, a timeout).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), PgTestServer::instance().dir);
        p.setProcessEnvironment(env);
        p.start(script, {QString::fromLatin1(command), state});
        return p.waitForFinished(120000) && p.exitCode() == 0;
    };
    QVERIFY(cluster("start"));
    const PgTestServer server = PgTestServer::fromStateFile(state);
    struct Stop
    {
        std::function<bool(const char *)> cluster;
        ~Stop() { cluster("stop"); }
    } stop{cluster};
    QVERIFY(server.available());
    PgInitOptions options;
    options.demoRows = 3000;
    options.iniFile = dir.filePath(QStringLiteral("host.ini"));
    QVERIFY(server.createDatabase(QStringLiteral("batch"), options));

    PgBusinessService maker;
    QString error;
    QVERIFY_RESULT(maker.open(server.conninfoFor(QStringLiteral("batch"), pgDesktopRole(Maker))));
    // The unconfirmed records without a pending change on account sets the maker confirms in.
    QList<int> batch;
    {
        PGconn *conn
            = PQconnectdb(server.conninfoFor(QStringLiteral("batch")).toUtf8().constData());
        PGresult *res
            = PQexec(conn, "SELECT t.l_id FROM tavrel.tavrel t JOIN tavrel.grants g ON "
                           "g.l_ztbh = t.l_ztbh AND g.l_user = 1001 AND g.l_grant & 8 = 8 "
                           "WHERE t.l_qrzt = 1 AND t.l_xgbz = 0 ORDER BY t.l_id");
        for (int r = 0; r < PQntuples(res); ++r)
            batch.append(QByteArray(PQgetvalue(res, r, 0)).toInt());
        PQclear(res);
        PQfinish(conn);
    }
    QVERIFY(batch.size() > 100);

    std::atomic<int> done{0};
    std::atomic<bool> crashed{false};
    QList<int> answered, failed;
    QStringList messages;
    std::thread desktop([&] {
        for (int id : batch) {
            QVariant result;
            QString message;
            if (maker.Call("Tavrel_qyqr", idParams(id), result, message) == 0) {
                answered.append(id);
            } else {
                failed.append(id);
                messages.append(message);
            }
            ++done;
        }
        // A batch that ended before the stop: one more call meets the stopped server.
        while (failed.isEmpty() && !crashed.load())
            std::this_thread::yield();
        QVariant result;
        QString message;
        if (failed.isEmpty()
            && maker.Call("Tavrel_qyqr", idParams(batch.first()), result, message) < 0) {
            failed.append(batch.first());
            messages.append(message);
        }
    });
    while (done.load() < 40)
        std::this_thread::yield();
    QVERIFY(cluster("crash"));
    crashed = true;
    desktop.join();
    QVERIFY(answered.size() >= 40);
    QVERIFY(!failed.isEmpty());
    for (const QString &m : messages)
        QVERIFY2(m.startsWith(QStringLiteral("与数据库服务器的连接已断开")), qPrintable(m));

    QVERIFY(cluster("restart"));
    // The same desktop, not restarted, works again.
    QVariant result;
    QString message;
    QCOMPARE(maker.Call("Tavrel_qyqr", idParams(failed.last()), result, message), 0);
    PGconn *conn = PQconnectdb(server.conninfoFor(QStringLiteral("batch")).toUtf8().constData());
    QCOMPARE(PQstatus(conn), CONNECTION_OK);
    auto value = [&](const char *sql, int id) {
        const QByteArray text = QByteArray::number(id);
        const char *values[] = {text.constData()};
        PGresult *res = PQexecParams(conn, sql, 1, nullptr, values, nullptr, nullptr, 0);
        const QByteArray v = PQntuples(res) ? PQgetvalue(res, 0, 0) : "";
        PQclear(res);
        return v;
    };
    for (int id : batch) {
        const QByteArray confirmation
            = value("SELECT l_qrzt FROM tavrel.tavrel WHERE l_id = $1", id);
        const QByteArray logged = value("SELECT count(*) FROM tavrel.oper_log WHERE l_record = $1 "
                                        "AND vc_action = 'discard'",
                                        id);
        // Done with its log line, or untouched: never half-written.
        QVERIFY2(
            (confirmation == "3" && logged == "1") || (confirmation == "1" && logged == "0"),
            qPrintable(QStringLiteral("%1: %2 %3")
                           .arg(id)
                           .arg(QString::fromLatin1(confirmation), QString::fromLatin1(logged))));
        if (answered.contains(id) || id == failed.last())
            QCOMPARE(confirmation, QByteArray("3"));
    }
    PQfinish(conn);
}

void tst_PgService::timesAreTheServersWhateverTheSessionZone_data()
{
    QTest::addColumn<QString>("zone"); // the desktop session's TimeZone
    QTest::newRow("160 hours west") << "XYZ+160";
    QTest::newRow("160 hours east") << "XYZ-160";
    QTest::newRow("a named zone") << "America/Los_Angeles";
}

// A desktop cannot choose the time written for its own actions: the edit's time, the log's and
// the database date are the server's clock in UTC+8 whatever TimeZone its session sets.
void tst_PgService::timesAreTheServersWhateverTheSessionZone()
{
    QFETCH(QString, zone);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    PgBusinessService desktop;
    QVERIFY_RESULT(desktop.open(PgTestServer::instance().conninfoFor(
        f.database, pgDesktopRole(Maker), "-c TimeZone=" + zone)));
    RawConnection session(PgTestServer::instance().conninfoFor(f.database, pgDesktopRole(Maker),
                                                               "-c TimeZone=" + zone));
    QCOMPARE(session.valueOf("SHOW TimeZone"), zone.toUtf8());

    const char *clock = "SELECT to_char(now() AT TIME ZONE INTERVAL '+08:00', "
                        "'YYYY-MM-DD\"T\"HH24:MI:SS')";
    const QString before = f.scalar(clock);
    SetCurrentUserID(Maker);
    QVariant result;
    QString message;
    QCOMPARE(desktop.Call("Tavrel_Edit",
                          paramsDoc({{"l_id", QString::number(id)},
                                     {"l_ztbh", "101"},
                                     {"l_zqnm", "1"},
                                     {"d_hqrq", "2026-12-21"},
                                     {"en_xnjz", "1.5"}}),
                          result, message),
             0);
    QCOMPARE(desktop.Call("Get_DatabaseDate", {}, result, message), 0);
    const QString said = result.toString();
    const QString after = f.scalar(clock);
    const QStringList written{
        f.scalar("SELECT d_modify FROM tavrel WHERE l_id = ?1::bigint", {QString::number(id)}),
        f.scalar("SELECT max(d_time) FROM oper_log WHERE l_record = ?1::bigint",
                 {QString::number(id)}),
        said};
    for (const QString &time : written) {
        QVERIFY2(before <= time && time <= after,
                 qPrintable(QStringLiteral("%1 not in %2 … %3").arg(time, before, after)));
    }
}

// A desktop's role holds no server process for long: statements end after a minute, whatever
// client uses the role, and an id list beyond 100,000 numbers is refused before it is read.
void tst_PgService::desktopCallsAreBounded()
{
    ServiceFixture f;
    QVERIFY(f.open());
    RawConnection session(PgTestServer::instance().conninfoFor(f.database, pgDesktopRole(Maker)));
    QCOMPARE(session.valueOf("SHOW statement_timeout"), QByteArray("1min"));
    PgBusinessService *desktop = f.desktop(Maker);
    QVERIFY(desktop);
    PGresult *res = PQexec(desktop->nativeHandle(), "SHOW statement_timeout");
    QCOMPARE(QByteArray(PQgetvalue(res, 0, 0)), QByteArray("1min"));
    PQclear(res);

    QStringList ids;
    for (int i = 1; i <= 100001; ++i)
        ids << QString::number(i);
    for (const QString &method :
         {QStringLiteral("Tavrel_CheckHqtx"), QStringLiteral("Tavrel_list")}) {
        const QString name = method == QLatin1String("Tavrel_list") ? QStringLiteral("FundID")
                                                                    : QStringLiteral("vc_id");
        const Answer a = f.call(Maker, method, paramsDoc({{name, ids.join(u',')}}));
        QVERIFY(a.rc < 0);
        QCOMPARE(a.message, QStringLiteral("编号列表过长：最多 100000 个编号"));
        // 100,000 numbers are still read.
        const Answer most = f.call(Maker, method, paramsDoc({{name, ids.mid(1).join(u',')}}));
        QVERIFY2(most.message != a.message, qPrintable(most.message));
    }
}

void tst_PgService::refusalsReadInChineseWithTheServersText()
{
    // What the administrator or the desktop is told leads in Chinese; what the server said
    // follows it, whatever language the server speaks.
    ServiceFixture f;
    QVERIFY(f.open());
    const PgTestServer &server = PgTestServer::instance();
    const QString empty = PgTestServer::newDatabaseName("empty");
    QVERIFY(server.admin(QStringLiteral("CREATE DATABASE %1").arg(empty)));
    const QString desktop = server.conninfoFor(f.database, pgDesktopRole(Maker));
    const Result<void> setUp = initPgDatabase(desktop, PgInitOptions{});
    PgBusinessService service;
    const Result<void> noSchema = service.open(server.conninfoFor(empty));
    const Result<void> noServer
        = service.open(server.conninfoFor(f.database)
                           .replace(QStringLiteral("port=5432"), QStringLiteral("port=1")));
    const std::pair<const Result<void> *, QString> cases[] = {
        {&setUp, QStringLiteral("数据库初始化失败：")},
        {&noSchema, QStringLiteral("数据库不是本系统的业务数据库或当前用户无权使用：")},
        {&noServer, QStringLiteral("无法连接数据库服务器：")},
    };
    for (const auto &[result, lead] : cases) {
        QVERIFY(!*result);
        QVERIFY2(result->error().startsWith(lead), qPrintable(result->error()));
        QVERIFY2(result->error().size() > lead.size() + 3, qPrintable(result->error()));
    }
    server.dropDatabase(empty);
}

QTEST_GUILESS_MAIN(tst_PgService)
#include "tst_pgservice.moc"
