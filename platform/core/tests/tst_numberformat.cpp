/*
 * Checks FormatFloat and FormatDecimal against tables of format, value and expected text. In these
 * formats 0 is a digit that is always shown, # one shown when needed, a comma turns on grouping,
 * and semicolons separate the forms for positive, negative and zero values. The double table is
 * mostly about rounding the number as it is written in decimal; the Decimal table uses values
 * where going through a double would lose digits.
 */
#include "platform/core/numberformat.h"

#include <QTest>

class tst_NumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatFloat_data();
    void formatFloat();
    void formatDecimalIsExact_data();
    void formatDecimalIsExact();
};

void tst_NumberFormat::formatFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const QString nav = QStringLiteral(",##0.00##########");
    QTest::newRow("nav: least decimals") << nav << 1.0 << "1.00";
    QTest::newRow("nav: groups") << nav << 1234567.5 << "1,234,567.50";
    // The format allows 2 + 10 = 12 decimals. The 13th digit, 6, rounds the 12th up from 2 to 3.
    QTest::newRow("nav: most decimals, rounded") << nav << 0.1234567890126 << "0.123456789013";
    QTest::newRow("nav: shortest digits of the double") << nav << 0.1 << "0.10";
    QTest::newRow("nav: negative") << nav << -1234.5 << "-1,234.50";
    QTest::newRow("shares: no decimals") << ",##0.####" << 1000000.0 << "1,000,000";
    QTest::newRow("shares: some decimals") << ",##0.####" << 12.30001 << "12.3";
    // Rounding to four decimals carries into the integer part and gives 1000.0000. The optional
    // zeros then go, and the new fourth digit brings a separator.
    QTest::newRow("shares: rounds up a digit") << ",##0.####" << 999.99995 << "1,000";
    QTest::newRow("amount") << ",##0.00##" << 0.0 << "0.00";
    QTest::newRow("amount: half away from zero") << ",##0.00##" << 2.00005 << "2.0001";
    // The double nearest to 1.005 lies slightly below it, so rounding its exact binary value would
    // give 1.00. Rounding its shortest decimal text gives 1.01.
    QTest::newRow("amount: 1.005 as written") << "0.00" << 1.005 << "1.01";
    QTest::newRow("amount: negative half") << ",##0.00##" << -2.00005 << "-2.0001";
    // The minus comes from the text of the second section; a further sign would be one too many.
    // The row with parentheses shows the same without a minus.
    QTest::newRow("negative section")
        << ",0.000000000;-,0.000000000" << -1234.5 << "-1,234.500000000";
    QTest::newRow("negative section, positive")
        << ",0.000000000;-,0.000000000" << 1.234567891 << "1.234567891";
    QTest::newRow("negative section with own text") << ",0.0000;(,0.0000)" << -5.0 << "(5.0000)";
    // The value is negative, but its rounded digits are all zero, so it is shown without a sign.
    QTest::newRow("negative rounding to zero") << ",0.0000;-,0.0000" << -0.00001 << "0.0000";
    QTest::newRow("zero section") << "0.00;-0.00;\"nil\"" << 0.0 << "nil";
    QTest::newRow("no integer zeros") << "#.##" << 0.5 << ".5";
    QTest::newRow("integer zeros") << "000" << 7.0 << "007";
    QTest::newRow("literal prefix and suffix") << "'¥',##0.00' 元'" << 1234.0 << "¥1,234.00 元";
    // 1e20 is above the range of a 64-bit integer, so the digits cannot come from such a cast.
    QTest::newRow("large") << ",##0.00" << 1e20 << "100,000,000,000,000,000,000.00";
    QTest::newRow("tiny") << ",##0.00##" << 1e-20 << "0.00";
    QTest::newRow("empty format") << "" << 0.1 << "0.1";
    QTest::newRow("not a number") << ",##0.00" << qQNaN() << "NAN";
    QTest::newRow("infinite") << ",##0.00" << -qInf() << "-INF";
}

void tst_NumberFormat::formatFloat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloat(format, value), expected);
}

void tst_NumberFormat::formatDecimalIsExact_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // 18 significant digits: beyond what a double keeps.
    QTest::newRow("all digits") << ",##0.00##########"
                                << "123456789.123456789"
                                << "123,456,789.123456789";
    // The carry runs through all twelve nines and adds a thirteenth integer digit.
    QTest::newRow("rounds the last digit") << ",0.0000;-,0.0000"
                                           << "-999999999999.99995"
                                           << "-1,000,000,000,000.0000";
    QTest::newRow("half exactly") << "0.00"
                                  << "2.125"
                                  << "2.13";
    // As a double this text would become 2.125 and round to 2.13.
    QTest::newRow("below half") << "0.00"
                                << "2.124999999999999999"
                                << "2.12";
    QTest::newRow("negative zero units") << ",##0.####"
                                         << "-0.0000"
                                         << "0";
    QTest::newRow("empty format drops trailing zeros") << ""
                                                       << "1000000.5000"
                                                       << "1000000.5";
}

void tst_NumberFormat::formatDecimalIsExact()
{
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const auto d = Decimal::parse(QStringView(value));
    // A text that does not parse has to end the test here, before d is dereferenced.
    QVERIFY(d);
    QCOMPARE(FormatDecimal(format, *d), expected);
}

QTEST_GUILESS_MAIN(tst_NumberFormat)
#include "tst_numberformat.moc"
