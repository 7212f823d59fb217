/*
 * Runs one dialog in three ways: naming a new category, changing a category's members, or choosing
 * a target category. The free functions at the end each build the dialog on the stack, call either
 * PrepareTree() or PrepareChoice() before exec(), and read the widgets after OK while the dialog
 * still exists. The constructor leaves m_middle empty for the tree or list that the chosen method
 * puts in. Whichever of `tree` and `list` stays null tells the later methods which way the dialog
 * is used.
 */
#include "tdefaultselfund_edtformpub.h"

#include "accountsets/core/categoryedits.h"
#include "accountsets/core/treecascades.h"
#include "dialogparts.h"
#include "platform/core/msgbox.h"
#include "selectallbox.h"
#include "tpzchecktreeview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kHint = QStringLiteral("提示");

void info(const QString &text)
{
    pzMsgBox(text, kHint, MsgBox::IconInformation);
}

} // namespace

TDefaultSelFund_EdtFormPub::TDefaultSelFund_EdtFormPub(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DefaultSelFund_EdtFormPub"));
    SetDialogFont(this);
    resize(361, 363);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnNew = NamedPanel(this, "pnNew", 53);
    Label1 = new QLabel(QStringLiteral("分类名称"), pnNew);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtFlmc = new QLineEdit(pnNew);
    edtFlmc->setObjectName(QStringLiteral("edtFlmc"));
    Label2 = new QLabel(QStringLiteral("归入分类的账套:"), pnNew);
    Label2->setObjectName(QStringLiteral("Label2"));
    CheckBox_AllPort = new TSelectAllBox(pnNew);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(Label1);
    nameRow->addWidget(edtFlmc, 1);
    auto *boxRow = new QHBoxLayout;
    boxRow->addWidget(Label2);
    boxRow->addStretch(1);
    boxRow->addWidget(CheckBox_AllPort);
    auto *newLayout = new QVBoxLayout(pnNew);
    newLayout->setContentsMargins(8, 4, 8, 2);
    newLayout->setSpacing(4);
    newLayout->addLayout(nameRow);
    newLayout->addLayout(boxRow);
    layout->addWidget(pnNew);

    // Takes the height the fixed panels leave over: at the initial size 363 - 53 - 36 = 274
    // pixels.
    m_middle = new QWidget(this);
    auto *middle = new QVBoxLayout(m_middle);
    middle->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_middle, 1);

    Panel2 = NamedPanel(this, "Panel2", 36);
    edt1 = new QLineEdit(Panel2);
    edt1->setObjectName(QStringLiteral("edt1"));
    btn1 = NamedButton(QStringLiteral("搜索"), "btn1", Panel2);
    BitBtn1 = NamedButton(QStringLiteral("确定"), "BitBtn1", Panel2);
    // Enter now means "确定", even while the cursor is in the search field, as NamedButton() gives
    // no button that role by itself.
    BitBtn1->setDefault(true);
    BitBtn2 = NamedButton(QStringLiteral("取消"), "BitBtn2", Panel2);
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->addWidget(edt1);
    buttons->addWidget(btn1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addWidget(Panel2);

    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the dialog for adding or editing; call it once, before exec(). A null `ids` leaves all
// nodes unticked.
void TDefaultSelFund_EdtFormPub::PrepareTree(const TPortTreeModel &source,
                                             const QString *editedCategory, bool copyMode,
                                             const QString *ids)
{
    m_source = &source;
    m_copyMode = copyMode;
    // Without an edited category the name is new, and only then does BitBtn1Click() test whether
    // it is taken.
    m_adding = editedCategory == nullptr;
    tree = new TpzCheckTreeView(m_middle);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setIndentation(19);
    // Locks the captions only; boxes can still be ticked.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setRootIsDecorated(false);
    m_middle->layout()->addWidget(tree);

    TPortTreeModel &model = *tree->Tree();
    CopyOfferedNodes(source, model, editedCategory, copyMode);
    tree->expandAll();
    // Commas at both ends make each id match as a whole: "101,102" becomes ",101,102,", which
    // holds ",101," but not ",10,". An empty list becomes ",,", which matches no id.
    const QString given = ids ? u',' + *ids + u',' : QString();
    model.ForEach([&](TpzPortNode *node) {
        const bool ticked = ids && given.contains(u',' + QString::number(node->PortID) + u',');
        model.SetNodeState(node, ticked ? csChecked : csUnchecked);
    });

    // The hooks are set after the loop above, so the ticks taken from `ids` are stored as given
    // and do not pass through EditCascade().
    model.OnBeforeNodeState = [this](TpzPortNode *node, TCheckState &state) {
        EditCascade(*tree->Tree(), node, state, m_copyMode);
    };
    model.OnNodeStateChange
        = [this](TpzPortNode *, TCheckState) { CheckBox_AllPort->UpdateSelectAll(); };
    CheckBox_AllPort->SetTree(&model);
    // The fill ran without the hook that refreshes the box, so it is brought up to date here once.
    CheckBox_AllPort->UpdateSelectAll();
    tree->scrollToTop();
}

// Swaps the tree for a list of target categories. `tree` stays null, so the search button does
// nothing in this form, and the hidden pnNew tells BitBtn1Click() to skip the name and tick
// checks.
void TDefaultSelFund_EdtFormPub::PrepareChoice(const TPortTreeModel &source)
{
    m_source = &source;
    setWindowTitle(QStringLiteral("将勾选账套移至其它分类或移出分类"));
    // Integer division: 363 / 2 + 20 gives 181 + 20 = 201 pixels.
    resize(width(), 363 / 2 + 20);
    pnNew->hide();
    auto *top = NamedPanel(m_middle, "Panel3", 18);
    m_middle->layout()->addWidget(top);
    list = new QListWidget(m_middle);
    list->setObjectName(QStringLiteral("list"));
    m_middle->layout()->addWidget(list);
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    list->addItems(TargetCategoryItems(source));
    // With the first row chosen, "确定" works at once. An empty list has no current item, and
    // BitBtn1Click() then keeps the dialog open.
    if (list->count())
        list->setCurrentRow(0);
}

// Stops at the first check that fails, tells the user and leaves the dialog open with its
// contents, so input can be corrected and "确定" pressed again.
void TDefaultSelFund_EdtFormPub::BitBtn1Click()
{
    // isHidden() reports the hide() made by PrepareChoice(); isVisible() would also be false
    // whenever the dialog itself is not on screen.
    if (!pnNew->isHidden()) {
        const QString name = edtFlmc->text().trimmed();
        if (name.isEmpty()) {
            info(QStringLiteral("请输入分类名称"));
            edtFlmc->setFocus();
            return;
        }
        if (!tree || tree->Tree()->CheckedCount() == 0) {
            info(QStringLiteral("请选择归入分类的账套"));
            if (tree)
                tree->setFocus();
            return;
        }
        // Skipped when editing, because the category's own name is in the source tree and would be
        // reported as taken.
        if (m_adding && m_source && CategoryNameExists(*m_source, name)) {
            info(QStringLiteral("该分类名称已经存在，请录入新的分类名称"));
            return;
        }
    }
    if (list && !list->currentItem()) {
        info(QStringLiteral("请选择分类"));
        list->setFocus();
        return;
    }
    accept();
}

void TDefaultSelFund_EdtFormPub::btn1Click()
{
    if (!tree)
        return;
    // SearchIndex outlasts the call, so repeated presses can walk through the hits. Without a hit
    // the selection stays where it is.
    if (TpzPortNode *found = SearchNodes(*tree->Tree(), edt1->text(), SearchIndex, false))
        tree->SetSelected(found);
}

bool AddCategory(const TPortTreeModel &source, bool copyMode, QString &name, QString &ids,
                 QWidget *parent)
{
    TDefaultSelFund_EdtFormPub dialog(parent);
    dialog.setWindowTitle(QStringLiteral("新增账套分类"));
    dialog.PrepareTree(source, nullptr, copyMode, nullptr);
    if (dialog.exec() != QDialog::Accepted) {
        // A cancel empties both results, whereas EditCategory() leaves `ids` as it came in.
        name.clear();
        ids.clear();
        return false;
    }
    ids = CheckedCategoryIds(*dialog.tree->Tree(), copyMode);
    // Trimmed again, because BitBtn1Click() tests a trimmed copy and leaves the field as typed.
    name = dialog.edtFlmc->text().trimmed();
    return true;
}

bool EditCategory(const TPortTreeModel &source, const QString &name, bool copyMode, QString &ids,
                  QWidget *parent)
{
    TDefaultSelFund_EdtFormPub dialog(parent);
    dialog.setWindowTitle(QStringLiteral("修改账套分类"));
    dialog.edtFlmc->setText(name);
    // The name is shown but locked. Having it in the field also meets BitBtn1Click()'s demand for
    // a name.
    dialog.edtFlmc->setEnabled(false);
    dialog.PrepareTree(source, &name, copyMode, &ids);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ids = CheckedCategoryIds(*dialog.tree->Tree(), copyMode);
    return true;
}

bool ChooseTargetCategory(const TPortTreeModel &source, QString &name, QWidget *parent)
{
    TDefaultSelFund_EdtFormPub dialog(parent);
    dialog.PrepareChoice(source);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The current item cannot be null here: the dialog is accepted only through BitBtn1Click(),
    // which refuses to close while the list has none.
    name = dialog.list->currentItem()->text();
    return true;
}
