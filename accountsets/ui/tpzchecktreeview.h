#pragma once

#include "accountsets/core/accountsetloader.h"
#include "accountsets/core/porttreemodel.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QTreeView>

/** The 16 x 16 icons of the account-set trees: 0 open folder, 1 page, 2 lines, 3 closed folder,
    4 folder with a picture, 5 to 10 the category actions (add, edit, delete, down, up, move). */
QList<QIcon> PortTypeIcons();

/**
 * The tree view of account sets with check boxes of three visible states over a
 * TPortTreeModel it owns. A click on a node's state image or Space on the selected node
 * toggles it, also when the tree is read-only; a click on the caption does not. The trees are
 * kept fully expanded: a collapse is refused.
 */
class TpzCheckTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TpzCheckTreeView(QWidget *parent = nullptr);
    ~TpzCheckTreeView() override;

    TPortTreeModel *Tree() const { return m_model; }
    using QTreeView::edit;

    bool ThreeState() const { return m_model->ThreeState; }
    void SetThreeState(bool on) { m_model->ThreeState = on; }

    TCheckState GetNodeState(const TpzPortNode *node) const { return m_model->GetNodeState(node); }
    void SetNodeState(TpzPortNode *node, TCheckState state) { m_model->SetNodeState(node, state); }
    TCheckState GetIndexState(int index) const { return m_model->GetIndexState(index); }
    void SetIndexState(int index, TCheckState state) { m_model->SetIndexState(index, state); }
    void ToggleNode(TpzPortNode *node) { m_model->ToggleNode(node); }

    /** The selected node, or nullptr. */
    TpzPortNode *Selected() const;
    void SetSelected(TpzPortNode *node);

    /** The state images, 13 x 13: blank, empty box, black tick, grey tick. */
    const QList<QPixmap> &StateImages() const { return m_stateImages; }
    /** Where the state image of the node at `index` is drawn; empty for state 0. */
    QRect StateImageRect(const QModelIndex &index) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyboardSearch(const QString &search) override;

private:
    TPortTreeModel *m_model;
    QList<QPixmap> m_stateImages;
    bool m_pressOnStateImage = false;
    bool m_spaceToggled = false;
};

/** Fills the tree with the account sets and categories (LoadAccountSets), scrolls to its top
    and selects the first account set when nothing is selected. */
void LoadAccountSets(TpzCheckTreeView *tree, const SelectionScope &scope);
