// The main window, kept whole (over 600 lines): its tool bar, filter panel, navigation tree and
// frames are wired to each other as it is built; the rules it applies (navigation, query
// parameters, eligibility, selection mode) are in shell/core.

#include "tpztavrelform.h"

#include "framework/core/recordlist.h"

#include "accountsets/ui/tpopuplistobject.h"
#include "framework/ui/tbaselistframe.h"
#include "framework/ui/timagelist.h"
#include "leafframes.h"
#include "navigationicons.h"
#include "platform/core/business.h"
#include "platform/core/selectbookevent.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcombobox.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "platform/ui/trepactions.h"
#include "service/core/lookups.h"
#include "service/core/sysparam.h"
#include "shell/core/navigationrules.h"
#include "shell/core/queryparams.h"
#include "shell/core/selectoption.h"
#include "shell/core/userlist.h"
#include "tfilterpanel.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedLayout>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kNavigationRoot = QStringLiteral("虚拟净值及外部交易数据维护");

/**
 * Keeps the tree's current and selected node on leaves: a move to a node the window refuses
 * (a group) leaves current node and selection where they were, whether it comes from the
 * mouse, the keyboard or the program.
 */
class NavigationSelectionModel : public QItemSelectionModel
{
public:
    using Allow = std::function<bool(const QModelIndex &)>;

    NavigationSelectionModel(QAbstractItemModel *model, Allow allow, QObject *parent)
        : QItemSelectionModel(model, parent), m_allow(std::move(allow))
    {}

    void setCurrentIndex(const QModelIndex &index, SelectionFlags command) override
    {
        if (index.isValid() && !m_allow(index))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    void select(const QItemSelection &selection, SelectionFlags command) override
    {
        if (command == NoUpdate) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        // The tree always keeps its one selected leaf: clearing it or selecting a refused
        // node changes nothing.
        const QModelIndexList indexes = selection.indexes();
        if (indexes.isEmpty())
            return;
        for (const QModelIndex &index : indexes) {
            if (!m_allow(index))
                return;
        }
        QItemSelectionModel::select(selection, command);
    }

    using QItemSelectionModel::select;

private:
    Allow m_allow;
};

/**
 * The navigation tree, which never shows a group collapsed: whatever collapses groups (one at a
 * time or all at once, by code), they are open again as soon as the tree has laid its rows out.
 */
class NavigationTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

    void doItemsLayout() override
    {
        QTreeWidget::doItemsLayout();
        if (m_reopening)
            return;
        m_reopening = true;
        for (QTreeWidgetItemIterator it(this); *it; ++it) {
            if ((*it)->childCount() > 0 && !(*it)->isExpanded())
                (*it)->setExpanded(true);
        }
        m_reopening = false;
    }

private:
    bool m_reopening = false;
};

} // namespace

TpzTavrelForm::TpzTavrelForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pzTavrelForm"));
    setWindowTitle(QStringLiteral("pzTavrelForm"));
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPixelSize(12);
    setFont(formFont);
    resize(1406, 588);

    // The tool bar shows the same icons as the lists' actions it is bound to.
    ImageList = new TImageList(this, 16);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->AddStandardIcons();
    ilTreeView = new TImageList(this, 20);
    ilTreeView->setObjectName(QStringLiteral("ilTreeView"));
    fillNavigationIcons(*ilTreeView);

    createToolBar();
    m_filterPanel = new TFilterPanel(this, *ImageList);
    createNavigationPanel();

    // The leaves' frames fill the area beside the navigation panel, the chosen one in front.
    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName(QStringLiteral("ClientArea"));
    m_frames = new QStackedLayout(m_clientArea);
    m_frames->setContentsMargins(0, 0, 0, 0);
    // In front while the chosen leaf has no frame: no other leaf's list under its name.
    m_emptyArea = new QWidget(m_clientArea);
    m_emptyArea->setObjectName(QStringLiteral("EmptyArea"));
    m_frames->addWidget(m_emptyArea);

    auto body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Panel1);
    body->addWidget(m_clientArea, 1);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(m_filterPanel->panel());
    layout->addLayout(body, 1);

    connectChanges();
    FormCreate();
}

TpzTavrelForm::~TpzTavrelForm()
{
    FormDestroy();
}

QToolButton *TpzTavrelForm::addToolButton(const char *name, const QString &caption, int iconIndex)
{
    auto button = new QToolButton(ToolBar1);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(ImageList->Icon(iconIndex));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(31, 35);
    ToolBar1->addWidget(button);
    return button;
}

void TpzTavrelForm::createToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(ImageList->Size(), ImageList->Size()));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setStyleSheet(QStringLiteral(
        "QToolBar#ToolBar1 { border: none; border-bottom: 1px solid palette(mid); }"));

    BtnOpen = addToolButton("BtnOpen", QStringLiteral("查看"), ToolIcon::View);
    btnVerify = addToolButton("btnVerify", QStringLiteral("复核"), ToolIcon::Verify);
    ToolBar1->addSeparator();
    btnAdd = addToolButton("btnAdd", QStringLiteral("确认"), ToolIcon::Confirm);
    btnEdit = addToolButton("btnEdit", QStringLiteral("编辑"), ToolIcon::Edit);
    btnDel = addToolButton("btnDel", QStringLiteral("删除"), ToolIcon::Delete);
    btnUndo = addToolButton("btnUndo", QStringLiteral("撤销"), ToolIcon::Undo);
    ToolBar1->addSeparator();
    btnRefresh = addToolButton("btnRefresh", QStringLiteral("刷新"), ToolIcon::Refresh);
    btnFind = addToolButton("btnFind", QStringLiteral("查找"), ToolIcon::Find);
    btnSelectOption
        = addToolButton("btnSelectOption", QStringLiteral("单选"), ToolIcon::SelectMode);
    ToolBar1->addSeparator();
    btnExcel = addToolButton("btnExcel", QStringLiteral("导出"), ToolIcon::Export);
    btnPrint = addToolButton("btnPrint", QStringLiteral("打印"), ToolIcon::Print);
    ToolBar1->addSeparator();
    btnClose = addToolButton("btnClose", QStringLiteral("关闭"), ToolIcon::Close);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_selectModeGroup = new QActionGroup(this);
    m_selectModeGroup->setExclusive(true);
    N_SingleSelect = PopupMenu1->addAction(QStringLiteral("单选"));
    N_SingleSelect->setObjectName(QStringLiteral("N_SingleSelect"));
    N_MultiSelect = PopupMenu1->addAction(QStringLiteral("多选"));
    N_MultiSelect->setObjectName(QStringLiteral("N_MultiSelect"));
    N_MultiSelect->setToolTip(QStringLiteral("多选模式，支持批量删除、撤销、复核"));
    N_MultiSelect->setStatusTip(N_MultiSelect->toolTip());
    for (QAction *item : {N_SingleSelect, N_MultiSelect}) {
        item->setCheckable(true);
        m_selectModeGroup->addAction(item);
    }
    N_SingleSelect->setChecked(true);
    PopupMenu1->setToolTipsVisible(true);
    btnSelectOption->setMenu(PopupMenu1);
    btnSelectOption->setPopupMode(QToolButton::MenuButtonPopup);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
}

void TpzTavrelForm::createNavigationPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAccessibleName(QStringLiteral("导航栏"));
    Panel1->setFixedWidth(169);
    Panel1->setFrameShape(QFrame::StyledPanel);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(35);
    Label1 = new QLabel(QStringLiteral("【虚拟净值及外部交易数据】"), Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto header = new QHBoxLayout(Panel3);
    header->setContentsMargins(6, 0, 6, 0);
    header->addWidget(Label1);

    tvYwlb = new NavigationTree(Panel1);
    tvYwlb->setObjectName(QStringLiteral("tvYwlb"));
    tvYwlb->setHeaderHidden(true);
    tvYwlb->setColumnCount(1);
    tvYwlb->setIconSize(QSize(ilTreeView->Size(), ilTreeView->Size()));
    tvYwlb->setIndentation(23);
    tvYwlb->setRootIsDecorated(false);
    tvYwlb->setItemsExpandable(false);
    tvYwlb->setExpandsOnDoubleClick(false);
    tvYwlb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvYwlb->setSelectionMode(QAbstractItemView::SingleSelection);
    QItemSelectionModel *previous = tvYwlb->selectionModel();
    tvYwlb->setSelectionModel(new NavigationSelectionModel(
        tvYwlb->model(), m_lifetime.bind([this](const QModelIndex &index) {
            bool allow = true;
            tvYwlbChanging(TYwlbNode::from(tvYwlb->itemFromIndex(index)), allow);
            return allow;
        }),
        tvYwlb));
    delete previous;

    // The tree widget's own current-item signal stays with the selection model it was made
    // with, so the change is taken from the navigation model itself.
    // The tree's signals end with the window's lifetime: the tree's items go with the widgets,
    // after the window's members.
    connect(tvYwlb->selectionModel(), &QItemSelectionModel::currentChanged, m_lifetime.context(),
            [this](const QModelIndex &current) {
                if (TYwlbNode *node = TYwlbNode::from(tvYwlb->itemFromIndex(current)))
                    tvYwlbChange(node);
            });
    // Gestures cannot collapse (items are not expandable by the user); a collapse asked by
    // code is put back at once.
    connect(tvYwlb, &QTreeWidget::itemCollapsed, m_lifetime.context(),
            [this](QTreeWidgetItem *item) {
                bool allow = true;
                tvYwlbCollapsing(TYwlbNode::from(item), allow);
                if (!allow)
                    item->setExpanded(true);
            });

    auto layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel3);
    layout->addWidget(tvYwlb, 1);
}

QWidget *TpzTavrelForm::GetNavigationPanel()
{
    return Panel1;
}

void TpzTavrelForm::BuildNavigation()
{
    tvYwlb->setUpdatesEnabled(false);
    m_firstLeaf = nullptr;
    tvYwlb->clear();
    AddYwlbNode(kNavigationRoot, QStringLiteral("虚拟净值"), Shell::YwlbVirtualNav,
                CreateTavrelFrame);
    AddYwlbNode(kNavigationRoot, QStringLiteral("外部交易流水"), Shell::YwlbExternalTrades,
                CreateWbjysjFrame);
    tvYwlb->expandAll();
    tvYwlb->setUpdatesEnabled(true);
    if (m_firstLeaf)
        tvYwlb->setCurrentItem(m_firstLeaf);
}

TYwlbNode *TpzTavrelForm::AddYwlbNode(const QString &path, const QString &caption, int ywlbId,
                                      const TFrameFactory &factory)
{
    if (!factory)
        return nullptr;
    TYwlbNode *parent = nullptr;
    for (const QString &part : Shell::navigationPathParts(path))
        parent = FindOrAddGroup(part, parent);

    auto node = new TYwlbNode;
    node->setText(0, caption);
    node->YwlbID = ywlbId;
    node->FrameFactory = factory;
    node->setImages(*ilTreeView, Shell::IconLeaf, Shell::IconSelectedLeaf);
    if (parent)
        parent->addChild(node);
    else
        tvYwlb->addTopLevelItem(node);
    if (!m_firstLeaf)
        m_firstLeaf = node;
    return node;
}

TYwlbNode *TpzTavrelForm::FindOrAddGroup(const QString &caption, TYwlbNode *parent)
{
    if (parent) {
        for (int i = parent->childCount() - 1; i >= 0; --i) {
            if (TYwlbNode *child = TYwlbNode::from(parent->child(i));
                child && child->text(0) == caption)
                return child;
        }
    } else {
        // Without a parent every node of the tree is a candidate, the last in tree order
        // first.
        QList<TYwlbNode *> all;
        for (QTreeWidgetItemIterator it(tvYwlb); *it; ++it) {
            if (TYwlbNode *node = TYwlbNode::from(*it))
                all.append(node);
        }
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if ((*it)->text(0) == caption)
                return *it;
        }
    }
    auto group = new TYwlbNode;
    group->setText(0, caption);
    group->setImages(*ilTreeView, Shell::IconGroup, Shell::IconGroup);
    if (parent)
        parent->addChild(group);
    else
        tvYwlb->addTopLevelItem(group);
    return group;
}

void TpzTavrelForm::FormCreate()
{
    actReportPrint = new TRepPrintAction(this);
    actReportPrint->setObjectName(QStringLiteral("actReportPrint"));
    actReportPrint->setText(QStringLiteral("打印"));
    actReportPrint->setHint(QStringLiteral("打印|打印预览"));
    actReportPrint->setImageIndex(ToolIcon::Print);
    actReportPrint->setIcon(ImageList->Icon(ToolIcon::Print));
    actReportPrint->setPrintOptions(TRepPrintAction::FitToPageWidth);
    btnPrint->setDefaultAction(actReportPrint);

    actExportExcel = new TRepExportExcel(this);
    actExportExcel->setObjectName(QStringLiteral("actExportExcel"));
    actExportExcel->setText(QStringLiteral("导出"));
    actExportExcel->setHint(QStringLiteral("导出|导出到Excel文件"));
    actExportExcel->setImageIndex(ToolIcon::Export);
    actExportExcel->setIcon(ImageList->Icon(ToolIcon::Export));
    actExportExcel->setExportOptions(TRepExportExcel::ExportTitle | TRepExportExcel::AutoFilter);
    btnExcel->setDefaultAction(actExportExcel);

    bool singleSelect = true;
    if (Shell::readSelectOption(this, singleSelect))
        applySelectOption(singleSelect);

    // The categories of account sets beside the picker; one click fills the picker.
    m_popupList = new TPopupListObject(QStringLiteral("ckyw_1"), true, this);
    m_popupList->ApplyOnSave = true;
    m_popupList->AttachMenu(pm1);
    m_popupList->OnSelect
        = m_lifetime.bind([this](QString &ids) { m_filterPanel->setAccountSets(ids); });

    m_verifyEnabled = RecordVerifyEnabled();
    m_filterPanel->setVerifyEnabled(m_verifyEnabled);
    m_filterPanel->setDateRange(GetBusinessDate());

    // The maker filter: the users who keep the records, and "无" for records without a maker.
    QStringList makerValues;
    QStringList makerNames;
    Shell::LoadUserList(QString::fromUtf16(Shell::kMakerRole), makerValues, makerNames);
    m_filterPanel->setMakers(makerNames, makerValues);
}

void TpzTavrelForm::FormDestroy()
{
    m_destroying = true;
    Shell::writeSelectOption(this, N_SingleSelect->isChecked());
}

void TpzTavrelForm::applySelectOption(bool singleSelect)
{
    (singleSelect ? N_SingleSelect : N_MultiSelect)->setChecked(true);
    btnSelectOption->setText(singleSelect ? QStringLiteral("单选") : QStringLiteral("多选"));
}

void TpzTavrelForm::tvYwlbChanging(TYwlbNode *node, bool &allowChange)
{
    allowChange = Shell::canSelectNavigationNode(node != nullptr, node && node->FrameFactory,
                                                 node && node->ListFrame);
}

void TpzTavrelForm::tvYwlbCollapsing(TYwlbNode *, bool &allowCollapse)
{
    allowCollapse = false;
}

void TpzTavrelForm::tvYwlbChange(TYwlbNode *node)
{
    if (m_destroying || !node)
        return;
    if (!node->ListFrame && node->FrameFactory) {
        node->ListFrame = node->FrameFactory(
            m_clientArea, node->YwlbID,
            m_lifetime.bind([this](QString &text) { return BuildQueryParams(text); }));
        if (node->ListFrame)
            setUpFrame(node->ListFrame);
    }
    if (node->ListFrame)
        showFrame(node);
    else
        showNoFrame();
}

void TpzTavrelForm::setUpFrame(TBaseListFrame *frame)
{
    // The leaf's factory laid the frame into the client area (PlaceLeafFrame), whose layout is
    // the stack of the frames.
    Q_ASSERT(m_frames->indexOf(frame) >= 0);
    frame->acOpen->OnUpdate = m_lifetime.bind([this](QObject *sender) { OpenUpdate(sender); });
    frame->acAdd->OnUpdate = m_lifetime.bind([this](QObject *sender) { ConfirmUpdate(sender); });
    frame->acEdit->OnUpdate = m_lifetime.bind([this](QObject *sender) { EditUpdate(sender); });
    frame->acDel->OnUpdate = m_lifetime.bind([this](QObject *sender) { DeleteUpdate(sender); });
    frame->SetSortEnabled(true);
    frame->ApplyVerifyEnabled(m_verifyEnabled);
    frame->ApplyMultiSelect(N_MultiSelect->isChecked());
    frame->MultiSelectAction
        = m_lifetime.bind([this](TListFrameCore *sender, Variant &selects, const QString &act) {
              CollectEligible(sender, selects, act);
          });
    if (frame->VerifyEnabled()) {
        frame->acVerify->OnUpdate
            = m_lifetime.bind([this](QObject *sender) { VerifyUpdate(sender); });
        frame->acUndo->OnUpdate = m_lifetime.bind([this](QObject *sender) { UndoUpdate(sender); });
    }
}

void TpzTavrelForm::showFrame(TYwlbNode *node)
{
    TBaseListFrame *frame = node->ListFrame;
    reload(frame);
    m_frames->setCurrentWidget(frame);
    frame->BringToFront();
    const std::pair<QToolButton *, TAction *> bindings[] = {
        {BtnOpen, frame->acOpen},   {btnAdd, frame->acAdd},         {btnEdit, frame->acEdit},
        {btnDel, frame->acDel},     {btnRefresh, frame->acRefresh}, {btnFind, frame->acFind},
        {btnClose, frame->acClose}, {btnVerify, frame->acVerify},   {btnUndo, frame->acUndo},
    };
    for (const auto &[button, action] : bindings)
        bindButton(button, action);
    bindButton(btnPrint, actReportPrint);
    bindButton(btnExcel, actExportExcel);
    actReportPrint->setEnabled(true);
    actExportExcel->setEnabled(true);
    const QString caption = node->text(0);
    actReportPrint->setTarget(frame);
    actReportPrint->setTitle(caption);
    actExportExcel->setTarget(frame);
    actExportExcel->setTitle(caption);
    actExportExcel->setSheetName(caption);
    m_filterPanel->showLeaf(node->YwlbID);
}

void TpzTavrelForm::showNoFrame()
{
    m_frames->setCurrentWidget(m_emptyArea);
    for (QToolButton *button :
         {BtnOpen, btnAdd, btnEdit, btnDel, btnRefresh, btnFind, btnClose, btnVerify, btnUndo})
        bindButton(button, nullptr);
    // Nothing to print or export: the actions keep no list of another leaf.
    actReportPrint->setTarget(nullptr);
    actExportExcel->setTarget(nullptr);
    actReportPrint->setEnabled(false);
    actExportExcel->setEnabled(false);
}

void TpzTavrelForm::bindButton(QToolButton *button, QAction *action)
{
    disconnect(m_buttonBindings.take(button));
    // The tool bar shows and hides its buttons through the actions it holds them with.
    QAction *place = nullptr;
    for (QAction *item : ToolBar1->actions()) {
        if (ToolBar1->widgetForAction(item) == button)
            place = item;
    }
    // A button keeps every action it was given and offers them in a menu when held down:
    // the previous leaf's action goes.
    if (QAction *previous = button->defaultAction(); previous && previous != action)
        button->removeAction(previous);
    button->setDefaultAction(action);
    if (!action) {
        button->setEnabled(false);
        return;
    }
    if (place) {
        place->setVisible(action->isVisible());
        m_buttonBindings.insert(button,
                                connect(action, &QAction::changed, place, [this, place, action] {
                                    place->setVisible(action->isVisible());
                                    updateSeparators();
                                }));
    }
    updateSeparators();
}

void TpzTavrelForm::updateSeparators()
{
    // A separator shows only between two groups that both still show a button.
    bool shownBefore = false;
    QAction *separator = nullptr;
    bool shownSince = false;
    for (QAction *item : ToolBar1->actions()) {
        if (!item->isSeparator()) {
            shownSince = shownSince || item->isVisible();
            continue;
        }
        if (separator)
            separator->setVisible(shownBefore && shownSince);
        shownBefore = shownBefore || shownSince;
        separator = item;
        shownSince = false;
    }
    if (separator)
        separator->setVisible(shownBefore && shownSince);
}

bool TpzTavrelForm::event(QEvent *e)
{
    if (e->type() == SelectBookEvent::kType) {
        const auto *message = static_cast<const SelectBookEvent *>(e);
        SelectBookMessage(message->wParam(), message->lParam());
        return true;
    }
    return QWidget::event(e);
}

void TpzTavrelForm::SelectBookMessage(intptr_t wParam, intptr_t lParam)
{
    if (const std::optional<QString> value = Shell::selectBookValue(wParam, lParam))
        m_filterPanel->setAccountSets(*value);
}

// --- the query of the lists ---

void TpzTavrelForm::connectChanges()
{
    connect(m_filterPanel, &TFilterPanel::filterChanged, m_lifetime.context(),
            [this](const Shell::QueryFilter &query) { setQuery(query); });
    connect(m_filterPanel, &TFilterPanel::categoryMenuAsked, m_lifetime.context(),
            [this](const QPoint &at) { btnSelectClick(at); });
    connect(btnSelectOption, &QToolButton::clicked, this,
            [this] { N_SelectOptionClick(btnSelectOption); });
    for (QAction *item : {N_SingleSelect, N_MultiSelect})
        connect(item, &QAction::triggered, this, [this, item] { N_SelectOptionClick(item); });
}

bool TpzTavrelForm::BuildQueryParams(QString &text)
{
    return Shell::buildQueryParams(m_query, text);
}

void TpzTavrelForm::setQuery(const Shell::QueryFilter &query)
{
    if (query == m_query)
        return;
    m_query = query;
    if (TYwlbNode *node = selectedNode(); node && node->ListFrame)
        reload(node->ListFrame);
}

void TpzTavrelForm::reload(TBaseListFrame *frame)
{
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    const QPointer<QObject> alive = m_lifetime.guard();
    m_reloading = true;
    do {
        m_reloadAgain = false;
        frame->RefreshList();
    } while (alive && m_reloadAgain);
    if (alive)
        m_reloading = false;
}

void TpzTavrelForm::N_SelectOptionClick(QObject *Sender)
{
    const bool single
        = Sender == btnSelectOption ? !N_SingleSelect->isChecked() : Sender == N_SingleSelect;
    // The two items are radio items: ticking one unticks the other.
    (single ? N_SingleSelect : N_MultiSelect)->setChecked(true);
    btnSelectOption->setDown(false);
    btnSelectOption->setText(single ? QStringLiteral("单选") : QStringLiteral("多选"));
    for (QTreeWidgetItemIterator it(tvYwlb); *it; ++it) {
        if (TYwlbNode *node = TYwlbNode::from(*it); node && node->ListFrame)
            node->ListFrame->ApplyMultiSelect(N_MultiSelect->isChecked());
    }
}

void TpzTavrelForm::btnSelectClick(const QPoint &at)
{
    pm1->popup(at);
}

// --- what the records allow ---

TYwlbNode *TpzTavrelForm::selectedNode() const
{
    return TYwlbNode::from(tvYwlb->currentItem());
}

Shell::EligibilityContext TpzTavrelForm::eligibilityContext(const TListFrameCore *frame) const
{
    Shell::EligibilityContext context;
    const TYwlbNode *node = selectedNode();
    context.frameIsSelected = node && node->ListFrame && frame
                              && static_cast<const TListFrameCore *>(node->ListFrame) == frame;
    context.currentUserId = CurrentUserID();
    context.bookGrant = [panel = m_filterPanel](int book) { return panel->bookGrant(book); };
    return context;
}

void TpzTavrelForm::CollectEligible(TListFrameCore *Sender, Variant &ASelects, const QString &act)
{
    ASelects = Variant::null();
    if (Sender)
        ASelects = m_eligibility.collect(*Sender, Shell::recordOperation(act),
                                         eligibilityContext(Sender));
}

void TpzTavrelForm::OpenUpdate(QObject *Sender)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    auto *frame = qobject_cast<TBaseListFrame *>(action->Owner());
    action->setEnabled(frame
                       && Shell::openEnabled(*frame, eligibilityContext(frame).frameIsSelected));
}

void TpzTavrelForm::enableOperation(QObject *Sender, Shell::RecordOperation op)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    auto *frame = qobject_cast<TBaseListFrame *>(action->Owner());
    action->setEnabled(
        frame && Shell::operationEnabled(m_eligibility, *frame, op, eligibilityContext(frame)));
}

void TpzTavrelForm::ConfirmUpdate(QObject *Sender)
{
    enableOperation(Sender, Shell::RecordOperation::Confirm);
}

void TpzTavrelForm::DeleteUpdate(QObject *Sender)
{
    enableOperation(Sender, Shell::RecordOperation::Delete);
}

void TpzTavrelForm::VerifyUpdate(QObject *Sender)
{
    enableOperation(Sender, Shell::RecordOperation::Verify);
}

void TpzTavrelForm::UndoUpdate(QObject *Sender)
{
    enableOperation(Sender, Shell::RecordOperation::Undo);
}

void TpzTavrelForm::EditUpdate(QObject *Sender)
{
    auto *action = qobject_cast<TAction *>(Sender);
    if (!action)
        return;
    auto *frame = qobject_cast<TBaseListFrame *>(action->Owner());
    action->setEnabled(frame
                       && Shell::editEnabled(m_eligibility, *frame, eligibilityContext(frame)));
}
