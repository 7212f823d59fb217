// Speed of a record's history and of the checker's queue in the embedded business service, as
// ratios in one run:
//  - the history of a record with 1,000 log entries as the dialog gets it (the service's answer
//    read into the dialog's entries), against stepping a bare SELECT of the record's log rows
//    on the same connection and reading every column;
//  - the queue ("待我复核", l_dwfh 1) of the checker over 100,000 records, against the plain
//    list of the same account sets and dates.
// Peak memory (the process's maximum resident set) is printed. --smoke runs a tiny input once.

#include "framework/core/recordhistory.h"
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

// Returns the shortest wall-clock time of the runs in milliseconds: 2,500,000 ns count as 2.5. The
// first run that fails ends the measurement with -1, which callers must test before they divide by
// the result. Whatever `work` stores through its captures stays as the last run left it.
double bestOf(int runs, const std::function<bool()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The high-water mark of the whole process so far, creation of the demo database included, so it
// can't be assigned to one of the measurements. Linux reports ru_maxrss in KiB; the final printout
// divides by 1024 to get MiB.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A negative result from the service counts as failure: its message goes to stderr and false is
// returned, which makes bestOf give -1 when the call is timed.
bool call(SqliteBusinessService &service, const QString &method, const QString &params,
          QVariant &answer)
{
    QString message;
    if (service.Call(method, params, answer, message) < 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(method), qPrintable(message));
        return false;
    }
    return true;
}

// The first column of the first row as text, or an empty string if there is no row or the value is
// NULL. The text is copied before the statement is finalized, since SQLite's pointer is valid no
// longer than that.
QString scalar(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    QString text;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return text;
}

// Pairs of field name and caption, passed to HistoryEntries in each timed run of the history.
const QList<THistoryValue> Shown
    = {{"l_ztbh", "账套编号"},  {"d_hqrq", "行情日期"},  {"vc_zqdm", "证券代码"},
       {"vc_zqjc", "证券简称"}, {"en_xnjz", "虚拟净值"}, {"en_feye", "份额余额"},
       {"l_qrzt", "确认状态"},  {"l_xgbz", "待复核"}};

} // namespace

// NOLINTNEXTLINE(readability-function-size): two measurements, each set up, timed and printed
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    const int records = smoke ? 2000 : 100000;
    const int events = smoke ? 50 : 1000;
    const int runs = smoke ? 1 : 5;

    // Declared before the service and so destroyed after it: the directory outlives the object
    // that works on the database file in it.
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

    // The queue against the plain list, as the checker over every account set they see.
    SetCurrentUserID(SqliteDemo::CheckerUserId);
    // group_concat joins the ids with commas into one text, such as 1,2,3, which fills FundID.
    const QString funds = scalar(db, "SELECT group_concat(l_ztbh) FROM grants WHERE l_user = 1002");
    // Only %1 is filled here. %2 stays in the text as the place where the two measurements differ:
    // the plain list puts nothing there, the queue its l_dwfh element.
    const QString listParams = QStringLiteral("<Params><FundID>%1</FundID><begindate>2000-01-01"
                                              "</begindate><enddate>2100-01-01</enddate>"
                                              "<l_qrzt>0</l_qrzt><VC_MAKER>-999</VC_MAKER>"
                                              "<Verify>1</Verify>%2</Params>")
                                   .arg(funds);
    QVariant answer;
    const double plainMs = bestOf(runs, [&] {
        return call(service, QStringLiteral("Tavrel_list"), listParams.arg(""), answer);
    });
    // Rows are counted outside the timed work, and before the queue's runs overwrite `answer`.
    const qint64 plainRows = answer.toString().count(QLatin1String("<z:row "));
    const double queueMs = bestOf(runs, [&] {
        return call(service, QStringLiteral("Tavrel_list"),
                    listParams.arg(QStringLiteral("<l_dwfh>1</l_dwfh>")), answer);
    });
    const qint64 queueRows = answer.toString().count(QLatin1String("<z:row "));
    if (plainMs < 0 || queueMs < 0)
        return 1;

    // A record of 1,000 entries: edits while verification is off, as the maker.
    sqlite3_exec(db,
                 "UPDATE sys_params SET vc_value = '0' WHERE l_ztbh = 0 AND "
                 "vc_csdm = 'FHSZ_XNJZSJWHSFFH'",
                 nullptr, nullptr, nullptr);
    // The edits and the timed history calls below all run as this user.
    SetCurrentUserID(SqliteDemo::MakerUserId);
    // In SQLite & binds tighter than <>, so the grant test is on the lowest bit of l_grant. l_zqnm
    // must not be NULL because || with a NULL gives NULL, and the keys read next would be lost.
    // The order by id makes the choice repeatable.
    const QString id
        = scalar(db, "SELECT t.l_id FROM tavrel t JOIN grants g ON g.l_ztbh = t.l_ztbh "
                     "AND g.l_user = 1001 AND g.l_grant & 1 <> 0 WHERE t.l_qrzt = 1 "
                     "AND t.l_xgbz = 0 AND t.l_zqnm IS NOT NULL ORDER BY t.l_id LIMIT 1");
    const QString keys = scalar(db, ("SELECT l_ztbh || ',' || l_zqnm || ',' || d_hqrq FROM tavrel "
                                     "WHERE l_id = "
                                     + id.toUtf8())
                                        .constData());
    // k[0] is l_ztbh, k[1] l_zqnm and k[2] d_hqrq; the edit below fills its placeholders in this
    // order.
    const QStringList k = keys.split(u',');
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const qint64 logged = scalar(db, ("SELECT count(*) FROM oper_log WHERE vc_kind = 'tavrel' AND "
                                      "l_record = "
                                      + id.toUtf8())
                                         .constData())
                              .toLongLong();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Starts at the number of entries already logged, so that only the missing ones are made: with
    // 3 logged and 1000 wanted, i runs from 3 to 999, which is 997 edits.
    for (qint64 i = logged; i < events; ++i) {
        // The number i + 1, padded to four digits, becomes the decimals of en_xnjz: i = 3 gives
        // 1.0004 and i = 999 gives 1.1000. Each edit therefore carries a value different from the
        // one before.
        const QString edit = QStringLiteral("<Params><l_id>%1</l_id><l_ztbh>%2</l_ztbh><l_zqnm>%3"
                                            "</l_zqnm><d_hqrq>%4</d_hqrq><en_xnjz>1.%5</en_xnjz>"
                                            "<en_feye>1000.5</en_feye></Params>")
                                 .arg(id, k[0], k[1], k[2])
                                 .arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!call(service, QStringLiteral("Tavrel_Edit"), edit, answer))
            return 1;
    }
    const QString historyParams = QStringLiteral("<Params><l_id>%1</l_id></Params>").arg(id);
    qsizetype entries = 0;
    // The time covers the call, the conversion from UTF-8, the parsing into a record set and the
    // building of the entries. The entry count is kept for the comparison with the bare SELECT.
    const double historyMs = bestOf(runs, [&] {
        if (!call(service, QStringLiteral("Tavrel_History"), historyParams, answer))
            return false;
        TRecordsetPtr rs;
        if (!XmlToRecordSet(QString::fromUtf8(answer.toByteArray()), rs))
            return false;
        entries = HistoryEntries(rs, Shown).size();
        return true;
    });
    // The service's answer alone, to tell where the time goes.
    const double answerMs = bestOf(runs, [&] {
        return call(service, QStringLiteral("Tavrel_History"), historyParams, answer);
    });
    const QByteArray bare = "SELECT l_id, vc_kind, l_record, vc_action, vc_user, d_time, vc_note, "
                            "vc_reason, vc_values FROM oper_log WHERE vc_kind = 'tavrel' AND "
                            "l_record = ?1 ORDER BY l_id";
    long long bareRows = 0, checksum = 0;
    // Preparing and finalizing the statement are part of the timed work.
    const double bareMs = bestOf(runs, [&] {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, bare.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_int64(stmt, 1, id.toLongLong());
        // Reset in each run, so that it ends as the count of one run; the checksum goes on adding
        // up over all of them.
        bareRows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++bareRows;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER)
                    checksum += sqlite3_column_int64(stmt, c);
                else if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    checksum += sqlite3_column_bytes(stmt, c) + *sqlite3_column_text(stmt, c);
            }
        }
        sqlite3_finalize(stmt);
        return true;
    });
    // The ratio means something only if both sides handled the same rows, so there must be one
    // entry per log row, and at least as many rows as the loop of edits aimed for.
    if (historyMs < 0 || bareMs < 0 || entries != bareRows || bareRows < events) {
        std::fprintf(stderr, "history rows differ: %lld entries, %lld log rows\n",
                     qlonglong(entries), bareRows);
        return 1;
    }

    std::printf("bench_history (%d records, best of %d)%s\n", records, runs,
                smoke ? " - smoke run: fixed costs dominate, the goals are for the full run" : "");
    std::printf("  Tavrel_History of %lld entries read into the dialog's entries: %.2f ms; bare "
                "SELECT of its log rows: %.2f ms; ratio %.2f (goal <= 2)\n",
                qlonglong(entries), historyMs, bareMs, historyMs / bareMs);
    // Timed in runs of its own, so its difference from the full history time only approximates the
    // cost of reading the answer.
    std::printf("    of which the service's answer (record-set XML): %.2f ms, ratio %.2f\n",
                answerMs, answerMs / bareMs);
    std::printf("  queue (待我复核) of %lld records: %.1f ms; plain list of %lld records: %.1f ms; "
                "ratio %.2f (goal <= 1.2)\n",
                queueRows, queueMs, plainRows, plainMs, queueMs / plainMs);
    std::printf("  peak memory: %ld MiB\n", peakKiB() / 1024);
    // What the bare SELECT read stays used.
    volatile long long sink = checksum;
    (void)sink;
    return 0;
}
