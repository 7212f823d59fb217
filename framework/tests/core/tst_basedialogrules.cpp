/*
 * Pins down the value rules behind the record dialogs by feeding plain values to free functions,
 * so no widget is ever created. The emptiness, sameness and caption tests are table-driven: a data
 * slot fills named rows, and the slot it serves fetches one row at a time and compares the
 * function's result with the expected column. The other two slots check conversions and message
 * texts directly. No state is shared between tests, so rows and slots can be added in any order.
 */
#include "framework/core/basedialogrules.h"

#include <QTest>

// The record dialogs' rules without widgets: emptiness and sameness by kind, the label that
// names an input, the names and texts of the messages.

using Kind = TDialogControlKind;

// Lets the struct travel inside a QVariant, which is how QTest::addColumn and QFETCH carry table
// cells.
Q_DECLARE_METATYPE(TDialogControlValue)

namespace {

// The arguments are positional, so a row that needs a date or a check box must also spell out text
// and number. Left out, the date is Null, and the box is hidden and unticked.
TDialogControlValue shown(Kind kind, const QString &text = {}, double number = 0,
                          const Variant &date = Variant::null(), bool box = false,
                          bool checked = false)
{
    TDialogControlValue v;
    v.kind = kind;
    v.text = text;
    v.number = number;
    v.date = date;
    v.checkBoxShown = box;
    v.checked = checked;
    return v;
}

} // namespace

// Qt Test pairs a slot with its table by name: emptiness() runs once for each row that
// emptiness_data() adds, so both must be renamed together.
class tst_BaseDialogRules : public QObject
{
    Q_OBJECT

private slots:
    void emptiness_data();
    void emptiness();
    void sameness_data();
    void sameness();
    void variantToFloat();
    void captionLabel_data();
    void captionLabel();
    void messages();
};

void tst_BaseDialogRules::emptiness_data()
{
    QTest::addColumn<TDialogControlValue>("control");
    QTest::addColumn<bool>("empty");
    const Variant day(QDate(2026, 12, 1));
    QTest::newRow("value combo, no value") << shown(Kind::ValueComboBox) << true;
    QTest::newRow("value combo, a value") << shown(Kind::ValueComboBox, u"5"_qs) << false;
    QTest::newRow("picker, no account set") << shown(Kind::MakerComboBox) << true;
    // Only an exact zero counts as empty; the next row shows that 1e-9 is already input.
    QTest::newRow("numeric 0") << shown(Kind::NumericEdit, {}, 0) << true;
    QTest::newRow("numeric tiny") << shown(Kind::NumericEdit, {}, 1e-9) << false;
    // A single blank is content here, so the text is not trimmed before the check.
    QTest::newRow("text") << shown(Kind::TextEdit, u" "_qs) << false;
    // With the box shown the tick decides: the control still holds a day, yet counts as empty.
    QTest::newRow("date, box shown, unticked")
        << shown(Kind::DatePicker, {}, 0, day, true, false) << true;
    QTest::newRow("date, no box") << shown(Kind::DatePicker, {}, 0, day, false, false) << false;
    QTest::newRow("maker's date Null") << shown(Kind::MakerDatePicker) << true;
    QTest::newRow("maker's date") << shown(Kind::MakerDatePicker, {}, 0, day) << false;
    QTest::newRow("calendar Null is never empty") << shown(Kind::MonthCalendar) << false;
    QTest::newRow("other kind") << shown(Kind::Other) << false;
}

void tst_BaseDialogRules::emptiness()
{
    QFETCH(TDialogControlValue, control);
    QFETCH(bool, empty);
    QCOMPARE(DialogControlIsEmpty(control), empty);
}

void tst_BaseDialogRules::sameness_data()
{
    QTest::addColumn<TDialogControlValue>("control");
    QTest::addColumn<Variant>("field");
    QTest::addColumn<bool>("same");
    const Variant day(QDate(2026, 12, 1));
    // Same day as above but twelve hours later, to separate kinds that compare the time from those
    // that compare the day alone.
    const Variant dayAtNoon(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
    QTest::newRow("combo equal text")
        << shown(Kind::ValueComboBox, u"12"_qs) << Variant(12) << true;
    QTest::newRow("combo differs") << shown(Kind::ValueComboBox, u"12"_qs) << Variant(13) << false;
    QTest::newRow("combo vs Null") << shown(Kind::MakerComboBox) << Variant::null() << true;
    QTest::newRow("number equal") << shown(Kind::NumericEdit, {}, 1.5) << Variant(1.5) << true;
    // Doubles near 1e6 lie about 1.2e-10 apart, so adding 1e-11 rounds back to 1e6 and both sides
    // hold the same number.
    QTest::newRow("number within 1E-16 relative")
        << shown(Kind::NumericEdit, {}, 1e6) << Variant(1e6 + 1e-11) << true;
    QTest::newRow("number differs")
        << shown(Kind::NumericEdit, {}, 1.000000001) << Variant(1.0) << false;
    // A text field converts to 0 even when it holds digits, so "7" matches a control showing 0.
    QTest::newRow("number vs text is 0")
        << shown(Kind::NumericEdit, {}, 0) << Variant(u"7"_qs) << true;
    QTest::newRow("std date equal") << shown(Kind::DatePicker, {}, 0, day) << day << true;
    QTest::newRow("std date, time differs")
        << shown(Kind::DatePicker, {}, 0, day) << dayAtNoon << false;
    // A ticked box asserts a date, so it differs from Null; without a box, the next row expects
    // the same day to match Null.
    QTest::newRow("std date Null, ticked box")
        << shown(Kind::DatePicker, {}, 0, day, true, true) << Variant::null() << false;
    QTest::newRow("std date Null, no box")
        << shown(Kind::DatePicker, {}, 0, day) << Variant::null() << true;
    QTest::newRow("maker's date by day")
        << shown(Kind::MakerDatePicker, {}, 0, day) << dayAtNoon << true;
    QTest::newRow("maker's date differs")
        << shown(Kind::MakerDatePicker, {}, 0, day) << Variant(QDate(2026, 12, 2)) << false;
    // 30 December 1899 is day zero of OLE dates, and here it matches a control whose date is Null.
    QTest::newRow("maker's date, zero date is Null")
        << shown(Kind::MakerDatePicker) << Variant(QDate(1899, 12, 30)) << true;
    QTest::newRow("calendar, zero date is the same")
        << shown(Kind::MonthCalendar, {}, 0, day) << Variant(QDate(1899, 12, 30)) << true;
    QTest::newRow("calendar differs")
        << shown(Kind::MonthCalendar, {}, 0, day) << Variant(QDate(2026, 1, 1)) << false;
}

void tst_BaseDialogRules::sameness()
{
    QFETCH(TDialogControlValue, control);
    QFETCH(Variant, field);
    QFETCH(bool, same);
    QCOMPARE(DialogControlShowsValue(control, field), same);
}

void tst_BaseDialogRules::variantToFloat()
{
    QCOMPARE(VariantToFloat(Variant::null()), 0.0);
    QCOMPARE(VariantToFloat(Variant(3)), 3.0);
    QCOMPARE(VariantToFloat(Variant(*Decimal::parse(u"1234.5"))), 1234.5);
    QCOMPARE(VariantToFloat(Variant(u"12"_qs)), 0.0);
    QCOMPARE(VariantToFloat(Variant(QDate(2026, 1, 1))), 0.0);
}

void tst_BaseDialogRules::captionLabel_data()
{
    QTest::addColumn<QList<QRect>>("labels");
    // Index into the labels list, or -1 when no label qualifies.
    QTest::addColumn<int>("chosen");
    // The input at left 416, top 64, 200 x 20.
    QTest::newRow("none") << QList<QRect>() << -1;
    // Both labels start left of 416; the larger left edge, 336 against 16, wins.
    QTest::newRow("two on the row: the nearer")
        << QList<QRect>{QRect(16, 67, 76, 14), QRect(336, 67, 76, 14)} << 1;
    QTest::newRow("equal lefts: the first")
        << QList<QRect>{QRect(336, 60, 76, 14), QRect(336, 70, 76, 14)} << 0;
    QTest::newRow("right of the input") << QList<QRect>{QRect(620, 67, 76, 14)} << -1;
    QTest::newRow("same left edge is not left of it") << QList<QRect>{QRect(416, 67, 76, 14)} << -1;
    QTest::newRow("row above, touching its top")
        << QList<QRect>{QRect(336, 50, 76, 14)} << 0; // 50 + 14 >= 64
    QTest::newRow("row above") << QList<QRect>{QRect(336, 49, 76, 14)} << -1;
    // Touching the bottom edge does not count, unlike the top: the input ends at 64 + 20 = 84,
    // where this label starts.
    QTest::newRow("row below") << QList<QRect>{QRect(336, 84, 76, 14)} << -1;
}

void tst_BaseDialogRules::captionLabel()
{
    QFETCH(QList<QRect>, labels);
    QFETCH(int, chosen);
    QCOMPARE(ChooseCaptionLabel(QRect(416, 64, 200, 20), labels), chosen);
}

void tst_BaseDialogRules::messages()
{
    // The name loses its surrounding blanks and the full-width star before it goes between the
    // brackets.
    QCOMPARE(RequiredInputMessage(RequiredInputName(u" 虚拟净值＊ "_qs)), u"请输入『虚拟净值』"_qs);
    QCOMPARE(RequiredInputMessage(RequiredInputName(QString())), u"请输入『』"_qs);
    QCOMPARE(MissingFieldMessage(u"en_xnjz"_qs), u"未找到字段『en_xnjz』"_qs);
    for (QChar c : QStringView(u"\"&'<>"))
        QVERIFY(IsRefusedEditCharacter(c));
    for (QChar c : QStringView(u"a1,.;"))
        QVERIFY(!IsRefusedEditCharacter(c));
}

// Runs under QCoreApplication, so the tests need no display; QRect comes from QtCore.
QTEST_GUILESS_MAIN(tst_BaseDialogRules)
#include "tst_basedialogrules.moc"
