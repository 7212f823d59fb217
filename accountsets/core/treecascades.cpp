/*
 * Spreads a check-state change through the tree and derives the states of categories and of the
 * select-all box. The two cascade functions run as the model's before-event, so they store other
 * nodes' states through SetNodeState while that event is suspended. The clicked node gets its
 * final state from the model after they return, through the `state` reference.
 */
#include "treecascades.h"

namespace {

/** Calls `visit` for every descendant of `node` depth-first; stops when it returns false. */
template <typename Visit>
bool walkDescendants(const TpzPortNode *node, Visit &&visit)
{
    for (int i = 0; i < node->childCount(); ++i) {
        const TpzPortNode *child = node->child(i);
        // A false from any depth ends the whole walk, not just the current branch.
        if (!visit(child) || !walkDescendants(child, visit))
            return false;
    }
    return true;
}

void setDescendants(TPortTreeModel &tree, TpzPortNode *node, TCheckState state)
{
    for (int i = 0; i < node->childCount(); ++i) {
        TpzPortNode *child = node->child(i);
        tree.SetNodeState(child, state);
        setDescendants(tree, child, state);
    }
}

void setNodeAndChildren(TPortTreeModel &tree, TpzPortNode *node, TCheckState state)
{
    tree.SetNodeState(node, state);
    for (int i = 0; i < node->childCount(); ++i)
        tree.SetNodeState(node->child(i), state);
}

void setChildren(TPortTreeModel &tree, TpzPortNode *node, TCheckState state)
{
    for (int i = 0; i < node->childCount(); ++i)
        tree.SetNodeState(node->child(i), state);
}

} // namespace

TCheckState CategoryAggregate(const TpzPortNode *category)
{
    TCheckState reference = csNone;
    bool differ = false;
    walkDescendants(category, [&](const TpzPortNode *node) {
        // Leading nodes without a box are skipped, later ones are compared: states 0, 2, 2 give
        // checked, but 2, 0 gives grayed.
        if (reference == csNone) {
            reference = node->state();
            return true;
        }
        differ = node->state() != reference;
        return !differ;
    });
    if (differ)
        return csGrayed;
    return reference == csNone ? csUnchecked : reference;
}

void RefreshCategoryStates(TPortTreeModel &tree)
{
    for (int i = 0; i < tree.rootCount(); ++i) {
        TpzPortNode *node = tree.rootNode(i);
        if (node->isCategory())
            tree.SetNodeState(node, CategoryAggregate(node));
    }
}

void SettingsCascade(TPortTreeModel &tree, TpzPortNode *node, TCheckState &state)
{
    // Without this, storing the node's own state below would call this handler again without end.
    // The change event still fires.
    const auto detached = tree.suspendBeforeEvent();
    switch (node->PortType) {
    case 1:
    case kContainerKind:
        // Stores the node now as well, because the refresh at the end reads stored states.
        setNodeAndChildren(tree, node, state);
        break;
    case 2:
        // A root-level node has no parent, so its change spreads no further.
        if (TpzPortNode *parent = node->parent())
            setNodeAndChildren(tree, parent, state);
        break;
    case kCategoryKind:
        // With ThreeState off, a toggle turns grayed into unchecked; this makes it checked, and
        // the reference carries that back to the model.
        if (node->state() == csGrayed && state == csUnchecked)
            state = csChecked;
        tree.SetNodeState(node, state);
        setDescendants(tree, node, state);
        break;
    default:
        break;
    }
    RefreshCategoryStates(tree);
}

void EditCascade(TPortTreeModel &tree, TpzPortNode *node, TCheckState &state, bool copyMode)
{
    const auto detached = tree.suspendBeforeEvent();
    switch (node->PortType) {
    case kContainerKind:
        setChildren(tree, node, state);
        break;
    case 1:
        // With copy mode on the offered tree is the complete one and every ticked node counts
        // on its own, so a change stays with the node.
        if (copyMode)
            break;
        if (TpzPortNode *parent = node->parent())
            setNodeAndChildren(tree, parent, state);
        setChildren(tree, node, state);
        break;
    case 2:
        if (copyMode)
            break;
        if (TpzPortNode *parent = node->parent())
            setNodeAndChildren(tree, parent, state);
        break;
    default:
        break;
    }
}

TCheckState SelectAllState(const TPortTreeModel &tree)
{
    const int boxes = tree.CheckBoxCount();
    const int checked = tree.CheckedCount();
    // Tested first, since zero boxes and zero ticks would otherwise compare equal and give
    // checked. With 5 boxes, 3 ticks give grayed.
    if (boxes == 0 || checked == 0)
        return csUnchecked;
    return checked == boxes ? csChecked : csGrayed;
}

void ApplySelectAll(TPortTreeModel &tree, bool checked)
{
    // Each node is set directly, so a cascade per node would be repeated work and could overwrite
    // states already set.
    const auto before = tree.suspendBeforeEvent();
    const auto change = tree.suspendChangeEvent();
    const TCheckState state = checked ? csChecked : csUnchecked;
    tree.ForEach([&](TpzPortNode *node) {
        if (node->state() != csNone)
            tree.SetNodeState(node, state);
    });
}
