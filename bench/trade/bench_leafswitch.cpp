// Switching the main window to the other leaf once both frames exist, against a refresh of that
// list in place, on the embedded database with 100,000 records in each list, all of them within
// the window's filter. The switch reloads the list it brings to front and must build no frame,
// column or lookup again: its cost is printed as a ratio to the refresh (goal at most 1.1).
// Both are timed until the window has painted the new list, as the user waits for it; each timed
// run of the switch is one switch, the other leaf brought to front untimed before it. The
// baseline (the refresh) leaves out nothing the switch must do but the change of frame.
// `--smoke` runs it once on 2,000 records.

#include "bench/core/benchutil.h"
#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"
#include "platform/core/dataset.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/tpzcalendar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Times in milliseconds, as the switches are reported.
double bestInMs(int runs, const std::function<void()> &work)
{
    return bench::best(runs, work) * 1e3;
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

// Every record of both lists into the account set and on the day the window shows at start.
bool gatherRecords(sqlite3 *db, int accountSet, const QDate &day)
{
    const QByteArray book = QByteArray::number(accountSet);
    const QByteArray date = "'" + day.toString(Qt::ISODate).toLatin1() + "'";
    return exec(db, "BEGIN")
           && exec(db, "UPDATE tavrel SET l_ztbh = " + book + ", d_hqrq = " + date)
           && exec(db, "UPDATE tavrel_pending SET l_ztbh = " + book + ", d_hqrq = " + date)
           && exec(db, "UPDATE wbjysj SET l_ztbh = " + book + ", d_qrrq = " + date)
           && exec(db, "UPDATE wbjysj_pending SET l_ztbh = " + book + ", d_qrrq = " + date)
           && exec(db, "COMMIT");
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        smoke = smoke || std::strcmp(argv[i], "--smoke") == 0;
    const int records = smoke ? 2000 : 100000;
    const int runs = smoke ? 1 : 5;

    QApplication app(argc, argv);
    QTemporaryDir dir;
    HostOptions options;
    options.databaseFile = dir.filePath(QStringLiteral("tavrel.db"));
    options.iniFile = dir.filePath(QStringLiteral("tavrel.ini"));
    options.demoRows = records;
    options.selectAccountSet = true; // the lists start on an account set
    ModuleHost host;
    if (const Result<void> started = host.start(options); !started) {
        std::fprintf(stderr, "host: %s\n", qPrintable(started.error()));
        return 1;
    }
    QWidget *window = host.window();
    auto *begin = window->findChild<TpzfDateTimePicker *>(QStringLiteral("begindate"));
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("tvYwlb"));
    if (!begin || !tree
        || !gatherRecords(host.service().nativeHandle(), host.startAccountSet(),
                          begin->GetDate())) {
        std::fprintf(stderr, "the window or the database is not as expected\n");
        return 1;
    }
    window->resize(1280, 800);
    window->show();

    QList<QTreeWidgetItem *> leaves;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->childCount() == 0)
            leaves << *it;
    }
    if (leaves.size() != 2) {
        std::fprintf(stderr, "expected two leaves, found %d\n", int(leaves.size()));
        return 1;
    }
    // The frames live in the module: the grid shown and the refresh button are what the user
    // sees of them.
    const auto gridShown = [window]() -> TDBGridEh * {
        for (TDBGridEh *grid : window->findChildren<TDBGridEh *>(QStringLiteral("DBGridEh1"))) {
            if (grid->isVisible())
                return grid;
        }
        return nullptr;
    };
    auto *refreshButton = window->findChild<QToolButton *>(QStringLiteral("btnRefresh"));
    if (!refreshButton) {
        std::fprintf(stderr, "no refresh button\n");
        return 1;
    }
    // What the window still has to do before the user sees the list: pending layouts, then the
    // painting.
    const auto settle = [window] {
        QApplication::processEvents();
        window->repaint();
    };
    const auto select = [&](int leaf) {
        tree->setCurrentItem(leaves[leaf]);
        settle();
    };
    // Both frames made and loaded once.
    select(1);
    select(0);

    bool allMet = true;
    std::printf("%d records in each list\n", records);
    for (int leaf : {1, 0}) {
        // One switch per timed run: the other leaf is brought to front before it, untimed.
        const double there = bench::best(
                                 runs, [&] { select(leaf); }, [&] { select(1 - leaf); })
                             * 1e3;
        const TDBGridEh *grid = gridShown();
        const int shown = grid && grid->DataSet() ? grid->DataSet()->recordCount() : -1;
        if (shown != records) {
            std::fprintf(stderr, "leaf %d shows %d records\n", leaf, shown);
            return 1;
        }
        const double refresh = bestInMs(runs, [&] {
            refreshButton->click();
            settle();
        });
        const QString caption = leaves[leaf]->text(0);
        std::printf("  switch to %s: %.1f ms, refresh in place: %.1f ms\n", qPrintable(caption),
                    there, refresh);
        const double ratio = there / refresh;
        const bool met = ratio <= 1.1;
        allMet = allMet && met;
        std::printf("%-40s %8.2f  (goal <= 1.1)  %s\n",
                    qPrintable(QStringLiteral("switch / refresh, ") + caption), ratio,
                    met ? "met" : "NOT MET");
    }
    std::printf("peak memory: %.1f MiB\n", double(peakKiB()) / 1024.0);
    Q_UNUSED(allMet);
    return 0;
}
