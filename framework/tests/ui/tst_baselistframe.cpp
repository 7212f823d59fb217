/*
 * Runs a list frame (grid, actions, popup menu, status line) through its behaviour on a real
 * window, using simulated keys, clicks and drops. QtTest calls init before a test and cleanup
 * after it, so a test starts from a new frame loaded with ten records, and switches made in one
 * test don't reach the next. Tests then follow one path: switch a mode or set a handler on the
 * frame, act on the grid or an action, and read the result from the data set, the ticked ids, the
 * menu or the painted pixels. Many expectations depend on the fixture's data, where record number
 * and id are both 1 to 10.
 */
#include "framefixture.h"
#include "platform/ui/screenmetrics.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

// QtTest finds the tests through the meta-object, so a test must be a private slot to run. A slot
// ending in _data isn't a test: it fills the table for the slot of the same name, which then runs
// once per row, with init and cleanup around each of those runs.
class tst_BaseListFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void actions_data();
    void actions();
    void components();
    void popupMenu();
    void viewHandlerMakesOpenTheDefault();
    void actionEnabling();
    void verificationColumns();
    void verificationActions();
    void multiSelectColumn();
    void titleClickTicksAll();
    void keyboardTicks_data();
    void keyboardTicks();
    void foundRowShowsInMultiSelect();
    void doubleClick();
    void sortingByTitle();
    void copyingCells();
    void rowColoursOnScreen();
    void columnMenu();
    void waitCursorAndFailures();
    void frontFrameOwnsTheShortcuts();
    void closeClosesTheWindow();
    void importFromFilesAndDrops();

private:
    // Created in init and deleted in cleanup. The window owns what is placed inside it, so
    // deleting it is the only teardown needed.
    QMainWindow *window = nullptr;
    SampleFrame *frame = nullptr;
};

// A failed check in init makes QtTest skip the test body, so the tests can use the frame without
// testing the pointer again. Loading counts as one refresh, which is why later tests start from a
// refreshCount of 1.
void tst_BaseListFrame::init()
{
    window = new QMainWindow;
    frame = showFrame(window);
    QVERIFY(frame);
    frame->load(tenRows());
}

void tst_BaseListFrame::cleanup()
{
    delete window;
    window = nullptr;
}

// The values in a row must follow the order and types of the columns declared here, because QFETCH
// looks them up by name and insists on the same type. Plain string literals are stored as QString
// in a QString column. An empty QKeySequence means the action has no shortcut.
void tst_BaseListFrame::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("acAdd") << "acAdd"
                           << "新建" << 2 << QKeySequence(Qt::Key_Insert) << true << true;
    // Hidden actions are disabled too, whatever their update handler says.
    QTest::newRow("acOpen") << "acOpen"
                            << "查看" << 19 << QKeySequence(Qt::Key_Return) << false << false;
    QTest::newRow("acEdit") << "acEdit"
                            << "编辑" << 3 << QKeySequence() << true << true;
    QTest::newRow("acDel") << "acDel"
                           << "删除" << 4 << QKeySequence(Qt::Key_Delete) << true << true;
    QTest::newRow("acUndo") << "acUndo"
                            << "撤销" << 6 << QKeySequence() << false << false;
    QTest::newRow("acVerify") << "acVerify"
                              << "复核" << 25 << QKeySequence() << false << false;
    QTest::newRow("acUnVerify") << "acUnVerify"
                                << "取消复核" << 29 << QKeySequence() << false << false;
    QTest::newRow("acRefresh") << "acRefresh"
                               << "刷新" << 11 << QKeySequence(Qt::Key_F5) << true << true;
    QTest::newRow("acFind") << "acFind"
                            << "查找" << 21 << QKeySequence(Qt::CTRL | Qt::Key_F) << true << true;
    QTest::newRow("acClose") << "acClose"
                             << "关闭" << 12 << QKeySequence() << true << true;
    // Shown once the frame is given an import (importFromFilesAndDrops).
    QTest::newRow("acImport") << "acImport"
                              << "导入" << 23 << QKeySequence() << false << false;
}

// Visibility is read as the frame was built, but the enabled state only after UpdateActions, since
// that is what works it out from the loaded records. Without the call the result would depend on
// whether an idle update had already run.
void tst_BaseListFrame::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    auto *action = frame->findChild<TAction *>(name);
    QVERIFY(action);
    QCOMPARE(action->parent(), frame->ActionList1);
    QCOMPARE(action->Owner(), frame);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->Hint(), caption);
    QCOMPARE(action->ImageIndex(), icon);
    QVERIFY(!action->icon().isNull());
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isVisible(), visible);
    frame->UpdateActions();
    QCOMPARE(action->isEnabled(), enabled);
}

// Lookup by object name has to give the same objects as the frame's members, so code that finds
// components by name and code that uses the members work on one set.
void tst_BaseListFrame::components()
{
    QCOMPARE(frame->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1")), frame->DBGridEh1);
    QCOMPARE(frame->findChild<TDataSource *>(QStringLiteral("dsData")), frame->dsData);
    QCOMPARE(frame->findChild<TActionList *>(QStringLiteral("ActionList1")), frame->ActionList1);
    QCOMPARE(frame->findChild<QMenu *>(QStringLiteral("PopupMenu1")), frame->PopupMenu1);
    QCOMPARE(frame->findChild<TImageList *>(QStringLiteral("ImageList")), frame->ImageList);
    QCOMPARE(frame->ImageList->Size(), 16);
    QCOMPARE(frame->DBGridEh1->DataSource(), frame->dsData);
    QCOMPARE(frame->dsData->dataSet(), &frame->dataSet);
    QCOMPARE(frame->DBGridEh1->PopupMenu(), frame->PopupMenu1);
    // Sizes are designed for 96 dots per inch and scaled: 18 stays 18 at 96 and becomes 27 at 144.
    QCOMPARE(frame->DBGridEh1->RowHeight(), ScreenPixelsPerInch() * 18 / 96);
    // The grid fills the frame above its status line.
    QCOMPARE(frame->DBGridEh1->geometry().width(), frame->width());
    // QRect::bottom() is top + height - 1, the last row inside the rectangle, so one is added to
    // reach the first row of the status line. The next check needs no such step, as both sides are
    // last rows.
    QCOMPARE(frame->DBGridEh1->geometry().bottom() + 1, frame->StatusLine->geometry().top());
    QCOMPARE(frame->StatusLine->geometry().bottom(), frame->rect().bottom());
    // Every column made by FindColumn has its title centred.
    QCOMPARE(frame->DBGridEh1->Column(0)->TitleAlignment(), Qt::AlignHCenter);
    QCOMPARE(frame->property("LookField").toString(), QStringLiteral("l_id"));
    QCOMPARE(frame->property("FindEnabled").toBool(), true);
    // setProperty returns true only for a property declared with Q_PROPERTY; for an unknown name
    // it would add a dynamic property and return false. The check therefore proves the
    // declaration, and the next line proves that the setter reached the frame.
    QVERIFY(frame->setProperty("MultiSelect", true));
    QVERIFY(frame->MultiSelect());
}

// The order of names is the order on screen. With open, verify and unverify all hidden, the first
// separator has nothing above it to divide and must be hidden too. Edit is the default item as
// long as there is no view handler.
void tst_BaseListFrame::popupMenu()
{
    QStringList names;
    for (QAction *item : frame->PopupMenu1->actions())
        names << item->objectName();
    QCOMPARE(names,
             (QStringList{"NacOpen", "NacVerify", "NacUnVerify", "Nac_Sep1", "NacAdd", "NacEdit",
                          "NacDel", "NacUndo", "Nac_Sep2", "NacRefresh", "NacFind", "NacImport"}));
    QVERIFY(frame->Nac_Sep1->isSeparator());
    QVERIFY(!frame->Nac_Sep1->isVisible());
    QVERIFY(frame->Nac_Sep2->isVisible());
    QCOMPARE(frame->NacEdit->Action(), frame->acEdit);
    QCOMPARE(frame->NacEdit->text(), QStringLiteral("编辑"));
    QCOMPARE(frame->PopupMenu1->defaultAction(), frame->NacEdit);
    QVERIFY(!frame->NacOpen->isVisible());
    // A business frame renames its add action; the menu and the hint follow.
    frame->acAdd->setText(QStringLiteral("确认"));
    frame->acAdd->setImageIndex(5);
    QCOMPARE(frame->NacAdd->text(), QStringLiteral("确认"));
    QCOMPARE(frame->acAdd->Hint(), QStringLiteral("确认"));
    QCOMPARE(frame->NacAdd->toolTip(), QStringLiteral("确认"));
    // Up to here the hint equalled the caption and changed along with it. Once it has a text of
    // its own, a caption change must leave it alone; the trailing space below makes the new
    // caption differ, so that the setter has a real change to handle.
    frame->acAdd->setHint(QStringLiteral("确认所选记录"));
    frame->acAdd->setText(QStringLiteral("确认 "));
    QCOMPARE(frame->acAdd->Hint(), QStringLiteral("确认所选记录"));
}

// Assigning the handler is enough: the action, its menu item, the separator and the default item
// change with no further call. Clearing the handler doesn't undo this, so the open action stays
// visible and the default.
void tst_BaseListFrame::viewHandlerMakesOpenTheDefault()
{
    frame->OnOpenNode = [](const Variant &) { return false; };
    QVERIFY(frame->acOpen->isVisible());
    QVERIFY(frame->NacOpen->isVisible());
    QVERIFY(frame->Nac_Sep1->isVisible());
    QCOMPARE(frame->PopupMenu1->defaultAction(), frame->NacOpen);
    frame->OnOpenNode = nullptr;
    QVERIFY(frame->acOpen->isVisible());
    QCOMPARE(frame->PopupMenu1->defaultAction(), frame->NacOpen);
}

// Follows the enabled states through ticks, switches and an empty list. In multi-select mode edit
// and delete depend on ticked records, not on the current one, so they go off with nothing ticked
// while find stays on. An empty list leaves refresh as the way to get records.
void tst_BaseListFrame::actionEnabling()
{
    frame->UpdateActions();
    QVERIFY(frame->acEdit->isEnabled());
    QVERIFY(frame->acFind->isEnabled());
    frame->ApplyMultiSelect(true);
    frame->SelectAllClick(); // unticks the current record
    frame->UpdateActions();
    QVERIFY(!frame->acEdit->isEnabled());
    QVERIFY(!frame->acDel->isEnabled());
    QVERIFY(frame->acFind->isEnabled());
    frame->ApplyMultiSelect(false);
    frame->SetFindEnabled(false);
    QVERIFY(!frame->FindEnabled());
    frame->UpdateActions();
    QVERIFY(!frame->acFind->isEnabled());
    frame->SetFindEnabled(true);
    frame->load(makeIds({}));
    frame->UpdateActions();
    QVERIFY(!frame->acEdit->isEnabled());
    QVERIFY(!frame->acFind->isEnabled());
    QVERIFY(frame->acRefresh->isEnabled());
    // The idle update runs by itself whenever the user interface waits for input.
    frame->load(tenRows());
    // Still the state computed for the empty list: loading records doesn't recompute it. The check
    // fails if something updates the actions earlier, and it is what gives the check after the
    // wait its meaning.
    QVERIFY(!frame->acEdit->isEnabled());
    // aboutToBlock is emitted when the event loop has nothing left to do and is about to sleep.
    // Waiting for it spins the loop until that moment, so the test needs no call to UpdateActions.
    QSignalSpy idle(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock);
    QVERIFY(idle.wait());
    QVERIFY(frame->acEdit->isEnabled());
}

// Switching verification on adds a state column in front and a checker column at the end, and
// makes sure there is a maker column. The lookups use both upper and lower case for the same
// fields, so matching must ignore case.
void tst_BaseListFrame::verificationColumns()
{
    TDBGridEh *grid = frame->DBGridEh1;
    // A business frame's own maker column is reused, not doubled.
    frame->ApplyColumnSpec(frame->FindColumn(QStringLiteral("vc_maker"), true),
                           QStringLiteral("width=60;title=修改人"));
    const int before = grid->ColumnCount();
    grid->setFrozenCols(3);
    // Called twice on purpose: the second call must change nothing. The count grows by 2, not 3,
    // because the maker column was there already. The frozen count goes from 3 to 4, so that the
    // columns frozen before stay frozen behind the new first one.
    frame->ApplyVerifyEnabled(true);
    frame->ApplyVerifyEnabled(true);
    QCOMPARE(grid->ColumnCount(), before + 2);
    QCOMPARE(grid->FrozenCols(), 4);
    QCOMPARE(columnOf(*frame, QStringLiteral("L_XGBZ")), 0);
    QCOMPARE(grid->Column(0)->TitleCaption(), QStringLiteral("状态"));
    QCOMPARE(grid->Column(0)->Width(), 30 * ScreenPixelsPerInch() / 96);
    QCOMPARE(columnOf(*frame, QStringLiteral("vc_fhr")), grid->ColumnCount() - 1);
    QCOMPARE(grid->Column(grid->ColumnCount() - 1)->TitleCaption(), QStringLiteral("复核人"));
    // The state column shows its codes as words.
    QCOMPARE(grid->Column(0)->DisplayText(3), QStringLiteral("修改"));

    // The tick column goes in front of the state column, which moves to index 1, and the frozen
    // count grows again, from 4 to 5.
    frame->ApplyMultiSelect(true);
    QCOMPARE(columnOf(*frame, QStringLiteral("_Select")), 0);
    QCOMPARE(columnOf(*frame, QStringLiteral("L_XGBZ")), 1);
    QCOMPARE(grid->FrozenCols(), 5);

    // An empty set of modes switches verification off altogether. The maker column goes as well,
    // although it was there before the mode. One frozen column is given back, 5 to 4, which leaves
    // the tick column and the original three.
    frame->ApplyVerifyModes(TVerifyModes());
    QVERIFY(!frame->VerifyEnabled());
    QCOMPARE(columnOf(*frame, QStringLiteral("L_XGBZ")), -1);
    QCOMPARE(columnOf(*frame, QStringLiteral("VC_MAKER")), -1);
    QCOMPARE(columnOf(*frame, QStringLiteral("VC_FHR")), -1);
    QCOMPARE(grid->FrozenCols(), 4);

    // With nothing frozen the count must stay 0. Raising it to 1 would freeze the state column in
    // a grid that scrolls as a whole.
    SampleFrame unfrozen;
    unfrozen.ApplyVerifyEnabled(true);
    QCOMPARE(unfrozen.DBGridEh1->FrozenCols(), 0);
    QCOMPARE(columnOf(unfrozen, QStringLiteral("l_xgbz")), 0);
}

// Switching verification on shows verify and undo but not unverify. Setting the modes replaces the
// earlier set instead of adding to it, so undo disappears when only unverify is asked for.
void tst_BaseListFrame::verificationActions()
{
    frame->ApplyVerifyEnabled(true);
    QVERIFY(frame->acVerify->isVisible());
    QVERIFY(frame->acUndo->isVisible());
    QVERIFY(!frame->acUnVerify->isVisible());
    QVERIFY(frame->NacVerify->isVisible());
    frame->UpdateActions();
    QVERIFY(!frame->acVerify->isEnabled()); // the host enables them through its handlers
    frame->ApplyVerifyModes(vmUnVerify);
    QVERIFY(!frame->acUndo->isVisible());
    QVERIFY(frame->acUnVerify->isVisible());
    frame->ApplyVerifyEnabled(false);
    QVERIFY(!frame->acVerify->isVisible());
    QVERIFY(!frame->acUnVerify->isVisible());
}

// Switching the mode on and off must leave the grid as it was: the frozen count goes 3, 4, 3, the
// tick column disappears and the frame's own mouse and title handlers are taken off. As with the
// state column, a frozen count of 0 stays 0.
void tst_BaseListFrame::multiSelectColumn()
{
    TDBGridEh *grid = frame->DBGridEh1;
    grid->setFrozenCols(3);
    frame->ApplyMultiSelect(true);
    QCOMPARE(grid->FrozenCols(), 4);
    TColumnEh *tick = grid->Column(0);
    QCOMPARE(tick->FieldName(), QStringLiteral("_Select"));
    QCOMPARE(tick->TitleCaption(), QStringLiteral("选择"));
    QVERIFY(tick->Checkboxes());
    QCOMPARE(tick->CheckState(1), Qt::Checked); // the current record was ticked
    QCOMPARE(tick->CheckState(2), Qt::Unchecked);
    frame->ApplyMultiSelect(false);
    QCOMPARE(grid->FrozenCols(), 3);
    QCOMPARE(columnOf(*frame, QStringLiteral("_Select")), -1);
    QVERIFY(!grid->OnMouseDown);
    QVERIFY(!grid->OnTitleClick);

    grid->setFrozenCols(0);
    frame->ApplyMultiSelect(true);
    QCOMPARE(grid->FrozenCols(), 0);
    // A handler someone else put on the grid meanwhile stays when the mode goes off.
    int presses = 0;
    // Replaces the handler the frame had installed. Switching off must notice that this one isn't
    // its own and keep it, yet still remove its own title handler.
    grid->OnMouseDown
        = [&](TDBGridEh *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++presses; };
    frame->ApplyMultiSelect(false);
    QVERIFY(grid->OnMouseDown);
    QVERIFY(!grid->OnTitleClick);
}

// A row gives the starting record, the keys to press and the ids expected to be ticked afterwards,
// in ascending order. The starting record is already ticked before the first key, which is why it
// shows up in most of the results.
void tst_BaseListFrame::keyboardTicks_data()
{
    // Keys: S Space, d Down, D Shift+Down, U Shift+Up, A Ctrl+A. Record 6 may not be ticked.
    QTest::addColumn<int>("start"); // the current record as the mode goes on (ticked)
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("ticked");
    QTest::newRow("space unticks the current record") << 3 << "S" << QList<int>{};
    QTest::newRow("space ticks another") << 3 << "dS" << QList<int>{3, 4};
    // Switching the mode on ticks the current record whatever it is; Space leaves a record that
    // may not be ticked alone, as a click does.
    QTest::newRow("space on a refused record") << 6 << "S" << QList<int>{6};
    // Space unticks 3 but leaves it as the anchor. The first Shift+Down then ticks 3 to 4 and the
    // second 3 to 5, so record 3 comes back as part of the range.
    QTest::newRow("shift+down from the anchor space set") << 3 << "SDD" << QList<int>{3, 4, 5};
    QTest::newRow("shift+up without an anchor starts at the current record")
        << 5 << "UU" << QList<int>{3, 4, 5};
    // The range runs from 5 to 7; record 6 is refused and skipped, but the cursor still passes
    // over it and 7 is reached.
    QTest::newRow("a range leaves out the refused record") << 5 << "DD" << QList<int>{5, 7};
    QTest::newRow("shift+down at the end stays") << 10 << "D" << QList<int>{10};
    QTest::newRow("ctrl+a ticks every record that may be")
        << 2 << "A" << QList<int>{1, 2, 3, 4, 5, 7, 8, 9, 10};
    // Unlike a click on the tick column's title, which clears the ticks when there are some,
    // Ctrl+A doesn't toggle.
    QTest::newRow("ctrl+a again keeps them ticked")
        << 2 << "AA" << QList<int>{1, 2, 3, 4, 5, 7, 8, 9, 10};
}

// The rule and the current record are set before the mode goes on, because switching it on ticks
// whatever record is current at that moment.
void tst_BaseListFrame::keyboardTicks()
{
    QFETCH(int, start);
    QFETCH(QString, keys);
    frame->OnCanSelect = [](const Variant &id, bool &can) { can = id.toInt() != 6; };
    frame->dataSet.setRecNo(start);
    frame->ApplyMultiSelect(true);
    TDBGridEh *grid = frame->DBGridEh1;
    grid->setFocus();
    for (const QChar key : keys) {
        switch (key.unicode()) {
        case u'S':
            QTest::keyClick(grid, Qt::Key_Space);
            break;
        case u'd':
            QTest::keyClick(grid, Qt::Key_Down);
            break;
        case u'D':
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
            break;
        case u'U':
            QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
            break;
        case u'A':
            QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
            break;
        }
    }
    QList<int> ticked;
    for (int i = 0; i < frame->SelectedIDs()->Count(); ++i)
        ticked << frame->SelectedIDs()->Get(i).toInt();
    // The order in which ids were ticked doesn't matter here, so they are sorted to match the
    // ascending lists in the table.
    std::sort(ticked.begin(), ticked.end());
    QTEST(ticked, "ticked");
    // The check boxes on screen say the same.
    for (int recNo = 1; recNo <= 10; ++recNo)
        QCOMPARE(grid->Column(0)->CheckState(recNo) == Qt::Checked, ticked.contains(recNo));
}

void tst_BaseListFrame::foundRowShowsInMultiSelect()
{
    // A ticked list gives the current row no colour of its own: what find moved to is
    // outlined.
    frame->ApplyMultiSelect(true);
    TDBGridEh *grid = frame->DBGridEh1;
    QVERIFY(frame->FindNextMatch(QStringLiteral("All"), QStringLiteral("c7")));
    QCOMPARE(frame->dataSet.recNo(), 7);
    // The grab is in device pixels while the cell rectangles are in logical ones, so points are
    // scaled before reading: at a ratio of 1.5, point (100, 40) is read at pixel (150, 60).
    const QImage image = grid->viewport()->grab().toImage();
    const auto at = [&](const QPoint &p) {
        return image.pixelColor((QPointF(p) * image.devicePixelRatio()).toPoint());
    };
    const int code = columnOf(*frame, QStringLiteral("vc_code"));
    // Model rows count from 0 and records from 1: row 6 is record 7, the one found, and row 4 is
    // record 5, which is neither current nor ticked. The outline is looked for in the middle of
    // the cell's top edge.
    const QRect found = grid->visualRect(grid->model()->index(6, code));
    const QRect other = grid->visualRect(grid->model()->index(4, code));
    QCOMPARE(at(QPoint(found.center().x(), found.top())), TDBGridEh::CursorColor());
    QVERIFY(at(QPoint(other.center().x(), other.top())) != TDBGridEh::CursorColor());
}

// Clicking the title of an ordinary column leaves the ticks alone. On the tick column the first
// click clears, because record 1 is still ticked, and the next one, with nothing ticked, ticks the
// records that OnCanSelect allows. The cursor stays on record 4 throughout.
void tst_BaseListFrame::titleClickTicksAll()
{
    TDBGridEh *grid = frame->DBGridEh1;
    frame->ApplyMultiSelect(true);
    frame->dataSet.setRecNo(4);
    clickAt(grid, grid->TitleRect(columnOf(*frame, QStringLiteral("vc_code"))).center());
    QCOMPARE(tickedIds(*frame), QList<int>{1});
    clickAt(grid, grid->TitleRect(0).center());
    QCOMPARE(tickedIds(*frame), QList<int>{});
    frame->OnCanSelect
        = [](const Variant &id, bool &canSelect) { canSelect = id.toInt() % 2 == 1; };
    clickAt(grid, grid->TitleRect(0).center());
    QCOMPARE(tickedIds(*frame), (QList<int>{1, 3, 5, 7, 9}));
    QCOMPARE(frame->currentId(), 4);
    QCOMPARE(grid->Column(0)->CheckState(3), Qt::Checked);
}

// A double click counts only on a record. The title and the empty area to the right of the last
// column must call nothing, though the second point is level with record 10.
void tst_BaseListFrame::doubleClick()
{
    TDBGridEh *grid = frame->DBGridEh1;
    QList<QString> calls;
    frame->OnEditNode = [&](const Variant &id) {
        calls << QStringLiteral("edit %1").arg(id.toInt());
        return false;
    };
    doubleClickAt(grid, grid->TitleRect(1).center());
    doubleClickAt(grid,
                  QPoint(grid->CellRect(2, 10).right() + 30, grid->CellRect(2, 10).center().y()));
    QCOMPARE(calls, QList<QString>{});
    doubleClickAt(grid, grid->CellRect(1, 4).center());
    QCOMPARE(calls, QList<QString>{"edit 4"});
    // Once a view handler exists it takes the double click, even with the edit handler still set.
    // It returns true here, which still must not reload the list: refreshCount stays at the 1 from
    // init. The row indicator works like a cell.
    frame->OnOpenNode = [&](const Variant &id) {
        calls << QStringLiteral("open %1").arg(id.toInt());
        return true;
    };
    doubleClickAt(grid, grid->IndicatorRect(6).center());
    QCOMPARE(calls, (QList<QString>{"edit 4", "open 6"}));
    QCOMPARE(frame->refreshCount, 1); // viewing never reloads
}

// Clicks on one title go from ascending to descending, and the cursor follows its record (id 3) to
// its new place instead of staying on the same row. A first click on the amount title gives
// descending at once, and only one column shows a marker.
void tst_BaseListFrame::sortingByTitle()
{
    TDBGridEh *grid = frame->DBGridEh1;
    const int code = columnOf(*frame, QStringLiteral("vc_code"));
    const int amount = columnOf(*frame, QStringLiteral("en_amount"));
    frame->dataSet.setRecNo(3);
    clickAt(grid, grid->TitleRect(code).center());
    QCOMPARE(frame->dataSet.sort(), QString()); // sorting is off
    frame->SetSortEnabled(true);
    clickAt(grid, grid->TitleRect(code).center());
    QCOMPARE(frame->dataSet.sort(), QStringLiteral("vc_code ASC"));
    QCOMPARE(grid->Column(code)->SortMarker(), TSortMarker::smUp);
    QCOMPARE(frame->currentId(), 3);
    clickAt(grid, grid->TitleRect(code).center());
    QCOMPARE(frame->dataSet.sort(), QStringLiteral("vc_code DESC"));
    QCOMPARE(grid->Column(code)->SortMarker(), TSortMarker::smDown);
    QCOMPARE(frame->currentId(), 3);
    clickAt(grid, grid->TitleRect(amount).center());
    QCOMPARE(frame->dataSet.sort(), QStringLiteral("en_amount DESC"));
    QCOMPARE(grid->Column(code)->SortMarker(), TSortMarker::smNone);
    QCOMPARE(grid->Column(amount)->SortMarker(), TSortMarker::smDown);
    QCOMPARE(frame->dataSet.fieldValueAt(0, 1).toInt(), 10);
    // The tick column has no data field: its title does not sort.
    frame->ApplyMultiSelect(true);
    clickAt(grid, grid->TitleRect(0).center());
    QCOMPARE(frame->dataSet.sort(), QStringLiteral("en_amount DESC"));
    // The tick column has moved the others one place to the right, so the index stored in amount
    // no longer fits and is looked up again.
    QCOMPARE(grid->Column(columnOf(*frame, QStringLiteral("en_amount")))->SortMarker(),
             TSortMarker::smDown);
    // The order survives a reload.
    frame->load(tenRows());
    QCOMPARE(frame->dataSet.fieldValueAt(0, 1).toInt(), 10);
}

// Ctrl+Shift+C copies what the cell shows and Ctrl+C the stored value: for the state column of
// record 3 that is the word and the code 2. The column indexes are looked up after verification is
// on, since it inserts a column in front.
void tst_BaseListFrame::copyingCells()
{
    frame->ApplyVerifyEnabled(true);
    frame->dataSet.setRecNo(3); // pending change 2
    TDBGridEh *grid = frame->DBGridEh1;
    grid->setSelectedIndex(columnOf(*frame, QStringLiteral("L_XGBZ")));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("修改"));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2"));
    grid->setSelectedIndex(columnOf(*frame, QStringLiteral("en_amount")));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("30"));
    // Keys go on to the grid: the cursor still moves.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(frame->currentId(), 4);
}

void tst_BaseListFrame::rowColoursOnScreen()
{
    TDBGridEh *grid = frame->DBGridEh1;
    frame->ApplyVerifyEnabled(true);
    frame->dataSet.setRecNo(5);
    const int code = columnOf(*frame, QStringLiteral("vc_code"));
    // Paints the grid afresh and returns, for records 1 to 6, the background colour and whether
    // the cell contains red text. The background is read close to the bottom right corner, away
    // from the text. Red is a range, not one exact colour, because smoothed letter edges blend
    // with the background.
    const auto colours = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        QList<QColor> backgrounds;
        QList<bool> red;
        for (int recNo = 1; recNo <= 6; ++recNo) {
            const QRect cell = grid->visualRect(grid->model()->index(recNo - 1, code));
            backgrounds << image.pixelColor(
                (QPointF(cell.bottomRight() - QPoint(3, 2)) * dpr).toPoint());
            bool anyRed = false;
            for (int x = cell.left(); x < cell.right(); ++x) {
                for (int y = cell.top(); y < cell.bottom(); ++y) {
                    const QColor c = image.pixelColor((QPointF(x, y) * dpr).toPoint());
                    anyRed = anyRed || (c.red() > 150 && c.green() < 110 && c.blue() < 110);
                }
            }
            red << anyRed;
        }
        return std::make_pair(backgrounds, red);
    };
    const QColor white(255, 255, 255);
    const QColor green(245, 255, 240);
    const QColor blue(223, 232, 246);
    auto [backgrounds, red] = colours();
    // White and green alternate from record 1, and the current record 5 is blue in place of its
    // white. Only record 3, which has a pending change, is written in red.
    QCOMPARE(backgrounds, (QList<QColor>{white, green, white, green, blue, green}));
    QCOMPARE(red, (QList<bool>{false, false, true, false, false, false}));

    frame->ApplyMultiSelect(true); // ticks record 5
    frame->dataSet.setRecNo(2);
    // Records 1 and 5 are now ticked and turn blue. Record 2 is current but keeps its green, since
    // in this mode the colour marks ticks and not the cursor.
    frame->SelectedIDs()->Add(1);
    grid->Invalidate();
    std::tie(backgrounds, red) = colours();
    QCOMPARE(backgrounds, (QList<QColor>{blue, green, white, green, blue, green}));
}

// The menu's own OnPopup handler is set first and has to keep running after the column menu is
// added. Asking for the column menu twice must not add it twice. Emitting aboutToShow by hand runs
// the popup code without opening a menu on screen.
void tst_BaseListFrame::columnMenu()
{
    int keptRuns = 0;
    frame->PopupMenu1->OnPopup = [&](QObject *) { ++keptRuns; };
    frame->SetColVisibility(true);
    frame->SetColVisibility(true);
    emit frame->PopupMenu1->aboutToShow();
    QCOMPARE(keptRuns, 1);
    // The grid's own items come last, after a separator of their own.
    const QList<QAction *> top = frame->PopupMenu1->actions();
    QCOMPARE(top.last(), frame->DBGridEh1->CopyRowsAction());
    QVERIFY(top.at(top.size() - 2)->isSeparator());
    QAction *show = top.at(top.size() - 3);
    QCOMPARE(show->text(), QStringLiteral("显示"));
    QVERIFY(top.at(top.size() - 4)->isSeparator());
    const QList<QAction *> items = show->menu()->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0)->text(), QStringLiteral("证券代码"));
    QVERIFY(items.at(0)->isChecked());

    items.at(0)->trigger();
    QVERIFY(!frame->DBGridEh1->Column(0)->Visible());
    items.at(1)->trigger();
    QVERIFY(!frame->DBGridEh1->Column(1)->Visible());
    // trigger() flips the tick of a checkable item by itself, although the column isn't hidden.
    // The tick therefore has to be put back, which is checked after the next popup. The checks use
    // the item pointers fetched earlier, so popups must reuse the items, not recreate them.
    items.at(2)->trigger(); // the last visible column stays
    QVERIFY(frame->DBGridEh1->Column(2)->Visible());
    emit frame->PopupMenu1->aboutToShow();
    QCOMPARE(show->menu()->actions().size(), 3);
    QVERIFY(items.at(2)->isChecked());
    QVERIFY(!items.at(0)->isChecked());
    items.at(0)->trigger();
    QVERIFY(frame->DBGridEh1->Column(0)->Visible());

    // Switching off hides the submenu and its separator, and the next popup must not bring them
    // back. The kept handler has run three times by then, once for each aboutToShow.
    frame->SetColVisibility(false);
    QVERIFY(!show->isVisible());
    QVERIFY(!top.at(top.size() - 4)->isVisible());
    emit frame->PopupMenu1->aboutToShow();
    QCOMPARE(keptRuns, 3);
    QVERIFY(!show->isVisible());
}

void tst_BaseListFrame::waitCursorAndFailures()
{
    bool waiting = false;
    frame->OnRefresh = [&](TADODataSet *&) {
        // overrideCursor() returns null when no override is set, so the pointer is tested before
        // its shape is read.
        waiting = QApplication::overrideCursor()
                  && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    frame->RefreshList();
    QVERIFY(waiting);
    QVERIFY(!QApplication::overrideCursor());
    // The exception must reach the caller, but only after the cursor and the data set's controls
    // are restored. Otherwise one failed refresh would leave the application with a wait cursor
    // and the grid cut off from its data.
    frame->OnRefresh = [](TADODataSet *&) { throw std::runtime_error("list failed"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, frame->RefreshList());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!frame->dataSet.controlsDisabled());
}

// Both frames cover the same area of one window and both answer to F5. The key is sent to the
// window and not to a grid, so shortcut handling has to pick the frame. Both counts start at 1
// from loading, and only the front frame's count may rise.
void tst_BaseListFrame::frontFrameOwnsTheShortcuts()
{
    auto *host = new QWidget;
    window->setCentralWidget(host);
    auto *first = new SampleFrame(host);
    auto *second = new SampleFrame(host);
    host->show();
    first->setGeometry(0, 0, 600, 300);
    second->setGeometry(0, 0, 600, 300);
    first->load(tenRows());
    second->load(tenRows());
    QApplication::setActiveWindow(window);
    // Qt doesn't fire window shortcuts in an inactive window, so the key presses have to wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(window));
    second->BringToFront();
    QTest::keyClick(window, Qt::Key_F5);
    QCOMPARE(second->refreshCount, 2);
    QCOMPARE(first->refreshCount, 1);
    // A plain raise() must have the same effect as BringToFront, including moving the focus to
    // that frame's grid.
    first->raise();
    QVERIFY(first->DBGridEh1->hasFocus());
    QTest::keyClick(window, Qt::Key_F5);
    QCOMPARE(first->refreshCount, 2);
    QCOMPARE(second->refreshCount, 2);
}

// Closing hides the window but doesn't delete it, so it can still be asked for its visibility here
// and be deleted in cleanup.
void tst_BaseListFrame::closeClosesTheWindow()
{
    frame->acClose->trigger();
    QVERIFY(!window->isVisible());
    SampleFrame loose;
    loose.acClose->trigger(); // on no form: nothing to close
}

// The import shows with its handler; the action and files dropped onto the list run it, and the
// list reloads only when records were added; nothing runs while the action is disabled.
void tst_BaseListFrame::importFromFilesAndDrops()
{
    QList<QStringList> asked;
    bool added = false;
    frame->SetImportHandler([&](const QStringList &files) {
        asked.append(files);
        return added;
    });
    QVERIFY(frame->acImport->isVisible());
    QVERIFY(frame->NacImport->isVisible());
    QVERIFY(frame->acceptDrops());

    const int refreshes = frame->refreshCount;
    // Run from the action, the handler receives an empty list, as no files were dropped. It
    // returns false, meaning nothing was added, so the refresh count stays put.
    QVERIFY(frame->acImport->Execute());
    QCOMPARE(asked, QList<QStringList>{QStringList{}});
    QCOMPARE(frame->refreshCount, refreshes);

    // Sends the drop even if the enter event was refused, so a refusal must also hold for the drop
    // itself. The result tells whether the enter event was accepted. sendEvent delivers at once,
    // so the local mime data outlives both events.
    const auto drop = [&](const QList<QUrl> &urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &dropped);
        return enter.isAccepted();
    };
    added = true;
    // Of the three addresses only the two local files reach the handler, as paths and in their
    // original order; the web address is left out. The handler now returns true, so the list
    // reloads once.
    QVERIFY(drop({QUrl::fromLocalFile("/tmp/a.xlsx"), QUrl("https://example.com/b.csv"),
                  QUrl::fromLocalFile("/tmp/c.eml")}));
    QCOMPARE(asked.last(), (QStringList{"/tmp/a.xlsx", "/tmp/c.eml"}));
    QCOMPARE(frame->refreshCount, refreshes + 1);

    // The window's rule says no: the drop is refused and nothing runs.
    frame->acImport->OnUpdate
        = [](QObject *sender) { static_cast<TAction *>(sender)->setEnabled(false); };
    // The test doesn't call UpdateActions after setting the rule, so the frame has to consult it
    // without that help. The number of handler calls stays at 2: one from the action and one from
    // the accepted drop.
    QVERIFY(!drop({QUrl::fromLocalFile("/tmp/a.xlsx")}));
    QCOMPARE(asked.size(), 2);
    frame->acImport->OnUpdate = nullptr;

    // Removing the handler hides the action again and stops the frame from taking drops.
    frame->SetImportHandler(nullptr);
    QVERIFY(!frame->acImport->isVisible());
    QVERIFY(!frame->acceptDrops());
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(tst_BaseListFrame)
#include "tst_baselistframe.moc"
