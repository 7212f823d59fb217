/*
 * Sends mouse clicks and key presses to a shown TpzCheckTreeView and checks what they do to ticks,
 * selection, open branches and the caption editor. Each test builds its own view, fills it through
 * buildTree() from row texts, acts on it, and reads the result from node states, Selected() or
 * outline(). Tests that send events first wait until the window is exposed, because rows have no
 * reliable place on screen before that.
 */
#include "accountsets/tests/accountsetfixture.h"
#include "accountsets/ui/tpzchecktreeview.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

class tst_CheckTreeView : public QObject
{
    Q_OBJECT
private slots:
    void clickOnStateImageOnly();
    // Qt Test pairs this with spaceTogglesSelected() by the _data suffix and runs that test once
    // per row.
    void spaceTogglesSelected_data();
    void spaceTogglesSelected();
    void collapseRefused();
    void boxClickStartsNoEdit();
};

void tst_CheckTreeView::clickOnStateImageOnly()
{
    TpzCheckTreeView view;
    buildTree(*view.Tree(), {"1:101:甲", "1:102:乙"});
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TpzPortNode *node = view.Tree()->rootNode(1);
    const QModelIndex index = view.Tree()->indexOf(node);
    const QRect label = view.visualRect(index);
    // Aims 30 pixels right of the row's centre: still inside the row, but far from the box.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, label.center() + QPoint(30, 0));
    QCOMPARE(node->state(), csUnchecked);
    QCOMPARE(view.Selected(), node); // the click on the caption selects only
    // Takes the first row while the second is selected, so the click also shows that ticking needs
    // no selection.
    const QRect box = view.StateImageRect(view.Tree()->indexOf(view.Tree()->rootNode(0)));
    QVERIFY(!box.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(view.Tree()->rootNode(0)->state(), csChecked); // whether selected or not
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(view.Tree()->rootNode(0)->state(), csUnchecked);
}

void tst_CheckTreeView::spaceTogglesSelected_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("editable tree") << false;
    QTest::newRow("read-only tree") << true;
}

void tst_CheckTreeView::spaceTogglesSelected()
{
    QFETCH(bool, readOnly);
    TpzCheckTreeView view;
    if (readOnly)
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A caption beginning with a blank must not draw the selection away from the ticked node.
    buildTree(*view.Tree(), {"1:101:甲", "1:102:乙", "1:103: 丙"});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TpzPortNode *selected = view.Tree()->rootNode(1);
    view.SetSelected(selected);
    QTest::keyClick(&view, Qt::Key_Space);
    // The number after each caption is the node's state: one press takes 乙 alone to 2, and the
    // second press below brings it back to 1.
    QCOMPARE(outline(*view.Tree()), QStringList({"甲=1", "乙=2", " 丙=1"}));
    QCOMPARE(view.Selected(), selected);
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(outline(*view.Tree()), QStringList({"甲=1", "乙=1", " 丙=1"}));
}

void tst_CheckTreeView::collapseRefused()
{
    TpzCheckTreeView view;
    buildTree(*view.Tree(), {"3:1:权益", "  1:101:甲"});
    view.expandAll();
    const QModelIndex top = view.Tree()->index(0, 0);
    view.collapse(top);
    QVERIFY(view.isExpanded(top));
    // A member added later shows at once.
    addNode(*view.Tree(), view.Tree()->rootNode(0)->child(0), 2, 201, QStringLiteral("甲A"));
    // 甲 was a leaf when expandAll() ran; it must count as expanded once it has a child.
    QVERIFY(view.isExpanded(view.Tree()->indexOf(view.Tree()->rootNode(0)->child(0))));
}

void tst_CheckTreeView::boxClickStartsNoEdit()
{
    // A selected category's caption may be edited; ticking its box must not open the editor.
    TpzCheckTreeView view;
    // Makes the category's caption editable, so that a closed editor after the box click is due to
    // where the click fell and not to a locked caption.
    view.Tree()->OnEditing = [](const TpzPortNode *node) { return node->isCategory(); };
    buildTree(*view.Tree(), {"C:-1:分类", "  1:101:甲"});
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TpzPortNode *category = view.Tree()->rootNode(0);
    view.SetSelected(category);
    const QRect box = view.StateImageRect(view.Tree()->indexOf(category));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
    // Qt holds back an edit started by a single click until the double-click time is over. The
    // wait outlasts it: with an interval of 400 ms the check runs after 600 ms.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QCOMPARE(category->state(), csChecked);
    // Visibility is tested too, because Qt deletes a closed editor later and it can still be found
    // as a child for a while.
    const auto editorOpen = [&] {
        const QLineEdit *editor = view.findChild<QLineEdit *>();
        return editor && editor->isVisible();
    };
    QVERIFY(!editorOpen());
    // A click on the selected category's caption still starts editing it.
    const QRect label = view.visualRect(view.Tree()->indexOf(category));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, label.center() + QPoint(10, 0));
    // Polls, since this editor also opens only after the double-click delay.
    QTRY_VERIFY(editorOpen());
    QCOMPARE(category->state(), csChecked);
}

// The .moc include below is needed because the Q_OBJECT class is declared in a source file, not in
// a header.
QTEST_MAIN(tst_CheckTreeView)
#include "tst_checktreeview.moc"
