#pragma once

#include <QItemSelectionModel>
#include <QTreeWidget>

#include <functional>

/**
 * Keeps the tree's current and selected node on leaves: a move to a node the window refuses
 * (a group) leaves current node and selection where they were, whether it comes from the
 * mouse, the keyboard or the program.
 */
class NavigationSelectionModel : public QItemSelectionModel
{
public:
    /** Whether the node at an index may become the current and selected one. */
    using Allow = std::function<bool(const QModelIndex &)>;

    NavigationSelectionModel(QAbstractItemModel *model, Allow allow, QObject *parent);

    void setCurrentIndex(const QModelIndex &index, SelectionFlags command) override;
    void select(const QItemSelection &selection, SelectionFlags command) override;
    using QItemSelectionModel::select;

private:
    Allow m_allow;
};

/**
 * The navigation tree, which never shows a group collapsed: whatever collapses groups (one at a
 * time or all at once, by code), they are open again as soon as the tree has laid its rows out.
 * No Q_OBJECT: the tree is the designer's plain tree view by class name.
 */
class NavigationTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

    void doItemsLayout() override;
    /** The width the widest node with its indentation and icon needs. */
    int captionWidth() const { return sizeHintForColumn(0); }

private:
    bool m_reopening = false;
};
