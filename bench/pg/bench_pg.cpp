// The PostgreSQL business service end to end, against the tightest plain form of the same work
// in the same run:
//  - "Tavrel_list" of every record (100,000) through the service, answer XML written, against a
//    bare libpq query of the same rows and columns, every value read;
//  - desktops confirming different records at once (1, as many as the cores, and 32), against
//    bare libpq doing the same writes over as many connections: per record one statement
//    prepared once (the state update and the log insert in one transaction), on records of its
//    own. The baseline leaves out the reads that judge the record and the user's right. The
//    ratio to one desktop alone is printed beside it. The server's fsync setting is printed:
//    the tests' cluster runs without it (`TAVREL_PG_FSYNC=on pgtestcluster.sh start STATE` gives
//    one with it, for TAVREL_PG_STATE=STATE).
// Needs a server (TAVREL_PG_STATE, or the tests' cluster); without one it prints a note and
// ends with 0. --smoke runs a tiny input once, so that ctest keeps the program working.

#include "host/pgservice/pgbusinessservice.h"
#include "host/pgservice/pgdatabase.h"
#include "host/pgservice/tests/pgtestserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Linux reports ru_maxrss in KiB. It is a high-water mark for the whole process, so the call at
// the end of main covers the list and the confirmations together.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double listThroughService(PgBusinessService &service, const QString &params, int *rows)
{
    QElapsedTimer timer;
    timer.start();
    QVariant result;
    QString message;
    if (service.Call(QStringLiteral("Tavrel_list"), params, result, message) != 0)
        std::fprintf(stderr, "list failed: %s\n", qPrintable(message));
    // The clock is read before the rows are counted, so searching the XML for row elements adds
    // nothing to the service's time.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *rows = int(result.toString().count(QLatin1String("<z:row")));
    return ms;
}

double bareList(PGconn *conn, int *rows)
{
    QElapsedTimer timer;
    timer.start();
    // PQexec returns only once the whole result is in client memory, so the loop below measures
    // reading values, not waiting for the network.
    PGresult *res = PQexec(conn, R"sql(SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_hqrq, t.l_zqnm,
    t.vc_zqdm, t.vc_zqjc, t.en_xnjz, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc,
    t.en_feye, t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify, t.vc_maker, t.vc_maker0,
    t.d_check, t.vc_fhr, t.l_xgbz
FROM tavrel.tavrel t JOIN tavrel.account_sets a ON a.l_id = t.l_ztbh
ORDER BY t.l_ztbh, t.d_hqrq, t.l_id)sql");
    // The sum makes every value really be read: "101" adds 3 + 1, a NULL adds 0 because libpq
    // gives it length 0 and an empty string. It flows into *rows below so that the compiler cannot
    // drop the loop.
    size_t bytes = 0;
    const int n = PQntuples(res), columns = PQnfields(res);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < columns; ++c)
            bytes += size_t(PQgetlength(res, r, c)) + size_t(*PQgetvalue(res, r, c) != 0);
    PQclear(res);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *rows = n + int(bytes == 0);
    return ms;
}

/** The next `count` records of `ids` from `next` on (from the start again once all are used). */
std::vector<int> takeIds(const std::vector<int> &ids, int count, size_t &next)
{
    std::vector<int> out;
    for (int k = 0; k < count && !ids.empty(); ++k)
        out.push_back(ids[next++ % ids.size()]);
    return out;
}

/** Calls per second of `desktops` desktops confirming `each` different records apiece. */
double confirmRate(const PgTestServer &server, const QString &db, const std::vector<int> &ids,
                   int desktops, int each, int firstUser, size_t &next)
{
    std::vector<std::unique_ptr<PgBusinessService>> services;
    for (int d = 0; d < desktops; ++d) {
        services.push_back(std::make_unique<PgBusinessService>());
        const Result<void> opened
            = services.back()->open(server.conninfoFor(db, pgDesktopRole(firstUser + d)));
        if (!opened)
            std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
    }
    std::vector<std::vector<int>> work(static_cast<size_t>(desktops));
    for (int d = 0; d < desktops; ++d)
        work[size_t(d)] = takeIds(ids, each, next);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int d = 0; d < desktops; ++d) {
        threads.emplace_back([&, d] {
            for (int id : work[size_t(d)]) {
                QVariant result;
                QString message;
                if (services[size_t(d)]->Call(
                        QStringLiteral("Tavrel_qyqr"),
                        QStringLiteral("<Params><l_id>%1</l_id></Params>").arg(id), result, message)
                    != 0)
                    ++failures;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (failures.load() > 0)
        std::fprintf(stderr, "%d confirmations failed\n", failures.load());
    return double(desktops) * each / seconds;
}

/** Records per second of `connections` bare libpq connections doing the writes of a discarding
    confirm on `each` records apiece: one prepared statement per record (its own transaction)
    updating the state and adding the log row. */
double bareConfirmRate(const PgTestServer &server, const QString &db, const std::vector<int> &ids,
                       int connections, int each, size_t &next)
{
    const QByteArray conninfo = server.conninfoFor(db).toUtf8();
    std::vector<PGconn *> conns;
    for (int c = 0; c < connections; ++c) {
        PGconn *conn = PQconnectdb(conninfo.constData());
        PGresult *prepared = PQprepare(
            conn, "confirm",
            "WITH changed AS (UPDATE tavrel.tavrel SET l_qrzt = 3, vc_qrr = $2, d_qrsj = "
            "to_char(now() AT TIME ZONE INTERVAL '+08:00', 'YYYY-MM-DD\"T\"HH24:MI:SS') "
            "WHERE l_id = $1 RETURNING l_id, d_qrsj) INSERT INTO tavrel.oper_log (vc_kind, "
            "l_record, vc_action, vc_user, d_time) SELECT 'tavrel', l_id, 'discard', $2, d_qrsj "
            "FROM changed",
            2, nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "bare prepare: %s\n", PQerrorMessage(conn));
        PQclear(prepared);
        conns.push_back(conn);
    }
    std::vector<std::vector<QByteArray>> work(static_cast<size_t>(connections));
    for (int c = 0; c < connections; ++c) {
        for (int id : takeIds(ids, each, next))
            work[size_t(c)].push_back(QByteArray::number(id));
    }
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            const char *user = "4001";
            for (const QByteArray &id : work[size_t(c)]) {
                const char *values[2] = {id.constData(), user};
                PGresult *res
                    = PQexecPrepared(conns[size_t(c)], "confirm", 2, values, nullptr, nullptr, 0);
                if (PQresultStatus(res) != PGRES_COMMAND_OK || std::strcmp(PQcmdTuples(res), "1"))
                    ++failures;
                PQclear(res);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    for (PGconn *conn : conns)
        PQfinish(conn);
    if (failures.load() > 0)
        std::fprintf(stderr, "%d bare confirmations failed\n", failures.load());
    return double(connections) * each / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    const PgTestServer &server = PgTestServer::instance();
    if (!server.available()) {
        std::printf("bench_pg: no PostgreSQL server (TAVREL_PG_STATE or the tests' cluster); "
                    "skipped\n");
        return 0;
    }
    const int records = smoke ? 2000 : 100000;
    const QString db = PgTestServer::newDatabaseName("bench");
    PgInitOptions options;
    options.demoRows = records;
    if (!server.createDatabase(db, options))
        return 1;
    constexpr int Desktops = 32;
    constexpr int FirstUser = 4001;
    QString setup = QStringLiteral("SET search_path = tavrel;");
    for (int d = 0; d < Desktops; ++d) {
        const int user = FirstUser + d;
        server.admin(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN IN ROLE tavrel_desktop; "
                                    "EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                         .arg(pgDesktopRole(user)));
        setup += QStringLiteral("INSERT INTO users VALUES (%1, 'b%1', 'b%1', 'jjkj');"
                                "INSERT INTO grants SELECT %1, l_id, 15 FROM account_sets;"
                                "INSERT INTO desktop_roles VALUES ('%2', %1);")
                     .arg(user)
                     .arg(pgDesktopRole(user));
    }
    server.adminOn(db, setup);

    // The list: every record of every account set the checker sees (all of them).
    PgBusinessService checker;
    QString error;
    if (const Result<void> opened = checker.open(server.conninfoFor(db, pgDesktopRole(1002)));
        !opened) {
        error = opened.error();
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    PGconn *bare = PQconnectdb(server.conninfoFor(db).toUtf8().constData());
    PGresult *sets = PQexec(bare, "SELECT string_agg(l_id::text, ',') FROM tavrel.account_sets");
    const QString params = QStringLiteral("<Params><FundID>%1</FundID></Params>")
                               .arg(QString::fromUtf8(PQgetvalue(sets, 0, 0)));
    PQclear(sets);
    const int runs = smoke ? 1 : 3;
    double service = 1e18, plain = 1e18;
    int serviceRows = 0, plainRows = 0;
    for (int r = 0; r < runs; ++r) {
        plain = std::min(plain, bareList(bare, &plainRows));
        service = std::min(service, listThroughService(checker, params, &serviceRows));
    }
    std::printf("Tavrel_list of %d records: service %.1f ms, bare libpq %.1f ms (%d rows): "
                "ratio %.2f (goal <= 1.4)%s\n",
                serviceRows, service, plain, plainRows, service / plain,
                smoke ? " - smoke run, the goal is for 100000" : "");

    // Confirming different records: one desktop alone, then many at once.
    std::vector<int> ids;
    PGresult *res = PQexec(bare, "SELECT l_id FROM tavrel.tavrel WHERE l_qrzt = 1 AND l_xgbz = 0 "
                                 "ORDER BY l_id");
    for (int r = 0; r < PQntuples(res); ++r)
        ids.push_back(QByteArray(PQgetvalue(res, r, 0)).toInt());
    PQclear(res);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int each = smoke ? 4 : 150;
    PGresult *fsync = PQexec(bare, "SHOW fsync");
    std::printf("server fsync: %s%s\n", PQgetvalue(fsync, 0, 0),
                std::strcmp(PQgetvalue(fsync, 0, 0), "on") == 0
                    ? ""
                    : " (the ratios to bare libpq are for a server with fsync on)");
    PQclear(fsync);
    size_t next = 0;
    const double alone = confirmRate(server, db, ids, 1, each * 4, FirstUser, next);
    const double bareAlone = bareConfirmRate(server, db, ids, 1, each * 4, next);
    std::printf(" 1 desktop confirming: %.0f calls/s, bare libpq %.0f records/s: %.2f (goal >= "
                "0.7 at 32)\n",
                alone, bareAlone, alone / bareAlone);
    for (int desktops : {std::min(cores, Desktops), Desktops}) {
        const double rate = confirmRate(server, db, ids, desktops, each, FirstUser, next);
        const double bareRate = bareConfirmRate(server, db, ids, desktops, each, next);
        std::printf("%2d desktops confirming at once on %d cores: %.0f calls/s, bare libpq over "
                    "%d connections %.0f records/s: %.2f (goal >= 0.7%s); %.2f times one "
                    "desktop alone\n",
                    desktops, cores, rate, desktops, bareRate, rate / bareRate,
                    desktops == Desktops ? "" : ", the goal is for 32", rate / alone);
    }
    if (next > ids.size())
        std::printf("(%zu unconfirmed records for %zu writes: some records were written twice)\n",
                    ids.size(), next);
    std::printf("peak memory %ld KiB\n", peakKiB());
    checker.close();
    PQfinish(bare);
    server.dropDatabase(db);
    return 0;
}
