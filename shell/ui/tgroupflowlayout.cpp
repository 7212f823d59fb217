/*
 * Lays widgets out by group, where a group is a run of neighbouring entries with the same number:
 * addGroupWidget stamps the current number and endGroup raises it. One routine, arrange, both
 * measures and places, so the height promised by heightForWidth matches what setGeometry does.
 * Hidden widgets count as empty items and take part in neither sizes nor spacing.
 */
#include "tgroupflowlayout.h"

#include <QWidget>

#include <algorithm>

namespace {
constexpr int kItemSpacing = 4;
} // namespace

TGroupFlowLayout::TGroupFlowLayout(QWidget *parent, int groupSpacing, int lineHeight)
    : QLayout(parent), m_groupSpacing(groupSpacing), m_lineHeight(lineHeight)
{}

TGroupFlowLayout::~TGroupFlowLayout()
{
    // The layout owns the items, not the widgets: deleting a QWidgetItem leaves its widget to the
    // parent widget.
    for (const Entry &entry : m_entries)
        delete entry.item;
}

void TGroupFlowLayout::addGroupWidget(QWidget *widget)
{
    addChildWidget(widget);
    m_entries.push_back({new QWidgetItem(widget), m_group});
    invalidate();
}

void TGroupFlowLayout::endGroup()
{
    ++m_group;
}

void TGroupFlowLayout::addItem(QLayoutItem *item)
{
    m_entries.push_back({item, m_group});
}

int TGroupFlowLayout::count() const
{
    return int(m_entries.size());
}

QLayoutItem *TGroupFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_entries[size_t(index)].item : nullptr;
}

// Ownership of the item passes to the caller. The null past the end is how Qt code that empties a
// layout knows when to stop.
QLayoutItem *TGroupFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_entries[size_t(index)].item;
    m_entries.erase(m_entries.begin() + index);
    return item;
}

int TGroupFlowLayout::heightForWidth(int width) const
{
    // The zero height does no harm: arrange reads only the left, top and right edges.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TGroupFlowLayout::minimumSize() const
{
    // As wide as the widest group, so that no group is ever cut.
    int widest = 0;
    int group = -1;
    int width = 0;
    for (const Entry &entry : m_entries) {
        if (entry.item->isEmpty())
            continue;
        if (entry.group != group) {
            widest = std::max(widest, width);
            width = 0;
            group = entry.group;
        } else {
            width += kItemSpacing;
        }
        width += entry.item->sizeHint().width();
    }
    // The loop closes a group when the next one begins, so the last group is compared here.
    widest = std::max(widest, width);
    const QMargins m = contentsMargins();
    return QSize(widest + m.left() + m.right(), heightForWidth(widest + m.left() + m.right()));
}

QSize TGroupFlowLayout::sizeHint() const
{
    // One line, as wide as all the groups.
    int width = 0;
    int group = -1;
    for (const Entry &entry : m_entries) {
        if (entry.item->isEmpty())
            continue;
        // No gap before the first item, the group gap where the number changes, the item gap
        // within a group: 40 and 60 together, then 80, with a group gap of 12 give 104 + 12 + 80 =
        // 196.
        width += entry.group != group ? (group < 0 ? 0 : m_groupSpacing) : kItemSpacing;
        group = entry.group;
        width += entry.item->sizeHint().width();
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), m_lineHeight + m.top() + m.bottom());
}

void TGroupFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TGroupFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins m = contentsMargins();
    int x = area.left();
    int line = 0;
    size_t i = 0;
    bool any = false;
    while (i < m_entries.size()) {
        // One group: its width decides whether it starts a new line.
        const int group = m_entries[i].group;
        size_t end = i;
        int width = 0;
        for (; end < m_entries.size() && m_entries[end].group == group; ++end) {
            if (m_entries[end].item->isEmpty())
                continue;
            width += (width > 0 ? kItemSpacing : 0) + m_entries[end].item->sizeHint().width();
        }
        // A group with all its widgets hidden has width 0 and adds neither gap nor line.
        if (width > 0) {
            // right() is the last pixel inside, hence the + 1. In an area 200 wide starting at 0,
            // after a group of 104, a group of 80 ends at 196 and stays, while one of 90 would end
            // at 206 and wraps. The first group does not wrap, so a too narrow area gets no empty
            // line on top.
            if (any && x + m_groupSpacing + width > area.right() + 1) {
                ++line;
                x = area.left();
            } else if (any) {
                x += m_groupSpacing;
            }
            any = true;
            for (size_t k = i; k < end; ++k) {
                QLayoutItem *item = m_entries[k].item;
                if (item->isEmpty())
                    continue;
                const QSize hint = item->sizeHint();
                if (apply) {
                    // Centres the widget in its line: 21 pixels high in a line of 25, it starts 2
                    // pixels down.
                    const int top
                        = area.top() + line * m_lineHeight + (m_lineHeight - hint.height()) / 2;
                    item->setGeometry(QRect(QPoint(x, top), hint));
                }
                x += hint.width() + kItemSpacing;
            }
            // Takes back the gap added after the last item, so x is the group's right edge for the
            // next fit test.
            x -= kItemSpacing;
        }
        i = end;
    }
    return (any ? (line + 1) * m_lineHeight : 0) + m.top() + m.bottom();
}
