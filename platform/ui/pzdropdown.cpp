/*
 * Places a pop-up frame by its anchor and reports when it closes. Closing by key, by call or by a
 * click outside ends in hideEvent, which emits closed. The outcome travels in m_cancelled, which
 * is set before hide() so that a slot on closed reads the right value.
 */
#include "pzdropdown_p.h"

#include <QKeyEvent>
#include <QScreen>

PzDropDown::PzDropDown(QWidget *anchor) : QFrame(anchor, Qt::Popup), m_anchor(anchor)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // A click outside only closes the list; it must not reopen it through the box.
    setAttribute(Qt::WA_NoMouseReplay);
}

void PzDropDown::popUp(QSize size, QWidget *focus)
{
    // A click outside hides the frame without passing through cancel(), so after this reset it
    // counts as accepted.
    m_cancelled = false;
    size.setWidth(std::max(size.width(), m_anchor->width()));
    QPoint pos = m_anchor->mapToGlobal(QPoint(0, m_anchor->height()));
    if (const QScreen *screen = m_anchor->screen()) {
        const QRect avail = screen->availableGeometry();
        size = size.boundedTo(avail.size());
        // QRect::bottom() is the last row inside, hence the + 1. With 1040 rows from 0, a 24-high
        // anchor at 1000 and a 200-high list, 1224 exceeds 1040 and the list moves up to 800.
        if (pos.y() + size.height() > avail.bottom() + 1)
            pos.setY(std::max(avail.top(), m_anchor->mapToGlobal(QPoint()).y() - size.height()));
        pos.setX(std::clamp(pos.x(), avail.left(),
                            std::max(avail.left(), avail.right() + 1 - size.width())));
    }
    setGeometry(QRect(pos, size));
    show();
    raise();
    activateWindow();
    if (focus)
        focus->setFocus(Qt::PopupFocusReason);
}

void PzDropDown::accept()
{
    m_cancelled = false;
    hide();
}

void PzDropDown::cancel()
{
    m_cancelled = true;
    hide();
}

void PzDropDown::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void PzDropDown::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit closed();
}
