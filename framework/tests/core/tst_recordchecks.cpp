/*
 * Checks two free calculations with tables of rows: ChangePercent hands its percentage to
 * BandLevel, and CheckLevelOf turns a Variant answer into a level. QTest runs each _data slot
 * first and then the slot of the same name once per row, which fetches the columns by name.
 * Neither test needs a service or a window.
 */
#include "framework/core/recordchecks.h"

#include <QTest>

// The arithmetic of the checks the record dialog does while the maker types: the change
// against the previous value and the band it reaches, and the level an answer gives.

class tst_RecordChecks : public QObject
{
    Q_OBJECT

private slots:
    void changeAndBand_data();
    void changeAndBand();
    void levelOfAnAnswer_data();
    void levelOfAnAnswer();
};

void tst_RecordChecks::changeAndBand_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("previous"); // NaN: there is none
    QTest::addColumn<double>("change");   // NaN: none
    QTest::addColumn<int>("level");       // against the bands 5 % and 20 %
    const double none = qQNaN();
    QTest::newRow("same") << 1.0 << 1.0 << 0.0 << 0;
    // The change is a percentage of the previous value, and a limit still belongs to the lower
    // level. In binary (1.05 - 1.0) * 100 comes out slightly above 5, so a plain comparison of
    // that result with 5 would give level 1 here.
    QTest::newRow("up within the warning band") << 1.05 << 1.0 << 5.0 << 0;
    QTest::newRow("just beyond the warning band") << 1.0501 << 1.0 << 5.01 << 1;
    QTest::newRow("down beyond the warning band") << 0.9 << 1.0 << -10.0 << 1;
    QTest::newRow("at the excess band") << 1.2 << 1.0 << 20.0 << 1;
    QTest::newRow("beyond the excess band") << 1.3 << 1.0 << 30.0 << 2;
    QTest::newRow("down beyond the excess band") << 0.5 << 1.0 << -50.0 << 2;
    QTest::newRow("no previous value") << 1.3 << none << none << 0;
    QTest::newRow("previous value zero") << 1.3 << 0.0 << none << 0;
}

void tst_RecordChecks::changeAndBand()
{
    QFETCH(double, value);
    QFETCH(double, previous);
    QFETCH(double, change);
    QFETCH(int, level);
    const std::optional<double> got
        = ChangePercent(value, qIsNaN(previous) ? std::nullopt : std::optional(previous));
    QCOMPARE(got.has_value(), !qIsNaN(change));
    // Without a change there is no band to look up, so the level column goes unchecked in these
    // rows.
    if (!got)
        return;
    QVERIFY2(std::abs(*got - change) < 1e-9, qPrintable(QString::number(*got, 'g', 17)));
    QCOMPARE(int(BandLevel(*got, 5, 20)), level);
}

void tst_RecordChecks::levelOfAnAnswer_data()
{
    QTest::addColumn<Variant>("answer");
    QTest::addColumn<int>("level");
    QTest::newRow("Null") << Variant::null() << 0;
    QTest::newRow("0") << Variant(0) << 0;
    QTest::newRow("1") << Variant(1) << 1;
    QTest::newRow("2") << Variant(2) << 2;
    // The level is held within 0 to 2: an answer of 3 gives 2, and -1 in the next row gives 0.
    QTest::newRow("beyond 2 is excess") << Variant(3) << 2;
    QTest::newRow("negative") << Variant(-1) << 0;
    QTest::newRow("text 2") << Variant(QStringLiteral("2")) << 2;
    QTest::newRow("no number") << Variant(QStringLiteral("x")) << 0;
}

void tst_RecordChecks::levelOfAnAnswer()
{
    QFETCH(Variant, answer);
    QFETCH(int, level);
    QCOMPARE(int(CheckLevelOf(answer)), level);
}

QTEST_GUILESS_MAIN(tst_RecordChecks)
#include "tst_recordchecks.moc"
