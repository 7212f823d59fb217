/*
 * Drives the combo box, calendar and currency edit controls as form code does, through their
 * setters, and as a user does, through simulated keys and clicks sent to the real widgets inside
 * them. The tests compare what a control reports, what it shows and how many changed signals a
 * QSignalSpy counted. Slots ending in _data fill a table, and the slot of the same name without
 * the suffix runs once per row, reading inputs with QFETCH and expected results with QTEST. Tests
 * that provoke a refusal create a MsgBoxScript before typing and read the messages back from it.
 * Each test builds its own controls, while the default locale set at the start holds for all of
 * them.
 */
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobox.h"
#include "platform/ui/tpzcomboboxvalue.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTest>

namespace {

// The maker filter's entries: user numbers with their names, and "无".
void fillUsers(TpzCheckComboBox &box)
{
    // Items and values pair up by position, and the tests address entries by row: row 1 is 李四 with
    // value "2", row 3 is 无 with value "-99".
    box.SetItemsValues(
        {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
         QStringLiteral("无")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("-99")});
}

// The click goes to the viewport because item views take mouse events there, and visualItemRect is
// in viewport coordinates. The row must exist and be visible.
void clickRow(QListWidget *list, int row)
{
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Looks the list up through the active popup, so a result also proves that a popup opened. Returns
// null if none is open or it has no child called "checkList"; callers verify that first, and fetch
// the pointer again after each opening.
QListWidget *openCheckList(TpzCheckComboBox &box)
{
    box.showPopup();
    QWidget *popup = QApplication::activePopupWidget();
    return popup ? popup->findChild<QListWidget *>(QStringLiteral("checkList")) : nullptr;
}

// Keys have to go to this inner edit, which is found by its object name. It belongs to the picker,
// so the pointer must not outlive it.
QDateEdit *dateEditOf(TpzfDateTimePicker &picker)
{
    return picker.findChild<QDateEdit *>(QStringLiteral("dateEdit"));
}

} // namespace

// Qt Test finds the tests through the meta-object and runs the private slots in the order declared
// here, so a test that isn't declared as a slot doesn't run.
class tst_Controls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void valueComboItemsAndValues();
    void valueComboReadOnly();

    void customComboKeepsWhatWasSet();

    void checkComboValue_data();
    void checkComboValue();
    void checkComboDropDownTicksCountOnClose();
    void checkComboKeepsTicksAcrossRefill();

    void pickerValue_data();
    void pickerValue();
    void pickerChangesAndNull();
    void pickerTypingCountsWhenFinished_data();
    void pickerTypingCountsWhenFinished();
    void pickerTypesWholeDates_data();
    void pickerTypesWholeDates();
    void pickerCalendarOnBlankPicker();
    void pickerReadOnly();
    void monthCalendar();

    void currencyDisplay_data();
    void currencyDisplay();
    void currencyExactAndRange();
    void currencyTyping_data();
    void currencyTyping();
    void currencyPointAndFullDecimals();
    void currencyRefusalSaysWhy_data();
    void currencyRefusalSaysWhy();
    void currencyRefusedPaste();
};

// Qt Test calls this once before the first test. Expected texts such as "2026/12/21" depend on it.
void tst_Controls::initTestCase()
{
    // Dates are shown in the short format of the locale: fix one.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void tst_Controls::valueComboItemsAndValues()
{
    TpzComboBoxValue box;
    QSignalSpy spy(&box, &TpzComboBoxValue::changed);
    // Only the first entry spells out std::pair, which fixes the element type for the rest. The
    // pairs hold pointers to char16_t literals, hence fromUtf16.
    for (const auto &[item, value] :
         {std::pair{u"全部", u"0"}, {u"未确认", u"1"}, {u"确认成功", u"2"}, {u"弃用", u"3"}})
        box.AddItemValue(QString::fromUtf16(item), QString::fromUtf16(value));
    QCOMPARE(box.Items(), (QStringList{u"全部"_qs, u"未确认"_qs, u"确认成功"_qs, u"弃用"_qs}));
    QCOMPARE(box.Values(), (QStringList{u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs}));
    QCOMPARE(box.Value(), u"0"_qs); // the first item added is chosen
    QCOMPARE(box.ValueOfItem(u"确认成功"_qs), u"2"_qs);
    // An unknown item gives an empty string, the same result Value() gives when nothing is chosen.
    QCOMPARE(box.ValueOfItem(u"不存在"_qs), QString());

    box.SetValue(u"3"_qs);
    QCOMPARE(box.currentText(), u"弃用"_qs);
    QCOMPARE(box.Value(), u"3"_qs);
    // A value that isn't in the list clears the choice; the former "3" isn't kept.
    box.SetValue(u"9"_qs);
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(box.Value(), QString());

    // Chosen before the spy is cleared, so that the counts below cover the refills alone.
    box.SetValue(u"2"_qs);
    spy.clear();
    // Three items meet two values: the surplus item is dropped. The entry for "2" moves from index
    // 2 to index 1, yet no change is reported, because a change is judged by value and not by
    // index.
    box.SetItemsValues({u"全部"_qs, u"确认成功"_qs, u"多余"_qs}, {u"0"_qs, u"2"_qs});
    QCOMPARE(box.Items(), (QStringList{u"全部"_qs, u"确认成功"_qs}));
    QCOMPARE(box.Value(), u"2"_qs); // still chosen after the refill, and no change reported
    QCOMPARE(spy.count(), 0);
    // "2" is gone from the new list, so the choice falls back to the first entry, which counts as
    // one change.
    box.SetItemsValues({u"全部"_qs, u"未确认"_qs}, {u"0"_qs, u"1"_qs});
    QCOMPARE(box.Value(), u"0"_qs);
    QCOMPARE(spy.count(), 1);
    // An empty list leaves nothing to fall back to, so the value becomes empty and a second change
    // is counted.
    box.SetItemsValues({}, {});
    QCOMPARE(box.Value(), QString());
    QCOMPARE(spy.count(), 2);
}

// Read-only must stop both ways in, the arrow key and the popup.
void tst_Controls::valueComboReadOnly()
{
    TpzComboBoxValue box;
    box.AddItemValue(u"证券代码"_qs, u"VC_ZQDM"_qs);
    box.AddItemValue(u"证券名称"_qs, u"VC_ZQJC"_qs);
    box.show();
    box.SetReadOnly(true);
    QTest::keyClick(&box, Qt::Key_Down);
    box.showPopup();
    QCOMPARE(box.Value(), u"VC_ZQDM"_qs);
    QVERIFY(!box.view()->isVisible());

    // The same key now moves the choice, which shows that it was the read-only state that held it
    // before and not a key that never arrived.
    box.SetReadOnly(false);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.Value(), u"VC_ZQJC"_qs);
}

// Unlike TpzComboBoxValue, this box keeps a value that isn't among its items: Value() and Text()
// return it while currentIndex() is -1. Changes are reported twice over, by the signal and by the
// OnChange callback, which receives the box itself.
void tst_Controls::customComboKeepsWhatWasSet()
{
    TpzCustomComboBox box;
    box.addItems({u"A"_qs, u"B"_qs});
    box.show();
    QSignalSpy spy(&box, &TpzCustomComboBox::changed);
    QObject *sender = nullptr;
    box.OnChange = [&sender](QObject *s) { sender = s; };

    box.SetValue(u"不在列表"_qs);
    QCOMPARE(box.Value(), u"不在列表"_qs);
    QCOMPARE(box.Text(), u"不在列表"_qs);
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(sender, &box);
    box.SetValue(u"不在列表"_qs);
    QCOMPARE(spy.count(), 1); // the same value again is no change

    box.SetValue(u"A"_qs);
    QCOMPARE(box.currentIndex(), 0);
    QTest::keyClick(&box, Qt::Key_Down); // the user chooses the next item
    QCOMPARE(box.Value(), u"B"_qs);
    // Three changes so far: the value outside the list, "A", and the key press to "B". Setting the
    // same value again added none.
    QCOMPARE(spy.count(), 3);

    box.SetReadOnly(true);
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.Value(), u"B"_qs);
    // The box is still read-only here: that state stops the user, not the code.
    box.ClearValue();
    QCOMPARE(box.Value(), QString());
    QCOMPARE(box.Text(), QString());
}

void tst_Controls::checkComboValue_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << QList<int>{} << QString() << QString();
    QTest::newRow("one") << QList<int>{1} << u"2"_qs << u"李四"_qs;
    // Ticked as row 2, then row 0, but value and text are joined in list order: "1,3" and not
    // "3,1".
    QTest::newRow("two, list order") << QList<int>{2, 0} << u"1,3"_qs << u"张三,王五"_qs;
    QTest::newRow("only 无") << QList<int>{3} << u"-99"_qs << u"无"_qs;
}

// Goes both ways: ticks give a value in the first box, and that value, with its parts reversed,
// must give the same ticks in a second one. For example "1,3" is set as "3,1" and reads back as
// "1,3".
void tst_Controls::checkComboValue()
{
    QFETCH(QList<int>, ticked);
    TpzCheckComboBox box;
    fillUsers(box);
    for (int i : ticked)
        box.SetChecked(i, true);
    QTEST(box.Value(), "value");
    QTEST(box.Text(), "text");

    // Setting the value ticks the same entries, whatever the order given.
    TpzCheckComboBox other;
    fillUsers(other);
    // Without SkipEmptyParts the row with no ticks would give a list of one empty part instead of
    // an empty list.
    QStringList reversed = box.Value().split(u',', Qt::SkipEmptyParts);
    std::reverse(reversed.begin(), reversed.end());
    other.SetValue(reversed.join(u','));
    QTEST(other.Value(), "value");
    for (int i = 0; i < other.ItemCount(); ++i)
        QCOMPARE(other.Checked(i), ticked.contains(i));
}

// Ticks made in the open list are provisional: Return takes them over together, Escape drops them.
void tst_Controls::checkComboDropDownTicksCountOnClose()
{
    TpzCheckComboBox box;
    fillUsers(box);
    box.SetValue(u"7,2"_qs); // 7 is no entry's value
    QCOMPARE(box.Value(), u"2"_qs);
    box.show();
    // Created after SetValue, so it counts only what happens through the list.
    QSignalSpy spy(&box, &TpzCheckComboBox::changed);

    QListWidget *list = openCheckList(box);
    QVERIFY(list);
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);
    // A click toggles: row 0 goes on and row 1, ticked through "2", goes off. Down then moves from
    // row 1 to row 2 for the Space, so rows 0 and 2 are left ticked, which gives "1,3".
    clickRow(list, 0);
    clickRow(list, 1);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space); // ticks the third entry
    QCOMPARE(box.Value(), u"2"_qs);       // nothing counts while the list is open
    QCOMPARE(spy.count(), 0);
    // Return closes the list and reports the three toggles as a single change.
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(box.Value(), u"1,3"_qs);
    QCOMPARE(box.Text(), u"张三,王五"_qs);
    QCOMPARE(spy.count(), 1);

    list = openCheckList(box);
    QVERIFY(list);
    // This tick on 无 is thrown away by Escape, so both the value and the count stay as they were.
    clickRow(list, 3);
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(box.Value(), u"1,3"_qs);
    QCOMPARE(spy.count(), 1);

    box.SetReadOnly(true);
    box.showPopup();
    QVERIFY(!QApplication::activePopupWidget());
}

void tst_Controls::checkComboKeepsTicksAcrossRefill()
{
    TpzCheckComboBox box;
    fillUsers(box);
    box.SetValue(u"2,3"_qs);
    QSignalSpy spy(&box, &TpzCheckComboBox::changed);
    // Ticks follow the value, not the row: "2" moves from row 1 to row 0 and stays ticked, "3"
    // disappears, and the new "4" comes in unticked. The value goes from "2,3" to "2", reported
    // once.
    box.SetItemsValues({u"李四"_qs, u"赵六"_qs}, {u"2"_qs, u"4"_qs});
    QCOMPARE(box.Value(), u"2"_qs);
    QCOMPARE(spy.count(), 1);
    box.ClearItems();
    QCOMPARE(box.Value(), QString());
    QCOMPARE(box.Text(), QString());
    QCOMPARE(box.ItemCount(), 0);
}

// An invalid QDate in the date column means that the control must end up null.
void tst_Controls::pickerValue_data()
{
    QTest::addColumn<Variant>("input");
    QTest::addColumn<QDate>("date");

    const QDate d(2026, 12, 21);
    QTest::newRow("date") << Variant(d) << d;
    QTest::newRow("date and time: the day") << Variant(QDateTime(d, QTime(15, 30))) << d;
    QTest::newRow("date text") << Variant(u"2026-12-21"_qs) << d;
    QTest::newRow("Null") << Variant::null() << QDate();
    QTest::newRow("Unassigned") << Variant() << QDate();
    QTest::newRow("empty text") << Variant(QString()) << QDate();
    // A day that doesn't exist gives null; it isn't rolled over into March.
    QTest::newRow("no such day") << Variant(u"2026-02-30"_qs) << QDate();
    // The zero date is a real date and must not be mistaken for null.
    QTest::newRow("zero date") << Variant(QDate(1899, 12, 30)) << QDate(1899, 12, 30);
    // A date below the lowest one the controls accept gives null; it isn't moved up to that limit.
    QTest::newRow("before the first date") << Variant(QDate(1700, 1, 1)) << QDate();
}

// Runs each row against both controls through their common base, so the picker and the month
// calendar have to agree on how input is converted.
void tst_Controls::pickerValue()
{
    QFETCH(Variant, input);
    QFETCH(QDate, date);
    for (TpzfCommonCalendar *control : std::initializer_list<TpzfCommonCalendar *>{
             new TpzfDateTimePicker, new TpzfMonthCalendar}) {
        std::unique_ptr<TpzfCommonCalendar> owner(control);
        // Starts from a known date, so that a row expecting null proves that the input cleared the
        // control and not that it was empty all along.
        control->SetDate(QDate(2000, 1, 1));
        control->SetValue(input);
        QCOMPARE(control->GetDate(), date);
        QCOMPARE(control->IsNull(), !date.isValid());
        // Value() returns a plain date even when a date with a time was set, and GetDateTime()
        // returns midnight of that day: 15:30 in the input is lost.
        QCOMPARE(control->Value(), date.isValid() ? Variant(date) : Variant::null());
        QCOMPARE(control->GetDateTime(),
                 date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
    }
}

void tst_Controls::pickerChangesAndNull()
{
    TpzfDateTimePicker picker;
    QDateEdit *edit = dateEditOf(picker);
    QVERIFY(edit);
    QVERIFY(picker.IsNull()); // a new picker holds no date
    // Trimmed because a blank edit may still hold spaces, whereas Text() of the picker has to be
    // truly empty.
    QCOMPARE(edit->text().trimmed(), QString());
    QSignalSpy spy(&picker, &TpzfCommonCalendar::changed);
    QObject *sender = nullptr;
    picker.OnChange = [&sender](QObject *s) { sender = s; };

    picker.SetDateTime(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(sender, &picker);
    QCOMPARE(picker.Text(), u"2026/12/21"_qs);
    picker.SetDate(QDate(2026, 12, 21));
    QCOMPARE(spy.count(), 1); // the same day again is no change
    picker.SetValue(Variant::null());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(picker.Text(), QString());
    QCOMPARE(edit->text().trimmed(), QString());

    // Delete clears the date only where the user may leave it empty.
    picker.show();
    picker.SetDate(QDate(2026, 12, 21));
    // Nulls aren't allowed yet, so even Delete followed by Return leaves the date. Once they are
    // allowed, Delete alone clears it, with no Return needed.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(picker.GetDate(), QDate(2026, 12, 21));
    picker.SetAllowNull(true);
    QTest::keyClick(edit, Qt::Key_Delete);
    QVERIFY(picker.IsNull());

    // Stepping into a blank picker starts from today, not from its placeholder.
    const QDate before = QDate::currentDate();
    // Today is read before and after the key press, so a run across midnight still matches one of
    // the two. The first step lands on today itself, not on the day after.
    QTest::keyClick(edit, Qt::Key_Up);
    const QDate after = QDate::currentDate();
    QVERIFY2(picker.GetDate() == before || picker.GetDate() == after,
             qPrintable(picker.GetDate().toString()));
}

void tst_Controls::pickerTypingCountsWhenFinished_data()
{
    // Where the user starts typing: tabbed in (the first section selected), or clicked into a
    // section, as into a filter's date, where the typed digits replace that section.
    QTest::addColumn<int>("clickedSection"); // -1: reached by Tab
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // From the start the text is shown as typed; a part is edited in place.
    QTest::addColumn<QDate>("date");
    QTest::newRow("tab") << -1 << u"20270305"_qs << u"20270305"_qs << QDate(2027, 3, 5);
    QTest::newRow("click year") << 0 << u"20270305"_qs << u"20270305"_qs << QDate(2027, 3, 5);
    // Only the day is replaced: "05" typed over 21 leaves 2026/12 standing, unlike the year rows,
    // where the eight digits form a whole date.
    QTest::newRow("click day") << 2 << u"05"_qs << u"2026/12/05"_qs << QDate(2026, 12, 5);
}

// Typed text is provisional: until Return the picker keeps its old date and reports nothing, then
// it reports one change however many keys were typed.
void tst_Controls::pickerTypingCountsWhenFinished()
{
    QFETCH(int, clickedSection);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TpzfDateTimePicker picker;
    picker.resize(160, 24);
    picker.SetDate(QDate(2026, 12, 21));
    picker.show();
    picker.activateWindow();
    // Focus takes effect only in an active window, so the focus and typing below have to wait for
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    QDateEdit *edit = dateEditOf(picker);
    QSignalSpy spy(&picker, &TpzfCommonCalendar::changed);
    if (clickedSection < 0) {
        edit->setFocus(Qt::TabFocusReason);
    } else {
        // The middle of the section's digits in "2026/12/21": year 0-3, month 5-6, day 8-9.
        QLineEdit *line = edit->findChild<QLineEdit *>();
        QVERIFY(line);
        // The number of characters to the left of the click. In "2026/12/21", 2 falls between "20"
        // and "26", and 9 between the two digits of the day, so the click is well inside the
        // section and away from the slashes.
        const int middle = clickedSection == 0 ? 2 : clickedSection == 1 ? 6 : 9;
        // The edit writes its text 2 pixels into its contents, aligned left.
        const int x = line->contentsRect().left() + 2
                      + line->fontMetrics().horizontalAdvance(edit->text().left(middle));
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    }
    QTest::keyClicks(edit, typed); // section after section
    QCOMPARE(edit->text(), shown);
    QCOMPARE(picker.GetDate(), QDate(2026, 12, 21));
    QCOMPARE(spy.count(), 0);
    QTest::keyClick(edit, Qt::Key_Return);
    QTEST(picker.GetDate(), "date");
    QCOMPARE(spy.count(), 1);
}

void tst_Controls::pickerTypesWholeDates_data()
{
    QTest::addColumn<int>("start"); // 0: tabbed in, 1: all selected, 2: a blank picker
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown"); // while typing
    QTest::addColumn<QDate>("date");    // invalid: refused
    // The row with month and day in a blank picker has no shown date to borrow a year from, so it
    // expects the current one.
    const int year = QDate::currentDate().year();
    QTest::newRow("dashes") << 0 << u"2099-12-31"_qs << u"2099-12-31"_qs << QDate(2099, 12, 31);
    QTest::newRow("slashes") << 0 << u"2099/12/31"_qs << u"2099/12/31"_qs << QDate(2099, 12, 31);
    QTest::newRow("digits") << 0 << u"20991231"_qs << u"20991231"_qs << QDate(2099, 12, 31);
    QTest::newRow("points, all selected")
        << 1 << u"2099.1.5"_qs << u"2099.1.5"_qs << QDate(2099, 1, 5);
    QTest::newRow("slashes, all selected")
        << 1 << u"2099/12/31"_qs << u"2099/12/31"_qs << QDate(2099, 12, 31);
    QTest::newRow("month and day in the year shown")
        << 0 << u"1/4"_qs << u"1/4"_qs << QDate(2026, 1, 4);
    // Four digits alone are read as a year; month and day come from the date already set,
    // 2026-12-21.
    QTest::newRow("a year alone keeps month and day")
        << 0 << u"2030"_qs << u"2030"_qs << QDate(2030, 12, 21);
    QTest::newRow("blank picker, whole date")
        << 2 << u"2099/12/31"_qs << u"2099/12/31"_qs << QDate(2099, 12, 31);
    QTest::newRow("blank picker, month and day this year")
        << 2 << u"1/4"_qs << u"1/4"_qs << QDate(year, 1, 4);
    // keyClicks sends \b as Backspace: it removes the 3 and the 1 takes its place, giving day 1.
    QTest::newRow("backspace takes back")
        << 0 << u"2099/12/3\b1"_qs << u"2099/12/1"_qs << QDate(2099, 12, 1);
    QTest::newRow("no such day") << 0 << u"2099/2/30"_qs << u"2099/2/30"_qs << QDate();
    QTest::newRow("no such month") << 0 << u"20991301"_qs << u"20991301"_qs << QDate();
    // Six digits are neither a year nor a whole date, so they are refused and not completed by
    // guesswork.
    QTest::newRow("half a date") << 1 << u"209912"_qs << u"209912"_qs << QDate();
    // A valid calendar date, but below the lowest one accepted, so it is refused like a malformed
    // one.
    QTest::newRow("before the first date") << 0 << u"1700-01-01"_qs << u"1700-01-01"_qs << QDate();
}

void tst_Controls::pickerTypesWholeDates()
{
    QFETCH(int, start);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QDate, date);
    // Has to exist before the typing, since a refused date brings up a message box. It returns
    // each box as one string whose parts are separated by "|".
    MsgBoxScript boxes;
    TpzfDateTimePicker picker;
    picker.resize(160, 24);
    if (start != 2)
        picker.SetDate(QDate(2026, 12, 21));
    picker.show();
    picker.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    QDateEdit *edit = dateEditOf(picker);
    QLineEdit *line = edit->findChild<QLineEdit *>();
    edit->setFocus(Qt::TabFocusReason);
    // Tabbing in selects the first section only; this selects the whole text, so the keys replace
    // all of it.
    if (start == 1)
        line->selectAll();
    QTest::keyClicks(edit, keys);
    QCOMPARE(line->text(), shown);
    QTest::keyClick(edit, Qt::Key_Return);
    if (date.isValid()) {
        QCOMPARE(picker.GetDate(), date);
        QVERIFY(boxes.texts().isEmpty());
        return;
    }
    // Refused where it is seen: the date stays as it was, and the user is told.
    QCOMPARE(picker.GetDate(), start == 2 ? QDate() : QDate(2026, 12, 21));
    // The message quotes the text exactly as it stood in the edit, not a corrected form of it.
    QCOMPARE(boxes.texts(), QStringList{u"“%1”不是有效的日期，请输入如 2099-12-31、2099/12/31 "
                                        u"或 20991231 的日期。|提示|48"_qs.arg(shown)});
}

void tst_Controls::pickerCalendarOnBlankPicker()
{
    TpzfDateTimePicker picker;
    picker.resize(160, 24);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QDateEdit *edit = dateEditOf(picker);
    // A date edit with a calendar popup is drawn as an editable combo box, so the style is asked
    // for the arrow of such a box. That keeps the click on the arrow whatever the style or
    // platform.
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxArrow, edit);
    QTest::mouseClick(edit, Qt::LeftButton, {}, arrow.center());
    QCalendarWidget *calendar = edit->calendarWidget();
    // Polls, because the popup may appear only after events have been processed; the same goes for
    // its closing below.
    QTRY_VERIFY(calendar->isVisible());
    // The calendar opens near today, while the picker stays blank until a day is chosen.
    QVERIFY(calendar->selectedDate().year() >= 2024);
    QVERIFY(picker.IsNull());
    // Remembered before the key press: Return accepts the day offered without moving, so the
    // picker has to end up with exactly this one.
    const QDate offered = calendar->selectedDate();
    // The key goes to whichever part of the calendar has the focus, as a real key would, and to
    // the calendar itself if none has.
    QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
    QTRY_VERIFY(!calendar->isVisible());
    QCOMPARE(picker.GetDate(), offered);
}

void tst_Controls::pickerReadOnly()
{
    TpzfDateTimePicker picker;
    // Clearing is allowed here so that only the read-only state can be what stops Delete.
    picker.SetAllowNull(true);
    picker.SetDate(QDate(2026, 12, 21));
    picker.SetReadOnly(true);
    picker.show();
    picker.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    QDateEdit *edit = dateEditOf(picker);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Up);
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, u"20270305"_qs);
    QCOMPARE(edit->text(), u"2026/12/21"_qs);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(picker.GetDate(), QDate(2026, 12, 21));
    picker.SetValue(Variant::null()); // code still sets it
    QVERIFY(picker.IsNull());
}

void tst_Controls::monthCalendar()
{
    TpzfMonthCalendar month;
    month.show();
    QSignalSpy spy(&month, &TpzfCommonCalendar::changed);
    // The calendar's inner view handles the arrow keys, so they are sent there and not to the
    // outer widget.
    QWidget *view = month.calendar()->findChild<QAbstractItemView *>();
    QVERIFY(view);

    month.SetDate(QDate(2026, 12, 21));
    QCOMPARE(month.calendar()->selectedDate(), QDate(2026, 12, 21));
    QCOMPARE(spy.count(), 1);
    view->setFocus();
    // Moving the selection counts at once here, with no Return, unlike text typed into the picker.
    QTest::keyClick(view, Qt::Key_Right); // the user moves to the next day
    QCOMPARE(month.GetDate(), QDate(2026, 12, 22));
    QCOMPARE(spy.count(), 2);

    month.SetValue(Variant::null());
    QVERIFY(month.IsNull());
    // From null, a move in the view brings a date back. Which day it is isn't checked, only that
    // there is one.
    QTest::keyClick(view, Qt::Key_Right);
    QVERIFY(!month.IsNull());

    month.SetDate(QDate(2026, 12, 21));
    month.SetReadOnly(true);
    QTest::keyClick(view, Qt::Key_Right);
    // Both are checked because the view could move its own selection while the control kept its
    // date; read-only has to hold the two together.
    QCOMPARE(month.GetDate(), QDate(2026, 12, 21));
    QCOMPARE(month.calendar()->selectedDate(), QDate(2026, 12, 21));
}

// In these formats the part before ";" is for positive numbers and the part after it for negative
// ones. "," turns on grouping, "0" is a decimal that is always shown and "#" one shown only if
// needed: 1234.5 gives "1,234.5000" with ",0.0000" and "1,234.5" with ",0.####".
void tst_Controls::currencyDisplay_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    const QString nav = u",0.000000000;-,0.000000000"_qs;
    QTest::newRow("virtual NAV") << 9 << nav << 1234.5 << u"1,234.500000000"_qs;
    QTest::newRow("virtual NAV, negative") << 9 << nav << -0.25 << u"-0.250000000"_qs;
    QTest::newRow("quantity, up to 4 decimals")
        << 4 << u",0.####;-,0.####"_qs << 1234.5 << u"1,234.5"_qs;
    QTest::newRow("quantity, whole") << 4 << u",0.####;-,0.####"_qs << 1234.0 << u"1,234"_qs;
    QTest::newRow("share balance, always 4 decimals")
        << 4 << u",0.0000;-,0.0000"_qs << 1234.5 << u"1,234.5000"_qs;
    // 0.125 is an exact tie in binary, so it tells the rounding rules apart: rounding half to even
    // would give 0.12.
    QTest::newRow("rounded half away from zero") << 2 << QString() << 0.125 << u"0.13"_qs;
    // The double nearest to -2.675 lies slightly closer to zero, so rounding the binary value
    // would give -2.67. The expected -2.68 requires rounding the decimal as written.
    QTest::newRow("negative rounded") << 2 << QString() << -2.675 << u"-2.68"_qs;
    QTest::newRow("no format: groups and places")
        << 2 << QString() << 1234567.0 << u"1,234,567.00"_qs;
    QTest::newRow("no decimals") << 0 << QString() << 1234.6 << u"1,235"_qs;
}

void tst_Controls::currencyDisplay()
{
    QFETCH(int, places);
    QFETCH(QString, format);
    QFETCH(double, value);
    TCurrencyEdit edit;
    edit.SetDecimalPlaces(places);
    edit.SetDisplayFormat(format);
    edit.SetValue(value);
    QTEST(edit.text(), "text");
    // What is shown reads back as the number held.
    QCOMPARE(edit.AsDecimal().toString().toDouble(), edit.Value());
}

void tst_Controls::currencyExactAndRange()
{
    TCurrencyEdit edit;
    edit.SetDecimalPlaces(9);
    edit.SetDisplayFormat(u",0.000000000;-,0.000000000"_qs);
    QSignalSpy spy(&edit, &TCurrencyEdit::changed);

    // Held exactly: no binary rounding of a decimal typed or set.
    edit.SetDecimal(Decimal{123456789012345678, 9});
    QCOMPARE(edit.AsDecimal(), (Decimal{123456789012345678, 9}));
    QCOMPARE(edit.text(), u"123,456,789.012345678"_qs);
    // As a double the sum is 0.30000000000000004; rounded to nine places it is 0.3, which equals
    // three tenths with one decimal. Setting 0.3 afterwards is therefore no change.
    edit.SetValue(0.1 + 0.2);
    QCOMPARE(edit.AsDecimal(), (Decimal{3, 1}));
    QCOMPARE(spy.count(), 2);
    edit.SetValue(0.3);
    QCOMPARE(spy.count(), 2); // the same number is no change

    edit.SetMinValue(0);
    edit.SetMaxValue(9999999999.9999);
    // Code that sets a number outside the range gets the nearest limit: -5 becomes 0 and 1e12
    // becomes 9999999999.9999. Typing beyond the range is refused instead.
    edit.SetValue(-5);
    QCOMPARE(edit.Value(), 0.0);
    edit.SetValue(1e12);
    QCOMPARE(edit.text(), u"9,999,999,999.999900000"_qs);
    QCOMPARE(edit.AsDecimal(), (Decimal{99999999999999, 4}));

    // A number beyond what the edit holds exactly loses decimals, not its whole part.
    TCurrencyEdit wide;
    wide.SetDecimalPlaces(9);
    // Eighteen digits with nine more decimals would make 27, beyond a 64-bit integer, so the
    // decimals have to give way.
    wide.SetDecimal(Decimal{999999999999999999, 0});
    QCOMPARE(wide.AsDecimal(), (Decimal{999999999999999999, 0}));

    // Pasted text that is not a number is refused.
    edit.SetValue(12);
    const QString shown = edit.text();
    edit.selectAll();
    edit.insert(u"12x"_qs);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.Value(), 12.0);
}

// A maxValue of 0.0 leaves the edit without a range: such rows accept both 1234567 and -1234.5.
void tst_Controls::currencyTyping_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("whileTyping");
    QTest::addColumn<QString>("finished");
    QTest::addColumn<double>("value");

    const QString nav = u",0.000000000;-,0.000000000"_qs;
    QTest::newRow("groups and decimals follow the typing")
        << 2 << QString() << 0.0 << u"1234567"_qs << u"1,234,567.00"_qs << u"1,234,567.00"_qs
        << 1234567.0;
    QTest::newRow("virtual NAV keeps its format while typed")
        << 9 << nav << 9999999999.9999 << u"2.5"_qs << u"2.500000000"_qs << u"2.500000000"_qs
        << 2.5;
    QTest::newRow("optional decimals are not added")
        << 4 << u",0.####;-,0.####"_qs << 9999999999.9999 << u"1234.5"_qs << u"1,234.5"_qs
        << u"1,234.5"_qs << 1234.5;
    QTest::newRow("letters refused")
        << 2 << QString() << 0.0 << u"12a3"_qs << u"123.00"_qs << u"123.00"_qs << 123.0;
    QTest::newRow("negative where the range allows none")
        << 2 << QString() << 100.0 << u"-5"_qs << u"5.00"_qs << u"5.00"_qs << 5.0;
    QTest::newRow("negative without a range")
        << 2 << QString() << 0.0 << u"-1234.5"_qs << u"-1,234.50"_qs << u"-1,234.50"_qs << -1234.5;
    QTest::newRow("decimals beyond the places refused")
        << 2 << QString() << 0.0 << u"1.239"_qs << u"1.23"_qs << u"1.23"_qs << 1.23;
    // Ten nines fit below the maximum; the eleventh would make 99,999,999,999, so that key is
    // refused and the first ten stay.
    QTest::newRow("beyond the maximum refused")
        << 9 << nav << 9999999999.9999 << u"99999999999"_qs << u"9,999,999,999.000000000"_qs
        << u"9,999,999,999.000000000"_qs << 9999999999.0;
    // The field may stay empty while the user is typing; only Return turns it into 0.00.
    QTest::newRow("empty is zero")
        << 2 << QString() << 0.0 << QString() << QString() << u"0.00"_qs << 0.0;
    QTest::newRow("a lone minus is zero")
        << 2 << QString() << 0.0 << u"-"_qs << u"-"_qs << u"0.00"_qs << 0.0;
}

void tst_Controls::currencyTyping()
{
    QFETCH(int, places);
    QFETCH(QString, format);
    QFETCH(double, maxValue);
    QFETCH(QString, keys);
    MsgBoxScript boxes; // refusals are told (see currencyRefusalSaysWhy)
    TCurrencyEdit edit;
    edit.SetDecimalPlaces(places);
    edit.SetDisplayFormat(format);
    edit.SetMaxValue(maxValue);
    // A start value other than 0 makes the rows that end at zero a change too.
    edit.SetValue(7);
    edit.show();
    edit.setFocus();
    QSignalSpy spy(&edit, &TCurrencyEdit::changed);
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, keys);
    QTEST(edit.text(), "whileTyping");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTEST(edit.text(), "finished");
    QTEST(edit.Value(), "value");
    // Only a lower bound, since the value may change with each key.
    QVERIFY(spy.count() >= 1);
}

void tst_Controls::currencyPointAndFullDecimals()
{
    MsgBoxScript boxes;
    TCurrencyEdit edit;
    edit.SetDecimalPlaces(2);
    edit.SetValue(1234);
    edit.show();
    edit.setFocus();
    // From the very start of "1,234.00", so the point typed next has to travel to the existing one
    // and not split the number there.
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, u".5"_qs); // the point jumps to the decimals; 5 replaces a 0
    QCOMPARE(edit.text(), u"1,234.50"_qs);
    QCOMPARE(edit.Value(), 1234.5);
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_9); // decimals full, nothing to replace
    QCOMPARE(edit.text(), u"1,234.50"_qs);

    // Backspace skips the separator and removes the 1 before it, so "1,234.50" becomes "234.50".
    edit.setCursorPosition(2); // behind the group separator
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), u"234.50"_qs);
    QCOMPARE(edit.Value(), 234.5);

    // The point of a format with decimals is stepped over, not deleted; a deleted decimal
    // leaves the decimals complete.
    edit.setCursorPosition(4); // behind the point
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), u"234.50"_qs);
    QCOMPARE(edit.cursorPosition(), 3);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), u"234.50"_qs);
    QTest::keyClick(&edit, Qt::Key_Delete); // the 5 goes, the decimals stay two
    QCOMPARE(edit.text(), u"234.00"_qs);
    QCOMPARE(edit.Value(), 234.0);
}

void tst_Controls::currencyRefusalSaysWhy_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("boxes");

    const QString nine = u",0.000000000;-,0.000000000"_qs;
    // The letter O, not a zero. The 3 typed before it stays, and the ＊ at the end of the caption
    // is left out of the message.
    QTest::newRow("a letter for a zero")
        << u"金额＊"_qs << 9 << nine << u"3O"_qs << u"3.000000000"_qs
        << QStringList{u"金额只能输入数字，不能输入“O”。|提示|48"_qs};
    QTest::newRow("beyond the maximum")
        << u"虚拟净值＊"_qs << 9 << nine << u"99999999999"_qs << u"9,999,999,999.000000000"_qs
        << QStringList{u"虚拟净值超出范围：只能在 0 至 9,999,999,999.9999 之间。|提示|48"_qs};
    QTest::newRow("a minus where no negative is allowed")
        << u"数量＊"_qs << 4 << u",0.####;-,0.####"_qs << u"-"_qs << u"7"_qs
        << QStringList{u"数量超出范围：只能在 0 至 9,999,999,999.9999 之间。|提示|48"_qs};
    // The digits 2 to 5 fill the four places; only the 6 is refused, with a single message.
    QTest::newRow("more decimals than kept")
        << u"份额余额"_qs << 4 << u",0.0000;-,0.0000"_qs << u"1.23456"_qs << u"1.2345"_qs
        << QStringList{u"份额余额最多输入 4 位小数。|提示|48"_qs};
    QTest::newRow("a number typed says nothing")
        << u"金额＊"_qs << 9 << nine << u"30000.5"_qs << u"30,000.500000000"_qs << QStringList();
    // Without a caption the message calls the field 数值.
    QTest::newRow("no caption") << QString() << 2 << QString() << u"1+"_qs << u"1.00"_qs
                                << QStringList{u"数值只能输入数字，不能输入“+”。|提示|48"_qs};
}

void tst_Controls::currencyRefusalSaysWhy()
{
    QFETCH(QString, caption);
    QFETCH(int, places);
    QFETCH(QString, format);
    QFETCH(QString, keys);
    MsgBoxScript boxes;
    TCurrencyEdit edit;
    edit.SetFieldCaption(caption);
    edit.SetDecimalPlaces(places);
    edit.SetDisplayFormat(format);
    edit.SetMinValue(0);
    edit.SetMaxValue(9999999999.9999);
    edit.SetValue(7);
    edit.show();
    edit.setFocus();
    edit.selectAll();
    // The other rows start from an emptied field. The minus has to meet the selected 7, to show
    // that a refused key doesn't delete the selection it would have replaced.
    if (keys != u"-"_qs) // a minus typed over the selection
        QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, keys);
    // The field keeps what it had when the key was refused; nothing typed becomes another
    // number without a word.
    QTEST(edit.text(), "shown");
    QTEST(boxes.texts(), "boxes");
}

// A paste is taken or refused as a whole: no digits are picked out of "3O,000.5x", and the message
// quotes the full text.
void tst_Controls::currencyRefusedPaste()
{
    MsgBoxScript boxes;
    TCurrencyEdit edit;
    edit.SetFieldCaption(u"金额＊"_qs);
    edit.SetDecimalPlaces(9);
    edit.SetDisplayFormat(u",0.000000000;-,0.000000000"_qs);
    edit.SetMinValue(0);
    edit.SetMaxValue(9999999999.9999);
    edit.SetValue(12);
    edit.show();
    edit.setFocus();
    edit.selectAll();
    QGuiApplication::clipboard()->setText(u"3O,000.5x"_qs);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.text(), u"12.000000000"_qs);
    QCOMPARE(edit.Value(), 12.0);
    QCOMPARE(boxes.texts(), QStringList{u"金额只能输入数字，不能输入“3O,000.5x”。|提示|48"_qs});

    // Forgets the first refusal, so that the last check sees only the second paste. Group
    // separators in pasted text are accepted: "30,000.5" gives 30000.5.
    boxes.clear();
    edit.selectAll();
    QGuiApplication::clipboard()->setText(u"30,000.5"_qs);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.Value(), 30000.5);
    QVERIFY(boxes.texts().isEmpty());
}

// Supplies main() with the application object that the widgets need. The .moc file has to be
// included after it because the Q_OBJECT class is declared in a .cpp file; without it the
// meta-object code would be undefined at link time.
QTEST_MAIN(tst_Controls)
#include "tst_controls.moc"
