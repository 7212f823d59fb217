// Two hosts on one database file: a maker in another process and a checker here see each
// other's changes; a host killed in the middle of a batch leaves every finished record done and
// none half-written.

#include "backendfixture.h"

#include <QProcess>
#include <QTest>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;

struct PeerAnswer
{
    int rc = -100;
    QString message;
    QList<Row> rows;
};

PeerAnswer runPeer(const QString &db, int user, const QString &method, const QString &params)
{
    QProcess peer;
    peer.start(QStringLiteral(BACKENDPEER_PATH),
               {QStringLiteral("call"), db, QString::number(user), method, params});
    PeerAnswer a;
    if (!peer.waitForFinished(60000) || peer.exitCode() != 0) {
        qWarning() << "peer failed:" << peer.readAllStandardError();
        return a;
    }
    const QString out = QString::fromUtf8(peer.readAllStandardOutput());
    const qsizetype first = out.indexOf(u'\n');
    const qsizetype second = out.indexOf(u'\n', first + 1);
    a.rc = out.left(first).toInt();
    a.message = out.mid(first + 1, second - first - 1);
    readRows(out.mid(second + 1), a.rows);
    return a;
}

} // namespace

class tst_Processes : public QObject
{
    Q_OBJECT

private slots:
    void makerAndCheckerInTwoProcesses();
    void killedBatchLeavesNoHalfWrittenRecord();
};

void tst_Processes::makerAndCheckerInTwoProcesses()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101,
                       AccountSetRight::Edit | AccountSetRight::Delete | AccountSetRight::Confirm));
    QVERIFY(f.setGrant(Checker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000");

    // The maker's edit in the other process, while this process keeps the file open.
    const QString edit = paramsDoc({{"l_ztbh", "101"},
                                    {"l_zqnm", "1"},
                                    {"Verify", "1"},
                                    {"d_hqrq", "2026-12-21"},
                                    {"en_xnjz", "1.25"},
                                    {"l_id", QString::number(id)}});
    PeerAnswer maker = runPeer(f.dbPath(), Maker, QStringLiteral("Tavrel_Edit"), edit);
    QCOMPARE(maker.rc, 0);

    // The checker here sees both versions and verifies the change.
    const Answer item = f.call(Checker, QStringLiteral("Tavrel_Item"),
                               paramsDoc({{"l_id", QString::number(id)}, {"Verify", "1"}}));
    QCOMPARE(item.column("en_xnjz"), (QStringList{"1.250000000", "1.000000000"}));
    QCOMPARE(item.column("vc_maker").first(), "1001");
    QCOMPARE(f.call(Checker, QStringLiteral("Tavrel_Verify"),
                    paramsDoc({{"vc_id", QString::number(id)},
                               {"l_id", QString::number(id)},
                               {"l_qrbfg", "1"}}))
                 .rc,
             0);

    // And the maker's process sees the verification.
    maker
        = runPeer(f.dbPath(), Maker, QStringLiteral("Tavrel_list"), paramsDoc({{"FundID", "101"}}));
    QCOMPARE(maker.rc, 0);
    QCOMPARE(maker.rows.size(), 1);
    const Row r = maker.rows.first();
    QCOMPARE(r.value("en_xnjz"), "1.250000000");
    QCOMPARE(r.value("l_xgbz"), "0");
    QCOMPARE(r.value("l_qrzt"), "2");
    QCOMPARE(r.value("vc_fhr"), "1002");
}

void tst_Processes::killedBatchLeavesNoHalfWrittenRecord()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(Maker, 101, 15));
    // Records on distinct securities and days, so that each has a price of its own.
    constexpr int Total = 3000;
    QVERIFY(f.exec("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq "
                   "WHERE n < ?1 - 1) "
                   "INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, en_xnjz, l_qrzt, l_xgbz) "
                   "SELECT 101, date('2026-01-01', '+' || (n / 200) || ' days'), 1 + n % 200, "
                   "'x', 1000000000 + n, 1, 0 FROM seq",
                   {QString::number(Total)}));
    const int first = f.scalar("SELECT min(l_id) FROM tavrel").toInt();
    const int last = first + Total - 1;
    QCOMPARE(f.scalar("SELECT count(*) FROM valuation_prices"), "0");

    QProcess peer;
    peer.start(QStringLiteral(BACKENDPEER_PATH),
               {QStringLiteral("batch"), f.dbPath(), QString::number(Maker),
                QStringLiteral("Tavrel_fgqr"), QString::number(first), QString::number(last)});
    QVERIFY(peer.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 25) {
        QVERIFY2(peer.waitForReadyRead(60000), peer.readAllStandardError().constData());
        out += peer.readAllStandardOutput();
    }
    peer.kill();
    QVERIFY(peer.waitForFinished(60000));
    QCOMPARE(peer.exitStatus(), QProcess::CrashExit);
    out += peer.readAllStandardOutput();

    QList<int> done;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("done "))
            done.append(line.mid(5).toInt());
    }
    QVERIFY(done.size() >= 25);
    for (int i = 0; i < done.size(); ++i)
        QCOMPARE(done[i], first + i);

    // Every record reported done is confirmed with its price; the one in flight may have been
    // committed before it could be reported, nothing after it.
    const int confirmed = f.scalar("SELECT count(*) FROM tavrel WHERE l_qrzt = 2").toInt();
    QVERIFY(confirmed >= done.size());
    QVERIFY(confirmed <= done.size() + 1);
    QVERIFY(confirmed < Total);
    QCOMPARE(f.scalar("SELECT max(l_id) FROM tavrel WHERE l_qrzt = 2").toInt(),
             first + confirmed - 1);
    // No record is half-written: its state, its price, who confirmed it and the log agree.
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel t WHERE "
                      "(t.l_qrzt = 2) <> EXISTS (SELECT 1 FROM valuation_prices v "
                      "  WHERE v.l_tavrel = t.l_id AND v.en_spj = t.en_xnjz) "
                      "OR (t.l_qrzt = 2) <> EXISTS (SELECT 1 FROM oper_log o "
                      "  WHERE o.l_record = t.l_id AND o.vc_action = 'confirm') "
                      "OR (t.l_qrzt = 2) <> (t.vc_qrr IS NOT NULL AND t.d_qrsj IS NOT NULL)"),
             "0");
    QCOMPARE(f.scalar("PRAGMA integrity_check"), "ok");

    // The file stays usable: the rest of the batch goes through.
    f.service.close();
    QVERIFY(f.open());
    QCOMPARE(f.call(Maker, QStringLiteral("Tavrel_fgqr"), idParams(last)).rc, 0);
}

QTEST_GUILESS_MAIN(tst_Processes)
#include "tst_processes.moc"
