/*
 * Exercises the account-set tree and the rules that work on it: tick cascades, select-all, moves,
 * category edits, search, and what dialogs and a save take from it. Trees are mostly built from
 * rows such as "  1:101:甲=2", meaning kind, id, caption and state, with two blanks for each level
 * and C for a category. After one operation, outline gives captions and states for comparison.
 * States are 0 for no box, 1 unchecked, 2 checked and 3 grey; a row without one starts unchecked.
 * Cascades hook into OnBeforeNodeState, which runs before a state is stored, while
 * OnNodeStateChange reports changes.
 */
#include "accountsetfixture.h"
#include "accountsets/core/categoryedits.h"
#include "accountsets/core/treecascades.h"

#include <QAbstractItemModelTester>
#include <QTest>

class tst_PortTree : public QObject
{
    Q_OBJECT
private slots:
    void toggle_data();
    void toggle();
    void stateEvents();
    void indexStates();
    void modelContractThroughEdits();
    void settingsCascade_data();
    void settingsCascade();
    void editCascade_data();
    void editCascade();
    void categoryAggregate_data();
    void categoryAggregate();
    void selectAll_data();
    void selectAll();
    void selectAllClickSkipsBoxlessNodes();
    void moveEnabled_data();
    void moveEnabled();
    void moveChecked();
    void moveCheckedCopyMode_data();
    void moveCheckedCopyMode();
    void addCategory_data();
    void addCategory();
    void editCategory_data();
    void editCategory();
    void deleteCategory();
    void categoryOrder();
    void renameAndDuplicateNames();
    void search_data();
    void search();
    void offeredNodes_data();
    void offeredNodes();
    void returnedIdsAndTargets();
    void whatSaveTakes();
    void iconRule();
};

// Grey is reached by toggling just in three-state mode, where the cycle is 1, 2, 3 and back to 1.
// A node without a box first gets an empty one, so it takes a second toggle to tick it.
void tst_PortTree::toggle_data()
{
    QTest::addColumn<int>("old");
    QTest::addColumn<bool>("threeState");
    QTest::addColumn<int>("expected");
    QTest::newRow("unchecked ticks") << 1 << false << 2;
    QTest::newRow("checked unticks") << 2 << false << 1;
    QTest::newRow("checked greys in three-state") << 2 << true << 3;
    QTest::newRow("grayed unticks") << 3 << false << 1;
    QTest::newRow("grayed unticks in three-state") << 3 << true << 1;
    QTest::newRow("no box gets an empty box") << 0 << false << 1;
}

void tst_PortTree::toggle()
{
    QFETCH(int, old);
    QFETCH(bool, threeState);
    QFETCH(int, expected);
    TPortTreeModel tree;
    TpzPortNode *node = addNode(tree, nullptr, 1, 101, QStringLiteral("甲"), ToCheckState(old));
    tree.ThreeState = threeState;
    tree.ToggleNode(node);
    QCOMPARE(int(tree.GetNodeState(node)), expected);
}

// Follows both events through three stores: one that the handler alters, one that changes nothing
// and one with the first event suspended.
void tst_PortTree::stateEvents()
{
    TPortTreeModel tree;
    TpzPortNode *node = addNode(tree, nullptr, 1, 101, QStringLiteral("甲"));
    QStringList events;
    tree.OnBeforeNodeState = [&](TpzPortNode *, TCheckState &state) {
        events << QStringLiteral("before %1").arg(int(state));
        if (state == csGrayed)
            state = csChecked; // the handler may change what is stored
    };
    tree.OnNodeStateChange = [&](TpzPortNode *, TCheckState state) {
        events << QStringLiteral("change %1").arg(int(state));
    };
    tree.SetNodeState(node, csGrayed);
    QCOMPARE(tree.GetNodeState(node), csChecked);
    tree.SetNodeState(node, csChecked); // same state: no change event
    {
        // The guard holds back OnBeforeNodeState until the end of this block. OnNodeStateChange
        // still runs, so the store adds "change 1" without a "before" entry.
        const auto quiet = tree.suspendBeforeEvent();
        tree.SetNodeState(node, csUnchecked);
    }
    // The first store asks for 3 and the handler turns it into 2, hence "before 3" and "change 2".
    // The lone "before 2" comes from storing the same state again: the handler is asked even when
    // nothing changes in the end.
    QCOMPARE(events, QStringList({"before 3", "change 2", "before 2", "change 1"}));
    // An index outside 0 to 3 reads as no check box.
    tree.SetNodeState(node, TCheckState(9));
    QCOMPARE(tree.GetNodeState(node), csNone);
    QCOMPARE(ToCheckState(-1), csNone);
}

// Absolute indexes count every node of every level from the top down: 权益 is 0, 甲 1, 甲A 2, 乙 3 and
// 丙 4.
void tst_PortTree::indexStates()
{
    TPortTreeModel tree;
    buildTree(tree,
              {"3:1:权益=1", "  1:101:甲=2", "    2:201:甲A=3", "  1:102:乙=1", "1:103:丙=0"});
    QCOMPARE(tree.Count(), 5);
    const QList<int> states = {1, 2, 3, 1, 0};
    for (int i = 0; i < states.size(); ++i)
        QCOMPARE(int(tree.GetIndexState(i)), states.at(i));
    // An index on either side of the range reads as no box, and writing to it is ignored, so
    // callers may pass -1 for no node.
    QCOMPARE(tree.GetIndexState(-1), csNone);
    QCOMPARE(tree.GetIndexState(5), csNone);
    tree.SetIndexState(5, csChecked); // nothing happens
    tree.SetIndexState(-1, csChecked);
    tree.SetIndexState(3, csChecked);
    QCOMPARE(findNode(tree, "乙")->state(), csChecked);
    QCOMPARE(tree.AbsoluteIndex(findNode(tree, "丙")), 4);
}

void tst_PortTree::modelContractThroughEdits()
{
    TPortTreeModel tree;
    // The tester listens to the model's signals and checks them after each change, so it has to
    // exist before the first node is added.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
    buildTree(tree,
              {"3:1:权益", "  1:101:甲", "    2:201:甲A", "  1:102:乙", "1:103:丙", "1:104:丁"});
    // In partition mode 丙 and 丁 themselves move into A. B below gets copies, so 甲 and 甲A also stay
    // under 权益.
    TpzPortNode *a = AddCategoryNode(tree, QStringLiteral("A"), QStringLiteral("103,104"), false);
    TpzPortNode *b = AddCategoryNode(tree, QStringLiteral("B"), QStringLiteral("101,201"), true);
    MoveCategoryDown(tree, b);
    MoveCategoryUp(tree, b);
    // 丙 is no longer listed and returns to the end of the root level. 丁 stays in A until it is
    // ticked and moved out below.
    EditCategoryNode(tree, a, QStringLiteral("104"), false);
    // The members of B are copies, so they can be deleted with it. The final outline still shows 甲
    // and 甲A under 权益.
    DeleteCategoryNode(tree, b, true);
    tree.SetNodeState(findNode(tree, "丁"), csChecked);
    MoveCheckedNodes(tree, kOutOfCategory, false);
    QCOMPARE(outline(tree),
             QStringList({"A=1", "权益=1", "  甲=1", "    甲A=1", "  乙=1", "丙=1", "丁=2"}));
    QCOMPARE(tree.CheckBoxCount(), 7);
    QCOMPARE(tree.CheckedCount(), 1);
    // The box counter must return to zero with the rows; a counter left over would falsify the
    // select-all state of the next tree.
    tree.Clear();
    QCOMPARE(tree.rowCount(), 0);
    QCOMPARE(tree.CheckBoxCount(), 0);
}

namespace {

// A category holding a copy of 甲 and of 丙, then the complete tree; 甲A has a child, so that
// grandchildren of an account set can be seen to stay untouched.
const QStringList kSettingsTree = {
    "C:-1:分类",     "  1:101:甲'",      "  1:103:丙'",   "3:1:权益",   "  1:101:甲",
    "    2:201:甲A", "      2:301:甲A1", "    2:202:甲C", "  1:102:乙", "1:103:丙",
};

} // namespace

// Each expected list names the whole tree, so nodes that must stay untouched are checked too.
// Copies are independent: ticking 甲A under 权益 leaves 甲' in the category alone.
void tst_PortTree::settingsCascade_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("expected");

    // The cascade reaches one level up and across, no further: 甲 and 甲C are ticked, but not 权益
    // above them nor 甲A1 below the clicked node.
    QTest::newRow("kind 2 ticks its parent and siblings")
        << kSettingsTree << "甲A"
        << QStringList{"分类=1",    "  甲'=1",      "  丙'=1",   "权益=1", "  甲=2",
                       "    甲A=2", "      甲A1=1", "    甲C=2", "  乙=1", "丙=1"};
    QTest::newRow("kind 1 ticks its direct children only")
        << kSettingsTree << "甲"
        << QStringList{"分类=1",    "  甲'=1",      "  丙'=1",   "权益=1", "  甲=2",
                       "    甲A=2", "      甲A1=1", "    甲C=2", "  乙=1", "丙=1"};
    // 甲 and 乙 are ticked as direct children, but being ticked by the cascade does not make 甲 tick
    // its own children in turn.
    QTest::newRow("kind 3 ticks its direct children only")
        << kSettingsTree << "权益"
        << QStringList{"分类=1",    "  甲'=1",      "  丙'=1",   "权益=2", "  甲=2",
                       "    甲A=1", "      甲A1=1", "    甲C=1", "  乙=2", "丙=1"};
    // One of two members is now ticked, so the category becomes 3. The category follows its
    // members, while the sibling 丙' keeps its state.
    QTest::newRow("a member ticked makes its category grey")
        << kSettingsTree << "甲'"
        << QStringList{"分类=3",    "  甲'=2",      "  丙'=1",   "权益=1", "  甲=1",
                       "    甲A=1", "      甲A1=1", "    甲C=1", "  乙=1", "丙=1"};
    // Unlike kind 3, a category reaches all levels below it, so 甲A is ticked as well. 乙 lies
    // outside and stays unticked.
    QTest::newRow("a category ticks every descendant")
        << QStringList{"C:-1:分类", "  1:101:甲", "    2:201:甲A", "1:102:乙"} << "分类"
        << QStringList{"分类=2", "  甲=2", "    甲A=2", "乙=1"};
    // ToggleNode alone would turn 3 into 1. The cascade may replace the state before it is stored,
    // and here it makes it 2 for the category and its members.
    QTest::newRow("a grayed category clicked becomes checked")
        << QStringList{"C:-1:分类=3", "  1:101:甲=2", "  1:103:丙=1", "1:102:乙"} << "分类"
        << QStringList{"分类=2", "  甲=2", "  丙=2", "乙=1"};
    QTest::newRow("a checked category clicked unticks all")
        << QStringList{"C:-1:分类=2", "  1:101:甲=2", "  1:103:丙=2"} << "分类"
        << QStringList{"分类=1", "  甲=1", "  丙=1"};
}

void tst_PortTree::settingsCascade()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, clicked);
    QFETCH(QStringList, expected);
    TPortTreeModel model;
    buildTree(model, tree);
    // Attached after the tree is built, so that the states given in the rows are taken as they
    // stand and set off no cascade.
    model.OnBeforeNodeState
        = [&](TpzPortNode *node, TCheckState &state) { SettingsCascade(model, node, state); };
    int changes = 0;
    model.OnNodeStateChange = [&](TpzPortNode *, TCheckState) { ++changes; };
    const QStringList before = outline(model);
    model.ToggleNode(findNode(model, clicked));
    QCOMPARE(outline(model), expected);
    // Every node that changed told so once; the clicked one, stored by the cascade already,
    // once more by its own store, which compares with the state before the click.
    int changed = 0;
    // Rows can be compared by position because a cascade changes states but never adds or moves
    // nodes. In the first row 甲, 甲A and 甲C change, so four events are expected.
    for (int i = 0; i < before.size(); ++i)
        changed += before.at(i) != expected.at(i);
    QCOMPARE(changes, changed + 1);
}

// Partition mode ticks an account set together with its relatives; copy mode lets each one of kind
// 1 or 2 be ticked alone.
void tst_PortTree::editCascade_data()
{
    QTest::addColumn<bool>("copyMode");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("expected");
    // 权益 becomes 2 through the toggle itself, its children through the cascade. 甲A is a grandchild
    // and stays unticked.
    QTest::newRow("kind 3 ticks its children, not itself by the cascade")
        << false << "权益" << QStringList{"权益=2", "  甲=2", "    甲A=1", "  乙=2", "丙=1"};
    // 权益 and 乙 are ticked too, which the settings cascade does not do for a click on kind 1.
    QTest::newRow("partition, kind 1 ticks parent, siblings and children")
        << false << "甲" << QStringList{"权益=2", "  甲=2", "    甲A=2", "  乙=2", "丙=1"};
    // The cascade ticks 甲 but does not go on from there: 权益 and 乙 stay unticked, although a click
    // on 甲 itself would tick them.
    QTest::newRow("partition, kind 2 ticks its parent and siblings")
        << false << "甲A" << QStringList{"权益=1", "  甲=2", "    甲A=2", "  乙=1", "丙=1"};
    QTest::newRow("copy mode, kind 1 stays alone")
        << true << "甲" << QStringList{"权益=1", "  甲=2", "    甲A=1", "  乙=1", "丙=1"};
    QTest::newRow("copy mode, kind 2 stays alone")
        << true << "甲A" << QStringList{"权益=1", "  甲=1", "    甲A=2", "  乙=1", "丙=1"};
}

void tst_PortTree::editCascade()
{
    QFETCH(bool, copyMode);
    QFETCH(QString, clicked);
    QFETCH(QStringList, expected);
    TPortTreeModel model;
    buildTree(model, {"3:1:权益", "  1:101:甲", "    2:201:甲A", "  1:102:乙", "1:103:丙"});
    model.OnBeforeNodeState
        = [&](TpzPortNode *node, TCheckState &state) { EditCascade(model, node, state, copyMode); };
    model.ToggleNode(findNode(model, clicked));
    QCOMPARE(outline(model), expected);
}

// The first member with a box is the reference, and every node after it, at any depth, is compared
// with it. One difference makes the category grey.
void tst_PortTree::categoryAggregate_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<int>("expected");
    QTest::newRow("no members: unchecked") << QStringList{} << 1;
    QTest::newRow("all ticked") << QStringList{"  1:1:a=2", "  1:2:b=2"} << 2;
    QTest::newRow("none ticked") << QStringList{"  1:1:a=1", "  1:2:b=1"} << 1;
    QTest::newRow("members differ: grey") << QStringList{"  1:1:a=2", "  1:2:b=1"} << 3;
    QTest::newRow("leading boxless members are skipped")
        << QStringList{"  1:1:a=0", "  1:2:b=2"} << 2;
    // Order matters for members without a box. With 0 then 2 the first is skipped and the result
    // is 2; with 2 then 0 the second counts as different and the result is 3.
    QTest::newRow("a boxless member after the reference differs")
        << QStringList{"  1:1:a=2", "  1:2:b=0"} << 3;
    QTest::newRow("a grandchild that differs")
        << QStringList{"  1:1:a=2", "    2:3:a1=1", "  1:2:b=2"} << 3;
    QTest::newRow("a grey member differs from a ticked one")
        << QStringList{"  1:1:a=2", "  1:2:b=3"} << 3;
}

void tst_PortTree::categoryAggregate()
{
    QFETCH(QStringList, members);
    QFETCH(int, expected);
    TPortTreeModel model;
    // The category starts without a box, so each expected state shows that the refresh wrote it.
    // The ticked node after it is no member and must not influence the result.
    buildTree(model, QStringList{"C:-1:分类=0"} + members + QStringList{"1:9:外=2"});
    RefreshCategoryStates(model);
    QCOMPARE(int(model.rootNode(0)->state()), expected);
}

// Only nodes with a box count. With no ticked node the state is 1, with all of them ticked 2,
// otherwise 3. A grey node has a box but is not ticked, so one ticked and one grey node give 3.
void tst_PortTree::selectAll_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty tree") << QStringList{} << 1;
    QTest::newRow("only boxless nodes") << QStringList{"9:1:a=0"} << 1;
    QTest::newRow("none ticked") << QStringList{"1:1:a=1", "1:2:b=1"} << 1;
    QTest::newRow("all ticked, boxless skipped") << QStringList{"1:1:a=2", "9:2:b=0"} << 2;
    QTest::newRow("some ticked: grey") << QStringList{"1:1:a=2", "1:2:b=1"} << 3;
    QTest::newRow("a grey node is not ticked") << QStringList{"1:1:a=2", "C:-1:b=3"} << 3;
}

void tst_PortTree::selectAll()
{
    QFETCH(QStringList, tree);
    QFETCH(int, expected);
    TPortTreeModel model;
    buildTree(model, tree);
    QCOMPARE(int(SelectAllState(model)), expected);
    // The counts follow deletions too.
    if (model.First()) {
        // Deleting a node takes its descendants along. The loop below counts the remaining nodes
        // afresh and compares the result with the model's own counters, which have to drop by the
        // whole subtree.
        model.Delete(model.First());
        int boxes = 0, checked = 0;
        model.ForEach([&](TpzPortNode *n) {
            boxes += n->state() != csNone;
            checked += n->state() == csChecked;
        });
        QCOMPARE(model.CheckBoxCount(), boxes);
        QCOMPARE(model.CheckedCount(), checked);
    }
}

void tst_PortTree::selectAllClickSkipsBoxlessNodes()
{
    TPortTreeModel model;
    buildTree(model, {"C:-1:分类=3", "  1:1:a=2", "  1:2:b=1", "9:3:c=0"});
    int events = 0;
    // Both handlers are attached to show that they are not called. If select-all ran them, a
    // cascade could change nodes again while the loop sets them.
    model.OnBeforeNodeState = [&](TpzPortNode *, TCheckState &) { ++events; };
    model.OnNodeStateChange = [&](TpzPortNode *, TCheckState) { ++events; };
    QVERIFY(SelectAllClickChecks(csGrayed)); // a grayed box clicked becomes checked
    ApplySelectAll(model, true);
    QCOMPARE(outline(model), QStringList({"分类=2", "  a=2", "  b=2", "c=0"}));
    // The function takes the state before the click: a checked box unticks everything, a grey one
    // ticks everything.
    QVERIFY(!SelectAllClickChecks(csChecked));
    ApplySelectAll(model, false);
    QCOMPARE(outline(model), QStringList({"分类=1", "  a=1", "  b=1", "c=0"}));
    QCOMPARE(events, 0);
}

// A move needs a category as the first root node and ticked nodes that can move as one group:
// members of one category, or nodes at the root level, but not both.
void tst_PortTree::moveEnabled_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("first root is no category") << QStringList{"1:1:a=2", "C:-1:A"} << false;
    QTest::newRow("nothing ticked") << QStringList{"C:-1:A", "1:1:a=1"} << false;
    QTest::newRow("ticked root account sets")
        << QStringList{"C:-1:A", "1:1:a=2", "1:2:b=2"} << true;
    QTest::newRow("ticked members of one category")
        << QStringList{"C:-1:A=3", "  1:1:a=2", "  1:2:b=2", "  1:3:c=1"} << true;
    QTest::newRow("members of two categories")
        << QStringList{"C:-1:A=2", "  1:1:a=2", "C:-1:B=2", "  1:2:b=2"} << false;
    QTest::newRow("a member and a root account set")
        << QStringList{"C:-1:A=2", "  1:1:a=2", "1:2:b=2"} << false;
    // The sub-account set is ticked without its parent and would have to be torn from it. In the
    // next row the parent is ticked as well and takes it along.
    QTest::newRow("a sub-account set under an unticked parent")
        << QStringList{"C:-1:A", "1:1:a=1", "  2:11:a1=2"} << false;
    QTest::newRow("a sub-account set with its ticked parent")
        << QStringList{"C:-1:A", "1:1:a=2", "  2:11:a1=2"} << true;
    // With 乙-like partial ticks a container cannot move whole: here x is ticked and y is not. Once
    // y is ticked too, as in the next row, the move is allowed.
    QTest::newRow("last ticked in a container that is not all ticked")
        << QStringList{"C:-1:A", "3:1:box=2", "  1:11:x=2", "  1:12:y=1"} << false;
    QTest::newRow("last ticked in a fully ticked container")
        << QStringList{"C:-1:A", "3:1:box=2", "  1:11:x=2", "  1:12:y=2"} << true;
}

void tst_PortTree::moveEnabled()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, enabled);
    TPortTreeModel model;
    buildTree(model, tree);
    QCOMPARE(CanMoveChecked(model), enabled);
}

// In partition mode the node itself changes its place, so it never appears twice.
void tst_PortTree::moveChecked()
{
    const QStringList start = {"C:-1:A", "  1:1:a=2", "  1:2:b=1", "C:-1:B", "1:3:c"};
    {
        TPortTreeModel model;
        buildTree(model, start);
        // Only the ticked node leaves A. B keeps its own unticked box above the ticked member,
        // since this move does not refresh category states.
        MoveCheckedNodes(model, QStringLiteral("B"), false);
        QCOMPARE(outline(model), QStringList({"A=1", "  b=1", "B=1", "  a=2", "c=1"}));
        // The node kept its tick during the first move, so the same node is moved again without
        // being ticked anew. It lands at the end of the root level, behind c.
        MoveCheckedNodes(model, kOutOfCategory, false);
        QCOMPARE(outline(model), QStringList({"A=1", "  b=1", "B=1", "c=1", "a=2"}));
    }
}

void tst_PortTree::moveCheckedCopyMode_data()
{
    // In copy mode the root level lists every account set; categories hold copies.
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");
    const QString out = kOutOfCategory;
    QTest::newRow("a root account set gets a copy in the category and stays")
        << QStringList{"C:-1:A", "  1:1:a", "C:-1:B", "1:1:a", "1:2:b=2", "1:3:c"} << "B"
        << QStringList{"A=1", "  a=1", "B=2", "  b=2", "a=1", "b=2", "c=1"};
    // The copy is looked up by the target category: A already holds id 1, so nothing is added, and
    // the ticked node at the root level stays as it was.
    QTest::newRow("a category holding it already gets no second copy")
        << QStringList{"C:-1:A", "  1:1:a", "C:-1:B", "1:1:a=2", "1:2:b", "1:3:c"} << "A"
        << QStringList{"A=1", "  a=1", "B=1", "a=2", "b=1", "c=1"};
    // The copy leaves A instead of being doubled and brings its tick along, so B, with this single
    // member, becomes 2. The root-level node of the same account set stays unticked.
    QTest::newRow("a copy moves to another category")
        << QStringList{"C:-1:A", "  1:1:a=2", "C:-1:B", "1:1:a", "1:2:b", "1:3:c"} << "B"
        << QStringList{"A=1", "B=2", "  a=2", "a=1", "b=1", "c=1"};
    // The copy is simply removed. Appending it to the root level, as partition mode does, would
    // list the account set there twice.
    QTest::newRow("a copy out of its category leaves the account set at the root level")
        << QStringList{"C:-1:A", "  1:1:a=2", "  1:2:b", "C:-1:B", "1:1:a", "1:2:b", "1:3:c"} << out
        << QStringList{"A=1", "  b=1", "B=1", "a=1", "b=1", "c=1"};
    QTest::newRow("a root account set out of category stays")
        << QStringList{"C:-1:A", "  1:1:a", "1:1:a", "1:3:c=2"} << out
        << QStringList{"A=1", "  a=1", "a=1", "c=2"};
}

void tst_PortTree::moveCheckedCopyMode()
{
    QFETCH(QStringList, start);
    QFETCH(QString, target);
    TPortTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    buildTree(model, start);
    // Guards the rows themselves: each starting tree must be one in which the move is enabled at
    // all.
    QVERIFY(CanMoveChecked(model));
    MoveCheckedNodes(model, target, true);
    QTEST(outline(model), "expected");
}

namespace {

// 丙' and 丙 share the id 103, one inside a category and one at the root level, so a lookup by id
// has to care where it searches.
const QStringList kCompleteTree = {"C:-1:旧",       "  1:103:丙'", "3:1:权益", "  1:101:甲",
                                   "    2:201:甲A", "  1:102:乙",  "1:103:丙", "1:104:丁"};

} // namespace

// The new category is placed after the existing ones and before the account sets, in both modes.
void tst_PortTree::addCategory_data()
{
    QTest::addColumn<bool>("copyMode");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("expected");
    // Members follow the search through the tree, not the order of the ids: 乙 comes before its
    // parent 权益, and 丁 last. Id 201 lies two levels below a root and is passed over. The copy of
    // 权益 comes without its children.
    QTest::newRow("copy mode: children of a root before the root, grandchildren not offered")
        << true << "104,102,201,1"
        << QStringList{"旧=1",   "  丙'=1", "新=1",      "  乙=1", "  权益=1", "  丁=1",
                       "权益=1", "  甲=1",  "    甲A=1", "  乙=1", "丙=1",     "丁=1"};
    // 权益 moves with its whole subtree and disappears from the root level, as does 丁. No node has
    // the id 999, and it is skipped without stopping the rest.
    QTest::newRow("partition: root account sets move in")
        << false << "104,1,999"
        << QStringList{"旧=1",        "  丙'=1",  "新=1",   "  权益=1", "    甲=1",
                       "      甲A=1", "    乙=1", "  丁=1", "丙=1"};
    QTest::newRow("no ids: an empty unticked category")
        << true << "" << QStringList{"旧=1",      "  丙'=1", "新=1", "权益=1", "  甲=1",
                                     "    甲A=1", "  乙=1",  "丙=1", "丁=1"};
}

void tst_PortTree::addCategory()
{
    QFETCH(bool, copyMode);
    QFETCH(QString, ids);
    QFETCH(QStringList, expected);
    TPortTreeModel model;
    buildTree(model, kCompleteTree);
    int events = 0;
    // Attached after buildTree, so it counts just what AddCategoryNode does. Adding a category is
    // not a tick by the user and must raise no change event.
    model.OnNodeStateChange = [&](TpzPortNode *, TCheckState) { ++events; };
    AddCategoryNode(model, QStringLiteral("新"), ids, copyMode);
    QCOMPARE(outline(model), expected);
    QCOMPARE(events, 0);
}

void tst_PortTree::editCategory_data()
{
    QTest::addColumn<bool>("copyMode");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("expected");
    // The copy of 丙 is dropped for good, 丁 stays with its tick, and an unticked copy of 甲A is
    // added. States 2 and 1 differ, so the category turns grey.
    QTest::newRow("copy mode: a copy dropped, one added")
        << true << "104,201"
        << QStringList{"A=3", "  丁=2", "  甲A=1", "B=1", "甲=1", "  甲A=1", "乙=1"};
    // 丙 is no copy here, so it returns to the end of the root level and keeps its tick. 乙 leaves
    // the root level and joins unticked, which again makes A grey.
    QTest::newRow("partition: a member returns to the root end, one moves in")
        << false << "104,102"
        << QStringList{"A=3", "  丁=2", "  乙=1", "B=1", "甲=1", "  甲A=1", "丙=2"};
    // An empty id list does not empty the category: both members stay ticked and just the box of
    // the category is cleared.
    QTest::newRow("no ids: members stay, the category shows unticked")
        << true << "" << QStringList{"A=1", "  丙=2", "  丁=2", "B=1", "甲=1", "  甲A=1", "乙=1"};
}

void tst_PortTree::editCategory()
{
    QFETCH(bool, copyMode);
    QFETCH(QString, ids);
    QFETCH(QStringList, expected);
    TPortTreeModel model;
    buildTree(model, {"C:-1:A=2", "  1:103:丙=2", "  1:104:丁=2", "C:-1:B", "1:101:甲",
                      "  2:201:甲A", "1:102:乙"});
    // Each id is preceded by a comma, the first one too. Code that splits this text gets an empty
    // item in front.
    QCOMPARE(CategoryMemberText(model.rootNode(0)), QStringLiteral(",103,104"));
    EditCategoryNode(model, model.rootNode(0), ids, copyMode);
    QCOMPARE(outline(model), expected);
}

// The flag decides what becomes of the members: true deletes them with the category, which suits
// copies; false moves them to the end of the root level. The function returns the node that now
// stands in the deleted one's place.
void tst_PortTree::deleteCategory()
{
    const QStringList start = {"C:-1:A", "  1:103:丙'", "C:-1:B", "1:101:甲", "1:103:丙"};
    {
        TPortTreeModel model;
        buildTree(model, start);
        TpzPortNode *next = DeleteCategoryNode(model, model.rootNode(0), true);
        QCOMPARE(next->Text, QStringLiteral("B"));
        QCOMPARE(outline(model), QStringList({"B=1", "甲=1", "丙=1"}));
    }
    {
        TPortTreeModel model;
        buildTree(model, start);
        QCOMPARE(DeleteCategoryNode(model, model.rootNode(0), false)->Text, QStringLiteral("B"));
        // 丙' appears behind 丙, although both have the same id: with false the members are not
        // compared with the nodes already at the root level.
        QCOMPARE(outline(model), QStringList({"B=1", "甲=1", "丙=1", "丙'=1"}));
        QCOMPARE(DeleteCategoryNode(model, findNode(model, "B"), false)->Text,
                 QStringLiteral("甲"));
    }
}

void tst_PortTree::categoryOrder()
{
    TPortTreeModel model;
    buildTree(model, {"C:-1:A", "C:-1:B", "C:-1:C", "1:1:甲"});
    TpzPortNode *a = findNode(model, "A");
    TpzPortNode *c = findNode(model, "C");
    QVERIFY(!CanMoveCategoryUp(model, a)); // the first node of the tree
    QVERIFY(CanMoveCategoryDown(model, a));
    QVERIFY(CanMoveCategoryUp(model, c));
    QVERIFY(!CanMoveCategoryDown(model, c)); // the last category
    QVERIFY(!CanMoveCategoryUp(model, findNode(model, "甲")));
    // No selected node is a valid question and simply gives false.
    QVERIFY(!CanMoveCategoryDown(model, nullptr));
    MoveCategoryDown(model, a);
    QCOMPARE(outline(model), QStringList({"B=1", "A=1", "C=1", "甲=1"}));
    // CanMoveCategoryDown has just refused this very step. MoveCategoryDown does not repeat the
    // check, so a caller that wants the categories kept together must ask first.
    MoveCategoryDown(model, c); // the last category may still pass the account sets
    QCOMPARE(outline(model), QStringList({"B=1", "A=1", "甲=1", "C=1"}));
    MoveCategoryUp(model, a);
    QCOMPARE(outline(model), QStringList({"A=1", "B=1", "甲=1", "C=1"}));
}

// Two different comparisons are covered. Renaming compares exactly, so a trailing blank makes a
// new name, while CategoryNameExists ignores case.
void tst_PortTree::renameAndDuplicateNames()
{
    TPortTreeModel model;
    buildTree(model, {"C:-1:Bond", "C:-1:货币", "1:1:Cash"});
    TpzPortNode *bond = model.rootNode(0);
    QVERIFY(!CategoryRenameAllowed(model, bond, QStringLiteral("货币")));
    QVERIFY(CategoryRenameAllowed(model, bond, QStringLiteral("Bond")));  // its own caption
    QVERIFY(CategoryRenameAllowed(model, bond, QStringLiteral("货币 "))); // compared exactly
    QVERIFY(CategoryRenameAllowed(model, bond, QStringLiteral("Cash")));  // not a category
    QVERIFY(CategoryRenameAllowed(model, bond, QString()));

    // Through the model, as the tree's caption editor ends an edit.
    model.OnEditing = [](const TpzPortNode *n) { return n->isCategory(); };
    // The handler may change the text before it is stored. Putting the old caption back turns a
    // refused edit into no change.
    model.OnEdited = [&](TpzPortNode *n, QString &text) {
        if (!CategoryRenameAllowed(model, n, text))
            text = n->Text;
    };
    // OnEditing decides whether a node is editable, so the editor never opens for an account set.
    QVERIFY(!(model.flags(model.indexOf(findNode(model, "Cash"))) & Qt::ItemIsEditable));
    model.setData(model.indexOf(bond), QStringLiteral("货币"), Qt::EditRole);
    QCOMPARE(bond->Text, QStringLiteral("Bond"));
    model.setData(model.indexOf(bond), QStringLiteral("债券"), Qt::EditRole);
    QCOMPARE(bond->Text, QStringLiteral("债券"));

    QVERIFY(CategoryNameExists(model, QStringLiteral("货币")));
    QVERIFY(CategoryNameExists(model, QStringLiteral("债券")));
    // Case is ignored, so "cash" would match if account sets were counted. They are not.
    QVERIFY(!CategoryNameExists(model, QStringLiteral("cash")));
    model.rootNode(0)->Text = QStringLiteral("Bond");
    QVERIFY(CategoryNameExists(model, QStringLiteral("bOND")));
}

// A search goes on behind the last found position and does not wrap to the next match: when
// nothing follows, it selects the first node, whether it matches or not. From 0, 债券 finds 债券B at
// 3, then falls back to 债券A at 0, then finds 债券B again.
void tst_PortTree::search_data()
{
    QTest::addColumn<bool>("categoriesOnly");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("selected"); // captions selected by successive searches
    // Tree: 债券A(0) 货币(1) 甲债券(2) 债券B(3)
    QTest::newRow("settings: the first search starts at the second node")
        << true << 0 << "债券" << QStringList{"债券B", "债券A", "债券B"};
    QTest::newRow("settings: account sets are not found")
        << true << 0 << "甲" << QStringList{"债券A", "债券A"};
    QTest::newRow("category dialog: starts at the first node")
        << false << -1 << "债券" << QStringList{"债券A", "甲债券", "债券B", "债券A", "甲债券"};
    // After 货币 at 1 nothing matches, so 债券A is selected although it lacks the text. The third
    // search starts behind it and reaches 货币 again.
    QTest::newRow("category dialog: one match, then the first node, then the match")
        << false << -1 << "货币" << QStringList{"货币", "债券A", "货币"};
    // The text consists of blanks and still counts as empty.
    QTest::newRow("empty text selects the first node")
        << false << -1 << "  " << QStringList{"债券A"};
    // No caption contains a small b, so the result is the fallback to the first node and not a
    // match with 债券A by its text.
    QTest::newRow("case-sensitive") << false << -1 << "b" << QStringList{"债券A"};
}

void tst_PortTree::search()
{
    QFETCH(bool, categoriesOnly);
    QFETCH(int, startIndex);
    QFETCH(QString, text);
    QFETCH(QStringList, selected);
    TPortTreeModel model;
    buildTree(model, {"C:-1:债券A", "C:-1:货币", "  1:1:甲债券", "C:-1:债券B"});
    // Carries the position from one search to the next, so one variable has to serve the whole
    // series.
    int searchIndex = startIndex;
    QStringList found;
    for (int i = 0; i < selected.size(); ++i)
        found << SearchNodes(model, text, searchIndex, categoriesOnly)->Text;
    QCOMPARE(found, selected);
    TPortTreeModel empty;
    // An empty tree has no first node to fall back to and gives a null pointer, which callers must
    // expect before using the result.
    QCOMPARE(SearchNodes(empty, text, searchIndex, categoriesOnly), nullptr);
}

// Every offered node comes without a box, whatever its state in the source: 甲 is ticked there and
// still expected as 0.
void tst_PortTree::offeredNodes_data()
{
    QTest::addColumn<bool>("copyMode");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("partition, adding: only account sets of no category")
        << false << QString() << QStringList{"甲=0", "  甲A=0", "乙=0"};
    QTest::newRow("partition, editing A: its members in its place")
        << false << "A" << QStringList{"丙=0", "  丙A=0", "甲=0", "  甲A=0", "乙=0"};
    // In copy mode the root level already lists the account sets, so the members of the edited
    // category are not offered a second time.
    QTest::newRow("copy mode, editing A: the complete tree only")
        << true << "A" << QStringList{"甲=0", "  甲A=0", "乙=0"};
}

void tst_PortTree::offeredNodes()
{
    QFETCH(bool, copyMode);
    QFETCH(QString, edited);
    QFETCH(QStringList, expected);
    TPortTreeModel source;
    buildTree(source, {"C:-1:A=2", "  1:103:丙=2", "    2:203:丙A=2", "C:-1:B", "  1:104:丁",
                       "1:101:甲=2", "  2:201:甲A", "1:102:乙"});
    TPortTreeModel offered;
    // A null QString in the data stands for adding a category and becomes a null pointer. The test
    // is isNull, so an empty but non-null name would still mean editing.
    CopyOfferedNodes(source, offered, edited.isNull() ? nullptr : &edited, copyMode);
    QCOMPARE(outline(offered), expected);
    // The outline shows just captions and states, so id and kind are compared separately to prove
    // that they were copied.
    QCOMPARE(findNode(offered, "甲")->PortID, 101);
    QCOMPARE(findNode(offered, "甲A")->PortType, quint8(2));
}

void tst_PortTree::returnedIdsAndTargets()
{
    TPortTreeModel offered;
    buildTree(offered, {"1:101:甲=1", "  2:201:甲A=2", "1:102:乙=2", "  2:202:乙A=2"});
    // A ticked sub-account set counts on its own only in copy mode.
    QCOMPARE(CheckedCategoryIds(offered, true), QStringLiteral("201,102,202"));
    // In partition mode a sub-account set follows its parent: 202 goes with 102 and is not named,
    // and 201 is left out because its parent is unticked.
    QCOMPARE(CheckedCategoryIds(offered, false), QStringLiteral("102"));

    TPortTreeModel source;
    buildTree(source, {"C:-1:A", "  1:103:丙=2", "C:-1:B", "1:101:甲=2"});
    // The ticked member lies in A, so A is no target and leaving the category is offered instead.
    QCOMPARE(TargetCategoryItems(source), QStringList({kOutOfCategory, "B"}));
    source.SetNodeState(findNode(source, "丙"), csUnchecked);
    // What remains ticked stands at the root level, so there is no category to leave and both
    // categories are targets.
    QCOMPARE(TargetCategoryItems(source), QStringList({"A", "B"}));
}

void tst_PortTree::whatSaveTakes()
{
    TPortTreeModel model;
    buildTree(model, {"C:-1:A=2", "  1:101:甲'=2", "    2:201:甲A'=2", "C:-1:空", "3:1:权益=1",
                      "  1:101:甲=2", "    2:201:甲A=1", "1:103:丙=1"});
    // An account set shown twice and ticked twice is listed twice; categories never.
    QCOMPARE(CheckedAccountSetIds(model), QList<qint32>({101, 201, 101}));
    const QList<CategoryMembers> categories = TreeCategories(model);
    QCOMPARE(categories.size(), 2);
    QCOMPARE(categories[0].name, QStringLiteral("A"));
    // Members of all levels are put into one flat list in tree order, the sub-account set behind
    // its parent.
    QCOMPARE(categories[0].memberIds, QList<qint32>({101, 201}));
    QCOMPARE(categories[1].name, QStringLiteral("空"));
    // The category without members must still be listed, because a save keeps its name in the
    // group order.
    QVERIFY(categories[1].memberIds.isEmpty());
}

// Only the container is checked with both values of the flag, and there it decides between 0 and
// 3.
void tst_PortTree::iconRule()
{
    QCOMPARE(PortImageIndex(kCategoryKind, false), 4);
    QCOMPARE(PortImageIndex(kContainerKind, true), 0);
    QCOMPARE(PortImageIndex(kContainerKind, false), 3);
    QCOMPARE(PortImageIndex(1, true), 1);
    QCOMPARE(PortImageIndex(2, false), 2);
}

QTEST_GUILESS_MAIN(tst_PortTree)
#include "tst_porttree.moc"
