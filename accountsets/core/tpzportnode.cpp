/*
 * Chooses a node's icon number, copies a node's data without its place in the tree, and steps to
 * the next sibling.
 */
#include "tpzportnode.h"

int PortImageIndex(quint8 portType, bool expanded)
{
    if (portType == kCategoryKind)
        return 4;
    if (portType == kContainerKind)
        return expanded ? 0 : 3;
    return portType;
}

void TpzPortNode::Assign(const TpzPortNode &source)
{
    Text = source.Text;
    m_state = source.m_state;
    PortType = source.PortType;
    PortID = source.PortID;
    CreateDate = source.CreateDate;
    DestroyDate = source.DestroyDate;
    AccountDate = source.AccountDate;
    FundCode = source.FundCode;
    ProductType = source.ProductType;
}

TpzPortNode *TpzPortNode::nextSibling() const
{
    if (!m_parent)
        return nullptr;
    // Relies on m_row being current, which the model ensures by renumbering after structural
    // changes.
    return m_row + 1 < m_parent->childCount() ? m_parent->child(m_row + 1) : nullptr;
}
