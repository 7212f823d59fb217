/*
 * Holds icons by number and paints the tool-bar and navigation sets in code, with no image files.
 * The two fill functions read the list's size, hand it with a drawing lambda to drawIcon, and
 * store each result through setIcon. The lambdas build a picture from the shared helpers, painting
 * back to front. These helpers leave their pen and brush set on the painter, so a shape drawn
 * afterwards has to choose its own colours.
 */
#include "iconlist.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The size is only recorded for the code that draws the icons; icons passed to setIcon are neither
// checked against it nor resized.
IconList::IconList(const QSize &size, QObject *parent)
    : QObject(parent)
    , m_size(size)
{}

void IconList::setIcon(int index, const QIcon &icon)
{
    // A negative index is ignored and leaves the list unchanged.
    if (index < 0)
        return;
    // Pads up to and including `index`: with one icon stored, index 3 appends three empty ones,
    // giving four slots for the assignment below.
    while (m_icons.size() <= index)
        m_icons.append(QIcon());
    m_icons[index] = icon;
}

QIcon IconList::icon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

namespace {

// Icons are drawn on a 16-unit grid and scaled to the list's size, at twice the pixel density
// so that they stay sharp on high-density screens.
template<typename Draw>
QIcon drawIcon(const QSize &size, Draw draw)
{
    const qreal dpr = 2.0;
    // The pixmap is allocated in device pixels, while the ratio set next keeps painter coordinates
    // logical. A 20 x 20 list gets 40 x 40 pixels and a scale of 1.25, so one grid unit covers 2.5
    // pixels.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 16.0, size.height() / 16.0);
    draw(p);
    // Painting has to finish before the icon takes the pixmap; the painter would otherwise still
    // be active on it at the return.
    p.end();
    return QIcon(pixmap);
}

// The width is in grid units and scales with the drawing: 1.0 becomes 1.25 logical pixels in a 20
// x 20 icon.
QPen pen(const QColor &color, qreal width = 1.4)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Being at namespace scope, these colours can be used by the lambdas without a capture.
const QColor kInk(0x33, 0x44, 0x55);
const QColor kPaper(0xfd, 0xfd, 0xf6);
const QColor kBlue(0x2a, 0x6f, 0xc9);
const QColor kGreen(0x2e, 0x9a, 0x45);
const QColor kRed(0xc8, 0x32, 0x2d);
const QColor kAmber(0xe0, 0x9a, 0x1a);

void drawSheet(QPainter &p)
{
    p.setPen(pen(kInk, 1.0));
    p.setBrush(kPaper);
    QPainterPath sheet;
    sheet.moveTo(3, 1.5);
    sheet.lineTo(10, 1.5);
    sheet.lineTo(13, 4.5);
    sheet.lineTo(13, 14.5);
    sheet.lineTo(3, 14.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
    p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
}

// Lines start at y 6.5 and step by 2, so four end at 12.5; a fifth would fall on the sheet's
// bottom edge at 14.5.
void drawTextLines(QPainter &p, int count)
{
    p.setPen(pen(kInk.lighter(160), 1.0));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(5, 6.5 + 2 * i), QPointF(11, 6.5 + 2 * i));
}

void drawCheck(QPainter &p, const QColor &color, qreal dx = 0, qreal dy = 0)
{
    p.setPen(pen(color, 2.0));
    // The tick is an open path, which a brush left over from an earlier shape would fill as if it
    // were closed.
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(3 + dx, 8.5 + dy);
    tick.lineTo(6.5 + dx, 12 + dy);
    tick.lineTo(13 + dx, 4 + dy);
    p.drawPath(tick);
}

// `x`, `y` is the lens centre. The handle starts at 0.7 r on both axes, about 0.99 r from the
// centre, so it meets the rim at any radius.
void drawMagnifier(QPainter &p, qreal x, qreal y, qreal r)
{
    p.setPen(pen(kInk, 1.6));
    p.setBrush(QColor(0xd8, 0xe8, 0xfa));
    p.drawEllipse(QPointF(x, y), r, r);
    p.setPen(pen(kInk, 2.4));
    p.drawLine(QPointF(x + r * 0.7, y + r * 0.7), QPointF(x + r * 1.9, y + r * 1.9));
}

void drawFolder(QPainter &p)
{
    p.setPen(pen(kAmber.darker(140), 1.0));
    p.setBrush(kAmber.lighter(130));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    // Only the brush changes; the front flap keeps the outline pen and covers the lower part of
    // the back.
    p.setBrush(kAmber);
    QPainterPath front;
    front.moveTo(3, 7);
    front.lineTo(15.5, 7);
    front.lineTo(14, 13.5);
    front.lineTo(1.5, 13.5);
    front.closeSubpath();
    p.drawPath(front);
}

} // namespace

// Numbers not set here keep what the list held; a list that was empty ends with 27 slots, the gaps
// being empty icons.
void fillToolBarIcons(IconList &list)
{
    const QSize s = list.size();
    list.setIcon(0, drawIcon(s, [](QPainter &p) { // print
        p.setPen(pen(kInk, 1.0));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(0xb8, 0xc2, 0xcc));
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 10, 7, 4.5));
        p.setPen(pen(kGreen, 1.2));
        p.drawPoint(QPointF(12.5, 8));
    }));
    list.setIcon(3, drawIcon(s, [](QPainter &p) { // edit
        drawSheet(p);
        drawTextLines(p, 2);
        p.setPen(pen(kAmber.darker(130), 1.0));
        p.setBrush(kAmber);
        QPainterPath pencil;
        pencil.moveTo(6, 14);
        pencil.lineTo(6.5, 11.5);
        pencil.lineTo(13.5, 4.5);
        pencil.lineTo(15.5, 6.5);
        pencil.lineTo(8.5, 13.5);
        pencil.closeSubpath();
        p.drawPath(pencil);
    }));
    list.setIcon(4, drawIcon(s, [](QPainter &p) { // delete
        p.setPen(pen(kRed, 2.6));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }));
    list.setIcon(5, drawIcon(s, [](QPainter &p) { // confirm
        p.setPen(pen(kGreen.darker(120), 1.0));
        p.setBrush(kGreen.lighter(170));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        drawCheck(p, kGreen.darker(110), 0, 0.5);
    }));
    list.setIcon(6, drawIcon(s, [](QPainter &p) { // undo
        p.setPen(pen(kBlue, 2.0));
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(4, 6);
        arc.lineTo(10, 6);
        // With both control points at x 15, the curve itself reaches only x 13.75.
        arc.cubicTo(15, 6, 15, 13, 10, 13);
        arc.lineTo(6, 13);
        p.drawPath(arc);
        p.setBrush(kBlue);
        p.setPen(pen(kBlue, 1.0));
        QPainterPath head;
        head.moveTo(1.5, 6);
        head.lineTo(5.5, 2.5);
        head.lineTo(5.5, 9.5);
        head.closeSubpath();
        p.drawPath(head);
    }));
    list.setIcon(11, drawIcon(s, [](QPainter &p) { // refresh
        p.setPen(pen(kGreen, 2.0));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
        // from 60 to 340 degrees, and its start, near (10.75, 3.24), lies under the arrow head.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
        p.setBrush(kGreen);
        p.setPen(pen(kGreen, 1.0));
        QPainterPath head;
        head.moveTo(9, 0.5);
        head.lineTo(13.5, 3.5);
        head.lineTo(9, 6.5);
        head.closeSubpath();
        p.drawPath(head);
    }));
    list.setIcon(12, drawIcon(s, [](QPainter &p) { // close
        p.setPen(pen(kInk, 1.0));
        p.setBrush(QColor(0xb0, 0x8a, 0x60));
        p.drawRect(QRectF(3.5, 1.5, 8, 13));
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(9.5, 8.5), 0.8, 0.8);
        p.setPen(pen(kRed, 1.8));
        p.drawLine(QPointF(11.5, 8), QPointF(15, 8));
        p.drawLine(QPointF(13.5, 6), QPointF(15, 8));
        p.drawLine(QPointF(13.5, 10), QPointF(15, 8));
    }));
    list.setIcon(19, drawIcon(s, [](QPainter &p) { // view
        drawSheet(p);
        drawTextLines(p, 2);
        drawMagnifier(p, 8, 10, 2.6);
    }));
    list.setIcon(21, drawIcon(s, [](QPainter &p) { // find
        drawMagnifier(p, 6.5, 6.5, 4.5);
    }));
    list.setIcon(22, drawIcon(s, [](QPainter &p) { // export
        p.setPen(pen(kGreen.darker(130), 1.0));
        p.setBrush(QColor(0xe8, 0xf5, 0xe9));
        p.drawRect(QRectF(1.5, 1.5, 10, 13));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(1.5, 4.5 + 2.5 * i), QPointF(11.5, 4.5 + 2.5 * i));
        p.drawLine(QPointF(5.5, 1.5), QPointF(5.5, 14.5));
        p.setPen(pen(kBlue, 2.0));
        p.drawLine(QPointF(9, 10), QPointF(15, 10));
        p.drawLine(QPointF(12.5, 7.5), QPointF(15, 10));
        p.drawLine(QPointF(12.5, 12.5), QPointF(15, 10));
    }));
    list.setIcon(25, drawIcon(s, [](QPainter &p) { // verify
        drawSheet(p);
        drawTextLines(p, 1);
        drawCheck(p, kBlue, 1, 2);
    }));
    list.setIcon(26, drawIcon(s, [](QPainter &p) { // selection mode
        p.setPen(pen(kInk, 1.0));
        p.setBrush(kPaper);
        // Boxes start at y 1.5, 6.5 and 11.5; the lines below add half the box height, 1.75, to
        // sit level with their centres.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(1.5, 1.5 + 5 * i, 3.5, 3.5));
        drawCheck(p, kGreen, -1.5, -5.5);
        p.setPen(pen(kInk.lighter(150), 1.4));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(7, 3.25 + 5 * i), QPointF(14.5, 3.25 + 5 * i));
    }));
}

// Slot 0 is not set here, so it is an empty icon in a new list.
void fillNavigationIcons(IconList &list)
{
    const QSize s = list.size();
    list.setIcon(1, drawIcon(s, [](QPainter &p) { drawFolder(p); }));
    list.setIcon(2, drawIcon(s, [](QPainter &p) {
        drawSheet(p);
        drawTextLines(p, 4);
    }));
    list.setIcon(3, drawIcon(s, [](QPainter &p) {
        drawSheet(p);
        // Two lines instead of the plain leaf's four end at y 8.5, leaving room for the arrow from
        // y 9 to 14.
        drawTextLines(p, 2);
        p.setPen(pen(kBlue.darker(110), 1.0));
        p.setBrush(kBlue);
        QPainterPath arrow;
        arrow.moveTo(6, 9);
        arrow.lineTo(11, 11.5);
        arrow.lineTo(6, 14);
        arrow.closeSubpath();
        p.drawPath(arrow);
    }));
}
