/*
 * Drives the whole main window against a scripted service and checks how its parts act on each
 * other: a change in the filter asks for a new list, the current or ticked records decide which
 * actions are enabled, and the tool bar follows the list frame. Before each test, init sets the
 * user, the message box script and the default answers; openWindow then builds the window, fills
 * the navigation and chooses account set 12, which fetches the first list. Tests act through
 * FormParts and read the result from the recorded calls, the frame's data set and its actions.
 * Since typed text is fetched later from the event loop, those tests have to let events run before
 * they count calls.
 */
#include "shell/tests/answertext.h"
#include "shell/tests/ui/formparts.h"
#include "vnav/tests/tavrelfixture.h"

#include "framework/ui/tbaselistframe.h"
#include "platform/core/business.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcombobox.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "service/core/sysparam.h"
#include "shell/ui/tpztavrelform.h"
#include "shell/ui/tywlbnode.h"
#include "vnav/ui/tpztavrelframe.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace {

// The logged-in user. The waiting records below carry maker 1002, which makes them another user's
// change.
constexpr int kMaker = 1001;

// Turns rows of text into the XML of a record set. A cell goes in as text whatever its field's
// type, and its place in the row picks the field, so rows must follow the order of the fields.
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

// Account set 12 with every right, 13 with edit and undo only.
QString booksXml()
{
    // The last column holds the rights as a sum: 15 is 1+2+4+8, while account set 13 has just 1,
    // the edit right.
    return recordsXml(
        {{QStringLiteral("L_ID"), FieldType::Integer},
         {QStringLiteral("VC_CODE"), FieldType::String},
         {QStringLiteral("VC_NAME"), FieldType::String},
         {QStringLiteral("L_SJZT"), FieldType::Integer},
         {QStringLiteral("VC_ZTLX"), FieldType::Integer},
         {QStringLiteral("L_GRANT"), FieldType::Integer}},
        {{"12", "012", "稳健增长一号", "0", "1", "15"}, {"13", "013", "价值精选", "0", "1", "1"}});
}

// Answers the request for the users of the maker role; the maker filter takes its entries from
// these two.
QString usersXml()
{
    return recordsXml({{QStringLiteral("L_ID"), FieldType::Integer},
                       {QStringLiteral("VC_NAME"), FieldType::String}},
                      {{"1001", "演示制单员"}, {"1002", "演示复核员"}});
}

// The same two people as in usersXml, under the field names of a dictionary answer.
QString dictionaryXml()
{
    return recordsXml({{QStringLiteral("VC_KEY"), FieldType::String},
                       {QStringLiteral("VC_NAME"), FieldType::String}},
                      {{"1001", "演示制单员"}, {"1002", "演示复核员"}});
}

// The records of the rules: 1 may be confirmed, edited and deleted; 2 waits for verification
// of another user's change; 3 is confirmed; 4 lies in account set 13 and waits too.
QList<TavrelRecord> ruleRecords()
{
    // Keeps the default values, including number 1. Numbers and positions agree in this list, so
    // setRecNo(3) goes to the record with number 3.
    TavrelRecord plain;
    TavrelRecord pending;
    pending.id = 2;
    pending.changeFlag = 2;
    pending.maker = QStringLiteral("1002");
    TavrelRecord confirmed;
    confirmed.id = 3;
    confirmed.confirmState = 2;
    TavrelRecord otherBook;
    otherBook.id = 4;
    otherBook.book = 13;
    otherBook.changeFlag = 1;
    otherBook.maker = QStringLiteral("1002");
    return {plain, pending, confirmed, otherBook};
}

/** The elements of a parameter document by name. */
QHash<QString, QString> elementsOf(const QString &params)
{
    // A repeated element would replace the earlier one, so the size of the result counts distinct
    // names.
    QHash<QString, QString> out;
    QXmlStreamReader xml(params);
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // Depth is raised only at a start element, and depth 2 means a direct child of the root.
        // In <Params><FundID>12</FundID>, Params makes it 1 and FundID 2, so "FundID" is stored
        // with "12".
        if (token == QXmlStreamReader::StartElement && ++depth == 2) {
            const QString name = xml.name().toString();
            out.insert(name, xml.readElementText()); // reads up to its end element
            // The end element was consumed with the text, so the loop will not see it. Without
            // this step the next sibling would count as depth 3 and be skipped.
            --depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return out;
}

// Lists the enabled actions by name, in the fixed order of the table below, so a test can compare
// one string. The states are refreshed first, because the record or the ticks may have changed
// since the last update.
QString enabledActions(TBaseListFrame *frame)
{
    frame->UpdateActions();
    QStringList on;
    const std::pair<const char *, TAction *> actions[] = {
        {"open", frame->acOpen},  {"confirm", frame->acAdd},   {"edit", frame->acEdit},
        {"delete", frame->acDel}, {"verify", frame->acVerify}, {"undo", frame->acUndo},
    };
    for (const auto &[name, action] : actions) {
        if (action->isEnabled())
            on << QString::fromLatin1(name);
    }
    return on.join(u' ');
}

using FilterChange = std::function<void(const FormParts &)>;

// The scripted service, with a hook that runs whenever a list is asked for.
class ListHookService : public ScriptedBusinessService
{
public:
    // May be left empty. It gets the parameters of the list request and runs inside the call,
    // while the window is still waiting for its answer.
    std::function<void(const QString &params)> duringList;
    int Call(const QString &method, const QString &params, QVariant &result,
             QString &message) override
    {
        // The hook runs before the base class looks for an answer, so an answer added by the hook
        // serves this very request.
        if (duringList && method == u"Tavrel_list")
            duringList(params);
        return ScriptedBusinessService::Call(method, params, result, message);
    }
};

// A key pressed while the window is busy: it waits in the queue until the window gets to it.
void typeLater(QWidget *edit, const QString &text)
{
    // Works for digits only: '1' lies one after '0' and so becomes Qt::Key_1. The event queue
    // takes ownership of the posted events and deletes them.
    for (QChar c : text) {
        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - u'0'), {}, c));
    }
}

} // namespace

// Lets a test table hold a function as a column. It has to stand outside the unnamed namespace,
// because the macro specialises a template of Qt's global namespace.
Q_DECLARE_METATYPE(FilterChange)

class tst_FormDispatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstQuery();
    void everyFilterChangeReloads_data();
    void everyFilterChangeReloads();
    void typingWhileTheListLoads();
    void closingWhileTypedTextWaits();
    void noAccountSetEmptiesTheList();
    void makerFilter_data();
    void makerFilter();
    void buttonsFollowTheCurrentRecord_data();
    void buttonsFollowTheCurrentRecord();
    void buttonsFollowTheTicks();
    void verificationOff();
    void selectionMode();
    void categoryMenuBelowItsButton();
    void enterInTheFilterStaysThere();
    void importFollowsTheShownAccountSets_data();
    void importFollowsTheShownAccountSets();

private:
    /** A window showing the virtual NAV list of account set 12. */
    std::unique_ptr<TpzTavrelForm> openWindow();
    TpzTavrelFrame *frameOf(TpzTavrelForm &form) const;
    // Counts the list requests since the service was made or its calls were last cleared,
    // including the one openWindow causes.
    QList<ScriptedBusinessService::CallRecord> listCalls() const
    {
        return m_service->callsOf(QStringLiteral("Tavrel_list"));
    }

    std::unique_ptr<ListHookService> m_service;
    std::unique_ptr<MsgBoxScript> m_boxes;
};

// Builds a new service and box script for each test and each data row, so calls and boxes start at
// none. Default answers can serve repeated requests; a test overrides one with another default, or
// puts a single answer in front with addAnswer.
void tst_FormDispatch::init()
{
    ResetEncryptedParamsForTesting();
    SetCurrentUserID(kMaker);
    m_boxes = std::make_unique<MsgBoxScript>();
    m_service = std::make_unique<ListHookService>();
    m_service->setDefaultAnswer(QStringLiteral("Get_SysParam_Encrypt"), 0, QString());
    // "1" switches verification on; verificationOff answers "0" instead.
    m_service->setDefaultAnswer(QStringLiteral("Get_SysParam"), 0, QStringLiteral("1"));
    // Both dates of the filter start from this day, as the first query shows.
    m_service->setDefaultAnswer(QStringLiteral("Get_DatabaseDate"), 0,
                                QStringLiteral("2026-12-18T09:00:00"));
    m_service->setDefaultAnswer(QStringLiteral("Book_List"), 0, booksXml());
    m_service->setDefaultAnswer(QStringLiteral("SysMngUserList_AJS"), 0, usersXml());
    m_service->setDefaultAnswer(QStringLiteral("Dict_Items"), 0, dictionaryXml());
    m_service->setDefaultAnswer(QStringLiteral("Tavrel_list"), 0, tavrelXml(ruleRecords()));
    // The category menu beside the picker: no categories stored.
    m_service->setDefaultAnswer(QStringLiteral("UserDefaultGet"), 0, QString());
}

// The windows are local to the test functions and are gone by now, so no window is left that could
// call the service taken away here.
void tst_FormDispatch::cleanup()
{
    m_service.reset();
    m_boxes.reset();
    SetCurrentUserID(0);
}

// Returns the window after exactly one list request: BuildNavigation asks for none while no
// account set is chosen, and choosing 12 asks for the first. Tests that do not clear the calls
// count from this one.
std::unique_ptr<TpzTavrelForm> tst_FormDispatch::openWindow()
{
    auto form = std::make_unique<TpzTavrelForm>();
    form->BuildNavigation();
    FormParts(*form).cb_ztbh->SetValue(QStringLiteral("12"));
    // The view action stays hidden (and so disabled) until the list gets its record dialog;
    // it is shown here so that its rule can be seen.
    if (TpzTavrelFrame *frame = frameOf(*form))
        frame->acOpen->setVisible(true);
    return form;
}

// Goes through the current item of the navigation tree to the frame its node holds. The result is
// null when there is no current item, or when the node has no frame of this class.
TpzTavrelFrame *tst_FormDispatch::frameOf(TpzTavrelForm &form) const
{
    TYwlbNode *node = TYwlbNode::from(FormParts(form).tvYwlb->currentItem());
    return node ? qobject_cast<TpzTavrelFrame *>(node->ListFrame) : nullptr;
}

void tst_FormDispatch::firstQuery()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    form.BuildNavigation();
    // No account set chosen yet: the frame is there and nothing was fetched.
    QVERIFY(frameOf(form));
    QVERIFY(listCalls().isEmpty());

    parts.cb_ztbh->SetValue(QStringLiteral("12"));
    // Choosing the account set fetches at once, without a turn of the event loop. The whole
    // document is compared as text, so the order of its elements counts too. With no maker ticked,
    // VC_MAKER is sent as -999.
    QCOMPARE(listCalls().size(), 1);
    QCOMPARE(listCalls().at(0).params,
             QStringLiteral("<Params><FundID>12</FundID><begindate>2026-12-18</begindate>"
                            "<enddate>2026-12-18</enddate><l_qrzt>0</l_qrzt>"
                            "<cbbwb>VC_WBJJZH</cbbwb><edtwb></edtwb><cbbzq>VC_ZQDM</cbbzq>"
                            "<edtzq></edtzq><VC_MAKER>-999</VC_MAKER><Verify>1</Verify>"
                            "</Params>"));
    QCOMPARE(frameOf(form)->ADODataSet1->recordCount(), 4);
    QVERIFY(m_boxes->texts().isEmpty());
}

// Each row changes the filter of an open window and names the number of requests this costs, one
// element of the last request and its expected text. The changes are functions, so that one test
// body can run them all.
void tst_FormDispatch::everyFilterChangeReloads_data()
{
    QTest::addColumn<FilterChange>("change");
    QTest::addColumn<int>("reloads");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");

    QTest::newRow("account sets") << FilterChange([](const FormParts &f) {
        f.cb_ztbh->SetValue(QStringLiteral("12,13"));
    }) << 1 << "FundID"
                                  << "12,13";
    QTest::newRow("begin date") << FilterChange([](const FormParts &f) {
        f.begindate->SetDate(QDate(2026, 12, 1));
    }) << 1 << "begindate"
                                << "2026-12-01";
    QTest::newRow("end date") << FilterChange([](const FormParts &f) {
        f.enddate->SetDate(QDate(2026, 12, 31));
    }) << 1 << "enddate"
                              << "2026-12-31";
    QTest::newRow("state") << FilterChange([](const FormParts &f) {
        f.cbbQrzt->SetValue(QStringLiteral("3"));
    }) << 1 << "l_qrzt"
                           << "3";
    QTest::newRow("external field")
        << FilterChange([](const FormParts &f) { f.cbbwb->SetValue(QStringLiteral("VC_WBJJMC")); })
        << 1 << "cbbwb"
        << "VC_WBJJMC";
    // Characters typed in a burst cost one reload, for the text they end with, sent trimmed.
    QTest::newRow("external text typed") << FilterChange([](const FormParts &f) {
        QTest::keyClicks(f.edtwb, QStringLiteral("WB1 "));
    }) << 1 << "edtwb"
                                         << "WB1";
    // A choice made while typed characters wait reads the box too: the typing asks no list of
    // its own afterwards.
    QTest::newRow("security text typed, then a state chosen")
        << FilterChange([](const FormParts &f) {
               QTest::keyClicks(f.edtzq, QStringLiteral("ZQ1"));
               f.cbbQrzt->SetValue(QStringLiteral("1"));
           })
        << 1 << "edtzq"
        << "ZQ1";
    QTest::newRow("security field")
        << FilterChange([](const FormParts &f) { f.cbbzq->SetValue(QStringLiteral("VC_ZQJC")); })
        << 1 << "cbbzq"
        << "VC_ZQJC";
    // Text set by the program reloads like typed text, and the blank in front and the tab behind
    // are cut off before sending.
    QTest::newRow("security text")
        << FilterChange([](const FormParts &f) { f.edtzq->setText(QStringLiteral(" 证券2\t")); })
        << 1 << "edtzq"
        << "证券2";
    // 无 has a value of its own, -99, which differs from the -999 sent when nothing is ticked.
    QTest::newRow("only 无 ticked")
        << FilterChange([](const FormParts &f) { f.chk_XGR->SetValue(QStringLiteral("-99")); }) << 1
        << "VC_MAKER"
        << "-99";
    QTest::newRow("two makers") << FilterChange([](const FormParts &f) {
        // Ticked as 1002, 1001 but sent as 1001, 1002: the request follows the order of the
        // entries in the box, not that of the ticking.
        f.chk_XGR->SetValue(QStringLiteral("1002,1001"));
    }) << 1 << "VC_MAKER"
                                << "1001,1002";
    // Unlike typed characters, two choices in a row are not gathered: each asks for a list, so two
    // requests are expected, and the last one is back at -999.
    QTest::newRow("makers unticked again") << FilterChange([](const FormParts &f) {
        f.chk_XGR->SetValue(QStringLiteral("1002"));
        f.chk_XGR->SetValue(QString());
    }) << 2 << "VC_MAKER"
                                           << "-999";
}

void tst_FormDispatch::everyFilterChangeReloads()
{
    QFETCH(FilterChange, change);
    QFETCH(int, reloads);
    QFETCH(QString, element);
    QFETCH(QString, text);

    const auto form = openWindow();
    QCOMPARE(listCalls().size(), 1);
    change(FormParts(*form));
    // Waits, because typed text is asked for from the event loop; a choice has its request
    // recorded already. The second count below then catches a request too many.
    QTRY_COMPARE(listCalls().size(), 1 + reloads);
    QCoreApplication::processEvents(); // and nothing more is waiting
    QCOMPARE(listCalls().size(), 1 + reloads);
    // The last request counts, since a row with two reloads describes the state after both.
    const QHash<QString, QString> sent = elementsOf(listCalls().last().params);
    QCOMPARE(sent.value(element), text);
    QCOMPARE(sent.value(QStringLiteral("Verify")), QStringLiteral("1"));
    // Ten distinct elements: the nine filter values and Verify. A change must not drop or add one.
    QCOMPARE(sent.size(), 10);
}

void tst_FormDispatch::typingWhileTheListLoads()
{
    const auto form = openWindow();
    const FormParts parts(*form);
    // Drops the request made by openWindow, so the counts below start at zero.
    m_service->clearCalls();
    // Each list holds as many records as the searched text has characters. The user types
    // "0", and "0001" follows while that list loads.
    QString typedMeanwhile = QStringLiteral("0001");
    // Runs once per list request. The first sees "0", answers one record and posts the four keys;
    // the text to type is then emptied, so the second sees "00001", answers five records and posts
    // nothing.
    m_service->duringList = [&](const QString &params) {
        const QString text = elementsOf(params).value(QStringLiteral("edtzq"));
        QList<TavrelRecord> records;
        for (int id = 1; id <= text.size(); ++id)
            records << TavrelRecord{id};
        m_service->addAnswer(QStringLiteral("Tavrel_list"), 0, tavrelXml(records));
        typeLater(parts.edtzq, typedMeanwhile);
        typedMeanwhile.clear();
    };
    QTest::keyClick(parts.edtzq, Qt::Key_0);
    // Waiting here runs the event loop, which delivers the posted keys to the box one by one.
    QTRY_COMPARE(parts.edtzq->text(), QStringLiteral("00001"));
    QTRY_COMPARE(listCalls().size(), 2);
    QCoreApplication::processEvents();
    // One list for the first character, one for the four that came while it loaded: none for
    // the texts in between, and the list shown is that of the text in the box.
    QCOMPARE(listCalls().size(), 2);
    QCOMPARE(elementsOf(listCalls().at(0).params).value(QStringLiteral("edtzq")), u"0"_qs);
    QCOMPARE(elementsOf(listCalls().at(1).params).value(QStringLiteral("edtzq")), u"00001"_qs);
    // Five records prove that the second answer is on show; the first one held a single record.
    QCOMPARE(frameOf(*form)->ADODataSet1->recordCount(), 5);
    // The hook refers to local variables of this function, so it is removed before they go out of
    // scope.
    m_service->duringList = nullptr;
}

void tst_FormDispatch::closingWhileTypedTextWaits()
{
    // The window goes before the list of the typed text is asked for: nothing is asked.
    auto form = openWindow();
    QCOMPARE(listCalls().size(), 1);
    QTest::keyClicks(FormParts(*form).edtzq, QStringLiteral("ZQ"));
    // Destroys the window while its request for the typed text is still pending. The event loop
    // then gets its turn, so that anything left behind would show up as a second request or a
    // crash.
    form.reset();
    QCoreApplication::processEvents();
    QCOMPARE(listCalls().size(), 1);
}

void tst_FormDispatch::noAccountSetEmptiesTheList()
{
    const auto form = openWindow();
    const FormParts parts(*form);
    TpzTavrelFrame *frame = frameOf(*form);
    // Puts the cursor on a record first, so that the empty current number checked below is a
    // result of the clearing.
    frame->ADODataSet1->setRecNo(3);
    parts.cb_ztbh->SetValue(QString());
    // Nothing is fetched, and the list shows what the filter says: no records, not those of
    // the account sets chosen before.
    QCOMPARE(listCalls().size(), 1);
    QCOMPARE(frame->ADODataSet1->recordCount(), 0);
    // The grid is checked besides the data set, as its model could still show rows the data set no
    // longer has.
    QCOMPARE(frame->DBGridEh1->model()->rowCount(), 0);
    QVERIFY(frame->CurrentNodeID().isNull());
    QVERIFY(m_boxes->texts().isEmpty());
}

void tst_FormDispatch::makerFilter_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("users listed") << 0 << QStringList{"演示制单员", "演示复核员", "无"}
                                  << QStringList{"1001", "1002", "-99"} << QStringList();
    // The entry 无 does not come from the service, so it is there even when the users could not be
    // read.
    QTest::newRow("list refused") << -1 << QStringList{"无"} << QStringList{"-99"}
                                  << QStringList{"无法读取用户|获取用户名称|48"};
}

void tst_FormDispatch::makerFilter()
{
    QFETCH(int, code);
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QStringList, boxes);
    // The answer must be in place before the window is built, because its constructor already asks
    // for the users. In the other row the default answer from init is used.
    if (code < 0) {
        m_service->addAnswer(QStringLiteral("SysMngUserList_AJS"), code, QVariant(),
                             QStringLiteral("无法读取用户"));
    }
    TpzTavrelForm form;
    const FormParts parts(form);
    const auto calls = m_service->callsOf(QStringLiteral("SysMngUserList_AJS"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).params, QStringLiteral(R"(<Param JSDM="jjkj"/>)"));
    QCOMPARE(parts.chk_XGR->Items(), names);
    QCOMPARE(parts.chk_XGR->Values(), values);
    // Nothing is ticked at the start, which is the state sent as -999.
    QCOMPARE(parts.chk_XGR->Value(), QString());
    QCOMPARE(m_boxes->texts(), boxes);
}

void tst_FormDispatch::buttonsFollowTheCurrentRecord_data()
{
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("unconfirmed") << 1 << "open confirm edit delete";
    // The current user is 1001 and the change was made by 1002, so it may be verified. While it
    // waits, confirming and deleting are off.
    QTest::newRow("another user's change") << 2 << "open edit verify undo";
    QTest::newRow("confirmed") << 3 << "open";
    // Account set 13 gives edit and undo only; verifying needs its own right.
    QTest::newRow("edit right only") << 4 << "open edit undo";
}

void tst_FormDispatch::buttonsFollowTheCurrentRecord()
{
    QFETCH(int, recNo);
    QFETCH(QString, enabled);
    const auto form = openWindow();
    const FormParts parts(*form);
    TpzTavrelFrame *frame = frameOf(*form);
    frame->ADODataSet1->setRecNo(recNo);
    QCOMPARE(enabledActions(frame), enabled);
    // The tool bar shows the frame's actions.
    QCOMPARE(parts.btnAdd->isEnabled(), frame->acAdd->isEnabled());
    // The buttons are compared with the actions and not with fixed values, since the row's
    // expectation was already checked on the actions.
    QCOMPARE(parts.btnVerify->isEnabled(), frame->acVerify->isEnabled());

    Variant answer;
    // Asks which records the action would apply to. The answer starts with their count, followed
    // by their numbers, so "1,1" is one record, number 1. For the other records it is null. The
    // name is in capitals here and in small letters in the test of the ticks; both are understood.
    frame->MultiSelectAction(frame, answer, QStringLiteral("ACTQR"));
    QCOMPARE(answerText(answer), recNo == 1 ? QStringLiteral("1,1") : QStringLiteral("Null"));
}

void tst_FormDispatch::buttonsFollowTheTicks()
{
    const auto form = openWindow();
    const FormParts parts(*form);
    TpzTavrelFrame *frame = frameOf(*form);
    // Goes through the menu item, so the window passes the mode on to its frame.
    parts.N_MultiSelect->trigger();
    QVERIFY(frame->MultiSelect());
    // Switching on ticked the current record; the user adds the others.
    QCOMPARE(frame->SelectedIDs()->Count(), 1);
    for (qint64 key : {2, 3, 4})
        frame->SelectedIDs()->Add(Variant(key));
    // The cursor stands on the confirmed record, which alone would allow only viewing. What is
    // enabled below must therefore come from the ticks.
    frame->ADODataSet1->setRecNo(3);

    // With several records ticked, viewing and editing are off, although three of the four could
    // be edited. The other actions are on as soon as one ticked record allows them.
    QCOMPARE(enabledActions(frame), QStringLiteral("confirm delete verify undo"));
    // An answer has the count first and then one place per ticked record, with "-" for a place not
    // used. Editing suits 1, 2 and 4, hence "3,1,2,4,-". Verifying suits only 2, since account set
    // 13 gives no right to verify record 4, while undoing suits both.
    const QList<std::pair<const char *, const char *>> answers = {{"actqr", "1,1,-,-,-"},
                                                                  {"delete", "1,1,-,-,-"},
                                                                  {"edit", "3,1,2,4,-"},
                                                                  {"verify", "1,2,-,-,-"},
                                                                  {"undo", "2,2,4,-,-"}};
    for (const auto &[act, expected] : answers) {
        Variant answer;
        frame->MultiSelectAction(frame, answer, QString::fromLatin1(act));
        QCOMPARE(answerText(answer), QString::fromLatin1(expected));
    }
    // Asking about all ticked records must leave the cursor where the user had it.
    QCOMPARE(frame->ADODataSet1->recNo(), 3);

    // One ticked record follows the rules of one record.
    frame->SelectedIDs()->Clear();
    // Only record 2 is ticked while the cursor is still on record 3, and the result is that of
    // record 2 in the single-record test.
    frame->SelectedIDs()->Add(Variant(2));
    QCOMPARE(enabledActions(frame), QStringLiteral("open edit verify undo"));
    frame->SelectedIDs()->Clear();
    // Without a tick nothing is enabled, not even viewing the record under the cursor.
    QCOMPARE(enabledActions(frame), QString());
}

void tst_FormDispatch::verificationOff()
{
    // Replaces the default from init before the window is opened, so that the window and its first
    // list request already see the new setting.
    m_service->setDefaultAnswer(QStringLiteral("Get_SysParam"), 0, QStringLiteral("0"));
    const auto form = openWindow();
    TpzTavrelFrame *frame = frameOf(*form);
    QVERIFY(!form->VerifyEnabled());
    QCOMPARE(elementsOf(listCalls().last().params).value(QStringLiteral("Verify")),
             QStringLiteral("0"));
    // Record 2 is unconfirmed: without verification its pending flag does not hold it back.
    frame->ADODataSet1->setRecNo(2);
    QCOMPARE(enabledActions(frame), QStringLiteral("open confirm edit delete"));
    // The two actions have no update handler at all in this mode, so no later refresh can switch
    // them on.
    QVERIFY(!frame->acVerify->OnUpdate);
    QVERIFY(!frame->acUndo->OnUpdate);
    for (const char *act : {"verify", "undo"}) {
        Variant answer;
        frame->MultiSelectAction(frame, answer, QString::fromLatin1(act));
        QVERIFY(answer.isNull());
    }
}

void tst_FormDispatch::selectionMode()
{
    const auto form = openWindow();
    const FormParts parts(*form);
    TpzTavrelFrame *frame = frameOf(*form);
    form->show();
    // The mouse clicks below need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // The button itself flips the mode.
    QTest::mouseClick(parts.btnSelectOption, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(parts.N_MultiSelect->isChecked());
    QVERIFY(!parts.N_SingleSelect->isChecked());
    QCOMPARE(parts.btnSelectOption->text(), QStringLiteral("多选"));
    // After the click the button must have come up again and not stay drawn as pressed.
    QVERIFY(!parts.btnSelectOption->isDown());
    QVERIFY(frame->MultiSelect());
    QTest::mouseClick(parts.btnSelectOption, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(parts.N_SingleSelect->isChecked());
    QCOMPARE(parts.btnSelectOption->text(), QStringLiteral("单选"));
    QVERIFY(!frame->MultiSelect());

    // A menu item chooses its own mode; choosing the ticked one again leaves it.
    parts.N_SingleSelect->trigger();
    QVERIFY(parts.N_SingleSelect->isChecked());
    QVERIFY(!frame->MultiSelect());
    parts.N_MultiSelect->trigger();
    // Triggered twice on purpose: an item that merely flipped the mode would be back at single
    // selection now.
    parts.N_MultiSelect->trigger();
    QVERIFY(parts.N_MultiSelect->isChecked());
    QCOMPARE(parts.btnSelectOption->text(), QStringLiteral("多选"));
    QVERIFY(frame->MultiSelect());
}

void tst_FormDispatch::categoryMenuBelowItsButton()
{
    TpzTavrelForm form;
    const FormParts parts(form);
    // The scripted answer stores no categories, so the menu gets an entry here to have something
    // to show.
    parts.pm1->addAction(QStringLiteral("常用账套"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(parts.btnSelect, Qt::LeftButton);
    QTRY_VERIFY(parts.pm1->isVisible());
    // The menu's top left corner must meet the button's bottom left corner, both in screen
    // coordinates.
    QCOMPARE(parts.pm1->pos(), parts.btnSelect->mapToGlobal(QPoint(0, parts.btnSelect->height())));
    // An open popup menu takes the mouse and keyboard input, so it is closed before the window is
    // destroyed.
    parts.pm1->hide();
}

void tst_FormDispatch::enterInTheFilterStaysThere()
{
    // Enter is the list's shortcut for viewing the current record. Typed into a search box or a
    // date of the filter it ends that input and opens nothing; in the list it still opens.
    const auto form = openWindow();
    const FormParts parts(*form);
    form->show();
    form->activateWindow();
    // Keyboard focus and shortcuts work only in the active window; being visible is not enough.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    TpzTavrelFrame *frame = frameOf(*form);
    QVERIFY(frame);
    // Counted instead of opening the record dialog, which would wait for the user.
    int opened = 0;
    frame->OnOpenNode = [&opened](const Variant &) {
        ++opened;
        return false;
    };
    // The date picker passes its keys through a line edit inside it, so that inner edit has to get
    // the focus and the keys.
    QWidget *dateEdit = parts.begindate->findChild<QLineEdit *>();
    QVERIFY(dateEdit);
    for (QWidget *input :
         {static_cast<QWidget *>(parts.edtwb), static_cast<QWidget *>(parts.edtzq), dateEdit}) {
        input->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(input->hasFocus());
        QTest::keyClick(input, Qt::Key_Return);
        // The main Enter key and the one on the keypad are different keys to Qt, so both are
        // tried.
        QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY2(opened == 0, qPrintable(input->objectName()));
    }
    frame->DBGridEh1->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(frame->DBGridEh1->hasFocus());
    // Proves that the counter is really connected: without this the zeros above could also mean
    // that Enter opens nothing anywhere.
    QTest::keyClick(frame->DBGridEh1, Qt::Key_Return);
    QCOMPARE(opened, 1);
}

void tst_FormDispatch::importFollowsTheShownAccountSets_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("editable") << "12" << true;
    // Here account set 13 has right 4 in place of the 1 it has in booksXml: it may be verified but
    // not edited.
    QTest::newRow("verify right only") << "13" << false;
    // One editable account set is enough, whatever its place in the choice.
    QTest::newRow("one of two editable") << "13,12" << true;
    // With none chosen the picker shows every account set it lists.
    QTest::newRow("none chosen") << "" << true;
}

// "导入" in the menu and on the tool bar: while an account set the picker shows may be edited.
void tst_FormDispatch::importFollowsTheShownAccountSets()
{
    QFETCH(QString, chosen);
    QFETCH(bool, enabled);
    // Has to come before openWindow, as the picker gets its account sets and their rights from
    // this answer.
    m_service->setDefaultAnswer(QStringLiteral("Book_List"), 0,
                                recordsXml({{QStringLiteral("L_ID"), FieldType::Integer},
                                            {QStringLiteral("VC_CODE"), FieldType::String},
                                            {QStringLiteral("VC_NAME"), FieldType::String},
                                            {QStringLiteral("L_SJZT"), FieldType::Integer},
                                            {QStringLiteral("VC_ZTLX"), FieldType::Integer},
                                            {QStringLiteral("L_GRANT"), FieldType::Integer}},
                                           {{"12", "012", "稳健增长一号", "0", "1", "15"},
                                            {"13", "013", "价值精选", "0", "1", "4"}}));
    const auto form = openWindow();
    const FormParts parts(*form);
    TpzTavrelFrame *frame = frameOf(*form);
    // openWindow has already chosen 12, so this replaces that choice; the empty row clears it.
    parts.cb_ztbh->SetValue(chosen);
    frame->UpdateActions();
    QVERIFY(frame->acImport->isVisible());
    QCOMPARE(frame->acImport->isEnabled(), enabled);
    QCOMPARE(frame->NacImport->isEnabled(), enabled);
    QCOMPARE(parts.btnImport->isEnabled(), enabled);
    // The button carries the frame's own action, so its state and its click follow that action
    // without separate code.
    QCOMPARE(parts.btnImport->defaultAction(), frame->acImport);
}

// These tests create widgets and therefore need a full QApplication, which this macro sets up.
QTEST_MAIN(tst_FormDispatch)
#include "tst_formdispatch.moc"
