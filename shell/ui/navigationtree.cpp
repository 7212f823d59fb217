/*
 * Both selection paths, current index and selection, pass through one predicate before the base
 * class acts, and each row layout ends with collapsed groups opened again.
 */
#include "navigationtree.h"

NavigationSelectionModel::NavigationSelectionModel(QAbstractItemModel *model, Allow allow,
                                                   QObject *parent)
    : QItemSelectionModel(model, parent), m_allow(std::move(allow))
{}

void NavigationSelectionModel::setCurrentIndex(const QModelIndex &index, SelectionFlags command)
{
    // An invalid index is not checked, so the current node can still be cleared.
    if (index.isValid() && !m_allow(index))
        return;
    QItemSelectionModel::setCurrentIndex(index, command);
}

void NavigationSelectionModel::select(const QItemSelection &selection, SelectionFlags command)
{
    if (command == NoUpdate) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    // The tree always keeps its one selected leaf: clearing it or selecting a refused node
    // changes nothing.
    const QModelIndexList indexes = selection.indexes();
    if (indexes.isEmpty())
        return;
    // One refused index rejects the whole selection; no part of it is applied.
    for (const QModelIndex &index : indexes) {
        if (!m_allow(index))
            return;
    }
    QItemSelectionModel::select(selection, command);
}

void NavigationTree::doItemsLayout()
{
    QTreeWidget::doItemsLayout();
    // setExpanded below can lead to another layout; the flag stops that nested call after the base
    // layout, before it starts a loop of its own.
    if (m_reopening)
        return;
    m_reopening = true;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->childCount() > 0 && !(*it)->isExpanded())
            (*it)->setExpanded(true);
    }
    m_reopening = false;
}
