/*
 * Drives the tick selection of a list frame by calling its press, select-all, refresh and edit
 * methods directly, with no grid on screen. The tests set the key field, load records with known
 * ids and switch multi-selection on, which ticks the current record of a filled list. They then
 * compare the ticked ids, and often the anchor row or the current id, with fixed lists. Those
 * lists are compared in order, so they pin down the sequence of ticks as well as their set.
 */
#include "listfixture.h"

#include <QTest>

namespace {

// Presses on a list of ten records whose ids equal their row numbers, written as a script:
// "P4" plain click on row 4, "C6" Ctrl-click, "S3" Shift-click, "CS3" Ctrl+Shift, "CA3"
// Ctrl+Alt, "T2" left click on the tick column, "RT2" right click on the tick column, "R5"
// right click on another column, "I4" plain click on the indicator, "IC4" Ctrl-click on it.
void press(TListFrameCore &frame, TADODataSet &ds, const QString &step)
{
    QString s = step;
    TPressedColumn column = TPressedColumn::Other;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers keys;
    // The prefixes are read in a fixed order, I, then R, then the other letters: "RT2" is a right
    // press on the tick column, while "TR2" would stop at the R as a bad step.
    if (s.startsWith(u'I')) {
        column = TPressedColumn::None;
        s.remove(0, 1);
    }
    if (s.startsWith(u'R')) {
        button = Qt::RightButton;
        s.remove(0, 1);
    }
    // Letters add up until the first digit, so "CS3" gives Ctrl and Shift and leaves "3" as the
    // row. An unknown letter aborts the run, so a typing mistake cannot pass as a plain click.
    while (!s.isEmpty() && !s.front().isDigit()) {
        const QChar c = s.front();
        if (c == u'T')
            column = TPressedColumn::TickColumn;
        else if (c == u'C')
            keys |= Qt::ControlModifier;
        else if (c == u'S')
            keys |= Qt::ShiftModifier;
        else if (c == u'A')
            keys |= Qt::AltModifier;
        else if (c != u'P')
            qFatal("bad press step");
        s.remove(0, 1);
    }
    ds.setRecNo(s.toInt()); // the grid makes the pressed row current first
    frame.GridMousePress(column, button, keys);
}

} // namespace

class tst_ListSelection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test fills the table from the slot ending in _data and runs the slot of the same name
    // once for each row.
    void presses_data();
    void presses();
    void switchingTicksTheCurrentRecord();
    void switchingOnAnEmptyList();
    void refusedRecords();
    void selectAllLeavesTheCursor();
    void pruneAfterReload();
    void editUsesTheFirstTickedRecord();
};

// Every script starts with record 1 ticked and no anchor, because presses() switches the mode on
// while row 1 is current. That is why a single "C6" ends with 1 and 6.
void tst_ListSelection::presses_data()
{
    QTest::addColumn<bool>("toggleOnPlain");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<int>("anchor");
    // C2 makes the ticks 1 and 2, then P4 drops both and leaves 4 as the only tick and the anchor.
    QTest::newRow("plain click replaces") << false << "C2 P4" << QList<int>{4} << 4;
    QTest::newRow("plain click adds with MultiSelectEx")
        << true << "C2 P4" << QList<int>{1, 2, 4} << 4;
    // The second press on row 4 takes its tick away but leaves the anchor there.
    QTest::newRow("second plain click unticks with MultiSelectEx")
        << true << "C2 P4 P4" << QList<int>{1, 2} << 4;
    QTest::newRow("ctrl toggles and anchors") << false << "C6" << QList<int>{1, 6} << 6;
    // The range 3 to 6 replaces the earlier ticks, so 1 goes, and it is listed upwards although it
    // was drawn from 6 to 3.
    QTest::newRow("shift ticks from the anchor") << false << "C6 S3" << QList<int>{3, 4, 5, 6} << 6;
    // S8 is measured from the anchor 6 and not from the last press on 3, so 3, 4 and 5 lose their
    // ticks.
    QTest::newRow("anchor stays for the next range")
        << false << "C6 S3 S8" << QList<int>{6, 7, 8} << 6;
    QTest::newRow("shift without anchor only anchors") << false << "S5" << QList<int>{1} << 5;
    QTest::newRow("ctrl+shift is a range") << false << "C6 CS3" << QList<int>{3, 4, 5, 6} << 6;
    QTest::newRow("ctrl+alt is a plain click") << false << "C2 CA4" << QList<int>{4} << 4;
    // The new tick goes to the end of the list, after 3, and the anchor from C3 stays.
    QTest::newRow("right click on the tick column toggles")
        << false << "C3 RT2" << QList<int>{1, 3, 2} << 3;
    // T5 ticks row 5 without anchoring it, so S6 covers 3 to 6 and not just 5 to 6.
    QTest::newRow("tick column keeps the anchor")
        << false << "C3 T5 S6" << QList<int>{3, 4, 5, 6} << 3;
    // An anchor of -1 means there is none; the ticks stay as they were.
    QTest::newRow("right click elsewhere clears the anchor")
        << false << "C3 R5" << QList<int>{1, 3} << -1;
    QTest::newRow("indicator plain click") << false << "C2 I4" << QList<int>{4} << 4;
    QTest::newRow("indicator ctrl-click") << false << "IC4" << QList<int>{1, 4} << 4;
    QTest::newRow("ctrl-click on a ticked row unticks") << false << "C1" << QList<int>{} << 1;
}

void tst_ListSelection::presses()
{
    QFETCH(bool, toggleOnPlain);
    QFETCH(QString, script);
    QFETCH(QList<int>, ticked);
    QFETCH(int, anchor);
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    frame.SetMultiSelectEx(toggleOnPlain);
    frame.ApplyMultiSelect(true);
    for (const QString &step : script.split(u' '))
        press(frame, frame.dataSet, step);
    QCOMPARE(tickedIds(frame), ticked);
    QCOMPARE(frame.AnchorRecNo(), anchor);
}

// Row 3 is made current first, to tell ticking the current record from ticking the first one.
// Switching on sets no anchor, and switching off leaves SelectedIDs() null.
void tst_ListSelection::switchingTicksTheCurrentRecord()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3}));
    frame.dataSet.setRecNo(3);
    frame.ApplyMultiSelect(true);
    QCOMPARE(tickedIds(frame), QList<int>{3});
    QCOMPARE(frame.AnchorRecNo(), -1);
    frame.ApplyMultiSelect(false);
    QVERIFY(!frame.MultiSelect());
    QVERIFY(!frame.SelectedIDs());
}

// The mode goes on even with nothing to tick, and a press on the tick column then returns false.
void tst_ListSelection::switchingOnAnEmptyList()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({}));
    frame.ApplyMultiSelect(true);
    QVERIFY(frame.MultiSelect());
    QCOMPARE(tickedIds(frame), QList<int>{});
    QVERIFY(!frame.GridMousePress(TPressedColumn::TickColumn, Qt::LeftButton, {}));
}

// The handler accepts odd ids only. It is set after the mode went on, so record 1 is ticked
// already.
void tst_ListSelection::refusedRecords()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeRows({{1, "a", 0, 1}, {2, "b", 0, 2}, {3, "c", 0, 1}, {4, "d", 0, 2}}));
    frame.ApplyMultiSelect(true);
    // Records confirmed already (state 2) may not be ticked.
    frame.OnCanSelect = [](const Variant &id, bool &canSelect) { canSelect = id.toInt() % 2 == 1; };
    // One tick is enough to make this click clear the list; it does not complete a partial
    // selection.
    frame.SelectAllClick(); // record 1 is ticked: unticks it
    QCOMPARE(tickedIds(frame), QList<int>{});
    frame.SelectAllClick();
    QCOMPARE(tickedIds(frame), (QList<int>{1, 3}));
    frame.dataSet.setRecNo(2);
    QVERIFY(!frame.GridMousePress(TPressedColumn::TickColumn, Qt::LeftButton, {}));
    QCOMPARE(tickedIds(frame), (QList<int>{1, 3}));
    frame.dataSet.setRecNo(4);
    // With no anchor yet, a Shift-click only anchors, and a refused record such as 4 can still be
    // the anchor.
    frame.GridMousePress(TPressedColumn::Other, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(frame.AnchorRecNo(), 4);
    frame.dataSet.setRecNo(1);
    // The range runs over rows 1 to 4 and passes over 2 and 4, which the handler refuses.
    frame.GridMousePress(TPressedColumn::Other, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(tickedIds(frame), (QList<int>{1, 3}));
}

// Sorted, the ids run 1, 3, 5, 9, so row 3 is record 5 and is ticked first. The first select-all
// clears it and the second ticks everything in sorted order, not in the loaded order 5, 3, 9, 1.
void tst_ListSelection::selectAllLeavesTheCursor()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({5, 3, 9, 1}));
    frame.dataSet.setSort(QStringLiteral("l_id"));
    frame.dataSet.setRecNo(3);
    frame.ApplyMultiSelect(true);
    frame.SelectAllClick();
    frame.SelectAllClick();
    // In the list's order, and the user is still on record 5.
    QCOMPARE(tickedIds(frame), (QList<int>{1, 3, 5, 9}));
    QCOMPARE(frame.currentId(), 5);
    QCOMPARE(frame.AnchorRecNo(), -1);
}

void tst_ListSelection::pruneAfterReload()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3, 4, 5, 6}));
    frame.ApplyMultiSelect(true);
    for (const char *step : {"C2", "C6", "C4"})
        press(frame, frame.dataSet, QString::fromLatin1(step));
    QCOMPARE(tickedIds(frame), (QList<int>{1, 2, 6, 4}));
    frame.dataSet.setRecNo(3);

    // Record 4 is gone and record 1 may no longer be ticked; the current record (3) moved.
    frame.OnCanSelect = [](const Variant &id, bool &canSelect) { canSelect = id.toInt() != 1; };
    // Of the ticks 1, 2, 6 and 4 only 2 and 6 remain. They keep their ticking order, although 6
    // now comes before 2 in the list.
    frame.pending.push_back(makeIds({6, 5, 3, 2, 1}));
    frame.RefreshList();
    QCOMPARE(tickedIds(frame), (QList<int>{2, 6}));
    QCOMPARE(frame.currentId(), 3);

    // Nothing ticked survives: the current record is ticked. The record the user was on is
    // gone, so the list shows its first record, whatever pruning looked at.
    frame.OnCanSelect = nullptr;
    frame.pending.push_back(makeIds({7, 8, 2}));
    frame.dataSet.setRecNo(3); // record 3
    frame.RefreshList();
    QCOMPARE(frame.currentId(), 7);
    QCOMPARE(tickedIds(frame), QList<int>{2});
    // Records 7 and 2 are both gone, so the list falls back to its first record, 8, and that one
    // gets the tick.
    frame.pending.push_back(makeIds({8, 9}));
    frame.RefreshList();
    QCOMPARE(tickedIds(frame), QList<int>{8});
}

// P5 leaves only 5 ticked and C2 appends 2, with the cursor now on 2. The edit must get 5, the
// earliest tick, which is neither the current record nor the lowest id.
void tst_ListSelection::editUsesTheFirstTickedRecord()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1, 2, 3, 4, 5, 6}));
    frame.ApplyMultiSelect(true);
    press(frame, frame.dataSet, QStringLiteral("P5"));
    press(frame, frame.dataSet, QStringLiteral("C2"));
    QList<int> edited;
    frame.OnEditNode = [&](const Variant &id) {
        edited << int(id.toInt());
        return false;
    };
    frame.acEditExecute();
    QCOMPARE(edited, QList<int>{5});
}

// Runs without a GUI application object, so nothing in these tests may create a widget.
QTEST_GUILESS_MAIN(tst_ListSelection)
#include "tst_listselection.moc"
