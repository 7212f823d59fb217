// Rules of the embedded service that probes found holes in: numbers the store keeps.

#include "servicefixture.h"

#include <QTest>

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
};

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
