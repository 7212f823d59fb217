#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

/** The positions of the standard tool icons (TImageList::AddStandardIcons) that the actions
    and tool buttons show; the positions between them hold a plain marker. */
namespace ToolIcon {
enum : int {
    Print = 0,
    New = 2,
    Edit = 3,
    Delete = 4,
    Confirm = 5,
    Undo = 6,
    Refresh = 11,
    Close = 12,
    View = 19,
    Find = 21,
    Export = 22,
    Import = 23,
    Verify = 25,
    SelectMode = 26,
    UnVerify = 29,
    Count = 30 // the size of the standard list
};
} // namespace ToolIcon

/** A list of equally sized icons addressed by index, as actions and menu items use them. */
class TImageList : public QObject
{
    Q_OBJECT
public:
    explicit TImageList(QObject *parent = nullptr, int size = 16);

    int Count() const { return int(m_icons.size()); }
    int Size() const { return m_size; }
    /** The icon at `index`; a null icon when out of range. */
    QIcon Icon(int index) const;
    void Add(const QIcon &icon) { m_icons << icon; }

    /** Fills the list with the standard tool icons (ToolIcon). */
    void AddStandardIcons();

private:
    QList<QIcon> m_icons;
    int m_size;
};
