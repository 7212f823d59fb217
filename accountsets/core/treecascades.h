#pragma once

#include "porttreemodel.h"

/**
 * How a change of one node's state spreads through the account-set trees of the settings and
 * category dialogs, how a category's state follows its members, and the "全选" box.
 */

/** The state a category shows for its members: walking its descendants depth-first, the first
    state that is not 0 is the reference; any later state that differs from it (0 included)
    gives grayed. Unchecked without a reference. */
TCheckState CategoryAggregate(const TpzPortNode *category);

/** Gives every root category the aggregate state of its members. */
void RefreshCategoryStates(TPortTreeModel &tree);

/** The settings dialog's OnBeforeNodeState: a change of an account set reaches its direct
    children (kinds 1 and 3) or its parent and siblings (kind 2); a category passes its state to
    every descendant, a grayed category clicked becomes checked. Categories are refreshed after. */
void SettingsCascade(TPortTreeModel &tree, TpzPortNode *node, TCheckState &state);

/** The category dialog's OnBeforeNodeState; `copyMode` as the dialog was opened with. */
void EditCascade(TPortTreeModel &tree, TpzPortNode *node, TCheckState &state, bool copyMode);

/** The "全选" box for the tree: checked when every node with a check box is ticked, grayed when
    some are, unchecked when none are or no node has a box. */
TCheckState SelectAllState(const TPortTreeModel &tree);

/** A click on the "全选" box: without the tree's check events, every node with a check box gets
    checked or unchecked. */
void ApplySelectAll(TPortTreeModel &tree, bool checked);

/** The state a click leaves the "全选" box in: a grayed or unchecked box becomes checked. */
inline bool SelectAllClickChecks(TCheckState boxBefore)
{
    return boxBefore != csChecked;
}
