#pragma once

#include "defaultstore.h"
#include "porttreemodel.h"

/**
 * Fills the account-set tree of the settings dialog from the host's account-set list and
 * groups it under the user's categories, in one of two shapes chosen by the copy mode.
 */

/** Where a picker's categories are stored and the shape its trees take. Copy mode on: categories
    hold copies of their members and the complete account-set tree follows. Off: categories
    hold the member account sets themselves (partition). Owned by the object that offers the
    picker's categories and handed to the dialogs it opens. */
struct SelectionScope
{
    DefaultSelectionStore store;
    bool copyMode = false;
};

/** Builds one node from a tree-data item, as the last child of `parent` (the last root node
    for nullptr); null columns leave their fields at their initial values. */
TpzPortNode *AddAccountNode(TPortTreeModel &tree, std::shared_ptr<const XmlTreeNode> item,
                            TpzPortNode *parent);

/** Adds the stored categories at the end of the root level, each with copies of the account
    sets it names (found at the top of the tree data or one level below), state 0. */
void BuildCategoryCopies(TPortTreeModel &tree, const std::shared_ptr<const XmlTreeNode> &data,
                         const DefaultSelectionStore &store);

/** Dissolves the categories at root level, then puts the stored categories at the top and moves
    each root account set a category names under the first such category. */
void RegroupByCategories(TPortTreeModel &tree, const DefaultSelectionStore &store);

/** Loads the account sets ("Account_List_Valuate" with the module information of pzCommon)
    into the tree and groups them by the scope's copy mode; every account set gets an unticked box
   and the categories their aggregate state. A failed call shows its message ("获取账套信息") and
   leaves the tree empty. The tree's check events are not called while loading. */
void LoadAccountSets(TPortTreeModel &tree, const SelectionScope &scope);

/** The node the loaded tree selects: the first account set of kind 1, 2 or 3 in index order. */
TpzPortNode *FirstAccountSetNode(const TPortTreeModel &tree);
