/*
 * Fetches the account-set list from the host and turns it into tree nodes grouped under the user's
 * categories. LoadAccountSets drives the path: the answer's record set becomes parent-child tree
 * data, the data becomes nodes, and the categories read from the selection store are laid over
 * them. In copy mode the categories are built straight from the tree data and stand above the full
 * tree; otherwise the full tree is built first and its root nodes are moved into the categories.
 * Nodes share ownership of the tree data, so it lives as long as one of them refers to it. Box
 * states come last, because a category's state depends on its members.
 */
#include "accountsetloader.h"

#include "defaultstore.h"
#include "platform/core/business.h"
#include "platform/core/businessresult.h"
#include "platform/core/commalist.h"
#include "platform/core/datetimeutil.h"
#include "platform/core/msgbox.h"
#include "platform/core/pzcommonapi.h"
#include "service/core/lookups.h"
#include "service/core/servicerequest.h"
#include "treecascades.h"

#include <QHash>

namespace {

// The store key whose value is the comma list of category names; the order in that list is the
// order of the categories in the tree.
const QString kGroupOrder = QStringLiteral("GroupOrder");

// The kinds that get a box of their own and can be the initial selection. Categories are not among
// them, as their state is derived from their members.
bool isAccountSetKind(quint8 kind)
{
    return kind == 1 || kind == 2 || kind == kContainerKind;
}

/** The id of a comma-list item; nullopt when it is no decimal 32-bit integer. */
std::optional<qint32> idOf(const QString &text)
{
    bool ok = false;
    const int id = text.toInt(&ok, 10);
    return ok ? std::optional<qint32>(id) : std::nullopt;
}

// An empty value never reaches toInt, so ok stays false and the result is nullopt; the 0 is a
// filler that is not returned. Items without a usable id therefore stay out of the id index.
std::optional<qint64> itemId(const XmlTreeNode &item)
{
    static const QString kId = QStringLiteral("l_id");
    bool ok = false;
    const Variant value = item.values.value(kId);
    const qint64 id = value.isEmpty() ? 0 : value.toInt(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QStringList categoryNames(const DefaultSelectionStore &store, ReadFailure failure)
{
    return ReadDelimitedText(store.ReadUserDefault(kGroupOrder, groupOrderPlace(), failure));
}

// Reads all records of the key, since a category with many members is stored in several pieces;
// reading the first record alone would cut the list short.
QStringList memberIds(const DefaultSelectionStore &store, const QString &category,
                      ReadFailure failure)
{
    return ReadDelimitedText(store.ReadUserDefaultAll(category, categoryPlace(category), failure));
}

void addWithDescendants(TPortTreeModel &tree, const std::shared_ptr<const XmlTreeNode> &data,
                        const XmlTreeNode &item, TpzPortNode *parent)
{
    // The aliasing shared_ptr points at this one item but owns the whole tree data, so the item
    // cannot vanish while the node lives. The parent node is added before its children because
    // they need it as their parent.
    TpzPortNode *node
        = AddAccountNode(tree, std::shared_ptr<const XmlTreeNode>(data, &item), parent);
    for (const auto &child : item.children)
        addWithDescendants(tree, data, *child, node);
}

} // namespace

TpzPortNode *AddAccountNode(TPortTreeModel &tree, std::shared_ptr<const XmlTreeNode> item,
                            TpzPortNode *parent)
{
    // The tree data keeps field names in lower case; these keys spare a conversion per read.
    static const QString kId
        = QStringLiteral("l_id"),
        kKind = QStringLiteral("vc_ztlx"), kFundCode = QStringLiteral("vc_fundcode"),
        kCreate = QStringLiteral("d_create"), kDestroy = QStringLiteral("d_destory"),
        kProduct = QStringLiteral("l_cplx"), kAccountDate = QStringLiteral("vc_accountdate"),
        kName = QStringLiteral("vc_name");
    auto node = std::make_unique<TpzPortNode>();
    const QHash<QString, Variant> &values = item->values;
    // Missing and empty columns both give nullptr, so the ifs below treat them alike and the node
    // keeps its initial value.
    const auto field = [&](const QString &key) -> const Variant * {
        const auto found = values.constFind(key);
        return found == values.cend() || found->isEmpty() ? nullptr : &*found;
    };
    if (const Variant *v = field(kId))
        node->PortID = qint32(v->toInt());
    if (const Variant *v = field(kKind))
        node->PortType = quint8(v->toInt());
    if (const Variant *v = field(kFundCode))
        node->FundCode = v->toString();
    // The creation day also serves as the account date for now. This has to run before the
    // vc_accountdate column is read, which overwrites that date and falls back on CreateDate.
    if (const Variant *v = field(kCreate)) {
        node->CreateDate = pzWholeDay(pzVarToDateTime(*v));
        node->AccountDate = node->CreateDate.startOfDay();
    }
    if (const Variant *v = field(kDestroy))
        node->DestroyDate = pzWholeDay(pzVarToDateTime(*v));
    if (const Variant *v = field(kProduct))
        node->ProductType = quint8(v->toInt());
    if (const Variant *v = field(kAccountDate))
        node->AccountDate = pzStrToDateTime(v->toString(), node->CreateDate.startOfDay());
    if (const Variant *v = field(kName))
        node->Text = v->toString();
    // The item is moved last, since the field reads above go through it.
    node->DataItem = std::move(item);
    return tree.AddChild(parent, std::move(node));
}

void BuildCategoryCopies(TPortTreeModel &tree, const std::shared_ptr<const XmlTreeNode> &data,
                         const DefaultSelectionStore &store)
{
    // Each id names the matching items of the top level and of the level below, in the order
    // of a walk of the top items each followed by its children.
    QHash<qint64, QList<const XmlTreeNode *>> byId;
    // Two levels are indexed; an item further down is not found by its id.
    for (const auto &top : data->children) {
        if (const auto id = itemId(*top))
            byId[*id].append(top.get());
        for (const auto &child : top->children) {
            if (const auto id = itemId(*child))
                byId[*id].append(child.get());
        }
    }
    const QStringList names = categoryNames(store, ReadFailure::ShowMessage);
    for (const QString &name : names) {
        auto category = std::make_unique<TpzPortNode>();
        category->PortType = kCategoryKind;
        category->PortID = -1;
        category->Text = name;
        TpzPortNode *node = tree.AddChild(nullptr, std::move(category));
        // Members are read silently, unlike the names above: a failed read gives an empty category
        // and no message for it.
        for (const QString &member : memberIds(store, name, ReadFailure::Silent)) {
            const std::optional<qint32> id = idOf(member);
            if (!id)
                continue;
            // An id that occurs more than once gives a copy for each place. With top item 10
            // holding a child 11 and a second top item 11, the member "11" adds two copies, the
            // child first. An unknown id gives an empty list and adds nothing. The children of a
            // copied item are not copied along.
            for (const XmlTreeNode *item : byId.value(*id))
                AddAccountNode(tree, std::shared_ptr<const XmlTreeNode>(data, item), node);
        }
    }
}

void RegroupByCategories(TPortTreeModel &tree, const DefaultSelectionStore &store)
{
    if (tree.rootCount() == 0)
        return;
    // The index stays put after a deletion, because the next root slides into the same row.
    // Members go to the end of the root level before their category is deleted, so later rounds
    // meet them there as ordinary roots.
    for (int i = 0; i < tree.rootCount();) {
        TpzPortNode *root = tree.rootNode(i);
        if (!root->isCategory()) {
            ++i;
            continue;
        }
        while (root->childCount())
            tree.MoveToEnd(root->child(0), nullptr);
        tree.Delete(root);
    }
    // The root account sets by id, in root order; a moved one leaves the list.
    QHash<qint32, QList<TpzPortNode *>> byId;
    for (int i = 0; i < tree.rootCount(); ++i)
        byId[tree.rootNode(i)->PortID].append(tree.rootNode(i));
    // Categories go in ahead of this node, one after the other. With roots 1, 2, 3 and the
    // categories A "2" and B "1,2", A goes before 1 and takes 2, then B goes before 1 and takes 1;
    // 2 is gone from the index by then, so the result is A(2), B(1), 3.
    TpzPortNode *insertionPoint = tree.rootNode(0);
    for (const QString &name : categoryNames(store, ReadFailure::ShowMessage)) {
        auto created = std::make_unique<TpzPortNode>();
        created->PortType = kCategoryKind;
        created->PortID = -1;
        created->Text = name;
        TpzPortNode *category = tree.InsertBefore(insertionPoint, std::move(created));
        tree.SetNodeState(category, csUnchecked);
        for (const QString &member : memberIds(store, name, ReadFailure::ShowMessage)) {
            const qint32 id = idOf(member).value_or(-1);
            auto found = byId.find(id);
            if (found == byId.end() || found->isEmpty())
                continue;
            // One mention takes one node. If two roots share an id, the second one waits for the
            // next mention of that id.
            TpzPortNode *node = found->takeFirst();
            tree.MoveToEnd(node, category);
        }
        // Has to be read again after the members have moved, because the old insertion point may
        // itself be inside the category now.
        insertionPoint = category->nextSibling();
    }
}

void LoadAccountSets(TPortTreeModel &tree, const SelectionScope &scope)
{
    QVariant info;
    QString message;
    CallLibraryRoutine(QString::fromLatin1(kPzCommonLibrary), QStringLiteral("CurrentModuleInfo"),
                       QString(), info, message);
    QVariant result;
    // Cleared so that text left by the first call cannot show up under a failure of the second.
    message.clear();
    // A negative result is a failure. This return and the next come before the tree is touched, so
    // it keeps the content it had.
    if (BussinessMethod(QStringLiteral("Account_List_Valuate"), resultText(info), result, message)
        < 0) {
        showServiceMessage(message, QStringLiteral("获取账套信息"), MsgBox::IconWarning);
        return;
    }
    auto data = std::make_shared<XmlTreeNode>();
    const TRecordsetPtr records = resultRecordSet(result); // the answer's bytes read in place
    if (!records
        || !RecordSetToXmlTree(*records, QStringLiteral("L_SJZT"), QStringLiteral("L_ID"),
                               Variant(qint64(0)), *data)
                .ok())
        return;

    // Both suspensions last until the function returns, which covers the state changes at the end
    // as well.
    const auto before = tree.suspendBeforeEvent();
    const auto change = tree.suspendChangeEvent();
    tree.BeginReset();
    const std::shared_ptr<const XmlTreeNode> shared = data;
    if (scope.copyMode) {
        // The categories are appended first so that they stand above the account sets added after
        // them.
        BuildCategoryCopies(tree, shared, scope.store);
        for (const auto &top : shared->children)
            addWithDescendants(tree, shared, *top, nullptr);
    } else {
        tree.Clear();
        for (const auto &top : shared->children)
            addWithDescendants(tree, shared, *top, nullptr);
        // Needs the root account sets in place, since it moves existing nodes and creates none but
        // the categories.
        RegroupByCategories(tree, scope.store);
    }
    // The account sets get their state before the categories are refreshed, as the refresh works
    // from the members' states.
    tree.ForEach([&](TpzPortNode *node) {
        if (isAccountSetKind(node->PortType))
            tree.SetNodeState(node, csUnchecked);
    });
    RefreshCategoryStates(tree);
    tree.EndReset();
}

// Categories are passed over, so when the first category has members, its first member comes
// before the root account sets.
TpzPortNode *FirstAccountSetNode(const TPortTreeModel &tree)
{
    for (TpzPortNode *node = tree.First(); node; node = TPortTreeModel::Next(node)) {
        if (isAccountSetKind(node->PortType))
            return node;
    }
    return nullptr;
}
