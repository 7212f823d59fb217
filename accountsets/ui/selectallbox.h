#pragma once

#include "accountsets/core/porttreemodel.h"

#include <QCheckBox>

/**
 * The "全选" box of an account-set tree: shows whether all, some or none of the nodes with a
 * check box are ticked, and ticks or unticks them all when clicked (a grayed box becomes
 * checked).
 */
class TSelectAllBox : public QCheckBox
{
    Q_OBJECT
public:
    TSelectAllBox(QWidget *parent = nullptr);

    void SetTree(TPortTreeModel *tree) { m_tree = tree; }
    /** Shows the tree's state without running the click rule. */
    void UpdateSelectAll();

protected:
    void nextCheckState() override;

private:
    TPortTreeModel *m_tree = nullptr;
};
