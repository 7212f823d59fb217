// Rules of the embedded service that probes found holes in: numbers the store keeps, who may
// read the files holding the deployment's secrets.

#include "servicefixture.h"

#include "inifile.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;

QString storeParams(const QString &id)
{
    return QStringLiteral("<Param module=\"ckyw_1\" key=\"组 A\" value=\"101\" id=\"%1\"/>")
        .arg(id);
}

} // namespace

class tst_ServiceRules : public QObject
{
    Q_OBJECT

private slots:
    void storeNumbersAreReadBack_data();
    void storeNumbersAreReadBack();
    void secretFilesAreTheOwnersAlone_data();
    void secretFilesAreTheOwnersAlone();
};

void tst_ServiceRules::secretFilesAreTheOwnersAlone_data()
{
    QTest::addColumn<QByteArray>("iniBefore"); // null: no settings file yet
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
    const mode_t previous = umask(022); // files are created readable by everyone
    ServiceFixture f;
    if (!iniBefore.isNull()) {
        QFile ini(f.iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(iniBefore);
        ini.close();
        QVERIFY(QFile::permissions(f.iniPath()) & QFileDevice::ReadOther);
    }
    const bool opened = f.open();
    umask(previous);
    QVERIFY(opened);

    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                        | QFileDevice::WriteOther;
    for (const QString &file : {f.dbPath(), f.dbPath() + QStringLiteral("-wal")}) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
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
        QVERIFY(get.column(QStringLiteral("l_id")).contains(accepted ? id : QStringLiteral("5")));
    }
}

QTEST_GUILESS_MAIN(tst_ServiceRules)
#include "tst_servicerules.moc"
