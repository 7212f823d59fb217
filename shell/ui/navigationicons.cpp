/*
 * Paints the icons of the navigation tree in code and appends them to an image list.
 * fillNavigationIcons() calls drawIcon() for each picture, which prepares a scaled painter and
 * passes it to the shape helpers, so these work in 16-unit coordinates whatever the list's size.
 * The order in which icons are added decides their numbers.
 */
#include "navigationicons.h"

#include "framework/ui/timagelist.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Icons are drawn on a 16-unit grid and scaled to the list's size, at twice the pixel density
// so that they stay sharp on high-density screens.
template <typename Draw>
QIcon drawIcon(const QSize &size, Draw draw)
{
    // A 20-pixel list gets a 40 x 40 pixmap. The painter still works in 20 logical pixels, so the
    // scale is 20 / 16 = 1.25.
    const qreal dpr = 2.0;
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 16.0, size.height() / 16.0);
    draw(p);
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

QPen pen(const QColor &color, qreal width = 1.4)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

const QColor kInk(0x33, 0x44, 0x55);
const QColor kPaper(0xfd, 0xfd, 0xf6);
const QColor kBlue(0x2a, 0x6f, 0xc9);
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

// Line i lies at y = 6.5 + 2i, so four lines end at 12.5; a fifth would fall on the sheet's lower
// edge at 14.5.
void drawTextLines(QPainter &p, int count)
{
    p.setPen(pen(kInk.lighter(160), 1.0));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(5, 6.5 + 2 * i), QPointF(11, 6.5 + 2 * i));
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
    // The front flap keeps the pen and covers part of the back, so it has to be drawn second.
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

void fillNavigationIcons(TImageList &list)
{
    const QSize s(list.Size(), list.Size());
    // The empty icon takes number 0, which makes the folder 1, the sheet 2 and the sheet with an
    // arrow 3, provided the list was empty before.
    list.Add(QIcon()); // the tree uses no icon 0
    list.Add(drawIcon(s, [](QPainter &p) { drawFolder(p); }));
    list.Add(drawIcon(s, [](QPainter &p) {
        drawSheet(p);
        drawTextLines(p, 4);
    }));
    list.Add(drawIcon(s, [](QPainter &p) {
        drawSheet(p);
        // Two lines end at y = 8.5, which leaves the space from 9 to 14 for the arrow.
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
