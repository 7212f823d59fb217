// Speed of the virtual NAV workflow and record dialog on the embedded service, as ratios
// against the bare work in the same run:
//  - a batch confirm of 1,000 records through the service (the two checks and one "Tavrel_fgqr"
//    per record with its parameter text, behind the progress dialog), against the confirm's own
//    writes done bare on 1,000 other records of the same file with the same durability (WAL,
//    synchronous=FULL): one transaction per record holding the valuation price upsert, the
//    state update and the log insert (its entry chained to the last one by a SHA-256, as the
//    log keeps them), each a statement prepared once. The baseline leaves out
//    the reads that judge the record (its state, the user's right), the progress dialog and the
//    parameter text; the list's reload afterwards is timed and printed apart;
//  - opening the record dialog with 10,000 securities in its list, against the "Stock_List"
//    call plus filling a plain QComboBox with the 10,000 items at a fixed size, so that neither
//    measures the items on show.
// --smoke runs a tiny input once, so that ctest keeps the program working.

#include "framework/core/recordworkflow.h"
#include "framework/core/tlistframecore.h"
#include "framework/ui/tbatchprogressdialog.h"
#include "host/backend/sqlitebusinessservice.h"
#include "platform/core/business.h"
#include "platform/core/msgbox.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "service/core/servicerequest.h"
#include "vnav/core/tavrelkind.h"
#include "vnav/ui/pztavreledit.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const char *name, double ratio, double goal)
{
    std::printf("%-64s %8.2f  (goal <= %.1f)  %s\n", name, ratio, goal,
                ratio <= goal ? "met" : "NOT MET");
}

/** Passes every call on and, with BENCH_METHOD_TIMES set, adds up the time per method. */
class TimedService : public IBusinessService
{
public:
    explicit TimedService(IBusinessService &inner) : m_inner(inner) {}
    int Call(const QString &method, const QString &params, QVariant &result,
             QString &message) override
    {
        QElapsedTimer timer;
        timer.start();
        const int code = m_inner.Call(method, params, result, message);
        m_nsecs[method] += timer.nsecsElapsed();
        ++m_calls[method];
        return code;
    }
    void print() const
    {
        for (auto it = m_nsecs.cbegin(); it != m_nsecs.cend(); ++it)
            std::printf("  %-24s %5d calls %9.1f ms\n", qPrintable(it.key()),
                        m_calls.value(it.key()), double(it.value()) / 1e6);
    }

private:
    IBusinessService &m_inner;
    QMap<QString, qint64> m_nsecs;
    QMap<QString, int> m_calls;
};

/** A list frame over nothing whose window answers with the records of the batch. */
class BatchFrame : public TListFrameCore
{
public:
    explicit BatchFrame(const QList<qint64> &ids)
    {
        answer = Variant::array(int(ids.size()) + 1);
        answer.setAt(0, Variant(int(ids.size())));
        for (int i = 0; i < ids.size(); ++i)
            answer.setAt(i + 1, Variant(ids.at(i)));
        ApplyMultiSelect(true);
        for (qint64 id : ids)
            SelectedIDs()->Add(Variant(id));
        MultiSelectAction
            = [this](TListFrameCore *, Variant &selects, const QString &) { selects = answer; };
    }
    Variant answer;

protected:
    std::vector<TListColumn> listColumns() const override { return {}; }
};

/** Adds `count` unconfirmed records the maker may confirm, on account sets and securities that
    have their missing-quote reminder; returns their numbers. */
QList<qint64> addConfirmableRecords(sqlite3 *db, int count)
{
    QList<qint64> ids;
    sqlite3_stmt *pairs = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT r.l_ztbh, r.l_zqnm, s.vc_zqdm, s.vc_zqjc FROM quote_reminders r "
                       "JOIN grants g ON g.l_ztbh = r.l_ztbh AND g.l_user = 1001 "
                       "JOIN account_sets a ON a.l_id = r.l_ztbh AND a.d_destory IS NULL "
                       "JOIN securities s ON s.l_zqnm = r.l_zqnm "
                       "WHERE r.l_jzlx = 2 AND (g.l_grant & 9) = 9 ORDER BY 1, 2",
                       -1, &pairs, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, "
                       "l_qrzt, l_xgbz, vc_maker, d_modify) VALUES (?, ?, ?, ?, ?, ?, 1, 0, "
                       "'1001', '2026-01-01T09:00:00')",
                       -1, &insert, nullptr);
    exec(db, "BEGIN");
    int day = 0;
    while (ids.size() < count && sqlite3_step(pairs) == SQLITE_ROW) {
        for (int k = 0; k < 4 && ids.size() < count; ++k, ++day) {
            sqlite3_bind_int64(insert, 1, sqlite3_column_int64(pairs, 0));
            const QByteArray date
                = QDate(2020, 1, 1).addDays(day % 1500).toString(Qt::ISODate).toLatin1();
            sqlite3_bind_text(insert, 2, date.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, sqlite3_column_int64(pairs, 1));
            sqlite3_bind_text(insert, 4,
                              reinterpret_cast<const char *>(sqlite3_column_text(pairs, 2)), -1,
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5,
                              reinterpret_cast<const char *>(sqlite3_column_text(pairs, 3)), -1,
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 6, 1000000000 + ids.size());
            if (sqlite3_step(insert) == SQLITE_DONE)
                ids << sqlite3_last_insert_rowid(db);
            sqlite3_reset(insert);
        }
    }
    exec(db, "COMMIT");
    sqlite3_finalize(insert);
    sqlite3_finalize(pairs);
    return ids;
}

/** Adds securities of category "11" until there are `count` of them. */
void addSecurities(sqlite3 *db, int count)
{
    exec(db, "BEGIN");
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO securities (vc_zqdm, vc_zqmc, vc_zqjc, l_sclb, l_zqlb, "
                       "vc_zqlbdm) SELECT ?, ?, ?, 1, 1, '11' "
                       "WHERE (SELECT COUNT(*) FROM securities WHERE vc_zqlbdm = '11') < ?",
                       -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        const QByteArray code = QByteArray::number(900000 + i);
        const QByteArray name = QStringLiteral("基准基金%1").arg(i).toUtf8();
        sqlite3_bind_text(insert, 1, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, count);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int batch = smoke ? 25 : 1000;
    const int securities = smoke ? 400 : 10000;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.db"));
    SqliteOpenOptions options;
    options.iniFile = dir.filePath(QStringLiteral("bench.ini"));
    options.demoRows = 200;
    SqliteBusinessService service;
    QString error;
    if (const Result<void> opened = service.open(file, options); !opened) {
        error = opened.error();
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(error));
        return 1;
    }
    // With BENCH_SQL_TIMES set, the service's statements are timed one by one.
    static QMap<QByteArray, std::pair<qint64, int>> sqlTimes;
    if (qEnvironmentVariableIsSet("BENCH_SQL_TIMES")) {
        sqlite3_trace_v2(
            service.nativeHandle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void *, void *stmt, void *nsecs) {
                auto &entry = sqlTimes[QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)))
                                           .left(100)];
                entry.first += *static_cast<qint64 *>(nsecs);
                ++entry.second;
                return 0;
            },
            nullptr);
    }
    TimedService timed(service);
    SetBusinessService(&timed);
    SetCurrentUserID(1001);
    // The maker answers every question with its first choice (OK, Yes: take the values).
    SetMsgBoxHandler([](const QString &, const QString &, int flags) {
        return (flags & MsgBox::ButtonMask) == MsgBox::YesNoCancel ? int(MsgBox::IdYes)
                                                                   : int(MsgBox::IdOk);
    });

    sqlite3 *db = nullptr;
    sqlite3_open(qPrintable(file), &db);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");
    sqlite3_busy_timeout(db, 10000);
    // Rounds of the baseline's writes and the confirm in turn, each on records of its own, the
    // baseline once more at the end: the disk is shared, so each side's fastest run counts.
    const int rounds = smoke ? 1 : 3;
    const QList<qint64> confirmable = addConfirmableRecords(db, (2 * rounds + 1) * batch);
    if (confirmable.size() < (2 * rounds + 1) * batch) {
        std::fprintf(stderr, "only %lld confirmable records\n", qlonglong(confirmable.size()));
        return 1;
    }
    const auto set = [&](int k) { return confirmable.mid(k * batch, batch); };
    addSecurities(db, securities);

    // Baseline: the confirm's own writes, one transaction per record on the same file, same
    // durability; run before and after the confirm on records of their own, the faster counts.
    sqlite3_stmt *price = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj, l_tavrel, "
                       "vc_user, d_time) SELECT l_ztbh, l_zqnm, d_hqrq, en_xnjz, l_id, ?2, "
                       "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') FROM tavrel "
                       "WHERE l_id = ?1 ON CONFLICT (l_ztbh, l_zqnm, d_hqrq) DO UPDATE SET "
                       "en_spj = excluded.en_spj, l_tavrel = excluded.l_tavrel, "
                       "vc_user = excluded.vc_user, d_time = excluded.d_time",
                       -1, &price, nullptr);
    sqlite3_stmt *state = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE tavrel SET l_qrzt = 2, vc_qrr = ?2, d_qrsj = strftime('%Y-%m-%dT"
                       "%H:%M:%S', 'now', 'localtime') WHERE l_id = ?1",
                       -1, &state, nullptr);
    // The log row continues the log's hash chain: the last entry's number and hash are read,
    // and the new entry's SHA-256 over that hash and its own fields is written with it.
    sqlite3_stmt *lastLog = nullptr;
    sqlite3_prepare_v2(db, "SELECT l_id, vc_hash FROM oper_log ORDER BY l_id DESC LIMIT 1", -1,
                       &lastLog, nullptr);
    sqlite3_stmt *clock = nullptr;
    sqlite3_prepare_v2(db, "SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')", -1, &clock,
                       nullptr);
    sqlite3_stmt *logRow = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO oper_log (l_id, vc_kind, l_record, vc_action, vc_user, d_time, "
                       "vc_hash) VALUES (?3, 'tavrel', ?1, 'confirm', ?2, ?4, ?5)",
                       -1, &logRow, nullptr);
    if (!price || !state || !lastLog || !clock || !logRow) {
        std::fprintf(stderr, "baseline statements: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    int bareFailures = 0;
    const auto writeAll = [&](const QList<qint64> &records) {
        return seconds([&] {
            for (qint64 id : records) {
                exec(db, "BEGIN IMMEDIATE");
                for (sqlite3_stmt *stmt : {price, state}) {
                    sqlite3_bind_int64(stmt, 1, id);
                    sqlite3_bind_text(stmt, 2, "1001", 4, SQLITE_STATIC);
                    bareFailures += sqlite3_step(stmt) != SQLITE_DONE;
                    sqlite3_reset(stmt);
                }
                const bool hasLast = sqlite3_step(lastLog) == SQLITE_ROW;
                const qint64 next = hasLast ? sqlite3_column_int64(lastLog, 0) + 1 : 1;
                QCryptographicHash hash(QCryptographicHash::Sha256);
                if (hasLast)
                    hash.addData(QByteArrayView(
                        reinterpret_cast<const char *>(sqlite3_column_text(lastLog, 1)),
                        sqlite3_column_bytes(lastLog, 1)));
                sqlite3_reset(lastLog);
                sqlite3_step(clock);
                const QByteArray now(reinterpret_cast<const char *>(sqlite3_column_text(clock, 0)),
                                     sqlite3_column_bytes(clock, 0));
                sqlite3_reset(clock);
                hash.addData(QByteArray::number(next) + "|tavrel|" + QByteArray::number(id)
                             + "|confirm|1001|" + now);
                const QByteArray hex = hash.result().toHex();
                sqlite3_bind_int64(logRow, 1, id);
                sqlite3_bind_text(logRow, 2, "1001", 4, SQLITE_STATIC);
                sqlite3_bind_int64(logRow, 3, next);
                sqlite3_bind_text(logRow, 4, now.constData(), int(now.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(logRow, 5, hex.constData(), int(hex.size()), SQLITE_TRANSIENT);
                bareFailures += sqlite3_step(logRow) != SQLITE_DONE;
                sqlite3_reset(logRow);
                exec(db, "COMMIT");
            }
        });
    };

    // The user confirms from the module's window, which is up with its buttons and Chinese
    // captions: the widgets' one-off start (style, fonts, glyphs; about 8 ms for the first
    // dialog of a process) is behind them, and the progress dialog opens over that window.
    QWidget window;
    window.resize(800, 600);
    new QPushButton(QStringLiteral("确认"), &window);
    auto *caption = new QLabel(QStringLiteral("虚拟净值：已处理 0 / 0 条"), &window);
    caption->move(0, 40);
    window.show();
    QCoreApplication::processEvents();
    double updates = 1e300;
    double confirm = 1e300;
    bool changed = true;
    QList<qint64> ids;
    for (int round = 0; round < rounds; ++round) {
        updates = std::min(updates, writeAll(set(2 * round)));
        ids = set(2 * round + 1);
        BatchFrame frame(ids);
        TRecordWorkflow workflow(frame, TavrelKind());
        if (!qEnvironmentVariableIsSet("BENCH_NO_PROGRESS"))
            workflow.ProgressFactory = TBatchProgressDialog::Factory(&window);
        confirm = std::min(confirm, seconds([&] {
                               Variant node;
                               changed = workflow.ConfirmRecords(node) && changed;
                           }));
    }
    updates = std::min(updates, writeAll(set(2 * rounds)));
    for (sqlite3_stmt *stmt : {price, state, lastLog, clock, logRow})
        sqlite3_finalize(stmt);
    if (bareFailures > 0) {
        std::fprintf(stderr, "%d of the baseline's writes failed\n", bareFailures);
        return 1;
    }
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(*) FROM tavrel WHERE l_qrzt = 2 AND l_id BETWEEN ?1 AND ?2",
                       -1, &count, nullptr);
    sqlite3_bind_int64(count, 1, ids.constFirst());
    sqlite3_bind_int64(count, 2, ids.constLast());
    sqlite3_step(count);
    const int confirmed = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    if (!changed || confirmed != batch) {
        std::fprintf(stderr, "the batch confirmed %d of %d records\n", confirmed, batch);
        return 1;
    }

    // The reload that follows: the records of every account set.
    QStringList books;
    sqlite3_stmt *all = nullptr;
    sqlite3_prepare_v2(db, "SELECT l_id FROM account_sets", -1, &all, nullptr);
    while (sqlite3_step(all) == SQLITE_ROW)
        books << QString::number(sqlite3_column_int64(all, 0));
    sqlite3_finalize(all);
    int listed = 0;
    const double reload = seconds([&] {
        QVariant result;
        QString message;
        BussinessMethod(QStringLiteral("Tavrel_list"),
                        QStringLiteral("<Params><FundID>%1</FundID><l_qrzt>0</l_qrzt></Params>")
                            .arg(books.join(u',')),
                        result, message);
        TADODataSet ds;
        ds.setRecordset(resultRecordSet(result));
        listed = ds.recordCount();
    });

    // Opening the record dialog on a record, against the bare lookup and a plain combo box.
    const auto bestOfTwo
        = [](const std::function<void()> &work) { return std::min(seconds(work), seconds(work)); };
    const double lookup = bestOfTwo([&] {
        QVariant result;
        QString message;
        BussinessMethod(QStringLiteral("Stock_List"),
                        QStringLiteral("<param ZQLB=\"11\" SCLB=\"\"/>"), result, message);
        const TRecordsetPtr rs = resultRecordSet(result);
        QStringList items;
        const int code = rs->fieldIndex(u"vc_zqdm");
        const int name = rs->fieldIndex(u"vc_zqmc");
        for (int i = 0; i < rs->recordCount(); ++i)
            items << rs->valueAt(code, i).toString() + u' ' + rs->valueAt(name, i).toString();
        QWidget holder;
        holder.resize(400, 100);
        auto *box = new QComboBox(&holder);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setGeometry(10, 10, 300, 24);
        box->addItems(items);
        holder.show();
        QCoreApplication::processEvents();
    });
    int shownItems = 0;
    const double dialog = bestOfTwo([&] {
        TpzTavrelEdit edit;
        edit.RecordID = int(ids.constFirst());
        edit.SetupMode(TDialogMode::View);
        edit.LoadRecord();
        edit.show();
        QCoreApplication::processEvents();
        shownItems = edit.cbbzqdm->count();
    });
    if (shownItems < securities) {
        std::fprintf(stderr, "the dialog listed %d securities\n", shownItems);
        return 1;
    }

    std::printf("batch confirm of %d records (best of %d): %.1f ms; the same writes bare, %d "
                "transactions: %.1f ms; "
                "reload of the list afterwards (%d records): %.1f ms\n",
                batch, rounds, confirm * 1e3, batch, updates * 1e3, listed, reload * 1e3);
    report("batch confirm / its writes bare, one transaction per record", confirm / updates, 1.2);
    std::printf(
        "record dialog with %d securities: %.1f ms; Stock_List + plain combo box: %.1f ms\n",
        shownItems, dialog * 1e3, lookup * 1e3);
    report("record dialog open / Stock_List + QComboBox fill", dialog / lookup, 3.0);
    if (qEnvironmentVariableIsSet("BENCH_METHOD_TIMES"))
        timed.print();
    for (auto it = sqlTimes.cbegin(); it != sqlTimes.cend(); ++it) {
        if (it.value().first > 20000000) // the statements above 20 ms in all
            std::printf("  %8.1f ms %6d x %s\n", double(it.value().first) / 1e6, it.value().second,
                        it.key().constData());
    }
    std::printf("peak memory: %ld KiB\n", peakKilobytes());
    SetBusinessService(nullptr);
    sqlite3_close(db);
    return 0;
}
