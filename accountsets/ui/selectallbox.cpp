/*
 * Links a three-state check box with a tree in both directions: UpdateSelectAll() carries the
 * tree's state to the box, and a click carries the box's new state to the nodes.
 */
#include "selectallbox.h"

#include "accountsets/core/treecascades.h"

TSelectAllBox::TSelectAllBox(QWidget *parent) : QCheckBox(QStringLiteral("全选"), parent)
{
    setObjectName(QStringLiteral("CheckBox_AllPort"));
    setTristate(true);
}

void TSelectAllBox::UpdateSelectAll()
{
    if (!m_tree)
        return;
    switch (SelectAllState(*m_tree)) {
    case csChecked:
        setCheckState(Qt::Checked);
        break;
    case csGrayed:
        setCheckState(Qt::PartiallyChecked);
        break;
    default:
        setCheckState(Qt::Unchecked);
        break;
    }
}

// Qt calls this on a click in place of its own three-step cycle, so the click itself picks only
// checked or unchecked. Without a tree just the box changes.
void TSelectAllBox::nextCheckState()
{
    const bool checked = SelectAllClickChecks(checkState() == Qt::Checked     ? csChecked
                                              : checkState() == Qt::Unchecked ? csUnchecked
                                                                              : csGrayed);
    setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    if (m_tree)
        ApplySelectAll(*m_tree, checked);
}
