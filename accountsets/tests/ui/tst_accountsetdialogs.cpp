/*
 * Runs the account-set settings dialog, its category dialog and the categories menu against a
 * scripted business service, then checks tree outlines, message boxes and the exact write
 * requests. Answers are queued per method before a dialog or menu reads them, so the queue order
 * has to match the order of the reads. Modal dialogs block their caller, so a step is armed with
 * whenOpen first and runs inside the dialog's own event loop. Neither the service script nor the
 * box script is handed to the dialogs, so each is set up before the code that uses it.
 */
#include "accountsets/core/accountsetloader.h"
#include "accountsets/core/categoryedits.h"
#include "accountsets/core/defaultstore.h"
#include "accountsets/core/treecascades.h"
#include "accountsets/tests/accountsetfixture.h"
#include "accountsets/ui/selectallbox.h"
#include "accountsets/ui/tdefaultselfund_edtformpub.h"
#include "accountsets/ui/tdefaultselfundform_pub.h"
#include "accountsets/ui/tpopuplistobject.h"
#include "accountsets/ui/tpzchecktreeview.h"
#include "dialogdriver.h"
#include "platform/ui/tpzcombobook.h"
#include "service/tests/servicefixture.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString kGet = QStringLiteral("UserDefaultGet");
const QString kSetPub = QStringLiteral("UserDefaultSetPub");
const QString kSetEx = QStringLiteral("UserDefaultSetEx");
const QString kDel = QStringLiteral("UserDefaultDel");
const QString kList = QStringLiteral("Account_List_Valuate");

// The third value is the id of the parent: 201 names 101 and so stands beneath 甲, which names 1
// and stands beneath 权益. A parent of 0 puts the set at the root, as with 丙 and 丁.
const QList<FixtureAccountSet> kSets = {
    {1, "权益", 0, 3}, {101, "甲", 1, 1}, {201, "甲A", 101, 2},
    {102, "乙", 1, 1}, {103, "丙", 0, 1}, {104, "丁", 0, 1},
};

/** Scripts what the settings dialog reads when it opens: the account sets, "GroupOrder",
    each category's members, then "DefaultFund". */
void scriptOpen(ScriptedBusinessService &service, const QStringList &groupOrder,
                const QList<QStringList> &members, const QStringList &defaults)
{
    // The member lists share one queue with "GroupOrder" and "DefaultFund", since the same method
    // reads them. There must be one list for each category name, an empty one included; one too
    // few would hand the "DefaultFund" answer to a category.
    service.addAnswer(kList, 0, accountSetsXml(kSets));
    service.addAnswer(kGet, 0, storedValues(groupOrder));
    for (const QStringList &m : members)
        service.addAnswer(kGet, 0, storedValues(m));
    service.addAnswer(kGet, 0, storedValues(defaults));
}

void answerWrites(ScriptedBusinessService &service)
{
    // A default answer serves calls that find no queued answer for their method, so a test can
    // still queue a failure for one particular write.
    for (const QString &method : {kSetPub, kSetEx, kDel})
        service.setDefaultAnswer(method, 0);
}

QStringList writes(const ScriptedBusinessService &service)
{
    // Keeps call order and leaves out the reads, so an expected list shows just what was changed
    // and in which sequence.
    QStringList out;
    for (const auto &call : service.calls()) {
        if (call.method == kSetPub || call.method == kSetEx || call.method == kDel)
            out << call.method + u' ' + call.params;
    }
    return out;
}

QStringList menuTexts(const QMenu &menu)
{
    // Each entry is the caption and the status tip joined by a bar. The tip is what tells the
    // items apart: a category carries its own name there, while the fixed items carry "0".
    QStringList texts;
    for (const QAction *a : menu.actions())
        texts << a->text() + u'|' + a->statusTip();
    return texts;
}

// The window's picker facility: module "ckyw_1", categories holding copies.
SelectionScope windowScope()
{
    return {DefaultSelectionStore(QStringLiteral("ckyw_1")), true};
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs categoryDialogChecks with the
// slot of the same name ending in _data. Each slot scripts its own service or source tree, so none
// relies on what an earlier one left behind.
class tst_AccountSetDialogs : public QObject
{
    Q_OBJECT
private slots:
    void openTicksStoredDefaults();
    void saveWritesInOrder();
    void okWithNothingTicked();
    void failedSaveKeepsPickerAndStore();
    void actionsFollowSelection();
    void toolBarShowsEveryAction();
    void partialTickReadsAsPartial();
    void renameToAnotherCaptionRefused();
    void addCategoryThroughDialog();
    void categoryDialogChecks_data();
    void categoryDialogChecks();
    void chooseTarget();
    void menuWithoutCategories();
    void menuTrimsNames();
    void twoMenusKeepTheirOwnModules();
    void menuWithPicker();
    void settingsFromMenu();
};

void tst_AccountSetDialogs::openTicksStoredDefaults()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // In the outlines 1 is unticked and 2 is ticked. The stored "103,201" ticks both nodes of 丙
    // and the node 甲A, but not its parent 甲: an account set does not take its tick from its
    // children. Category A does, and shows 2 because its single member is ticked.
    scriptOpen(service, {"A"}, {{"103"}}, {"103,201"});
    TDefaultSelFundForm_Pub form(windowScope());
    form.FormOpen(nullptr);
    // 丙 stands in the category (a copy) and in the complete tree: both open ticked; ticking
    // one later leaves the other alone.
    QCOMPARE(outline(*form.tree->Tree()), QStringList({"A=2", "  丙=2", "权益=1", "  甲=1",
                                                       "    甲A=2", "  乙=1", "丙=2", "丁=1"}));
    QCOMPARE(form.CheckBox_AllPort->checkState(), Qt::PartiallyChecked);
    form.tree->ToggleNode(form.tree->Tree()->rootNode(0)->child(0));
    QCOMPARE(findNode(*form.tree->Tree(), "丙")->state(), csUnchecked);
    // The root nodes are A, 权益, 丙 and 丁, so index 2 is the 丙 of the complete tree and not the copy
    // just unticked.
    QCOMPARE(form.tree->Tree()->rootNode(2)->state(), csChecked);
    QCOMPARE(form.tree->Tree()->rootNode(0)->state(), csUnchecked); // its only member unticked
    QVERIFY(boxes.boxes().isEmpty());

    // Nothing stored and nothing in the settings file: all unticked, the box unticked.
    scriptOpen(service, {}, {}, {});
    // The first form has used up its answers on opening, so this one reads the second batch queued
    // above.
    TDefaultSelFundForm_Pub fresh(windowScope());
    fresh.FormOpen(nullptr);
    QCOMPARE(fresh.tree->Tree()->CheckedCount(), 0);
    QCOMPARE(fresh.CheckBox_AllPort->checkState(), Qt::Unchecked);
    // A click on the box ticks every node; a node unticked greys the box again.
    fresh.CheckBox_AllPort->click();
    QCOMPARE(fresh.tree->Tree()->CheckedCount(), fresh.tree->Tree()->CheckBoxCount());
    QCOMPARE(fresh.CheckBox_AllPort->checkState(), Qt::Checked);
    fresh.tree->ToggleNode(findNode(*fresh.tree->Tree(), "丁"));
    QCOMPARE(fresh.CheckBox_AllPort->checkState(), Qt::PartiallyChecked);
    fresh.CheckBox_AllPort->click(); // grey becomes checked
    QCOMPARE(fresh.CheckBox_AllPort->checkState(), Qt::Checked);
}

void tst_AccountSetDialogs::saveWritesInOrder()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // The quotes hold a name containing a blank together, giving three categories: 债券 组, 空 and A.
    // The member lists follow that order, so 空 is the one with no members.
    scriptOpen(service, {"\"债券 组\",空,A"}, {{"104", "103"}, {}, {"102"}}, {"201,104,103"});
    answerWrites(service);
    TDefaultSelFundForm_Pub form(windowScope());
    form.FormOpen(nullptr);
    service.clearCalls();
    // Saving also fills SelectedFunds, which takes no form as argument. It keeps tree order and
    // repeats an id that is ticked in two places, whereas the stored "DefaultFund" holds the same
    // ids sorted.
    QVERIFY(form.SaveSettings());
    // Ticked in index order: the copies 丁, 丙, then 甲A, 丙, 丁 of the complete tree.
    QCOMPARE(SelectedFunds(), QStringLiteral("104,103,201,103,104"));
    // The defaults go first, then the old categories are removed, then each category with members
    // is written with its ids sorted (104,103 becomes 103,104), and the order comes last. 空 gets
    // no record of its own and survives only through its place in "GroupOrder". The quotes around
    // 债券 组 are escaped because the value sits in an XML attribute.
    QCOMPARE(writes(service),
             QStringList({
                 "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"DefaultFund\" "
                 "value=\"103,103,104,104,201\"/>",
                 "UserDefaultDel <Param module=\"ckyw_1\"/>",
                 "UserDefaultSetEx <Param module=\"ckyw_1\" key=\"债券 组\" value=\"103,104\" "
                 "id=\"1\"/>",
                 "UserDefaultSetEx <Param module=\"ckyw_1\" key=\"A\" value=\"102\" id=\"1\"/>",
                 "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"GroupOrder\" "
                 "value=\"&quot;债券 组&quot;,空,A\" id=\"1\"/>",
             }));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_AccountSetDialogs::okWithNothingTicked()
{
    ScriptedBusinessService service;
    scriptOpen(service, {"A"}, {{"103"}}, {"103"});
    answerWrites(service);
    TDefaultSelFundForm_Pub form(windowScope());
    form.FormOpen(nullptr);
    ApplySelectAll(*form.tree->Tree(), false);
    // The next check compares every method called, reads included, so what the opening read has to
    // be dropped from the log.
    service.clearCalls();
    QVERIFY(form.SaveSettings());
    QVERIFY(SelectedFunds().isEmpty());
    // With nothing ticked no "DefaultFund" is written, while the categories and their order are
    // still saved. The single public write is therefore the third call, and the line below
    // confirms that it is not the defaults.
    QCOMPARE(service.methods(), QStringList({kDel, kSetEx, kSetPub}));
    QVERIFY(!service.calls().at(2).params.contains(u"DefaultFund"));
}

void tst_AccountSetDialogs::failedSaveKeepsPickerAndStore()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptOpen(service, {"A"}, {{"103"}}, {"104"});
    answerWrites(service);
    // These three answers are used up by the save itself, which stops at the failing category. The
    // writes that put the old state back then find the queues empty and get the default answer,
    // success.
    service.addAnswer(kSetPub, 0);                                 // DefaultFund
    service.addAnswer(kDel, 0);                                    // categories removed
    service.addAnswer(kSetEx, -1, {}, QStringLiteral("磁盘已满")); // the category fails
    TPopupListObject popup(QStringLiteral("ckyw_1"), true);
    QStringList selected;
    popup.OnSelect = [&](QString &ids) { selected << ids; };
    // With this set, a successful save passes the selection to OnSelect, so an empty list below
    // shows that the failure held the call back.
    popup.ApplyOnSave = true;
    // Armed before ShowSettings, which does not return until the dialog closes. After the failed
    // save the dialog is cancelled by whenOpen if it is still open.
    whenOpen<TDefaultSelFundForm_Pub>([](TDefaultSelFundForm_Pub *form) {
        form->tree->ToggleNode(findNode(*form->tree->Tree(), "乙"));
        form->BitBtn1->click();
    });
    QVERIFY(!popup.ShowSettings());
    QVERIFY(selected.isEmpty()); // the picker is not touched
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("磁盘已满|设置默认选择账套|48")});
    // What the dialog read when it opened is written back.
    const QStringList done = writes(service);
    // Three writes belong to the attempted save and four to the restoration, which is why the
    // comparison starts at index 3. The newly ticked 乙 (102) appears in none of those four.
    QCOMPARE(done.size(), 7);
    QCOMPARE(done.mid(3),
             QStringList({
                 "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"DefaultFund\" value=\"104\"/>",
                 "UserDefaultDel <Param module=\"ckyw_1\"/>",
                 "UserDefaultSetEx <Param module=\"ckyw_1\" key=\"A\" value=\"103\" id=\"1\"/>",
                 "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"GroupOrder\" value=\"A\" "
                 "id=\"1\"/>",
             }));
}

void tst_AccountSetDialogs::actionsFollowSelection()
{
    ScriptedBusinessService service;
    scriptOpen(service, {"A,B"}, {{"103"}, {"104"}}, {});
    TDefaultSelFundForm_Pub form(windowScope());
    form.FormOpen(nullptr);
    // One digit for each action, in the order add, edit, delete, down, up, move. "111100" thus
    // means that everything but moving up and moving ticked sets to another category is available.
    const auto enabled = [&] {
        QString flags;
        for (QAction *a :
             {form.actAdd, form.actEdit, form.actDelete, form.actDown, form.actUp, form.actMove})
            flags += a->isEnabled() ? u'1' : u'0';
        return flags;
    };
    TPortTreeModel &tree = *form.tree->Tree();
    form.tree->SetSelected(findNode(tree, "A"));
    QCOMPARE(enabled(), QStringLiteral("111100")); // the first node: no "上移"
    form.tree->SetSelected(findNode(tree, "B"));
    QCOMPARE(enabled(), QStringLiteral("111010")); // the last category: no "下移"
    form.tree->SetSelected(findNode(tree, "乙"));
    QCOMPARE(enabled(), QStringLiteral("100000"));
    // 乙 is still the selected node here: the move action depends on a ticked copy inside a
    // category, not on the selection. The search finds the copy first because A stands before the
    // complete tree.
    form.tree->ToggleNode(findNode(tree, "丙")); // the copy in A
    QCOMPARE(enabled(), QStringLiteral("100001"));
    form.actUp->trigger(); // disabled for an account set: nothing moves
    QCOMPARE(tree.rootNode(0)->Text, QStringLiteral("A"));
    form.tree->SetSelected(findNode(tree, "B"));
    form.actUp->trigger();
    QCOMPARE(tree.rootNode(0)->Text, QStringLiteral("B"));
    // Deleting asks first; only OK deletes.
    MsgBoxScript boxes;
    // Only the first question gets a scripted answer. The second is left to the script's default,
    // which lets the deletion go ahead, so the same text is expected twice.
    boxes.addAnswer(MsgBox::IdCancel);
    form.actDelete->trigger();
    QCOMPARE(tree.rootNode(0)->Text, QStringLiteral("B"));
    form.actDelete->trigger();
    QCOMPARE(boxes.texts(),
             QStringList(2, QStringLiteral("删除分类“B”吗？其中的账套不会删除。|提示|289")));
    QCOMPARE(form.tree->Selected()->Text, QStringLiteral("A")); // the next sibling
    QCOMPARE(tree.rootNode(0)->Text, QStringLiteral("A"));
}

void tst_AccountSetDialogs::partialTickReadsAsPartial()
{
    // A category whose members differ shows a filled square, not a tick of another grey.
    TpzCheckTreeView view;
    const QImage ticked = view.StateImages().at(csChecked).toImage();
    const QImage partial = view.StateImages().at(csGrayed).toImage();
    const QImage empty = view.StateImages().at(csUnchecked).toImage();
    // These points lie in the corners of the box, where only the filled square paints. Tick and
    // empty box are both white there, so the partial state is told apart by shape and not just by
    // shade.
    for (const QPoint corner : {QPoint(3, 3), QPoint(9, 9), QPoint(3, 9)}) {
        QCOMPARE(partial.pixelColor(corner), QColor(0x50, 0x50, 0x50));
        QCOMPARE(ticked.pixelColor(corner), QColor(Qt::white));
        QCOMPARE(empty.pixelColor(corner), QColor(Qt::white));
    }
}

void tst_AccountSetDialogs::toolBarShowsEveryAction()
{
    // The dialog has a fixed size: a button the tool bar cannot fit goes behind its overflow
    // arrow, out of the user's sight.
    ScriptedBusinessService service;
    scriptOpen(service, {"A"}, {{"103"}}, {});
    TDefaultSelFundForm_Pub form(windowScope());
    form.FormOpen(nullptr);
    form.show();
    // Button visibility and geometry mean something only once the window is on screen and its
    // layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (QAction *action : form.ToolBar1->actions()) {
        if (action->isSeparator())
            continue;
        QWidget *button = form.ToolBar1->widgetForAction(action);
        QVERIFY2(button && button->isVisible(), qPrintable(action->text()));
        QVERIFY2(form.ToolBar1->rect().contains(button->geometry()), qPrintable(action->text()));
        // A button's geometry is relative to the tool bar, so it is mapped into the dialog's
        // coordinates before being compared with the dialog's own rectangle.
        const QRect inDialog(button->mapTo(&form, QPoint(0, 0)), button->size());
        QVERIFY2(form.rect().contains(inDialog), qPrintable(action->text()));
        // The button shows the whole caption ("移至..." with its dots) and has room for it.
        auto *tool = qobject_cast<QToolButton *>(button);
        QVERIFY(tool);
        // By default Qt takes a tool button's caption from the action's icon text, which drops
        // trailing dots, so comparing with the full action text notices a shortened caption.
        QCOMPARE(tool->text(), action->text());
        QVERIFY2(tool->width() >= tool->sizeHint().width(), qPrintable(action->text()));
    }
}

void tst_AccountSetDialogs::renameToAnotherCaptionRefused()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptOpen(service, {"A,B"}, {{"103"}, {"104"}}, {});
    TDefaultSelFundForm_Pub form(windowScope());
    form.FormOpen(nullptr);
    TPortTreeModel &tree = *form.tree->Tree();
    const QModelIndex b = tree.indexOf(findNode(tree, "B"));
    // setData returns true even though the name is refused, so the return value does not tell
    // whether the caption changed. The caption itself and the message box do.
    QVERIFY(tree.setData(b, QStringLiteral("A"), Qt::EditRole));
    QCOMPARE(b.data().toString(), QStringLiteral("B"));
    // The user is told why the name stays.
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("已有名为“A”的分类，分类名称仍为“B”。|提示|64")});
    boxes.clear();
    QVERIFY(tree.setData(b, QString(), Qt::EditRole)); // an empty caption is accepted
    QCOMPARE(b.data().toString(), QString());
    QVERIFY(!(tree.flags(tree.indexOf(findNode(tree, "乙"))) & Qt::ItemIsEditable));
    QVERIFY(boxes.boxes().isEmpty());
    // The menu's rename item is enabled only on a category.
    form.tree->SetSelected(findNode(tree, "乙"));
    // The menu is never popped up here, so the signal is emitted by hand to run the handler that
    // sets the state of its items.
    emit form.PopupMenu1->aboutToShow();
    QVERIFY(!form.N8->isEnabled());
    form.tree->SetSelected(findNode(tree, "A"));
    emit form.PopupMenu1->aboutToShow();
    QVERIFY(form.N8->isEnabled());
}

void tst_AccountSetDialogs::addCategoryThroughDialog()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptOpen(service, {"A"}, {{"103"}}, {});
    TDefaultSelFundForm_Pub form(windowScope());
    form.FormOpen(nullptr);
    bool opened = false;
    // A failed QCOMPARE inside the step returns from the lambda only, after which whenOpen cancels
    // the dialog. The opened flag guards against the other silent case, where no matching dialog
    // came up and the step never ran.
    whenOpen<TDefaultSelFund_EdtFormPub>(
        [](TDefaultSelFund_EdtFormPub *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新增账套分类"));
            dialog->edtFlmc->setText(QStringLiteral("  新 "));
            TPortTreeModel &offered = *dialog->tree->Tree();
            dialog->tree->ToggleNode(findNode(offered, "乙"));
            dialog->tree->ToggleNode(findNode(offered, "丁"));
            QCOMPARE(dialog->CheckBox_AllPort->checkState(), Qt::PartiallyChecked);
            dialog->BitBtn1->click();
        },
        &opened);
    form.actAdd->trigger();
    QVERIFY(opened);
    // The new category goes after the existing ones and before the complete tree, with its name
    // trimmed. Its members 乙 and 丁 are copies, so both also remain in their old places, and the
    // ticks made in the category dialog do not carry over.
    QCOMPARE(outline(*form.tree->Tree()),
             QStringList({"A=1", "  丙=1", "新=1", "  乙=1", "  丁=1", "权益=1", "  甲=1",
                          "    甲A=1", "  乙=1", "丙=1", "丁=1"}));
    QVERIFY(boxes.boxes().isEmpty());

    // Editing offers the tree with the members ticked; the name cannot change.
    form.tree->SetSelected(findNode(*form.tree->Tree(), "新"));
    whenOpen<TDefaultSelFund_EdtFormPub>([](TDefaultSelFund_EdtFormPub *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("修改账套分类"));
        QVERIFY(!dialog->edtFlmc->isEnabled());
        // The offered tree holds account sets only, without the categories. 乙 and 丁 are ticked
        // because they are the members of 新.
        QCOMPARE(outline(*dialog->tree->Tree()),
                 QStringList({"权益=1", "  甲=1", "    甲A=1", "  乙=2", "丙=1", "丁=2"}));
        dialog->tree->ToggleNode(findNode(*dialog->tree->Tree(), "丁"));
        dialog->BitBtn1->click();
    });
    form.actEdit->trigger();
    // Unticking 丁 and confirming leaves 乙 as the only member of 新, which is root node 1.
    QCOMPARE(form.tree->Tree()->rootNode(1)->childCount(), 1);
}

void tst_AccountSetDialogs::categoryDialogChecks_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("message"); // empty: closes with OK
    // Three blanks count as no name, because the name is trimmed before it is checked.
    QTest::newRow("no name") << true << "   " << true << "请输入分类名称";
    QTest::newRow("nothing ticked") << true << "新" << false << "请选择归入分类的账套";
    QTest::newRow("existing name ignoring Latin case and blanks")
        << true << " bond " << true << "该分类名称已经存在，请录入新的分类名称";
    // Only a whole name counts as a duplicate: "Bonds" passes although "Bond" exists, while " bond
    // " in the row above does not.
    QTest::newRow("a new name") << true << "Bonds" << true << "";
    QTest::newRow("editing makes no duplicate check") << false << "Bond" << true << "";
}

void tst_AccountSetDialogs::categoryDialogChecks()
{
    QFETCH(bool, adding);
    QFETCH(QString, name);
    QFETCH(bool, tick);
    QFETCH(QString, message);
    MsgBoxScript boxes;
    TPortTreeModel source;
    // In each row the indent gives the depth, followed by kind, id and caption. C marks a
    // category, whose id is -1.
    buildTree(source, {"C:-1:Bond", "  1:103:丙", "1:101:甲", "1:102:乙"});
    bool accepted = false;
    whenOpen<TDefaultSelFund_EdtFormPub>([&](TDefaultSelFund_EdtFormPub *dialog) {
        dialog->edtFlmc->setText(name);
        if (tick)
            dialog->tree->ToggleNode(findNode(*dialog->tree->Tree(), "甲"));
        else
            ApplySelectAll(*dialog->tree->Tree(), false);
        dialog->BitBtn1->click();
        // Read inside the step, while the dialog still exists. A refused OK leaves it open, so the
        // result is not Accepted and whenOpen cancels it afterwards.
        accepted = dialog->result() == QDialog::Accepted;
    });
    QString outName;
    // The given list starts with a comma and names 丙. When adding, the result is plain "101", so
    // the ids passed in are replaced and not merged with the new ticks.
    QString ids = QStringLiteral(",103");
    const bool ok = adding ? AddCategory(source, true, outName, ids, nullptr)
                           : EditCategory(source, QStringLiteral("Bond"), true, ids, nullptr);
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(accepted, message.isEmpty());
    QCOMPARE(boxes.texts(),
             message.isEmpty() ? QStringList() : QStringList{message + QStringLiteral("|提示|64")});
    if (ok && adding) {
        QCOMPARE(outName, name.trimmed());
        QCOMPARE(ids, QStringLiteral("101"));
    }
    if (!ok && !adding)
        QCOMPARE(ids, QStringLiteral(",103")); // cancel keeps the given ids
}

void tst_AccountSetDialogs::chooseTarget()
{
    MsgBoxScript boxes;
    TPortTreeModel source;
    buildTree(source, {"C:-1:A", "  1:103:丙=2", "C:-1:B", "1:101:甲"});
    whenOpen<TDefaultSelFund_EdtFormPub>([](TDefaultSelFund_EdtFormPub *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("将勾选账套移至其它分类或移出分类"));
        QVERIFY(dialog->pnNew->isHidden());
        // The two entries are the one for leaving the category and B. Category A already holds the
        // ticked 丙 and is not offered as a target.
        QCOMPARE(dialog->list->count(), 2);
        QCOMPARE(dialog->list->item(0)->text(), kOutOfCategory);
        dialog->list->setCurrentRow(-1);
        dialog->list->clearSelection();
        dialog->BitBtn1->click(); // no item chosen
        // OK without a chosen entry only shows the message. The dialog stays open, and the second
        // click can then succeed with B at row 1.
        QVERIFY(dialog->isVisible());
        dialog->list->setCurrentRow(1);
        dialog->BitBtn1->click();
    });
    QString name;
    QVERIFY(ChooseTargetCategory(source, name, nullptr));
    QCOMPARE(name, QStringLiteral("B"));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请选择分类|提示|64")});
}

void tst_AccountSetDialogs::menuWithoutCategories()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(kGet, 0, storedValues({}));
    QMenu menu;
    menu.addAction(QStringLiteral("设计时的项")); // the menu's own items go too
    TPopupListObject popup(QStringLiteral("ckyw_1"), true);
    popup.AttachMenu(&menu);
    QCOMPARE(menuTexts(menu), QStringList{QStringLiteral("账套分类|0")});
    QCOMPARE(parseRequest(service.calls().at(0).params).attributes,
             RequestAttributes({{"module", "ckyw_1"}, {"key", "GroupOrder"}}));
    // The settings file is not read by the menu.
    QVERIFY(boxes.boxes().isEmpty());
    // Without a menu given or remembered nothing happens.
    TPopupListObject idle(QStringLiteral("ckyw_1"), true);
    // Clears the read made by the first menu, so that the empty log below speaks for the idle
    // object alone.
    service.clearCalls();
    idle.AttachMenu(nullptr);
    QVERIFY(service.calls().isEmpty());
}

void tst_AccountSetDialogs::menuTrimsNames()
{
    ScriptedBusinessService service;
    service.addAnswer(kGet, 0, storedValues({"\" 债券 \",货币"}));
    QMenu menu;
    TPopupListObject popup(QStringLiteral("ckyw_1"), true);
    QStringList selected;
    popup.OnSelect = [&](QString &ids) { selected << ids; };
    popup.AttachMenu(&menu);
    QCOMPARE(menuTexts(menu), QStringList({"账套分类|0", "债券|债券", "货币|货币"}));
    // Choosing reads the trimmed name, which has no record: an empty selection.
    service.addAnswer(kGet, 0, storedValues({}));
    // Queued in the order of the two clicks. The second answer has two stored values, "101,102"
    // and "103", which are joined into the single selection "101,102,103".
    service.addAnswer(kGet, 0, storedValues({"101,102", "103"}));
    service.clearCalls();
    // Item 0 opens the settings, so the categories start at index 1.
    menu.actions().at(1)->trigger();
    menu.actions().at(2)->trigger();
    QCOMPARE(selected, QStringList({"", "101,102,103"}));
    QCOMPARE(parseRequest(service.calls().at(0).params).attributes.at(1).second,
             QStringLiteral("债券"));
    // A failed read also gives an empty selection, after the store's message.
    MsgBoxScript boxes;
    service.addAnswer(kGet, -1, {}, QStringLiteral("连接中断"));
    menu.actions().at(2)->trigger();
    QCOMPARE(selected.last(), QString());
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("连接中断|获取默认设置账套|48")});
}

// A second picker's menu created later reads and writes its own module's defaults; the first
// keeps asking for its own.
void tst_AccountSetDialogs::twoMenusKeepTheirOwnModules()
{
    ScriptedBusinessService service;
    // One default answer serves both kinds of read: it gives each menu a single category 甲 and
    // later stands in for that category's members.
    service.setDefaultAnswer(kGet, 0, storedValues({"甲"}));
    QMenu firstMenu;
    QMenu secondMenu;
    TPopupListObject first(QStringLiteral("ckyw_1"), true);
    first.AttachMenu(&firstMenu);
    TPopupListObject second(QStringLiteral("other_2"), false);
    second.AttachMenu(&secondMenu);
    QCOMPARE(first.Scope().copyMode, true);
    QCOMPARE(second.Scope().copyMode, false);
    service.clearCalls();
    firstMenu.actions().at(1)->trigger();
    secondMenu.actions().at(1)->trigger();
    // Each click makes one read of its own, so the call index matches the click order and the
    // module can be checked for each menu.
    QCOMPARE(service.calls().size(), 2);
    QCOMPARE(parseRequest(service.calls().at(0).params).attributes.at(0),
             std::make_pair(QStringLiteral("module"), QStringLiteral("ckyw_1")));
    QCOMPARE(parseRequest(service.calls().at(1).params).attributes.at(0),
             std::make_pair(QStringLiteral("module"), QStringLiteral("other_2")));
}

void tst_AccountSetDialogs::menuWithPicker()
{
    ScriptedBusinessService service;
    service.setDefaultAnswer(kGet, 0, storedValues({"A"}));
    service.setDefaultAnswer(QStringLiteral("Book_List"), 0, QString());
    QMenu menu;
    TpzComboBook picker;
    picker.SetMultiSelect(true);
    TPopupListObject popup(QStringLiteral("ckyw_1"), true);
    popup.AttachPicker(&menu, &picker);
    QCOMPARE(menuTexts(menu), QStringList({"单选|0", "多选|0", "账套分类|0", "A|A"}));
    // Neither mode item starts out checked, even though the picker is already set to multiple
    // selection. The check mark appears once an item is chosen.
    QVERIFY(!menu.actions().at(0)->isChecked() && !menu.actions().at(1)->isChecked());
    menu.actions().at(0)->trigger();
    QVERIFY(!picker.MultiSelect());
    QVERIFY(menu.actions().at(0)->isChecked());
    menu.actions().at(1)->trigger();
    QVERIFY(picker.MultiSelect());
    popup.RebuildMenu(); // with the picker remembered: the picker's items again
    // A rebuild replaces the items and does not append to them: two modes, the settings item and
    // category A still make four.
    QCOMPARE(menu.actions().size(), 4);
}

void tst_AccountSetDialogs::settingsFromMenu()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    answerWrites(service);
    // Queued ahead of the dialog's answers because the menu reads "GroupOrder" as soon as it is
    // attached, from the same queue.
    service.addAnswer(kGet, 0, storedValues({"A"})); // the menu
    QMenu menu;
    TPopupListObject popup(QStringLiteral("ckyw_1"), true);
    popup.ApplyOnSave = true;
    QStringList selected;
    popup.OnSelect = [&](QString &ids) { selected << ids; };
    popup.AttachMenu(&menu);

    // Cancelled: nothing written, the picker and the menu as they were.
    scriptOpen(service, {"A"}, {{"103"}}, {"103"});
    service.clearCalls();
    whenOpen<TDefaultSelFundForm_Pub>(
        [](TDefaultSelFundForm_Pub *form) { form->BitBtn2->click(); });
    menu.actions().at(0)->trigger();
    QVERIFY(selected.isEmpty());
    QCOMPARE(writes(service), QStringList());
    QCOMPARE(menuTexts(menu), QStringList({"账套分类|0", "A|A"}));

    // Saved with nothing ticked: an empty selection, and the menu shows the categories saved.
    scriptOpen(service, {"A"}, {{"103"}}, {"103"});
    whenOpen<TDefaultSelFundForm_Pub>([](TDefaultSelFundForm_Pub *form) {
        ApplySelectAll(*form->tree->Tree(), false);
        // Called directly on the tree, this deletes the category without the question that the
        // delete action asks, so no box is expected at the end.
        DeleteCategoryNode(*form->tree->Tree(), form->tree->Tree()->rootNode(0), true);
        form->BitBtn1->click();
    });
    // Must come after the answers for opening the dialog, since the menu is rebuilt only once the
    // save is done. Queued earlier, it would be taken for one of the dialog's own reads.
    service.addAnswer(kGet, 0, storedValues({""})); // the rebuilt menu reads "GroupOrder"
    QVERIFY(popup.ShowSettings());
    // One entry holding an empty string means that OnSelect ran once with nothing selected, unlike
    // the cancelled case above, where it did not run.
    QCOMPARE(selected, QStringList{QString()});
    QCOMPARE(menuTexts(menu), QStringList({"账套分类|0"}));
    QVERIFY(boxes.boxes().isEmpty());
}

// With the widgets module in use this creates a QApplication, which the dialogs need and which
// whenOpen uses as the context of its timer. The moc output is included afterwards because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_AccountSetDialogs)
#include "tst_accountsetdialogs.moc"
