#pragma once

#include "accountsets/core/accountsetloader.h"
#include "accountsets/core/defaultstore.h"

#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class TPortTreeModel;
class TpzCheckTreeView;
class TSelectAllBox;

/**
 * The settings dialog "默认选中账套设置": the user ticks the account sets selected by default
 * and arranges account sets in named, ordered categories. Edits touch only the dialog's tree;
 * SaveSettings stores them.
 */
class TDefaultSelFundForm_Pub : public QDialog
{
    Q_OBJECT
public:
    /** A dialog on the defaults and categories `scope` names. */
    explicit TDefaultSelFundForm_Pub(SelectionScope scope, QWidget *parent = nullptr);

    /** Fills the tree (a copy of `source`, or the account sets as loaded), ticks the stored
        defaults and attaches the tree's rules. */
    void FormOpen(const TPortTreeModel *source);
    /** Stores the ticked defaults and the categories; false when a write failed. */
    bool SaveSettings();

    void actAddExecute();
    void actEditExecute();
    void actDeleteExecute();
    void actDownExecute();
    void actUpExecute();
    void actMoveExecute();
    void actReNameExecute();
    void btn1Click();
    /** Enables the actions for the selected node and the ticks. */
    void UpdateActions();

    QFrame *Panel2 = nullptr;
    TSelectAllBox *CheckBox_AllPort = nullptr;
    QToolBar *ToolBar1 = nullptr;
    TpzCheckTreeView *tree = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *lbl1 = nullptr;
    QLineEdit *edt1 = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *actAdd = nullptr;
    QAction *actEdit = nullptr;
    QAction *actDelete = nullptr;
    QAction *actDown = nullptr;
    QAction *actUp = nullptr;
    QAction *actMove = nullptr;
    QAction *actReName = nullptr;
    QAction *N8 = nullptr;
    int SearchIndex = 0;

private:
    QAction *makeAction(const char *name, const QString &caption, int icon,
                        void (TDefaultSelFundForm_Pub::*execute)());
    TPortTreeModel &model() const;
    void afterEdit();

    SelectionScope m_scope;
    StoredSelection m_stored;
    bool m_storedKnown = false;
};

/** Opens the settings dialog of `scope` modally over `parent` (on a copy of `source`, or on the
    account sets as loaded); true when the user pressed OK and everything was saved. */
bool ShowDefaultSelFund(const SelectionScope &scope, const TPortTreeModel *source, QWidget *parent);

/** The ids ticked at the last OK of the settings dialog, as a comma list. */
QString SelectedFunds();
