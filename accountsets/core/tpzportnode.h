#pragma once

#include "platform/core/xmlrecordset.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

/** A node's check state; the number is the node's state-image index. */
enum TCheckState : quint8 {
    csNone = 0,      // no check box
    csUnchecked = 1, // empty box
    csChecked = 2,   // box with a black tick
    csGrayed = 3,    // box with a grey tick: the members differ
};

/** Returns the check state of a state-image index; an index outside 0 to 3 reads as csNone. */
constexpr TCheckState ToCheckState(int index)
{
    return index >= 0 && index <= 3 ? TCheckState(index) : csNone;
}

/** The kind of a user-defined category of account sets. */
inline constexpr quint8 kCategoryKind = 7;
/** The container kind of account sets (a folder of account sets). */
inline constexpr quint8 kContainerKind = 3;

/** Returns the icon of a node of a kind: 4 for a category, for a container 0 while it is
    expanded and 3 otherwise, for any other kind the icon numbered as the kind. */
int PortImageIndex(quint8 portType, bool expanded);

/**
 * One node of an account-set tree: an account set or a category of account sets, with its
 * children. Nodes are owned by their parent (root nodes by the tree model); the check state is
 * stored only through the model, which tells the events and the views.
 */
class TpzPortNode
{
public:
    QString Text; // caption: the account set's VC_NAME or the category's name
    quint8 PortType = 0;
    qint32 PortID = 0; // -1 for a category
    std::shared_ptr<const XmlTreeNode> DataItem;
    QDate CreateDate;
    QDate DestroyDate; // invalid (0) when the account set has none
    QDateTime AccountDate;
    QString FundCode;
    quint8 ProductType = 0;

    /** Copies caption, check state and every field except DataItem; the children stay. */
    void Assign(const TpzPortNode &source);

    bool isCategory() const { return PortType == kCategoryKind; }
    TCheckState state() const { return m_state; }
    /** The parent node; nullptr for a node at root level. */
    TpzPortNode *parent() const { return m_parent && m_parent->m_parent ? m_parent : nullptr; }
    /** Position among the parent's children (among the root nodes without a parent). */
    int row() const { return m_row; }
    int childCount() const { return int(m_children.size()); }
    TpzPortNode *child(int i) const { return m_children[size_t(i)].get(); }
    /** The next sibling, or nullptr. */
    TpzPortNode *nextSibling() const;

private:
    friend class TPortTreeModel;
    TCheckState m_state = csNone;
    TpzPortNode *m_parent = nullptr; // the model's invisible root for root nodes
    int m_row = 0;
    std::vector<std::unique_ptr<TpzPortNode>> m_children;
};
