/*
 * Sends real mouse presses to the grid of a list frame in multi-select mode and checks the ticks,
 * the anchor and the current record. The main test is a table: each row names a place, a record, a
 * button and the modifier keys, and the test turns the place into a point of the grid. Every case
 * starts with record 1 ticked and no anchor, as init and the load leave it. A second test repeats
 * the presses with frozen columns, where another widget receives them.
 */
#include "framefixture.h"

#include <QMainWindow>
#include <QTest>

// Real presses on the grid of a list frame in multi-select mode: where the press lands decides
// which tick rule applies.
class tst_ListFrameMouse : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void presses_data();
    void presses();
    void frozenTickColumn();

private:
    QMainWindow *window = nullptr;
    SampleFrame *frame = nullptr;
};

void tst_ListFrameMouse::init()
{
    window = new QMainWindow;
    frame = showFrame(window);
    QVERIFY(frame);
    frame->load(tenRows());
    frame->ApplyMultiSelect(true); // ticks record 1
}

void tst_ListFrameMouse::cleanup()
{
    delete window;
    window = nullptr;
}

// An anchor of -1 means none is set, as after presses on the tick column. recNo 0 marks a press
// that hits no record.
void tst_ListFrameMouse::presses_data()
{
    QTest::addColumn<QString>("where"); // tick, cell, indicator, title, below
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<int>("anchor");
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("plain click on a cell") << "cell" << 4 << left << 0 << QList<int>{4} << 4;
    QTest::newRow("ctrl-click on a cell") << "cell" << 4 << left << ctrl << QList<int>{1, 4} << 4;
    // With no anchor there is no range to tick: the ticks stay as they were and the pressed record
    // becomes the anchor for the next Shift-click.
    QTest::newRow("shift-click without anchor")
        << "cell" << 4 << left << shift << QList<int>{1} << 4;
    QTest::newRow("tick column toggles") << "tick" << 4 << left << 0 << QList<int>{1, 4} << -1;
    // Record 1 is already ticked, so the toggle clears it and leaves an empty list.
    QTest::newRow("tick column with shift still toggles")
        << "tick" << 1 << left << shift << QList<int>{} << -1;
    QTest::newRow("right click on the tick column")
        << "tick" << 3 << right << 0 << QList<int>{1, 3} << -1;
    // The right button leaves ticks and anchor alone on a cell, yet the pressed record still
    // becomes current.
    QTest::newRow("right click on a cell") << "cell" << 3 << right << 0 << QList<int>{1} << -1;
    QTest::newRow("plain click on the indicator")
        << "indicator" << 5 << left << 0 << QList<int>{5} << 5;
    QTest::newRow("ctrl-click on the indicator")
        << "indicator" << 5 << left << ctrl << QList<int>{1, 5} << 5;
    QTest::newRow("title row") << "title" << 0 << left << 0 << QList<int>{1} << -1;
    QTest::newRow("below the records") << "below" << 0 << left << ctrl << QList<int>{1} << -1;
}

void tst_ListFrameMouse::presses()
{
    QFETCH(QString, where);
    QFETCH(int, recNo);
    QFETCH(int, button);
    QFETCH(int, keys);
    QFETCH(QList<int>, ticked);
    QFETCH(int, anchor);
    TDBGridEh *grid = frame->DBGridEh1;
    // The expected lists count on record 1 being ticked after this load too.
    frame->load(makeIds({1, 2, 3, 4, 5, 6})); // fewer rows than fit: room below the last
    const int code = columnOf(*frame, QStringLiteral("vc_code"));
    QPoint at;
    if (where == u"tick")
        at = grid->CellRect(0, recNo).center();
    else if (where == u"cell")
        at = grid->CellRect(code, recNo).center();
    else if (where == u"indicator")
        at = grid->IndicatorRect(recNo).center();
    else if (where == u"title")
        at = grid->TitleRect(code).center();
    else
        at = grid->CellRect(code, 6).center() + QPoint(0, 3 * grid->RowHeight());
    clickAt(grid, at, Qt::MouseButton(button), Qt::KeyboardModifiers(keys));
    QCOMPARE(tickedIds(*frame), ticked);
    QCOMPARE(frame->AnchorRecNo(), anchor);
    // The ids run from 1 to 6 in order, so an id can be compared with a record number.
    if (recNo > 0)
        QCOMPARE(frame->currentId(), recNo);
}

void tst_ListFrameMouse::frozenTickColumn()
{
    // With frozen columns the tick column lies on the overlay: presses there tick too.
    TDBGridEh *grid = frame->DBGridEh1;
    // Multi-select goes off first so that the 1 freezes an ordinary column; turning it on again
    // adds the tick column to the frozen ones, which makes 2.
    frame->ApplyMultiSelect(false);
    grid->setFrozenCols(1);
    frame->ApplyMultiSelect(true);
    QCOMPARE(grid->FrozenCols(), 2);
    QVERIFY(grid->FrozenView()->isVisible());
    const QPoint at = grid->CellRect(0, 7).center();
    // childAt gives the innermost widget at the point; its parent being the frozen view proves
    // that the press lands on the overlay.
    QCOMPARE(grid->childAt(at)->parentWidget(), grid->FrozenView());
    clickAt(grid, at);
    QCOMPARE(tickedIds(*frame), (QList<int>{1, 7}));
    // Ctrl adds record 5 to 1 and 7 and makes it the anchor. The Shift-click on 8 then replaces
    // the ticks with the range 5 to 8, so 1 drops out.
    clickAt(grid, grid->CellRect(2, 5).center(), Qt::LeftButton, Qt::ControlModifier);
    clickAt(grid, grid->CellRect(2, 8).center(), Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(tickedIds(*frame), (QList<int>{5, 6, 7, 8}));
}

QTEST_MAIN(tst_ListFrameMouse)
#include "tst_listframemouse.moc"
