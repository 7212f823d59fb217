/*
 * Exercises the value type Variant and what stands around it: Decimal, TVariantList, the hash, the
 * three-way comparison and a few free helpers. Slots that end in _data build a table, and the slot
 * of the same name then runs once per row, reading its columns with QFETCH; the other slots hold
 * their cases inline. No state is kept between slots, so they can be run singly. One idea ties the
 * cases together: numbers of different kinds can be the same value, and equality, hashing,
 * ordering and list search have to agree on when they are.
 */
#include "platform/core/variant.h"

#include <QTest>

#include <cmath>

// Qt Test finds the tests through the private slots and pairs a table with its test by name alone:
// decimalParse_data feeds decimalParse. Renaming one without the other leaves the QFETCH calls
// without their columns.
class tst_Variant : public QObject
{
    Q_OBJECT

private slots:
    void unassignedAndNullStayApart();
    void equalityAcrossNumberKinds_data();
    void equalityAcrossNumberKinds();
    void conversions();
    void texts_data();
    void texts();
    void wallClockPartsFollowTheCalendar();
    void decimalParse_data();
    void decimalParse();
    void decimalArithmetic();
    void arraysCopyOnWrite();
    void qvariantRoundTrip();
    void unsignedWholeNumbers();
    void varCompareValue_data();
    void varCompareValue();
    void helpers();
    void variantList();
    void listSortIsStable();
};

void tst_Variant::unassignedAndNullStayApart()
{
    // A default-constructed value is unassigned, while Null has to be asked for by name; the two
    // do not compare equal. isEmpty covers both, so code that must tell a missing value from a
    // Null needs the two narrower tests.
    const Variant unassigned;
    const Variant null = Variant::null();
    QVERIFY(unassigned.isUnassigned() && !unassigned.isNull());
    QVERIFY(null.isNull() && !null.isUnassigned());
    QVERIFY(unassigned.isEmpty() && null.isEmpty());
    QVERIFY(unassigned != null);
    QCOMPARE(null, Variant::null());
    QCOMPARE(null.toString(), QString());
    QVERIFY(Variant(QDate()).isNull());                  // an invalid date is no date
    QVERIFY(Variant(QString()).type() == Variant::Text); // an empty text is still a text
}

void tst_Variant::equalityAcrossNumberKinds_data()
{
    QTest::addColumn<Variant>("a");
    QTest::addColumn<Variant>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("int, double") << Variant(2) << Variant(2.0) << true;
    // Decimal is written as units and scale: {200, 2} stands for 200 / 10^2 = 2.00.
    QTest::newRow("int, decimal") << Variant(2) << Variant(Decimal{200, 2}) << true;
    QTest::newRow("decimals at other scales")
        << Variant(Decimal{5, 1}) << Variant(Decimal{500, 3}) << true;
    // The double nearest to 0.1 is not exactly one tenth, yet this pair has to be equal. A decimal
    // is therefore not matched against the full binary expansion of the double.
    QTest::newRow("decimal, double") << Variant(Decimal{1, 1}) << Variant(0.1) << true;
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; it rounds to
    // 2^53, the other operand. Comparing by way of double would call the pair equal, here and in
    // the next two rows.
    QTest::newRow("large ints differ exactly")
        << Variant(qint64(9007199254740993LL)) << Variant(qint64(9007199254740992LL)) << false;
    QTest::newRow("large int, decimal one unit off")
        << Variant(qint64(9007199254740993LL)) << Variant(Decimal{90071992547409920, 1}) << false;
    QTest::newRow("large int, double next to it")
        << Variant(qint64(9007199254740993LL)) << Variant(9007199254740992.0) << false;
    QTest::newRow("largest ui8, decimal")
        << Variant::fromUnsigned(18446744073709551615ULL)
        << Variant(*Decimal::parse(std::string_view("18446744073709551615.000"))) << true;
    QTest::newRow("ui8s one apart") << Variant::fromUnsigned(18446744073709551615ULL)
                                    << Variant::fromUnsigned(18446744073709551614ULL) << false;
    // 2^63 + 1 becomes 2^63 as a double, because doubles of that size lie 2048 apart. The row
    // fails if the unsigned side is converted before the comparison.
    QTest::newRow("ui8, the double it rounds to")
        << Variant::fromUnsigned(9223372036854775809ULL) << Variant(9223372036854775808.0) << false;
    QTest::newRow("28-digit decimals one unit apart")
        << Variant(*Decimal::parse(std::string_view("999999999999999999.9999999999")))
        << Variant(*Decimal::parse(std::string_view("999999999999999999.9999999998"))) << false;
    QTest::newRow("NaN equals nothing") << Variant(std::nan("")) << Variant(0) << false;
    QTest::newRow("text is no number") << Variant(QStringLiteral("2")) << Variant(2) << false;
    QTest::newRow("texts by case")
        << Variant(QStringLiteral("a")) << Variant(QStringLiteral("A")) << false;
    QTest::newRow("arrays element-wise")
        << Variant::array({Variant(1), Variant(QStringLiteral("x"))})
        << Variant::array({Variant(1.0), Variant(QStringLiteral("x"))}) << true;
    QTest::newRow("arrays of other lengths")
        << Variant::array({Variant(1)}) << Variant::array({Variant(1), Variant(2)}) << false;
    QTest::newRow("array, scalar") << Variant::array({Variant(1)}) << Variant(1) << false;
}

void tst_Variant::equalityAcrossNumberKinds()
{
    QFETCH(Variant, a);
    QFETCH(Variant, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    // Hash containers look for a key among those with the same hash, so 2, 2.0 and 2.00 must hash
    // alike or a lookup would miss. Unequal values are left out, as they may collide.
    if (equal)
        QCOMPARE(VariantHash()(a), VariantHash()(b)); // hashing agrees with equality
}

void tst_Variant::conversions()
{
    bool ok = true;
    QCOMPARE(Variant(QStringLiteral(" 42 ")).toInt(&ok), 42);
    QVERIFY(ok);
    QCOMPARE(Variant(QStringLiteral("4x")).toInt(&ok), 0);
    QVERIFY(!ok);
    // toInt cuts toward zero: rounding would give 3 and -3 here, and flooring would give -3 for
    // the negative ones. Decimal{-29, 1} is -2.9 and follows the same rule.
    QCOMPARE(Variant(2.9).toInt(), 2);
    QCOMPARE(Variant(-2.9).toInt(), -2);
    QCOMPARE(Variant(Decimal{-29, 1}).toInt(), -2);
    Variant(1e300).toInt(&ok);
    QVERIFY(!ok);
    // The call stands left of &&, so ok is written before it is read: a Null gives 0 and reports
    // failure.
    QVERIFY(!Variant::null().toInt(&ok) && !ok);
    // True counts as -1, the OLE Automation convention, and not as the 1 that C++ gives a bool.
    QCOMPARE(Variant(true).toDouble(), -1.0);
    QCOMPARE(Variant(QDate(1899, 12, 31)).toDouble(), 1.0); // day numbers from 1899-12-30
    QCOMPARE(Variant(QDateTime(QDate(1970, 1, 1), QTime(12, 0))).toDouble(), 25569.5);
    QCOMPARE(Variant(25569.5).toDateTime(), QDateTime(QDate(1970, 1, 1), QTime(12, 0)));
    QCOMPARE(Variant(QStringLiteral("2026-12-21T08:00:00")).toDate(), QDate(2026, 12, 21));
    // One millisecond before 1970 belongs to the day before, so the split into day and time has to
    // floor; division that cuts toward zero would pick 1970-01-01.
    QCOMPARE(Variant::fromMSecs(-1).toDateTime(),
             QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)));
    // The date-time is built without a zone, and the expected count is taken from the same clock
    // reading in UTC. The result thus depends on the clock reading and not on the time zone of the
    // machine.
    QCOMPARE(Variant(QDateTime(QDate(2026, 3, 1), QTime(1, 2, 3))).toMSecs(),
             QDateTime(QDate(2026, 3, 1), QTime(1, 2, 3), Qt::UTC).toMSecsSinceEpoch());
    QCOMPARE(Variant(2.125).toDecimal().toString(), QStringLiteral("2.125000000"));
    QCOMPARE(Variant(QStringLiteral("1,5")).toDecimal(&ok).units, 0);
    QVERIFY(!ok);
    QVERIFY(Variant(QStringLiteral("True")).toBool());
    QVERIFY(Variant(QStringLiteral("-1")).toBool());
    QVERIFY(!Variant(QStringLiteral("yes")).toBool());
    QVERIFY(Variant(0.5).toBool());
    QVERIFY(!Variant(Decimal{0, 2}).toBool());
    QCOMPARE(Variant(7).integerValue() ? *Variant(7).integerValue() : 0, 7);
    // integerValue asks for the kind and converts nothing: 7.0 is whole but stored as a double, so
    // the result is empty. Callers have to test it before dereferencing, as the line above does.
    QVERIFY(!Variant(7.0).integerValue());
}

void tst_Variant::texts_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << Variant(-12) << "-12";
    // The sum of the doubles 0.1 and 0.2 is not the double 0.3. The text must have as many digits
    // as it takes to read the same double back, and no more; for 1e15 below, the exponent form is
    // the shorter one.
    QTest::newRow("double shortest") << Variant(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("double whole") << Variant(1e15) << "1e+15";
    QTest::newRow("decimal keeps its scale") << Variant(Decimal{10000005000, 4}) << "1000000.5000";
    QTest::newRow("small negative decimal") << Variant(Decimal{-5, 3}) << "-0.005";
    QTest::newRow("date at midnight") << Variant(QDate(2026, 1, 2)) << "2026-01-02";
    QTest::newRow("date and time")
        << Variant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))) << "2026-01-02 03:04:05";
    QTest::newRow("boolean") << Variant(false) << "False";
    QTest::newRow("array") << Variant::array({Variant(1), Variant(QStringLiteral("b"))}) << "1,b";
}

void tst_Variant::texts()
{
    QFETCH(Variant, value);
    QFETCH(QString, text);
    QCOMPARE(value.toString(), text);
    if (value.type() == Variant::Double)
        QCOMPARE(text.toDouble(), value.toDouble());
}

void tst_Variant::wallClockPartsFollowTheCalendar()
{
    // Days from the year -2700 to 10200 against the date type's own calendar, with a time of
    // day that moves through every hour, minute and second.
    const QDate epoch(1970, 1, 1);
    // A step of 997 days shares no factor with the 146097 days of the 400-year Gregorian cycle, so
    // the roughly 4700 samples fall on different days of that cycle.
    for (qint64 days = -1700000; days <= 3000000; days += 997) {
        // abs keeps the remainder non-negative, so ms stays inside the day even for dates before
        // 1970. Day -1700000 gives 13462300000 % 86400000 = 70300000 ms, which is 19:31:40.
        const qint64 ms = qint64(std::abs(days) * 7919 % 86400000);
        const pz::WallClock w = pz::wallClockParts(days * 86400000 + ms);
        // QDate has no year 0, so the year before 1 is -1; wallClockParts has to number the years
        // the same way or the early days would not match.
        const QDate expected = epoch.addDays(days);
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
        if (QDate(w.year, w.month, w.day) != expected
            || QTime(w.hour, w.minute, w.second, w.msec) != time)
            QFAIL(qPrintable(
                QStringLiteral("day %1: %2-%3-%4").arg(days).arg(w.year).arg(w.month).arg(w.day)));
    }
    QCOMPARE(Variant::fromMSecs(-1).toString(), QStringLiteral("1969-12-31 23:59:59"));
    QCOMPARE(Variant(QDate(1, 1, 1)).toString(), QStringLiteral("0001-01-01"));
    QCOMPARE(Variant(QDate(-44, 3, 15)).toDate(), QDate(-44, 3, 15));
}

void tst_Variant::decimalParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("value"); // the decimal's own text
    QTest::addColumn<int>("scale");
    QTest::newRow("plain") << "-123.4500" << true << "-123.4500" << 4;
    QTest::newRow("plus sign") << "+7" << true << "7" << 0;
    QTest::newRow("leading point") << ".5" << true << "0.5" << 1;
    QTest::newRow("trailing point") << "5." << true << "5" << 0;
    QTest::newRow("largest 64-bit") << "9223372036854775807" << true << "9223372036854775807" << 0;
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << true << "9223372036854775808" << 0;
    QTest::newRow("18 decimals") << "0.000000000000000001" << true << "0.000000000000000001" << 18;
    QTest::newRow("28 digits") << "-9999999999999999999999999999" << true
                               << "-9999999999999999999999999999" << 0;
    QTest::newRow("28 digits, 10 decimals")
        << "999999999999999999.9999999999" << true << "999999999999999999.9999999999" << 10;
    QTest::newRow("28 decimals") << "-0.0000000000000000000000000001" << true
                                 << "-0.0000000000000000000000000001" << 28;
    QTest::newRow("largest, 2^96 - 1")
        << "79228162514264337593543950335" << true << "79228162514264337593543950335" << 0;
    QTest::newRow("smallest") << "-7.9228162514264337593543950335" << true
                              << "-7.9228162514264337593543950335" << 28;
    QTest::newRow("leading zeros")
        << "-0000000000000000000000000000000000001.50" << true << "-1.50" << 2;
    QTest::newRow("2^96") << "79228162514264337593543950336" << false << "" << 0;
    QTest::newRow("30 digits") << "123456789012345678901234567890" << false << "" << 0;
    // The units would be just 1 here; it is the scale of 29, past the limit of 28, that gets it
    // refused.
    QTest::newRow("29 decimals") << "0.00000000000000000000000000001" << false << "" << 0;
    QTest::newRow("comma") << "1,5" << false << "" << 0;
    QTest::newRow("two points") << "1.2.3" << false << "" << 0;
    QTest::newRow("sign only") << "-" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    // parse accepts no blanks, while Variant's toInt reads " 42 " as 42. A caller of parse that
    // wants blanks accepted has to trim first.
    QTest::newRow("blank") << " 1" << false << "" << 0;
    QTest::newRow("exponent") << "1e5" << false << "" << 0;
}

void tst_Variant::decimalParse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, value);
    QFETCH(int, scale);
    const auto fromText = Decimal::parse(QStringView(text));
    const QByteArray utf8 = text.toUtf8();
    const auto fromUtf8 = Decimal::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
    QCOMPARE(fromText.has_value(), valid);
    QCOMPARE(fromUtf8.has_value(), valid);
    // The optional is empty for a refused text, so it is dereferenced for valid rows alone. The ==
    // at the end would not notice a wrong scale, since 12.50 and 12.500 are equal, hence the
    // checks of text and scale before it.
    if (valid) {
        QCOMPARE(fromText->toString(), value);
        QCOMPARE(fromText->scale, scale);
        QCOMPARE(fromUtf8->toString(), value);
        QVERIFY(*fromText == *fromUtf8);
    }
}

void tst_Variant::decimalArithmetic()
{
    // The helper dereferences the result without a test, so it may be given valid texts and
    // nothing else.
    const auto dec = [](const char *text) { return *Decimal::parse(std::string_view(text)); };
    QCOMPARE((Decimal{2125, 3}.toDouble()), 2.125);
    QCOMPARE((Decimal{1, 1}.toDouble()), 0.1);
    QCOMPARE(dec("0.1000000000000000000000000000").toDouble(), 0.1);
    QCOMPARE(dec("-79228162514264337593543950335").toDouble(), -7.922816251426434e28);
    QCOMPARE((Decimal{12345, 4}.rescaled(2).toString()), QStringLiteral("1.23"));
    // 1.2350 lies exactly halfway between 1.23 and 1.24 and goes to 1.24; the negative one mirrors
    // it, so the sign does not change how a tie falls.
    QCOMPARE((Decimal{12350, 4}.rescaled(2).toString()), QStringLiteral("1.24"));
    QCOMPARE((Decimal{-12350, 4}.rescaled(2).toString()), QStringLiteral("-1.24"));
    QCOMPARE((Decimal{5, 0}.rescaled(3).toString()), QStringLiteral("5.000"));
    QCOMPARE(dec("9999999999999999999999999999").rescaled(10).toString(),
             QStringLiteral("9999999999999999999999999999.0000000000"));
    QCOMPARE(dec("0.9999999999999999999999999995").rescaled(27).toString(),
             QStringLiteral("1.000000000000000000000000000"));
    const Decimal big = Decimal{Decimal::maxUnits(), 0};
    QVERIFY(big.rescaled(28) == big); // no room: unchanged rather than wrapped
    QCOMPARE(big.rescaled(28).scale, 0);
    // Compared exactly, however far apart their scales are.
    QCOMPARE(big.compare(dec("0.0000000000000000000000000001")), 1);
    // Writing the left side with 28 decimals would take about 7.9 * 10^56 units, past even 128
    // bits, so compare cannot simply bring both sides to one scale.
    QCOMPARE(dec("-79228162514264337593543950335").compare(Decimal{-1, 28}), -1);
    QCOMPARE(dec("1.0000000000000000000000000001").compare(Decimal{1, 0}), 1);
    QCOMPARE(dec("-1.0000000000000000000000000001").compare(Decimal{-1, 0}), -1);
    QCOMPARE(dec("-0.5").compare(dec("0.3000000000000000000000000000")), -1);
    QVERIFY(dec("12.50") == dec("12.500000000000000000000000000"));
    QCOMPARE((Decimal{-1, 18}.compare(Decimal{0, 0})), -1);
    QCOMPARE(Decimal(Decimal{Decimal::pow10(28), 0}).toString(),
             QStringLiteral("10000000000000000000000000000"));
}

void tst_Variant::arraysCopyOnWrite()
{
    Variant a = Variant::array(2);
    QCOMPARE(a.count(), 2);
    QCOMPARE(a.highBound(), 1);
    QVERIFY(a.at(0).isUnassigned());
    a.setAt(0, Variant(1));
    Variant b = a;
    b.setAt(1, Variant(QStringLiteral("x")));
    QVERIFY(a.at(1).isUnassigned()); // the copy detached
    QCOMPARE(b.at(0), Variant(1));
    a.setAt(5, Variant(9)); // out of range: ignored
    QCOMPARE(a.count(), 2);
    QVERIFY(a.at(-1).isUnassigned());
    QCOMPARE(Variant(3).count(), 0);
    // The high bound is the count less one, so for a value that is no array a loop from 0 to it
    // does not run at all.
    QCOMPARE(Variant(3).highBound(), -1);
}

void tst_Variant::unsignedWholeNumbers()
{
    // What fits an integer is one; above it, the unsigned kind, exact in every conversion.
    QCOMPARE(Variant::fromUnsigned(9223372036854775807ULL).type(), Variant::Integer);
    const Variant top = Variant::fromUnsigned(18446744073709551615ULL);
    QCOMPARE(top.type(), Variant::UnsignedInteger);
    QVERIFY(top.isNumeric());
    QCOMPARE(top.toString(), QStringLiteral("18446744073709551615"));
    QCOMPARE(top.toDecimal().toString(), QStringLiteral("18446744073709551615"));
    // 2^64 - 1 has no double of its own and rounds up to 2^64. toInt below gives the largest
    // qint64 instead and reports failure.
    QCOMPARE(top.toDouble(), 18446744073709551616.0);
    bool ok = true;
    QCOMPARE(top.toInt(&ok), std::numeric_limits<qint64>::max());
    QVERIFY(!ok);
    QVERIFY(top.toBool());
    QCOMPARE(Variant::fromQVariant(top.toQVariant()), top);
    QCOMPARE(top.toQVariant().toULongLong(), 18446744073709551615ULL);
    // Equal values hash alike, whatever their kind.
    const Variant asDecimal(top.toDecimal());
    QCOMPARE(top, asDecimal);
    QCOMPARE(VariantHash()(top), VariantHash()(asDecimal));
    TVariantList list;
    // 2^64 - 2 and 2^64 - 1 are the same number once turned into doubles. Finding the second at
    // index 1 shows that the search compares exactly, across kinds as well.
    list.Add(Variant::fromUnsigned(18446744073709551614ULL));
    list.Add(top);
    QCOMPARE(list.IndexOf(asDecimal), 1);
}

void tst_Variant::qvariantRoundTrip()
{
    // An invalid QVariant stands for unassigned and one holding nullptr for Null, which keeps the
    // two empty states apart across the boundary.
    QVERIFY(Variant::fromQVariant(QVariant()).isUnassigned());
    QVERIFY(Variant::fromQVariant(QVariant::fromValue(nullptr)).isNull());
    QVERIFY(Variant::fromQVariant(Variant::null().toQVariant()).isNull());
    QCOMPARE(Variant::fromQVariant(QVariant(QString())).type(), Variant::Text);
    QCOMPARE(Variant::fromQVariant(QVariant(42)), Variant(42));
    QCOMPARE(Variant::fromQVariant(QVariant(QDate(2026, 1, 2))), Variant(QDate(2026, 1, 2)));
    QCOMPARE(Variant::fromQVariant(QVariantList{1, QStringLiteral("a")}),
             Variant::array({Variant(1), Variant(QStringLiteral("a"))}));
    for (const Variant &v : {Variant(Decimal{15, 1}), Variant::array({Variant(1)}), Variant(2.5),
                             Variant(QStringLiteral("基金")), Variant(true)}) {
        const Variant back = Variant::fromQVariant(v.toQVariant());
        // The kind is checked on its own because == would accept a decimal 1.5 that came back as a
        // double.
        QCOMPARE(back.type(), v.type());
        QCOMPARE(back, v);
    }
}

void tst_Variant::varCompareValue_data()
{
    QTest::addColumn<Variant>("a");
    QTest::addColumn<Variant>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("Null equals Null") << Variant::null() << Variant::null() << 0;
    QTest::newRow("unassigned equals unassigned") << Variant() << Variant() << 0;
    QTest::newRow("Null against a value") << Variant::null() << Variant(0) << -1;
    QTest::newRow("a value against Null") << Variant(0) << Variant::null() << 1;
    QTest::newRow("numbers of other kinds") << Variant(Decimal{150, 2}) << Variant(1.5) << 0;
    QTest::newRow("numbers ordered") << Variant(2) << Variant(10) << -1;
    QTest::newRow("exact decimals") << Variant(Decimal{1, 18}) << Variant(Decimal{2, 18}) << -1;
    QTest::newRow("large ints") << Variant(qint64(9007199254740993LL))
                                << Variant(qint64(9007199254740992LL)) << 1;
    const Variant top = Variant::fromUnsigned(18446744073709551615ULL);
    const Variant half = Variant::fromUnsigned(9223372036854775808ULL);
    QTest::newRow("ui8s") << top << Variant::fromUnsigned(18446744073709551614ULL) << 1;
    QTest::newRow("ui8, largest i8") << half << Variant(std::numeric_limits<qint64>::max()) << 1;
    // The smallest qint64 and 2^63 share one bit pattern, so a cast between signed and unsigned
    // would make them equal.
    QTest::newRow("smallest i8, ui8") << Variant(std::numeric_limits<qint64>::min()) << half << -1;
    // top turned into a double is exactly 2^64 and would compare equal; the right answer is that
    // it is one less.
    QTest::newRow("ui8, 2^64 as double") << top << Variant(18446744073709551616.0) << -1;
    QTest::newRow("ui8, 2^63 as double") << half << Variant(9223372036854775808.0) << 0;
    QTest::newRow("ui8, a fraction above")
        << half << Variant(*Decimal::parse(std::string_view("9223372036854775808.5"))) << -1;
    QTest::newRow("True, ui8") << Variant(true) << half << -1;
    QTest::newRow("28-digit decimals")
        << Variant(*Decimal::parse(std::string_view("-9999999999999999999999999999")))
        << Variant(*Decimal::parse(std::string_view("-9999999999999999999999999998"))) << -1;
    QTest::newRow("28 decimals against an integer")
        << Variant(*Decimal::parse(std::string_view("0.0000000000000000000000000001")))
        << Variant(0) << 1;
    QTest::newRow("texts") << Variant(QStringLiteral("b")) << Variant(QStringLiteral("a")) << 1;
    QTest::newRow("equal arrays") << Variant::array({Variant(1)}) << Variant::array({Variant(1)})
                                  << 0;
}

void tst_Variant::varCompareValue()
{
    QFETCH(Variant, a);
    QFETCH(Variant, b);
    QFETCH(int, expected);
    QCOMPARE(VarCompareValue(a, b), expected);
}

void tst_Variant::helpers()
{
    QCOMPARE(IIF(true, Variant(1), Variant(2)), Variant(1));
    QVERIFY(IIF(false, Variant(1), Variant::null()).isNull());
    // Empty parts are kept, also behind a last separator, so there is one part more than there are
    // separators. An empty separator splits nothing.
    QCOMPARE(StrToArray(QStringLiteral("a|b||c"), QStringLiteral("|")),
             (QStringList{"a", "b", "", "c"}));
    QCOMPARE(StrToArray(QStringLiteral("a|"), QStringLiteral("|")), (QStringList{"a", ""}));
    QCOMPARE(StrToArray(QStringLiteral("a|b"), QString()), (QStringList{"a|b"}));
    QCOMPARE(compareLocaleText(QStringLiteral("a"), QStringLiteral("a")), 0);
    QCOMPARE(compareLocaleText(QStringLiteral("a"), QStringLiteral("b")), -1);
    QCOMPARE(compareLocaleText(QStringLiteral("b"), QStringLiteral("a")), 1);
}

void tst_Variant::variantList()
{
    TVariantList list;
    QCOMPARE(list.Add(Variant(5)), 0);
    QCOMPARE(list.Add(Variant::array({Variant(1), Variant(QStringLiteral("x"))})), 1);
    QCOMPARE(list.Add(Variant(QStringLiteral("5"))), 2);
    QCOMPARE(list.Add(Variant(5)), 3); // a duplicate: IndexOf finds the first
    QCOMPARE(list.Count(), 4);
    QCOMPARE(list.IndexOf(Variant(5.0)), 0);
    QCOMPARE(list.IndexOf(Variant(Decimal{500, 2})), 0);
    QCOMPARE(list.IndexOf(Variant::array({Variant(1.0), Variant(QStringLiteral("x"))})), 1);
    QCOMPARE(list.IndexOf(Variant(QStringLiteral("5"))), 2);
    QVERIFY(list.IndexOf(Variant(6)) < 0);
    QVERIFY(list.IndexOf(Variant::null()) < 0);
    const quint64 v = list.version();
    list.Delete(0);
    QVERIFY(list.version() > v);
    // The first 5 was deleted, so the duplicate answers now, moved from 3 to 2. An index kept for
    // fast lookup has to follow such moves.
    QCOMPARE(list.IndexOf(Variant(5)), 2); // positions moved up
    QCOMPARE(list.IndexOf(Variant(QStringLiteral("5"))), 1);
    list.Delete(99); // ignored
    QCOMPARE(list.Count(), 3);
    QVERIFY(list.Get(99).isUnassigned());
    QCOMPARE(list.Get(0), Variant::array({Variant(1), Variant(QStringLiteral("x"))}));
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QVERIFY(list.IndexOf(Variant(5)) < 0);
    // Thousands of ticked keys stay cheap to test (and correct after deletions).
    for (int i = 0; i < 10000; ++i)
        list.Add(Variant(i));
    list.Delete(0);
    QCOMPARE(list.IndexOf(Variant(9999)), 9998);
    QVERIFY(list.IndexOf(Variant(0)) < 0);
}

namespace {
// Compares the letters alone: "a1" and "a2" give 'a' - 'a' = 0 and so are a tie, which is what the
// stability test needs.
int byFirstChar(void *a, void *b)
{
    return static_cast<const char *>(a)[0] - static_cast<const char *>(b)[0];
}
} // namespace

void tst_Variant::listSortIsStable()
{
    char a1[] = "a1", b1[] = "b1", a2[] = "a2", c1[] = "c1", b2[] = "b2";
    // a1 stands before a2 and b1 before b2, and the sort must leave them so within their letter.
    // The list holds pointers into the local arrays, so it is valid just as long as they are.
    QList<void *> list{c1, a1, b1, a2, b2};
    doListSort(list, byFirstChar);
    QStringList order;
    for (void *p : list)
        order << QString::fromLatin1(static_cast<const char *>(p));
    QCOMPARE(order, (QStringList{"a1", "a2", "b1", "b2", "c1"}));
}

QTEST_GUILESS_MAIN(tst_Variant)
#include "tst_variant.moc"
