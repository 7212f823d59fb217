// The operation log's hash chain on PostgreSQL: written by log_action as the embedded service
// writes it (the walk in C++ checks the hashes the server made), one chain whatever number of
// desktops log at once, built over the entries an older schema had, found broken at the entry
// the superuser changed, removed or moved, and refused any change by everyone else.

#include "pgservicefixture.h"
#include "platform/testing/testresult.h"

#include <QProcess>
#include <QtTest>

#include <thread>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;

/** A database whose log has `count` entries: records confirmed by the maker. */
bool logSomeChanges(ServiceFixture &f, int count)
{
    if (!f.open() || !f.setVerification(false) || !f.setGrant(Maker, 101, 15))
        return false;
    for (int i = 0; i < count; ++i) {
        const int id = f.addTavrel(101, QStringLiteral("2026-11-%1").arg(10 + i), 1, "1000000000");
        const Answer a = f.call(Maker, QStringLiteral("Tavrel_fgqr"), idParams(id));
        if (a.rc != 0) {
            qWarning() << "confirm refused:" << a.message;
            return false;
        }
    }
    return f.scalar("SELECT count(*) FROM oper_log") == QString::number(count);
}

Result<LogChain::Report> walk(const ServiceFixture &f)
{
    return verifyPgLogChain(PgTestServer::instance().conninfoFor(f.database));
}

} // namespace

class tst_PgLogChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
    }
    void serverWritesTheChainTheWalkExpects();
    void desktopsLoggingAtOnceKeepOneChain();
    void tamperingAsSuperuserIsFoundAtItsEntry_data();
    void tamperingAsSuperuserIsFoundAtItsEntry();
    void noRoleChangesTheLog();
    void olderSchemaGetsTheChainOverItsEntries();
    void dumpAndRestoreKeepTheChain();
};

void tst_PgLogChain::serverWritesTheChainTheWalkExpects()
{
    ServiceFixture f;
    QVERIFY(logSomeChanges(f, 5));
    QString error;
    const Result<LogChain::Report> walked = walk(f);
    QVERIFY_RESULT(walked);
    QVERIFY(walked.value().intact);
    QCOMPARE(walked.value().entries, 5);
    QCOMPARE(walked.value().headHash,
             f.scalar("SELECT vc_hash FROM oper_log ORDER BY l_id DESC LIMIT 1"));
    // Texts beyond ASCII, a reason and values hash as the embedded service hashes them.
    QVERIFY(f.exec("SELECT tavrel.log_action('tavrel', 1, 'undo', 1002, '修改', '数据错误', "
                   "'{\"en_xnjz\":1.5}')"));
    const Result<LogChain::Report> again = walk(f);
    QVERIFY_RESULT(again);
    QVERIFY(again.value().intact);
    QCOMPARE(again.value().entries, 6);
}

void tst_PgLogChain::desktopsLoggingAtOnceKeepOneChain()
{
    ServiceFixture f;
    QVERIFY(logSomeChanges(f, 1));
    QVERIFY(f.setGrant(Checker, 101, 15));
    constexpr int PerDesktop = 25;
    QList<int> ids[2];
    for (auto &list : ids) {
        for (int i = 0; i < PerDesktop; ++i)
            list << f.addTavrel(101, QStringLiteral("2026-10-%1").arg(1 + i), 2 + int(&list - ids),
                                "1000000000");
    }
    // Two desktops, each with its own connection, confirming at the same time.
    PgBusinessService *desktops[2] = {f.desktop(Maker), f.desktop(Checker)};
    QVERIFY(desktops[0] && desktops[1]);
    int failures[2] = {0, 0};
    auto confirmAll = [&](int which) {
        for (int id : ids[which]) {
            QVariant result;
            QString message;
            if (desktops[which]->Call(QStringLiteral("Tavrel_fgqr"), idParams(id), result, message)
                != 0)
                ++failures[which];
        }
    };
    SetCurrentUserID(Maker);
    std::thread first(confirmAll, 0);
    std::thread second(confirmAll, 1);
    first.join();
    second.join();
    QCOMPARE(failures[0] + failures[1], 0);
    QString error;
    const Result<LogChain::Report> walked = walk(f);
    QVERIFY_RESULT(walked);
    QVERIFY(walked.value().intact);
    QCOMPARE(walked.value().entries, 1 + 2 * PerDesktop);
}

void tst_PgLogChain::tamperingAsSuperuserIsFoundAtItsEntry_data()
{
    // {n} is the number of the n-th entry; the first entry that no longer matches and the one
    // read before it, by their places (0: none).
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<int>("badPlace");
    QTest::addColumn<int>("placeBefore");
    QTest::newRow("a user changed")
        << QStringList{"UPDATE oper_log SET vc_user = '1003' WHERE l_id = {3}"} << 3 << 2;
    QTest::newRow("the first entry's note")
        << QStringList{"UPDATE oper_log SET vc_note = 'x' WHERE l_id = {1}"} << 1 << 0;
    QTest::newRow("an entry deleted")
        << QStringList{"DELETE FROM oper_log WHERE l_id = {3}"} << 4 << 2;
    QTest::newRow("two entries swapped")
        << QStringList{"UPDATE oper_log SET l_id = -1 WHERE l_id = {2}",
                       "UPDATE oper_log SET l_id = {2} WHERE l_id = {3}",
                       "UPDATE oper_log SET l_id = {3} WHERE l_id = -1"}
        << 2 << 1;
    QTest::newRow("an entry added without the function")
        << QStringList{"INSERT INTO oper_log (vc_kind, l_record, vc_action, vc_user, d_time) "
                       "VALUES ('tavrel', 1, 'verify', '1002', '2026-12-21T10:00:00')"}
        << 6 << 5;
}

void tst_PgLogChain::tamperingAsSuperuserIsFoundAtItsEntry()
{
    QFETCH(QStringList, sql);
    QFETCH(int, badPlace);
    QFETCH(int, placeBefore);
    ServiceFixture f;
    QVERIFY(logSomeChanges(f, 5));
    const QStringList ids
        = f.scalar("SELECT string_agg(l_id::text, ',' ORDER BY l_id) FROM oper_log").split(u',');
    QCOMPARE(ids.size(), 5);
    auto idAt = [&](int place) { return place == 6 ? ids[4].toInt() + 1 : ids[place - 1].toInt(); };
    // The superuser may switch the refusing triggers off.
    QVERIFY(f.exec("ALTER TABLE oper_log DISABLE TRIGGER USER"));
    for (QString statement : sql) {
        for (int place = 1; place <= 5; ++place)
            statement.replace(QStringLiteral("{%1}").arg(place), ids[place - 1]);
        QVERIFY2(f.exec(statement.toUtf8().constData()), qPrintable(statement));
    }
    QString error;
    const Result<LogChain::Report> walked = walk(f);
    QVERIFY_RESULT(walked);
    QVERIFY(!walked.value().intact);
    if (badPlace == 6) // the identity hands the next number to an entry added by hand
        QVERIFY(walked.value().badEntry > ids[4].toInt());
    else
        QCOMPARE(walked.value().badEntry, idAt(badPlace));
    QCOMPARE(walked.value().entryBefore, placeBefore ? idAt(placeBefore) : 0);
}

void tst_PgLogChain::noRoleChangesTheLog()
{
    ServiceFixture f;
    QVERIFY(logSomeChanges(f, 2));
    const QString before = f.scalar("SELECT string_agg(oper_log::text, '|' ORDER BY l_id) "
                                    "FROM oper_log");
    // Not the owner of the functions, nor the superuser while the triggers are on.
    for (const char *sql :
         {"UPDATE oper_log SET vc_user = '1003'", "DELETE FROM oper_log", "TRUNCATE oper_log"}) {
        for (const char *role : {"SET ROLE tavrel_owner", "RESET ROLE"}) {
            QVERIFY(f.exec(role));
            QVERIFY2(!f.exec(sql), sql);
        }
    }
    QVERIFY(f.exec("RESET ROLE"));
    QCOMPARE(f.scalar("SELECT string_agg(oper_log::text, '|' ORDER BY l_id) FROM oper_log"),
             before);
    // A desktop's role reaches neither the table nor the function that appends.
    const PgTestServer &server = PgTestServer::instance();
    PGconn *maker
        = PQconnectdb(server.conninfoFor(f.database, pgDesktopRole(Maker)).toUtf8().constData());
    QCOMPARE(PQstatus(maker), CONNECTION_OK);
    for (const char *sql :
         {"UPDATE tavrel.oper_log SET vc_user = '1003'", "DELETE FROM tavrel.oper_log",
          "SELECT tavrel.log_action('tavrel', 1, 'verify', 1002)"}) {
        PGresult *res = PQexec(maker, sql);
        QCOMPARE(QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)), QByteArray("42501"));
        PQclear(res);
    }
    PQfinish(maker);
}

void tst_PgLogChain::olderSchemaGetsTheChainOverItsEntries()
{
    const PgTestServer &server = PgTestServer::instance();
    const QString name = PgTestServer::newDatabaseName("chain");
    PgInitOptions older;
    older.upToVersion = 9;
    older.demoRows = 5;
    PgInitReport report;
    QVERIFY(server.createDatabase(name, older, &report));
    QCOMPARE(report.versionAfter, 9);
    QVERIFY(server.adminOn(name, QStringLiteral(R"sql(
SET search_path = tavrel;
INSERT INTO oper_log (vc_kind, l_record, vc_action, vc_user, d_time, vc_note, vc_reason)
VALUES ('tavrel', 1, 'edit', '1001', '2026-12-01T09:00:00', NULL, NULL),
       ('tavrel', 1, 'undo', '1002', '2026-12-01T10:00:00', '修改', '数据错误'),
       ('wbjysj', 2, 'confirm', '1001', '2026-12-02T09:00:00', NULL, NULL);
)sql")));
    // A newer migration recorded already (made beside this one and landed first) does not keep
    // this one from being applied.
    QVERIFY(pgSchemaVersion() > 10);
    QVERIFY(server.adminOn(name, QStringLiteral("INSERT INTO tavrel.schema_migrations (l_version, "
                                                "vc_name) VALUES (%1, 'landed first')")
                                     .arg(pgSchemaVersion())));
    PgInitOptions rest;
    rest.upToVersion = 10;
    QString error;
    QVERIFY_RESULT(initPgDatabase(server.conninfoFor(name), rest, &report));
    QCOMPARE(report.versionBefore, pgSchemaVersion());
    const Result<LogChain::Report> walked = verifyPgLogChain(server.conninfoFor(name));
    QVERIFY_RESULT(walked);
    QVERIFY(walked.value().intact);
    QCOMPARE(walked.value().entries, 3);
    server.dropDatabase(name);
}

void tst_PgLogChain::dumpAndRestoreKeepTheChain()
{
    // The backup the README describes: pg_dump of the business database while it is in use,
    // pg_restore into a new database, the chain walked there, and desktops working on it.
    ServiceFixture f;
    QVERIFY(logSomeChanges(f, 5));
    const PgTestServer &server = PgTestServer::instance();
    const QString dump = f.dir.filePath(QStringLiteral("tavrel.dump"));
    auto runTool = [&](const QString &tool, const QStringList &arguments) {
        QProcess process;
        process.start(server.bindir + u'/' + tool, arguments);
        const bool done = process.waitForFinished(120000)
                          && process.exitStatus() == QProcess::NormalExit
                          && process.exitCode() == 0;
        if (!done)
            qWarning("%s: %s", qPrintable(tool), process.readAllStandardError().constData());
        return done;
    };
    QVERIFY(
        runTool(QStringLiteral("pg_dump"), {QStringLiteral("-Fc"), QStringLiteral("-f"), dump,
                                            QStringLiteral("-d"), server.conninfoFor(f.database)}));
    const QString restored = PgTestServer::newDatabaseName("restored");
    QVERIFY(server.admin(QStringLiteral("CREATE DATABASE %1").arg(restored)));
    QVERIFY(runTool(QStringLiteral("pg_restore"),
                    {QStringLiteral("--exit-on-error"), QStringLiteral("-d"),
                     server.conninfoFor(restored), dump}));
    QString error;
    const Result<LogChain::Report> original = walk(f);
    const Result<LogChain::Report> copy = verifyPgLogChain(server.conninfoFor(restored));
    QVERIFY_RESULT(original);
    QVERIFY_RESULT(copy);
    QVERIFY(copy.value().intact);
    QCOMPARE(copy.value().entries, 5);
    QCOMPARE(copy.value().headHash, original.value().headHash);

    // A desktop of the restored database confirms one more record; the chain goes on.
    ServiceFixture again;
    again.database = restored;
    QVERIFY(again.open());
    const int id = again.addTavrel(101, QStringLiteral("2026-11-30"), 1, "1000000000");
    const Answer a = again.call(Maker, QStringLiteral("Tavrel_fgqr"), idParams(id));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    const Result<LogChain::Report> after = verifyPgLogChain(server.conninfoFor(restored));
    QVERIFY_RESULT(after);
    QVERIFY(after.value().intact);
    QCOMPARE(after.value().entries, 6);
}

QTEST_GUILESS_MAIN(tst_PgLogChain)
#include "tst_pglogchain.moc"
