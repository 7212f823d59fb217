// The grid widget, kept whole (over 600 lines): its geometry (hit testing, cell rectangles),
// painting and input all work on one layout of columns, frozen columns and rows; the model,
// headers, frozen view and columns are in their own files (tdbgrid*_p.h, tcolumneh.cpp).

#include "tdbgrideh.h"

#include "dataset.h"
#include "tcolumneh_p.h"
#include "tdbgridfrozenview_p.h"
#include "tdbgridheaders_p.h"
#include "tdbgridmodel_p.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>

namespace {
constexpr int kCheckBoxSize = 13;
} // namespace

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
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { viewCurrentChanged(current); });
    m_frozen = new TDBGridFrozenView(this);
    m_frozen->verticalHeader()->setDefaultSectionSize(m_rowHeight);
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
    for (auto &column : m_columns)
        column->m_grid = nullptr;
}

void TDBGridEh::setDataSource(TDataSource *source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (source) {
        connect(source, &TDataSource::dataSetChanged, this,
                [this](TADODataSet *ds) { bindDataSet(ds); });
        connect(source, &QObject::destroyed, this, [this] { bindDataSet(nullptr); });
    }
    bindDataSet(source ? source->dataSet() : nullptr);
}

void TDBGridEh::bindDataSet(TADODataSet *ds)
{
    for (const QMetaObject::Connection &c : std::as_const(m_dataSetConnections))
        disconnect(c);
    m_dataSetConnections.clear();
    m_dataSet = ds;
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

quint64 TDBGridEh::dataStamp() const
{
    // Field positions change only with another record set, which changes the version too.
    return (m_resetCount << 40) ^ (m_dataSet ? m_dataSet->version() : 0);
}

void TDBGridEh::dataSetReset()
{
    ++m_resetCount;
    const TADODataSet *ds = m_dataSet;
    m_model->resetRows(ds && ds->active() ? ds->recordCount() : 0);
    applyColumnLayout();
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
    if (recNo >= 1 && recNo <= m_model->rowCount()) {
        int column = currentIndex().column();
        if (column < 0 || isColumnHidden(column)) {
            column = -1;
            for (int i = 0; i < ColumnCount() && column < 0; ++i) {
                if (m_columns[size_t(i)]->Visible())
                    column = i;
            }
        }
        if (column >= 0) {
            const QModelIndex index = m_model->index(recNo - 1, column);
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
    if (ds && current.row() + 1 != ds->recNo())
        ds->setRecNo(current.row() + 1);
    Invalidate();
}

void TDBGridEh::setCurrentRecord(int recNo)
{
    if (TADODataSet *ds = m_dataSet; ds && ds->active())
        ds->setRecNo(recNo);
}

TColumnEh *TDBGridEh::Column(int index) const
{
    if (index < 0 || index >= ColumnCount())
        return nullptr;
    return m_columns[size_t(index)].get();
}

TColumnEh *TDBGridEh::AddColumn()
{
    const int at = ColumnCount();
    m_model->beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back(std::unique_ptr<TColumnEh>(new TColumnEh(this)));
    m_model->endInsertColumns();
    applyColumnLayout();
    return m_columns.back().get();
}

void TDBGridEh::RemoveColumn(TColumnEh *column)
{
    const int at = IndexOfColumn(column);
    if (at < 0)
        return;
    m_model->beginRemoveColumns(QModelIndex(), at, at);
    m_columns.erase(m_columns.begin() + at);
    m_model->endRemoveColumns();
    applyColumnLayout();
}

void TDBGridEh::ClearColumns()
{
    while (!m_columns.empty())
        RemoveColumn(m_columns.back().get());
}

void TDBGridEh::MoveColumn(int from, int to)
{
    const int n = ColumnCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // A reset rather than a column move: the title header keeps stale section sizes after a
    // move, and columns move only while a list is being set up.
    const int selected = SelectedIndex();
    TColumnEh *selectedColumn = Column(selected);
    m_model->beginResetModel();
    auto column = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(column));
    m_model->endResetModel();
    applyColumnLayout();
    dataSetCurrentChanged(m_dataSet ? m_dataSet->recNo() : 0);
    if (selectedColumn)
        setSelectedIndex(IndexOfColumn(selectedColumn));
}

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
    const int row = m_dataSet && m_dataSet->recNo() > 0 ? m_dataSet->recNo() - 1 : 0;
    if (row >= m_model->rowCount())
        return;
    m_syncing = true;
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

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
    if (m_layingOut || !m_frozen)
        return;
    m_layingOut = true;
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i) {
        const TColumnEh *column = m_columns[size_t(i)].get();
        setColumnHidden(i, !column->Visible());
        setColumnWidth(i, qMax(0, column->Width()));
        m_frozen->setColumnHidden(i, !column->Visible() || !isFrozenColumn(i));
        m_frozen->setColumnWidth(i, qMax(0, column->Width()));
    }
    horizontalHeader()->setSectionResizeMode(m_autoFitColWidths ? QHeaderView::Fixed
                                                                : QHeaderView::Interactive);
    m_layingOut = false;
    fitColumnWidths();
    updateFrozenView();
}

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
    if (flexible <= 0 || room <= 0)
        return;
    m_layingOut = true;
    int given = 0;
    int lastFlexible = -1;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TColumnEh *column = m_columns[size_t(i)].get();
        if (!column->Visible() || !column->AutoFitColWidth())
            continue;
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

int TDBGridEh::frozenWidth() const
{
    int width = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (isFrozenColumn(i) && !isColumnHidden(i))
            width += columnWidth(i);
    }
    return width;
}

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
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_frozen->horizontalHeader()->setVisible(horizontalHeader()->isVisible());
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
                          viewport()->height() + horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
}

void TDBGridEh::setFrozenCols(int count)
{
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
    m_popupMenu = menu;
}

QTableView *TDBGridEh::FrozenView() const
{
    return m_frozen;
}

void TDBGridEh::Invalidate()
{
    viewport()->update();
    verticalHeader()->viewport()->update();
    if (m_frozen && m_frozen->isVisible())
        m_frozen->viewport()->update();
}

// --- geometry ---

TGridHit TDBGridEh::HitTest(const QPoint &pos) const
{
    TGridHit hit;
    const QRect vp = viewport()->geometry();
    const QHeaderView *titles = horizontalHeader();
    const QHeaderView *indicator = verticalHeader();
    const bool titleBand = !titles->isHidden() && pos.y() >= titles->geometry().top()
                           && pos.y() <= titles->geometry().bottom();
    const bool indicatorBand = !indicator->isHidden() && pos.x() >= indicator->geometry().left()
                               && pos.x() <= indicator->geometry().right();
    const auto columnAt = [this, &vp](int gridX) {
        const int x = gridX - vp.left();
        if (m_frozen->isVisible() && x < m_frozen->width())
            return m_frozen->columnAt(x);
        return QTableView::columnAt(x);
    };
    if (titleBand) {
        if (indicatorBand) {
            hit.area = TGridHit::Title;
            return hit;
        }
        if (pos.x() < vp.left() || pos.x() > vp.right())
            return hit;
        hit.area = TGridHit::Title;
        hit.column = columnAt(pos.x());
        return hit;
    }
    if (pos.y() < vp.top() || pos.y() > vp.bottom())
        return hit;
    const int row = rowAt(pos.y() - vp.top());
    if (indicatorBand) {
        if (row >= 0) {
            hit.area = TGridHit::Indicator;
            hit.recNo = row + 1;
        }
        return hit;
    }
    if (pos.x() < vp.left() || pos.x() > vp.right())
        return hit;
    const int column = columnAt(pos.x());
    if (row < 0 || column < 0)
        return hit;
    hit.area = TGridHit::Cell;
    hit.column = column;
    hit.recNo = row + 1;
    return hit;
}

QRect TDBGridEh::CellRect(int column, int recNo) const
{
    if (column < 0 || column >= ColumnCount() || recNo < 1 || recNo > m_model->rowCount()
        || isColumnHidden(column))
        return {};
    const QModelIndex index = m_model->index(recNo - 1, column);
    if (m_frozen->isVisible() && isFrozenColumn(column)) {
        const QRect r = m_frozen->visualRect(index);
        return QRect(m_frozen->viewport()->mapTo(this, r.topLeft()), r.size());
    }
    const QRect r = visualRect(index);
    return QRect(viewport()->mapTo(this, r.topLeft()), r.size());
}

QRect TDBGridEh::TitleRect(int column) const
{
    if (column < 0 || column >= ColumnCount() || isColumnHidden(column))
        return {};
    const QHeaderView *header = m_frozen->isVisible() && isFrozenColumn(column)
                                    ? m_frozen->horizontalHeader()
                                    : horizontalHeader();
    const QRect r(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                  header->height());
    return QRect(header->viewport()->mapTo(this, r.topLeft()), r.size());
}

QRect TDBGridEh::IndicatorRect(int recNo) const
{
    if (recNo < 1 || recNo > m_model->rowCount())
        return {};
    const QHeaderView *header = verticalHeader();
    const QRect r(0, header->sectionViewportPosition(recNo - 1), header->width(),
                  header->sectionSize(recNo - 1));
    return QRect(header->viewport()->mapTo(this, r.topLeft()), r.size());
}

QRect TDBGridEh::CheckBoxRect(const QRect &cell)
{
    QRect box;
    if (cell.width() < kCheckBoxSize) {
        box.setLeft(cell.left());
        box.setWidth(cell.width());
    } else {
        box.setLeft(cell.left() + (cell.width() / 2 - 6));
        box.setWidth(kCheckBoxSize);
    }
    if (cell.height() < kCheckBoxSize) {
        box.setTop(cell.top());
        box.setHeight(cell.height());
    } else {
        box.setTop(cell.top() + (cell.height() / 2 - 6));
        box.setHeight(kCheckBoxSize);
    }
    return box;
}

void TDBGridEh::DrawCellText(QPainter *painter, const QRect &cell, const TColumnEh *column,
                             const QString &text, bool flat)
{
    const int vMargin = flat ? 1 : 2;
    const QRect textRect = cell.adjusted(2, vMargin, -2, -vMargin);
    const int align = int(column->Alignment() & Qt::AlignHorizontal_Mask);
    if (column->WordWrap()) {
        painter->drawText(textRect, align | Qt::AlignTop | Qt::TextWordWrap, text);
        return;
    }
    const QString shown
        = painter->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, textRect.width()));
    painter->drawText(textRect, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TDBGridEh::DrawCheckBox(QPainter *painter, const QRect &cell, Qt::CheckState state,
                             bool enabled, const QWidget *widget)
{
    QStyleOptionButton option;
    option.rect = CheckBoxRect(cell);
    option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    if (state == Qt::Checked)
        option.state |= QStyle::State_On;
    else if (state == Qt::PartiallyChecked)
        option.state |= QStyle::State_NoChange;
    else
        option.state |= QStyle::State_Off;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, widget);
}

// --- painting ---

void TDBGridEh::paintCell(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index)
{
    TColumnEh *column = Column(index.column());
    const TADODataSet *ds = m_dataSet;
    const int recNo = index.row() + 1;
    if (!column || !ds || !ds->active() || recNo > ds->recordCount()) {
        painter->fillRect(option.rect, option.palette.base());
        return;
    }
    QRect cell = option.rect;
    if (m_colLines)
        cell.setRight(cell.right() - 1);
    if (m_rowLines)
        cell.setBottom(cell.bottom() - 1);

    TGridCellParams params;
    params.Selected = recNo == ds->recNo();
    params.Background = option.palette.color(QPalette::Active, params.Selected ? QPalette::Highlight
                                                                               : QPalette::Base);
    params.FontColor = option.palette.color(
        QPalette::Active, params.Selected ? QPalette::HighlightedText : QPalette::Text);
    params.Font = font();
    if (OnGetCellParams)
        OnGetCellParams(this, column, recNo, params);

    painter->fillRect(cell, params.Background);
    if (!m_defaultDrawing) {
        // The cell hook draws the content.
    } else if (column->Checkboxes()) {
        DrawCheckBox(painter, cell, column->CheckState(recNo), true, this);
    } else {
        painter->setPen(params.FontColor);
        if (params.Font != painter->font())
            painter->setFont(params.Font);
        DrawCellText(painter, cell, column, column->DisplayText(recNo), m_flat);
    }
    if (m_colLines || m_rowLines) {
        painter->setPen(option.palette.color(QPalette::Mid));
        if (m_colLines)
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        if (m_rowLines)
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    if (OnDrawColumnCell) {
        painter->save();
        OnDrawColumnCell(this, painter, cell, column, recNo, params);
        painter->restore();
    }
}

// --- input ---

void TDBGridEh::pressed(QMouseEvent *event, QWidget *from)
{
    m_lastMousePos = from->mapTo(this, event->position().toPoint());
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), m_lastMousePos.x(),
                    m_lastMousePos.y());
}

void TDBGridEh::doubleClicked(QMouseEvent *event, QWidget *from)
{
    m_lastMousePos = from->mapTo(this, event->position().toPoint());
    if (OnDblClick)
        OnDblClick(this);
}

void TDBGridEh::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    pressed(event, viewport());
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    doubleClicked(event, viewport());
}

void TDBGridEh::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown) {
        int key = event->key();
        OnKeyDown(this, key, event->modifiers());
        // With a key handler installed, copying is the handler's: the grid adds its own
        // clipboard text only when nobody listens.
        if (key == 0 || event->matches(QKeySequence::Copy)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDBGridEh::keyboardSearch(const QString &)
{
    // Typing does not jump between records: a search would read every row's text.
}

void TDBGridEh::titleSectionClicked(int section)
{
    TColumnEh *column = Column(section);
    if (!column)
        return;
    if (OnTitleClick)
        OnTitleClick(this, column);
    if (m_titleButtons && OnTitleBtnClick && Column(section) == column)
        OnTitleBtnClick(this, section, column);
}

void TDBGridEh::titleSectionResized(int section, int newSize)
{
    if (m_layingOut || m_autoFitColWidths)
        return;
    TColumnEh *column = Column(section);
    if (!column || column->m_width == newSize)
        return;
    // The user dragged a title edge: the column keeps the new width in both views.
    column->m_width = newSize;
    m_layingOut = true;
    setColumnWidth(section, newSize);
    m_frozen->setColumnWidth(section, newSize);
    m_layingOut = false;
    updateFrozenView();
}

void TDBGridEh::showPopup(QWidget *from, const QPoint &pos)
{
    if (m_popupMenu)
        m_popupMenu->popup(from->mapToGlobal(pos));
}

void TDBGridEh::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumnWidths();
    updateFrozenView();
}

void TDBGridEh::updateGeometries()
{
    QTableView::updateGeometries();
    updateFrozenView();
}

QModelIndex TDBGridEh::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    const int frozen = m_frozen->isVisible() ? m_frozen->width() : 0;
    if (cursorAction == MoveLeft && current.isValid() && !isFrozenColumn(current.column())
        && visualRect(current).left() < frozen) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + visualRect(current).left()
                                        - frozen);
    }
    return current;
}

void TDBGridEh::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    QScrollBar *sideways = horizontalScrollBar();
    const int sidewaysBefore = sideways->value();
    QTableView::scrollTo(index, hint);
    if (isFrozenColumn(index.column())) {
        // A frozen cell is always in view sideways: only the rows may scroll.
        sideways->setValue(sidewaysBefore);
        return;
    }
    const int frozen = m_frozen->isVisible() ? m_frozen->width() : 0;
    const int left = visualRect(index).left();
    if (left < frozen)
        sideways->setValue(sideways->value() - (frozen - left));
}
