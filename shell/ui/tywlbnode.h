#pragma once

#include "framework/core/tgetparamsfunc.h"

#include <QPointer>
#include <QTreeWidgetItem>
#include <QWidget>

#include <functional>

class TImageList;
class TBaseListFrame;

/** Creates the list frame of a leaf, owned by `owner`, with the window's query builder. */
using TFrameFactory
    = std::function<TBaseListFrame *(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams)>;

/**
 * A node of the navigation tree: a group (number 0, no factory) or a leaf with the factory of
 * its list frame and, once created, the frame itself. Icons come from the tree's icon list by
 * number: the normal one and the one shown while the node is selected.
 */
class TYwlbNode : public QTreeWidgetItem
{
public:
    /** Item type of navigation nodes in the tree widget. */
    static constexpr int Type = QTreeWidgetItem::UserType + 0x63;

    TYwlbNode();

    /** Leaf number (Shell::YwlbId); 0 for groups. */
    int YwlbID = 0;
    /** Creates the leaf's frame; empty for groups. */
    TFrameFactory FrameFactory;
    /** The leaf's frame once created; it lives as long as the window. */
    TBaseListFrame *ListFrame = nullptr;

    int imageIndex() const { return m_imageIndex; }
    int selectedIndex() const { return m_selectedIndex; }
    /** Sets both icon numbers and the icon they give from `icons`. */
    void setImages(const TImageList &icons, int imageIndex, int selectedIndex);

    /** The node behind a tree item, or nullptr when it is none. */
    static TYwlbNode *from(QTreeWidgetItem *item);

private:
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
};
