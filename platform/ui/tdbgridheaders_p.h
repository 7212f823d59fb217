// The grid's column titles and its indicator column (inside of TDBGridEh; included by its files
// only).
#pragma once

#include "tdbgrideh.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {
constexpr int kIndicatorWidth = 12;
} // namespace

// Column titles: the header text plus the sort marker; presses reach the grid's mouse hook.

class TDBGridTitle : public QHeaderView
{
public:
    TDBGridTitle(TDBGridEh *grid, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
        setMinimumSectionSize(0);
        setSectionResizeMode(QHeaderView::Interactive);
        connect(this, &QHeaderView::sectionClicked, grid,
                [grid](int section) { grid->titleSectionClicked(section); });
        connect(this, &QHeaderView::sectionResized, grid, [this](int section, int, int size) {
            if (!isSectionHidden(section))
                m_grid->titleSectionResized(section, size);
        });
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const TColumnEh *column = m_grid->Column(logicalIndex);
        if (!column || column->SortMarker() == TSortMarker::smNone)
            return;
        // A small solid triangle at the right of the title: pointing up for ascending.
        const int w = 7;
        const int h = 4;
        const int x = rect.right() - w - 4;
        const int y = rect.center().y() - h / 2;
        QPolygon triangle;
        if (column->SortMarker() == TSortMarker::smUp)
            triangle << QPoint(x, y + h) << QPoint(x + w, y + h) << QPoint(x + w / 2, y);
        else
            triangle << QPoint(x, y) << QPoint(x + w, y) << QPoint(x + w / 2, y + h);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(triangle);
        painter->restore();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        QHeaderView::mousePressEvent(event);
        m_grid->pressed(event, this);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QHeaderView::mouseDoubleClickEvent(event);
        m_grid->doubleClicked(event, this);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QHeaderView::mouseReleaseEvent(event);
        m_grid->titleReleased();
    }

private:
    TDBGridEh *m_grid;
};

// The indicator column: a narrow band left of the rows that marks the current record. A press
// makes the pressed row current without touching the cell cursor's column.

class TDBGridIndicator : public QHeaderView
{
public:
    explicit TDBGridIndicator(TDBGridEh *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setMinimumSectionSize(1);
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }
    QSize sizeHint() const override { return QSize(kIndicatorWidth, 0); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        const TADODataSet *ds = m_grid->DataSet();
        if (!ds || logicalIndex + 1 != ds->recNo())
            return;
        const int h = qMin(8, rect.height() - 4);
        const int x = rect.left() + (rect.width() - h / 2) / 2;
        const int y = rect.center().y() - h / 2;
        QPolygon triangle;
        triangle << QPoint(x, y) << QPoint(x, y + h) << QPoint(x + h / 2, y + h / 2);
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(triangle);
        painter->restore();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const int row = logicalIndexAt(event->position().toPoint());
        if (row >= 0)
            m_grid->setCurrentRecord(row + 1);
        m_grid->pressed(event, this);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // The second press of a double-click lands here: it picks the row as a press does.
        const int row = logicalIndexAt(event->position().toPoint());
        if (row >= 0)
            m_grid->setCurrentRecord(row + 1);
        m_grid->doubleClicked(event, this);
    }
    void mouseMoveEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}

private:
    TDBGridEh *m_grid;
};
