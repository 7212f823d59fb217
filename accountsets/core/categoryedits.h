#pragma once

#include "defaultstore.h"
#include "porttreemodel.h"

#include <QSet>

/**
 * What the settings dialog and the category dialog do to their account-set trees: adding,
 * changing, deleting, ordering and renaming categories, moving ticked account sets, the
 * searches, and what a save takes from the tree. Only the trees change; storing is the
 * settings dialog's OK.
 */

/** The caption offered for taking account sets out of their category. */
inline const QString kOutOfCategory = QStringLiteral("<移出分类>");

/** A new category node (kind 7, id -1) with the name as caption and no check box. */
std::unique_ptr<TpzPortNode> NewCategoryNode(const QString &name);

/** The ids of a comma list of account-set ids; items that are no integers are left out. */
QSet<qint32> IdSet(const QString &commaList);

/** Inserts a category before the first root account set and gives it the account sets the ids
    name (copies in copy mode, the root account sets themselves otherwise). */
TpzPortNode *AddCategoryNode(TPortTreeModel &tree, const QString &name, const QString &ids,
                             bool copyMode);

/** Gives a category the account sets the ids name; an empty list only unticks it. */
void EditCategoryNode(TPortTreeModel &tree, TpzPortNode *category, const QString &ids,
                      bool copyMode);

/** Deletes a category: its copies go with it (copy mode), or its members return to the end of
    the root level. Returns the node to select next (the category's next sibling or nullptr). */
TpzPortNode *DeleteCategoryNode(TPortTreeModel &tree, TpzPortNode *category, bool copyMode);

/** The ids of a category's members: its children and their children, in index order. */
QList<qint32> CategoryMemberIds(const TpzPortNode *category);
/** The same as a comma list, each id after a ",". */
QString CategoryMemberText(const TpzPortNode *category);

bool CanMoveCategoryDown(const TPortTreeModel &tree, const TpzPortNode *node);
bool CanMoveCategoryUp(const TPortTreeModel &tree, const TpzPortNode *node);
void MoveCategoryDown(TPortTreeModel &tree, TpzPortNode *category);
void MoveCategoryUp(TPortTreeModel &tree, TpzPortNode *category);

/** Whether the ticked account sets can be moved to another category. */
bool CanMoveChecked(const TPortTreeModel &tree);
/** Moves the ticked account sets at root level or directly under a category to the category of
    the caption (to the root level for kOutOfCategory). In copy mode a root account set stays and
    a copy of it goes into the category (unless it holds one); a copy in a category moves to the
    target category or, for kOutOfCategory, leaves the tree. Categories' states follow. */
void MoveCheckedNodes(TPortTreeModel &tree, const QString &target, bool copyMode);

/** Whether a category may take the caption an edit ended with: not when another root category
    has it already (compared exactly). */
bool CategoryRenameAllowed(const TPortTreeModel &tree, const TpzPortNode *category,
                           const QString &caption);

/** Whether a root category of the tree has the name as caption, ignoring Latin case. */
bool CategoryNameExists(const TPortTreeModel &tree, const QString &name);

/** The next node from `searchIndex` + 1 on whose caption contains the trimmed text (only
    categories when `categoriesOnly`); `searchIndex` becomes its index. Without a match the
    first node, with `searchIndex` 0. nullptr on an empty tree. */
TpzPortNode *SearchNodes(const TPortTreeModel &tree, const QString &text, int &searchIndex,
                         bool categoriesOnly);

/** The ids of the ticked account sets in index order (twice for one shown twice). */
QList<qint32> CheckedAccountSetIds(const TPortTreeModel &tree);
/** The root categories in order with their members, as a save writes them. */
QList<CategoryMembers> TreeCategories(const TPortTreeModel &tree);

/** Fills `target` with the nodes the category dialog offers: the root account sets of the
    source with their sub-trees and, when `editedCategory` is given in partition mode, that
    category's members in its place; other categories are left out. Copies start unticked
    without a box (state 0). */
void CopyOfferedNodes(const TPortTreeModel &source, TPortTreeModel &target,
                      const QString *editedCategory, bool copyMode);

/** The ids the category dialog returns: ticked nodes at any level (copy mode) or ticked root
    nodes only, in index order, as a comma list. */
QString CheckedCategoryIds(const TPortTreeModel &tree, bool copyMode);

/** The captions offered as move targets: every category of the source; when the first ticked
    account set stands in a category, that one is left out and kOutOfCategory comes first. */
QStringList TargetCategoryItems(const TPortTreeModel &source);

/** Copies every node of the source, with sub-trees and states, to the end of the target. */
void CopyTree(const TPortTreeModel &source, TPortTreeModel &target);
