/*
 * Shows a data set in a table view through declared columns and keeps the view's current cell and
 * the data set's current record in step. A data source hands its data set to bindDataSet, whose
 * connections then reset, reorder or move the view; a move in the view goes back through
 * viewCurrentChanged, and m_syncing stops the echo. Column changes end in applyColumnLayout, which
 * sets widths and hiding on the grid and on the frozen view, then stretches the columns and places
 * the frozen view. That order matters, because the frozen view's size comes from the final widths.
 */
#include "tdbgrideh.h"

#include "platform/core/dataset.h"
#include "tcolumneh_p.h"
#include "tdbgridfrozenview_p.h"
#include "tdbgridheaders_p.h"
#include "tdbgridmodel_p.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>

// The grid: its data set and cursor, its declared columns and their layout, the frozen
// columns and its settings. Geometry and painting are in tdbgridpaint.cpp, input in
// tdbgridinput.cpp.

TDBGridEh::TDBGridEh(QWidget *parent) : QTableView(parent)
{
    m_model = new TDBGridEhModel(this);
    setHorizontalHeader(new TDBGridTitle(this, this));
    setVerticalHeader(new TDBGridIndicator(this));
    QTableView::setModel(m_model);
    setItemDelegate(new TDBGridCellDelegate(this, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showPopup(viewport(), pos); });
    // Connected only after setModel, since setting a model gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { viewCurrentChanged(current); });
    m_frozen = new TDBGridFrozenView(this);
    m_frozen->verticalHeader()->setDefaultSectionSize(m_rowHeight);

    m_copyRowsAction = new QAction(QStringLiteral("复制选中行"), this);
    m_copyRowsAction->setObjectName(QStringLiteral("acCopyRows"));
    // Ctrl+C and Ctrl+Shift+C copy one cell.
    m_copyRowsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    m_copyRowsAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_copyRowsAction);
    connect(m_copyRowsAction, &QAction::triggered, this, [this] { CopyRows(); });
    m_rowItemsSeparator = new QAction(this);
    m_rowItemsSeparator->setSeparator(true);
    // The handler gets the header that was clicked, because the position is in that header's
    // coordinates.
    for (QHeaderView *titles : {horizontalHeader(), m_frozen->horizontalHeader()}) {
        titles->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(titles, &QWidget::customContextMenuRequested, this,
                [this, titles](const QPoint &pos) { showTitleMenu(titles, pos); });
    }
    // The grid's own titles fit a column on a double click of its edge (the view does that);
    // the frozen view's titles fit it through the grid.
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int section) { FitColumnToContents(section); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int logical, int from, int to) { titleSectionMoved(logical, from, to); });
}

TDBGridEh::~TDBGridEh()
{
    // Children (a data source among them) go after this body: nothing may call back.
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    for (const QMetaObject::Connection &c : std::as_const(m_dataSetConnections))
        disconnect(c);
    m_dataSetConnections.clear();
    m_dataSource = nullptr;
    m_dataSet = nullptr;
    // Cuts the way back to the grid before the columns are destroyed below.
    for (auto &column : m_columns)
        column->m_grid = nullptr;
    // The views ask for titles while the window closes, after this body: they see no columns.
    m_model->beginResetModel();
    // Holds plain pointers to the columns that m_columns owns, so it is emptied first.
    m_declaredOrder.clear();
    m_columns.clear();
    m_model->endResetModel();
}

void TDBGridEh::setDataSource(TDataSource *source)
{
    if (source == m_dataSource)
        return;
    // Otherwise the former source could still bind its data set to this grid.
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (source) {
        connect(source, &TDataSource::dataSetChanged, this,
                [this](TADODataSet *ds) { bindDataSet(ds); });
        // When the source is destroyed the grid lets go of the data set too and shows no rows.
        connect(source, &QObject::destroyed, this, [this] { bindDataSet(nullptr); });
    }
    bindDataSet(source ? source->dataSet() : nullptr);
}

void TDBGridEh::bindDataSet(TADODataSet *ds)
{
    // Drops exactly the connections made here, so binding the same data set again does not handle
    // its signals twice. A null data set ends up as an empty grid.
    for (const QMetaObject::Connection &c : std::as_const(m_dataSetConnections))
        disconnect(c);
    m_dataSetConnections.clear();
    m_dataSet = ds;
    // Another data set may carry the same version number; the count keeps dataStamp different even
    // then.
    ++m_resetCount;
    if (ds) {
        m_dataSetConnections << connect(ds, &TADODataSet::dataReset, this,
                                        [this] { dataSetReset(); });
        m_dataSetConnections << connect(ds, &TADODataSet::orderChanged, this,
                                        [this] { dataSetOrderChanged(); });
        m_dataSetConnections << connect(ds, &TADODataSet::currentChanged, this,
                                        [this](int recNo) { dataSetCurrentChanged(recNo); });
        m_dataSetConnections << connect(ds, &QObject::destroyed, this,
                                        [this] { bindDataSet(nullptr); });
    }
    if (m_model)
        dataSetReset();
}

// Combines the reset count, from bit 40 upward, with the data set's version below it: count 3 and
// version 7 give (3 << 40) + 7. Either one changing changes the stamp, as long as the version
// stays under 2^40.
quint64 TDBGridEh::dataStamp() const
{
    // Field positions change only with another record set, which changes the version too.
    return (m_resetCount << 40) ^ (m_dataSet ? m_dataSet->version() : 0);
}

void TDBGridEh::dataSetReset()
{
    ++m_resetCount;
    const TADODataSet *ds = m_dataSet;
    // A closed data set counts as no rows.
    m_model->resetRows(ds && ds->active() ? ds->recordCount() : 0);
    applyColumnLayout();
    // The model reset loses the current cell, so it is set again from the record number; 0 leaves
    // none.
    dataSetCurrentChanged(ds ? ds->recNo() : 0);
}

void TDBGridEh::dataSetOrderChanged()
{
    // The same rows and columns in another order: a layout change keeps the header, the
    // column widths and the scroll position where a reset would rebuild them.
    m_model->reorderRows();
    dataSetCurrentChanged(m_dataSet ? m_dataSet->recNo() : 0);
}

void TDBGridEh::dataSetCurrentChanged(int recNo)
{
    m_syncing = true;
    // Records count from 1 and rows from 0, so record 5 is row 4. Record 0, or one beyond the
    // rows, clears the current cell instead.
    if (recNo >= 1 && recNo <= m_model->rowCount()) {
        int column = currentIndex().column();
        // The cursor keeps its column when the record changes. Only if there is none, or it is
        // hidden, does the first visible column take over; with no visible column the current cell
        // is left alone.
        if (column < 0 || isColumnHidden(column)) {
            column = -1;
            for (int i = 0; i < ColumnCount() && column < 0; ++i) {
                if (m_columns[size_t(i)]->Visible())
                    column = i;
            }
        }
        if (column >= 0) {
            const QModelIndex index = m_model->index(recNo - 1, column);
            // NoUpdate moves the current cell without selecting anything.
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            scrollTo(index);
        }
    } else {
        selectionModel()->clearCurrentIndex();
    }
    m_syncing = false;
    Invalidate();
}

void TDBGridEh::viewCurrentChanged(const QModelIndex &current)
{
    if (m_syncing || !current.isValid())
        return;
    TADODataSet *ds = m_dataSet;
    // A move within the same row, such as to another column of row 4 while record 5 is current,
    // leaves the data set alone.
    if (ds && current.row() + 1 != ds->recNo())
        ds->setRecNo(current.row() + 1);
    Invalidate();
}

// Moves only the data set; the view follows through its currentChanged signal.
void TDBGridEh::setCurrentRecord(int recNo)
{
    if (TADODataSet *ds = m_dataSet; ds && ds->active())
        ds->setRecNo(recNo);
}

// Returns null outside the range, so moveColumn can pass the -1 that stands for no current cell.
TColumnEh *TDBGridEh::Column(int index) const
{
    if (index < 0 || index >= ColumnCount())
        return nullptr;
    return m_columns[size_t(index)].get();
}

// The new column goes last in both the shown and the declared order. The grid owns it; the pointer
// returned is good until the column is removed or the grid is destroyed.
TColumnEh *TDBGridEh::AddColumn()
{
    const int at = ColumnCount();
    m_model->beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back(std::unique_ptr<TColumnEh>(new TColumnEh(this)));
    m_declaredOrder.push_back(m_columns.back().get());
    m_model->endInsertColumns();
    applyColumnLayout();
    return m_columns.back().get();
}

// Destroys the column, so the caller's pointer must not be used afterwards. A column that is not
// in this grid, or null, is ignored.
void TDBGridEh::RemoveColumn(TColumnEh *column)
{
    const int at = IndexOfColumn(column);
    if (at < 0)
        return;
    m_model->beginRemoveColumns(QModelIndex(), at, at);
    // Done while the column still exists, so the declared order never keeps a pointer to a freed
    // one.
    std::erase(m_declaredOrder, column);
    m_columns.erase(m_columns.begin() + at);
    m_model->endRemoveColumns();
    applyColumnLayout();
}

void TDBGridEh::ClearColumns()
{
    // Going from the end, no remaining column changes its index.
    while (!m_columns.empty())
        RemoveColumn(m_columns.back().get());
}

// Changes the declared order as well as the shown one; moveColumn changes the shown order alone.
void TDBGridEh::MoveColumn(int from, int to)
{
    const int n = ColumnCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    TColumnEh *moved = Column(from);
    std::erase(m_declaredOrder, moved);
    // The list is one shorter after the erase: with four columns, moving 0 to 3 leaves three
    // entries, and position 3 is then the end.
    m_declaredOrder.insert(
        m_declaredOrder.begin()
            + std::ptrdiff_t(std::min<size_t>(size_t(to), m_declaredOrder.size())),
        moved);
    moveColumn(from, to);
}

void TDBGridEh::moveColumn(int from, int to)
{
    const int n = ColumnCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // A reset rather than a column move: the title header keeps stale section sizes after a
    // move, and columns move only while a list is being set up.
    const int selected = SelectedIndex();
    // Kept as a pointer, because the move can change the column's index.
    TColumnEh *selectedColumn = Column(selected);
    m_model->beginResetModel();
    auto column = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    // The position counts after the removal, so it is where the column ends up: A B C D with 0
    // moved to 2 becomes B C A D.
    m_columns.insert(m_columns.begin() + to, std::move(column));
    m_model->endResetModel();
    applyColumnLayout();
    // The reset dropped the current cell. This call restores the record in the first visible
    // column, and setSelectedIndex then returns to the column that was current.
    dataSetCurrentChanged(m_dataSet ? m_dataSet->recNo() : 0);
    if (selectedColumn)
        setSelectedIndex(IndexOfColumn(selectedColumn));
}

// Compares addresses only and never reads the column passed in; -1 tells callers it is not one of
// this grid's.
int TDBGridEh::IndexOfColumn(const TColumnEh *column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() == column)
            return int(i);
    }
    return -1;
}

int TDBGridEh::SelectedIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TDBGridEh::setSelectedIndex(int column)
{
    if (column < 0 || column >= ColumnCount())
        return;
    // Without a current record the first row is used; the check below then stops if the grid has
    // no rows.
    const int row = m_dataSet && m_dataSet->recNo() > 0 ? m_dataSet->recNo() - 1 : 0;
    if (row >= m_model->rowCount())
        return;
    // Only the column is meant to change, so the data set is not told.
    m_syncing = true;
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

// The flags in `what` can be combined. A title change only refreshes the header, while a width or
// visibility change lays out all columns again, since it can alter the stretching and which
// columns are frozen.
void TDBGridEh::columnChanged(TColumnEh *column, int what)
{
    const int at = IndexOfColumn(column);
    if (at < 0)
        return;
    if (what & TitleChange)
        emit m_model->headerDataChanged(Qt::Horizontal, at, at);
    if (what & (WidthChange | VisibleChange))
        applyColumnLayout();
    Invalidate();
}

void TDBGridEh::applyColumnLayout()
{
    // Setting widths can lead back here; the flag ends such a nested call at once.
    if (m_layingOut || !m_frozen)
        return;
    m_layingOut = true;
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i) {
        const TColumnEh *column = m_columns[size_t(i)].get();
        setColumnHidden(i, !column->Visible());
        setColumnWidth(i, qMax(0, column->Width()));
        // The frozen view has all the columns and hides those that are not frozen. The grid keeps
        // its frozen columns too, beneath that view, so column indexes agree in both.
        m_frozen->setColumnHidden(i, !column->Visible() || !isFrozenColumn(i));
        m_frozen->setColumnWidth(i, qMax(0, column->Width()));
    }
    // Stretched columns take their width from the window, so the user cannot drag them.
    horizontalHeader()->setSectionResizeMode(m_autoFitColWidths ? QHeaderView::Fixed
                                                                : QHeaderView::Interactive);
    // Must be cleared before fitColumnWidths, which returns at once while it is set.
    m_layingOut = false;
    fitColumnWidths();
    updateFrozenView();
}

// Shares the width left by the fixed columns among the stretching ones, in proportion to their own
// Width(). Starting from that width and not from the one on screen, repeated fits do not drift.
void TDBGridEh::fitColumnWidths()
{
    if (!m_autoFitColWidths || m_layingOut)
        return;
    int fixed = 0;
    int flexible = 0;
    for (const auto &column : m_columns) {
        if (!column->Visible())
            continue;
        (column->AutoFitColWidth() ? flexible : fixed) += qMax(0, column->Width());
    }
    const int room = viewport()->width() - fixed;
    // With nothing to stretch or no room left, the widths set by applyColumnLayout stand.
    if (flexible <= 0 || room <= 0)
        return;
    m_layingOut = true;
    int given = 0;
    int lastFlexible = -1;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TColumnEh *column = m_columns[size_t(i)].get();
        if (!column->Visible() || !column->AutoFitColWidth())
            continue;
        // Rounds down, in 64 bits so that the product cannot overflow. With 401 pixels of room and
        // three columns of 100, each gets 133; that gives 399, and the last one ends at 135.
        const int w = int(qint64(qMax(0, column->Width())) * room / flexible);
        setColumnWidth(i, w);
        m_frozen->setColumnWidth(i, w);
        given += w;
        lastFlexible = i;
    }
    if (lastFlexible >= 0) {
        // Rounding leftovers go to the last stretching column so the columns fill the width.
        const int w = columnWidth(lastFlexible) + room - given;
        setColumnWidth(lastFlexible, w);
        m_frozen->setColumnWidth(lastFlexible, w);
    }
    m_layingOut = false;
}

// Hidden columns do not use up the count. With two frozen columns and A, hidden H, B, C, the
// frozen ones are A, H and B; at C two visible columns have been passed and the answer is false.
bool TDBGridEh::isFrozenColumn(int column) const
{
    if (m_frozenCols <= 0)
        return false;
    int visible = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (visible == m_frozenCols)
            return false;
        if (i == column)
            return true;
        if (m_columns[size_t(i)]->Visible())
            ++visible;
    }
    return false;
}

// Adds the widths now on screen, so it is right only after fitColumnWidths has run.
int TDBGridEh::frozenWidth() const
{
    int width = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (isFrozenColumn(i) && !isColumnHidden(i))
            width += columnWidth(i);
    }
    return width;
}

// Gives -1 when every visible column is frozen or none is visible.
int TDBGridEh::firstScrollableColumn() const
{
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!isFrozenColumn(i) && m_columns[size_t(i)]->Visible())
            return i;
    }
    return -1;
}

void TDBGridEh::updateFrozenView()
{
    if (!m_frozen)
        return;
    const int width = frozenWidth();
    if (m_frozenCols <= 0 || width <= 0) {
        m_frozen->hide();
        return;
    }
    // Titles of equal height make the first row start at the same level in both views.
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_frozen->horizontalHeader()->setVisible(horizontalHeader()->isVisible());
    // Lies over the grid just right of the indicator, covering titles and rows: an indicator of 20
    // pixels and a frame of 1 put its left edge at 21.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
                          viewport()->height() + horizontalHeader()->height());
    // Brings the frozen rows level with the grid's before the view appears.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
}

void TDBGridEh::setFrozenCols(int count)
{
    // A negative count means no frozen columns.
    count = qMax(0, count);
    if (count == m_frozenCols)
        return;
    m_frozenCols = count;
    applyColumnLayout();
}

void TDBGridEh::setRowHeight(int pixels)
{
    pixels = qMax(1, pixels);
    if (pixels == m_rowHeight)
        return;
    m_rowHeight = pixels;
    verticalHeader()->setDefaultSectionSize(pixels);
    // Both views need the same row height, or the frozen cells would no longer line up with their
    // rows.
    m_frozen->verticalHeader()->setDefaultSectionSize(pixels);
}

void TDBGridEh::setColLines(bool on)
{
    m_colLines = on;
    Invalidate();
}

void TDBGridEh::setRowLines(bool on)
{
    m_rowLines = on;
    Invalidate();
}

void TDBGridEh::setFlat(bool on)
{
    m_flat = on;
    Invalidate();
}

void TDBGridEh::setTitleButtons(bool on)
{
    m_titleButtons = on;
}

void TDBGridEh::setAutoFitColWidths(bool on)
{
    if (on == m_autoFitColWidths)
        return;
    m_autoFitColWidths = on;
    applyColumnLayout();
}

void TDBGridEh::setDefaultDrawing(bool on)
{
    m_defaultDrawing = on;
    Invalidate();
}

void TDBGridEh::setPopupMenu(QMenu *menu)
{
    // Removes only this grid's handler; what others connected to the menu stays.
    if (m_popupMenu)
        disconnect(m_popupMenu, &QMenu::aboutToShow, this, nullptr);
    m_popupMenu = menu;
    // After the menu's own handlers, which may add items of their own.
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { appendRowItems(menu); });
}

void TDBGridEh::appendRowItems(QMenu *menu)
{
    // The actions are taken out and added again at each showing, so they appear once and stay last
    // even when other handlers have added items since.
    menu->removeAction(m_rowItemsSeparator);
    menu->removeAction(m_copyRowsAction);
    menu->addAction(m_rowItemsSeparator);
    menu->addAction(m_copyRowsAction);
    m_copyRowsAction->setEnabled(m_dataSet && m_dataSet->active() && m_dataSet->recordCount() > 0);
}

QTableView *TDBGridEh::FrozenView() const
{
    return m_frozen;
}

// The cells, the row indicator and the frozen columns are separate widgets, and each needs its own
// update. Qt merges pending updates, so calling this several times in a row costs little.
void TDBGridEh::Invalidate()
{
    viewport()->update();
    verticalHeader()->viewport()->update();
    if (m_frozen && m_frozen->isVisible())
        m_frozen->viewport()->update();
}
