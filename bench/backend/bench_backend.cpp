// Speed of the embedded business service, as ratios against SQLite doing the bare work on the
// same connection in the same run:
//  - serving "Tavrel_list" for every record, against stepping a plain SELECT of the same rows and
//    columns and reading every column;
//  - creating the demo database, against copying the same rows table to table
//    (INSERT INTO copy SELECT * FROM table, into tables of the same definition and indexes).
// --smoke runs a tiny input once, so that ctest keeps the program working.

#include "barelist.h"
#include "host/backend/sqlitebusinessservice.h"
#include "platform/core/business.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The shortest time of `work` over the runs; `prepare` runs before each, untimed.
double bestOf(
    int runs, const std::function<bool()> &work,
    const std::function<bool()> &prepare = [] { return true; })
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (!prepare())
            return -1;
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

bool exec(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.left(80).constData(), error);
        sqlite3_free(error);
        return false;
    }
    return true;
}

// The tables the demo fills; each gets a twin of the same definition for the copy baseline.
const char *const DemoTables[]
    = {"users",          "account_sets",    "grants",           "securities",
       "sys_params",     "quote_reminders", "valuation_prices", "tavrel",
       "tavrel_pending", "wbjysj",          "wbjysj_pending",   "meta"};

bool createTwins(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT sql, type, name FROM sqlite_schema WHERE sql IS NOT NULL "
                       "AND (type = 'table' OR type = 'index') AND name NOT LIKE 'copy_%'",
                       -1, &stmt, nullptr);
    QList<QByteArray> statements;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QByteArray sql(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        const QByteArray name(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
        if (type == "table") {
            sql.replace("CREATE TABLE " + name, "CREATE TABLE copy_" + name);
        } else {
            sql.replace("CREATE INDEX " + name, "CREATE INDEX copy_" + name);
            sql.replace(" ON ", " ON copy_");
        }
        // References point at the copies too, so that foreign keys check the same way.
        sql.replace("REFERENCES ", "REFERENCES copy_");
        statements.append(sql);
    }
    sqlite3_finalize(stmt);
    for (const QByteArray &sql : statements) {
        if (!exec(db, sql))
            return false;
    }
    return true;
}

bool emptyTwins(sqlite3 *db)
{
    for (auto it = std::rbegin(DemoTables); it != std::rend(DemoTables); ++it) {
        if (!exec(db, QByteArray("DELETE FROM copy_") + *it))
            return false;
    }
    return true;
}

bool copyRows(sqlite3 *db)
{
    if (!exec(db, "BEGIN IMMEDIATE"))
        return false;
    // Parents before children, as the foreign keys want.
    for (const char *table : DemoTables) {
        if (!exec(db, QByteArray("INSERT INTO copy_") + table + " SELECT * FROM " + table))
            return false;
    }
    return exec(db, "COMMIT");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    const int records = smoke ? 2000 : 100000;
    const int runs = smoke ? 1 : 3;

    QTemporaryDir dir;
    SqliteOpenOptions options;
    options.demoRows = records;
    options.iniFile = dir.filePath(QStringLiteral("host.ini"));

    // Creating the demo database, each run on a new file.
    int created = 0;
    SqliteBusinessService service;
    const double createMs = bestOf(runs, [&] {
        service.close();
        const QString path = dir.filePath(QStringLiteral("demo%1.db").arg(created++));
        QString error;
        if (const Result<void> opened = service.open(path, options); !opened) {
            error = opened.error();
            std::fprintf(stderr, "open: %s\n", qPrintable(error));
            return false;
        }
        return service.createdOnOpen();
    });
    sqlite3 *db = service.nativeHandle();
    if (createMs < 0 || !createTwins(db))
        return 1;
    const double copyMs = bestOf(
        runs, [&] { return copyRows(db); }, [&] { return emptyTwins(db); });
    if (copyMs < 0)
        return 1;

    // Serving the whole list, as the checker (who sees every account set).
    SetCurrentUserID(SqliteDemo::CheckerUserId);
    QString funds;
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT group_concat(l_ztbh) FROM grants WHERE l_user = 1002", -1,
                           &stmt, nullptr);
        sqlite3_step(stmt);
        funds = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    const QString params = QStringLiteral("<Params><FundID>%1</FundID><begindate>2000-01-01"
                                          "</begindate><enddate>2100-01-01</enddate><l_qrzt>0"
                                          "</l_qrzt><cbbwb>VC_WBJJZH</cbbwb><edtwb></edtwb>"
                                          "<cbbzq>VC_ZQDM</cbbzq><edtzq></edtzq><VC_MAKER>-999"
                                          "</VC_MAKER><Verify>1</Verify></Params>")
                               .arg(funds);
    QVariant answer;
    const double listMs = bestOf(runs, [&] {
        QString message;
        if (service.Call(QStringLiteral("Tavrel_list"), params, answer, message) < 0) {
            std::fprintf(stderr, "Tavrel_list: %s\n", qPrintable(message));
            return false;
        }
        return true;
    });
    const QString xml = answer.toString();
    const qint64 bytes = xml.size();
    const qint64 served = xml.count(QLatin1String("<z:row "));
    long long rows = 0, checksum = 0;
    const double selectMs = bestOf(runs, [&] {
        rows = bench::bareListSelect(db, checksum);
        return rows >= 0;
    });
    if (listMs < 0 || selectMs < 0 || served != rows || rows != records) {
        std::fprintf(stderr, "rows differ: served %lld, selected %lld, records %d\n", served, rows,
                     records);
        return 1;
    }

    std::printf("bench_backend (%d records, best of %d)%s\n", records, runs,
                smoke ? " - smoke run: fixed costs dominate, the goals are for 100000" : "");
    std::printf("  Tavrel_list of %lld rows (%lld characters): %.1f ms; bare SELECT: %.1f ms; "
                "ratio %.2f (goal <= 3)\n",
                served, bytes, listMs, selectMs, listMs / selectMs);
    std::printf("  demo database created: %.1f ms; same rows copied table to table: %.1f ms; "
                "ratio %.2f (goal <= 4)\n",
                createMs, copyMs, createMs / copyMs);
    return 0;
}
