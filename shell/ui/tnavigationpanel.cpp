/*
 * Connects a tree of groups and leaves to a stack of list frames. BuildNavigation fills the tree
 * and makes the first leaf current; a move is first put to tvYwlbChanging, and once made it
 * reaches tvYwlbChange, which creates the leaf's frame if needed, reloads it and puts it in front.
 * Frames get their query text through a callback into BuildQueryParams, so they share m_query, and
 * setQuery reloads just the current one. Refreshes go through reload, which keeps them from
 * nesting.
 */
#include "tnavigationpanel.h"

#include "framework/ui/tbaselistframe.h"
#include "framework/ui/timagelist.h"
#include "leafframes.h"
#include "navigationicons.h"
#include "navigationtree.h"
#include "shell/core/navigationrules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kNavigationRoot = QStringLiteral("虚拟净值及外部交易数据维护");

} // namespace

TNavigationPanel::TNavigationPanel(QWidget *window) : QObject(window)
{
    // Icons and panel must exist before createTree runs: it reads the icon size and makes the tree
    // a child of m_panel.
    m_icons = new TImageList(window, 20);
    m_icons->setObjectName(QStringLiteral("ilTreeView"));
    fillNavigationIcons(*m_icons);

    m_panel = new QFrame(window);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setAccessibleName(QStringLiteral("导航栏"));
    m_panel->setFixedWidth(169);
    m_panel->setFrameShape(QFrame::StyledPanel);
    auto header = new QFrame(m_panel);
    header->setObjectName(QStringLiteral("Panel3"));
    header->setFixedHeight(35);
    auto caption = new QLabel(QStringLiteral("【虚拟净值及外部交易数据】"), header);
    caption->setObjectName(QStringLiteral("Label1"));
    auto headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 0, 6, 0);
    headerLayout->addWidget(caption);
    createTree();
    auto layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_tree, 1);

    // The leaves' frames lie on top of each other, the chosen one in front.
    m_frameArea = new QWidget(window);
    m_frameArea->setObjectName(QStringLiteral("ClientArea"));
    m_frames = new QStackedLayout(m_frameArea);
    m_frames->setContentsMargins(0, 0, 0, 0);
    // In front while the chosen leaf has no frame: no other leaf's list under its name.
    m_emptyArea = new QWidget(m_frameArea);
    m_emptyArea->setObjectName(QStringLiteral("EmptyArea"));
    // QStackedLayout makes the first widget added the current one, so this area shows until a leaf
    // puts its frame in front.
    m_frames->addWidget(m_emptyArea);
}

TNavigationPanel::~TNavigationPanel() = default;

void TNavigationPanel::createTree()
{
    m_tree = new NavigationTree(m_panel);
    m_tree->setObjectName(QStringLiteral("tvYwlb"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIconSize(QSize(m_icons->Size(), m_icons->Size()));
    m_tree->setIndentation(23);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // setSelectionModel does not delete the model it replaces, so the old one is remembered and
    // deleted after the swap, when the view no longer uses it.
    QItemSelectionModel *previous = m_tree->selectionModel();
    m_tree->setSelectionModel(new NavigationSelectionModel(
        m_tree->model(), m_lifetime.bind([this](const QModelIndex &index) {
            bool allow = true;
            tvYwlbChanging(TYwlbNode::from(m_tree->itemFromIndex(index)), allow);
            return allow;
        }),
        m_tree));
    delete previous;

    // The tree widget's own current-item signal stays with the selection model it was made
    // with, so the change is taken from the navigation model itself. The tree's signals end
    // with the panel, before the tree and its items go.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, m_lifetime.context(),
            [this](const QModelIndex &current) {
                // The current index can become invalid, as when the tree is emptied; it then has
                // no item and there is no leaf to show.
                if (TYwlbNode *node = TYwlbNode::from(m_tree->itemFromIndex(current)))
                    tvYwlbChange(node);
            });
    // Gestures cannot collapse (items are not expandable by the user); a collapse asked by
    // code is put back at once.
    connect(m_tree, &QTreeWidget::itemCollapsed, m_lifetime.context(),
            [this](QTreeWidgetItem *item) {
                bool allow = true;
                tvYwlbCollapsing(TYwlbNode::from(item), allow);
                if (!allow)
                    item->setExpanded(true);
            });
}

void TNavigationPanel::BuildNavigation()
{
    m_tree->setUpdatesEnabled(false);
    // clear() deletes the nodes, so the pointer is dropped first. AddYwlbNode sets it again at the
    // first leaf added.
    m_firstLeaf = nullptr;
    m_tree->clear();
    // Both leaves name the same path: the first call makes the group, the second finds it by its
    // caption.
    AddYwlbNode(kNavigationRoot, QStringLiteral("虚拟净值"), Shell::YwlbVirtualNav,
                CreateTavrelFrame);
    AddYwlbNode(kNavigationRoot, QStringLiteral("外部交易流水"), Shell::YwlbExternalTrades,
                CreateWbjysjFrame);
    // The column's width is measured over the rows laid out, so the groups are opened before
    // captionWidth is asked.
    m_tree->expandAll();
    m_tree->setUpdatesEnabled(true);
    // The panel is as wide as its longest caption needs, never narrower than made.
    const int needed = static_cast<NavigationTree *>(m_tree)->captionWidth()
                       + 2 * m_tree->frameWidth() + 2 * m_panel->frameWidth() + 10;
    // With frames 1 pixel wide, a caption width of 150 needs 150 + 2 + 2 + 10 = 164 and the panel
    // stays at 169; a width of 200 makes it 214.
    m_panel->setFixedWidth(std::max(169, needed));
    // Comes last because it runs the whole change path: the first leaf's frame is created and
    // refreshed within this call, with the tree complete.
    if (m_firstLeaf)
        m_tree->setCurrentItem(m_firstLeaf);
}

TYwlbNode *TNavigationPanel::AddYwlbNode(const QString &path, const QString &caption, int ywlbId,
                                         const TFrameFactory &factory)
{
    // Tested before the path is walked, so a leaf without a factory leaves no empty group behind.
    if (!factory)
        return nullptr;
    TYwlbNode *parent = nullptr;
    // Walks from the top down, each group becoming the parent of the next part. A path without
    // parts leaves `parent` null, and the leaf goes to the top level.
    for (const QString &part : Shell::navigationPathParts(path))
        parent = FindOrAddGroup(part, parent);

    auto node = new TYwlbNode;
    node->setText(0, caption);
    node->YwlbID = ywlbId;
    node->FrameFactory = factory;
    node->setImages(*m_icons, Shell::IconLeaf, Shell::IconSelectedLeaf);
    if (parent)
        parent->addChild(node);
    else
        m_tree->addTopLevelItem(node);
    if (!m_firstLeaf)
        m_firstLeaf = node;
    return node;
}

TYwlbNode *TNavigationPanel::FindOrAddGroup(const QString &caption, TYwlbNode *parent)
{
    // Under a parent only direct children are compared, the last first, so of two with the same
    // caption the later one is taken.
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
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if (TYwlbNode *node = TYwlbNode::from(*it))
                all.append(node);
        }
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if ((*it)->text(0) == caption)
                return *it;
        }
    }
    // A group is given no FrameFactory, and tvYwlbChanging passes that difference on to the
    // selection rule.
    auto group = new TYwlbNode;
    group->setText(0, caption);
    group->setImages(*m_icons, Shell::IconGroup, Shell::IconGroup);
    if (parent)
        parent->addChild(group);
    else
        m_tree->addTopLevelItem(group);
    return group;
}

TYwlbNode *TNavigationPanel::selectedNode() const
{
    return TYwlbNode::from(m_tree->currentItem());
}

QList<TBaseListFrame *> TNavigationPanel::frames() const
{
    QList<TBaseListFrame *> made;
    // Leaves that have not been chosen yet have no frame and are left out; the rest come in tree
    // order.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (TYwlbNode *node = TYwlbNode::from(*it); node && node->ListFrame)
            made << node->ListFrame;
    }
    return made;
}

void TNavigationPanel::setQuery(const Shell::QueryFilter &query)
{
    // An equal query ends here, so repeated pushes of the same filter cost no reload.
    if (query == m_query)
        return;
    // Stored before the reload, because the frame's callback builds its text from m_query.
    m_query = query;
    // The other lists reload with it when they are next chosen.
    if (TYwlbNode *node = selectedNode(); node && node->ListFrame)
        reload(node->ListFrame);
}

bool TNavigationPanel::BuildQueryParams(QString &text) const
{
    return Shell::buildQueryParams(m_query, text);
}

void TNavigationPanel::reload(TBaseListFrame *frame)
{
    // A call made while RefreshList is running does not nest: it leaves a mark and returns, and
    // the outer loop refreshes its frame once more. Several such calls during one pass cost a
    // single repeat.
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    // The panel may be destroyed while RefreshList runs. The guard then turns null, and no member
    // may be touched, which is why `alive` is tested before m_reloadAgain and again before
    // m_reloading is reset.
    const QPointer<QObject> alive = m_lifetime.guard();
    m_reloading = true;
    do {
        // Reset before the refresh, not after it, so a request that arrives meanwhile survives to
        // the loop's test.
        m_reloadAgain = false;
        frame->RefreshList();
    } while (alive && m_reloadAgain);
    if (alive)
        m_reloading = false;
}

void TNavigationPanel::tvYwlbChanging(TYwlbNode *node, bool &allowChange)
{
    // The `node &&` tests keep a null node from being read; the rule then gets false for all three
    // answers.
    allowChange = Shell::canSelectNavigationNode(node != nullptr, node && node->FrameFactory,
                                                 node && node->ListFrame);
}

void TNavigationPanel::tvYwlbCollapsing(TYwlbNode *, bool &allowCollapse)
{
    allowCollapse = false;
}

void TNavigationPanel::tvYwlbChange(TYwlbNode *node)
{
    if (!node)
        return;
    // The frame is made at the first visit and kept in the node. If the factory returns null,
    // ListFrame stays null and the next visit tries again.
    if (!node->ListFrame && node->FrameFactory) {
        node->ListFrame = node->FrameFactory(
            m_frameArea, node->YwlbID,
            m_lifetime.bind([this](QString &text) { return BuildQueryParams(text); }));
        if (node->ListFrame) {
            // The leaf's factory laid the frame into the area (PlaceLeafFrame), whose layout
            // is the stack of the frames.
            Q_ASSERT(m_frames->indexOf(node->ListFrame) >= 0);
            // Emitted before the first reload, so directly connected receivers can set the frame
            // up before it is refreshed.
            emit frameCreated(node->ListFrame);
        }
    }
    if (TBaseListFrame *frame = node->ListFrame) {
        // The refresh is asked for while the previous frame is still in front; the swap follows.
        reload(frame);
        m_frames->setCurrentWidget(frame);
        frame->BringToFront();
    } else {
        m_frames->setCurrentWidget(m_emptyArea);
    }
    // Emitted for a leaf without a frame too, when the empty area is in front.
    emit leafShown(node);
}
