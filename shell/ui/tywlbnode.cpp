#include "tywlbnode.h"

#include "framework/ui/timagelist.h"

TYwlbNode::TYwlbNode() : QTreeWidgetItem(Type) {}

void TYwlbNode::setImages(const TImageList &icons, int imageIndex, int selectedIndex)
{
    m_imageIndex = imageIndex;
    m_selectedIndex = selectedIndex;
    // One icon with the selected-leaf picture as its selected mode: the tree shows it while
    // the node is the chosen one.
    const QSize size(icons.Size(), icons.Size());
    QIcon icon;
    icon.addPixmap(icons.Icon(imageIndex).pixmap(size, 2.0), QIcon::Normal);
    icon.addPixmap(icons.Icon(selectedIndex).pixmap(size, 2.0), QIcon::Selected);
    setIcon(0, icon);
}

TYwlbNode *TYwlbNode::from(QTreeWidgetItem *item)
{
    return item && item->type() == Type ? static_cast<TYwlbNode *>(item) : nullptr;
}
