// Rules of the embedded service that probes found holes in: numbers the store keeps, who may
// read the files holding the deployment's secrets.

#include "backendfixture.h"

#include "platform/core/inifile.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;

// A request for the numbered entry `id` under one fixed key. The id goes into the attribute
// unescaped, so callers pass plain digits and a sign.
QString storeParams(const QString &id)
{
    return QStringLiteral("<Param module=\"ckyw_1\" key=\"组 A\" value=\"101\" id=\"%1\"/>")
        .arg(id);
}

} // namespace

// A row of a table opens its own ServiceFixture, so grants, records and file permissions set by
// one row do not reach the next.
class tst_ServiceRules : public QObject
{
    Q_OBJECT

private slots:
    void storeNumbersAreReadBack_data();
    void storeNumbersAreReadBack();
    void pendingAccountSetMustBeVisible_data();
    void pendingAccountSetMustBeVisible();
    void noMakerOfAPendingChangeVerifiesIt_data();
    void noMakerOfAPendingChangeVerifiesIt();
    void secretFilesAreTheOwnersAlone_data();
    void secretFilesAreTheOwnersAlone();
};

void tst_ServiceRules::pendingAccountSetMustBeVisible_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("trade");
    // The methods that can show a pending version: the record itself and the two checks made
    // before a verification. The flag picks the tables and the edit document for the trade kind.
    QTest::newRow("Tavrel_Item") << "Tavrel_Item" << false;
    QTest::newRow("Tavrel_CheckHqtxFH") << "Tavrel_CheckHqtxFH" << false;
    QTest::newRow("Tavrel_CheckHqczFH") << "Tavrel_CheckHqczFH" << false;
    QTest::newRow("Wbjysj_Item") << "Wbjysj_Item" << true;
}

// A pending modification moves a record from 101 into 102; a user who sees 101 but not 102
// learns nothing of it, a user who sees both reads it.
void tst_ServiceRules::pendingAccountSetMustBeVisible()
{
    QFETCH(QString, method);
    QFETCH(bool, trade);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(true));
    for (int set : {101, 102})
        QVERIFY(f.setGrant(Maker, set, 15));
    const int viewer = SqliteDemo::ViewerUserId;
    // A grant of 0 makes an account set visible without any right, while -1 hides it. The viewer
    // thus starts out seeing where the record is and not where it is going.
    QVERIFY(f.setGrant(viewer, 101, 0));
    QVERIFY(f.setGrant(viewer, 102, -1));
    const int id
        = trade ? f.addTrade(101, "2026-12-21", 1) : f.addTavrel(101, "2026-12-21", 1, "1");
    // l_ztbh names the target account set 102 although the record lies in 101. The two kinds
    // differ in their date field, d_qrrq or d_hqrq, and in the values they need.
    const QString edit = trade ? paramsDoc({{"l_ztbh", "102"},
                                            {"l_zqnm", "1"},
                                            {"d_qrrq", "2026-12-21"},
                                            {"l_jylx", "1"},
                                            {"en_je", "5"},
                                            {"l_sl", "1"},
                                            {"l_id", QString::number(id)}})
                               : paramsDoc({{"l_ztbh", "102"},
                                            {"l_zqnm", "1"},
                                            {"d_hqrq", "2026-12-21"},
                                            {"en_xnjz", "1.5"},
                                            {"l_id", QString::number(id)}});
    const Answer made = f.call(Maker, trade ? "Wbjysj_Edit" : "Tavrel_Edit", edit);
    QVERIFY2(made.rc == 0, qPrintable(made.message));
    // Proves the set-up first: the move has to be waiting in the pending table, or the refusal
    // below would say nothing about pending changes.
    QCOMPARE(
        f.scalar(trade ? "SELECT l_ztbh FROM wbjysj_pending" : "SELECT l_ztbh FROM tavrel_pending"),
        QStringLiteral("102"));

    // Carries the record number under both names, l_id for the item methods and vc_id for the
    // checks, so that one document fits the whole table.
    const QString params = paramsDoc(
        {{"l_id", QString::number(id)}, {"vc_id", QString::number(id)}, {"Verify", "1"}});
    const Answer hidden = f.call(viewer, method, params);
    QVERIFY(hidden.rc < 0);
    // The refusal says that the record does not exist, not that a right is missing, so the answer
    // does not tell the viewer that there is something to see.
    QVERIFY2(hidden.message.contains(QStringLiteral("不存在")), qPrintable(hidden.message));
    QVERIFY(hidden.result.toString().isEmpty());

    // This grant is the one thing that changes between the two calls, so the different outcome
    // hangs on it alone. Success is tested as rc >= 0 because the check methods answer 1, not 0.
    QVERIFY(f.setGrant(viewer, 102, 0));
    const Answer seen = f.call(viewer, method, params);
    QVERIFY2(seen.rc >= 0, qPrintable(seen.message));
}

void tst_ServiceRules::noMakerOfAPendingChangeVerifiesIt_data()
{
    QTest::addColumn<bool>("trade");
    QTest::newRow("virtual NAV") << false;
    QTest::newRow("external trade") << true;
}

// 1002 modifies, 1001 saves the pending change again: neither may verify it; 1004 may.
void tst_ServiceRules::noMakerOfAPendingChangeVerifiesIt()
{
    QFETCH(bool, trade);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(true));
    const int checker = SqliteDemo::CheckerUserId;
    const int other = SqliteDemo::SecondCheckerUserId;
    for (int user : {Maker, checker, other})
        QVERIFY(f.setGrant(user, 101, 15));
    const int id
        = trade ? f.addTrade(101, "2026-12-21", 1) : f.addTavrel(101, "2026-12-21", 1, "1");
    // Sends the same record with a new value as the given user. The value lands in en_je for a
    // trade and in en_xnjz for a virtual NAV; the other fields stay the same.
    auto edit = [&](int user, const char *value) {
        const QString params = trade ? paramsDoc({{"l_ztbh", "101"},
                                                  {"l_zqnm", "1"},
                                                  {"d_qrrq", "2026-12-21"},
                                                  {"l_jylx", "1"},
                                                  {"en_je", value},
                                                  {"l_sl", "1"},
                                                  {"l_id", QString::number(id)}})
                                     : paramsDoc({{"l_ztbh", "101"},
                                                  {"l_zqnm", "1"},
                                                  {"d_hqrq", "2026-12-21"},
                                                  {"en_xnjz", value},
                                                  {"l_id", QString::number(id)}});
        return f.call(user, trade ? "Wbjysj_Edit" : "Tavrel_Edit", params).rc;
    };
    const char *verify = trade ? "Wbjysj_Verify" : "Tavrel_Verify";
    const QString verifyParams = paramsDoc(
        {{"vc_id", QString::number(id)}, {"l_id", QString::number(id)}, {"l_qrbfg", "1"}});
    // The order matters: the edit by 1001 comes last and makes that user the latest maker, so the
    // refusal of 1002 below depends on earlier makers being remembered as well.
    QCOMPARE(edit(checker, "1.1"), 0);
    QCOMPARE(edit(Maker, "1.2"), 0);
    for (int maker : {checker, Maker}) {
        const Answer refused = f.call(maker, verify, verifyParams);
        QVERIFY2(refused.rc < 0, qPrintable(QString::number(maker)));
        QVERIFY2(refused.message.contains(QStringLiteral("不能复核")), qPrintable(refused.message));
    }
    const Answer verified = f.call(other, verify, verifyParams);
    QVERIFY2(verified.rc == 0, qPrintable(verified.message));

    // Verified, the change is closed: a new change by 1001 may be verified by 1002.
    QVERIFY(f.exec(trade ? "UPDATE wbjysj SET l_qrzt = 1" : "UPDATE tavrel SET l_qrzt = 1"));
    // Verification also confirmed the record, and a confirmed record cannot be edited, which is
    // why it was put back to l_qrzt 1 by hand. That 1002 may verify now shows that the makers of
    // the first change were forgotten when it closed.
    QCOMPARE(edit(Maker, "1.3"), 0);
    const Answer next = f.call(checker, verify, verifyParams);
    QVERIFY2(next.rc == 0, qPrintable(next.message));
}

void tst_ServiceRules::secretFilesAreTheOwnersAlone_data()
{
    QTest::addColumn<QByteArray>("iniBefore"); // null: no settings file yet
    // A null array means that no file is made, which the test tells apart with isNull().
    QTest::addColumn<bool>("keyWritten");
    QTest::newRow("new settings file") << QByteArray() << true;
    QTest::newRow("settings file without the key")
        << QByteArray("[pzTavrel]\nSelectOption=1\n") << true;
    QTest::newRow("key already in a file others read")
        << QByteArray("[pzTavrel]\nParamKey2=0123456789ABCDEF\n") << false;
}

void tst_ServiceRules::secretFilesAreTheOwnersAlone()
{
    QFETCH(QByteArray, iniBefore);
    QFETCH(bool, keyWritten);
    // With this mask a file created with mode 0666 ends up as 0644, so owner-only permissions can
    // come only from the host itself. The mask belongs to the whole process, hence the saved
    // value.
    const mode_t previous = umask(022); // files are created readable by everyone
    ServiceFixture f;
    if (!iniBefore.isNull()) {
        QFile ini(f.iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(iniBefore);
        ini.close();
        QVERIFY(QFile::permissions(f.iniPath()) & QFileDevice::ReadOther);
    }
    // The outcome is kept in a variable so that the mask is restored before a failed check can
    // leave the function.
    const bool opened = f.open();
    umask(previous);
    QVERIFY(opened);

    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                        | QFileDevice::WriteOther;
    // SQLite's write-ahead log holds committed pages that are not yet in the database file, so it
    // needs the same permissions as the database.
    for (const QString &file : {f.dbPath(), f.dbPath() + QStringLiteral("-wal")}) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        // QFile::permissions also reports what the current user may do, in flags of its own; the
        // mask leaves owner, group and others to compare.
        QCOMPARE(QFile::permissions(file) & (ownerOnly | others), ownerOnly);
    }
    QString key;
    QVERIFY(
        ReadIniValue(f.iniPath(), QStringLiteral("pzTavrel"), QStringLiteral("ParamKey2"), key));
    QCOMPARE(key.size(), 16);
    const QStringList notices = f.service.openNotices();
    if (keyWritten) {
        QCOMPARE(QFile::permissions(f.iniPath()) & (ownerOnly | others), ownerOnly);
        QVERIFY(notices.isEmpty());
        if (!iniBefore.isNull()) {
            QString kept;
            // Writing the key has to leave the other entries of the file in place.
            QVERIFY(ReadIniValue(f.iniPath(), QStringLiteral("pzTavrel"),
                                 QStringLiteral("SelectOption"), kept));
        }
    } else {
        // The host leaves a file it did not write as it is, and says so once.
        QCOMPARE(key, QStringLiteral("0123456789ABCDEF"));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().contains(f.iniPath()));
        QVERIFY(notices.first().contains(QStringLiteral("ParamKey2")));
    }
}

void tst_ServiceRules::storeNumbersAreReadBack_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("2^31-1") << "2147483647" << true;
    QTest::newRow("2^31") << "2147483648" << false;
    QTest::newRow("3000000000") << "3000000000" << false;
    QTest::newRow("2^63-1") << "9223372036854775807" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("-1") << "-1" << false;
}

// A number the store accepts is one every later read of the key can give back.
void tst_ServiceRules::storeNumbersAreReadBack()
{
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    ServiceFixture f;
    QVERIFY(f.open());
    // Puts a valid entry 5 under the key first, so that after a refused number there is still
    // something to read back.
    QCOMPARE(f.call(Maker, "UserDefaultSetEx", storeParams(QStringLiteral("5"))).rc, 0);
    for (const char *method : {"UserDefaultSetEx", "UserDefaultSetPub"}) {
        const Answer set = f.call(Maker, method, storeParams(id));
        QCOMPARE(set.rc >= 0, accepted);
        if (!accepted)
            QVERIFY2(set.message.contains(QStringLiteral("2147483647")), qPrintable(set.message));
        const Answer get = f.call(Maker, "UserDefaultGet",
                                  QStringLiteral("<Param module=\"ckyw_1\" key=\"组 A\"/>"));
        QVERIFY2(get.rc >= 0, qPrintable(get.message));
        QVERIFY(get.wellFormed);
        QVERIFY(!get.rows.isEmpty());
        // An accepted number must appear among the entries read; after a refused one the entry 5
        // must still be there, so the refusal has spoiled nothing.
        QVERIFY(get.column(QStringLiteral("l_id")).contains(accepted ? id : QStringLiteral("5")));
    }
}

QTEST_GUILESS_MAIN(tst_ServiceRules)
#include "tst_servicerules.moc"
