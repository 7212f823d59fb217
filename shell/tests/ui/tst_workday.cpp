/*
 * Opens the real TpzTavrelForm against scripted service answers and an ini file in a temporary
 * directory, then checks what the window keeps, shows or refuses as users work in it. init() sets
 * up the ini file, the current user, the form's registration and the canned answers before each
 * test, and cleanup() undoes them. A test opens its window with openWindow(), reaches the filter
 * through FormParts and the list through frameOf(), and then compares widget state, stored ini
 * values or recorded service calls. Answers that differ from the defaults have to be scripted
 * before the window opens.
 */
#include "shell/tests/ui/formparts.h"
#include "vnav/tests/tavrelfixture.h"

#include "framework/ui/tbaselistframe.h"
#include "platform/core/business.h"
#include "platform/core/inifile.h"
#include "platform/core/selectbookevent.h"
#include "platform/testing/scriptedservice.h"
#include "service/core/sysparam.h"
#include "shell/core/navigationrules.h"
#include "shell/core/workspace.h"
#include "shell/ui/tpztavrelform.h"
#include "shell/ui/tywlbnode.h"
#include "vnav/ui/tpztavrelframe.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The window as a back office works in it all day: the workspace kept per user, the status
// line, a narrow window, and the filter's keys.

namespace {

// init() makes this user current. The same numbers recur as text, in the ini sections ending in
// ".1001" and ".1002" and in a record's maker field, so they must be changed together.
constexpr int kMaker = 1001;
constexpr int kChecker = 1002;
// A user's workspace is stored under this name plus a dot and the user id, for example
// "pzTavrelForm.1001".
const QString kSection = QStringLiteral("pzTavrelForm");

// Values are matched to fields by position, so each row must follow the order of `fields`. A
// shorter row leaves its last fields unset. Every value is handed over as a string, for integer
// fields too.
QString recordsXml(const std::vector<FieldDef> &fields, const QList<QStringList> &rows)
{
    TRecordsetBuilder b(fields);
    for (const QStringList &row : rows) {
        b.addRow();
        for (int i = 0; i < row.size(); ++i)
            b.setValue(i, Variant(row[i]));
    }
    return RecordSetToXml(*b.finish());
}

// Id and code differ on purpose of lookup: a picker value of "12" is the L_ID, while the code of
// that account set is "012".
QString booksXml()
{
    return recordsXml(
        {{QStringLiteral("L_ID"), FieldType::Integer},
         {QStringLiteral("VC_CODE"), FieldType::String},
         {QStringLiteral("VC_NAME"), FieldType::String},
         {QStringLiteral("L_SJZT"), FieldType::Integer},
         {QStringLiteral("VC_ZTLX"), FieldType::Integer},
         {QStringLiteral("L_GRANT"), FieldType::Integer}},
        {{"12", "012", "稳健增长一号", "0", "1", "15"}, {"13", "013", "价值精选", "0", "1", "15"}});
}

// The user list and the dictionary answer share these rows and differ only in the name of the key
// column, which the caller passes in.
QString namesXml(const QString &key)
{
    return recordsXml({{key, FieldType::String}, {QStringLiteral("VC_NAME"), FieldType::String}},
                      {{"1001", "演示制单员"}, {"1002", "演示复核员"}});
}

/** What "UserDefaultGet" stores for a key: one value. */
QString storedValue(const QString &value)
{
    return recordsXml({{QStringLiteral("l_id"), FieldType::Integer},
                       {QStringLiteral("vc_value"), FieldType::String}},
                      {{"1", value}});
}

} // namespace

// Qt Test runs init() and cleanup() around every test slot. The temporary directory lives as long
// as this object, while the service and the message box script are made anew for each test.
class tst_Workday : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workspaceSurvivesRestart();
    void workspaceIsPerUser();
    void savedDefaultsWhenTheHostChoosesNone();
    void statusLineFigures();
    void enterInAnOpenListOnlyPicks();
    void halfAWideScreen();
    void verifyOwnChangeSaysWhy();

private:
    std::unique_ptr<TpzTavrelForm> openWindow();
    // Follows the current tree item to its node and on to the list frame. The result is null when
    // there is no node or the frame is of another type; the tests use it unchecked, so they depend
    // on a tavrel leaf being current.
    TpzTavrelFrame *frameOf(TpzTavrelForm &form) const
    {
        TYwlbNode *node = TYwlbNode::from(FormParts(form).tvYwlb->currentItem());
        return node ? qobject_cast<TpzTavrelFrame *>(node->ListFrame) : nullptr;
    }
    QString iniFile() const { return m_dir.filePath(QStringLiteral("host.ini")); }

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedBusinessService> m_service;
    std::unique_ptr<MsgBoxScript> m_boxes;
};

void tst_Workday::init()
{
    QVERIFY(m_dir.isValid());
    // All tests share one directory, so a workspace saved by the test before would otherwise be
    // restored here.
    QFile::remove(iniFile());
    SetIniFilename(iniFile());
    ResetEncryptedParamsForTesting();
    SetCurrentUserID(kMaker);
    RegisterFormClassModuleInfo(QStringLiteral("TpzTavrelForm"),
                                QStringLiteral("虚拟净值及外部交易数据维护"), kSection);
    m_boxes = std::make_unique<MsgBoxScript>();
    m_service = std::make_unique<ScriptedBusinessService>();
    m_service->setDefaultAnswer(QStringLiteral("Get_SysParam_Encrypt"), 0, QString());
    m_service->setDefaultAnswer(QStringLiteral("Get_SysParam"), 0, QStringLiteral("1"));
    m_service->setDefaultAnswer(QStringLiteral("Get_DatabaseDate"), 0,
                                QStringLiteral("2026-12-18T09:00:00"));
    m_service->setDefaultAnswer(QStringLiteral("Book_List"), 0, booksXml());
    m_service->setDefaultAnswer(QStringLiteral("SysMngUserList_AJS"), 0,
                                namesXml(QStringLiteral("L_ID")));
    m_service->setDefaultAnswer(QStringLiteral("Dict_Items"), 0,
                                namesXml(QStringLiteral("VC_KEY")));
    // The list answers with these three records whatever the filter asks for. A test that cares
    // about the filter must therefore look at the parameters of the recorded call, not at the
    // rows.
    TavrelRecord second;
    second.id = 2;
    TavrelRecord third;
    third.id = 3;
    m_service->setDefaultAnswer(QStringLiteral("Tavrel_list"), 0,
                                tavrelXml({TavrelRecord{}, second, third}));
    m_service->setDefaultAnswer(QStringLiteral("UserDefaultGet"), 0, QString());
}

void tst_Workday::cleanup()
{
    // Each test holds its window in a local variable, so the window is already destroyed when the
    // service goes away and the user and ini file are reset.
    m_service.reset();
    m_boxes.reset();
    UnregisterFormClassModuleInfo(QStringLiteral("TpzTavrelForm"));
    SetIniFilename(QString());
    SetCurrentUserID(0);
}

// Builds the navigation as well, because frameOf() needs a current item in the tree.
std::unique_ptr<TpzTavrelForm> tst_Workday::openWindow()
{
    auto form = std::make_unique<TpzTavrelForm>();
    form->BuildNavigation();
    return form;
}

// A first window is changed and destroyed, and a second one must come up the same way. The second
// then restores the default columns, which must be stored as well.
void tst_Workday::workspaceSurvivesRestart()
{
    QStringList declared;
    {
        // The block ends the first window's life before the ini file is read and the second window
        // opens, as a restart would.
        const auto form = openWindow();
        const FormParts parts(*form);
        parts.cb_ztbh->SetValue(QStringLiteral("12,13"));
        parts.begindate->SetDate(QDate(2026, 11, 2));
        parts.enddate->SetDate(QDate(2026, 12, 3));
        parts.N_MultiSelect->trigger();
        form->resize(900, 640);
        TDBGridEh *grid = frameOf(*form)->DBGridEh1;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            declared << grid->Column(i)->FieldName();
        // The user hides the security's name and moves the external fund's code first among
        // the columns that are not frozen.
        const int name = frameOf(*form)->FindColumn(QStringLiteral("vc_zqjc"), false)->Index();
        grid->setUserLayout(true);
        // Emitting the header's signal opens the title menu without a real mouse click; the menu
        // is then found by its object name.
        emit grid->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
        auto *menu = grid->findChild<QMenu *>(QStringLiteral("TitleMenu"));
        QVERIFY(menu);
        // The menu entries carry the column captions, so the entry to trigger is found by
        // comparing text.
        for (QAction *item : menu->actions()) {
            if (item->text() == grid->Column(name)->TitleCaption())
                item->trigger();
        }
        menu->close();
        const int code = frameOf(*form)->FindColumn(QStringLiteral("vc_wbjjdm"), false)->Index();
        // The drop target is position 0, in front of the frozen columns. The second window must
        // nevertheless show the column behind them: with three frozen columns at 0 to 2, it is
        // expected at index 3.
        grid->horizontalHeader()->moveSection(code, 0);
    }
    // Kept in the user's own section.
    QString raw;
    QVERIFY(
        ReadIniValue(iniFile(), kSection + QStringLiteral(".1001"), QStringLiteral("FundID"), raw));
    QCOMPARE(raw, QStringLiteral("12,13"));

    // Forgets the first window's calls, so the list calls examined below come from the second
    // window alone.
    m_service->clearCalls();
    const auto again = openWindow();
    const FormParts parts(*again);
    QCOMPARE(parts.cb_ztbh->Value(), QStringLiteral("12,13"));
    QCOMPARE(parts.begindate->GetDate(), QDate(2026, 11, 2));
    QCOMPARE(parts.enddate->GetDate(), QDate(2026, 12, 3));
    QVERIFY(parts.N_MultiSelect->isChecked());
    QCOMPARE(again->size(), QSize(900, 640));
    TpzTavrelFrame *frame = frameOf(*again);
    TDBGridEh *grid = frame->DBGridEh1;
    QVERIFY(!frame->FindColumn(QStringLiteral("vc_zqjc"), false)->Visible());
    // The frozen columns (with the tick column of multi-select mode) stay first; the moved
    // column comes right after them.
    const int frozen = grid->FrozenCols();
    QCOMPARE(grid->Column(frozen)->FieldName(), QStringLiteral("vc_wbjjdm"));
    QCOMPARE(grid->Column(0)->FieldName(), QStringLiteral("_Select"));
    // One load, with the account sets and dates kept.
    const QList<ScriptedBusinessService::CallRecord> lists
        = m_service->callsOf(QStringLiteral("Tavrel_list"));
    QVERIFY(!lists.isEmpty());
    QVERIFY(lists.last().params.contains(QStringLiteral("<FundID>12,13</FundID>")));
    QVERIFY(lists.last().params.contains(QStringLiteral("<begindate>2026-11-02</begindate>")));

    // "恢复默认列" brings back the declared columns, and that is kept too.
    emit grid->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
    auto *menu = grid->findChild<QMenu *>(QStringLiteral("TitleMenu"));
    // The restore entry is taken by position, so it has to stay the last one in the menu.
    menu->actions().last()->trigger();
    menu->close();
    QStringList now;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        now << grid->Column(i)->FieldName();
    // Both lists were read with multi-select mode on, so the tick column does not make them
    // differ.
    QCOMPARE(now, declared);
    // Read while the window is still open: the restored layout must be written at once, not only
    // on closing.
    QVERIFY(ReadIniValue(iniFile(), kSection + QStringLiteral(".1001"),
                         Shell::Workspace::columnsKey(Shell::YwlbVirtualNav), raw));
    QCOMPARE(raw, grid->ColumnLayout());
}

void tst_Workday::workspaceIsPerUser()
{
    {
        // The maker's window is destroyed at the end of this block, before the current user
        // changes.
        const auto form = openWindow();
        FormParts(*form).cb_ztbh->SetValue(QStringLiteral("13"));
        FormParts(*form).N_MultiSelect->trigger();
    }
    // The checker on the same desktop finds his own workspace, not the maker's.
    SetCurrentUserID(kChecker);
    const auto form = openWindow();
    const FormParts parts(*form);
    QCOMPARE(parts.cb_ztbh->Value(), QString());
    // With no account set in the picker, opening the window must not load the list.
    QVERIFY(!frameOf(*form)->ADODataSet1->active());
    QString raw;
    // A false result means the key does not exist: opening the window must not write an account
    // set for the checker either.
    QVERIFY(!ReadIniValue(iniFile(), kSection + QStringLiteral(".1002"), QStringLiteral("FundID"),
                          raw));
}

void tst_Workday::savedDefaultsWhenTheHostChoosesNone()
{
    // The account sets ticked in "账套分类" are what the picker holds when the window opens;
    // a message of the host chooses others.
    m_service->setDefaultAnswer(QStringLiteral("UserDefaultGet"), 0, storedValue("13"));
    const auto form = openWindow();
    const FormParts parts(*form);
    QCOMPARE(parts.cb_ztbh->Value(), QStringLiteral("13"));
    const QList<ScriptedBusinessService::CallRecord> lists
        = m_service->callsOf(QStringLiteral("Tavrel_list"));
    // Exactly one load, already with account set 13, shows that the default reached the picker
    // before the list was requested.
    QCOMPARE(lists.size(), 1);
    QVERIFY(lists.at(0).params.contains(QStringLiteral("<FundID>13</FundID>")));
    SelectBookEvent select(SelectBookEvent::kSelectBook, 12);
    // sendEvent() delivers the event before it returns, so the picker can be compared on the next
    // line.
    QCoreApplication::sendEvent(form.get(), &select);
    QCOMPARE(parts.cb_ztbh->Value(), QStringLiteral("12"));
}

void tst_Workday::statusLineFigures()
{
    const auto form = openWindow();
    const FormParts parts(*form);
    parts.cb_ztbh->SetValue(QStringLiteral("12"));
    TpzTavrelFrame *frame = frameOf(*form);
    // Called directly so that the status text is brought up to date before it is compared.
    frame->UpdateActions();
    QCOMPARE(frame->StatusLine->text(), QStringLiteral("共 3 条"));
    parts.N_MultiSelect->trigger(); // ticks the current record
    // Together with the record ticked by the mode switch this makes two, and 2 x 1,000.50 gives
    // the 2,001.00 expected below.
    frame->SelectedIDs()->Add(Variant(3));
    frame->UpdateActions();
    // Every record has a share balance of 1,000.50; the sum is written as the column writes
    // its numbers.
    QCOMPARE(frame->StatusLine->text(),
             QStringLiteral("共 3 条，已选 2 条，份额余额合计 2,001.00"));
    frame->SelectedIDs()->Clear();
    frame->UpdateActions();
    // In multi-select mode an empty selection is still counted, but the sum is left out; outside
    // that mode only the total is shown.
    QCOMPARE(frame->StatusLine->text(), QStringLiteral("共 3 条，已选 0 条"));
}

void tst_Workday::enterInAnOpenListOnlyPicks()
{
    const auto form = openWindow();
    form->show();
    // Focus and key events need an active window, so the test waits for it before touching the
    // combo box.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const FormParts parts(*form);
    parts.cb_ztbh->SetValue(QStringLiteral("12"));
    TpzTavrelFrame *frame = frameOf(*form);
    int opened = 0;
    // Counts attempts to open a record, so a Return key that gets past the popup list shows up as
    // a number above zero.
    frame->OnOpenNode = [&opened](const Variant &) {
        ++opened;
        return false;
    };
    frame->acOpen->setVisible(true);
    parts.cbbQrzt->setFocus();
    parts.cbbQrzt->showPopup();
    QAbstractItemView *list = parts.cbbQrzt->view();
    QTRY_VERIFY(list->isVisible());
    // Row 1 is made current without being chosen; the Return key sent next has to pick it, which
    // gives the value "1".
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(parts.cbbQrzt->Value(), QStringLiteral("1"));
    // Lets queued events run first, so that an opening triggered with a delay is counted too.
    QCoreApplication::processEvents();
    QCOMPARE(opened, 0);
}

void tst_Workday::halfAWideScreen()
{
    // Two users side by side on a 1600-pixel screen: each window has 800 pixels, and every
    // control of the filter is there to be used.
    const auto form = openWindow();
    // A layout can keep a window from shrinking below its minimum, so this must fit before
    // resizing to half of 1600 means anything; the width is checked again once the window is
    // shown.
    QVERIFY(form->minimumSizeHint().width() <= 800);
    form->resize(800, 600);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->width(), 800);
    const FormParts parts(*form);
    // Each control is checked against the window and against Panel2, because a child can lie
    // inside the window and still be clipped by its panel. mapTo() turns its position into the
    // coordinates of each.
    for (QWidget *control : std::initializer_list<QWidget *>{
             parts.cb_ztbh, parts.begindate, parts.enddate, parts.cbbQrzt, parts.cbbwb, parts.edtwb,
             parts.cbbzq, parts.edtzq, parts.chk_XGR}) {
        const QRect shown(control->mapTo(form.get(), QPoint(0, 0)), control->size());
        QVERIFY2(control->isVisible() && form->rect().contains(shown),
                 qPrintable(control->objectName()));
        QFrame *panel = formPart<QFrame>(*form, "Panel2");
        QVERIFY2(
            panel->rect().contains(QRect(control->mapTo(panel, QPoint(0, 0)), control->size())),
            qPrintable(control->objectName()));
    }
    // The navigation node's caption shows whole.
    QTreeWidget *tree = parts.tvYwlb;
    // An item passes when its row ends inside the viewport, or when its left edge, text width and
    // 24 pixels of allowance fit. With left 20 and a text of 100 pixels, the viewport must be at
    // least 144 wide.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QRect item = tree->visualItemRect(*it);
        QVERIFY2(item.right() < tree->viewport()->width()
                     || tree->fontMetrics().horizontalAdvance((*it)->text(0)) + item.left() + 24
                            <= tree->viewport()->width(),
                 qPrintable((*it)->text(0)));
    }
}

void tst_Workday::verifyOwnChangeSaysWhy()
{
    // Record 1 waits for verification of the maker's own change, record 2 of another user's.
    TavrelRecord own;
    // The maker is left at the fixture's default here, while the second record names user 1002
    // explicitly.
    own.changeFlag = 2;
    TavrelRecord others;
    others.id = 2;
    others.changeFlag = 2;
    others.maker = QStringLiteral("1002");
    m_service->setDefaultAnswer(QStringLiteral("Tavrel_list"), 0, tavrelXml({own, others}));
    const auto form = openWindow();
    const FormParts parts(*form);
    parts.cb_ztbh->SetValue(QStringLiteral("12"));
    TpzTavrelFrame *frame = frameOf(*form);
    frame->ADODataSet1->setRecNo(1);
    // Enabled state and tool tip depend on the current record, so they are refreshed after every
    // move. The button is expected to show the same reason as its action.
    frame->UpdateActions();
    QVERIFY(!frame->acVerify->isEnabled());
    QCOMPARE(frame->acVerify->toolTip(), QStringLiteral("不能复核本人的修改"));
    QCOMPARE(parts.btnVerify->toolTip(), QStringLiteral("不能复核本人的修改"));
    frame->ADODataSet1->setRecNo(2);
    frame->UpdateActions();
    QVERIFY(frame->acVerify->isEnabled());
    QCOMPARE(frame->acVerify->toolTip(), QStringLiteral("复核"));
}

// The test class is declared in this source file, so its moc output has to be included here for
// the slots to be found.
QTEST_MAIN(tst_Workday)
#include "tst_workday.moc"
