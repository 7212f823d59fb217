// The grid's frozen columns (inside of TDBGridEh; included by its files only).
#pragma once

#include "tdbgridheaders_p.h"
#include "tdbgridmodel_p.h"

#include <QScrollBar>
#include <QTableView>

// The frozen columns: a second view over the same model and cursor laid over the left part of
// the grid, showing only the frozen columns; it never scrolls sideways.

class TDBGridFrozenView : public QTableView
{
public:
    explicit TDBGridFrozenView(TDBGridEh *grid) : QTableView(grid), m_grid(grid)
    {
        setHorizontalHeader(new TDBGridTitle(grid, this));
        setModel(grid->model());
        // setModel() gives the view a selection model of its own, and setSelectionModel() does not
        // delete the one it replaces. It is therefore fetched first and deleted only after the
        // grid's model, which carries the shared cursor, has taken its place.
        QItemSelectionModel *own = selectionModel();
        setSelectionModel(grid->selectionModel());
        delete own;
        setItemDelegate(new TDBGridCellDelegate(grid, this));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        verticalHeader()->hide();
        verticalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        // The two vertical scroll bars exchange raw values below, so both views must count in the
        // same unit, rows or pixels.
        setVerticalScrollMode(grid->verticalScrollMode());
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, grid,
                [this](const QPoint &pos) { m_grid->showPopup(viewport(), pos); });
        // The bars drive each other both ways. This does not loop, because setValue() emits
        // valueChanged only when the value really changes.
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, grid->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(grid->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        // Both widgets are children of the grid, so stacking order decides which one covers the
        // left part.
        grid->viewport()->stackUnder(this);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base class moves the shared cursor first, so the grid's mouse hook runs after that.
        // The viewport is passed because the event position is relative to it.
        QTableView::mousePressEvent(event);
        m_grid->pressed(event, viewport());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QTableView::mouseDoubleClickEvent(event);
        m_grid->doubleClicked(event, viewport());
    }
    void keyboardSearch(const QString &) override {}

private:
    TDBGridEh *m_grid;
};
