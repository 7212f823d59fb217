/*
 * Carries out the edits and queries of the settings and category dialogs on their account-set
 * trees. Most edits follow the copy mode: with it on, the root level keeps the account sets and
 * categories receive or lose copies; with it off, the nodes themselves travel between the root
 * level and a category. Edits that move several nodes first collect them in a list, because moving
 * changes the rows being walked. A category's box is worked out from its members once they are in
 * place. The queries read the same trees to decide what the dialogs may offer and what is handed
 * on for saving.
 */
#include "categoryedits.h"

#include "platform/core/commalist.h"
#include "treecascades.h"

namespace {

// Takes over the node's own data; copySubTree adds the children one by one itself.
std::unique_ptr<TpzPortNode> copyOf(const TpzPortNode &source)
{
    auto copy = std::make_unique<TpzPortNode>();
    copy->Assign(source);
    return copy;
}

/** Adds a copy of `source` with its whole sub-tree under `parent`; states are kept or, with
    `state` given, replaced. */
void copySubTree(TPortTreeModel &target, const TpzPortNode &source, TpzPortNode *parent,
                 std::optional<TCheckState> state)
{
    auto copy = copyOf(source);
    TpzPortNode *added = target.AddChild(parent, std::move(copy));
    if (state)
        target.SetNodeState(added, *state);
    for (int i = 0; i < source.childCount(); ++i)
        copySubTree(target, *source.child(i), added, state);
}

/** The first root node that is not a category, or nullptr. */
TpzPortNode *firstRootAccountSet(const TPortTreeModel &tree, int from = 0)
{
    for (int i = from; i < tree.rootCount(); ++i) {
        if (!tree.rootNode(i)->isCategory())
            return tree.rootNode(i);
    }
    return nullptr;
}

// Adds the one node without going down into its children, so an account set with sub-accounts
// enters the category alone, unlike with copySubTree.
void addCopy(TPortTreeModel &tree, TpzPortNode *category, const TpzPortNode &member)
{
    tree.AddChild(category, copyOf(member));
}

/** The root nodes from `first` on, taken before any of them moves. */
QList<TpzPortNode *> rootsFrom(const TPortTreeModel &tree, const TpzPortNode *first)
{
    // A snapshot is needed because moving a root shifts the rows behind it, and a walk by index
    // would then skip nodes. With nullptr the list is empty.
    QList<TpzPortNode *> roots;
    for (int i = first ? first->row() : tree.rootCount(); i < tree.rootCount(); ++i)
        roots << tree.rootNode(i);
    return roots;
}

} // namespace

std::unique_ptr<TpzPortNode> NewCategoryNode(const QString &name)
{
    auto node = std::make_unique<TpzPortNode>();
    node->PortType = kCategoryKind;
    node->PortID = -1;
    node->Text = name;
    return node;
}

// Duplicates collapse and unreadable items drop out: "12,x,7,12" gives 12 and 7. A list without a
// single integer therefore counts as empty for the callers.
QSet<qint32> IdSet(const QString &commaList)
{
    QSet<qint32> ids;
    for (const QString &item : ReadDelimitedText(commaList)) {
        bool ok = false;
        const int id = item.toInt(&ok, 10);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

TpzPortNode *AddCategoryNode(TPortTreeModel &tree, const QString &name, const QString &ids,
                             bool copyMode)
{
    // The new category lands behind the categories that lead the root level. If there is no root
    // account set, it goes before the tree's first node.
    TpzPortNode *insertionPoint = firstRootAccountSet(tree);
    if (!insertionPoint)
        insertionPoint = tree.First();
    const auto before = tree.suspendBeforeEvent();
    const auto change = tree.suspendChangeEvent();
    TpzPortNode *category = tree.InsertBefore(insertionPoint, NewCategoryNode(name));
    const QSet<qint32> members = IdSet(ids);
    // Without members there is nothing to aggregate, so the category just gets an empty box.
    if (members.isEmpty()) {
        tree.SetNodeState(category, csUnchecked);
        return category;
    }
    // Starts at the insertion point, which is behind the new category, so the category is never
    // among its own candidates.
    const QList<TpzPortNode *> roots = rootsFrom(tree, insertionPoint);
    for (TpzPortNode *root : roots) {
        if (copyMode) {
            // Children are matched before their root: with root 10 holding 11 and the ids "10,11",
            // the category receives 11, then 10.
            for (int i = 0; i < root->childCount(); ++i) {
                if (members.contains(root->child(i)->PortID))
                    addCopy(tree, category, *root->child(i));
            }
            if (members.contains(root->PortID))
                addCopy(tree, category, *root);
        } else if (members.contains(root->PortID)) {
            // Root account sets alone are matched here; the id of a child does not pull it out of
            // its parent.
            tree.MoveToEnd(root, category);
        }
    }
    // Set after the last member is in, since the aggregate is taken over the category's children.
    tree.SetNodeState(category, CategoryAggregate(category));
    return category;
}

void EditCategoryNode(TPortTreeModel &tree, TpzPortNode *category, const QString &ids,
                      bool copyMode)
{
    // The search starts behind the category. Without an account set there, the category itself is
    // the starting point, which is why the loops below have to pass over it.
    TpzPortNode *insertionPoint = firstRootAccountSet(tree, category->row() + 1);
    if (!insertionPoint)
        insertionPoint = category;
    const auto before = tree.suspendBeforeEvent();
    const auto change = tree.suspendChangeEvent();
    const QSet<qint32> members = IdSet(ids);
    // Has to come before the removal loop, which would take out all members for an empty set. As
    // it is, they stay.
    if (members.isEmpty()) {
        tree.SetNodeState(category, csUnchecked);
        return;
    }
    // First drops the members no longer named; the missing ones are added further down. The index
    // advances over kept children alone, since a removed one is replaced by the next. For members
    // 1, 2 and the ids "2,5" in partition mode, 1 goes to the end of the root level, 2 stays and 5
    // is moved in behind it.
    for (int i = 0; i < category->childCount();) {
        TpzPortNode *child = category->child(i);
        if (members.contains(child->PortID)) {
            ++i;
        } else if (copyMode) {
            tree.Delete(child);
        } else {
            tree.MoveToEnd(child, nullptr);
        }
    }
    const QList<TpzPortNode *> roots = rootsFrom(tree, insertionPoint);
    if (copyMode) {
        // Holds the ids already in the category and grows with each copy, so an account set found
        // both at the root and below another one is copied once.
        QSet<qint32> present;
        for (int i = 0; i < category->childCount(); ++i)
            present.insert(category->child(i)->PortID);
        const auto offer = [&](const TpzPortNode *node) {
            if (members.contains(node->PortID) && !present.contains(node->PortID)) {
                addCopy(tree, category, *node);
                present.insert(node->PortID);
            }
        };
        for (const TpzPortNode *root : roots) {
            if (root == category)
                continue;
            offer(root);
            for (int i = 0; i < root->childCount(); ++i)
                offer(root->child(i));
        }
    } else {
        for (TpzPortNode *root : roots) {
            if (root != category && members.contains(root->PortID))
                tree.MoveToEnd(root, category);
        }
    }
    tree.SetNodeState(category, CategoryAggregate(category));
}

TpzPortNode *DeleteCategoryNode(TPortTreeModel &tree, TpzPortNode *category, bool copyMode)
{
    // The first child is taken again and again because the list shrinks with each round.
    while (category->childCount()) {
        if (copyMode)
            tree.Delete(category->child(0));
        else
            tree.MoveToEnd(category->child(0), nullptr);
    }
    // Read before the category is deleted but after its members have left. In partition mode a
    // category that stood last with members 3 and 4 therefore gives 3, which now follows it, and
    // not nullptr.
    TpzPortNode *next = category->nextSibling();
    tree.Delete(category);
    return next;
}

// Goes two levels deep and puts each child before its own children: a member 10 holding 11 and 12,
// followed by 13, gives 10, 11, 12, 13.
QList<qint32> CategoryMemberIds(const TpzPortNode *category)
{
    QList<qint32> ids;
    for (int i = 0; i < category->childCount(); ++i) {
        const TpzPortNode *child = category->child(i);
        ids << child->PortID;
        for (int j = 0; j < child->childCount(); ++j)
            ids << child->child(j)->PortID;
    }
    return ids;
}

// The ids 3 and 5 give ",3,5"; a category without members gives an empty text.
QString CategoryMemberText(const TpzPortNode *category)
{
    QString text;
    for (const qint32 id : CategoryMemberIds(category))
        text += u',' + QString::number(id);
    return text;
}

// The last category in index order is the one that cannot go further down, even if account sets
// follow it.
bool CanMoveCategoryDown(const TPortTreeModel &tree, const TpzPortNode *node)
{
    if (!node || !node->isCategory())
        return false;
    const TpzPortNode *last = nullptr;
    for (const TpzPortNode *n = tree.First(); n; n = TPortTreeModel::Next(n)) {
        if (n->isCategory())
            last = n;
    }
    return node != last;
}

bool CanMoveCategoryUp(const TPortTreeModel &tree, const TpzPortNode *node)
{
    return node && node->isCategory() && node != tree.First();
}

void MoveCategoryDown(TPortTreeModel &tree, TpzPortNode *category)
{
    // One step down means going before the sibling after the next: in A, B, C, moving A puts it
    // before C and gives B, A, C.
    const TpzPortNode *next = category->nextSibling();
    tree.MoveBefore(category, next ? next->nextSibling() : nullptr);
}

// The first row has no predecessor, so the category stays there.
void MoveCategoryUp(TPortTreeModel &tree, TpzPortNode *category)
{
    if (category->row() > 0) {
        TpzPortNode *holder = category->parent();
        TpzPortNode *previous
            = holder ? holder->child(category->row() - 1) : tree.rootNode(category->row() - 1);
        tree.MoveBefore(category, previous);
    }
}

namespace {

// A node that can be moved by itself: an account set at the root or directly in a category. Deeper
// nodes travel with their parent.
bool standsForMove(const TpzPortNode *node)
{
    return !node->isCategory() && (!node->parent() || node->parent()->isCategory());
}

// Collects before anything moves, so the walk does not run over a changing tree. No gathered node
// lies inside another one, as their parents are categories or none; deleting one leaves the other
// pointers usable.
QList<TpzPortNode *> gatheredForMove(const TPortTreeModel &tree)
{
    QList<TpzPortNode *> nodes;
    tree.ForEach([&](TpzPortNode *node) {
        if (node->state() == csChecked && standsForMove(node))
            nodes << node;
    });
    return nodes;
}

} // namespace

bool CanMoveChecked(const TPortTreeModel &tree)
{
    // The first node has to be a category, and something has to be ticked.
    if (!tree.First() || !tree.First()->isCategory() || tree.CheckedCount() == 0)
        return false;
    const TpzPortNode *lastChecked = nullptr;
    bool placed = false;
    const TpzPortNode *commonParent = nullptr;
    bool ok = true;
    tree.ForEach([&](TpzPortNode *node) {
        // The walk is not broken off, so after a refusal the remaining nodes are just passed over.
        if (!ok || node->state() != csChecked)
            return;
        lastChecked = node;
        if (node->isCategory())
            return;
        // A ticked child needs its account set ticked too, since it can move with that parent
        // only.
        const TpzPortNode *parent = node->parent();
        if (parent && !parent->isCategory() && parent->state() != csChecked)
            ok = false;
        // All nodes to move must come from one place. Ticking 2 and 3 in category A is accepted;
        // adding a root account set is refused. The flag is needed because nullptr is a real
        // parent here, the root level.
        if (standsForMove(node)) {
            if (placed && parent != commonParent)
                ok = false;
            placed = true;
            commonParent = parent;
        }
    });
    if (!ok || !lastChecked)
        return false;
    // When the last ticked node lies in a container, that container must be ticked throughout, so
    // that it is not split.
    if (const TpzPortNode *parent = lastChecked->parent();
        parent && parent->PortType == kContainerKind) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->state() != csChecked)
                return false;
        }
    }
    return true;
}

void MoveCheckedNodes(TPortTreeModel &tree, const QString &target, bool copyMode)
{
    const QList<TpzPortNode *> gathered = gatheredForMove(tree);
    // Stays nullptr for kOutOfCategory and then stands for the root level in both modes.
    TpzPortNode *category = nullptr;
    if (target != kOutOfCategory) {
        for (TpzPortNode *n = tree.First(); n && !category; n = TPortTreeModel::Next(n)) {
            if (n->Text == target)
                category = n;
        }
    }
    if (!copyMode) {
        for (TpzPortNode *node : gathered) {
            if (node != category)
                tree.MoveToEnd(node, category);
        }
        return;
    }
    // In copy mode the root level holds every account set and a category holds copies: a root
    // account set stays where it is and gets a copy in the target; a copy leaves its category
    // for the target (for the root level, where the account set stands already).
    const auto holds = [](const TpzPortNode *holder, qint32 id) {
        for (int i = 0; i < holder->childCount(); ++i) {
            if (holder->child(i)->PortID == id)
                return true;
        }
        return false;
    };
    for (TpzPortNode *node : gathered) {
        TpzPortNode *from = node->parent();
        // Already at the target; this also covers a root account set when the target is the root
        // level.
        if (from == category)
            continue;
        // The copy is made before the old node is deleted, because it is read from that node. If A
        // and B both hold 5 and A's is moved to B, nothing is added and A's copy goes.
        if (category && !holds(category, node->PortID))
            addCopy(tree, category, *node);
        if (from)
            tree.Delete(node);
    }
    RefreshCategoryStates(tree);
}

// The category itself is left out, so keeping its caption is allowed. Case counts here, unlike in
// CategoryNameExists: "abc" is accepted beside "ABC".
bool CategoryRenameAllowed(const TPortTreeModel &tree, const TpzPortNode *category,
                           const QString &caption)
{
    for (int i = 0; i < tree.rootCount(); ++i) {
        const TpzPortNode *root = tree.rootNode(i);
        if (root != category && root->isCategory() && root->Text == caption)
            return false;
    }
    return true;
}

namespace {

/** Folds only the Latin letters, so other scripts compare exactly. */
QString latinFolded(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        // Capitals and small Latin letters lie 32 apart in Unicode, so 'A' (65) becomes 'a' (97).
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return folded;
}

} // namespace

bool CategoryNameExists(const TPortTreeModel &tree, const QString &name)
{
    const QString wanted = latinFolded(name);
    for (int i = 0; i < tree.rootCount(); ++i) {
        const TpzPortNode *root = tree.rootNode(i);
        if (root->isCategory() && latinFolded(root->Text) == wanted)
            return true;
    }
    return false;
}

TpzPortNode *SearchNodes(const TPortTreeModel &tree, const QString &text, int &searchIndex,
                         bool categoriesOnly)
{
    if (tree.Count() == 0)
        return nullptr;
    const QString wanted = text.trimmed();
    if (!wanted.isEmpty()) {
        // The index counts all nodes, including those a category search passes over, so it means
        // the same in both modes. From 2 the search begins at node 3; a hit at 5 is stored, and
        // the next call goes on from 6.
        const int start = searchIndex + 1;
        int i = 0;
        for (TpzPortNode *n = tree.First(); n; n = TPortTreeModel::Next(n), ++i) {
            if (i < start || (categoriesOnly && !n->isCategory()))
                continue;
            if (n->Text.contains(wanted, Qt::CaseSensitive)) {
                searchIndex = i;
                return n;
            }
        }
    }
    // Also reached for blank text. There is no wrap within one call: the result is the first node
    // whether it matches or not, and the next search starts at index 1.
    searchIndex = 0;
    return tree.First();
}

QList<qint32> CheckedAccountSetIds(const TPortTreeModel &tree)
{
    QList<qint32> ids;
    tree.ForEach([&](TpzPortNode *node) {
        if (node->state() == csChecked && !node->isCategory())
            ids << node->PortID;
    });
    return ids;
}

QList<CategoryMembers> TreeCategories(const TPortTreeModel &tree)
{
    QList<CategoryMembers> categories;
    for (int i = 0; i < tree.rootCount(); ++i) {
        const TpzPortNode *root = tree.rootNode(i);
        // A category without members is kept with an empty list, so its name is not lost on a
        // save.
        if (root->isCategory())
            categories.append({root->Text, CategoryMemberIds(root)});
    }
    return categories;
}

void CopyOfferedNodes(const TPortTreeModel &source, TPortTreeModel &target,
                      const QString *editedCategory, bool copyMode)
{
    for (int i = 0; i < source.rootCount(); ++i) {
        const TpzPortNode *root = source.rootNode(i);
        if (!root->isCategory()) {
            copySubTree(target, *root, nullptr, csNone);
        } else if (editedCategory && !copyMode && root->Text == *editedCategory) {
            // In partition mode the members are missing from the root level, so they are added
            // here to remain on offer. In copy mode the root level has them already.
            for (int j = 0; j < root->childCount(); ++j)
                copySubTree(target, *root->child(j), nullptr, csNone);
        }
    }
}

QString CheckedCategoryIds(const TPortTreeModel &tree, bool copyMode)
{
    QStringList ids;
    tree.ForEach([&](TpzPortNode *node) {
        // The partition limit to root nodes matches AddCategoryNode and EditCategoryNode, which
        // then look for ids at the root level alone.
        if (node->state() == csChecked && (copyMode || !node->parent()))
            ids << QString::number(node->PortID);
    });
    return WriteDelimitedText(ids);
}

QStringList TargetCategoryItems(const TPortTreeModel &source)
{
    QStringList items;
    const TpzPortNode *firstChecked = nullptr;
    source.ForEach([&](TpzPortNode *node) {
        if (node->isCategory())
            items << node->Text;
        else if (!firstChecked && node->state() == csChecked)
            firstChecked = node;
    });
    // With categories A, B, C and the first ticked account set directly in B, the offer is
    // kOutOfCategory, A, C. If it stands at the root level, all three are offered unchanged, as
    // there is no category to leave.
    if (firstChecked && firstChecked->parent() && firstChecked->parent()->isCategory()) {
        items.removeOne(firstChecked->parent()->Text);
        items.prepend(kOutOfCategory);
    }
    return items;
}

void CopyTree(const TPortTreeModel &source, TPortTreeModel &target)
{
    for (int i = 0; i < source.rootCount(); ++i)
        copySubTree(target, *source.rootNode(i), nullptr, std::nullopt);
}
