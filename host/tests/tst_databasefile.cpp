// The database file under the desktops' feet: deleted, replaced by a backup, truncated or
// overwritten while windows have it open, locked by another desktop at start, on a read-only
// share, and many desktops starting at once on it.

#include "backendfixture.h"
#include "platform/testing/testresult.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;

const QString MovedMessage = QStringLiteral("已被删除、移走或替换");

struct PeerAnswer
{
    int exitCode = -100;
    int rc = -100;
    QString message;
    QList<Row> rows;
    QString errors;
};

PeerAnswer runPeer(const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess peer;
    if (!env.isEmpty())
        peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(BACKENDPEER_PATH), args);
    PeerAnswer a;
    if (!peer.waitForFinished(60000) || peer.exitStatus() != QProcess::NormalExit)
        return a;
    a.exitCode = peer.exitCode();
    a.errors = QString::fromUtf8(peer.readAllStandardError());
    const QString out = QString::fromUtf8(peer.readAllStandardOutput());
    const qsizetype first = out.indexOf(u'\n');
    const qsizetype second = out.indexOf(u'\n', first + 1);
    a.rc = out.left(first).toInt();
    a.message = out.mid(first + 1, second - first - 1);
    readRows(out.mid(second + 1), a.rows);
    return a;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

// Moves `from` over `to` as `mv` does: the path then names another file.
bool moveOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Records on distinct securities and days, each unconfirmed, for a batch to confirm.
bool addBatchRecords(ServiceFixture &f, int count)
{
    return f.exec("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq "
                  "WHERE n < ?1 - 1) "
                  "INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, en_xnjz, l_qrzt, l_xgbz) "
                  "SELECT 101, date('2026-01-01', '+' || (n / 200) || ' days'), 1 + n % 200, "
                  "'x', 1000000000 + n, 1, 0 FROM seq",
                  {QString::number(count)});
}

// A batch confirm in another process, read until it has reported `done` records.
struct BatchPeer
{
    QProcess process;
    QByteArray out;

    bool start(const QString &db, int first, int last, int done)
    {
        process.start(QStringLiteral(BACKENDPEER_PATH),
                      {QStringLiteral("batch"), db, QString::number(Maker),
                       QStringLiteral("Tavrel_fgqr"), QString::number(first),
                       QString::number(last)});
        if (!process.waitForStarted())
            return false;
        while (out.count('\n') < done) {
            if (!process.waitForReadyRead(60000))
                return false;
            out += process.readAllStandardOutput();
        }
        return true;
    }
};

// A database of the fixture with only this process's own connections closed.
struct BackupCase
{
    ServiceFixture f;
    QString backup;
    int first = 0;
    int last = 0;

    bool prepare()
    {
        if (!f.open() || !f.setVerification(false) || !f.setGrant(Maker, 101, 15)
            || !addBatchRecords(f, 3000))
            return false;
        first = f.scalar("SELECT min(l_id) FROM tavrel").toInt();
        last = f.scalar("SELECT max(l_id) FROM tavrel").toInt();
        // The backup a tool makes: a database of its own, laid out afresh.
        backup = f.dir.filePath(QStringLiteral("backup.db"));
        if (!f.exec("VACUUM INTO ?1", {backup}))
            return false;
        f.service.close();
        f.closeRaw();
        return true;
    }

    /** What a desktop sees of the file at the path now: its confirmed records and whether its
        pages are whole, read through a connection of its own. */
    QString state()
    {
        sqlite3 *db = nullptr;
        QString text;
        if (sqlite3_open_v2(f.dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT (SELECT count(*) FROM tavrel WHERE l_qrzt = 2) || ' ' || "
                               "(SELECT integrity_check FROM pragma_integrity_check)",
                               -1, &stmt, nullptr);
            if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
                text = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return text;
    }
};

SqliteOpenOptions existingOnly(int busyTimeoutMSecs = 10000)
{
    SqliteOpenOptions options;
    options.createIfMissing = false;
    options.busyTimeoutMSecs = busyTimeoutMSecs;
    return options;
}

} // namespace

class tst_DatabaseFile : public QObject
{
    Q_OBJECT

private slots:
    void fileGoneTakesNoMoreCalls_data();
    void fileGoneTakesNoMoreCalls();
    void backupMovedOverADesktopThatEnded();
    void backupMovedOverADesktopStillOpen();
    void backupMovedOverADesktopStillWorking();
    void damagedFileGivesAnError_data();
    void damagedFileGivesAnError();
    void opensWhileAnotherDesktopSaves();
    void readOnlyShareAnswersReadsOnly();
    void desktopsStartingTogetherAllStart();
};

void tst_DatabaseFile::fileGoneTakesNoMoreCalls_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("renamed away") << "renamed";
    QTest::newRow("a backup moved over it") << "replaced";
}

void tst_DatabaseFile::fileGoneTakesNoMoreCalls()
{
    QFETCH(QString, what);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(Maker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 2, "1000000000");
    const QString backup = f.dir.filePath(QStringLiteral("backup.db"));
    QVERIFY(f.exec("VACUUM INTO ?1", {backup}));
    f.closeRaw();
    QCOMPARE(f.call(Maker, QStringLiteral("Tavrel_list"), paramsDoc({{"FundID", "101"}})).rc, 0);

    if (what == QLatin1String("deleted"))
        QVERIFY(QFile::remove(f.dbPath()));
    else if (what == QLatin1String("renamed"))
        QVERIFY(moveOver(f.dbPath(), f.dir.filePath(QStringLiteral("moved.db"))));
    else
        QVERIFY(moveOver(backup, f.dbPath()));

    // A confirm and a list both refused: what the window would save would be lost, and what
    // it would show are no longer the records.
    const Answer confirm = f.call(Maker, QStringLiteral("Tavrel_fgqr"), idParams(id));
    QCOMPARE(confirm.rc, -1);
    QVERIFY2(confirm.message.contains(MovedMessage), qPrintable(confirm.message));
    const Answer list
        = f.call(Maker, QStringLiteral("Tavrel_list"), paramsDoc({{"FundID", "101"}}));
    QCOMPARE(list.rc, -1);
    QVERIFY2(list.message.contains(MovedMessage), qPrintable(list.message));

    f.service.close();
    if (what == QLatin1String("replaced")) {
        // The backup at the path is as it was, and whole.
        SqliteBusinessService reopened;
        QVERIFY_RESULT(reopened.open(f.dbPath(), existingOnly()));
        SetCurrentUserID(Maker);
        QVariant result;
        QString message;
        QCOMPARE(reopened.Call(QStringLiteral("Tavrel_list"),
                               paramsDoc({{"FundID", "101"}, {"l_qrzt", "2"}}), result, message),
                 0);
        QList<Row> rows;
        QVERIFY(readRows(result.toString(), rows));
        QCOMPARE(rows.size(), 0);
    }
}

void tst_DatabaseFile::backupMovedOverADesktopThatEnded()
{
    BackupCase c;
    QVERIFY(c.prepare());
    // A desktop dies in the middle of a batch: its write-ahead log stays beside the file.
    BatchPeer peer;
    QVERIFY(peer.start(c.f.dbPath(), c.first, c.last, 25));
    peer.process.kill();
    QVERIFY(peer.process.waitForFinished(60000));
    const QString wal = c.f.dbPath() + QStringLiteral("-wal");
    QVERIFY(QFileInfo(wal).size() > 0);
    const qint64 walSize = QFileInfo(wal).size();

    // The next desktop opens the backup as it is, with none of the records the batch
    // confirmed on the old file, and the old log set aside, not replayed onto it.
    QVERIFY(moveOver(c.backup, c.f.dbPath()));
    SqliteBusinessService next;
    QVERIFY_RESULT(next.open(c.f.dbPath(), existingOnly()));
    QCOMPARE(next.openNotices().size(), 1);
    QVERIFY2(next.openNotices()[0].contains(QStringLiteral("已移到")),
             qPrintable(next.openNotices()[0]));
    next.close();
    QCOMPARE(c.state(), "0 ok");
    const QStringList aside
        = QDir(c.f.dir.path()).entryList({QStringLiteral("tavrel.db-wal.replaced-*")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(QFileInfo(c.f.dir.filePath(aside[0])).size(), walSize);
}

void tst_DatabaseFile::backupMovedOverADesktopStillOpen()
{
    BackupCase c;
    QVERIFY(c.prepare());
    QVERIFY(
        c.f.open()
        && c.f.exec("UPDATE tavrel SET l_qrzt = 3 WHERE l_id = ?1", {QString::number(c.first)}));
    c.f.closeRaw();
    QProcess holder;
    holder.start(QStringLiteral(BACKENDPEER_PATH),
                 {QStringLiteral("hold"), c.f.dbPath(), QString::number(Maker)});
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readAllStandardOutput(), "held\n");
    c.f.service.close();
    QVERIFY(QFileInfo(c.f.dbPath() + QStringLiteral("-wal")).size() > 0);

    // While another desktop has the old file open, its log cannot be told from the new
    // file's: the open is refused and changes nothing.
    QVERIFY(moveOver(c.backup, c.f.dbPath()));
    const QByteArray backupHash = fileHash(c.f.dbPath());
    SqliteBusinessService next;
    const Result<void> refused = next.open(c.f.dbPath(), existingOnly());
    QVERIFY(!refused);
    QVERIFY2(refused.error().contains(QStringLiteral("仍被其他程序打开")),
             qPrintable(refused.error()));
    QCOMPARE(fileHash(c.f.dbPath()), backupHash);

    // Once that desktop ends, the backup opens whole.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(60000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY_RESULT(next.open(c.f.dbPath(), existingOnly()));
    next.close();
    QCOMPARE(c.state(), "0 ok");
}

void tst_DatabaseFile::backupMovedOverADesktopStillWorking()
{
    BackupCase c;
    QVERIFY(c.prepare());
    BatchPeer peer;
    QVERIFY(peer.start(c.f.dbPath(), c.first, c.last, 25));
    QVERIFY(moveOver(c.backup, c.f.dbPath()));
    // The desktop on the old file stops at its next record with the message, and ends.
    QVERIFY(peer.process.waitForFinished(60000));
    QCOMPARE(peer.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(peer.process.exitCode(), 1);
    const QString errors = QString::fromUtf8(peer.process.readAllStandardError());
    QVERIFY2(errors.contains(MovedMessage), qPrintable(errors));
    peer.out += peer.process.readAllStandardOutput();
    QVERIFY(peer.out.count("done ") < 3000);

    // The backup then opens whole, as it was.
    SqliteBusinessService next;
    QVERIFY_RESULT(next.open(c.f.dbPath(), existingOnly()));
    next.close();
    QCOMPARE(c.state(), "0 ok");
}

void tst_DatabaseFile::damagedFileGivesAnError_data()
{
    QTest::addColumn<bool>("truncate");
    QTest::newRow("truncated to a quarter") << true;
    QTest::newRow("overwritten after its first quarter") << false;
}

void tst_DatabaseFile::damagedFileGivesAnError()
{
    QFETCH(bool, truncate);
    ServiceFixture f;
    QVERIFY(f.open(3000));
    const QString all
        = paramsDoc({{"FundID", f.scalar("SELECT group_concat(l_id) FROM account_sets")}});
    const Answer before = f.call(Checker, QStringLiteral("Tavrel_list"), all);
    QCOMPARE(before.rc, 0);
    QVERIFY(before.rows.size() > 100);
    // Another desktop's change, taken into the file: the next list reads its pages from the
    // file again.
    QVERIFY(f.exec("UPDATE tavrel SET vc_wjmc = 'x' WHERE l_id = 1"));
    QVERIFY(f.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    f.closeRaw();

    QFile file(f.dbPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    QVERIFY(size > 256 * 1024);
    if (truncate) {
        QVERIFY(file.resize(size / 4));
    } else {
        QVERIFY(file.seek(size / 4));
        QVERIFY(file.write(QByteArray(size - size / 4, char(0xA5))) == size - size / 4);
    }
    file.close();

    // The window gets an error, and this process lives on.
    const Answer after = f.call(Checker, QStringLiteral("Tavrel_list"), all);
    QCOMPARE(after.rc, -1);
    QVERIFY2(after.message.startsWith(QStringLiteral("数据库错误")), qPrintable(after.message));
}

void tst_DatabaseFile::opensWhileAnotherDesktopSaves()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(Maker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 2, "1000000000");
    f.service.close();
    // Another desktop holds the write lock for as long as it likes.
    QVERIFY(f.exec("BEGIN IMMEDIATE"));

    SqliteBusinessService second;
    QVERIFY_RESULT(second.open(f.dbPath(), existingOnly(300)));
    SetCurrentUserID(Maker);
    QVariant result;
    QString message;
    QCOMPARE(
        second.Call(QStringLiteral("Tavrel_list"), paramsDoc({{"FundID", "101"}}), result, message),
        0);
    QList<Row> rows;
    QVERIFY(readRows(result.toString(), rows));
    QCOMPARE(rows.size(), 1);
    // A change waits for the lock as long as the limit says, then tells why, in plain words.
    QCOMPARE(second.Call(QStringLiteral("Tavrel_fgqr"), idParams(id), result, message), -1);
    QCOMPARE(message, QStringLiteral("数据库正忙（其他用户正在保存），请稍后重试"));
    QVERIFY(f.exec("ROLLBACK"));
    QCOMPARE(second.Call(QStringLiteral("Tavrel_fgqr"), idParams(id), result, message), 0);
}

void tst_DatabaseFile::readOnlyShareAnswersReadsOnly()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 2, "1000000000");
    f.service.close();
    f.closeRaw();
    QVERIFY(!QFileInfo::exists(f.dbPath() + QStringLiteral("-wal")));

    // Root writes whatever the permissions: the peer then runs as another user.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (getuid() == 0) {
        env.insert(QStringLiteral("TAVREL_PEER_UID"), QStringLiteral("65534"));
        for (QFileInfo folder(f.dir.path()); !folder.isRoot();
             folder = QFileInfo(folder.absolutePath())) {
            if (folder.absoluteFilePath() != f.dir.path()
                && !(folder.permissions() & QFileDevice::ExeOther))
                QSKIP("another user cannot reach the temporary folder");
        }
    }
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enterable
        = readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(f.dbPath(), readable));
    QVERIFY(QFile::setPermissions(f.dir.path(), enterable));
    const std::unique_ptr<void, void (*)(void *)> restore(&f, [](void *fixture) {
        auto *self = static_cast<ServiceFixture *>(fixture);
        QFile::setPermissions(self->dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner);
    });

    const PeerAnswer list = runPeer({QStringLiteral("call"), f.dbPath(), QString::number(Maker),
                                     QStringLiteral("Tavrel_list"), paramsDoc({{"FundID", "101"}})},
                                    env);
    QVERIFY2(list.exitCode == 0, qPrintable(list.errors));
    QCOMPARE(list.rc, 0);
    QCOMPARE(list.rows.size(), 1);
    QCOMPARE(list.rows[0].value("l_id"), QString::number(id));
    const PeerAnswer confirm = runPeer({QStringLiteral("call"), f.dbPath(), QString::number(Maker),
                                        QStringLiteral("Tavrel_qyqr"), idParams(id)},
                                       env);
    QVERIFY2(confirm.exitCode == 0, qPrintable(confirm.errors));
    QCOMPARE(confirm.rc, -1);
    QVERIFY2(confirm.message.contains(QStringLiteral("只能读取")), qPrintable(confirm.message));
    QVERIFY(!QFileInfo::exists(f.dbPath() + QStringLiteral("-wal")));
}

void tst_DatabaseFile::desktopsStartingTogetherAllStart()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("new.db"));
    constexpr int Desktops = 16;
    for (const char *round : {"a new file", "the file made"}) {
        std::vector<std::unique_ptr<QProcess>> peers;
        for (int i = 0; i < Desktops; ++i) {
            peers.push_back(std::make_unique<QProcess>());
            peers.back()->start(QStringLiteral(BACKENDPEER_PATH),
                                {QStringLiteral("start"), db, QString::number(Maker)});
        }
        int started = 0;
        QStringList failures;
        for (const auto &peer : peers) {
            peer->waitForFinished(60000);
            if (peer->exitStatus() == QProcess::NormalExit && peer->exitCode() == 0
                && peer->readAllStandardOutput() == "started\n")
                ++started;
            else
                failures << QString::fromUtf8(peer->readAllStandardError()).trimmed();
        }
        QVERIFY2(started == Desktops, qPrintable(QStringLiteral("%1: %2").arg(
                                          QLatin1String(round), failures.join(u'|'))));
    }
}

QTEST_GUILESS_MAIN(tst_DatabaseFile)
#include "tst_databasefile.moc"
