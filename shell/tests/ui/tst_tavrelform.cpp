/*
 * Drives a real TpzTavrelForm window through Qt Test and checks what it shows, asks of the service
 * and stores. Before a test builds its window on the stack, init() lays out a clean INI path, a
 * scripted service and scripted message boxes; the window reads its verification parameter while
 * it is constructed, so an answer that differs from the defaults has to be queued first. The tests
 * then reach into the window through FormParts, object names and the navigation panel, and act by
 * mouse, keyboard, posted events or direct calls. Tests of the tree use BuildNavigation() for the
 * real leaves, or add leaves whose factories belong to FrameLog, which counts how often frames are
 * made and refreshed.
 */
#include "framework/ui/recordlistframe.h"
#include "framework/ui/tbaselistframe.h"
#include "framework/ui/tbatchprogressdialog.h"
#include "framework/ui/timagelist.h"
#include "platform/core/business.h"
#include "platform/core/inifile.h"
#include "platform/core/selectbookevent.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcombobox.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "platform/ui/trepactions.h"
#include "shell/tests/ui/formparts.h"
#include "shell/ui/tnavigationpanel.h"
#include "shell/ui/tpztavrelform.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// Caption of the first group in the tree. It doubles as the path that puts a leaf under that
// group, so tests can find the existing group again by passing it.
const QString kRoot = QStringLiteral("虚拟净值及外部交易数据维护");
// INI section under which SelectOption is kept. The tests read and write the file directly with
// this name, so it has to match the section given to RegisterFormClassModuleInfo.
const QString kSection = QStringLiteral("pzTavrelForm");

// Turns a plain tree item into the panel's node type, which carries YwlbID, FrameFactory and
// ListFrame.
TYwlbNode *node(QTreeWidgetItem *item)
{
    return TYwlbNode::from(item);
}

/** The window's navigation panel: the tree's nodes and the leaves' frames. */
TNavigationPanel *navigationOf(const TpzTavrelForm &form)
{
    // The search is by type alone and goes through all descendants, so it relies on the window
    // holding one such panel. The form keeps ownership of the result.
    return form.findChild<TNavigationPanel *>();
}

// No parameter of this service is delivered enciphered.
const QString kNoEncryptedParams = QStringLiteral(
    R"(<xml xmlns:s="uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882" )"
    R"(xmlns:dt="uuid:C2F41010-65B3-11d1-A29F-00AA00C14882" )"
    R"(xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema">)"
    R"(<s:Schema id="RowsetSchema"><s:ElementType name="row" content="eltOnly">)"
    R"(<s:AttributeType name="VC_CSDM" rs:number="1"><s:datatype dt:type="string"/>)"
    R"(</s:AttributeType><s:AttributeType name="L_JMFS" rs:number="2">)"
    R"(<s:datatype dt:type="int"/></s:AttributeType></s:ElementType></s:Schema>)"
    R"(<rs:data/></xml>)");

} // namespace

// Fixture shared by the tests. Qt Test runs init() and cleanup() round every test function and
// also round every data row, so rows do not see each other's service calls or boxes.
class tst_TavrelForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void verificationSwitch_data();
    void verificationSwitch();
    void defaultDateRange();

    void components_data();
    void components();
    void toolBarOrder();
    void filterChoices_data();
    void filterChoices();
    void selectModeMenu();
    void printAndExportActions();

    void treeEmptyUntilBuilt();
    void buildNavigation();
    void groupCannotBeSelected();
    void treeDoesNotCollapse();
    void groupsByPath();
    void leafWithoutFactoryIsNotAdded();

    void framesCreatedOnce();
    void leafWithoutFrame();
    void buttonsFollowTheirActions();
    void selectBookMessage_data();
    void selectBookMessage();
    void selectBookMessagePosted();

    void selectOptionSurvivesRestart_data();
    void selectOptionSurvivesRestart();
    void selectOptionUnknownWindow();
    void closingDuringABatchAsks();

private:
    QString iniFile() const { return m_dir.filePath(QStringLiteral("host.ini")); }
    // Lives as long as the test object, not one test, which is why init() has to delete the INI
    // file itself.
    QTemporaryDir m_dir;
    // Replaced in init() and destroyed in cleanup(). The windows are locals of the test functions,
    // so they are gone before it is.
    std::unique_ptr<ScriptedBusinessService> m_service;
    // Answers message boxes from a queue and records their text, caption and flags, so no test
    // stops at a modal box.
    std::unique_ptr<MsgBoxScript> m_boxes;
};

void tst_TavrelForm::init()
{
    // A failed check in init() makes Qt Test skip the test function, so nothing runs without a
    // place for the INI file.
    QVERIFY(m_dir.isValid());
    // Without this, a SelectOption stored by one row would still be there for the next and change
    // the mode its window starts in.
    QFile::remove(iniFile());
    SetIniFilename(iniFile());
    m_boxes = std::make_unique<MsgBoxScript>();
    m_service = std::make_unique<ScriptedBusinessService>();
    // A default answer serves calls for which nothing was queued; an answer given later with
    // addAnswer goes ahead of it.
    m_service->setDefaultAnswer(QStringLiteral("Get_SysParam_Encrypt"), 0, kNoEncryptedParams);
    // "0" leaves verification off. A test that needs it on queues "1" before it builds the window.
    m_service->setDefaultAnswer(QStringLiteral("Get_SysParam"), 0, QStringLiteral("0"));
    // The time is close to midnight, so rounding up to a whole day would give 6 March and fail
    // defaultDateRange.
    m_service->setDefaultAnswer(QStringLiteral("Get_DatabaseDate"), 0,
                                QStringLiteral("2024-03-05T23:30:00"));
    // This failure must stay silent while a window is built: verificationSwitch allows no message
    // box at all in its first three rows.
    m_service->setDefaultAnswer(QStringLiteral("Book_List"), -1, QString(),
                                QStringLiteral("没有账套"));
    // Nobody keeps records in this service: the maker filter offers only "无".
    m_service->setDefaultAnswer(QStringLiteral("SysMngUserList_AJS"), 0, QString());
    // The category menu beside the picker: no categories stored.
    m_service->setDefaultAnswer(QStringLiteral("UserDefaultGet"), 0, QString());
}

void tst_TavrelForm::cleanup()
{
    m_service.reset();
    m_boxes.reset();
    // Undoes the registration made by selectOptionSurvivesRestart even if that test stopped
    // halfway. Otherwise selectOptionUnknownWindow would meet a window the host does know.
    UnregisterFormClassModuleInfo(QStringLiteral("TpzTavrelForm"));
    SetIniFilename(QString());
}

// The first two columns are what the service returns. The text in "box" is both the error the
// service gives and the text expected in the message box; an empty one means no box may appear.
void tst_TavrelForm::verificationSwitch_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("box");
    QTest::newRow("on") << 0 << QStringLiteral("1") << true << QString();
    QTest::newRow("off") << 0 << QStringLiteral("0") << false << QString();
    // A trailing blank is enough to keep verification off: the value is compared as it stands,
    // without trimming.
    QTest::newRow("other text") << 0 << QStringLiteral("1 ") << false << QString();
    QTest::newRow("call fails") << -1 << QString() << false << QStringLiteral("参数表不可用");
}

void tst_TavrelForm::verificationSwitch()
{
    QFETCH(int, code);
    QFETCH(QString, value);
    QFETCH(bool, verify);
    QFETCH(QString, box);
    // Queued before the window exists, because the call is made during construction. Queued later,
    // it would leave the window with the default "0".
    m_service->addAnswer(QStringLiteral("Get_SysParam"), code, value, box);
    TpzTavrelForm form;
    QCOMPARE(form.VerifyEnabled(), verify);
    // The same switch has to be readable by name through Qt's property system, not only through
    // the C++ getter.
    QCOMPARE(form.property("VerifyEnabled").toBool(), verify);
    const auto calls = m_service->callsOf(QStringLiteral("Get_SysParam"));
    // The parameter is asked for once per window. Get_SysParam_Encrypt is a different name and is
    // not counted here.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().params,
             QStringLiteral(R"(<Param FundID="0" Param="FHSZ_XNJZSJWHSFFH"/>)"));
    // A failure is shown and the window is still made.
    QCOMPARE(m_boxes->boxes().size(), box.isEmpty() ? 0 : 1);
    // Only the failing row has a box to look at; first() on an empty list is not allowed.
    if (!box.isEmpty()) {
        QCOMPARE(m_boxes->boxes().first().text, box);
        QCOMPARE(m_boxes->boxes().first().caption, QStringLiteral("获取参数"));
        QCOMPARE(m_boxes->boxes().first().flags, 48);
    }
}

void tst_TavrelForm::defaultDateRange()
{
    // The business date is the database's day, whatever its time.
    TpzTavrelForm form;
    const FormParts parts(form);
    QCOMPARE(parts.begindate->GetDate(), QDate(2024, 3, 5));
    QCOMPARE(parts.enddate->GetDate(), QDate(2024, 3, 5));
    // Only that the service was asked at all is fixed here, not how often, so the date may be
    // fetched more than once.
    QVERIFY(!m_service->callsOf(QStringLiteral("Get_DatabaseDate")).isEmpty());
}

// Pairs object names with exact class names. Other code finds these children by name, so renaming
// one, or changing its class, has to be matched here.
void tst_TavrelForm::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("className");
    const QList<std::pair<const char *, const char *>> rows = {
        {"ToolBar1", "QToolBar"},
        {"Panel1", "QFrame"},
        {"Panel2", "QFrame"},
        {"Panel3", "QFrame"},
        {"Label1", "QLabel"},
        {"tvYwlb", "QTreeWidget"},
        {"ImageList", "TImageList"},
        {"ilTreeView", "TImageList"},
        {"PopupMenu1", "QMenu"},
        {"pm1", "QMenu"},
        {"N_SingleSelect", "QAction"},
        {"N_MultiSelect", "QAction"},
        {"Label2", "QLabel"},
        {"btnSelect", "QToolButton"},
        {"Label3", "QLabel"},
        {"Label4", "QLabel"},
        {"lblQrzt", "QLabel"},
        {"cbbQrzt", "TpzComboBoxValue"},
        {"cbbwb", "TpzComboBoxValue"},
        {"edtwb", "QLineEdit"},
        {"cbbzq", "TpzComboBoxValue"},
        {"edtzq", "QLineEdit"},
        {"lbl_XGR", "QLabel"},
        {"chk_XGR", "TpzCheckComboBox"},
        {"cb_ztbh", "TpzComboBook"},
        {"begindate", "TpzfDateTimePicker"},
        {"enddate", "TpzfDateTimePicker"},
    };
    for (const auto &[name, className] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << QByteArray(className);
}

void tst_TavrelForm::components()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, className);
    TpzTavrelForm form;
    // Searching as QObject finds widgets, actions, menus and image lists alike. Requiring exactly
    // one match catches a name used twice as well as a missing one.
    const QList<QObject *> found = form.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // className() names the most derived class that has Q_OBJECT, so replacing a control by a
    // subclass with its own Q_OBJECT fails the row even though a cast would still succeed.
    QCOMPARE(QByteArray(found.first()->metaObject()->className()), className);
}

void tst_TavrelForm::toolBarOrder()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("pzTavrelForm"));
    QCOMPARE(form.size(), QSize(1406, 588));
    QCOMPARE(form.GetNavigationPanel(), parts.Panel1);
    QCOMPARE(parts.Panel1->width(), 169);
    QCOMPARE(parts.Label1->text(), QStringLiteral("【虚拟净值及外部交易数据】"));
    QVERIFY(parts.tvYwlb->parentWidget() == parts.Panel1);

    // Buttons left to right, "|" for a separator.
    QStringList order;
    // Flattens the bar into one string, such as "BtnOpen=查看 btnVerify=复核 | btnAdd=确认", so a button
    // moved, renamed or relabelled, or a lost separator, shows up in a single comparison.
    for (QAction *action : parts.ToolBar1->actions()) {
        if (action->isSeparator()) {
            order << QStringLiteral("|");
            continue;
        }
        // The bar holds actions, and the button is the widget that stands for one of them. The
        // cast gives null for any other kind of widget, which the next check reports.
        auto button = qobject_cast<QToolButton *>(parts.ToolBar1->widgetForAction(action));
        QVERIFY(button);
        QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
        QVERIFY(button->width() >= 31 && button->height() >= 35);
        order << button->objectName() + u'=' + button->text();
    }
    QCOMPARE(order.join(u' '),
             QStringLiteral("BtnOpen=查看 btnVerify=复核 | btnAdd=确认 btnEdit=编辑 btnDel=删除 "
                            "btnUndo=撤销 btnHistory=历史 | btnRefresh=刷新 btnFind=查找 "
                            "btnSelectOption=单选 | btnImport=导入 btnExcel=导出 btnPrint=打印 | "
                            "btnClose=关闭"));
    // The mode menu hangs on this button, so the two items checked in selectModeMenu are reached
    // from the bar.
    QCOMPARE(parts.btnSelectOption->menu(), parts.PopupMenu1);

    // The tree's icons are drawn in their list's size.
    for (int index : {1, 2, 3})
        QVERIFY(!parts.ilTreeView->Icon(index).isNull());
    QCOMPARE(parts.ilTreeView->Size(), 20);
    QCOMPARE(parts.ImageList->Size(), 16);
}

// The two lists run in parallel: the entry at one position shows its item text and yields the
// value at the same position. For cbbQrzt, choosing "未确认" (position 1) gives "1".
void tst_TavrelForm::filterChoices_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("cbbQrzt") << "cbbQrzt" << QStringList{"全部", "未确认", "确认成功", "弃用"}
                             << QStringList{"0", "1", "2", "3"};
    QTest::newRow("cbbwb") << "cbbwb"
                           << QStringList{"外部基金账号", "外部客户名称", "外部基金代码",
                                          "外部基金名称"}
                           << QStringList{"VC_WBJJZH", "VC_WBKHMC", "VC_WBJJDM", "VC_WBJJMC"};
    QTest::newRow("cbbzq") << "cbbzq" << QStringList{"证券代码", "证券名称"}
                           << QStringList{"VC_ZQDM", "VC_ZQJC"};
}

void tst_TavrelForm::filterChoices()
{
    QFETCH(QString, combo);
    QFETCH(QStringList, items);
    QFETCH(QStringList, values);
    TpzTavrelForm form;
    const FormParts parts(form);
    auto box = form.findChild<TpzComboBoxValue *>(combo);
    QVERIFY(box);
    QCOMPARE(box->Items(), items);
    QCOMPARE(box->Values(), values);
    // A new window starts on the first entry, so cbbQrzt yields "0" and cbbzq yields "VC_ZQDM"
    // before the user touches anything.
    QCOMPARE(box->Value(), values.first());
    QCOMPARE(parts.edtwb->maxLength(), 200);
    QCOMPARE(parts.edtzq->maxLength(), 200);
    QCOMPARE(parts.Label3->text(), QStringLiteral("行情日期"));
}

void tst_TavrelForm::selectModeMenu()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    // Compares the whole list, so an extra item or a swapped order fails as well.
    QCOMPARE(parts.PopupMenu1->actions(),
             (QList<QAction *>{parts.N_SingleSelect, parts.N_MultiSelect}));
    QCOMPARE(parts.N_SingleSelect->text(), QStringLiteral("单选"));
    QCOMPARE(parts.N_MultiSelect->text(), QStringLiteral("多选"));
    QCOMPARE(parts.N_MultiSelect->toolTip(), QStringLiteral("多选模式，支持批量删除、撤销、复核"));
    // Single select is the start value here because init() removed the INI file and no module is
    // registered for the window.
    QVERIFY(parts.N_SingleSelect->isChecked());
    // Radio items: ticking one unticks the other.
    parts.N_MultiSelect->trigger();
    QVERIFY(parts.N_MultiSelect->isChecked());
    QVERIFY(!parts.N_SingleSelect->isChecked());
}

void tst_TavrelForm::printAndExportActions()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    TRepPrintAction *print = form.findChild<TRepPrintAction *>(QStringLiteral("actReportPrint"));
    TRepExportExcel *excel = form.findChild<TRepExportExcel *>(QStringLiteral("actExportExcel"));
    QVERIFY(print);
    QVERIFY(excel);
    // Both actions are children of the window, so they are destroyed with it and nobody else may
    // delete them.
    QCOMPARE(print->parent(), &form);
    QCOMPARE(excel->parent(), &form);
    QCOMPARE(print->text(), QStringLiteral("打印"));
    QCOMPARE(print->Hint(), QStringLiteral("打印|打印预览"));
    QCOMPARE(print->ImageIndex(), 0);
    QCOMPARE(print->PrintOptions(), TRepPrintAction::Options(TRepPrintAction::FitToPageWidth));
    QCOMPARE(excel->text(), QStringLiteral("导出"));
    QCOMPARE(excel->Hint(), QStringLiteral("导出|导出到Excel文件"));
    QCOMPARE(excel->ImageIndex(), 22);
    QCOMPARE(excel->ExportOptions(), TRepExportExcel::ExportTitle | TRepExportExcel::AutoFilter);
    // As its default action, the action supplies the button's text, icon and enabled state and is
    // triggered by a click; the export button works the same way.
    QCOMPARE(parts.btnPrint->defaultAction(), print);
    QCOMPARE(parts.btnExcel->defaultAction(), excel);
    // Nothing to print or export until a list is in front.
    QCOMPARE(print->Target(), nullptr);
    QCOMPARE(excel->Target(), nullptr);
}

// Constructing the window does not fill the tree. The tests that add leaves of their own depend on
// this, since leaves already present would change their counts.
void tst_TavrelForm::treeEmptyUntilBuilt()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    QCOMPARE(parts.tvYwlb->topLevelItemCount(), 0);
    QVERIFY(!parts.tvYwlb->currentItem());
}

void tst_TavrelForm::buildNavigation()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    // Attached before the tree is built so that it sees the inserts and removals as they happen; a
    // wrong model signal then becomes a test failure.
    QAbstractItemModelTester tester(parts.tvYwlb->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Building twice gives the same tree, not two.
    for (int round = 0; round < 2; ++round) {
        form.BuildNavigation();
        QCOMPARE(parts.tvYwlb->topLevelItemCount(), 1);
        TYwlbNode *group = node(parts.tvYwlb->topLevelItem(0));
        QVERIFY(group);
        QCOMPARE(group->text(0), kRoot);
        // A group is told from a leaf by having number 0 and no factory; leaves carry both a
        // number and a factory.
        QCOMPARE(group->YwlbID, 0);
        QVERIFY(!group->FrameFactory);
        QCOMPARE(group->imageIndex(), 1);
        QCOMPARE(group->selectedIndex(), 1);
        QVERIFY(group->isExpanded());
        QCOMPARE(group->childCount(), 2);
        const QList<std::pair<QString, int>> leaves
            = {{QStringLiteral("虚拟净值"), 1001}, {QStringLiteral("外部交易流水"), 1002}};
        for (int i = 0; i < 2; ++i) {
            TYwlbNode *leaf = node(group->child(i));
            QVERIFY(leaf);
            QCOMPARE(leaf->text(0), leaves[i].first);
            QCOMPARE(leaf->YwlbID, leaves[i].second);
            QVERIFY(leaf->FrameFactory);
            QCOMPARE(leaf->imageIndex(), 2);
            // A leaf has a second icon for the selected state, 3 instead of 2, while a group uses
            // icon 1 for both.
            QCOMPARE(leaf->selectedIndex(), 3);
        }
        // Building ends with the first leaf chosen, and the second round shows that the choice is
        // made again on the rebuilt tree.
        QCOMPARE(parts.tvYwlb->currentItem(), group->child(0));
        QCOMPARE(parts.tvYwlb->selectedItems(), QList<QTreeWidgetItem *>{group->child(0)});
    }
}

void tst_TavrelForm::groupCannotBeSelected()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    // The rows need a laid-out, visible tree: visualItemRect() and the mouse clicks below work on
    // real positions.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.BuildNavigation();
    QTreeWidget *tree = parts.tvYwlb;
    QTreeWidgetItem *group = tree->topLevelItem(0);
    QTreeWidgetItem *nav = group->child(0);
    QTreeWidgetItem *trades = group->child(1);
    // Qt keeps the current item and the selection apart, so both are compared. Checking one alone
    // would miss a tree that highlights one row while the keyboard stands on another.
    auto currentIs = [&](QTreeWidgetItem *item) {
        return tree->currentItem() == item && tree->selectedItems() == QList{item};
    };

    // A click on the group, by mouse or by code, leaves the selection where it was.
    const QPoint groupPoint = tree->visualItemRect(group).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, groupPoint);
    QVERIFY(currentIs(nav));
    tree->setCurrentItem(group);
    QVERIFY(currentIs(nav));
    // Selecting an item directly changes the selection without passing through the current item,
    // so this is a separate route from the call above and has to be blocked separately.
    group->setSelected(true);
    QVERIFY(currentIs(nav));

    // Leaves are chosen by mouse and keyboard; moving up from the first leaf stops there.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(trades).center());
    QVERIFY(currentIs(trades));
    tree->setFocus();
    // The first Up moves from the second leaf to the first. The next one would land on the group,
    // and so would Home, which goes to the top row; both must leave the first leaf chosen.
    QTest::keyClick(tree, Qt::Key_Up);
    QVERIFY(currentIs(nav));
    QTest::keyClick(tree, Qt::Key_Up);
    QVERIFY(currentIs(nav));
    QTest::keyClick(tree, Qt::Key_Home);
    QVERIFY(currentIs(nav));

    // A click into the empty part of the tree keeps the chosen leaf.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(5, tree->viewport()->height() - 3));
    QVERIFY(currentIs(nav));
}

void tst_TavrelForm::treeDoesNotCollapse()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.BuildNavigation();
    QTreeWidget *tree = parts.tvYwlb;
    QTreeWidgetItem *group = tree->topLevelItem(0);

    // The ways to collapse are tried one after another, because each reaches the tree by its own
    // route: the item, the widget, the mouse, the keyboard, collapseAll() and the model index.
    group->setExpanded(false);
    QVERIFY(group->isExpanded());
    tree->collapseItem(group);
    QVERIFY(group->isExpanded());
    // By default a double click on a row with children toggles it, so without the window's own
    // rule the group would close here.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
    QVERIFY(group->isExpanded());
    tree->setFocus();
    // The current row is a leaf, where Left normally steps to the parent and Minus collapses the
    // current row. The check of the current item near the end shows that the group was not
    // entered.
    QTest::keyClick(tree, Qt::Key_Left);
    QTest::keyClick(tree, Qt::Key_Minus);
    QVERIFY(group->isExpanded());
    // Collapsing everything at once, as a host holding the panel may do.
    tree->collapseAll();
    QVERIFY(group->isExpanded());
    tree->collapse(tree->model()->index(0, 0));
    QVERIFY(group->isExpanded());
    QCOMPARE(tree->currentItem(), group->child(0));
    // A row inside a collapsed group has an empty rectangle, so this shows that the second leaf is
    // really displayed and not merely that the group reports itself expanded.
    QVERIFY(!tree->visualItemRect(group->child(1)).isEmpty());
}

void tst_TavrelForm::groupsByPath()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    form.BuildNavigation();
    // These leaves are never opened in this test, so a factory that makes no frame will do. It
    // still has to be there, because AddYwlbNode refuses a leaf without one.
    const TFrameFactory factory = [](QWidget *, int, const TGetParamsFunc &) {
        return static_cast<TBaseListFrame *>(nullptr);
    };

    // The existing group is found again; nested paths make nested groups, once.
    TYwlbNode *a = navigationOf(form)->AddYwlbNode(QStringLiteral(" 甲|乙 "), QStringLiteral("一"),
                                                   7, factory);
    // The path before this one had blanks at both ends and this one has none, yet both leaves land
    // in the same inner group: "|" separates the levels and the outer blanks do not count.
    TYwlbNode *b = navigationOf(form)->AddYwlbNode(QStringLiteral("甲|乙"), QStringLiteral("二"), 8,
                                                   factory);
    TYwlbNode *c = navigationOf(form)->AddYwlbNode(kRoot, QStringLiteral("三"), 9, factory);
    // With an empty path the leaf gets no group and stands at the top level.
    TYwlbNode *top = navigationOf(form)->AddYwlbNode(QString(), QStringLiteral("四"), 10, factory);
    // The three are the group made by BuildNavigation, the group 甲 and the leaf 四.
    QCOMPARE(parts.tvYwlb->topLevelItemCount(), 3);
    TYwlbNode *outer = node(parts.tvYwlb->topLevelItem(1));
    QCOMPARE(outer->text(0), QStringLiteral("甲"));
    QCOMPARE(outer->childCount(), 1);
    TYwlbNode *inner = node(outer->child(0));
    QCOMPARE(inner->text(0), QStringLiteral("乙"));
    QCOMPARE(a->parent(), inner);
    QCOMPARE(b->parent(), inner);
    QCOMPARE(inner->childCount(), 2);
    QCOMPARE(c->parent(), parts.tvYwlb->topLevelItem(0));
    // Two leaves come from BuildNavigation and the third is 三, so adding by the group's caption
    // did not create a second group of that name.
    QCOMPARE(parts.tvYwlb->topLevelItem(0)->childCount(), 3);
    QCOMPARE(top->parent(), nullptr);
    QCOMPARE(parts.tvYwlb->topLevelItem(2), top);

    // Under a parent only its children count; a caption missing there makes a new group at
    // its end.
    TYwlbNode *root = node(parts.tvYwlb->topLevelItem(0));
    QCOMPARE(navigationOf(form)->FindOrAddGroup(QStringLiteral("乙"), outer), inner);
    TYwlbNode *fresh = navigationOf(form)->FindOrAddGroup(QStringLiteral("乙"), root);
    QVERIFY(fresh != inner);
    // The new group goes behind the three leaves already there, so existing positions do not
    // shift.
    QCOMPARE(root->child(root->childCount() - 1), fresh);
    QCOMPARE(fresh->YwlbID, 0);
    QVERIFY(!fresh->FrameFactory);
    QCOMPARE(fresh->imageIndex(), 1);

    // Without a parent every node of the tree counts, the last in tree order first: the
    // group under 甲 comes after the one under the first group.
    QCOMPARE(navigationOf(form)->FindOrAddGroup(QStringLiteral("乙"), nullptr), inner);
    // "一" is a leaf, not a group. The search goes by caption alone, so a caller can get a leaf
    // back from FindOrAddGroup.
    QCOMPARE(navigationOf(form)->FindOrAddGroup(QStringLiteral("一"), nullptr), a);
    // Among a parent's children the last one with the caption wins, leaves included.
    TYwlbNode *leafNamedLikeGroup
        = navigationOf(form)->AddYwlbNode(QStringLiteral("甲"), QStringLiteral("乙"), 11, factory);
    // The path 甲 leads to the existing outer group, which now holds two children captioned 乙: the
    // group first and this leaf after it.
    QCOMPARE(leafNamedLikeGroup->parent(), outer);
    QCOMPARE(navigationOf(form)->FindOrAddGroup(QStringLiteral("乙"), outer), leafNamedLikeGroup);
    QCOMPARE(parts.tvYwlb->topLevelItemCount(), 3);
}

void tst_TavrelForm::leafWithoutFactoryIsNotAdded()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    QCOMPARE(navigationOf(form)->AddYwlbNode(QStringLiteral("甲"), QStringLiteral("一"), 7, {}),
             nullptr);
    // The refused leaf leaves no trace: the group 甲 from its path is not created either.
    QCOMPARE(parts.tvYwlb->topLevelItemCount(), 0);
}

namespace {

/** Leaves whose factories make real list frames and count what the window asks of them. */
struct FrameLog
{
    QList<int> created; // leaf numbers, one per factory call
    // Refresh count by frame. value() gives 0 for a frame that has not been refreshed.
    QHash<TBaseListFrame *, int> refreshes;

    // Hands out a factory that reports to this log. The factory and the refresh handler keep a
    // plain pointer to the log, so neither may run after it is gone. A wrong owner ends the run
    // through qFatal, since QVERIFY returns without a value and cannot be used in a function that
    // has to return a frame.
    TFrameFactory factory(QWidget *window)
    {
        return [this, window](QWidget *owner, int ywlbId, const TGetParamsFunc &) {
            created << ywlbId;
            auto frame = new TBaseListFrame(owner);
            PlaceLeafFrame(owner, frame); // as every leaf's factory does
            // The frame belongs to the window and goes with it.
            if (owner->window() != window)
                qFatal("frame owner outside the window");
            // Replaces the loading of data by counting and leaves the dataset pointer as it was,
            // so no service answer is needed for the list itself.
            frame->OnRefresh = [this, frame](TADODataSet *&) { ++refreshes[frame]; };
            return frame;
        };
    }
};

} // namespace

void tst_TavrelForm::framesCreatedOnce()
{
    // Turns verification on for this window, which the frames have to take over; checkFront
    // compares it.
    m_service->addAnswer(QStringLiteral("Get_SysParam"), 0, QStringLiteral("1"));
    TpzTavrelForm form;
    const FormParts parts(form);
    // The mode is switched before any frame exists, so a frame made later has to receive it from
    // the window.
    parts.N_MultiSelect->trigger();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    FrameLog log;
    // The leaves are added by hand, not with BuildNavigation, so that their frames come from the
    // log. The first call creates the group and the second finds it again.
    TYwlbNode *nav = navigationOf(form)->AddYwlbNode(kRoot, QStringLiteral("虚拟净值"), 1001,
                                                     log.factory(&form));
    TYwlbNode *trades = navigationOf(form)->AddYwlbNode(kRoot, QStringLiteral("外部交易流水"), 1002,
                                                        log.factory(&form));
    // Opens the group so that its leaves have rows to click on.
    parts.tvYwlb->expandAll();
    // Frames are made on demand: adding leaves and opening the group calls no factory; choosing a
    // leaf does.
    QVERIFY(log.created.isEmpty());

    // Checks all that has to change together when a leaf comes to the front: which frame is
    // visible, the date label, the button actions, the targets of print and export, and the
    // settings passed on by the window.
    auto checkFront = [&](TYwlbNode *leaf, const QString &dateLabel) {
        TBaseListFrame *frame = leaf->ListFrame;
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        for (TYwlbNode *other : {nav, trades}) {
            // On the first call the second leaf has not been opened yet, so its frame may still be
            // null.
            if (other != leaf && other->ListFrame)
                QVERIFY(!other->ListFrame->isVisible());
        }
        QCOMPARE(parts.Label3->text(), dateLabel);
        const std::pair<QToolButton *, QAction *> bindings[] = {
            {parts.BtnOpen, frame->acOpen},       {parts.btnAdd, frame->acAdd},
            {parts.btnEdit, frame->acEdit},       {parts.btnDel, frame->acDel},
            {parts.btnRefresh, frame->acRefresh}, {parts.btnFind, frame->acFind},
            {parts.btnClose, frame->acClose},     {parts.btnVerify, frame->acVerify},
            {parts.btnUndo, frame->acUndo},
        };
        // The button holds no other leaf's action, which it would offer in a menu when held
        // down (and mark with a menu arrow).
        for (const auto &[button, action] : bindings) {
            QVERIFY2(button->defaultAction() == action, qPrintable(button->objectName()));
            QVERIFY2(button->actions() == QList<QAction *>{action},
                     qPrintable(button->objectName()));
        }
        // Print and export act on the list in front, and titles and the sheet name come from the
        // leaf's caption. If one of them were not updated, an export would carry the name of the
        // leaf before.
        QCOMPARE(parts.actReportPrint->Target(), frame);
        QCOMPARE(parts.actReportPrint->Title(), leaf->text(0));
        QCOMPARE(parts.actExportExcel->Target(), frame);
        QCOMPARE(parts.actExportExcel->Title(), leaf->text(0));
        QCOMPARE(parts.actExportExcel->SheetName(), leaf->text(0));
        // The window switches sorting, verification and multi-select on for its frames.
        QVERIFY(frame->SortEnabled());
        QCOMPARE(frame->VerifyEnabled(), true);
        QCOMPARE(frame->MultiSelect(), true);
    };

    parts.tvYwlb->setCurrentItem(nav);
    QCOMPARE(log.created, QList<int>{1001});
    checkFront(nav, QStringLiteral("行情日期"));
    QCOMPARE(log.refreshes.value(nav->ListFrame), 1);

    QTest::mouseClick(parts.tvYwlb->viewport(), Qt::LeftButton, {},
                      parts.tvYwlb->visualItemRect(trades).center());
    QCOMPARE(log.created, (QList<int>{1001, 1002}));
    checkFront(trades, QStringLiteral("确认日期"));

    // Back and forth again: the frames are kept and reloaded each time they come to the front.
    TBaseListFrame *navFrame = nav->ListFrame;
    parts.tvYwlb->setCurrentItem(nav);
    parts.tvYwlb->setCurrentItem(trades);
    parts.tvYwlb->setCurrentItem(nav);
    QCOMPARE(log.created, (QList<int>{1001, 1002}));
    QCOMPARE(nav->ListFrame, navFrame);
    checkFront(nav, QStringLiteral("行情日期"));
    // The first leaf came to the front when it was first chosen and twice more in the back and
    // forth, which makes 3. The second came once by the click and once in between, which makes 2.
    QCOMPARE(log.refreshes.value(navFrame), 3);
    QCOMPARE(log.refreshes.value(trades->ListFrame), 2);

    // A click on the group creates nothing and keeps the list in front.
    QTest::mouseClick(parts.tvYwlb->viewport(), Qt::LeftButton, {},
                      parts.tvYwlb->visualItemRect(parts.tvYwlb->topLevelItem(0)).center());
    QCOMPARE(log.created.size(), 2);
    checkFront(nav, QStringLiteral("行情日期"));
}

void tst_TavrelForm::leafWithoutFrame()
{
    // A leaf whose factory gives no frame can be chosen; it shows an empty area, not the list
    // of the leaf before, and the record buttons do nothing.
    TpzTavrelForm form;
    const FormParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    FrameLog log;
    TYwlbNode *nav = navigationOf(form)->AddYwlbNode(kRoot, QStringLiteral("虚拟净值"), 1001,
                                                     log.factory(&form));
    // Counts how often the window asks the factory that returns no frame.
    int emptyCalls = 0;
    TYwlbNode *trades
        = navigationOf(form)->AddYwlbNode(kRoot, QStringLiteral("外部交易流水"), 1002,
                                          [&emptyCalls](QWidget *, int, const TGetParamsFunc &) {
                                              ++emptyCalls;
                                              return static_cast<TBaseListFrame *>(nullptr);
                                          });
    parts.tvYwlb->expandAll();
    parts.tvYwlb->setCurrentItem(nav);
    // Starts from a working list, so the checks further down show the buttons being switched off
    // and not just never switched on.
    QVERIFY(nav->ListFrame->isVisible());
    QVERIFY(parts.btnRefresh->isEnabled());
    QVERIFY(parts.btnExcel->isEnabled());

    parts.tvYwlb->setCurrentItem(trades);
    QCOMPARE(parts.tvYwlb->currentItem(), trades);
    QCOMPARE(emptyCalls, 1);
    QVERIFY(!trades->ListFrame);
    QVERIFY(!nav->ListFrame->isVisible());
    // The widget shown in place of a frame is found by its object name, so that name is part of
    // what the test relies on.
    QWidget *empty = form.findChild<QWidget *>(QStringLiteral("EmptyArea"));
    QVERIFY(empty && empty->isVisible());
    // btnHistory, btnSelectOption, btnImport and btnClose are left out, so the test says nothing
    // about their state.
    for (QToolButton *button :
         {parts.BtnOpen, parts.btnVerify, parts.btnAdd, parts.btnEdit, parts.btnDel, parts.btnUndo,
          parts.btnRefresh, parts.btnFind, parts.btnExcel, parts.btnPrint}) {
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    }
    // Pressing them reaches no list.
    const int refreshesBefore = log.refreshes.value(nav->ListFrame);
    // Tried once through a mouse event and once through click(); a disabled button ignores both.
    QTest::mouseClick(parts.btnRefresh, Qt::LeftButton);
    parts.btnRefresh->click();
    QCOMPARE(log.refreshes.value(nav->ListFrame), refreshesBefore);
    // The targets have to be cleared along with the frame; otherwise print and export would still
    // reach the hidden list.
    QVERIFY(!parts.actExportExcel->Target());
    QVERIFY(!parts.actReportPrint->Target());

    // Asked again on the next visit, since no frame was kept; back on the list, all works.
    parts.tvYwlb->setCurrentItem(nav);
    QVERIFY(nav->ListFrame->isVisible());
    QVERIFY(parts.btnRefresh->isEnabled());
    QVERIFY(parts.btnExcel->isEnabled());
    QCOMPARE(parts.actExportExcel->Target(), nav->ListFrame);
    parts.tvYwlb->setCurrentItem(trades);
    // The first visit and this one make 2. The first leaf kept its frame, so its factory was
    // called just once.
    QCOMPARE(emptyCalls, 2);
    QCOMPARE(log.created, QList<int>{1001});
}

void tst_TavrelForm::buttonsFollowTheirActions()
{
    // Verification is off: the frame hides its verify and undo actions, and their buttons go.
    TpzTavrelForm form;
    const FormParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    FrameLog log;
    TYwlbNode *nav = navigationOf(form)->AddYwlbNode(kRoot, QStringLiteral("虚拟净值"), 1001,
                                                     log.factory(&form));
    parts.tvYwlb->setCurrentItem(nav);
    TBaseListFrame *frame = nav->ListFrame;
    QVERIFY(frame);
    // Each button with the action it has to follow. btnVerify and btnUndo belong to actions that
    // are hidden here.
    const std::pair<QToolButton *, TAction *> pairs[] = {
        {parts.BtnOpen, frame->acOpen}, {parts.btnVerify, frame->acVerify},
        {parts.btnAdd, frame->acAdd},   {parts.btnUndo, frame->acUndo},
        {parts.btnDel, frame->acDel},   {parts.btnRefresh, frame->acRefresh},
    };
    // Hidden because the default parameter value "0" left verification off when the window was
    // built.
    QVERIFY(!frame->acVerify->isVisible());
    QVERIFY(frame->acAdd->isVisible());
    // The tool bar lays its buttons out when it next gets to it.
    const auto laidOut = [] { QCoreApplication::sendPostedEvents(); };
    laidOut();
    for (const auto &[button, action] : pairs)
        QVERIFY2(button->isVisible() == action->isVisible(), qPrintable(button->objectName()));
    // Later changes of an action's visibility reach its button.
    frame->acOpen->setVisible(true);
    // The action is hidden directly on the frame, without telling the window, so the button can
    // only follow by watching its action.
    frame->acDel->setVisible(false);
    laidOut();
    QVERIFY(parts.BtnOpen->isVisible());
    QVERIFY(!parts.btnDel->isVisible());
    frame->acDel->setVisible(true);
    laidOut();
    QVERIFY(parts.btnDel->isVisible());

    // A separator shows only between two groups that both show a button: with 查看 and 复核
    // hidden the bar starts with 确认, and with the whole middle group hidden one separator
    // stays between 查看 and 刷新.
    const auto shownOnBar = [&parts] {
        // Lists what is visible on the bar, left to right, with "|" for a separator; hidden
        // entries are passed over.
        QStringList shown;
        for (QAction *item : parts.ToolBar1->actions()) {
            QWidget *widget = parts.ToolBar1->widgetForAction(item);
            if (widget && widget->isVisible())
                shown << (item->isSeparator() ? QStringLiteral("|") : widget->objectName());
        }
        return shown.join(QLatin1Char(' '));
    };
    // 复核 is already hidden, so hiding 查看 empties the first group and its separator has to go too.
    // btnUndo, btnHistory and btnImport are missing from the expected text as well, as they are
    // not shown either.
    frame->acOpen->setVisible(false);
    laidOut();
    QCOMPARE(shownOnBar(), QStringLiteral("btnAdd btnEdit btnDel | btnRefresh btnFind "
                                          "btnSelectOption | btnExcel btnPrint | btnClose"));
    frame->acOpen->setVisible(true);
    // btnUndo and btnHistory are not shown, so hiding these three empties the middle group. The
    // separators on both sides of it would then stand next to each other, and only one may remain.
    for (TAction *action : {frame->acAdd, frame->acEdit, frame->acDel})
        action->setVisible(false);
    laidOut();
    QCOMPARE(shownOnBar(), QStringLiteral("BtnOpen | btnRefresh btnFind btnSelectOption | "
                                          "btnExcel btnPrint | btnClose"));
}

// Only 9999 as the first parameter changes the picker. The last row puts 9999 in the second place
// and 0 in the first, which shows that the position counts and not just the number.
void tst_TavrelForm::selectBookMessage_data()
{
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<qint64>("lParam");
    QTest::addColumn<QString>("value");
    QTest::newRow("selects 12") << qint64(9999) << qint64(12) << QStringLiteral("12");
    QTest::newRow("other first parameter") << qint64(1) << qint64(12) << QStringLiteral("7,8");
    QTest::newRow("zero first parameter") << qint64(0) << qint64(9999) << QStringLiteral("7,8");
}

void tst_TavrelForm::selectBookMessage()
{
    QFETCH(qint64, wParam);
    QFETCH(qint64, lParam);
    QFETCH(QString, value);
    TpzTavrelForm form;
    const FormParts parts(form);
    // Two books are chosen beforehand. A message that is acted on replaces them both, so the
    // result is "12" and not "7,8,12"; an ignored one leaves "7,8".
    parts.cb_ztbh->SetValue(QStringLiteral("7,8"));
    // The data columns hold qint64, and braces do not allow a silent narrowing to a smaller
    // pointer-sized integer, so the conversion is written out.
    SelectBookEvent message{intptr_t(wParam), intptr_t(lParam)};
    // sendEvent() delivers at once and passes back the handler's result. The window has to report
    // the message as handled even in the rows where it changes nothing.
    QVERIFY(QCoreApplication::sendEvent(&form, &message));
    QCOMPARE(parts.cb_ztbh->Value(), value);
}

void tst_TavrelForm::selectBookMessagePosted()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    QCOMPARE(parts.cb_ztbh->Value(), QString());
    // A posted event belongs to Qt's queue, which deletes it, so it must come from the heap. It is
    // delivered when the event loop next runs, hence the waiting comparison below.
    QCoreApplication::postEvent(&form, new SelectBookEvent(SelectBookEvent::kSelectBook, 3));
    QTRY_COMPARE(parts.cb_ztbh->Value(), QStringLiteral("3"));
}

// The stored value answers whether single select is on, so multi-select is written as "0" and
// single as "1". Reading it the other way round would swap the modes after a restart.
void tst_TavrelForm::selectOptionSurvivesRestart_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("stored");
    QTest::newRow("multi") << true << QStringLiteral("0");
    QTest::newRow("single") << false << QStringLiteral("1");
}

void tst_TavrelForm::selectOptionSurvivesRestart()
{
    QFETCH(bool, multi);
    QFETCH(QString, stored);
    // Makes the window known to the host and ties it to its INI section. It has to come before the
    // first window; cleanup() takes it back.
    RegisterFormClassModuleInfo(QStringLiteral("TpzTavrelForm"), kRoot, kSection);
    {
        // The inner scope destroys this window before the file is read, so the mode has been
        // written by then, be it at the click or at the end. The "single" row triggers an item
        // that is already ticked, and its value must be stored all the same.
        TpzTavrelForm form;
        const FormParts parts(form);
        (multi ? parts.N_MultiSelect : parts.N_SingleSelect)->trigger();
    }
    QString raw;
    // Reads the raw text from the file and not through a window, so a mistake made the same way in
    // writing and reading would still show.
    QVERIFY(ReadIniValue(iniFile(), kSection, QStringLiteral("SelectOption"), raw));
    QCOMPARE(raw, stored);

    // A second window in the same process stands for the restart; all it can learn about the mode
    // comes from the file.
    TpzTavrelForm again;
    const FormParts againParts(again);
    QCOMPARE(againParts.N_MultiSelect->isChecked(), multi);
    QCOMPARE(againParts.N_SingleSelect->isChecked(), !multi);
    QCOMPARE(againParts.btnSelectOption->text(),
             multi ? QStringLiteral("多选") : QStringLiteral("单选"));
}

void tst_TavrelForm::selectOptionUnknownWindow()
{
    // A stored multi-select mode is not read for a window the host does not know, and
    // closing it writes nothing.
    QVERIFY(WriteIniValue(iniFile(), kSection, QStringLiteral("SelectOption"), false));
    QFile file(iniFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Keeps the whole file as bytes, so any change shows, in this key or elsewhere.
    const QByteArray before = file.readAll();
    file.close();
    {
        TpzTavrelForm form;
        const FormParts parts(form);
        // The file holds false, which means multi-select, yet the window starts in single select
        // because its class is not registered in this test.
        QVERIFY(parts.N_SingleSelect->isChecked());
        QCOMPARE(parts.btnSelectOption->text(), QStringLiteral("单选"));
        // Changes the mode so that there would be something to store when the window goes.
        parts.N_MultiSelect->trigger();
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void tst_TavrelForm::closingDuringABatchAsks()
{
    TpzTavrelForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Declared after the form, so it is destroyed first even if a check returns early. The form is
    // also its parent and would otherwise delete an object that the unique_ptr deletes as well.
    auto batch = std::make_unique<TBatchProgressDialog>(30, QStringLiteral("批量确认"), &form);
    // True tells the caller to go on with the record. The number given here, 3, is the one the
    // question later shows as processed.
    QVERIFY(batch->Step(3, QStringLiteral("510001")));
    QCOMPARE(TBatchProgressDialog::Running(), batch.get());

    // "取消" in the question: the window stays and the batch goes on.
    m_boxes->addAnswer(MsgBox::IdCancel);
    // close() returns false when the window refuses. The answer to the question had to be queued
    // before, as the box comes up inside this call.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(batch->Step(4, QStringLiteral("510002")));
    // OK: the batch stops before its next record, and the window closes once it has ended.
    m_boxes->addAnswer(MsgBox::IdOk);
    // Even after OK the first close is refused: the window must outlive the batch, which is only
    // told to stop at this point.
    QVERIFY(!form.close());
    // False tells the caller to leave this record and end the loop. From then on no batch counts
    // as running, although the dialog object still exists.
    QVERIFY(!batch->Step(5, QStringLiteral("510003")));
    QVERIFY(form.isVisible());
    QVERIFY(!TBatchProgressDialog::Running());
    batch.reset();
    // The window closes by itself afterwards, from the event loop, so the test waits and does not
    // call close() again.
    QTRY_VERIFY(!form.isVisible());
    const QString question = QStringLiteral("批量确认正在进行（已处理 %1 / 30 条）。是否取消其余的"
                                            "记录？\r\n已处理的记录保持不变。|批量确认|289");
    // One question per refused close: the first after step 3 ("3 / 30") and the second after step
    // 4 ("4 / 30"). The refused step 5 does not appear.
    QCOMPARE(m_boxes->texts(), (QStringList{question.arg(3), question.arg(4)}));

    // Without a batch the window closes without a word.
    form.show();
    QVERIFY(form.close());
    // Still the two questions from before, so the last close asked nothing.
    QCOMPARE(m_boxes->texts().size(), 2);
}

// Supplies main() with an application object for the widgets. The moc output is included below
// because the test class, with its Q_OBJECT, is declared in a source file and not in a header.
QTEST_MAIN(tst_TavrelForm)
#include "tst_tavrelform.moc"
