/*
 * Converts between points, cells and records, and paints each cell straight from the data set.
 * Rectangles are returned in the grid's own coordinates, mapped from whichever view or header
 * shows the column: the frozen view, when visible, answers for the frozen columns. Record numbers
 * start at 1 and rows at 0, so each crossing between them adds or subtracts one. The cell delegate
 * calls paintCell, which settles the colours, lets the parameter hook change them, and then draws
 * background, content, lines, the drawing hook's output and the cursor, in that order.
 */
#include "tdbgrideh.h"

#include "platform/core/dataset.h"
#include "tdbgridfrozenview_p.h"
#include "tdbgridheaders_p.h"
#include "tdbgridmodel_p.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

// The grid's geometry (hit testing, cell, title, indicator and check-box rectangles) and the
// painting of its cells.

namespace {
// In pixels. The offset of 6 in CheckBoxRect is half of this, rounded down, so the two change
// together.
constexpr int kCheckBoxSize = 13;
} // namespace

TGridHit TDBGridEh::HitTest(const QPoint &pos) const
{
    TGridHit hit;
    // The geometry is in grid coordinates, like pos, whereas rowAt and columnAt expect viewport
    // coordinates; hence the subtractions of left and top below.
    const QRect vp = viewport()->geometry();
    const QHeaderView *titles = horizontalHeader();
    const QHeaderView *indicator = verticalHeader();
    const bool titleBand = !titles->isHidden() && pos.y() >= titles->geometry().top()
                           && pos.y() <= titles->geometry().bottom();
    const bool indicatorBand = !indicator->isHidden() && pos.x() >= indicator->geometry().left()
                               && pos.x() <= indicator->geometry().right();
    const auto columnAt = [this, &vp](int gridX) {
        const int x = gridX - vp.left();
        // The frozen view lies over the left part of the main view, which may be scrolled beneath
        // it. With a frozen width of 200, x = 150 is asked of the frozen view and x = 250 of the
        // main one.
        if (m_frozen->isVisible() && x < m_frozen->width())
            return m_frozen->columnAt(x);
        return QTableView::columnAt(x);
    };
    if (titleBand) {
        // The corner above the indicator counts as title, with no column set.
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
    // Beside a record this gives its number but no column; below the last record the hit stays as
    // constructed.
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
    // Hidden columns and records outside 1 to the row count give an empty rectangle. A cell
    // scrolled out of view still gives one, which may lie outside the viewport.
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
    // The position already includes horizontal scrolling, so the left edge may be negative.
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
    // A cell smaller than the box in one direction is filled in that direction. The edge is set
    // before the size, because setLeft and setTop leave the opposite edge in place and so change
    // the size.
    if (cell.width() < kCheckBoxSize) {
        box.setLeft(cell.left());
        box.setWidth(cell.width());
    } else {
        // In a cell 40 wide starting at 0 the box starts at 20 - 6 = 14 and covers pixels 14 to
        // 26.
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
    // Only the horizontal part of the column's alignment is used: wrapped text starts at the top,
    // a single line is centred vertically.
    const int align = int(column->Alignment() & Qt::AlignHorizontal_Mask);
    if (column->WordWrap()) {
        painter->drawText(textRect, align | Qt::AlignTop | Qt::TextWordWrap, text);
        return;
    }
    // Measured in the painter's font, so the caller sets the font first. A cell 3 pixels wide
    // leaves a text width of -1, which is raised to 0.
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
    // A row the data set cannot answer for is filled with the plain base colour, without lines or
    // hooks.
    if (!column || !ds || !ds->active() || recNo > ds->recordCount()) {
        painter->fillRect(option.rect, option.palette.base());
        return;
    }
    QRect cell = option.rect;
    // The lines take the last pixel column and row of option.rect. For a rectangle covering x 0 to
    // 99 the cell is 0 to 98 and the line is drawn at 99.
    if (m_colLines)
        cell.setRight(cell.right() - 1);
    if (m_rowLines)
        cell.setBottom(cell.bottom() - 1);

    TGridCellParams params;
    // Selected follows the data set's current record, not the view's selection. The Active palette
    // group keeps the same colours when the grid loses focus.
    params.Selected = recNo == ds->recNo();
    params.Background = option.palette.color(QPalette::Active, params.Selected ? QPalette::Highlight
                                                                               : QPalette::Base);
    params.FontColor = option.palette.color(
        QPalette::Active, params.Selected ? QPalette::HighlightedText : QPalette::Text);
    params.Font = font();
    // Runs after the defaults are filled in and before anything is drawn, so its changes reach the
    // background, the text and the drawing hook.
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
        // Keeps the hook's pen, font or clipping from leaking into the cursor and the cells
        // painted next.
        painter->save();
        OnDrawColumnCell(this, painter, cell, column, recNo, params);
        painter->restore();
    }
    // Drawn last so that neither the background nor the hook covers it.
    if (recNo == ds->recNo())
        drawCursor(painter, cell, index.column() == currentIndex().column());
}

QColor TDBGridEh::CursorColor()
{
    return QColor(0x1F, 0x4E, 0x9A);
}

void TDBGridEh::drawCursor(QPainter *painter, const QRect &cell, bool currentCell) const
{
    // The current row is outlined whatever its colours (a ticked list shows no row as current
    // by its colour); the current cell, whose text Ctrl+C copies, is framed.
    painter->save();
    painter->setPen(QPen(CursorColor(), 1));
    // Drawn in each cell of the row, these lines join into one outline across it.
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (currentCell) {
        // Along the cell's edges, clear of its text.
        painter->setBrush(Qt::NoBrush);
        // A 1-pixel pen makes drawRect cover one pixel more than the rectangle's width and height,
        // so it is shrunk to stay inside the cell.
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
