/*
 * Exercises TDBGridEh as a shown widget bound through a TDataSource to a TADODataSet. Before each
 * test function, and each data row, init() builds a fresh grid holding 40 records, and cleanup()
 * removes it, so a test may reorder, hide or resize columns freely. The tests change one side, by
 * data set calls, grid properties or simulated mouse and key input, and check what the other side
 * reports. Record numbers count from 1 while model rows and columns count from 0, so record 5 is
 * row 4.
 */
#include "gridfixture.h"
#include "textrecorder.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Qt Test finds the tests through the meta-object, so a new test must be declared under private
// slots to run. A slot whose name ends in _data supplies the rows for the slot it is named after.
class tst_Grid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modelContract();
    void displayTexts();
    void followsTheDataSet();
    void oneResetPerDataReset();
    void sortIsALayoutChange();
    void hitTesting_data();
    void hitTesting();
    void frozenColumns();
    void frozenCellsStayWhenScrolling();
    void widthsComeFromColumns();
    void autoFitFillsTheWidth();
    void titleClicks();
    void mouseDownAfterTheCursorMoved();
    void keyHandlerComesFirst();
    void cellHooksDecideColours();
    void wideTextsAreElided();

private:
    // Only grid is deleted by cleanup(). The other two are created with the grid as parent and
    // must not be deleted separately.
    TDBGridEh *grid = nullptr;
    TDataSource *source = nullptr;
    TADODataSet *ds = nullptr;
};

void tst_Grid::init()
{
    grid = new TDBGridEh;
    source = new TDataSource(grid);
    ds = new TADODataSet(grid);
    // The format belongs to the field name and is set before there is a recordset. displayTexts()
    // relies on it surviving a later setRecordset().
    ds->setDisplayFormat(QStringLiteral("en_amount"), QStringLiteral(",##0.00"));
    ds->setRecordset(manySecurities(40));
    source->setDataSet(ds);
    declareColumns(*grid);
    grid->setDataSource(source);
    grid->resize(500, 300);
    grid->show();
    // The tests read pixel positions and send input, so the window has to be exposed first. If
    // this fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(grid));
}

void tst_Grid::cleanup()
{
    delete grid;
    grid = nullptr;
}

void tst_Grid::modelContract()
{
    // The tester listens to the model's signals until the function returns, so every change below
    // is checked for consistent begin and end notifications, not just for the final counts.
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(grid->model()->rowCount(), 40);
    QCOMPARE(grid->model()->columnCount(), 5);
    ds->setSort(QStringLiteral("vc_zqdm DESC"));
    // With five columns declared, the new one has index 5. It is moved to the front, then to index
    // 3, and is removed from the middle, which covers moves in both directions.
    TColumnEh *added = grid->AddColumn();
    added->setFieldName(QStringLiteral("l_id"));
    grid->MoveColumn(5, 0);
    grid->MoveColumn(0, 3);
    grid->RemoveColumn(added);
    ds->setRecordset(manySecurities(3));
    // This data set has no records and lives on the stack, so the source is pointed back at ds
    // before the function ends.
    TADODataSet other;
    source->setDataSet(&other);
    QCOMPARE(grid->model()->rowCount(), 0);
    source->setDataSet(ds);
    QCOMPARE(grid->model()->rowCount(), 3);
}

void tst_Grid::displayTexts()
{
    // The two records differ where it matters: status 2 has an entry in the key list and 7 has
    // none, and the flags are true and false.
    ds->setRecordset(
        securities({{1, "000600", "甲", 1234.5, 2, true}, {2, "600001", "乙", -3, 7, false}}));
    const QAbstractItemModel *model = grid->model();
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("000600"));
    QCOMPARE(model->data(model->index(0, 2)).toString(), QStringLiteral("1,234.50"));
    QCOMPARE(model->data(model->index(0, 3)).toString(), QStringLiteral("确认成功"));
    // A code missing from the key list shows nothing; the code itself is still there to copy.
    QCOMPARE(model->data(model->index(1, 3)).toString(), QString());
    // FieldText() takes a record number, so 2 here is the same cell as model row 1 above.
    QCOMPARE(grid->Column(3)->FieldText(2), QStringLiteral("7"));
    QCOMPARE(grid->Column(3)->FieldText(1), QStringLiteral("2"));
    QCOMPARE(model->data(model->index(0, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->data(model->index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The hook wins over the field: record 2 holds false but must now read as checked.
    grid->Column(4)->OnGetCellCheckState
        = [](int recNo) { return recNo == 2 ? Qt::Checked : Qt::Unchecked; };
    QCOMPARE(model->data(model->index(1, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("金额"));
    // The role may also carry vertical alignment bits, so only the right-align bit is compared.
    QCOMPARE(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
             int(Qt::AlignRight));
}

void tst_Grid::followsTheDataSet()
{
    ds->setRecNo(5);
    QCOMPARE(grid->currentIndex().row(), 4);
    // CellRect() takes the column first and then the record number: column 1, record 3.
    clickGrid(*grid, grid->CellRect(1, 3).center());
    QCOMPARE(ds->recNo(), 3);
    QCOMPARE(grid->SelectedIndex(), 1);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(ds->recNo(), 4);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(ds->recNo(), 40);
    // The last record is scrolled into view.
    QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    // The indicator moves the record and leaves the cell cursor's column alone.
    const int column = grid->SelectedIndex();
    // rowAt(0) is the top visible row, so adding 1 gives its record number and adding 2 the one
    // below, which the top edge cannot cut off. The next check reads rowAt(0) again and so also
    // expects that the click did not scroll.
    clickGrid(*grid, grid->IndicatorRect(grid->rowAt(0) + 2).center());
    QCOMPARE(ds->recNo(), grid->rowAt(0) + 2);
    QCOMPARE(grid->SelectedIndex(), column);
}

void tst_Grid::oneResetPerDataReset()
{
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    // Sorting, replacing the records and moving the cursor all happen while controls are disabled.
    // The grid must catch up with a single reset on enableControls() and then sit on record 7, row
    // 6. A plain cursor move afterwards must not reset.
    ds->disableControls();
    ds->setSort(QStringLiteral("vc_zqdm DESC"));
    ds->setRecordset(manySecurities(12));
    ds->setRecNo(7);
    ds->enableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(grid->model()->rowCount(), 12);
    QCOMPARE(grid->currentIndex().row(), 6);
    ds->setRecNo(2);
    QCOMPARE(resets.count(), 1);
}

void tst_Grid::sortIsALayoutChange()
{
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(grid->model(), &QAbstractItemModel::layoutChanged);
    ds->setRecNo(3);
    // The code is read before sorting because the record number changes. If the 40 codes were
    // ascending, record 3 would move to 41 - 3 = 38.
    const Variant current = ds->fieldValue(QStringLiteral("vc_zqdm"));
    ds->setSort(QStringLiteral("vc_zqdm DESC"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 1);
    // The cursor stays on its record, now at its place in the new order, and shows it.
    QVERIFY(ds->recNo() != 3);
    QCOMPARE(ds->fieldValue(QStringLiteral("vc_zqdm")), current);
    QCOMPARE(grid->currentIndex().row(), ds->recNo() - 1);
    QCOMPARE(grid->model()->data(grid->model()->index(ds->recNo() - 1, 0)).toString(),
             current.toString());
    QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
}

// In the expected values, column -1 means no column and record 0 means no record. The corner above
// the indicator counts as Title, but without a column.
void tst_Grid::hitTesting_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("recNo");
    QTest::newRow("title") << "title 1" << int(TGridHit::Title) << 1 << 0;
    QTest::newRow("corner") << "corner" << int(TGridHit::Title) << -1 << 0;
    QTest::newRow("indicator") << "indicator 3" << int(TGridHit::Indicator) << -1 << 3;
    QTest::newRow("cell") << "cell 2 4" << int(TGridHit::Cell) << 2 << 4;
    QTest::newRow("right of the last column") << "right" << int(TGridHit::Outside) << -1 << 0;
    QTest::newRow("below the last record") << "below" << int(TGridHit::Outside) << -1 << 0;
    QTest::newRow("frozen cell") << "frozen 0 2" << int(TGridHit::Cell) << 0 << 2;
}

void tst_Grid::hitTesting()
{
    QFETCH(QString, where);
    QFETCH(int, area);
    QFETCH(int, column);
    QFETCH(int, recNo);
    // Five records leave empty space under the last one in the 300 pixel high grid, which the
    // "below" row needs.
    ds->setRecordset(manySecurities(5));
    const QStringList w = where.split(u' ');
    QPoint p;
    // The first word picks the kind of point and the numbers after it are arguments, so "cell 2 4"
    // becomes CellRect(2, 4): column 2, record 4.
    if (w[0] == u"title")
        p = grid->TitleRect(w[1].toInt()).center();
    else if (w[0] == u"corner")
        p = QPoint(grid->IndicatorRect(1).center().x(), grid->TitleRect(0).center().y());
    else if (w[0] == u"indicator")
        p = grid->IndicatorRect(w[1].toInt()).center();
    else if (w[0] == u"cell")
        p = grid->CellRect(w[1].toInt(), w[2].toInt()).center();
    else if (w[0] == u"right")
        p = QPoint(grid->CellRect(4, 1).right() + 20, grid->CellRect(4, 1).center().y());
    else if (w[0] == u"below")
        p = QPoint(grid->CellRect(1, 5).center().x(), grid->CellRect(1, 5).bottom() + 30);
    else if (w[0] == u"frozen") {
        // Freezing and scrolling come before CellRect(), so the point is taken from the final
        // layout.
        grid->setFrozenCols(1);
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        p = grid->CellRect(w[1].toInt(), w[2].toInt()).center();
    }
    const TGridHit hit = grid->HitTest(p);
    QCOMPARE(int(hit.area), area);
    QCOMPARE(hit.column, column);
    QCOMPARE(hit.recNo, recNo);
}

void tst_Grid::frozenColumns()
{
    QTableView *frozen = grid->FrozenView();
    QVERIFY(!frozen->isVisible());
    grid->setFrozenCols(2);
    QVERIFY(frozen->isVisible());
    // The frozen view is exactly as wide as its visible columns, here 200 pixels. The same view
    // object is kept throughout, and is only shown, hidden and resized.
    QCOMPARE(frozen->width(), 90 + 110);
    QVERIFY(!frozen->isColumnHidden(0));
    QVERIFY(!frozen->isColumnHidden(1));
    QVERIFY(frozen->isColumnHidden(2));
    // Frozen counts visible columns: hiding the first freezes the next two.
    grid->Column(0)->setVisible(false);
    QCOMPARE(frozen->width(), 110 + 100);
    QVERIFY(frozen->isColumnHidden(0));
    QVERIFY(!frozen->isColumnHidden(2));
    grid->Column(0)->setVisible(true);
    grid->Column(1)->setWidth(50);
    QCOMPARE(frozen->width(), 90 + 50);
    grid->setFrozenCols(0);
    QVERIFY(!frozen->isVisible());
}

void tst_Grid::frozenCellsStayWhenScrolling()
{
    // Columns 0, 1, 2 and 4 alone need 90 + 110 + 100 + 40 = 340 pixels, so at 320 there is
    // something to scroll. The check on the scroll bar's value below keeps the test from passing
    // without any scrolling.
    grid->resize(320, 300);
    grid->setFrozenCols(2);
    const QRect before = grid->CellRect(1, 2);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QVERIFY(grid->horizontalScrollBar()->value() > 0);
    QCOMPARE(grid->CellRect(1, 2), before);
    clickGrid(*grid, before.center());
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(grid->SelectedIndex(), 1);
    // Moving left onto a scrollable column brings it out from under the frozen ones.
    grid->setSelectedIndex(4);
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Left);
    QCOMPARE(grid->SelectedIndex(), 2);
    // before is the cell of column 1, the last frozen one, so its right edge is where the
    // scrollable area starts.
    QVERIFY(grid->CellRect(2, 2).left() >= before.right());
}

void tst_Grid::widthsComeFromColumns()
{
    QCOMPARE(grid->columnWidth(2), 100);
    grid->Column(2)->setWidth(133);
    QCOMPARE(grid->columnWidth(2), 133);
    // Widths travel both ways: setting the column resizes the header section, and dragging the
    // section writes back to the column.
    grid->horizontalHeader()->resizeSection(2, 77);
    QCOMPARE(grid->Column(2)->Width(), 77);
    // Moving a column keeps titles and widths in list order.
    grid->Column(4)->setIndex(0);
    QCOMPARE(grid->Column(0)->FieldName(), QStringLiteral("b_flag"));
    QCOMPARE(grid->columnWidth(0), 40);
    // Left edges must strictly increase with the column index. Starting at -1 lets a first title
    // at 0 pass.
    int x = -1;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        QVERIFY(grid->TitleRect(i).left() > x);
        x = grid->TitleRect(i).left();
    }
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("标志"));
    for (int row = 0; row < 5; ++row)
        QCOMPARE(grid->rowHeight(row), grid->RowHeight());
    grid->setRowHeight(24);
    QCOMPARE(grid->rowHeight(3), 24);
}

void tst_Grid::autoFitFillsTheWidth()
{
    const auto shownWidth = [this] {
        int total = 0;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            total += grid->isColumnHidden(i) ? 0 : grid->columnWidth(i);
        return total;
    };
    // Only these two columns may stretch. Column 0 has to keep its 90 pixels while columns 1 and 2
    // share the spare width.
    grid->Column(1)->setAutoFitColWidth(true);
    grid->Column(2)->setAutoFitColWidth(true);
    grid->setAutoFitColWidths(true);
    QCOMPARE(shownWidth(), grid->viewport()->width());
    QCOMPARE(grid->columnWidth(0), 90);
    QVERIFY(grid->columnWidth(1) > 110);
    QCOMPARE(grid->Column(1)->Width(), 110); // the declared width stays
    // The fit is expected to be redone after a resize and after hiding a column, without another
    // call.
    grid->resize(800, 300);
    QCOMPARE(shownWidth(), grid->viewport()->width());
    grid->Column(3)->setVisible(false);
    QCOMPARE(shownWidth(), grid->viewport()->width());
    grid->setAutoFitColWidths(false);
    QCOMPARE(grid->columnWidth(1), 110);
    QCOMPARE(grid->columnWidth(2), 100);
}

void tst_Grid::titleClicks()
{
    QList<int> titles;
    QList<int> buttons;
    // Clicking title 2 with title buttons off reaches OnTitleClick only. With them on, titles 3
    // and 0 reach both handlers, and 0 is clicked while frozen.
    grid->OnTitleClick = [&](TDBGridEh *g, TColumnEh *c) { titles << g->IndexOfColumn(c); };
    grid->OnTitleBtnClick = [&](TDBGridEh *, int col, TColumnEh *) { buttons << col; };
    clickGrid(*grid, grid->TitleRect(2).center());
    grid->setTitleButtons(true);
    clickGrid(*grid, grid->TitleRect(3).center());
    grid->setFrozenCols(1);
    clickGrid(*grid, grid->TitleRect(0).center());
    QCOMPARE(titles, (QList<int>{2, 3, 0}));
    QCOMPARE(buttons, (QList<int>{3, 0}));
}

void tst_Grid::mouseDownAfterTheCursorMoved()
{
    QList<int> recNos;
    QList<int> areas;
    // The handler reads the record number itself, which shows the cursor has moved before it is
    // called: 6 for the cell, 2 for the indicator, and still 2 for the title, which moves nothing.
    // A failed QCOMPARE leaves only the lambda, so the lists then come out short.
    grid->OnMouseDown
        = [&](TDBGridEh *g, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x, int y) {
              QCOMPARE(button, Qt::RightButton);
              QCOMPARE(keys, Qt::KeyboardModifiers(Qt::ShiftModifier));
              recNos << ds->recNo();
              areas << int(g->HitTest(QPoint(x, y)).area);
          };
    clickGrid(*grid, grid->CellRect(3, 6).center(), Qt::RightButton, Qt::ShiftModifier);
    clickGrid(*grid, grid->IndicatorRect(2).center(), Qt::RightButton, Qt::ShiftModifier);
    clickGrid(*grid, grid->TitleRect(1).center(), Qt::RightButton, Qt::ShiftModifier);
    QCOMPARE(recNos, (QList<int>{6, 2, 2}));
    QCOMPARE(areas,
             (QList<int>{int(TGridHit::Cell), int(TGridHit::Indicator), int(TGridHit::Title)}));
}

void tst_Grid::keyHandlerComesFirst()
{
    ds->setRecNo(3);
    QList<int> keys;
    // The key is passed by reference, and setting it to 0 stops the grid from acting on it. Down
    // is swallowed and the record stays 3, while Up passes through and moves to 2.
    grid->OnKeyDown = [&](TDBGridEh *, int &key, Qt::KeyboardModifiers) {
        keys << key;
        if (key == Qt::Key_Down)
            key = 0;
    };
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(ds->recNo(), 3);
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(keys, (QList<int>{Qt::Key_Down, Qt::Key_Up}));
}

void tst_Grid::cellHooksDecideColours()
{
    ds->setRecordset(manySecurities(6));
    // Record 1 is made current so that record 2, the one examined, is drawn without being the
    // current row.
    ds->setRecNo(1);
    QList<QRect> drawn;
    grid->OnGetCellParams = [](TDBGridEh *, TColumnEh *, int recNo, TGridCellParams &params) {
        params.Background = recNo % 2 == 0 ? QColor(245, 255, 240) : QColor(Qt::white);
        params.FontColor = Qt::black;
    };
    grid->OnDrawColumnCell = [&](TDBGridEh *, QPainter *, const QRect &rect, TColumnEh *c,
                                 int recNo, const TGridCellParams &params) {
        if (c->FieldName() == u"vc_zqjc" && recNo == 2) {
            drawn << rect;
            QCOMPARE(params.Background, QColor(245, 255, 240));
        }
    };
    // grab() paints at once. No events are processed between setting the hooks and this call, so
    // the cell is expected to be drawn exactly once.
    const QImage image = grid->viewport()->grab().toImage();
    QCOMPARE(drawn.size(), 1);
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    // The hook's rectangle leaves the column and row lines to the grid.
    QCOMPARE(drawn.first(), cell.adjusted(0, 0, -1, -1));
    const qreal dpr = image.devicePixelRatio();
    // The grabbed image is in device pixels, so widget positions are scaled first. At a ratio of
    // 2, point (10, 5) is read at (20, 10).
    const auto pixel = [&](QPoint p) { return image.pixelColor((QPointF(p) * dpr).toPoint()); };
    QCOMPARE(pixel(cell.bottomRight() - QPoint(3, 2)), QColor(245, 255, 240));
    // The current record keeps the hook's colour too: the hook decides the highlight.
    const QRect first = grid->visualRect(grid->model()->index(0, 1));
    QCOMPARE(pixel(first.bottomRight() - QPoint(3, 2)), QColor(Qt::white));
    // Counts dark pixels as text, which works because the font is black on pale backgrounds.
    // QRect's right() and bottom() are the last pixels inside, so the strict comparisons leave out
    // the edge where the grid lines run.
    const auto inked = [&](const QImage &shot, const QRect &r) {
        int dark = 0;
        for (int x = r.left(); x < r.right(); ++x) {
            for (int y = r.top(); y < r.bottom(); ++y)
                dark += shot.pixelColor((QPointF(x, y) * dpr).toPoint()).lightness() < 128;
        }
        return dark;
    };
    QVERIFY(inked(image, cell) > 0);
    // Without default drawing the grid leaves the text to the hook.
    grid->setDefaultDrawing(false);
    // This second grab calls the draw hook again and adds to drawn, which is why drawn was
    // compared earlier.
    QCOMPARE(inked(grid->viewport()->grab().toImage(), cell), 0);
}

void tst_Grid::wideTextsAreElided()
{
    // The case a Latin fallback font showed: a date and time cut through a digit.
    const QString longName = QStringLiteral("证券名称很长的一只证券2026-12-23 17:30:00");
    ds->setRecordset(
        securities({{1, "000600", longName, 1, 1, true}, {2, "600001", "乙", 2, 1, false}}));
    TColumnEh *name = grid->Column(1);
    // 80 pixels is too narrow for the long name but enough for the single character in the second
    // record, which must stay whole.
    name->setWidth(80);
    const auto cellOf = [&](int row) { return grid->visualRect(grid->model()->index(row, 1)); };
    TextRecorder narrow(grid->viewport()->size());
    grid->viewport()->render(&narrow);
    const auto [elided, elidedWidth] = textIn(narrow, cellOf(0));
    QVERIFY2(elided.endsWith(u'…'), qPrintable(elided));
    // More than the ellipsis alone must remain, and the part before it must be an unchanged start
    // of the name.
    QVERIFY(elided.size() > 1);
    QVERIFY(longName.startsWith(elided.chopped(1)));
    // The text has to leave at least 4 pixels of the cell free: in a rectangle 80 wide it may take
    // 76.
    QVERIFY2(elidedWidth <= cellOf(0).width() - 4, qPrintable(QString::number(elidedWidth)));
    QCOMPARE(textIn(narrow, cellOf(1)).first, QStringLiteral("乙"));

    // Wide enough again, the whole text is drawn.
    name->setWidth(QFontMetrics(grid->font()).horizontalAdvance(longName) + 10);
    TextRecorder wide(grid->viewport()->size());
    grid->viewport()->render(&wide);
    QCOMPARE(textIn(wide, cellOf(0)).first, longName);
}

// The class is defined in a .cpp file, so the moc output has to be included below it or the
// program will not link.
QTEST_MAIN(tst_Grid)
#include "tst_grid.moc"
