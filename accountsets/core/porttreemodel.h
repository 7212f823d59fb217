#pragma once

#include "tpzportnode.h"

#include <QAbstractItemModel>

#include <functional>

/** Called before a node's state is stored; the handler may change the state. */
using TNodeStateEvent = std::function<void(TpzPortNode *ANode, TCheckState &CheckState)>;
/** Called after a state was stored that differs from the old one. */
using TNodeStateChangeEvent = std::function<void(TpzPortNode *ANode, TCheckState CheckState)>;

/**
 * The tree of account-set and category nodes with their check states, as an item model of one
 * column. Index order is depth-first over the whole tree (a node, then its children's
 * sub-trees), as the tree view numbers its nodes. Every change of states or structure is
 * announced with the model's signals; the counts of check boxes and ticked nodes are kept up
 * to date with each change, so the "全选" box never needs a walk of the tree.
 */
class TPortTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        StateRole = Qt::UserRole + 1, // the TCheckState as int
        PortTypeRole,
        PortIdRole,
    };

    explicit TPortTreeModel(QObject *parent = nullptr);
    ~TPortTreeModel() override;

    // --- structure ---
    int rootCount() const { return m_root.childCount(); }
    TpzPortNode *rootNode(int i) const { return m_root.child(i); }
    /** Adds the node as the last child of `parent` (the last root node for nullptr). */
    TpzPortNode *AddChild(TpzPortNode *parent, std::unique_ptr<TpzPortNode> node);
    /** Inserts the node just before `before`, as its sibling; at the end of the root level when
        `before` is nullptr. */
    TpzPortNode *InsertBefore(TpzPortNode *before, std::unique_ptr<TpzPortNode> node);
    /** Moves a node with its sub-tree to become the last child of `parent` (root for nullptr). */
    void MoveToEnd(TpzPortNode *node, TpzPortNode *parent);
    /** Moves a node with its sub-tree just before `before` (to the end of the root level for
        nullptr). */
    void MoveBefore(TpzPortNode *node, TpzPortNode *before);
    /** Deletes a node with its sub-tree. */
    void Delete(TpzPortNode *node);
    void Clear();
    /** Structural changes between these two are announced as one reset of the model. */
    void BeginReset();
    void EndReset();

    // --- index order ---
    int Count() const { return m_count; }
    TpzPortNode *First() const { return rootCount() ? rootNode(0) : nullptr; }
    /** The node after `node` in index order, or nullptr. */
    static TpzPortNode *Next(const TpzPortNode *node);
    TpzPortNode *NodeAt(int absoluteIndex) const;
    int AbsoluteIndex(const TpzPortNode *node) const;
    /** Calls `visit` for every node in index order. */
    void ForEach(const std::function<void(TpzPortNode *)> &visit) const;

    QModelIndex indexOf(const TpzPortNode *node) const;
    TpzPortNode *nodeOf(const QModelIndex &index) const;

    // --- check states ---
    TCheckState GetNodeState(const TpzPortNode *node) const;
    /** Stores a state: OnBeforeNodeState first (unless suspended), then OnNodeStateChange when
        the stored state differs from the old one (unless suspended). */
    void SetNodeState(TpzPortNode *node, TCheckState state);
    TCheckState GetIndexState(int absoluteIndex) const;
    void SetIndexState(int absoluteIndex, TCheckState state);
    /** The user's toggle: 1 gives 2; 2 gives 3 with ThreeState on; anything else gives 1. */
    void ToggleNode(TpzPortNode *node);
    /** The state a toggle gives. */
    static TCheckState ToggledState(TCheckState old, bool threeState);

    bool ThreeState = false;
    TNodeStateEvent OnBeforeNodeState;
    TNodeStateChangeEvent OnNodeStateChange;
    /** While a suspension lives the event is not called, as if it were detached. */
    class Suspension
    {
    public:
        Suspension(int &counter) : m_counter(counter) { ++m_counter; }
        ~Suspension() { --m_counter; }
        Suspension(const Suspension &) = delete;
        Suspension &operator=(const Suspension &) = delete;

    private:
        int &m_counter;
    };
    Suspension suspendBeforeEvent() { return Suspension(m_beforeSuspended); }
    Suspension suspendChangeEvent() { return Suspension(m_changeSuspended); }

    /** Nodes that show a check box (state not 0), and of those the ticked ones (state 2). */
    int CheckBoxCount() const { return m_boxCount; }
    int CheckedCount() const { return m_checkedCount; }

    // --- captions ---
    /** Whether the caption of a node may be edited; no editing when unset. */
    std::function<bool(const TpzPortNode *)> OnEditing;
    /** Called with the caption an edit ended with; the handler may change it back. */
    std::function<void(TpzPortNode *, QString &text)> OnEdited;

    // --- the item model ---
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    TpzPortNode *container(TpzPortNode *parent) { return parent ? parent : &m_root; }
    QModelIndex parentIndex(const TpzPortNode *container) const;
    void insertAt(TpzPortNode *container, int row, std::unique_ptr<TpzPortNode> node);
    std::unique_ptr<TpzPortNode> takeAt(TpzPortNode *container, int row);
    void moveTo(TpzPortNode *node, TpzPortNode *container, int row);
    void count(const TpzPortNode *node, int sign);
    void storeState(TpzPortNode *node, TCheckState state);
    static void renumber(TpzPortNode *container, int from);

    TpzPortNode m_root;
    int m_count = 0;
    int m_boxCount = 0;
    int m_checkedCount = 0;
    int m_beforeSuspended = 0;
    int m_changeSuspended = 0;
    int m_resetting = 0;
};
