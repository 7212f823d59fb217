/*
 * Keeps the account-set tree and serves it to Qt item views as a one-column model. Nodes hang
 * below the hidden m_root, and each index carries its node's pointer, so indexOf and nodeOf
 * convert between the two. Single nodes enter through insertAt, leave through takeAt and change
 * place through moveTo; these wrap the change in Qt's begin and end signals and renumber the rows.
 * State writes pass through SetNodeState, which runs the events, and storeState, which updates the
 * counters. While a reset is open, the finer signals stay silent.
 */
#include "porttreemodel.h"

TPortTreeModel::TPortTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

TPortTreeModel::~TPortTreeModel() = default;

void TPortTreeModel::renumber(TpzPortNode *container, int from)
{
    // A node's m_row must equal its position, because indexes and sibling steps read it. Rows
    // before `from` are untouched by the change that led here.
    for (int i = from; i < container->childCount(); ++i)
        container->m_children[size_t(i)]->m_row = i;
}

void TPortTreeModel::count(const TpzPortNode *node, int sign)
{
    // Covers the whole sub-tree, with +1 on insertion and -1 on removal. Inserting a ticked node
    // with two unchecked children adds 3 nodes, 3 boxes and 1 tick.
    m_count += sign;
    if (node->m_state != csNone)
        m_boxCount += sign;
    if (node->m_state == csChecked)
        m_checkedCount += sign;
    for (const auto &child : node->m_children)
        count(child.get(), sign);
}

QModelIndex TPortTreeModel::parentIndex(const TpzPortNode *container) const
{
    return container == &m_root ? QModelIndex() : createIndex(container->m_row, 0, container);
}

void TPortTreeModel::insertAt(TpzPortNode *container, int row, std::unique_ptr<TpzPortNode> node)
{
    // Qt needs the announcement before the children change and the end call after it; an open
    // reset stands in for both.
    if (!m_resetting)
        beginInsertRows(parentIndex(container), row, row);
    node->m_parent = container;
    count(node.get(), +1);
    container->m_children.insert(container->m_children.begin() + row, std::move(node));
    renumber(container, row);
    if (!m_resetting)
        endInsertRows();
}

// Hands ownership to the caller. Delete drops the result, so the sub-tree is destroyed only after
// endRemoveRows.
std::unique_ptr<TpzPortNode> TPortTreeModel::takeAt(TpzPortNode *container, int row)
{
    if (!m_resetting)
        beginRemoveRows(parentIndex(container), row, row);
    std::unique_ptr<TpzPortNode> node = std::move(container->m_children[size_t(row)]);
    container->m_children.erase(container->m_children.begin() + row);
    renumber(container, row);
    count(node.get(), -1);
    node->m_parent = nullptr;
    if (!m_resetting)
        endRemoveRows();
    return node;
}

TpzPortNode *TPortTreeModel::AddChild(TpzPortNode *parent, std::unique_ptr<TpzPortNode> node)
{
    TpzPortNode *target = container(parent);
    TpzPortNode *added = node.get();
    insertAt(target, target->childCount(), std::move(node));
    return added;
}

TpzPortNode *TPortTreeModel::InsertBefore(TpzPortNode *before, std::unique_ptr<TpzPortNode> node)
{
    TpzPortNode *added = node.get();
    if (!before)
        insertAt(&m_root, m_root.childCount(), std::move(node));
    else
        insertAt(before->m_parent, before->m_row, std::move(node));
    return added;
}

void TPortTreeModel::moveTo(TpzPortNode *node, TpzPortNode *target, int row)
{
    TpzPortNode *source = node->m_parent;
    const int from = node->m_row;
    // Going before itself or before its next sibling changes nothing, and beginMoveRows refuses
    // such a move. For a node in row 2 these are the targets 2 and 3.
    if (source == target && (row == from || row == from + 1))
        return;
    for (const TpzPortNode *up = target; up; up = up->m_parent) {
        if (up == node)
            return; // a node cannot move into its own sub-tree
    }
    if (!m_resetting)
        beginMoveRows(parentIndex(source), from, from, parentIndex(target), row);
    std::unique_ptr<TpzPortNode> owned = std::move(source->m_children[size_t(from)]);
    source->m_children.erase(source->m_children.begin() + from);
    // `row` was counted with the node still in place, as beginMoveRows expects; the erase shifts
    // later siblings down by one. Moving A before D in A B C D starts with from 0 and row 3,
    // inserts at 2 and gives B C A D.
    if (source == target && row > from)
        --row;
    owned->m_parent = target;
    target->m_children.insert(target->m_children.begin() + row, std::move(owned));
    if (source == target) {
        // Rows before the smaller position keep their numbers. The counters need no update, since
        // the sub-tree stays in the model.
        renumber(source, std::min(from, row));
    } else {
        renumber(source, from);
        renumber(target, row);
    }
    if (!m_resetting)
        endMoveRows();
}

void TPortTreeModel::MoveToEnd(TpzPortNode *node, TpzPortNode *parent)
{
    TpzPortNode *target = container(parent);
    moveTo(node, target, target->childCount());
}

void TPortTreeModel::MoveBefore(TpzPortNode *node, TpzPortNode *before)
{
    if (!before)
        moveTo(node, &m_root, m_root.childCount());
    else if (before != node)
        moveTo(node, before->m_parent, before->m_row);
}

void TPortTreeModel::Delete(TpzPortNode *node)
{
    if (node)
        takeAt(node->m_parent, node->m_row);
}

void TPortTreeModel::Clear()
{
    // Destroys all nodes, so node pointers kept elsewhere become invalid.
    BeginReset();
    m_root.m_children.clear();
    m_count = m_boxCount = m_checkedCount = 0;
    EndReset();
}

void TPortTreeModel::BeginReset()
{
    // Pairs may nest: the counter lets just the outermost pair signal Qt, so each BeginReset needs
    // its EndReset.
    if (m_resetting++ == 0)
        beginResetModel();
}

void TPortTreeModel::EndReset()
{
    if (--m_resetting == 0)
        endResetModel();
}

TpzPortNode *TPortTreeModel::Next(const TpzPortNode *node)
{
    if (!node)
        return nullptr;
    if (node->childCount())
        return node->child(0);
    // A leaf continues with the next sibling of itself or of its nearest ancestor that has one.
    // The hidden root has no parent, which ends the climb.
    for (const TpzPortNode *up = node; up && up->m_parent; up = up->m_parent) {
        if (TpzPortNode *sibling = up->nextSibling())
            return sibling;
    }
    return nullptr;
}

TpzPortNode *TPortTreeModel::NodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0 || absoluteIndex >= m_count)
        return nullptr;
    // Walks from the first node, so the cost grows with the index; prefer ForEach to a loop over
    // indexes.
    TpzPortNode *node = First();
    for (int i = 0; node && i < absoluteIndex; ++i)
        node = Next(node);
    return node;
}

int TPortTreeModel::AbsoluteIndex(const TpzPortNode *node) const
{
    int i = 0;
    for (const TpzPortNode *n = First(); n; n = Next(n), ++i) {
        if (n == node)
            return i;
    }
    return -1;
}

void TPortTreeModel::ForEach(const std::function<void(TpzPortNode *)> &visit) const
{
    // The successor is looked up after the visit, so `visit` must not delete the node it is given.
    for (TpzPortNode *n = First(); n; n = Next(n))
        visit(n);
}

QModelIndex TPortTreeModel::indexOf(const TpzPortNode *node) const
{
    return node ? createIndex(node->m_row, 0, node) : QModelIndex();
}

TpzPortNode *TPortTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this
               ? static_cast<TpzPortNode *>(index.internalPointer())
               : nullptr;
}

TCheckState TPortTreeModel::GetNodeState(const TpzPortNode *node) const
{
    return node ? node->m_state : csNone;
}

void TPortTreeModel::storeState(TpzPortNode *node, TCheckState state)
{
    const TCheckState old = node->m_state;
    if (old == state)
        return;
    // Adds the difference between new and old: 0 to 2 raises both counts, 1 to 2 raises just the
    // ticks, 2 to 3 lowers just the ticks.
    m_boxCount += int(state != csNone) - int(old != csNone);
    m_checkedCount += int(state == csChecked) - int(old == csChecked);
    node->m_state = state;
    if (!m_resetting) {
        const QModelIndex index = indexOf(node);
        emit dataChanged(index, index, {Qt::CheckStateRole, StateRole});
    }
}

void TPortTreeModel::SetNodeState(TpzPortNode *node, TCheckState state)
{
    if (!node)
        return;
    // Read before the handler runs, because the handler may itself store a state on this node; the
    // comparison below needs the state from before the whole change.
    const TCheckState old = node->m_state;
    if (OnBeforeNodeState && !m_beforeSuspended)
        OnBeforeNodeState(node, state);
    // The handler may have replaced the state through its reference; a number outside the enum
    // becomes csNone.
    state = ToCheckState(state);
    storeState(node, state);
    if (OnNodeStateChange && !m_changeSuspended && state != old)
        OnNodeStateChange(node, state);
}

TCheckState TPortTreeModel::GetIndexState(int absoluteIndex) const
{
    return GetNodeState(NodeAt(absoluteIndex));
}

void TPortTreeModel::SetIndexState(int absoluteIndex, TCheckState state)
{
    if (TpzPortNode *node = NodeAt(absoluteIndex))
        SetNodeState(node, state);
}

TCheckState TPortTreeModel::ToggledState(TCheckState old, bool threeState)
{
    // Repeated toggles run 1, 2, 1 without threeState and 1, 2, 3, 1 with it.
    if (old == csUnchecked)
        return csChecked;
    if (old == csChecked && threeState)
        return csGrayed;
    return csUnchecked;
}

void TPortTreeModel::ToggleNode(TpzPortNode *node)
{
    if (node)
        SetNodeState(node, ToggledState(node->m_state, ThreeState));
}

QModelIndex TPortTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const TpzPortNode *holder = parent.isValid() ? nodeOf(parent) : &m_root;
    if (!holder || row >= holder->childCount())
        return {};
    return createIndex(row, 0, holder->child(row));
}

QModelIndex TPortTreeModel::parent(const QModelIndex &child) const
{
    const TpzPortNode *node = nodeOf(child);
    // A root node's parent is m_root, which views must not see, so it reports an invalid parent
    // index.
    if (!node || node->m_parent == &m_root || !node->m_parent)
        return {};
    return createIndex(node->m_parent->m_row, 0, node->m_parent);
}

int TPortTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const TpzPortNode *holder = parent.isValid() ? nodeOf(parent) : &m_root;
    return holder ? holder->childCount() : 0;
}

int TPortTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TPortTreeModel::data(const QModelIndex &index, int role) const
{
    const TpzPortNode *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Text;
    case Qt::CheckStateRole:
        switch (node->m_state) {
        case csUnchecked:
            return Qt::Unchecked;
        case csChecked:
            return Qt::Checked;
        case csGrayed:
            return Qt::PartiallyChecked;
        case csNone:
            // An invalid value makes the view draw no check box, unlike Qt::Unchecked, which draws
            // an empty one.
            return {};
        }
        return {};
    case StateRole:
        return int(node->m_state);
    case PortTypeRole:
        return int(node->PortType);
    case PortIdRole:
        return node->PortID;
    default:
        return {};
    }
}

bool TPortTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TpzPortNode *node = nodeOf(index);
    if (!node)
        return false;
    // Goes through SetNodeState, so the events run as for a click. Qt::CheckStateRole is not
    // accepted here and ends in false below.
    if (role == StateRole) {
        SetNodeState(node, ToCheckState(value.toInt()));
        return true;
    }
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    QString text = value.toString();
    // The handler can alter or restore the caption before it is stored; if it ends up equal to the
    // old one, no signal is sent, yet the edit counts as handled.
    if (OnEdited)
        OnEdited(node, text);
    if (text != node->Text) {
        node->Text = text;
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

Qt::ItemFlags TPortTreeModel::flags(const QModelIndex &index) const
{
    const TpzPortNode *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Asked anew on each call, so the answer may depend on the node's current data.
    if (OnEditing && OnEditing(node))
        f |= Qt::ItemIsEditable;
    return f;
}
