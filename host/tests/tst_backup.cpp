// Copies of the embedded database taken while another process confirms records, checked and
// put back; files that are no such copy are refused and the database is left as it was.

#include "backendfixture.h"
#include "host/backend/databasebackup.h"
#include "host/backend/schema.h"
#include "platform/testing/testresult.h"

#include <QProcess>
#include <QTest>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;

/** How far the confirms had come in a database file, and whether each record is whole. */
struct Progress
{
    int confirmed = -1;     // records confirmed
    int lastConfirmed = -1; // the highest number among them
    int confirmLog = -1;    // confirm entries in the log
    int halfWritten = -1;   // records whose state, price, confirmer and log disagree
};

Progress progressOf(const QString &file)
{
    ServiceFixture reader;
    Progress p;
    if (sqlite3_open_v2(file.toUtf8().constData(), &reader.raw, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK)
        return p;
    p.confirmed = reader.scalar("SELECT count(*) FROM tavrel WHERE l_qrzt = 2").toInt();
    p.lastConfirmed
        = reader.scalar("SELECT coalesce(max(l_id), 0) FROM tavrel WHERE l_qrzt = 2").toInt();
    p.confirmLog
        = reader.scalar("SELECT count(*) FROM oper_log WHERE vc_action = 'confirm'").toInt();
    p.halfWritten
        = reader
              .scalar("SELECT count(*) FROM tavrel t WHERE "
                      "(t.l_qrzt = 2) <> EXISTS (SELECT 1 FROM valuation_prices v "
                      "  WHERE v.l_tavrel = t.l_id AND v.en_spj = t.en_xnjz) "
                      "OR (t.l_qrzt = 2) <> EXISTS (SELECT 1 FROM oper_log o "
                      "  WHERE o.l_record = t.l_id AND o.vc_action = 'confirm') "
                      "OR (t.l_qrzt = 2) <> (t.vc_qrr IS NOT NULL AND t.d_qrsj IS NOT NULL)")
              .toInt();
    return p;
}

/** `count` unconfirmed records of account set 101 on distinct securities and days; answers the
    first one's number. */
int addRecords(ServiceFixture &f, int count)
{
    if (!f.exec("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq "
                "WHERE n < ?1 - 1) "
                "INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, en_xnjz, l_qrzt, l_xgbz) "
                "SELECT 101, date('2026-01-01', '+' || (n / 200) || ' days'), 1 + n % 200, "
                "'x', 1000000000 + n, 1, 0 FROM seq",
                {QString::number(count)}))
        return -1;
    return f.scalar("SELECT min(l_id) FROM tavrel").toInt();
}

} // namespace

class tst_Backup : public QObject
{
    Q_OBJECT

private slots:
    void backupWhileAnotherProcessConfirms();
    void restoreRefusesWhatIsNoBackup_data();
    void restoreRefusesWhatIsNoBackup();
};

void tst_Backup::backupWhileAnotherProcessConfirms()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(Maker, 101, 15));
    constexpr int Total = 1000;
    const int first = addRecords(f, Total);
    QVERIFY(first > 0);
    const int last = first + Total - 1;

    QProcess peer;
    peer.start(QStringLiteral(BACKENDPEER_PATH),
               {QStringLiteral("batch"), f.dbPath(), QString::number(Maker),
                QStringLiteral("Tavrel_fgqr"), QString::number(first), QString::number(last)});
    QVERIFY(peer.waitForStarted());
    // A copy every hundred confirms or so, while the other process goes on.
    QStringList copies;
    QByteArray out;
    int nextCopyAt = 50;
    while (peer.state() == QProcess::Running && copies.size() < 8) {
        if (!peer.waitForReadyRead(60000))
            break;
        out += peer.readAllStandardOutput();
        if (out.count('\n') < nextCopyAt)
            continue;
        const QString copy = f.dir.filePath(QStringLiteral("copy%1.db").arg(copies.size()));
        QString error;
        const Result<DatabaseCheck> taken = backupDatabase(f.dbPath(), copy);
        QVERIFY_RESULT(taken);
        QVERIFY2(taken.value().ok(), qPrintable(taken.value().describe()));
        copies << copy;
        nextCopyAt += 100;
    }
    QVERIFY(peer.waitForFinished(120000));
    QVERIFY2(peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0,
             peer.readAllStandardError().constData());
    QVERIFY(copies.size() >= 3);

    // Each copy holds every record either before or after its confirm, the confirms of a
    // prefix of the batch, and passes the check a restore makes.
    int midway = -1;
    for (const QString &copy : copies) {
        const Progress p = progressOf(copy);
        QCOMPARE(p.halfWritten, 0);
        QVERIFY(p.confirmed >= 50);
        QCOMPARE(p.confirmLog, p.confirmed);
        QCOMPARE(p.lastConfirmed, first + p.confirmed - 1);
        QString error;
        QVERIFY_RESULT(checkBackup(copy));
        if (p.confirmed < Total && midway < 0)
            midway = copies.indexOf(copy);
    }
    QVERIFY2(midway >= 0, "every copy was taken after the batch had ended");
    QCOMPARE(progressOf(f.dbPath()).confirmed, Total);

    // Putting a copy from the middle back: the database is that copy again, the one it replaced
    // is kept, and the service goes on from there.
    const Progress expected = progressOf(copies[midway]);
    const QString kept = f.dir.filePath(QStringLiteral("kept.db"));
    QString error;
    const Result<DatabaseCheck> restored = restoreDatabase(copies[midway], f.dbPath(), kept);
    QVERIFY_RESULT(restored);
    QVERIFY(restored.value().ok());
    const Progress now = progressOf(f.dbPath());
    QCOMPARE(now.confirmed, expected.confirmed);
    QCOMPARE(now.confirmLog, expected.confirmLog);
    QCOMPARE(progressOf(kept).confirmed, Total);
    // The service that had the file open reads the restored records and writes on them.
    QCOMPARE(f.call(Maker, QStringLiteral("Tavrel_fgqr"), idParams(last)).rc, 0);
    QCOMPARE(progressOf(f.dbPath()).confirmed, expected.confirmed + 1);
    QVERIFY_RESULT(checkBackup(f.dbPath()));
}

void tst_Backup::restoreRefusesWhatIsNoBackup_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing"
                             << "不存在";
    QTest::newRow("not a database") << "text"
                                    << "不是本系统的数据库";
    QTest::newRow("another system's database") << "foreign"
                                               << "不是本系统的数据库";
    QTest::newRow("a newer schema") << "newer"
                                    << "与程序不符";
    QTest::newRow("pages overwritten") << "pages"
                                       << "已损坏";
    QTest::newRow("a log entry changed") << "log"
                                         << "哈希链不符";
}

void tst_Backup::restoreRefusesWhatIsNoBackup()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(Maker, 101, 15));
    const int id = addRecords(f, 30);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.call(Maker, QStringLiteral("Tavrel_fgqr"), idParams(id + i)).rc, 0);
    const QString copy = f.dir.filePath(QStringLiteral("copy.db"));
    QString error;
    QVERIFY_RESULT(backupDatabase(f.dbPath(), copy));

    auto onCopy = [&](const QStringList &sql) {
        sqlite3 *db = nullptr;
        bool ok = sqlite3_open(copy.toUtf8().constData(), &db) == SQLITE_OK;
        for (const QString &statement : sql)
            ok = ok
                 && sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr)
                        == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    };
    QFile file(copy);
    if (damage == QLatin1String("missing")) {
        QVERIFY(file.remove());
    } else if (damage == QLatin1String("text")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("l_id,en_xnjz\n1,1.0\n").repeated(400));
        file.close();
    } else if (damage == QLatin1String("foreign")) {
        QVERIFY(file.remove());
        QVERIFY(onCopy({QStringLiteral("CREATE TABLE ledger (id INTEGER, amount NUMERIC)")}));
    } else if (damage == QLatin1String("newer")) {
        QVERIFY(onCopy({QStringLiteral("UPDATE meta SET vc_value = '%1' WHERE vc_key = "
                                       "'schema_version'")
                            .arg(SchemaVersion + 1)}));
    } else if (damage == QLatin1String("pages")) {
        // Every page after the first few written over: the file still opens as SQLite.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(size > 16 * 4096);
        QVERIFY(file.seek(8 * 4096));
        file.write(QByteArray(int(size - 8 * 4096), '\x5a'));
        file.close();
    } else if (damage == QLatin1String("log")) {
        QVERIFY(onCopy({QStringLiteral("DROP TRIGGER oper_log_no_update"),
                        QStringLiteral("UPDATE oper_log SET vc_user = '1002' WHERE l_id = 3")}));
    }

    const QString before = f.scalar("SELECT count(*) || '/' || (SELECT count(*) FROM oper_log) "
                                    "FROM tavrel WHERE l_qrzt = 2");
    const QString kept = f.dir.filePath(QStringLiteral("kept.db"));
    const Result<DatabaseCheck> restored = restoreDatabase(copy, f.dbPath(), kept);
    QVERIFY(!restored);
    QVERIFY2(restored.error().contains(message), qPrintable(restored.error()));
    // Nothing was touched, nor kept aside.
    QCOMPARE(f.scalar("SELECT count(*) || '/' || (SELECT count(*) FROM oper_log) "
                      "FROM tavrel WHERE l_qrzt = 2"),
             before);
    QVERIFY(!QFile::exists(kept));
    QCOMPARE(f.call(Maker, QStringLiteral("Tavrel_fgqr"), idParams(id + 5)).rc, 0);
}

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
