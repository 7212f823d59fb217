#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QFrame;
class TPortTreeModel;
class TpzCheckTreeView;
class TSelectAllBox;

/**
 * The category dialog: names a new category and ticks its account sets, changes the account
 * sets of a category, or chooses where ticked account sets move. It works on a copy of the
 * settings dialog's tree and changes nothing there; the caller applies what it returns.
 */
class TDefaultSelFund_EdtFormPub : public QDialog
{
    Q_OBJECT
public:
    explicit TDefaultSelFund_EdtFormPub(QWidget *parent = nullptr);

    /** Fills the tree with the nodes offered for adding or editing, ticked as `ids` says. */
    void PrepareTree(const TPortTreeModel &source, const QString *editedCategory, bool copyMode,
                     const QString *ids);
    /** Turns the dialog into the chooser of a target category. */
    void PrepareChoice(const TPortTreeModel &source);
    /** The checks of "确定"; closes with OK when they pass. */
    void BitBtn1Click();
    /** Selects the next node whose caption holds the search text. */
    void btn1Click();

    QFrame *pnNew = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *edtFlmc = nullptr;
    QLabel *Label2 = nullptr;
    TSelectAllBox *CheckBox_AllPort = nullptr;
    TpzCheckTreeView *tree = nullptr;
    QListWidget *list = nullptr;
    QFrame *Panel2 = nullptr;
    QLineEdit *edt1 = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    int SearchIndex = -1;

private:
    const TPortTreeModel *m_source = nullptr;
    bool m_copyMode = false;
    bool m_adding = true; // a new category's name must not be taken
    QWidget *m_middle = nullptr;
};

/** Names a new category and picks its account sets; true on OK with the trimmed name and the
    ids of the ticked account sets as a comma list. */
bool AddCategory(const TPortTreeModel &source, bool copyMode, QString &name, QString &ids,
                 QWidget *parent);
/** Changes the account sets of a category; `ids` holds the current members on entry and the
    chosen ones after OK (unchanged on cancel). */
bool EditCategory(const TPortTreeModel &source, const QString &name, bool copyMode, QString &ids,
                  QWidget *parent);
/** Chooses the category ticked account sets move to, or "<移出分类>". */
bool ChooseTargetCategory(const TPortTreeModel &source, QString &name, QWidget *parent);
