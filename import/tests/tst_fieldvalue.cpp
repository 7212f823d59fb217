/*
 * Fixes how a single cell becomes a field value: a state of empty, value or invalid, a normalised
 * text, and a reason when invalid. Numbers, dates and plain texts have a reader each, and all of
 * them treat placeholders such as N/A as empty and error cells as invalid where tested. Tables
 * list input against state and text, with the state passed as an int. Day serials are checked
 * twice, through the bare conversion and through a number cell, so that both paths must agree.
 */
#include "import/core/fieldvalue.h"

#include <QTest>

// Test columns hold their values by meta type, so the enum needs this before it is used in
// addColumn and QFETCH. The macro must stand outside any class or namespace.
Q_DECLARE_METATYPE(DayMonthOrder)

class tst_FieldValue : public QObject
{
    Q_OBJECT

private:
    // The number member stays 0, so a reader that took it instead of parsing the text would fail
    // the tables.
    static TImportCell text(const QString &t) { return {CellKind::Text, t, 0}; }

private slots:
    void numbers_data();
    void numbers();
    void numberCells();
    void dates_data();
    void dates();
    void serials_data();
    void serials();
    void texts();
};

void tst_FieldValue::numbers_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    // Held as int because a column accepts only values of its declared type; streaming the
    // enumerators themselves would not match the int column.
    const int E = TFieldValue::Empty, V = TFieldValue::Value, I = TFieldValue::Invalid;
    QTest::newRow("plain") << "1.0123" << V << "1.0123";
    QTest::newRow("trailing zeros dropped") << "1.2300" << V << "1.23";
    QTest::newRow("thousands") << "1,234,567.89" << V << "1234567.89";
    QTest::newRow("blanks around") << "  42 \t" << V << "42";
    QTest::newRow("ideographic blank") << "\u30001.5\u3000" << V << "1.5";
    QTest::newRow("full-width digits") << "\uFF11\uFF12\uFF13\uFF0E\uFF15" << V << "123.5";
    // The percent sign divides by 100: 12.5 gives 0.125, and 300 below gives 3 without trailing
    // zeros.
    QTest::newRow("percent") << "12.5%" << V << "0.125";
    QTest::newRow("percent small") << "0.5 %" << V << "0.005";
    QTest::newRow("percent whole") << "300%" << V << "3";
    // Parentheses are the accounting form of a minus, so the result is negative, with its grouping
    // comma and last zero dropped.
    QTest::newRow("accounting negative") << "(1,234.50)" << V << "-1234.5";
    QTest::newRow("minus") << "-0.25" << V << "-0.25";
    QTest::newRow("plus") << "+7" << V << "7";
    QTest::newRow("exponent") << "1.5E3" << V << "1500";
    // The point moves five places to the left, and the result is written out without an exponent.
    QTest::newRow("small exponent") << "1.0123E-5" << V << "0.000010123";
    QTest::newRow("leading point") << ".5" << V << "0.5";
    // These 26 significant digits are more than a double can hold, so the text must not pass
    // through one on its way.
    QTest::newRow("many digits kept exactly")
        << "12345678901234567.123456789" << V << "12345678901234567.123456789";
    // A blank cell and the usual marks for no value are empty, not invalid, and give no text.
    QTest::newRow("empty") << "" << E << "";
    QTest::newRow("dash") << "-" << E << "";
    QTest::newRow("em dash") << "\u2014" << E << "";
    QTest::newRow("N/A") << "N/A" << E << "";
    QTest::newRow("blank only") << "   " << E << "";
    // Groups after the first must have exactly three digits; here they have two and one. The next
    // case breaks the rule for the first group, which may have at most three.
    QTest::newRow("bad grouping") << "1,23,4" << I << "";
    QTest::newRow("group too long") << "1234,567" << I << "";
    QTest::newRow("letters") << "12abc" << I << "";
    QTest::newRow("two points") << "1.2.3" << I << "";
    // Parentheses already mean minus, so a second sign inside them is refused and not cancelled
    // out.
    QTest::newRow("double sign") << "(-5)" << I << "";
    QTest::newRow("only sign") << "+" << I << "";
    // Neither 1.5 nor 15: a comma followed by one digit is no thousands group, and guessing a
    // decimal comma could change an amount unnoticed.
    QTest::newRow("comma decimal") << "1,5" << I << "";
}

void tst_FieldValue::numbers()
{
    QFETCH(QString, input);
    QFETCH(int, state);
    QFETCH(QString, expected);
    const TFieldValue v = readNumber(text(input));
    QCOMPARE(int(v.state), state);
    QCOMPARE(v.text, expected);
    // The reason quotes the input without its outer blanks, so that the user can find the cell.
    if (state == TFieldValue::Invalid)
        QVERIFY(v.reason.contains(input.trimmed()));
}

void tst_FieldValue::numberCells()
{
    QCOMPARE(readNumber({CellKind::Number, u"0.1", 0.1}).text, QString("0.1"));
    const TFieldValue error = readNumber({CellKind::Error, u"#N/A", 0});
    QCOMPARE(int(error.state), int(TFieldValue::Invalid));
    QCOMPARE(error.reason, QString("单元格是错误值 #N/A"));
    const TFieldValue formula = readNumber({CellKind::NoValue, {}, 0});
    QCOMPARE(formula.reason, QString("公式没有保存计算结果"));
    // The cell carries the number 1, but a truth value in a number field is still refused.
    QCOMPARE(int(readNumber({CellKind::Boolean, u"TRUE", 1}).state), int(TFieldValue::Invalid));
    QCOMPARE(int(readNumber({}).state), int(TFieldValue::Empty));
}

void tst_FieldValue::dates_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<DayMonthOrder>("order");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    const int E = TFieldValue::Empty, V = TFieldValue::Value, I = TFieldValue::Invalid;
    const auto U = DayMonthOrder::Unknown, D = DayMonthOrder::DayFirst,
               M = DayMonthOrder::MonthFirst;
    QTest::newRow("iso") << "2026-12-31" << U << V << "2026-12-31";
    QTest::newRow("slashes") << "2026/12/31" << U << V << "2026-12-31";
    QTest::newRow("short parts") << "2026/1/5" << U << V << "2026-01-05";
    QTest::newRow("dots") << "2026.12.31" << U << V << "2026-12-31";
    // Eight digits are read as year, month and day, whereas the five digits of 46387 further down
    // are read as a day serial.
    QTest::newRow("compact") << "20261231" << U << V << "2026-12-31";
    QTest::newRow("chinese") << "2026年12月31日" << U << V << "2026-12-31";
    QTest::newRow("with time") << "2026-12-31 15:00:00" << U << V << "2026-12-31";
    QTest::newRow("iso date-time") << "2026-12-31T15:00:00" << U << V << "2026-12-31";
    QTest::newRow("serial as text") << "46387" << U << V << "2026-12-31";
    QTest::newRow("full-width") << "\uFF12\uFF10\uFF12\uFF16-12-31" << U << V << "2026-12-31";
    // Refused although 31 can only be a day: without a stated order the reader does not infer one
    // from a single value.
    QTest::newRow("day first without order") << "31/12/2026" << U << I << "";
    QTest::newRow("day first") << "31/12/2026" << D << V << "2026-12-31";
    QTest::newRow("month first") << "12/31/2026" << M << V << "2026-12-31";
    // Day first makes 31 the month, which does not exist. The parts are not swapped to make the
    // date fit.
    QTest::newRow("month first read day first") << "12/31/2026" << D << I << "";
    QTest::newRow("impossible") << "2026-02-30" << U << I << "";
    QTest::newRow("impossible compact") << "20261301" << U << I << "";
    QTest::newRow("not a leap year") << "2027-02-29" << U << I << "";
    QTest::newRow("leap year") << "2028-02-29" << U << V << "2028-02-29";
    QTest::newRow("empty") << "" << U << E << "";
    QTest::newRow("dash") << "-" << U << E << "";
    QTest::newRow("words") << "tomorrow" << U << I << "";
    // As a serial, 2026 would fall in 1905; a bare year is refused rather than read that way.
    QTest::newRow("year only") << "2026" << U << I << "";
    QTest::newRow("two-digit year") << "26-12-31" << U << I << "";
}

void tst_FieldValue::dates()
{
    QFETCH(QString, input);
    QFETCH(DayMonthOrder, order);
    QFETCH(int, state);
    QFETCH(QString, expected);
    const TFieldValue v = readDate(text(input), false, order);
    QCOMPARE(int(v.state), state);
    QCOMPARE(v.text, expected);
    // The date member must hold the same day as the normalised text, as callers may use either.
    if (state == TFieldValue::Value)
        QCOMPARE(v.date, QDate::fromString(expected, Qt::ISODate));
    if (state == TFieldValue::Invalid)
        QVERIFY(!v.reason.isEmpty());
}

void tst_FieldValue::serials_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first day") << 1.0 << false << "1900-01-01";
    QTest::newRow("before the missing day") << 59.0 << false << "1900-02-28";
    // The 1900 system counts a 29 February 1900 that did not exist, as serial 60. So 59 is 28
    // February, 61 is 1 March, and 60 itself gives no date.
    QTest::newRow("the day that never was") << 60.0 << false << "";
    QTest::newRow("after it") << 61.0 << false << "1900-03-01";
    QTest::newRow("year end") << 46387.0 << false << "2026-12-31";
    QTest::newRow("time of day ignored") << 46387.75 << false << "2026-12-31";
    QTest::newRow("zero") << 0.0 << false << "";
    QTest::newRow("negative") << -3.0 << false << "";
    // The 1904 system starts at 0 and not at 1. The same day has a serial 1462 lower there: 46387
    // - 1462 = 44925 for the end of 2026.
    QTest::newRow("1904 origin") << 0.0 << true << "1904-01-01";
    QTest::newRow("1904 year end") << 44925.0 << true << "2026-12-31";
    // The last day of the year 9999 has serial 2958465, so this one lies beyond it.
    QTest::newRow("past 9999") << 3000000.0 << false << "";
}

void tst_FieldValue::serials()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    const auto d = serialToDate(serial, date1904);
    QCOMPARE(d ? d->toString("yyyy-MM-dd") : QString(), expected);
    // A number cell in a date field reads as the same serial.
    const QString digits = QString::number(serial, 'f', 2);
    const TFieldValue v
        = readDate({CellKind::Number, digits, serial}, date1904, DayMonthOrder::Unknown);
    QCOMPARE(v.text, expected);
    QCOMPARE(int(v.state), int(expected.isEmpty() ? TFieldValue::Invalid : TFieldValue::Value));
}

void tst_FieldValue::texts()
{
    QCOMPARE(readText(text("  招商银行  ")).text, QString("招商银行"));
    QCOMPARE(int(readText(text("N/A")).state), int(TFieldValue::Empty));
    QCOMPARE(int(readText(text("\u2014")).state), int(TFieldValue::Empty));
    // The cell's text is used as written, not its number, so the leading zeros of a code survive.
    QCOMPARE(readText({CellKind::Number, u"000123", 123}).text, QString("000123"));
    QCOMPARE(int(readText({CellKind::Error, u"#VALUE!", 0}).state), int(TFieldValue::Invalid));
}

QTEST_GUILESS_MAIN(tst_FieldValue)
#include "tst_fieldvalue.moc"
