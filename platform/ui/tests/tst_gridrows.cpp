/*
 * Drives a shown TDBGridEh through its own calls and through simulated mouse, key and signal
 * input, then compares the copied text, painted pixels, tool tips and column layout with exact
 * expectations. Each test starts from a fresh grid over the same three records, so handlers,
 * column moves and replaced records do not reach the next test. Record numbers count from 1 while
 * model rows and columns count from 0, so record 2 is model row 1. Many checks ask the same thing
 * twice, once of the grid's columns and once of the view or its header, because the two have to
 * agree after each change.
 */
#include "gridfixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

// What the grid does for a user who works in it all day: copying rows for a spreadsheet, a
// cell cursor that shows, texts that are not cut, and the column layout the user makes.

class tst_GridRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copiesTheCurrentRow();
    void copiesTickedRowsInScreenOrder();
    void copyFromMenuAndKey();
    void cursorShowsRowAndCell();
    void cutTextsShowWholeInToolTip();
    void doubleClickFitsTheTexts();
    void layoutRoundTrip();
    void layoutRefusesBadText_data();
    void layoutRefusesBadText();
    void dragKeepsFrozenColumnsFirst();
    void titleMenuShowsHidesAndRestores();

private:
    // Grabs the viewport alone, without the titles, so that points taken from visualRect() can be
    // used on the image unshifted.
    QImage shot() const { return grid->viewport()->grab().toImage(); }
    // Takes a point in widget coordinates, while the image is in device pixels: at a ratio of 2,
    // the point (10, 20) is read at (20, 40).
    QColor pixel(const QImage &image, const QPoint &at) const
    {
        return image.pixelColor((QPointF(at) * image.devicePixelRatio()).toPoint());
    }

    TDBGridEh *grid = nullptr;
    TDataSource *source = nullptr;
    TADODataSet *ds = nullptr;
};

// Qt Test runs this before each test function and before each data row, so layoutRefusesBadText()
// gets a new grid for each bad text. If a check fails here, the test function itself is not run.
void tst_GridRows::init()
{
    grid = new TDBGridEh;
    source = new TDataSource(grid);
    ds = new TADODataSet(grid);
    // This format is what turns 1234.5 into "1,234.50" and -3 into "-3.00" in the copied rows.
    ds->setDisplayFormat(QStringLiteral("en_amount"), QStringLiteral(",##0.00"));
    // Each record carries something awkward: a tab in the first name, markup in the second with a
    // negative amount, and codes with leading zeros. The states 2, 1 and 3 are shown as 确认成功, 未确认
    // and 弃用.
    ds->setRecordset(securities({{1, "000600", "甲\t一", 1234.5, 2, true},
                                 {2, "600001", "乙<b>", -3, 1, false},
                                 {3, "000003", "丙", 7, 3, true}}));
    source->setDataSet(ds);
    declareColumns(*grid);
    grid->setDataSource(source);
    grid->resize(500, 300);
    grid->show();
    // The pixel, mouse and key checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(grid));
}

void tst_GridRows::cleanup()
{
    delete grid;
    grid = nullptr;
}

void tst_GridRows::copiesTheCurrentRow()
{
    ds->setRecNo(2);
    QCOMPARE(grid->RowsToCopy(), QList<int>{2});
    // The caller owns the returned data, hence the unique_ptr here and in the next test.
    std::unique_ptr<QMimeData> data(grid->RowsMimeData(grid->RowsToCopy()));
    // As shown: the state's name, the amount with its groups; the check-box column left out.
    QCOMPARE(data->text(), QStringLiteral("证券代码\t证券名称\t金额\t确认状态\n"
                                          "600001\t乙<b>\t-3.00\t未确认\n"));
    // The text columns carry the format '\@', which makes a spreadsheet keep them as text; read as
    // a number, a code such as 000600 would lose its zeros. The amount goes without it, so it
    // stays a number. The name's <b> has to arrive escaped, or it would become a tag.
    QCOMPARE(data->html(),
             QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                            "<table border=\"1\" cellspacing=\"0\">\n"
                            "<tr><th>证券代码</th><th>证券名称</th><th>金额</th><th>确认状态</th>"
                            "</tr>\n<tr><td style=\"mso-number-format:'\\@'\">600001</td>"
                            "<td style=\"mso-number-format:'\\@'\">乙&lt;b&gt;</td>"
                            "<td align=\"right\">-3.00</td>"
                            "<td style=\"mso-number-format:'\\@'\">未确认</td></tr>\n"
                            "</table></body></html>"));
}

void tst_GridRows::copiesTickedRowsInScreenOrder()
{
    // The check-box column whose ticks the list gives names the rows; a tab inside a text
    // does not split its cell.
    grid->Column(4)->OnGetCellCheckState
        = [](int recNo) { return recNo != 2 ? Qt::Checked : Qt::Unchecked; };
    // The pointer is taken before the move, since the name's index changes from 1 to 2 when the
    // amount goes to the front.
    TColumnEh *name = grid->Column(1);
    name->setVisible(false);
    grid->MoveColumn(2, 0);
    // The current record is the one without a tick, so the result {1, 3} shows that ticks win over
    // the current row.
    ds->setRecNo(2);
    QCOMPARE(grid->RowsToCopy(), (QList<int>{1, 3}));
    std::unique_ptr<QMimeData> data(grid->RowsMimeData(grid->RowsToCopy()));
    // The hidden name is left out and the amount, moved to the front, leads the line: the text
    // follows the screen and not the declaration.
    QCOMPARE(data->text(), QStringLiteral("金额\t证券代码\t确认状态\n"
                                          "1,234.50\t000600\t确认成功\n"
                                          "7.00\t000003\t弃用\n"));
    name->setVisible(true);
    data.reset(grid->RowsMimeData({1}));
    // section() from field 1 on drops the heading line. The tab in the name has become a blank, as
    // a tab would start a new cell in plain text; in the HTML below the tags bound the cell, so
    // the tab can stay.
    QCOMPARE(data->text().section(u'\n', 1), QStringLiteral("1,234.50\t000600\t甲 一\t确认成功\n"));
    QVERIFY(data->html().contains(QStringLiteral("甲\t一")));

    // Without records there is nothing to copy.
    ds->setRecordset(securities({}));
    QVERIFY(grid->RowsToCopy().isEmpty());
}

void tst_GridRows::copyFromMenuAndKey()
{
    QMenu menu;
    menu.addAction(QStringLiteral("查看"));
    grid->setPopupMenu(&menu);
    // The grid adds its entry when the menu is about to show, so emitting the signal is enough and
    // no pop-up has to open. Two emissions must leave 3 actions: the menu's own, a separator and
    // the copy entry.
    emit menu.aboutToShow();
    emit menu.aboutToShow(); // once, always last
    QCOMPARE(menu.actions().size(), 3);
    QVERIFY(menu.actions().at(1)->isSeparator());
    QAction *copy = menu.actions().last();
    QCOMPARE(copy->text(), QStringLiteral("复制选中行"));
    QVERIFY(copy->isEnabled());
    ds->setRecNo(3);
    // Emptied first, so that the text found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("证券代码\t证券名称\t金额\t确认状态\n000003\t丙\t7.00\t弃用\n"));

    // The key, which is neither Ctrl+C nor Ctrl+Shift+C.
    QCOMPARE(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    // Qt matches a window's or widget's shortcut only while that window is active, so activation
    // and focus come before the key.
    grid->activateWindow();
    grid->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(grid));
    // A different record from the one copied through the menu, so the key has to read the current
    // row afresh.
    ds->setRecNo(1);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(
        QStringLiteral("000600\t甲 一\t1,234.50\t确认成功\n")));
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
}

void tst_GridRows::cursorShowsRowAndCell()
{
    ds->setRecNo(2);
    grid->setSelectedIndex(1);
    // Colours that hide the current row, as a ticked list gives them.
    grid->OnGetCellParams = [](TDBGridEh *, TColumnEh *, int, TGridCellParams &params) {
        // With each cell white and none selected, a pixel in the cursor colour can only come from
        // the frame or the row's outline.
        params.Background = Qt::white;
        params.Selected = false;
    };
    grid->Invalidate();
    QImage image = shot();
    const QColor cursor = TDBGridEh::CursorColor();
    const QRect current = grid->visualRect(grid->model()->index(1, 1));
    const QRect sameRow = grid->visualRect(grid->model()->index(1, 0));
    const QRect otherRow = grid->visualRect(grid->model()->index(0, 1));
    const int middleY = current.center().y();
    // The points are chosen to tell the two lines apart: the left edge at half height belongs to
    // the cell's frame, the top edge at the middle of the neighbouring cell to the row's outline.
    // The neighbour's own left edge must stay white.
    QCOMPARE(pixel(image, QPoint(current.left(), middleY)), cursor); // the cell is framed
    QCOMPARE(pixel(image, QPoint(sameRow.center().x(), sameRow.top())), cursor); // row outlined
    QCOMPARE(pixel(image, QPoint(sameRow.left(), middleY)), QColor(Qt::white));
    QCOMPARE(pixel(image, QPoint(otherRow.left() + 1, otherRow.center().y())), QColor(Qt::white));
    // The frame follows the cell cursor.
    grid->setSelectedIndex(0);
    grid->Invalidate();
    image = shot();
    // Column 0's left edge, white a moment ago, now has the frame, and the cell that had it is
    // white just inside its edge.
    QCOMPARE(pixel(image, QPoint(sameRow.left(), middleY)), cursor);
    QCOMPARE(pixel(image, QPoint(current.left() + 1, middleY)), QColor(Qt::white));
}

// The tool tip depends on the column's present width: the long name has one at the declared 110,
// and none once the column is 600 wide and shows it whole.
void tst_GridRows::cutTextsShowWholeInToolTip()
{
    ds->setRecordset(securities({{1, "000600", "一个很长很长很长很长很长的证券名称", 1, 1, true},
                                 {2, "000601", "短", 1, 1, true}}));
    const QAbstractItemModel *model = grid->model();
    QCOMPARE(model->data(model->index(0, 1), Qt::ToolTipRole).toString(),
             QStringLiteral("一个很长很长很长很长很长的证券名称"));
    QVERIFY(model->data(model->index(1, 1), Qt::ToolTipRole).isNull()); // shown whole already
    QVERIFY(model->data(model->index(0, 4), Qt::ToolTipRole).isNull()); // a check box
    grid->Column(1)->setWidth(600);
    QVERIFY(model->data(model->index(0, 1), Qt::ToolTipRole).isNull());
}

void tst_GridRows::doubleClickFitsTheTexts()
{
    ds->setRecordset(securities({{1, "000600", "一个很长很长很长很长很长的证券名称", 1, 1, true},
                                 {2, "000601", "短", 1, 1, true}}));
    QSignalSpy layout(grid, &TDBGridEh::columnLayoutChanged);
    const int needed = grid->fontMetrics().horizontalAdvance(
        QStringLiteral("一个很长很长很长很长很长的证券名称"));
    QVERIFY(grid->Column(1)->Width() < needed);
    // A double click on the right edge of the name's title.
    QHeaderView *titles = grid->horizontalHeader();
    // The last pixel that still belongs to section 1, where the header takes a click as meant for
    // the resize handle. With the declared widths of 90 and 110 that is 90 + 110 - 1 = 199.
    const int edge = titles->sectionViewportPosition(1) + titles->sectionSize(1) - 1;
    QTest::mouseDClick(titles->viewport(), Qt::LeftButton, {}, QPoint(edge, titles->height() / 2));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(edge, titles->height() / 2));
    // At least the text's width, not exactly it, as the cell may need room around the text.
    QVERIFY2(grid->Column(1)->Width() >= needed,
             qPrintable(QString::number(grid->Column(1)->Width())));
    // The view's width and the column's own must match, since ColumnLayout() reports a width that
    // has to be the one on screen.
    QCOMPARE(grid->columnWidth(1), grid->Column(1)->Width());
    QVERIFY(grid->model()->data(grid->model()->index(0, 1), Qt::ToolTipRole).isNull());
    QVERIFY(layout.count() >= 1);
    // The frozen view's titles fit their column too.
    grid->setFrozenCols(1);
    // The long text is now in the frozen column, which a second view shows; fitting it has to
    // widen that view's column as well.
    ds->setRecordset(securities({{1, "000600000600000600", "甲", 1, 1, true}}));
    grid->FitColumnToContents(0);
    QVERIFY(grid->Column(0)->Width()
            >= grid->fontMetrics().horizontalAdvance(QStringLiteral("000600000600000600")));
    QCOMPARE(grid->FrozenView()->columnWidth(0), grid->Column(0)->Width());
}

void tst_GridRows::layoutRoundTrip()
{
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString declared = grid->ColumnLayout();
    QCOMPARE(declared, QStringLiteral(R"([{"field":"vc_zqdm","visible":true,"width":90},)"
                                      R"({"field":"vc_zqjc","visible":true,"width":110},)"
                                      R"({"field":"en_amount","visible":true,"width":100},)"
                                      R"({"field":"l_qrzt","visible":true,"width":80},)"
                                      R"({"field":"b_flag","visible":true,"width":40}])"));
    // Another grid with the same columns (a restart) takes the layout: order, widths, hidden.
    const QString saved = QStringLiteral(R"([{"field":"L_QRZT","visible":true,"width":120},)"
                                         R"({"field":"vc_zqdm","visible":true,"width":70},)"
                                         R"({"field":"vc_zqjc","visible":false,"width":110},)"
                                         R"({"field":"gone","visible":true,"width":10}])");
    // A local object, so it is gone before cleanup() deletes the grid and with it the source that
    // both grids use.
    TDBGridEh restarted;
    declareColumns(restarted);
    restarted.setDataSource(source);
    QVERIFY(restarted.SetColumnLayout(saved));
    QStringList order;
    for (int i = 0; i < restarted.ColumnCount(); ++i)
        order << restarted.Column(i)->FieldName();
    // The saved columns take their saved order in the places they hold; the rest stay.
    QCOMPARE(order, QStringList({"l_qrzt", "vc_zqdm", "en_amount", "vc_zqjc", "b_flag"}));
    QCOMPARE(restarted.Column(0)->Width(), 120);
    QCOMPARE(restarted.columnWidth(0), 120);
    QVERIFY(restarted.isColumnHidden(3));
    QVERIFY(!restarted.Column(3)->Visible());
    // Written back with the declared spelling of the field names and without the unknown field.
    QCOMPARE(restarted.ColumnLayout(),
             QStringLiteral(R"([{"field":"l_qrzt","visible":true,"width":120},)"
                            R"({"field":"vc_zqdm","visible":true,"width":70},)"
                            R"({"field":"en_amount","visible":true,"width":100},)"
                            R"({"field":"vc_zqjc","visible":false,"width":110},)"
                            R"({"field":"b_flag","visible":true,"width":40}])"));
    // "恢复默认列" brings back what the code declared.
    restarted.RestoreDefaultLayout();
    QCOMPARE(restarted.ColumnLayout(), declared);
}

// Each row is wrong in one way only. The last is well formed and names real fields, but would
// leave the user no column to see.
void tst_GridRows::layoutRefusesBadText_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("not JSON") << QStringLiteral("vc_zqdm:90");
    QTest::newRow("not a list") << QStringLiteral(R"({"field":"vc_zqdm"})");
    QTest::newRow("no width") << QStringLiteral(R"([{"field":"vc_zqdm","visible":true}])");
    QTest::newRow("width beyond reason")
        << QStringLiteral(R"([{"field":"vc_zqdm","visible":true,"width":1e9}])");
    QTest::newRow("negative width")
        << QStringLiteral(R"([{"field":"vc_zqdm","visible":true,"width":-5}])");
    QTest::newRow("every column hidden")
        << QStringLiteral(R"([{"field":"vc_zqdm","visible":false,"width":9},)"
                          R"({"field":"vc_zqjc","visible":false,"width":9},)"
                          R"({"field":"en_amount","visible":false,"width":9},)"
                          R"({"field":"l_qrzt","visible":false,"width":9},)"
                          R"({"field":"b_flag","visible":false,"width":9}])");
}

// Refusal is all or nothing: besides returning false, the call must leave order, widths and
// visibility as they were.
void tst_GridRows::layoutRefusesBadText()
{
    QFETCH(QString, layout);
    const QString before = grid->ColumnLayout();
    QVERIFY(!grid->SetColumnLayout(layout));
    QCOMPARE(grid->ColumnLayout(), before);
}

void tst_GridRows::dragKeepsFrozenColumnsFirst()
{
    grid->setUserLayout(true);
    grid->setFrozenCols(1);
    QSignalSpy layout(grid, &TDBGridEh::columnLayoutChanged);
    QHeaderView *titles = grid->horizontalHeader();
    QVERIFY(titles->sectionsMovable());
    ds->setRecNo(2);
    // moveSection() takes visual positions and stands in for the user's drag.
    titles->moveSection(3, 1); // the state before the name
    QStringList order;
    const auto fields = [this] {
        QStringList f;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            f << grid->Column(i)->FieldName();
        return f;
    };
    QCOMPARE(fields(), QStringList({"vc_zqdm", "l_qrzt", "vc_zqjc", "en_amount", "b_flag"}));
    // The grid moves its own columns and puts the header's sections back in line, so logical and
    // visual index stay equal. Otherwise Column(i) and the title at place i would differ.
    QCOMPARE(titles->visualIndex(3), 3); // the titles show the columns' own order
    // One drag gives one signal, although the header is also set right afterwards.
    QCOMPARE(layout.count(), 1);
    QCOMPARE(ds->recNo(), 2);
    // With one frozen column, the first place open to others is 1, so a drop at 0 ends there.
    titles->moveSection(4, 0); // before the frozen code: lands after it
    QCOMPARE(fields(), QStringList({"vc_zqdm", "b_flag", "l_qrzt", "vc_zqjc", "en_amount"}));
    titles->moveSection(0, 3); // the frozen code stays
    QCOMPARE(fields(), QStringList({"vc_zqdm", "b_flag", "l_qrzt", "vc_zqjc", "en_amount"}));
    // The refused drag of the frozen column gave no signal: the count is that of the two drags
    // that changed the order.
    QCOMPARE(layout.count(), 2);
    // The frozen view shows the frozen column alone and hides the one that now follows it.
    QCOMPARE(grid->FrozenView()->isColumnHidden(0), false);
    QCOMPARE(grid->FrozenView()->isColumnHidden(1), true);
}

void tst_GridRows::titleMenuShowsHidesAndRestores()
{
    QHeaderView *titles = grid->horizontalHeader();
    // Without the user's layout the titles' pop-up is the rows' one, as before.
    QMenu rows;
    grid->setPopupMenu(&rows);
    emit titles->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(!grid->findChild<QMenu *>(QStringLiteral("TitleMenu")));
    rows.close();

    grid->setUserLayout(true);
    grid->setFrozenCols(1);
    QSignalSpy layout(grid, &TDBGridEh::columnLayoutChanged);
    emit titles->customContextMenuRequested(QPoint(5, 5));
    auto *menu = grid->findChild<QMenu *>(QStringLiteral("TitleMenu"));
    QVERIFY(menu);
    QStringList items;
    // Each entry becomes a short text: "+" for ticked, "!" for disabled, "-" for a separator. So
    // "证券代码+!" is a column that is shown and cannot be switched off.
    for (const QAction *a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QString(a->isChecked() ? "+" : "")
                                         + QString(a->isEnabled() ? "" : "!"));
    // The check-box column is not offered; the frozen column cannot be hidden.
    QCOMPARE(items,
             QStringList({"证券代码+!", "证券名称+", "金额+", "确认状态+", "-", "恢复默认列"}));
    menu->actions().at(1)->trigger();
    QVERIFY(grid->isColumnHidden(1));
    QCOMPARE(layout.count(), 1);
    menu->close();
    // Changes a width as well, so that the restore has more to undo than the hidden column; 100 is
    // the amount's declared width.
    grid->setColumnWidth(2, 33);
    emit titles->customContextMenuRequested(QPoint(5, 5));
    // The pointer from the first request is used again, so the grid has to keep this menu and
    // bring its ticks up to date on each request.
    QVERIFY(!menu->actions().at(1)->isChecked());
    menu->actions().last()->trigger(); // 恢复默认列
    QVERIFY(!grid->isColumnHidden(1));
    QCOMPARE(grid->columnWidth(2), 100);
    // Hiding gave the first signal; the width set from code and the restore together add just one.
    QCOMPARE(layout.count(), 2);
    menu->close();
}

QTEST_MAIN(tst_GridRows)
#include "tst_gridrows.moc"
