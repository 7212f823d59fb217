/*
 * Exercises the external trade list frame against a scripted business service and scripted message
 * boxes: its columns, the text of its cells, its factory and its four record operations. The
 * operation rows describe a run as data, and operations() plays such a row: it loads three
 * records, ticks some if asked, lets a scripted window callback name the eligible ones and calls
 * the frame's handler. It then compares the boxes, the service calls and the returned flag with
 * the row. Answers have to be queued before the frame asks for them.
 */
#include "framework/tests/recordframetesting.h"
#include "trade/tests/wbjysjfixture.h"
#include "trade/ui/tpzwbjysjframe.h"

#include "platform/core/dataset.h"

#include <QLayout>
#include <QTest>

namespace {

// Both the text the picker callback writes and the text the list call must carry, so a change on
// the way to the service shows up.
const QString kParams = QStringLiteral("<Params><FundID>12</FundID></Params>");

// Has the shape of TGetParamsFunc: true means the text was filled and the list may be fetched.
bool chosenBook(QString &text)
{
    text = kParams;
    return true;
}

/** One run of a record operation of the list. */
struct Operation
{
    // Rows fill this struct by position, so a new member in the middle shifts the values of the
    // rows below.
    QString name;        // "confirm", "delete", "verify" or "undo"
    QList<int> ticked;   // multi-select with these ticked; empty: single mode on record 1
    QList<int> eligible; // what the window allows, in tick order
    QString method;      // the per-record business method
    // Negative codes are failures and get a message in operations(); an empty list means that
    // every call succeeds.
    QList<int> codes;    // its answers in turn; 0 after them
    QStringList boxes;   // "text|caption|flags" of every box shown
    QStringList sent;    // the parameter texts of the per-record calls
    bool changed = false;
};

// Builds the parameter text expected of one call, with the optional part ahead of the id:
// idParams(2, "<Verify>1</Verify>") gives <Params><Verify>1</Verify><l_id>2</l_id></Params>. The
// comparison is textual, so the order of the elements matters.
QString idParams(int id, const QString &before = {})
{
    return QStringLiteral("<Params>%1<l_id>%2</l_id></Params>").arg(before).arg(id);
}

} // namespace

// Lets QTest carry an Operation through a QVariant from the data rows to QFETCH. The macro
// specializes a template and must therefore stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Operation)

class tst_WbjysjFrame : public QObject
{
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void showsTheTrades();
    void factoryFillsTheOwner();
    void operations_data();
    void operations();
};

void tst_WbjysjFrame::columns_data()
{
    addVerificationRows();
}

void tst_WbjysjFrame::columns()
{
    // Dates and the transaction type centred, amounts and quantities to the right.
    const auto alignments = [](TpzWbjysjFrame &frame) {
        // A failing QCOMPARE returns from this lambda only, not from the test function that passes
        // it on.
        const TDBGridEh *grid = frame.DBGridEh1;
        // The indexes count from 0 in the title list below: 2 is 确认日期, 5 is 交易类型 and 13 is 申请日期.
        // The mask drops vertical alignment bits, which would spoil the comparison.
        for (int i : {2, 5, 13})
            QCOMPARE(grid->Column(i)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // These are 金额, 数量, 业绩报酬 and 份额余额.
        for (int i : {6, 7, 14, 15})
            QCOMPARE(grid->Column(i)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(grid->Column(13)->Width(), 80);
    };
    // The 22 titles are in display order; inserting one also moves the indexes used in the
    // alignment check.
    checkRecordFrameColumns<TpzWbjysjFrame>(
        {"账套编号",     "账套名称", "确认日期", "证券代码",     "证券名称",     "交易类型",
         "金额",         "数量",     "确认状态", "外部基金账号", "外部客户名称", "外部基金代码",
         "外部基金名称", "申请日期", "业绩报酬", "份额余额",     "关联邮件编号", "文件名称",
         "确认时间",     "确认人",   "修改时间", "修改人"},
        alignments);
}

void tst_WbjysjFrame::showsTheTrades()
{
    // Declared before the frame, so the frame is destroyed first and the scripted service outlives
    // it.
    RecordFrameScript script(QStringLiteral("1"));
    ScriptedBusinessService &service = script.service;
    // Filled by position: number 2, type 2 (redemption), then quantity and fee. The same 1234.5 in
    // both shows that the two columns are formatted differently.
    WbjysjRecord redemption{2, 2, QStringLiteral("1234.5"), QStringLiteral("1234.5")};
    WbjysjRecord dividend{3, 3};
    dividend.confirmState = 3;
    service.addAnswer(QStringLiteral("Wbjysj_list"), 0,
                      wbjysjXml({WbjysjRecord{}, redemption, dividend}));

    TpzWbjysjFrame frame;
    frame.ApplyVerifyEnabled(true); // as the window passes its switch on
    bool bookChosen = true;
    // The flag is captured by reference, so changing the local variable later acts like clearing
    // the picker without replacing the callback.
    frame.GetParams = [&bookChosen](QString &text) { return bookChosen && chosenBook(text); };
    frame.RefreshList();
    const TADODataSet *shown = frame.DBGridEh1->DataSet();
    QCOMPARE(shown, frame.ADODataSet1);
    QCOMPARE(shown->recordCount(), 3);
    struct Cell
    {
        const char *field;
        int recNo;
        const char *text;
    };
    // Record numbers count from 1. The quantity drops trailing zeros (1234.5 becomes 1,234.5),
    // while the fee keeps at least two decimals (1,234.50). Codes are shown as words: type 2 as
    // 赎回, state 3 as 弃用.
    for (const Cell &cell :
         {Cell{"l_jylx", 1, "申购"}, Cell{"l_jylx", 2, "赎回"}, Cell{"l_jylx", 3, "分红"},
          Cell{"en_je", 1, "5,000.00"}, Cell{"l_sl", 1, "100"}, Cell{"l_sl", 2, "1,234.5"},
          Cell{"en_yjbc", 1, "0.00"}, Cell{"en_yjbc", 2, "1,234.50"},
          Cell{"en_feye", 1, "1,000.50"}, Cell{"l_qrzt", 3, "弃用"},
          Cell{"vc_maker", 1, "演示制单员"}}) {
        QCOMPARE(displayText(frame.DBGridEh1, QString::fromLatin1(cell.field), cell.recNo),
                 QString::fromUtf8(cell.text));
    }
    // Formatting touches the displayed text alone; the data set still holds the plain number
    // 1234.5.
    QCOMPARE(shown->fieldValueAt(shown->fieldIndex(u"l_sl"), 2), Variant(1234.5));

    // Clearing the account-set picker fetches nothing and empties the list.
    bookChosen = false;
    frame.RefreshList();
    const QList<ScriptedBusinessService::CallRecord> loads
        = service.callsOf(QStringLiteral("Wbjysj_list"));
    // Two refreshes have run but one call was made, because the second stopped when the callback
    // returned false.
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.at(0).params, kParams);
    QCOMPARE(frame.ADODataSet1->recordCount(), 0);
    QCOMPARE(frame.DBGridEh1->model()->rowCount(), 0);
    QVERIFY(script.boxes.boxes().isEmpty());
}

void tst_WbjysjFrame::factoryFillsTheOwner()
{
    const RecordFrameScript script(QStringLiteral("0"));
    QWidget owner;
    // The frame becomes a child of the owner on the stack, which deletes it. The leaf number 1002
    // has no effect on the result.
    auto *frame = qobject_cast<TpzWbjysjFrame *>(CreateWbjysjFrame(&owner, 1002, chosenBook));
    QVERIFY(frame);
    QCOMPARE(frame->parent(), &owner);
    QVERIFY(owner.layout() && owner.layout()->indexOf(frame) >= 0);
    QVERIFY(frame->objectName().isEmpty());
    QString text;
    // Calling the stored callback proves that the factory passed it on and not just that some
    // function is set.
    QVERIFY(frame->GetParams(text));
    QCOMPARE(text, kParams);
}

// Each row gives the operation, the ticked ids, the eligible ids, the method, the answer codes,
// the boxes, the calls and the result, in the order of the members of Operation.
void tst_WbjysjFrame::operations_data()
{
    QTest::addColumn<Operation>("op");
    const QString confirm = QStringLiteral("Wbjysj_lsqr");
    // Nothing is ticked, so this is single mode on the current record. Success adds no box after
    // the question.
    QTest::newRow("confirm one") << Operation{
        "confirm",     {},  {1}, confirm, {}, {"请确定是否确认当前所选的记录？|确认|289"},
        {idParams(1)}, true};
    // No reminder or price check and no vc_id: one call with one l_id per record.
    QTest::newRow("confirm a batch of three")
        << Operation{"confirm",
                     {3, 1, 2},
                     {3, 1, 2},
                     confirm,
                     {},
                     {"当前选择的记录有3条可确认，请确定是否批量确认？|批量确认|289",
                      "批量确认：完成 3 条，未完成 0 条。|批量确认|64"},
                     {idParams(3), idParams(1), idParams(2)},
                     true};
    // The current record is 1 but the window names 2, and 2 is what gets sent: the ids come from
    // the window's answer. With nothing completed the result is false, and a single failure brings
    // no batch summary.
    QTest::newRow("confirm fails on the first") << Operation{
        "confirm",     {},   {2},
        confirm,       {-1}, {"请确定是否确认当前所选的记录？|确认|289", "复核后才能确认|确认|48"},
        {idParams(2)}, false};
    // Record 1 succeeds, record 2 fails and the batch stops, so record 3 is not sent. It still
    // counts as not done: 3 eligible minus 1 done leaves 2. The result is true because one record
    // did change.
    QTest::newRow("delete a batch, the second fails")
        << Operation{"delete",
                     {1, 2, 3},
                     {1, 2, 3},
                     QStringLiteral("Wbjysj_Del"),
                     {0, -1},
                     {"当前选择的记录有3条可删除，请确认是否批量删除？|批量删除|289",
                      "复核后才能确认|删除数据|48",
                      "批量删除：完成 1 条，未完成 2 条。\r\n第一条失败的原因：复核后才能确认"
                      "|批量删除|64"},
                     {idParams(1, "<Verify>1</Verify>"), idParams(2, "<Verify>1</Verify>")},
                     true};
    // The failure hits the last record here, so both were sent and the summary counts one done and
    // one not done. Unlike a delete, the call carries the id alone.
    QTest::newRow("verify a batch, the second fails")
        << Operation{"verify",
                     {2, 3},
                     {2, 3},
                     QStringLiteral("Wbjysj_Verify"),
                     {0, -1},
                     {"当前选择的记录有2条可复核，请确认是否批量复核通过？|批量复核|289",
                      "复核后才能确认|复核|48",
                      "批量复核：完成 1 条，未完成 1 条。\r\n第一条失败的原因：复核后才能确认"
                      "|批量复核|64"},
                     {idParams(2), idParams(3)},
                     true};
    // The reason goes ahead of the id, without the blanks that the scripted dialog puts around it.
    QTest::newRow("undo one") << Operation{"undo",
                                           {},
                                           {1},
                                           QStringLiteral("Wbjysj_Undo"),
                                           {},
                                           {"请确认是否撤销修改当前所选的记录？|撤销修改|289"},
                                           {idParams(1, "<vc_reason>重复记录</vc_reason>")},
                                           true};
    // Several ticked of which one is allowed is still a batch.
    QTest::newRow("undo a batch of one eligible")
        << Operation{"undo",
                     {1, 2},
                     {2},
                     QStringLiteral("Wbjysj_Undo"),
                     {},
                     {"当前选择的记录有1条可撤销修改，请确认是否批量撤销？|批量撤销|289"},
                     {idParams(2, "<vc_reason>重复记录</vc_reason>")},
                     true};
}

void tst_WbjysjFrame::operations()
{
    QFETCH(Operation, op);
    RecordFrameScript script(QStringLiteral("1"));
    ScriptedBusinessService &service = script.service;
    // A default answer rather than a queued one, so the list can be fetched any number of times.
    service.setDefaultAnswer(QStringLiteral("Wbjysj_list"), 0,
                             wbjysjXml({WbjysjRecord{1}, WbjysjRecord{2}, WbjysjRecord{3}}));
    // Queued codes are used up one per call; a negative one brings the message that the rows
    // expect in their boxes.
    for (int code : op.codes)
        service.addAnswer(op.method, code, QVariant(),
                          code < 0 ? QStringLiteral("复核后才能确认") : QString());
    service.setDefaultAnswer(op.method, 0);

    TpzWbjysjFrame frame;
    frame.GetParams = chosenBook;
    // Loads the records first, so that CurrentNodeID() below has a record to return.
    frame.RefreshList();
    frame.ApplyVerifyEnabled(true);
    if (!op.ticked.isEmpty()) {
        frame.ApplyMultiSelect(true);
        // Starts from an empty selection and adds the ids in the row's order, which need not be
        // the list's order.
        frame.SelectedIDs()->Clear();
        for (int id : op.ticked)
            frame.SelectedIDs()->Add(Variant(id));
    }
    QStringList asked;
    // The reason of an undo, as the user would choose it in the dialog.
    QList<int> reasonAsked;
    // Counts how often and for how many records a reason is asked. The blanks around the answer
    // are deliberate: the expected parameters hold the trimmed text.
    frame.Workflow().AskUndoReason = [&](int records, const QString &) {
        reasonAsked << records;
        return std::optional<QString>(QStringLiteral(" 重复记录 "));
    };
    // Plays the window's part and is asked in single mode too. Element 0 of the array is the count
    // and the ids follow, so eligible records 3, 1, 2 are passed as [3, 3, 1, 2].
    frame.MultiSelectAction = [&](TListFrameCore *, Variant &selects, const QString &act) {
        asked << act;
        selects = Variant::array(int(op.eligible.size()) + 1);
        selects.setAt(0, Variant(int(op.eligible.size())));
        for (int i = 0; i < op.eligible.size(); ++i)
            selects.setAt(i + 1, Variant(op.eligible.at(i)));
    };
    // Forgets the list fetch above, so that the calls compared below belong to the operation
    // alone.
    service.clearCalls();

    Variant current = frame.CurrentNodeID();
    bool changed = false;
    if (op.name == QLatin1String("confirm"))
        changed = frame.OnAddNode(current);
    else if (op.name == QLatin1String("delete"))
        changed = frame.OnDelNode(current);
    else if (op.name == QLatin1String("verify"))
        changed = frame.OnVerifyNode(current);
    else
        changed = frame.OnUndoNode(current);

    // The window knows the confirmation as "actqr"; the other three operations keep their names.
    static const QHash<QString, QString> acts
        = {{"confirm", "actqr"}, {"delete", "delete"}, {"verify", "verify"}, {"undo", "undo"}};
    // The window is asked once per operation, not once per record.
    QCOMPARE(asked, QStringList{acts.value(op.name)});
    QCOMPARE(script.boxes.texts(), op.boxes);
    QStringList sent;
    for (const auto &call : service.calls()) {
        // This also rules out a reload of the list by the handler, since a Wbjysj_list call would
        // fail here.
        QCOMPARE(call.method, op.method); // no check call of any kind
        sent << call.params;
    }
    QCOMPARE(sent, op.sent);
    QCOMPARE(changed, op.changed);
    // One reason serves the whole batch: the dialog is asked once, with the number of eligible
    // records and not of ticked ones (2 ticked, 1 eligible gives 1).
    QCOMPARE(reasonAsked,
             op.name == QLatin1String("undo") ? QList<int>{int(op.eligible.size())} : QList<int>());
}

// Widgets need the full application object that this macro creates. The generated moc source is
// included because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_WbjysjFrame)
#include "tst_wbjysjframe.moc"
