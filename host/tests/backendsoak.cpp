// The trials of the embedded database file at a small size, for `./dev soak`: host processes
// (backendpeer) killed with SIGKILL in the middle of a batch, two writers at once, a full disk
// on a small tmpfs (where the machine lets this process mount one), and a file truncated under
// a process that keeps reading it. Each trial prints one line; the program fails when any
// acknowledged call is lost, a record is half-written, the file is not whole afterwards, or a
// process ends other than by its own exit.
//   backendsoak [--seconds N] [--kills N]
// runs rounds of the trials (N kills each, default 5) until N seconds (default 60) have passed,
// at least one round.
#include "host/backend/sqlitebusinessservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;

QString peerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/backendpeer");
}

// A direct connection to the file, for setting up records and checking them.
class Direct
{
public:
    explicit Direct(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_db)
            sqlite3_busy_timeout(m_db, 10000);
    }
    ~Direct() { sqlite3_close(m_db); }
    Direct(const Direct &) = delete;
    Direct &operator=(const Direct &) = delete;

    bool exec(const char *sql)
    {
        return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    /** The first column of the first row as text; "<error>" when the query fails. */
    QString scalar(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return QStringLiteral("<error>");
        QString text = QStringLiteral("<error>");
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            text = value ? QString::fromUtf8(value) : QStringLiteral("<null>");
        } else if (rc == SQLITE_DONE) {
            text.clear();
        }
        sqlite3_finalize(stmt);
        return text;
    }

private:
    sqlite3 *m_db = nullptr;
};

// No record half-written: its state, its price, who confirmed it and the log agree.
constexpr char HalfWritten[]
    = "SELECT count(*) FROM tavrel t WHERE "
      "(t.l_qrzt = 2) <> EXISTS (SELECT 1 FROM valuation_prices v "
      "  WHERE v.l_tavrel = t.l_id AND v.en_spj = t.en_xnjz) "
      "OR (t.l_qrzt = 2) <> EXISTS (SELECT 1 FROM oper_log o "
      "  WHERE o.l_record = t.l_id AND o.vc_action = 'confirm') "
      "OR (t.l_qrzt = 2) <> (t.vc_qrr IS NOT NULL AND t.d_qrsj IS NOT NULL)";

/** A new database at `path` with `records` unconfirmed records on distinct days and
    securities, verification off, and the maker with every right on them. */
bool makeDatabase(const QString &path, int records, int demoRows = 0)
{
    {
        SqliteBusinessService service;
        SqliteOpenOptions options;
        options.demoRows = demoRows;
        options.iniFile = path + QStringLiteral(".ini");
        if (const Result<void> opened = service.open(path, options); !opened) {
            std::fprintf(stderr, "soak: %s\n", qPrintable(opened.error()));
            return false;
        }
    }
    Direct db(path);
    const QByteArray fill
        = "WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < "
          + QByteArray::number(records - 1)
          + ") INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, en_xnjz, l_qrzt, l_xgbz) "
            "SELECT 101, date('2026-01-01', '+' || (n / 200) || ' days'), 1 + n % 200, 'x', "
            "1000000000 + n, 1, 0 FROM seq";
    return db.exec("UPDATE sys_params SET vc_value = '0' WHERE vc_csdm = 'FHSZ_XNJZSJWHSFFH'")
           && db.exec("INSERT INTO grants (l_user, l_ztbh, l_grant) VALUES (1001, 101, 15) "
                      "ON CONFLICT (l_user, l_ztbh) DO UPDATE SET l_grant = 15")
           && (records == 0 || db.exec(fill.constData()));
}

/** A batch confirm of records first..last in a host process of its own. */
struct Batch
{
    QProcess process;
    QByteArray out;
    QList<int> done;

    void start(const QString &db, int first, int last)
    {
        process.start(peerPath(), {QStringLiteral("batch"), db, QString::number(Maker),
                                   QStringLiteral("Tavrel_fgqr"), QString::number(first),
                                   QString::number(last)});
    }
    /** Reads until `count` records are reported done; false when the batch ends before. */
    bool waitForDone(int count)
    {
        while (out.count('\n') < count) {
            if (!process.waitForReadyRead(60000))
                return false;
            out += process.readAllStandardOutput();
        }
        return true;
    }
    void finish()
    {
        process.waitForFinished(120000);
        out += process.readAllStandardOutput();
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("done "))
                done.append(line.mid(5).toInt());
        }
    }
};

struct Totals
{
    int acknowledged = 0;
    int lost = 0;
    int bad = 0;
};

bool report(bool ok, const QString &line)
{
    std::printf("%-8s %s\n", ok ? "ok" : "FAILED", qPrintable(line));
    std::fflush(stdout);
    return ok;
}

// A batch killed after a random number of records: every record it reported is confirmed,
// at most the one in flight beyond them, none half-written, the file whole.
bool killedMidBatch(int trial, Totals &totals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kill.db"));
    constexpr int Records = 2000;
    if (!makeDatabase(path, Records))
        return report(false, QStringLiteral("kill -9 %1: no database").arg(trial));
    const int first = Direct(path).scalar("SELECT min(l_id) FROM tavrel").toInt();
    const int killAt = QRandomGenerator::global()->bounded(20, 600);
    Batch batch;
    batch.start(path, first, first + Records - 1);
    const bool reached = batch.waitForDone(killAt);
    batch.process.kill();
    batch.finish();
    Direct db(path);
    const int confirmed = db.scalar("SELECT count(*) FROM tavrel WHERE l_qrzt = 2").toInt();
    int lost = 0;
    for (int id : std::as_const(batch.done)) {
        if (db.scalar(QByteArray("SELECT l_qrzt FROM tavrel WHERE l_id = " + QByteArray::number(id))
                          .constData())
            != QLatin1String("2"))
            ++lost;
    }
    const QString half = db.scalar(HalfWritten);
    const QString whole = db.scalar("PRAGMA integrity_check");
    totals.acknowledged += int(batch.done.size());
    totals.lost += lost;
    const bool ok = reached && batch.process.exitStatus() == QProcess::CrashExit && lost == 0
                    && confirmed >= batch.done.size() && confirmed <= batch.done.size() + 1
                    && half == QLatin1String("0") && whole == QLatin1String("ok");
    totals.bad += ok ? 0 : 1;
    return report(ok, QStringLiteral("kill -9 %1: killed after %2 acknowledged confirms, %3 "
                                     "confirmed, %4 lost, %5 half-written, integrity %6")
                          .arg(trial)
                          .arg(batch.done.size())
                          .arg(confirmed)
                          .arg(lost)
                          .arg(half, whole));
}

// Two hosts confirming at once, each its own half of the records, fighting for the write
// lock: both finish, every record is confirmed once.
bool twoWriters(Totals &totals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("writers.db"));
    constexpr int Records = 1200;
    if (!makeDatabase(path, Records))
        return report(false, QStringLiteral("two writers: no database"));
    const int first = Direct(path).scalar("SELECT min(l_id) FROM tavrel").toInt();
    Batch a, b;
    a.start(path, first, first + Records / 2 - 1);
    b.start(path, first + Records / 2, first + Records - 1);
    a.finish();
    b.finish();
    Direct db(path);
    const int confirmed = db.scalar("SELECT count(*) FROM tavrel WHERE l_qrzt = 2").toInt();
    const int acknowledged = int(a.done.size() + b.done.size());
    const QString half = db.scalar(HalfWritten);
    const QString whole = db.scalar("PRAGMA integrity_check");
    totals.acknowledged += acknowledged;
    const bool ok = a.process.exitCode() == 0 && b.process.exitCode() == 0
                    && acknowledged == Records && confirmed == Records && half == QLatin1String("0")
                    && whole == QLatin1String("ok");
    totals.bad += ok ? 0 : 1;
    if (!ok) {
        std::fprintf(stderr, "%s%s", a.process.readAllStandardError().constData(),
                     b.process.readAllStandardError().constData());
    }
    return report(ok, QStringLiteral("two writers: %1 acknowledged confirms, %2 confirmed, %3 "
                                     "half-written, integrity %4")
                          .arg(acknowledged)
                          .arg(confirmed)
                          .arg(half, whole));
}

// A tmpfs of 8 MB filled up to its last megabyte: the batch meets the full disk; the call that
// meets it is refused with the database's message, every acknowledged one is kept, and once space
// is freed the file is whole and takes the rest.
bool fullDisk(Totals &totals)
{
    QTemporaryDir base;
    const QString disk = base.filePath(QStringLiteral("disk"));
    QDir().mkpath(disk);
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=8m"), QStringLiteral("tmpfs"), disk});
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit
        || mount.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        return report(true, QStringLiteral("full disk: skipped, this machine does not let the "
                                           "soak mount a tmpfs (%1)")
                                .arg(why.isEmpty() ? mount.errorString() : why));
    }
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    const QString path = disk + QStringLiteral("/full.db");
    constexpr int Records = 1500;
    if (!makeDatabase(path, Records))
        return report(false, QStringLiteral("full disk: no database"));
    // Everything but 1 MB taken by another file.
    const QString filler = disk + QStringLiteral("/filler");
    {
        QFile f(filler);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(64 * 1024, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
        f.resize(std::max<qint64>(0, f.size() - 1024 * 1024));
    }
    const int first = Direct(path).scalar("SELECT min(l_id) FROM tavrel").toInt();
    Batch batch;
    batch.start(path, first, first + Records - 1);
    batch.finish();
    const QString refusal = QString::fromUtf8(batch.process.readAllStandardError()).trimmed();
    QFile::remove(filler);
    Direct db(path);
    int lost = 0;
    for (int id : std::as_const(batch.done)) {
        if (db.scalar(QByteArray("SELECT l_qrzt FROM tavrel WHERE l_id = " + QByteArray::number(id))
                          .constData())
            != QLatin1String("2"))
            ++lost;
    }
    const int confirmed = db.scalar("SELECT count(*) FROM tavrel WHERE l_qrzt = 2").toInt();
    const QString half = db.scalar(HalfWritten);
    const QString whole = db.scalar("PRAGMA integrity_check");
    totals.acknowledged += int(batch.done.size());
    totals.lost += lost;
    const bool metFullDisk = batch.process.exitStatus() == QProcess::NormalExit
                             && batch.process.exitCode() == 1
                             && refusal.contains(QStringLiteral("数据库"));
    // The rest of the batch once there is room again.
    Batch rest;
    rest.start(path, first + confirmed, first + Records - 1);
    rest.finish();
    const bool ok = metFullDisk && lost == 0 && half == QLatin1String("0")
                    && whole == QLatin1String("ok") && rest.process.exitCode() == 0
                    && db.scalar("SELECT count(*) FROM tavrel WHERE l_qrzt = 2").toInt() == Records;
    totals.bad += ok ? 0 : 1;
    return report(
        ok, QStringLiteral("full disk: %1 acknowledged confirms before the disk was "
                           "full, %2 lost, %3 half-written, integrity %4; refused "
                           "with \"%5\"; the rest confirmed once there was room: %6")
                .arg(batch.done.size())
                .arg(lost)
                .arg(half, whole, refusal.section(u'\n', 0, 0))
                .arg(rest.process.exitCode() == 0 ? QStringLiteral("yes") : QStringLiteral("no")));
}

// A file truncated to a quarter while a host keeps listing it: the host gets errors and
// ends by itself.
bool truncatedFile(Totals &totals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("truncated.db"));
    if (!makeDatabase(path, 0, 3000))
        return report(false, QStringLiteral("truncated file: no database"));
    QProcess lists;
    lists.start(peerPath(),
                {QStringLiteral("lists"), path, QString::number(Checker), QStringLiteral("300")});
    QByteArray out;
    while (out.count('\n') < 5 && lists.waitForReadyRead(60000))
        out += lists.readAllStandardOutput();
    QFile file(path);
    const bool truncated = file.resize(file.size() / 4);
    // Another host's change: the listing host reads its pages from the file again.
    Direct(path).exec("UPDATE tavrel SET vc_wjmc = 'x' WHERE l_id = 1");
    lists.waitForFinished(120000);
    out += lists.readAllStandardOutput();
    const int failed = int(out.count("\n-1 "));
    const bool ok = truncated && lists.exitStatus() == QProcess::NormalExit && lists.exitCode() == 0
                    && failed > 0;
    totals.bad += ok ? 0 : 1;
    return report(ok, QStringLiteral("truncated file: the listing host %1, %2 of %3 lists "
                                     "refused with a database error")
                          .arg(lists.exitStatus() == QProcess::NormalExit
                                   ? QStringLiteral("ended by itself")
                                   : QStringLiteral("was killed by a signal"))
                          .arg(failed)
                          .arg(out.count('\n')));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, int otherwise) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 ? args.value(at + 1).toInt() : otherwise;
    };
    const int kills = option("--kills", 5);
    const int seconds = option("--seconds", 60);
    if (!QFile::exists(peerPath())) {
        std::fprintf(stderr, "soak: %s is missing\n", qPrintable(peerPath()));
        return 2;
    }
    Totals totals;
    bool ok = true;
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    do {
        ++rounds;
        for (int trial = 1; trial <= kills; ++trial)
            ok = killedMidBatch(trial, totals) && ok;
        ok = twoWriters(totals) && ok;
        ok = fullDisk(totals) && ok;
        ok = truncatedFile(totals) && ok;
    } while (clock.elapsed() < qint64(seconds) * 1000);
    std::printf("soak: %d rounds in %lld s, %d acknowledged calls, %d lost, %d trials failed\n",
                rounds, clock.elapsed() / 1000, totals.acknowledged, totals.lost, totals.bad);
    return ok ? 0 : 1;
}
