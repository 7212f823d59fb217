#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>

/** An indexed list of icons of one size, as the tool bar and the tree pick them by number. */
class IconList : public QObject
{
    Q_OBJECT
public:
    IconList(const QSize &size, QObject *parent = nullptr);

    QSize size() const { return m_size; }
    int count() const { return int(m_icons.size()); }
    /** Sets the icon at `index`, growing the list with empty icons when needed. */
    void setIcon(int index, const QIcon &icon);
    /** The icon at `index`; an empty icon when there is none. */
    QIcon icon(int index) const;

private:
    QSize m_size;
    QList<QIcon> m_icons;
};

/** Fills the tool-bar icon list (16 x 16): print 0, edit 3, delete 4, confirm 5, undo 6,
    refresh 11, close 12, view 19, find 21, export 22, verify 25, selection mode 26. */
void fillToolBarIcons(IconList &list);

/** Fills the navigation icon list (20 x 20): group 1, leaf 2, selected leaf 3. */
void fillNavigationIcons(IconList &list);
