// A desktop's service keeps working when its server goes away: a connection lost between calls
// or in the middle of one is opened again once, a reading call is sent again and a change never
// is; on a primary with a synchronous standby, the primary dying in the middle of a batch and
// the standby taking over loses no acknowledged change and makes none twice.

#include "pgservicefixture.h"
#include "platform/testing/testresult.h"

#include <QMutex>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

using Params = QList<std::pair<QString, QString>>;

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;

const QString Reconnected = QStringLiteral("已重新连接到数据库服务器 ");
const QString Lost = QStringLiteral("与数据库服务器的连接已断开");
const QString MaybeDone = QStringLiteral("与数据库服务器的连接已断开，本次操作可能已经完成，"
                                         "也可能没有完成，请刷新后核对");

/** The lines the PostgreSQL service writes to its log while it lives. */
class ServiceLog
{
public:
    ServiceLog()
    {
        s_log = this;
        m_previous = qInstallMessageHandler(&ServiceLog::handle);
    }
    ~ServiceLog()
    {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    /** The lines containing `text`. */
    QStringList with(const QString &text) const { return lines().filter(text); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        ServiceLog *log = s_log;
        if (log && qstrcmp(context.category, "tavrel.pgservice") == 0) {
            QMutexLocker lock(&log->m_mutex);
            log->m_lines.append(text);
        }
        if (log && log->m_previous)
            log->m_previous(type, context, text);
    }

    static inline ServiceLog *s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

/** An administrator's connection for SQL beside the services. */
class Admin
{
public:
    explicit Admin(const QString &conninfo) : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
        PQsetClientEncoding(m_conn, "UTF8");
    }
    ~Admin() { PQfinish(m_conn); }
    Admin(const Admin &) = delete;
    Admin &operator=(const Admin &) = delete;

    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }

    /** The values of a query's first column; empty on an error (with a warning). */
    QStringList column(const QByteArray &sql, const QList<QByteArray> &params = {})
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *res = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        QStringList list;
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            qWarning("%s: %s", sql.constData(), PQresultErrorMessage(res));
        for (int r = 0; status == PGRES_TUPLES_OK && r < PQntuples(res); ++r)
            list.append(QString::fromUtf8(PQgetvalue(res, r, 0)));
        PQclear(res);
        return list;
    }

    QString value(const QByteArray &sql, const QList<QByteArray> &params = {})
    {
        const QStringList list = column(sql, params);
        return list.isEmpty() ? QString() : list.first();
    }

    bool exec(const QByteArray &sql)
    {
        PGresult *res = PQexec(m_conn, sql.constData());
        const bool done
            = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
        if (!done)
            qWarning("%s: %s", sql.constData(), PQresultErrorMessage(res));
        PQclear(res);
        return done;
    }

private:
    PGconn *m_conn;
};

/**
 * A primary and its synchronous standby of their own, started by pgtestcluster.sh inside the
 * folder of the tests' cluster, so that removing that one also stops and removes this pair when
 * a test ends without stopping it (a crash, a timeout). Stopped and removed with the object.
 */
class PgPair
{
public:
    PgPair()
    {
        if (!m_dir.isValid() || !PgTestServer::instance().available() || !run("pair"))
            return;
        QFile file(m_state);
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("primary="))
                primary = QString::fromUtf8(line.mid(8));
            else if (line.startsWith("standby="))
                standby = QString::fromUtf8(line.mid(8));
        }
    }
    ~PgPair() { run("stop"); }
    PgPair(const PgPair &) = delete;
    PgPair &operator=(const PgPair &) = delete;

    QString primary; // the primary's socket folder
    QString standby; // the standby's

    /** False where no server is installed. */
    bool available() const { return !primary.isEmpty() && !standby.isEmpty(); }

    /** The desktop's connection string: both servers, the one that takes writes. */
    QString conninfoFor(const QString &database, const QString &role) const
    {
        return QStringLiteral("host=%1,%2 port=5432 dbname=%3 user=%4 "
                              "target_session_attrs=read-write connect_timeout=10")
            .arg(primary, standby, database, role);
    }

    /** An administrator's connection to one of the two servers. */
    static QString adminOn(const QString &socketFolder)
    {
        return QStringLiteral("host=%1 port=5432 dbname=postgres user=postgres connect_timeout=10")
            .arg(socketFolder);
    }

    /** Runs a command of the cluster script on the pair. */
    bool run(const char *command) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), PgTestServer::instance().dir);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(TAVREL_PG_CLUSTER_SCRIPT), {QString::fromLatin1(command), m_state});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit
               && p.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    const QString m_state = m_dir.filePath(QStringLiteral("pair.env"));
};

} // namespace

class tst_PgFailover : public QObject
{
    Q_OBJECT

private slots:
    void connectionLostAroundACall_data();
    void connectionLostAroundACall();
    void reconnectedAsAnotherUserIsRefused();
    void primaryDiesInTheMiddleOfABatch_data();
    void primaryDiesInTheMiddleOfABatch();
};

void tst_PgFailover::connectionLostAroundACall_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("inTheCall"); // lost while the server has the call, else before it
    QTest::addColumn<bool>("answered");
    QTest::newRow("reading, lost before") << "Tavrel_list" << false << true;
    QTest::newRow("change, lost before") << "Tavrel_fgqr" << false << true;
    QTest::newRow("reading, lost in the call, sent again") << "Tavrel_list" << true << true;
    QTest::newRow("change, lost in the call, not sent again") << "Tavrel_fgqr" << true << false;
}

// The server ends the desktop's session (as a restart or a failover does) while the desktop is
// idle, or while its call waits for a lock the administrator holds.
void tst_PgFailover::connectionLostAroundACall()
{
    QFETCH(QString, method);
    QFETCH(bool, inTheCall);
    QFETCH(bool, answered);
    const PgTestServer &server = PgTestServer::instance();
    if (!server.available())
        QSKIP("no PostgreSQL server for the tests");
    ServiceFixture f;
    QVERIFY(f.open(24));
    QVERIFY(f.setGrant(Maker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    QVERIFY(id > 0);
    PgBusinessService *desktop = f.desktop(Maker);
    QVERIFY(desktop);
    Admin admin(server.conninfoFor(f.database));
    QVERIFY(admin.ok());
    const QByteArray role = pgDesktopRole(Maker).toUtf8();
    const QByteArray database = f.database.toUtf8();
    const QString before = admin.value("SELECT pid FROM pg_stat_activity WHERE usename = $1 "
                                       "AND datname = $2",
                                       {role, database});
    QVERIFY(!before.isEmpty());
    const Params params = method == QLatin1String("Tavrel_list")
                              ? Params{{"FundID", "101"}}
                              : Params{{"l_id", QString::number(id)}};

    ServiceLog log;
    Admin holder(server.conninfoFor(f.database));
    QVERIFY(holder.exec("BEGIN"));
    QVERIFY(holder.exec("LOCK TABLE tavrel.tavrel IN ACCESS EXCLUSIVE MODE"));
    int rc = 1;
    QVariant result;
    QString message;
    // The call in its thread ends whatever the checks below find: the lock is let go first.
    struct Waiting
    {
        Admin &holder;
        std::thread call;
        ~Waiting()
        {
            if (call.joinable()) {
                holder.exec("ROLLBACK");
                call.join();
            }
        }
    } waiting{holder, {}};
    if (inTheCall) {
        waiting.call
            = std::thread([&] { rc = desktop->Call(method, paramsDoc(params), result, message); });
        QTRY_COMPARE(admin.value("SELECT wait_event_type FROM pg_stat_activity WHERE pid = $1",
                                 {before.toUtf8()}),
                     QStringLiteral("Lock"));
    }
    QCOMPARE(admin.value("SELECT pg_terminate_backend($1, 10000)", {before.toUtf8()}),
             QStringLiteral("t"));
    QVERIFY(holder.exec("COMMIT"));
    if (inTheCall)
        waiting.call.join();
    else
        rc = desktop->Call(method, paramsDoc(params), result, message);

    const QString notice = Reconnected + server.dir + QStringLiteral(":5432");
    QCOMPARE(log.with(notice).size(), 1);
    QCOMPARE(log.with(inTheCall ? QStringLiteral("中断开") : QStringLiteral("的连接已断开")).size(),
             1);
    if (inTheCall)
        QVERIFY2(log.with(method).size() == 1, qPrintable(log.lines().join(u'\n')));
    const QString after = admin.value("SELECT pid FROM pg_stat_activity WHERE usename = $1 "
                                      "AND datname = $2",
                                      {role, database});
    QVERIFY(!after.isEmpty() && after != before);

    const QByteArray record = QByteArray::number(id);
    auto confirmations = [&] {
        return admin.value("SELECT count(*) FROM tavrel.oper_log WHERE l_record = $1 "
                           "AND vc_action = 'confirm'",
                           {record});
    };
    if (answered) {
        QVERIFY2(rc >= 0, qPrintable(message));
        QCOMPARE(message, notice);
        if (method == QLatin1String("Tavrel_list")) {
            QList<Row> rows;
            QVERIFY(readRows(result.toString(), rows));
            QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [&](const Row &r) {
                return r.value("l_id") == QString::number(id);
            }));
        } else {
            QCOMPARE(confirmations(), QStringLiteral("1"));
        }
        return;
    }
    // The change failed and was not sent again: the record is as it was, and the next call,
    // on the connection opened again, does it once.
    QVERIFY(rc < 0);
    QVERIFY2(message.startsWith(MaybeDone), qPrintable(message));
    QVERIFY2(message.endsWith(u'\n' + notice), qPrintable(message));
    QCOMPARE(admin.value("SELECT l_qrzt FROM tavrel.tavrel WHERE l_id = $1", {record}),
             QStringLiteral("1"));
    QCOMPARE(confirmations(), QStringLiteral("0"));
    QCOMPARE(desktop->Call(method, paramsDoc(params), result, message), 0);
    QCOMPARE(message, QString());
    QCOMPARE(confirmations(), QStringLiteral("1"));
}

// The connection is opened again on a server that maps the desktop's login role to another
// business user: the service refuses to act there, call after call, rather than acting for
// someone else.
void tst_PgFailover::reconnectedAsAnotherUserIsRefused()
{
    const PgTestServer &server = PgTestServer::instance();
    if (!server.available())
        QSKIP("no PostgreSQL server for the tests");
    ServiceFixture f;
    QVERIFY(f.open(24));
    QVERIFY(f.setGrant(Maker, 101, 15));
    QVERIFY(f.setGrant(Checker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    PgBusinessService *desktop = f.desktop(Maker);
    QVERIFY(desktop);
    QVERIFY(f.exec("UPDATE desktop_roles SET l_user = ?1 WHERE vc_role = ?2",
                   {QString::number(Checker), pgDesktopRole(Maker)}));
    QCOMPARE(f.scalar("SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity "
                      "WHERE usename = ?1 AND datname = ?2",
                      {pgDesktopRole(Maker), f.database}),
             QStringLiteral("1"));

    ServiceLog log;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVariant result;
        QString message;
        QVERIFY(desktop->Call("Tavrel_fgqr", idParams(id), result, message) < 0);
        QVERIFY2(message.startsWith(Lost) && message.contains(QStringLiteral("不是原来的业务用户")),
                 qPrintable(message));
    }
    QCOMPARE(log.with(QStringLiteral("不是原来的业务用户")).size(), 2);
    QCOMPARE(desktop->userId(), Maker);
    QCOMPARE(f.scalar("SELECT l_qrzt FROM tavrel WHERE l_id = ?1", {QString::number(id)}),
             QStringLiteral("1"));
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log WHERE l_record = ?1", {QString::number(id)}),
             QStringLiteral("0"));
}

void tst_PgFailover::primaryDiesInTheMiddleOfABatch_data()
{
    QTest::addColumn<bool>("inTheCommit");
    QTest::newRow("at any moment") << false;
    // The standby has received the confirmation's commit but not applied it, so the primary has
    // not answered: the call fails, and the change is there once the standby takes over.
    QTest::newRow("while a commit waits for the standby") << true;
}

// A desktop confirms a batch of 1,000 records one call a record, as the window's batch does; the
// primary stops at once in the middle and its synchronous standby is promoted. Every call that
// answered success is on the new primary; every call that failed told the service's message; the
// same desktop, not restarted, goes on on the new primary; the records the failed calls left
// are confirmed once, never twice; the log replays to the states found.
void tst_PgFailover::primaryDiesInTheMiddleOfABatch()
{
    QFETCH(bool, inTheCommit);
    if (!PgTestServer::instance().available())
        QSKIP("no PostgreSQL server for the tests");
    const PgPair pair;
    if (!pair.available())
        QSKIP("no primary and standby for the failover test (postgresql-15 is not installed)");
    constexpr int Records = 1000;
    const QString database = QStringLiteral("failover");
    {
        Admin postgres(PgPair::adminOn(pair.primary));
        QVERIFY(postgres.ok());
        QVERIFY(postgres.exec("CREATE DATABASE failover"));
    }
    QTemporaryDir dir;
    PgInitOptions options;
    options.demoRows = 0;
    options.iniFile = dir.filePath(QStringLiteral("host.ini"));
    QVERIFY_RESULT(initPgDatabase(pair.conninfoFor(database, QStringLiteral("postgres")), options));
    Admin admin(pair.conninfoFor(database, QStringLiteral("postgres")));
    QVERIFY(admin.ok());
    QVERIFY(
        admin.exec("INSERT INTO tavrel.grants (l_user, l_ztbh, l_grant) VALUES (1001, 101, 15), "
                   "(1002, 101, 15) ON CONFLICT (l_user, l_ztbh) DO UPDATE SET l_grant = 15"));
    const QStringList ids = admin.column(
        "INSERT INTO tavrel.tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, en_feye, "
        "vc_wbjjzh, vc_wbkhmc, vc_wbjjdm, vc_wbjjmc, l_qrzt, l_xgbz, vc_maker, d_modify, "
        "vc_maker0) SELECT 101, to_char(date '2024-01-01' + n, 'YYYY-MM-DD'), l_zqnm, vc_zqdm, "
        "vc_zqjc, 1000000000 + n, 100000000, 'WB001', '客户甲', 'OF001', '外部基金甲', 1, 0, "
        "'1001', '2026-12-21T09:00:00', '1001' FROM generate_series(1, $1::int) n "
        "JOIN tavrel.securities ON l_zqnm = 1 ORDER BY n RETURNING l_id",
        {QByteArray::number(Records)});
    QCOMPARE(ids.size(), Records);
    const QByteArray first = ids.first().toUtf8();
    const QByteArray last = ids.last().toUtf8();

    ServiceLog log;
    PgBusinessService maker, checker;
    QVERIFY_RESULT(maker.open(pair.conninfoFor(database, pgDesktopRole(Maker))));
    QVERIFY_RESULT(checker.open(pair.conninfoFor(database, pgDesktopRole(Checker))));

    std::atomic<int> done{0}, acknowledged{0};
    std::atomic<bool> stopping{false}, promoted{false};
    QStringList answered, failed, messages;
    std::thread desktop([&] {
        for (const QString &id : ids) {
            QVariant result;
            QString message;
            if (maker.Call("Tavrel_fgqr", idParams(id.toInt()), result, message) == 0) {
                answered.append(id);
                ++acknowledged;
            } else {
                failed.append(id);
                messages.append(message);
                // The user reads the message and goes on once the server is back.
                while (stopping.load() && !promoted.load())
                    std::this_thread::yield();
            }
            ++done;
        }
    });
    // A check below that fails ends the batch too: the primary stops, nothing waits for it.
    struct EndOfBatch
    {
        std::function<void()> end;
        ~EndOfBatch() { end(); }
    } endOfBatch{[&] {
        if (!desktop.joinable())
            return;
        pair.run("crash-primary");
        stopping = true;
        promoted = true;
        desktop.join();
    }};
    while (done.load() < Records / 3 && done.load() < Records)
        std::this_thread::yield();
    if (inTheCommit) {
        Admin standby(PgPair::adminOn(pair.standby));
        QVERIFY(standby.exec("SELECT pg_wal_replay_pause()"));
        Admin primary(PgPair::adminOn(pair.primary));
        QTRY_COMPARE(primary.value("SELECT count(*) FROM pg_stat_activity WHERE usename = $1 "
                                   "AND wait_event = 'SyncRep'",
                                   {pgDesktopRole(Maker).toUtf8()}),
                     QStringLiteral("1"));
    }
    const int beforeTheStop = acknowledged.load();
    stopping = true;
    const bool crashed = pair.run("crash-primary");
    const bool promotedOk = pair.run("promote");
    promoted = true;
    desktop.join();
    QVERIFY(crashed);
    QVERIFY(promotedOk);
    qInfo("%d calls acknowledged before the stop; %d in all, %d failed", beforeTheStop,
          int(answered.size()), int(failed.size()));
    QCOMPARE(answered.size() + failed.size(), Records);
    QVERIFY(answered.size() >= Records / 3);
    // The call the stop broke, or the first after it when the stop fell between two calls.
    QVERIFY(failed.size() <= 1);
    for (const QString &m : messages)
        QVERIFY2(m.startsWith(Lost), qPrintable(m));
    // The desktop went on to the end of the batch on the new primary.
    QCOMPARE(answered.last(), ids.last());
    const QString notice = Reconnected + pair.standby + QStringLiteral(":5432");
    QVERIFY2(!log.with(notice).isEmpty(), qPrintable(log.lines().join(u'\n')));

    Admin now(pair.conninfoFor(database, QStringLiteral("postgres")));
    QVERIFY(now.ok());
    QCOMPARE(now.value("SELECT pg_is_in_recovery()::text"), QStringLiteral("false"));
    QCOMPARE(now.value("SELECT current_setting('unix_socket_directories')"), pair.standby);
    auto confirmedIds = [&] {
        return now.column("SELECT l_id FROM tavrel.tavrel WHERE l_id BETWEEN $1 AND $2 "
                          "AND l_qrzt = 2 ORDER BY l_id",
                          {first, last});
    };
    const QStringList confirmed = confirmedIds();
    for (const QString &id : answered)
        QVERIFY2(confirmed.contains(id), qPrintable(id));
    for (const QString &id : failed)
        qInfo("the failed call on record %s was %s", qPrintable(id),
              confirmed.contains(id) ? "done after all" : "not done");
    if (inTheCommit) {
        QCOMPARE(failed.size(), 1);
        QVERIFY2(messages.first().startsWith(MaybeDone), qPrintable(messages.first()));
        QVERIFY(confirmed.contains(failed.first()));
    }

    // The user refreshes and confirms what is left: a record the broken call did after all is
    // refused by its state, never done twice.
    for (const QString &id : failed) {
        QVariant result;
        QString message;
        const int rc = maker.Call("Tavrel_fgqr", idParams(id.toInt()), result, message);
        if (confirmed.contains(id))
            QVERIFY2(rc < 0 && message.contains(QStringLiteral("只能确认未确认的记录")),
                     qPrintable(message));
        else
            QVERIFY2(rc == 0, qPrintable(message));
    }
    QCOMPARE(confirmedIds(), ids);

    // The log replays to the states found: one confirmation a record, nothing else.
    QCOMPARE(now.value("SELECT count(*) FROM tavrel.oper_log WHERE l_record BETWEEN $1 AND $2 "
                       "AND vc_kind = 'tavrel'",
                       {first, last}),
             QString::number(Records));
    QCOMPARE(now.value("SELECT count(DISTINCT l_record) FROM tavrel.oper_log WHERE l_record "
                       "BETWEEN $1 AND $2 AND vc_kind = 'tavrel' AND vc_action = 'confirm'",
                       {first, last}),
             QString::number(Records));

    // A desktop that sat idle through the failover reads on the new primary.
    QVariant result;
    QString message;
    QCOMPARE(checker.Call("Tavrel_list", paramsDoc({{"FundID", "101"}, {"l_qrzt", "2"}}), result,
                          message),
             0);
    QCOMPARE(message, notice);
    QList<Row> rows;
    QVERIFY(readRows(result.toString(), rows));
    QCOMPARE(rows.size(), Records);
}

QTEST_GUILESS_MAIN(tst_PgFailover)
#include "tst_pgfailover.moc"
