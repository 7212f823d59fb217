/*
 * Shows the settings dialog in which account sets are ticked and sorted into categories, and saves
 * the outcome. ShowDefaultSelFund() sets the order: construct, FormOpen(), exec(), and
 * SaveSettings() only after OK. The constructor builds and wires the widgets, FormOpen() fills the
 * tree and then installs its hooks, and the act...Execute() methods change that tree alone until
 * it is saved. The ids chosen last are kept outside the dialog, so SelectedFunds() can still
 * return them when it is gone.
 */
#include "tdefaultselfundform_pub.h"

#include "accountsets/core/accountsetloader.h"
#include "accountsets/core/categoryedits.h"
#include "accountsets/core/treecascades.h"
#include "dialogparts.h"
#include "platform/core/commalist.h"
#include "platform/core/msgbox.h"
#include "selectallbox.h"
#include "tdefaultselfund_edtformpub.h"
#include "tpzchecktreeview.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One text shared by all dialogs, created on first use and so independent of the order in which
// static objects are set up.
QString &selectedFunds()
{
    static QString funds;
    return funds;
}

} // namespace

// Returns a copy. It is empty before the first save and after a cancelled dialog.
QString SelectedFunds()
{
    return selectedFunds();
}

// NOLINTNEXTLINE(readability-function-size): the dialog's components as designed, one after another
TDefaultSelFundForm_Pub::TDefaultSelFundForm_Pub(SelectionScope scope, QWidget *parent)
    : QDialog(parent), m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("DefaultSelFundForm_Pub"));
    setWindowTitle(QStringLiteral("默认选中账套设置"));
    SetDialogFont(this);
    resize(452, 466);
    const QList<QIcon> icons = PortTypeIcons();

    // The actions come first because the tool bar and the context menu share them: one
    // setEnabled() in UpdateActions() serves both. actReName is put in neither and is fired
    // through N8.
    actAdd = makeAction("actAdd", QStringLiteral("建分类"), 5,
                        &TDefaultSelFundForm_Pub::actAddExecute);
    actEdit = makeAction("actEdit", QStringLiteral("改分类"), 6,
                         &TDefaultSelFundForm_Pub::actEditExecute);
    actDelete = makeAction("actDelete", QStringLiteral("删分类"), 7,
                           &TDefaultSelFundForm_Pub::actDeleteExecute);
    actDown = makeAction("actDown", QStringLiteral("下移"), 8,
                         &TDefaultSelFundForm_Pub::actDownExecute);
    actUp = makeAction("actUp", QStringLiteral("上移"), 9, &TDefaultSelFundForm_Pub::actUpExecute);
    actMove = makeAction("actMove", QStringLiteral("移至..."), 10,
                         &TDefaultSelFundForm_Pub::actMoveExecute);
    actReName = makeAction("actReName", QStringLiteral("重命名"), 2,
                           &TDefaultSelFundForm_Pub::actReNameExecute);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = NamedPanel(this, "Panel2", 26);
    CheckBox_AllPort = new TSelectAllBox(Panel2);
    ToolBar1 = new QToolBar(Panel2);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addActions({actAdd, actEdit, actDelete});
    ToolBar1->addSeparator();
    ToolBar1->addActions({actDown, actUp});
    ToolBar1->addSeparator();
    ToolBar1->addAction(actMove);
    auto *top = new QHBoxLayout(Panel2);
    top->setContentsMargins(6, 0, 0, 0);
    top->addWidget(CheckBox_AllPort);
    top->addStretch(1);
    top->addWidget(ToolBar1);
    layout->addWidget(Panel2);

    tree = new TpzCheckTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setIndentation(19);
    tree->setRootIsDecorated(false);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tree, 1);

    // Holds the same actions in the same groups as the tool bar, plus the renaming item.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({actAdd, actEdit, actDelete});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({actDown, actUp});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(actMove);
    // The menu's own item for renaming, enabled as the menu opens.
    N8 = PopupMenu1->addAction(icons.value(2), actReName->text());
    N8->setObjectName(QStringLiteral("N8"));
    connect(N8, &QAction::triggered, this, [this] { actReName->trigger(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        const TpzPortNode *node = tree->Selected();
        N8->setEnabled(node && node->isCategory());
    });
    // For a scrolling view Qt gives this position relative to the viewport, so it is the viewport
    // that must translate it to the screen.
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(tree->viewport()->mapToGlobal(at)); });

    Panel1 = NamedPanel(this, "Panel1", 36);
    lbl1 = new QLabel(QStringLiteral("查找分类："), Panel1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    edt1 = new QLineEdit(Panel1);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setFixedWidth(100);
    btn1 = NamedButton(QStringLiteral("查找"), "btn1", Panel1);
    BitBtn1 = NamedButton(QStringLiteral("确定"), "BitBtn1", Panel1);
    BitBtn2 = NamedButton(QStringLiteral("取消"), "BitBtn2", Panel1);
    auto *bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(lbl1);
    bottom->addWidget(edt1);
    bottom->addWidget(btn1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    layout->addWidget(Panel1);

    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Which commands apply depends on the current row and on the tree's ticks, contents and order,
    // so each signal that reports such a change refreshes them. This line is tied to the present
    // selection model; a later setModel() on the tree would install another one and cut the link.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    connect(tree->Tree(), &QAbstractItemModel::dataChanged, this, [this] { UpdateActions(); });
    connect(tree->Tree(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
    connect(tree->Tree(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
    connect(tree->Tree(), &QAbstractItemModel::rowsMoved, this, [this] { UpdateActions(); });
    connect(tree->Tree(), &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    // Wider than designed when the font needs it: the tool bar would otherwise put its last
    // buttons behind an overflow arrow.
    resize(std::max(width(), Panel2->sizeHint().width()), height());
}

QAction *TDefaultSelFundForm_Pub::makeAction(const char *name, const QString &caption, int icon,
                                             void (TDefaultSelFundForm_Pub::*execute)())
{
    // value() yields an empty icon for a number outside the list, where operator[] would fail.
    auto *action = new QAction(PortTypeIcons().value(icon), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    // The tool bar shows the caption as it stands: Qt would drop the "..." of "移至...".
    action->setIconText(caption);
    // The lambda drops the `checked` flag that triggered() sends, so the execute methods need no
    // parameter.
    connect(action, &QAction::triggered, this, [this, execute] { (this->*execute)(); });
    return action;
}

TPortTreeModel &TDefaultSelFundForm_Pub::model() const
{
    return *tree->Tree();
}

// Fills the tree, ticks it from the stored default selection and only then installs the hooks.
// Call it once per dialog: the categories in m_stored are appended to without being emptied first.
void TDefaultSelFundForm_Pub::FormOpen(const TPortTreeModel *source)
{
    selectedFunds().clear();
    // Inside this method `tree` is the model and `this->tree` the view.
    TPortTreeModel &tree = model();
    // Only a tree loaded here reflects what the store holds. A tree copied from the caller may
    // already differ, so it gives nothing to put back.
    m_storedKnown = source == nullptr;
    if (source) {
        CopyTree(*source, tree);
        this->tree->expandAll();
    } else {
        LoadAccountSets(this->tree, m_scope);
    }
    const QString defaults
        = m_scope.store.ReadUserDefault(QStringLiteral("DefaultFund"), defaultFundPlace());
    const QStringList items = ReadDelimitedText(defaults);
    if (m_storedKnown) {
        // What the loader showed is what the store held; a failed save writes it back.
        m_stored.defaultFund = defaults;
        for (int i = 0; i < tree.rootCount(); ++i) {
            // Only top-level nodes are looked at. The member text is kept without its first
            // character, and an empty one stays empty.
            if (const TpzPortNode *root = tree.rootNode(i); root->isCategory())
                m_stored.categories.append({root->Text, CategoryMemberText(root).mid(1)});
        }
    }
    // Ids are compared as text: "101" ticks node 101, while "0101" would not. Each node bearing a
    // listed id is ticked, so an account set shown twice is ticked in both places.
    const QSet<QString> ticked(items.cbegin(), items.cend());
    tree.ForEach([&](TpzPortNode *node) {
        tree.SetNodeState(node,
                          ticked.contains(QString::number(node->PortID)) ? csChecked : csUnchecked);
    });
    // Follows the loop because that sets each node by its own id alone, categories included, with
    // no regard to their members.
    RefreshCategoryStates(tree);

    // Installed after the stored ticks are in place; otherwise each of them would run through
    // SettingsCascade() like a user's click and could change other nodes.
    tree.OnBeforeNodeState
        = [this](TpzPortNode *node, TCheckState &state) { SettingsCascade(model(), node, state); };
    tree.OnNodeStateChange
        = [this](TpzPortNode *, TCheckState) { CheckBox_AllPort->UpdateSelectAll(); };
    tree.OnEditing = [](const TpzPortNode *node) { return node->isCategory(); };
    // At this point node->Text still holds the old name and `caption` the typed one. Writing the
    // old name back into `caption` turns a refused rename into no change.
    tree.OnEdited = [this](TpzPortNode *node, QString &caption) {
        if (!CategoryRenameAllowed(model(), node, caption)) {
            pzMsgBox(
                QStringLiteral("已有名为“%1”的分类，分类名称仍为“%2”。").arg(caption, node->Text),
                QStringLiteral("提示"), MsgBox::IconInformation);
            caption = node->Text;
        }
    };
    CheckBox_AllPort->SetTree(&tree);
    // The ticks above were set before the hook existed, so the box has to be refreshed by hand.
    CheckBox_AllPort->UpdateSelectAll();
    this->tree->scrollToTop();
    UpdateActions();
}

// Hands the ticked ids and the categories to the store and passes on its result.
bool TDefaultSelFundForm_Pub::SaveSettings()
{
    const QList<qint32> ids = CheckedAccountSetIds(model());
    QStringList texts;
    for (const qint32 id : ids)
        texts << QString::number(id);
    // Set before the store is written, so SelectedFunds() gives the new choice whatever
    // SaveDefaultSelection() returns.
    selectedFunds() = WriteDelimitedText(texts);
    // m_stored is filled only when FormOpen() loaded the tree itself; otherwise a null pointer
    // says that there is no earlier state to write back.
    return m_scope.store.SaveDefaultSelection(ids, TreeCategories(model()),
                                              m_storedKnown ? &m_stored : nullptr);
}

// Works out each command anew from the tree and the current row, so repeated calls do no harm.
// With nothing selected `node` is null, and editing and deleting are switched off.
void TDefaultSelFundForm_Pub::UpdateActions()
{
    const TPortTreeModel &tree = model();
    const TpzPortNode *node = this->tree->Selected();
    const bool category = node && node->isCategory();
    // An empty tree offers nothing to tick, and the category dialog does not accept a new category
    // without a ticked node.
    actAdd->setEnabled(tree.Count() > 0);
    actEdit->setEnabled(category);
    actDelete->setEnabled(category);
    actDown->setEnabled(CanMoveCategoryDown(tree, node));
    actUp->setEnabled(CanMoveCategoryUp(tree, node));
    actMove->setEnabled(CanMoveChecked(tree));
}

// Ends each command that changes the tree. Top-level rows are shown without an arrow, so a
// category left closed would hide its members; expandAll() opens whatever the edit put in.
void TDefaultSelFundForm_Pub::afterEdit()
{
    tree->expandAll();
    UpdateActions();
}

void TDefaultSelFundForm_Pub::actAddExecute()
{
    QString name;
    QString ids;
    // The category dialog only reads the tree; the new node is made below, after OK.
    if (!AddCategory(model(), m_scope.copyMode, name, ids, this))
        return;
    TpzPortNode *category = AddCategoryNode(model(), name, ids, m_scope.copyMode);
    afterEdit();
    // Comes after afterEdit(), when the rows are already open.
    tree->SetSelected(category);
}

void TDefaultSelFundForm_Pub::actEditExecute()
{
    TpzPortNode *category = tree->Selected();
    // Repeats the condition of UpdateActions(), so a call that does not come from an enabled
    // button changes nothing.
    if (!category || !category->isCategory())
        return;
    // Passed in as the present members and returned as the chosen ones. A comma in front does not
    // matter here: PrepareTree() would make ",101" into ",,101,", which still holds ",101,".
    QString ids = CategoryMemberText(category);
    if (!EditCategory(model(), category->Text, m_scope.copyMode, ids, this))
        return;
    EditCategoryNode(model(), category, ids, m_scope.copyMode);
    afterEdit();
}

void TDefaultSelFundForm_Pub::actDeleteExecute()
{
    TpzPortNode *category = tree->Selected();
    if (!category || !category->isCategory())
        return;
    const QString question
        = QStringLiteral("删除分类“%1”吗？其中的账套不会删除。").arg(category->Text);
    // The second button, Cancel, is the default, so pressing Enter by habit deletes nothing.
    if (pzMsgBox(question, QStringLiteral("提示"),
                 MsgBox::OkCancel | MsgBox::IconQuestion | MsgBox::DefButton2)
        != MsgBox::IdOk)
        return;
    // Use only `next` from here on, as `category` points to the node given up for deletion.
    // Selecting before afterEdit() lets UpdateActions() judge the new row.
    TpzPortNode *next = DeleteCategoryNode(model(), category, m_scope.copyMode);
    tree->SetSelected(next);
    afterEdit();
}

// Applies the test that also enables the button, so a direct call on a row that cannot move down
// does nothing. actUpExecute() mirrors this for the other direction.
void TDefaultSelFundForm_Pub::actDownExecute()
{
    if (TpzPortNode *category = tree->Selected(); CanMoveCategoryDown(model(), category)) {
        MoveCategoryDown(model(), category);
        afterEdit();
    }
}

void TDefaultSelFundForm_Pub::actUpExecute()
{
    if (TpzPortNode *category = tree->Selected(); CanMoveCategoryUp(model(), category)) {
        MoveCategoryUp(model(), category);
        afterEdit();
    }
}

// Acts on the ticked nodes, not on the selected row. `target` is the list entry's text, either a
// category name or "<移出分类>", and MoveCheckedNodes() gets it unchanged.
void TDefaultSelFundForm_Pub::actMoveExecute()
{
    if (!CanMoveChecked(model()))
        return;
    QString target;
    if (!ChooseTargetCategory(model(), target, this))
        return;
    MoveCheckedNodes(model(), target, m_scope.copyMode);
    afterEdit();
}

void TDefaultSelFundForm_Pub::actReNameExecute()
{
    const QModelIndex index = tree->currentIndex();
    // UpdateActions() leaves actReName alone, so the row is tested here. On a row without the
    // editable flag, edit() would open nothing and only log a warning.
    if (index.isValid() && (model().flags(index) & Qt::ItemIsEditable))
        tree->edit(index);
}

void TDefaultSelFundForm_Pub::btn1Click()
{
    // SearchIndex is a member so that the next press can go on from this hit; if nothing is found,
    // the selection stays.
    if (TpzPortNode *found = SearchNodes(model(), edt1->text(), SearchIndex, true))
        tree->SetSelected(found);
}

// Returns false after a cancel and also when the save fails. SelectedFunds() tells them apart only
// if something was ticked: it is empty after a cancel and holds the ids after a failed save.
bool ShowDefaultSelFund(const SelectionScope &scope, const TPortTreeModel *source, QWidget *parent)
{
    selectedFunds().clear();
    TDefaultSelFundForm_Pub dialog(scope, parent);
    dialog.FormOpen(source);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.hide();
    // Reads the ticks from the dialog's own tree, so it must run before `dialog` goes out of
    // scope.
    return dialog.SaveSettings();
}
