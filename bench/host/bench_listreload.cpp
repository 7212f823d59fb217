// The virtual NAV list in the reference host's window on the embedded database, every record in
// the window's filter, timed as the user waits for it:
//  - the whole list reloaded (the refresh button: service call, answer, parse, grid painted),
//    against a bare SELECT of the same rows and columns on the same connection (goal <= 1.5 at
//    100,000 and 1,000,000 records, 2 below); the memory the reload takes at its peak above the
//    window at rest, against the size of the record set it shows (goal <= 2), and the anonymous
//    memory at rest after it against the record set (goal <= 1.5); the baseline leaves out
//    parsing the answer and painting;
//  - five characters typed into the security search box, one every 30, 60 and 120 ms: the
//    lists asked for, how many of them for a text the box no longer held (none may be), and the
//    wait from the last character to the list of the full text, against the longest list of a
//    text on the way loaded alone (goal <= 1: one list time). Characters typed
//    while a list loads join in the next one; without a timer (the module has none) a character
//    typed after a list is shown asks for a list of its own, so the count depends on how long
//    the lists of the texts on the way take, which is printed too.
// `--smoke` runs it once on 2,000 records; `--phases` also prints where a reload's time goes.

#include "bench/backend/barelist.h"
#include "bench/core/benchutil.h"
#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"
#include "platform/core/business.h"
#include "platform/core/businessresult.h"
#include "platform/core/dataset.h"
#include "platform/core/rowstore.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The fastest of `runs` runs, in ms.
double bestOf(int runs, const std::function<void()> &work)
{
    return bench::best(runs, work) * 1e3;
}

bool report(const char *what, double ratio, double goal)
{
    const bool met = ratio <= goal;
    std::printf("%-58s %8.2f  (goal <= %.1f)  %s\n", what, ratio, goal, met ? "met" : "NOT MET");
    return met;
}

// The process's resident memory now and at its peak since the last reset, in bytes.
qint64 statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// From here on the peak counts from the memory held now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Steps the bare SELECT of the list; -1 when it fails or reads nothing.
long long bareSelect(sqlite3 *db)
{
    long long checksum = 0;
    const long long rows = bench::bareListSelect(db, checksum);
    return checksum == 0 ? -1 : rows;
}

QString allAccountSets(sqlite3 *db, int user)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT group_concat(l_ztbh) FROM grants WHERE l_user = ?1", -1, &stmt,
                       nullptr);
    sqlite3_bind_int(stmt, 1, user);
    QString ids;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        ids = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return ids;
}

// The host's service, counting the lists asked for.
class CountingService : public IBusinessService
{
public:
    explicit CountingService(IBusinessService *service) : m_service(service) {}
    int Call(const QString &method, const QString &params, QVariant &result,
             QString &message) override
    {
        if (method != u"Tavrel_list")
            return m_service->Call(method, params, result, message);
        ++lists;
        // A list asked for a text the box no longer holds is one the user never sees.
        if (box
            && !params.contains(QStringLiteral("<edtzq>") + box->text()
                                + QStringLiteral("</edtzq>")))
            ++superseded;
        lastParams.clear();
        const int code = m_service->Call(method, params, result, message);
        lastParams = params;
        if (result.metaType() == QMetaType::fromType<QByteArray>())
            lastAnswerBytes = static_cast<const QByteArray *>(result.constData())->size();
        return code;
    }
    int lists = 0;
    const QLineEdit *box = nullptr; // the search box whose lists are counted as superseded
    int superseded = 0;
    QString lastParams;         // of the last list answered
    qint64 lastAnswerBytes = 0; // the size of its answer

private:
    IBusinessService *m_service;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    const int records = smoke ? 2000 : app.arguments().contains(u"--million"_qs) ? 1000000 : 100000;
    // --runs N times each part N times (the best counts), e.g. under a profiler.
    const int runsAt = int(app.arguments().indexOf(QStringLiteral("--runs")));
    const int runs = smoke ? 1 : runsAt > 0 ? app.arguments().value(runsAt + 1).toInt() : 5;

    QTemporaryDir dir;
    HostOptions options;
    options.databaseFile = dir.filePath(QStringLiteral("tavrel.db"));
    options.iniFile = dir.filePath(QStringLiteral("tavrel.ini"));
    options.demoRows = records;
    options.checker = true;          // the checker sees every account set
    options.selectAccountSet = true; // the lists start on an account set
    // The value checks have a benchmark of their own (bench_valuechecks): the plain list here.
    options.demoValueChecks = false;
    ModuleHost host;
    if (const Result<void> started = host.start(options); !started) {
        std::fprintf(stderr, "host: %s\n", qPrintable(started.error()));
        return 1;
    }
    sqlite3 *db = host.service().nativeHandle();
    QWidget *window = host.window();
    auto *books = window->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"));
    auto *begin = window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"));
    auto *end = window->findChild<TpzfDateTimePicker *>(QStringLiteral("enddate"));
    auto *refresh = window->findChild<QToolButton *>(QStringLiteral("btnRefresh"));
    auto *search = window->findChild<QLineEdit *>(QStringLiteral("edtzq"));
    if (!books || !begin || !end || !refresh || !search) {
        std::fprintf(stderr, "the window is not as expected\n");
        return 1;
    }
    window->resize(1280, 800);
    window->show();
    const auto settle = [window] {
        QApplication::processEvents();
        window->repaint();
    };
    begin->SetDate(QDate(2000, 1, 1));
    end->SetDate(QDate(2100, 1, 1));
    books->SetValue(allAccountSets(db, host.userId()));
    settle();
    const auto shownList = [window]() -> const TADODataSet * {
        for (TDBGridEh *grid : window->findChildren<TDBGridEh *>(QStringLiteral("DBGridEh1"))) {
            if (grid->isVisible())
                return grid->DataSet();
        }
        return nullptr;
    };
    const TADODataSet *list = shownList();
    if (!list || list->recordCount() != records || bareSelect(db) != records) {
        std::fprintf(stderr, "the list shows %d records of %d\n", list ? list->recordCount() : -1,
                     records);
        return 1;
    }
    std::printf("bench_listreload: %d records, best of %d%s\n", records, runs,
                smoke ? " (smoke: too small for the ratios to mean anything)" : "");

    // The whole list, reloaded.
    const auto reload = [&] {
        refresh->click();
        settle();
    };
    reload();
    const double reloadMs = bestOf(runs, reload);
    const double selectMs = bestOf(runs, [&] { bareSelect(db); });
    std::printf("  reload %.1f ms, bare SELECT %.1f ms\n", reloadMs, selectMs);
    report("whole-list reload end to end / bare SELECT", reloadMs / selectMs,
           records >= 100000 ? 1.5 : 2);

    if (app.arguments().contains(u"--phases"_qs)) {
        // Where a reload's time goes: the service's answer, reading it, showing it; and the
        // page faults of each (memory the system must map and clear).
        CountingService capture(&host.service());
        SetBusinessService(&capture);
        reload();
        SetBusinessService(&host.service());
        const QString params = capture.lastParams;
        QVariant answer;
        const auto call = [&] {
            QString message;
            answer.clear();
            host.service().Call(u"Tavrel_list"_qs, params, answer, message);
        };
        const auto parse = [&] { resultRecordSet(answer); };
        const double callMs = bestOf(runs, call);
        const double parseMs = bestOf(runs, parse);
        std::printf("  service answer %.1f ms (%.1f MiB of XML), reading it %.1f ms, the rest "
                    "%.1f ms\n",
                    callMs, answer.toByteArray().size() / 1048576.0, parseMs,
                    reloadMs - callMs - parseMs);
        const auto faults = [](const std::function<void()> &work) {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            work();
            getrusage(RUSAGE_SELF, &after);
            return after.ru_minflt - before.ru_minflt;
        };
        const long answerFaults = faults(call);
        const long parseFaults = faults(parse);
        answer.clear();
        std::printf("  page faults: service answer %ld, reading it %ld, whole reload %ld\n",
                    answerFaults, parseFaults, faults(reload));
    }

    // The service keeps the memory of its last large answer for the next one: the pages it
    // wrote count as memory the reload takes, not as the window's at rest.
    CountingService sizing(&host.service());
    SetBusinessService(&sizing);
    reload();
    SetBusinessService(&host.service());
    const qint64 keptAnswer = sizing.lastAnswerBytes;
    const qint64 atRest = statusBytes("VmRSS:") - keptAnswer;
    resetPeak();
    reload();
    const qint64 peak = statusBytes("VmHWM:");
    const double recordSet = double(shownList()->recordset()->store().allocatedBytes());
    std::printf("  record set %.1f MiB; window at rest %.1f MiB and the service's answer buffer "
                "%.1f MiB; at the peak of a reload +%.1f MiB above the window at rest\n",
                recordSet / 1048576.0, double(atRest) / 1048576.0, double(keptAnswer) / 1048576.0,
                double(peak - atRest) / 1048576.0);
    report("memory a reload takes at its peak / record set", double(peak - atRest) / recordSet, 2);
    std::printf("  anonymous memory at rest after the reload %.1f MiB (the whole process's; the "
                "goal below is for 1,000,000 records, where the record set outweighs the rest)\n",
                double(statusBytes("RssAnon:")) / 1048576.0);
    report("anonymous memory at rest after a reload / record set",
           double(statusBytes("RssAnon:")) / recordSet, 1.5);
    // The figure above is the process's resident memory, which reuses the heap the last
    // reload freed (the list it replaced). Counted as live bytes, a reload holds the whole
    // answer and the new record set at once, beside the list it replaces.
    std::printf("  live at once above the window at rest: the answer %.1f MiB and the new record "
                "set %.1f MiB, %.2f times the record set\n",
                double(keptAnswer) / 1048576.0, recordSet / 1048576.0,
                (double(keptAnswer) + recordSet) / recordSet);

    // Five characters typed into the security search box, one every `interval` ms (timers of
    // this program deliver them; the window is busy while a list loads, so characters that
    // come meanwhile wait, as typed keys do). Counts the lists asked for and the wait from the
    // last character until the list of the whole text is in the grid.
    CountingService counting(&host.service());
    counting.box = search;
    SetBusinessService(&counting);
    const QString typed = QStringLiteral("00001");
    const auto answeredFor = [&](const QString &text) {
        return search->text() == text
               && counting.lastParams.contains(QStringLiteral("<edtzq>") + text
                                               + QStringLiteral("</edtzq>"));
    };
    // Sleeps until events come (a key, a queued reload), at most two minutes in all.
    const auto waitFor = [&](const QString &text) {
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(120000);
        while (!answeredFor(text) && limit.isActive())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
    };
    const auto typeAt = [&](int interval, qint64 &lag) {
        // An empty box has nothing to clear: no change, so no list to wait for.
        if (!search->text().isEmpty()) {
            search->clear();
            waitFor(QString());
        }
        counting.lists = 0;
        counting.superseded = 0;
        QElapsedTimer typing;
        qint64 lastKeyAt = 0;
        typing.start();
        for (int i = 0; i < typed.size(); ++i) {
            QTimer::singleShot(interval * i, search, [&, i] {
                const QChar c = typed.at(i);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - u'0'), {}, c);
                QApplication::sendEvent(search, &press);
                lastKeyAt = typing.elapsed();
            });
        }
        waitFor(typed);
        lag = typing.elapsed() - lastKeyAt;
        return std::pair{counting.lists, counting.superseded};
    };
    struct Typing
    {
        int lists, superseded;
        qint64 lag;
    };
    std::vector<Typing> typings; // per interval
    const int intervals[] = {30, 60, 120};
    for (int interval : intervals) {
        qint64 lag = 0;
        const auto [lists, superseded] = typeAt(interval, lag);
        typings.push_back({lists, superseded, lag});
    }
    // The list of each text on the way, loaded on its own: characters typed while one loads
    // join in one list; a character typed after it is shown asks for its own.
    std::printf("  the list of each text typed, alone:");
    qint64 longestList = 0;
    for (int n = 1; n <= typed.size(); ++n) {
        const QString text = typed.left(n);
        QElapsedTimer one;
        one.start();
        search->setText(text);
        waitFor(text);
        longestList = std::max(longestList, qint64(one.elapsed()));
        std::printf(" \"%s\" %lld ms%s", qPrintable(text), qint64(one.elapsed()),
                    n < typed.size() ? "," : "\n");
    }
    // One reload of the list of the whole text: the least the user could wait for it.
    const double oneReload = bestOf(runs, reload);
    std::printf("  one reload of the list of \"%s\": %.1f ms\n", qPrintable(typed), oneReload);
    for (size_t i = 0; i < typings.size(); ++i) {
        const Typing &t = typings[i];
        std::printf("  a character every %d ms: %d lists asked for, %d of them for a text "
                    "already replaced; the list of the whole text shown %lld ms after the last "
                    "character\n",
                    intervals[i], t.lists, t.superseded, t.lag);
        const QByteArray superseded
            = QStringLiteral("lists for a text already replaced, %1 ms apart")
                  .arg(intervals[i])
                  .toUtf8();
        report(superseded.constData(), t.superseded, 0);
        const QByteArray lag = QStringLiteral("last key to its list / longest list, %1 ms apart")
                                   .arg(intervals[i])
                                   .toUtf8();
        report(lag.constData(), double(t.lag) / double(std::max<qint64>(1, longestList)), 1);
    }
    SetBusinessService(&host.service());
    return 0;
}
