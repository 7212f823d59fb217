#include "tdbgrideh.h"

#include "platform/core/dataset.h"
#include "tdbgridfrozenview_p.h"
#include "tdbgridheaders_p.h"
#include "tdbgridmodel_p.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

// The grid's input: presses and double-clicks from the grid, its headers and its frozen view,
// keys, title clicks and resizes, the popup menu, and the cursor's moves and scrolling.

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
    // A drag tells its layout once, when the button is let go.
    m_widthDragged = true;
}

void TDBGridEh::titleReleased()
{
    if (!m_widthDragged)
        return;
    m_widthDragged = false;
    emit columnLayoutChanged();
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
