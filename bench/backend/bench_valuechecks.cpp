// What the plausibility checks cost the user, on the embedded service with the demo database of
// 100,000 records (which has the checks on), as ratios against the same work with the checks
// switched off in the same run and on the same file:
//  - the window's wait for the whole virtual NAV list: the service's answer and reading it into
//    a record set (goal <= 1.3);
//  - a batch confirm of 1,000 records, one call each as the window sends them (goal <= 1.2).
// --smoke runs a tiny input once, so that ctest keeps the program working.

#include "host/backend/sqlitebusinessservice.h"
#include "platform/core/business.h"
#include "platform/core/xmlrecordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool switchChecks(sqlite3 *db, bool on)
{
    return exec(db, on ? "UPDATE sys_params SET vc_value = '1' WHERE l_ztbh = 0 AND vc_csdm = "
                         "'JCSZ_SFQY'"
                       : "UPDATE sys_params SET vc_value = '0' WHERE l_ztbh = 0 AND vc_csdm = "
                         "'JCSZ_SFQY'");
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): one benchmark, its set-up and its report
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    const int records = smoke ? 3000 : 100000;
    const int runs = smoke ? 1 : 3;
    const int batch = smoke ? 50 : 1000;

    QTemporaryDir dir;
    SqliteOpenOptions options;
    options.demoRows = records;
    options.iniFile = dir.filePath(QStringLiteral("host.ini"));
    SqliteBusinessService service;
    if (const Result<void> opened = service.open(dir.filePath(QStringLiteral("demo.db")), options);
        !opened) {
        std::fprintf(stderr, "open: %s\n", qPrintable(opened.error()));
        return 1;
    }
    sqlite3 *db = service.nativeHandle();
    SetCurrentUserID(SqliteDemo::CheckerUserId);

    QString funds;
    std::vector<qint64> unconfirmed;
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT group_concat(l_ztbh) FROM grants WHERE l_user = 1002", -1,
                           &stmt, nullptr);
        sqlite3_step(stmt);
        funds = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(db,
                           "SELECT l_id FROM tavrel WHERE l_qrzt = 1 AND l_xgbz = 0 AND l_zqnm "
                           "IS NOT NULL ORDER BY l_id",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            unconfirmed.push_back(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
    }
    if (unconfirmed.size() < size_t(batch * runs * 2)) {
        std::fprintf(stderr, "too few unconfirmed records: %zu\n", unconfirmed.size());
        return 1;
    }

    // The list, with the checks off and on in turn, best of the runs each.
    const QString params = QStringLiteral("<Params><FundID>%1</FundID><begindate>2000-01-01"
                                          "</begindate><enddate>2100-01-01</enddate><l_qrzt>0"
                                          "</l_qrzt><VC_MAKER>-999</VC_MAKER><Verify>1</Verify>"
                                          "</Params>")
                               .arg(funds);
    double listMs[2] = {1e300, 1e300};
    qsizetype rows[2] = {0, 0}, fields[2] = {0, 0};
    for (int run = 0; run < runs; ++run) {
        for (int on = 0; on < 2; ++on) {
            if (!switchChecks(db, on == 1))
                return 1;
            QElapsedTimer timer;
            timer.start();
            QVariant answer;
            QString message;
            if (service.Call(QStringLiteral("Tavrel_list"), params, answer, message) < 0) {
                std::fprintf(stderr, "Tavrel_list: %s\n", qPrintable(message));
                return 1;
            }
            TRecordsetPtr rs;
            if (!XmlToRecordSet(answer.toString(), rs)) {
                std::fprintf(stderr, "the answer does not read\n");
                return 1;
            }
            listMs[on] = std::min(listMs[on], msSince(timer));
            rows[on] = rs->recordCount();
            fields[on] = rs->fieldCount();
        }
    }
    if (rows[0] != records || rows[1] != records || fields[1] != fields[0] + 5) {
        std::fprintf(stderr, "answers differ: %lld/%lld rows, %lld/%lld fields\n",
                     qlonglong(rows[0]), qlonglong(rows[1]), qlonglong(fields[0]),
                     qlonglong(fields[1]));
        return 1;
    }

    // A batch confirm: one call per record, each its own transaction, with a reason given (so
    // that a record beyond the excess band is confirmed too); fresh records every run.
    double confirmMs[2] = {1e300, 1e300};
    size_t next = 0;
    for (int run = 0; run < runs; ++run) {
        for (int on = 0; on < 2; ++on) {
            if (!switchChecks(db, on == 1))
                return 1;
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < batch; ++i) {
                QVariant result;
                QString message;
                const QString call = QStringLiteral("<Params><l_id>%1</l_id><vc_reason>批量确认"
                                                    "</vc_reason></Params>")
                                         .arg(unconfirmed[next++]);
                if (service.Call(QStringLiteral("Tavrel_fgqr"), call, result, message) < 0) {
                    std::fprintf(stderr, "Tavrel_fgqr: %s\n", qPrintable(message));
                    return 1;
                }
            }
            confirmMs[on] = std::min(confirmMs[on], msSince(timer));
        }
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bench_valuechecks (%d records, best of %d)%s\n", records, runs,
                smoke ? " - smoke run: fixed costs dominate, the goals are for 100000" : "");
    std::printf("  Tavrel_list answered and read, %lld rows: checks on %.1f ms; off %.1f ms; "
                "ratio %.2f (goal <= 1.3)\n",
                qlonglong(rows[1]), listMs[1], listMs[0], listMs[1] / listMs[0]);
    std::printf("  batch confirm of %d records (Tavrel_fgqr each): checks on %.1f ms; off %.1f ms; "
                "ratio %.2f (goal <= 1.2)\n",
                batch, confirmMs[1], confirmMs[0], confirmMs[1] / confirmMs[0]);
    std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
