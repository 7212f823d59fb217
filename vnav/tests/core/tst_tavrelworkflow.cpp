/*
 * Exercises TRecordWorkflow, set up with TavrelKind, without a real service or window. A test
 * first queues the answers of the service and of the message boxes, then builds a WorkflowFrame
 * over generated records, names the eligible ones and starts an operation. What comes back is
 * compared as plain text: calls as "method|params" and boxes as "text|caption|flags", both in the
 * order they happened. The helpers that build check answers and expected lines number their rows
 * alike, so a change in one needs the same change in the other. Order matters, since queued
 * answers are used up one after another.
 */
#include "vnav/core/tavrelkind.h"
#include "vnav/tests/tavrelfixture.h"

#include "framework/core/recordworkflow.h"
#include "framework/core/tlistframecore.h"
#include "platform/core/dataset.h"
#include "platform/testing/scriptedservice.h"

#include <QTest>

// The confirm, delete, verify and undo workflow of the virtual NAV list against the scripted
// service and message boxes: the calls and their parameter texts, every box.

namespace {

/** A list frame over virtual NAV records whose window answers with fixed eligible keys. */
class WorkflowFrame : public TListFrameCore
{
public:
    // The records are captured by value, so a later RefreshList() can build the same record set
    // again after the caller's list is gone. OnRefresh must be set before the RefreshList() call
    // below, which loads the rows.
    explicit WorkflowFrame(const QList<TavrelRecord> &records)
    {
        SetDataSource(&source);
        SetLookField(QStringLiteral("l_id"));
        OnRefresh = [this, records](TADODataSet *&ds) {
            dataSet.setRecordset(tavrelRecordset(records));
            ds = &dataSet;
        };
        RefreshList();
        // Stands in for the window that decides which records an operation may touch. The act name
        // is logged so that a test can tell which operation asked.
        MultiSelectAction = [this](TListFrameCore *, Variant &selects, const QString &act) {
            acts << act;
            selects = answer;
        };
    }
    // The source and data set are members of this class and are destroyed before the base
    // destructor runs. Detaching here keeps the base from holding a pointer to a source that no
    // longer exists.
    ~WorkflowFrame() override { SetDataSource(nullptr); }

    /** Multi-select mode with exactly these records ticked, all of them eligible. */
    void tick(const QList<int> &ids)
    {
        // Multi-select is switched on first, and the ids of an earlier tick() are cleared, so one
        // frame can be ticked again for a second step of a test.
        ApplyMultiSelect(true);
        SelectedIDs()->Clear();
        for (int id : ids)
            SelectedIDs()->Add(Variant(id));
        eligible(ids);
    }
    void eligible(const QList<int> &ids)
    {
        // Slot 0 holds the count and the ids follow in the order given: {2, 4, 6} becomes [3, 2,
        // 4, 6]. That order is also the order of the calls, which is why some tests tick {3, 1}.
        answer = Variant::array(int(ids.size()) + 1);
        answer.setAt(0, Variant(int(ids.size())));
        for (int i = 0; i < ids.size(); ++i)
            answer.setAt(i + 1, Variant(ids.at(i)));
    }

    TDataSource source;
    TADODataSet dataSet;
    // Stays Null until eligible() or tick() is called, which the workflow takes as no record being
    // eligible.
    Variant answer = Variant::null();
    QStringList acts;

protected:
    std::vector<TListColumn> listColumns() const override { return {}; }
};

QList<TavrelRecord> records(int count)
{
    // Ids run from 1 without gaps, so record n sits at index n - 1. Tests that change single rows
    // rely on this, as in rows[1] for record 2.
    QList<TavrelRecord> out;
    for (int id = 1; id <= count; ++id) {
        TavrelRecord r;
        r.id = id;
        out << r;
    }
    return out;
}

/** A check answer: one record per value, account set 12, security 51000n. */
QVariant checkResult(const QStringList &values)
{
    // An empty list still gives a record set, with fields but no rows. That is how a check says it
    // found nothing, and it differs from an answer that is no record set at all.
    std::vector<FieldDef> fields(4);
    fields[0] = {QStringLiteral("l_ztbh"), FieldType::Integer};
    fields[1] = {QStringLiteral("d_hqrq"), FieldType::DateTime};
    fields[2] = {QStringLiteral("vc_zqdm"), FieldType::String};
    fields[3] = {QStringLiteral("en_spj"), FieldType::Decimal, 18, 9};
    TRecordsetBuilder b(fields);
    for (int i = 0; i < values.size(); ++i) {
        b.addRow();
        b.setInt(0, 12);
        b.setValue(1, Variant(QDate(2026, 12, 1)));
        // Codes count up from 510001 by appending the row number, so the tenth row is 5100010 with
        // seven digits. line() builds its code the same way.
        b.setText(2, QStringLiteral("51000%1").arg(i + 1));
        // Each value has to be decimal text, because the parse result is dereferenced directly.
        b.setDecimal(3, *Decimal::parse(values.at(i)));
    }
    return QVariant::fromValue(b.finish());
}

QString line(int n, const QString &value)
{
    // The value is inserted as given, so callers pass it already formatted: a check value of "1"
    // is expected as "1.00". The closing line break lets lines be joined without a separator.
    return QStringLiteral("账套编号:12，行情日期:2026-12-01，证券代码:51000%1，虚拟净值:%2\r\n")
        .arg(n)
        .arg(value);
}

QStringList calls(const ScriptedBusinessService &service)
{
    // Keeps the order of sending across all methods, so comparing the whole list also shows that
    // no further call was made.
    QStringList out;
    for (const auto &c : service.calls())
        out << c.method + u'|' + c.params;
    return out;
}

QString params(const QString &inner)
{
    return QStringLiteral("<Params>") + inner + QStringLiteral("</Params>");
}

// The choices offered are yes to confirm and overwrite, no to ignore and discard, and cancel to
// change nothing. The lines of the records concerned follow directly after this heading.
const QString ExistsYesNo = QStringLiteral("所选记录在估值价维护表里已存在，请选择：\r\n"
                                           "是:确认并覆盖,否:忽略并弃用,取消:不做变更\r\n");
const QString NoReminder
    = QStringLiteral("没有找到以下账套和券的净值类型为虚拟净值的行情缺失提醒设置，请维护\r\n");

/** A progress display that stops the batch when `cancelAt` records are done. */
struct ScriptedProgress : TBatchProgress
{
    ScriptedProgress(QStringList &log, int cancelAt) : log(log), cancelAt(cancelAt) {}
    bool Step(int done, const QString &text) override
    {
        // Logged before the answer is given, so the step that cancels appears in the log too.
        log << QStringLiteral("%1 %2").arg(done).arg(text);
        // With cancelAt 3 the steps 0, 1 and 2 let a record go ahead, and step 3 stops the batch
        // before the fourth one is sent.
        return done != cancelAt;
    }
    // A reference, because the workflow owns the progress object and the log has to be readable
    // after that object is gone.
    QStringList &log;
    int cancelAt;
};

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
// table for the test of the same name. Each test builds its own service, boxes and frame, so none
// depends on the order of the slots.
class tst_TavrelWorkflow : public QObject
{
    Q_OBJECT

private slots:
    void confirm_data();
    void confirm();
    void checkFailureChangesNothing();
    void checkLines_data();
    void checkLines();
    void deleteStopsAtTheFirstFailure();
    void batchVerifySendsTheChoice_data();
    void batchVerifySendsTheChoice();
    void batchVerifyTellsTheDeletions();
    void singleVerifyOpensTheDialogOnly();
    void undoAndNoEligibleRecords();
    void verifyAndUndoSendTheVersionsListed();
    void longBatchShowsProgressAndCancelStops();
    void singleRecordVerification_data();
    void singleRecordVerification();
    void flaggedRecordsAreAskedAbout_data();
    void flaggedRecordsAreAskedAbout();
    void flaggedLinesStopAtTen();
    void longCheckResultsAreShownWhole_data();
    void longCheckResultsAreShownWhole();
};

// Two values of expectedCalls are markers and not calls: "-" means that not even a check was sent,
// and "hqtx only" that the run ended after the first check. An empty list means both checks were
// sent and nothing after them.
void tst_TavrelWorkflow::confirm_data()
{
    QTest::addColumn<QList<int>>("ticked"); // empty: single-select mode on record 7
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("expectedCalls"); // after the two checks
    QTest::addColumn<QStringList>("expectedBoxes");
    QTest::addColumn<bool>("changed");

    const QString q1 = QStringLiteral("请确定是否确认当前所选的记录？|确认|289");
    const QString q3
        = QStringLiteral("当前选择的记录有3条可确认，请确定是否批量确认？|批量确认|289");
    const QString exists = ExistsYesNo + line(1, QStringLiteral("1.00")) + u"|批量确认|547"_qs;
    // A batch ends with what it came to.
    const QString allDone = QStringLiteral("批量确认：完成 3 条，未完成 0 条。|批量确认|64");
    const QString ids = QStringLiteral("<vc_id>2,4,6</vc_id>");
    // A batch sends one call per record. Each carries the whole selection in vc_id and its own
    // record in l_id, so 2, 4 and 6 give three calls that differ in l_id alone.
    const auto each = [&](const QString &method) {
        QStringList out;
        for (int id : {2, 4, 6})
            out << method + u'|' + params(ids + QStringLiteral("<l_id>%1</l_id>").arg(id));
        return out;
    };

    // A single record uses the same call as a batch, with 7 in both vc_id and l_id, but gets no
    // closing summary box.
    QTest::newRow("single, no price")
        << QList<int>{} << QList<int>{MsgBox::IdOk} << QStringList() << QStringList()
        << QStringList{QStringLiteral("Tavrel_fgqr|")
                       + params(u"<vc_id>7</vc_id><l_id>7</l_id>"_qs)}
        << QStringList{q1} << true;
    QTest::newRow("single, question cancelled")
        << QList<int>{} << QList<int>{MsgBox::IdCancel} << QStringList() << QStringList()
        << QStringList{u"-"_qs} << QStringList{q1} << false;
    // A row in the first answer means a reminder setting is missing. The run ends there with a
    // notice, and the second check is not sent. The notice has the batch caption for a single
    // record as well.
    QTest::newRow("single, no reminder: one line, nothing confirmed")
        << QList<int>{} << QList<int>{MsgBox::IdOk} << QStringList{u"1"_qs} << QStringList()
        << QStringList{u"hqtx only"_qs}
        << QStringList{q1, NoReminder + line(1, QStringLiteral("1.00")) + u"|批量确认|48"_qs}
        << false;
    QTest::newRow("batch, no price")
        << QList<int>{2, 4, 6} << QList<int>{MsgBox::IdOk} << QStringList() << QStringList()
        << each(u"Tavrel_fgqr"_qs) << QStringList{q3, allDone} << true;
    QTest::newRow("batch, prices exist, yes overwrites all")
        << QList<int>{2, 4, 6} << QList<int>{MsgBox::IdOk, MsgBox::IdYes} << QStringList()
        << QStringList{u"1"_qs} << each(u"Tavrel_fgqr"_qs) << QStringList{q3, exists, allDone}
        << true;
    // Answering no still changes the records: Tavrel_qyqr is sent for each in place of
    // Tavrel_fgqr, the summary counts them as done and the result is true.
    QTest::newRow("batch, prices exist, no discards all")
        << QList<int>{2, 4, 6} << QList<int>{MsgBox::IdOk, MsgBox::IdNo} << QStringList()
        << QStringList{u"1"_qs} << each(u"Tavrel_qyqr"_qs) << QStringList{q3, exists, allDone}
        << true;
    QTest::newRow("batch, prices exist, cancel sends nothing")
        << QList<int>{2, 4, 6} << QList<int>{MsgBox::IdOk, MsgBox::IdCancel} << QStringList()
        << QStringList{u"1"_qs} << QStringList() << QStringList{q3, exists} << false;
}

void tst_TavrelWorkflow::confirm()
{
    QFETCH(QList<int>, ticked);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, expectedCalls);
    QFETCH(QStringList, expectedBoxes);
    QFETCH(bool, changed);

    // Neither the service nor the boxes are passed to the workflow, so both have to exist before
    // an operation starts and live until their logs have been compared.
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    for (int a : answers)
        boxes.addAnswer(a);
    // The two kinds of call report success differently. A check succeeds with 1 and a record set,
    // while the calls that act on a record succeed with 0.
    service.addAnswer(u"Tavrel_CheckHqtx"_qs, 1, checkResult(missing));
    service.addAnswer(u"Tavrel_CheckHqcz"_qs, 1, checkResult(existing));
    service.setDefaultAnswer(u"Tavrel_fgqr"_qs, 0);
    service.setDefaultAnswer(u"Tavrel_qyqr"_qs, 0);

    WorkflowFrame frame(records(8));
    // Without ticks the frame stays in single-select mode, and record 7 is made the current one
    // instead.
    if (ticked.isEmpty()) {
        frame.LocateNodeID(Variant(7));
        frame.eligible({7});
    } else {
        frame.tick(ticked);
    }
    TRecordWorkflow workflow(frame, TavrelKind());
    Variant node = Variant::null();
    QCOMPARE(workflow.ConfirmRecords(node), changed);
    // The window is asked exactly once, however many records are selected.
    QCOMPARE(frame.acts, QStringList{u"actqr"_qs});
    QCOMPARE(boxes.texts(), expectedBoxes);

    const QString idText = ticked.isEmpty() ? u"7"_qs : u"2,4,6"_qs;
    const QString check = params(QStringLiteral("<vc_id>%1</vc_id>").arg(idText));
    QStringList expected;
    // Turns the markers of the table back into calls. The checks carry vc_id alone, so their
    // parameters are the same for both.
    if (expectedCalls != QStringList{u"-"_qs}) {
        expected << u"Tavrel_CheckHqtx|"_qs + check;
        if (expectedCalls != QStringList{u"hqtx only"_qs})
            expected << u"Tavrel_CheckHqcz|"_qs + check << expectedCalls;
    }
    QCOMPARE(calls(service), expected);
}

void tst_TavrelWorkflow::checkFailureChangesNothing()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    WorkflowFrame frame(records(3));
    frame.tick({1, 2});
    TRecordWorkflow workflow(frame, TavrelKind());
    Variant node;

    // Three attempts run on the same frame, each failing in another way. The answer for an attempt
    // is queued just before it and used up by it.
    service.addAnswer(u"Tavrel_CheckHqtx"_qs, -1, {}, u"无权限"_qs);
    QVERIFY(!workflow.ConfirmRecords(node));
    service.addAnswer(u"Tavrel_CheckHqtx"_qs, 1, checkResult({}));
    // The reminder check passes here, so it is the price check that fails, with an empty message
    // and therefore without a box.
    service.addAnswer(u"Tavrel_CheckHqcz"_qs, 0, {}, u""_qs);
    QVERIFY(!workflow.ConfirmRecords(node));
    // An answer that is no record set is not taken for "nothing missing".
    service.addAnswer(u"Tavrel_CheckHqtx"_qs, 1, u"<not-a-rowset/>"_qs);
    QVERIFY(!workflow.ConfirmRecords(node));

    // Counted over all three attempts, none of which may reach the confirming call.
    QCOMPARE(service.callsOf(u"Tavrel_fgqr"_qs).size(), 0);
    const QString q
        = QStringLiteral("当前选择的记录有2条可确认，请确定是否批量确认？|批量确认|289");
    // Five boxes for three attempts: the question each time, a reason after the first and the
    // third, and nothing more for the second. No answers are queued, and the script's default
    // accepts the question.
    QCOMPARE(boxes.texts(), (QStringList{q, u"无权限|获取行情缺失提示日期|48"_qs, q, q,
                                         u"检查结果不是可读的记录集|获取行情缺失提示日期|48"_qs}));
}

void tst_TavrelWorkflow::checkLines_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QStringList ten, twelve;
    QString tenLines;
    // The first ten values go to one list and the remaining two to the other, which becomes the
    // full twelve when they are joined below.
    for (int i = 1; i <= 12; ++i) {
        (i <= 10 ? ten : twelve) << u"2"_qs;
        if (i <= 10)
            tenLines += line(i, u"2.00"_qs);
    }
    twelve = ten + twelve;
    QTest::newRow("none") << QStringList() << QString();
    // Fractions are filled up to two digits and thousands are grouped, so 1234.5 reads 1,234.50.
    // Longer fractions are not rounded, as the next row shows with nine digits.
    QTest::newRow("grouping and two decimals")
        << QStringList{u"1234.5"_qs} << line(1, u"1,234.50"_qs);
    QTest::newRow("nine decimals kept")
        << QStringList{u"0.123456789"_qs} << line(1, u"0.123456789"_qs);
    // The dots follow the tenth line even when no record is left over, so ten and twelve values
    // give the same text.
    QTest::newRow("exactly ten") << ten << tenLines + u"......"_qs;
    QTest::newRow("twelve") << twelve << tenLines + u"......"_qs;
}

void tst_TavrelWorkflow::checkLines()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    // The pointer is kept in a local variable because CheckLines takes a raw pointer, which needs
    // the record set to stay alive during the call.
    const TRecordsetPtr rs = checkResult(values).value<TRecordsetPtr>();
    QCOMPARE(CheckLines(rs.get()), expected);
    // No record set gives the same empty text as one without rows.
    QCOMPARE(CheckLines(nullptr), QString());
}

void tst_TavrelWorkflow::deleteStopsAtTheFirstFailure()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // Two successes, then a failure. The default of 0 would let a fourth call succeed, so its
    // absence from the log shows that the workflow itself stopped.
    service.addAnswer(u"Tavrel_Del"_qs, 0);
    service.addAnswer(u"Tavrel_Del"_qs, 0);
    service.addAnswer(u"Tavrel_Del"_qs, -1, {}, u"记录已被他人修改"_qs);
    service.setDefaultAnswer(u"Tavrel_Del"_qs, 0);
    WorkflowFrame frame(records(5));
    // Decides the Verify value sent with a deletion: 1 here, and 0 after it is switched off
    // further down.
    frame.ApplyVerifyEnabled(true);
    frame.tick({1, 2, 3, 4, 5});
    TRecordWorkflow workflow(frame, TavrelKind());

    // True although the batch broke off, because two records were deleted and the list has
    // changed.
    QVERIFY(workflow.DeleteRecords(Variant(1)));
    QStringList expected;
    for (int id : {1, 2, 3})
        expected << u"Tavrel_Del|"_qs
                        + params(QStringLiteral("<Verify>1</Verify><l_id>%1</l_id>").arg(id));
    QCOMPARE(calls(service), expected);
    // The three records not done are the one that failed and the two never tried. The service's
    // message appears twice, in its own box and again as the reason in the summary.
    QCOMPARE(
        boxes.texts(),
        (QStringList{u"当前选择的记录有5条可删除，请确认是否批量删除？|批量删除|289"_qs,
                     u"记录已被他人修改|删除数据|48"_qs,
                     u"批量删除：完成 2 条，未完成 3 条。\r\n第一条失败的原因：记录已被他人修改"
                     u"|批量删除|64"_qs}));

    // A first record failing changes nothing; an empty message shows no box.
    service.clearCalls();
    boxes.clear();
    // A queued answer is used before the default set above, so this deletion fails.
    service.addAnswer(u"Tavrel_Del"_qs, -1);
    frame.ApplyVerifyEnabled(false);
    // One ticked record counts as a single one: it gets the other question and, after the failure,
    // no summary.
    frame.tick({4});
    QVERIFY(!workflow.DeleteRecords(Variant(4)));
    QCOMPARE(calls(service),
             QStringList{u"Tavrel_Del|"_qs + params(u"<Verify>0</Verify><l_id>4</l_id>"_qs)});
    QCOMPARE(boxes.texts(), QStringList{u"请确认是否删除当前所选的记录？|确认删除|289"_qs});
}

void tst_TavrelWorkflow::batchVerifySendsTheChoice_data()
{
    QTest::addColumn<bool>("pricesExist");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("qrbfg"); // -1: nothing sent
    // No second box appears without a price, so the answer 0 in this row is never used. The
    // records are then verified with 1, the same value that yes sends.
    QTest::newRow("no price") << false << 0 << 1;
    QTest::newRow("yes") << true << int(MsgBox::IdYes) << 1;
    QTest::newRow("no") << true << int(MsgBox::IdNo) << 0;
    QTest::newRow("cancel") << true << int(MsgBox::IdCancel) << -1;
}

void tst_TavrelWorkflow::batchVerifyTellsTheDeletions()
{
    // Records 2 and 4 wait for their deletion to be verified; 3 for a modification.
    QList<TavrelRecord> rows = records(5);
    // Index 1 is record 2. A changeFlag of 3 is counted as a deletion in the question, and a flag
    // of 2 is not.
    rows[1].changeFlag = 3;
    rows[2].changeFlag = 2;
    rows[3].changeFlag = 3;
    ScriptedBusinessService service;
    // Makes cancel the answer to any box that has none queued, so both questions in this test are
    // declined.
    MsgBoxScript boxes(MsgBox::IdCancel);
    WorkflowFrame frame(rows);
    frame.tick({2, 3, 4});
    TRecordWorkflow workflow(frame, TavrelKind());
    QVERIFY(!workflow.VerifyRecords(Variant(2)));
    QCOMPARE(boxes.texts(),
             QStringList{u"当前选择的记录有3条可复核，请确认是否批量复核通过？\r\n"
                         u"其中 2 条是删除，复核通过后这些记录将被删除。|批量复核|289"_qs});
    QVERIFY(service.calls().isEmpty()); // cancelled: nothing is sent

    // Without deletions the question is as it was.
    boxes.clear();
    // Record 3 waits for a modification and record 1 has no flag set here, so the line about
    // deletions is left out.
    frame.tick({1, 3});
    QVERIFY(!workflow.VerifyRecords(Variant(1)));
    QCOMPARE(boxes.texts(),
             QStringList{u"当前选择的记录有2条可复核，请确认是否批量复核通过？|批量复核|289"_qs});
}

void tst_TavrelWorkflow::batchVerifySendsTheChoice()
{
    QFETCH(bool, pricesExist);
    QFETCH(int, answer);
    QFETCH(int, qrbfg);
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    boxes.addAnswer(MsgBox::IdOk);
    // Queued only when the price box is expected, so the queue matches the boxes one for one.
    if (pricesExist)
        boxes.addAnswer(answer);
    service.addAnswer(u"Tavrel_CheckHqtxFH"_qs, 1, checkResult({}));
    service.addAnswer(u"Tavrel_CheckHqczFH"_qs, 1,
                      checkResult(pricesExist ? QStringList{u"3"_qs} : QStringList()));
    service.setDefaultAnswer(u"Tavrel_Verify"_qs, 0);
    WorkflowFrame frame(records(4));
    // Ticked out of order on purpose: the ids must be sent as 3,1 and not sorted.
    frame.tick({3, 1});
    TRecordWorkflow workflow(frame, TavrelKind());
    bool dialogOpened = false;
    // Installed only to prove that a batch goes past it; the flag must still be false afterwards.
    workflow.VerifySingle = [&](const Variant &) { return dialogOpened = true; };

    // Answering no counts as a change too, since the records are sent with l_qrbfg 0. Only cancel
    // gives -1 and with it a false result.
    QCOMPARE(workflow.VerifyRecords(Variant(3)), qrbfg >= 0);
    QVERIFY(!dialogOpened);
    QCOMPARE(frame.acts, QStringList{u"verify"_qs});
    QStringList expected{u"当前选择的记录有2条可复核，请确认是否批量复核通过？|批量复核|289"_qs};
    if (pricesExist)
        expected << QStringLiteral("所选记录在估值价维护表里已存在，请选择：\r\n"
                                   "是:复核确认并覆盖,否:忽略并弃用,取消:不做变更\r\n")
                        + line(1, u"3.00"_qs) + u"|批量复核|547"_qs;
    if (qrbfg >= 0)
        expected << u"批量复核：完成 2 条，未完成 0 条。|批量复核|64"_qs;
    QCOMPARE(boxes.texts(), expected);
    QStringList sent;
    for (const auto &c : service.callsOf(u"Tavrel_Verify"_qs))
        sent << c.params;
    QStringList expectedSent;
    if (qrbfg >= 0) {
        for (int id : {3, 1})
            expectedSent << params(
                QStringLiteral("<vc_id>3,1</vc_id><l_id>%1</l_id><l_qrbfg>%2</l_qrbfg>")
                    .arg(id)
                    .arg(qrbfg));
    }
    QCOMPARE(sent, expectedSent);
    QCOMPARE(service.callsOf(u"Tavrel_CheckHqtxFH"_qs).constFirst().params,
             params(u"<vc_id>3,1</vc_id>"_qs));
}

void tst_TavrelWorkflow::singleVerifyOpensTheDialogOnly()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    WorkflowFrame frame(records(4));
    frame.eligible({2});
    TRecordWorkflow workflow(frame, TavrelKind());
    Variant opened;
    // For one record the workflow asks nothing and sends nothing itself. It passes the id to this
    // callback and returns the callback's result, which is why the second half answers false.
    workflow.VerifySingle = [&](const Variant &id) {
        opened = id;
        return true;
    };
    QVERIFY(workflow.VerifyRecords(Variant(2)));
    QCOMPARE(opened, Variant(2));
    QVERIFY(service.calls().isEmpty());
    QVERIFY(boxes.boxes().isEmpty());

    // One ticked record in multi-select mode is single mode too.
    frame.tick({3});
    workflow.VerifySingle = [&](const Variant &id) {
        opened = id;
        return false;
    };
    QVERIFY(!workflow.VerifyRecords(Variant(3)));
    QCOMPARE(opened, Variant(3));
    QVERIFY(service.calls().isEmpty());
}

void tst_TavrelWorkflow::undoAndNoEligibleRecords()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.setDefaultAnswer(u"Tavrel_Undo"_qs, 0);
    WorkflowFrame frame(records(4));
    TRecordWorkflow workflow(frame, TavrelKind());
    Variant node;

    // The window answers Null: nothing is asked or sent, by any operation.
    QVERIFY(!workflow.ConfirmRecords(node));
    // The boxes would accept a question here, so the false results come from the Null answer and
    // not from a declined box.
    QVERIFY(!workflow.DeleteRecords(Variant(1)));
    QVERIFY(!workflow.VerifyRecords(Variant(1)));
    QVERIFY(!workflow.UndoRecords(Variant(1)));
    QCOMPARE(frame.acts, (QStringList{u"actqr"_qs, u"delete"_qs, u"verify"_qs, u"undo"_qs}));
    QVERIFY(boxes.boxes().isEmpty());
    QVERIFY(service.calls().isEmpty());

    frame.eligible({4});
    QVERIFY(workflow.UndoRecords(Variant(4)));
    // An undo sends l_id alone, without the vc_id list that confirming and verifying carry.
    QCOMPARE(calls(service), QStringList{u"Tavrel_Undo|"_qs + params(u"<l_id>4</l_id>"_qs)});
    QCOMPARE(boxes.texts(), QStringList{u"请确认是否撤销修改当前所选的记录？|撤销修改|289"_qs});

    frame.tick({1, 2});
    boxes.addAnswer(MsgBox::IdCancel);
    QVERIFY(!workflow.UndoRecords(Variant(1)));
    QCOMPARE(boxes.texts().constLast(),
             u"当前选择的记录有2条可撤销修改，请确认是否批量撤销？|批量撤销|289"_qs);
    // Still the one call of the accepted undo above; the cancelled batch added none.
    QCOMPARE(service.calls().size(), 1);

    // The last answer still names two eligible records, so only the absent callback can stop this
    // undo.
    frame.MultiSelectAction = nullptr;
    QVERIFY(!workflow.UndoRecords(Variant(1)));
}

// A list whose rows carry the records' versions sends each record's with its verification and
// its undo, so that the service refuses a change made since the list showed it.
void tst_TavrelWorkflow::verifyAndUndoSendTheVersionsListed()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.setDefaultAnswer(u"Tavrel_CheckHqtxFH"_qs, 1, checkResult({}));
    service.setDefaultAnswer(u"Tavrel_CheckHqczFH"_qs, 1, checkResult({}));
    service.setDefaultAnswer(u"Tavrel_Verify"_qs, 0);
    service.setDefaultAnswer(u"Tavrel_Undo"_qs, 0);
    WorkflowFrame frame(records(2));
    // Replaces the refresh set by the frame's constructor with one whose rows have an l_version
    // field. The rows loaded earlier stay in place until RefreshList() runs again.
    frame.OnRefresh = [&frame](TADODataSet *&ds) {
        std::vector<FieldDef> fields(3);
        fields[0] = {QStringLiteral("l_id"), FieldType::Integer};
        fields[1] = {QStringLiteral("vc_zqdm"), FieldType::String};
        fields[2] = {QStringLiteral("l_version"), FieldType::Integer};
        TRecordsetBuilder b(fields);
        // The versions are unlike the ids and unlike each other, so a mix-up between records would
        // show in the parameters.
        for (const auto &[id, version] : {std::pair{1, 5}, std::pair{2, 9}}) {
            b.addRow();
            b.setInt(0, id);
            b.setText(1, QStringLiteral("51000%1").arg(id));
            b.setInt(2, version);
        }
        frame.dataSet.setRecordset(b.finish());
        ds = &frame.dataSet;
    };
    frame.RefreshList();
    TRecordWorkflow workflow(frame, TavrelKind());

    // Ticked against the order of the rows, so each version has to be found by id: record 2 goes
    // first with 9, then record 1 with 5.
    frame.tick({2, 1});
    QVERIFY(workflow.VerifyRecords(Variant(2)));
    QStringList verified;
    for (const auto &call : service.callsOf(u"Tavrel_Verify"_qs))
        verified << call.params;
    QCOMPARE(verified, (QStringList{params(u"<vc_id>2,1</vc_id><l_id>2</l_id><l_qrbfg>1</l_qrbfg>"
                                           "<l_version>9</l_version>"_qs),
                                    params(u"<vc_id>2,1</vc_id><l_id>1</l_id><l_qrbfg>1</l_qrbfg>"
                                           "<l_version>5</l_version>"_qs)}));

    // A single undo sends the listed version as well, after l_id.
    frame.tick({1});
    QVERIFY(workflow.UndoRecords(Variant(1)));
    QCOMPARE(service.callsOf(u"Tavrel_Undo"_qs).constFirst().params,
             params(u"<l_id>1</l_id><l_version>5</l_version>"_qs));
}

void tst_TavrelWorkflow::longBatchShowsProgressAndCancelStops()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.setDefaultAnswer(u"Tavrel_Undo"_qs, 0);
    // More rows than are ticked, so the total shown must come from the selection of 25 and not
    // from the list.
    WorkflowFrame frame(records(30));
    QList<int> ids;
    for (int id = 1; id <= 25; ++id)
        ids << id;
    TRecordWorkflow workflow(frame, TavrelKind());
    QStringList log;
    int totalShown = 0;
    // The factory gets the number of records and the caption of the batch. Handing out a progress
    // that cancels at 3 puts the stop in the middle of the batch.
    workflow.ProgressFactory = [&](int total, const QString &caption) {
        totalShown = total;
        log << caption;
        return std::make_unique<ScriptedProgress>(log, 3);
    };

    frame.tick(ids);
    QVERIFY(workflow.UndoRecords(Variant(1)));
    QCOMPARE(totalShown, 25);
    // Records 1 to 3 are done; Cancel before the fourth ends the batch like a failure.
    QCOMPARE(service.callsOf(u"Tavrel_Undo"_qs).size(), 3);
    // A step is reported before each record, with the count done so far and the code of the next
    // one. After the stop a last step with the full total and an empty text still follows.
    QCOMPARE(log, (QStringList{u"批量撤销"_qs, u"0 510001"_qs, u"1 510002"_qs, u"2 510003"_qs,
                               u"3 510004"_qs, u"25 "_qs}));
    // The question, then what the batch came to.
    QCOMPARE(boxes.boxes().size(), 2);
    // 3 and 22 add up to the 25 ticked. The second line tells of the cancelling where a failed
    // batch would give its first reason.
    QCOMPARE(boxes.texts().last(),
             u"批量撤销：完成 3 条，未完成 22 条。\r\n已取消其余的记录。|批量撤销|64"_qs);

    // Twenty records show no progress.
    log.clear();
    totalShown = 0;
    // Exactly the threshold, so a progress display needs at least one record more than that. The
    // factory is still set, and totalShown staying 0 shows it was not called.
    frame.tick(ids.mid(0, BatchProgressThreshold));
    QVERIFY(workflow.UndoRecords(Variant(1)));
    QCOMPARE(totalShown, 0);
    QCOMPARE(service.callsOf(u"Tavrel_Undo"_qs).size(), 3 + BatchProgressThreshold);
}

void tst_TavrelWorkflow::singleRecordVerification_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("sent"); // empty: no Tavrel_Verify
    QTest::addColumn<QString>("box");
    // Differs from the text for a batch in its opening words and its caption, since it speaks of
    // the current record.
    const QString exists = QStringLiteral("当前记录在估值价维护表里已存在，请选择：\r\n"
                                          "是:复核确认并覆盖,否:忽略并弃用,取消:不做变更\r\n")
                           + line(1, u"1.50"_qs) + u"|复核|547"_qs;
    QTest::newRow("no price") << QStringList() << QStringList() << 0
                              << params(u"<vc_id>9</vc_id><l_id>9</l_id><l_qrbfg>1</l_qrbfg>"_qs)
                              << QString();
    QTest::newRow("price, no") << QStringList() << QStringList{u"1.5"_qs} << int(MsgBox::IdNo)
                               << params(u"<vc_id>9</vc_id><l_id>9</l_id><l_qrbfg>0</l_qrbfg>"_qs)
                               << exists;
    QTest::newRow("price, cancel")
        << QStringList() << QStringList{u"1.5"_qs} << int(MsgBox::IdCancel) << QString() << exists;
    // A missing reminder ends the verification with a notice, so the answer in this row decides
    // nothing.
    QTest::newRow("no reminder") << QStringList{u"1.5"_qs} << QStringList() << 0 << QString()
                                 << NoReminder + line(1, u"1.50"_qs) + u"|复核|48"_qs;
}

void tst_TavrelWorkflow::singleRecordVerification()
{
    QFETCH(QStringList, missing);
    QFETCH(QStringList, existing);
    QFETCH(int, answer);
    QFETCH(QString, sent);
    QFETCH(QString, box);
    ScriptedBusinessService service;
    // The answer is given as the default here, because at most one box appears in each row of the
    // table.
    MsgBoxScript boxes(answer);
    service.addAnswer(u"Tavrel_CheckHqtxFH"_qs, 1, checkResult(missing));
    service.addAnswer(u"Tavrel_CheckHqczFH"_qs, 1, checkResult(existing));
    service.setDefaultAnswer(u"Tavrel_Verify"_qs, 0);

    // Static and called without a frame: it takes the kind and the id, asks no opening question
    // and starts with the checks. It returns true just when a verification was sent.
    QCOMPARE(TRecordWorkflow::VerifyRecord(TavrelKind(), 9), !sent.isEmpty());
    const auto verifies = service.callsOf(u"Tavrel_Verify"_qs);
    QCOMPARE(verifies.size(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty())
        QCOMPARE(verifies.constFirst().params, sent);
    QCOMPARE(service.calls().constFirst().params, params(u"<vc_id>9</vc_id>"_qs));
    QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
}

namespace {

/** The line of a flagged record of `records()`: account set 12, its date and code. */
QString flaggedLine(int id, const QString &rules)
{
    // Repeats the pattern of the generated records: the date is 1 December 2026 plus id modulo 20
    // days, and the code is 51 with the id padded to four digits. Record 4 gives 2026-12-05 and
    // 510004.
    return QStringLiteral("账套编号:12，行情日期:%1，证券代码:51%2，虚拟净值:1.2345，检查:%3")
        .arg(QDate(2026, 12, 1).addDays(id % 20).toString(u"yyyy-MM-dd"))
        .arg(id, 4, 10, QChar(u'0'))
        .arg(rules);
}

const QString Excess = QStringLiteral("超阈值 23.45%");
const QString Stale = QStringLiteral("连续5期未变");
const QString RefusedText = QStringLiteral("记录超出变动阈值，须填写原因");

/** How the reason dialog is answered in a case. */
enum class Asker { None, Shared, PerRecord, Cancel };

} // namespace

// Lets QTest carry the enum in a table column. The macro has to stand outside the unnamed
// namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(Asker)

void tst_TavrelWorkflow::flaggedRecordsAreAskedAbout_data()
{
    // Records 2, 4 and 6 are ticked and confirmed; `levels` gives l_jcjb of each, -1 for a list
    // without the check fields.
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<Asker>("asker");
    QTest::addColumn<QList<int>>("asked");       // the records the reason dialog was given
    QTest::addColumn<QStringList>("reasons");    // vc_reason of 2, 4, 6 as sent ("-": none)
    QTest::addColumn<QStringList>("extraBoxes"); // after the check question, before the summary
    QTest::addColumn<int>("confirmed");          // records done; -1: nothing sent at all

    // One OK for the batch question and one for the check question. Where no record is flagged the
    // second box does not appear and its answer stays unused.
    const QList<int> ok{MsgBox::IdOk, MsgBox::IdOk};
    QTest::newRow("checks off: as before")
        << QList<int>{-1, -1, -1} << ok << Asker::Shared << QList<int>()
        << QStringList{u"-"_qs, u"-"_qs, u"-"_qs} << QStringList() << 3;
    QTest::newRow("all clean: no question")
        << QList<int>{0, 0, 0} << ok << Asker::Shared << QList<int>()
        << QStringList{u"-"_qs, u"-"_qs, u"-"_qs} << QStringList() << 3;
    QTest::newRow("a warning: asked, no reason needed")
        << QList<int>{0, 1, 0} << ok << Asker::Shared << QList<int>()
        << QStringList{u"-"_qs, u"-"_qs, u"-"_qs} << QStringList() << 3;
    // Cancelling leaves reasons empty and confirmed at -1, which the test reads as nothing sent,
    // the two checks included.
    QTest::newRow("check question cancelled: no call at all")
        << QList<int>{0, 1, 2} << QList<int>{MsgBox::IdOk, MsgBox::IdCancel} << Asker::Shared
        << QList<int>() << QStringList() << QStringList() << -1;
    // Level 2 needs a reason and level 1 does not. The dialog is given records 2 and 6, and record
    // 4 is sent without vc_reason.
    QTest::newRow("excess: one reason for the batch goes with the excess records")
        << QList<int>{2, 1, 2} << ok << Asker::Shared << QList<int>{2, 6}
        << QStringList{u"基金公司已确认"_qs, u"-"_qs, u"基金公司已确认"_qs} << QStringList() << 3;
    QTest::newRow("excess: a reason per record")
        << QList<int>{2, 0, 2} << ok << Asker::PerRecord << QList<int>{2, 6}
        << QStringList{u"原因2"_qs, u"-"_qs, u"原因6"_qs} << QStringList() << 3;
    QTest::newRow("excess: reason dialog cancelled: no call at all")
        << QList<int>{0, 2, 0} << ok << Asker::Cancel << QList<int>{4} << QStringList()
        << QStringList() << -1;
    // Without a reason dialog the batch goes ahead. Record 2 is confirmed, record 4 is refused and
    // record 6 is never sent, so two calls are expected and one record is done.
    QTest::newRow("excess without a reason: the service refuses it")
        << QList<int>{0, 2, 0} << ok << Asker::None << QList<int>() << QStringList{u"-"_qs, u"-"_qs}
        << QStringList{RefusedText + u"|确认|48"_qs} << 1;
}

void tst_TavrelWorkflow::flaggedRecordsAreAskedAbout()
{
    QFETCH(QList<int>, levels);
    QFETCH(QList<int>, answers);
    QFETCH(Asker, asker);
    QFETCH(QList<int>, asked);
    QFETCH(QStringList, reasons);
    QFETCH(QStringList, extraBoxes);
    QFETCH(int, confirmed);

    QList<TavrelRecord> rows = records(7);
    const QList<int> ids{2, 4, 6};
    QStringList flaggedLines;
    for (int i = 0; i < ids.size(); ++i) {
        TavrelRecord &r = rows[ids.at(i) - 1];
        r.checkLevel = levels.at(i);
        r.checkRules = levels.at(i) == 2 ? Excess : levels.at(i) == 1 ? Stale : QString();
        // Levels 0 and -1 add no line, so a list without check fields behaves like one whose
        // records all passed.
        if (levels.at(i) > 0)
            flaggedLines << flaggedLine(r.id, r.checkRules) + u"\r\n"_qs;
    }
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    for (int a : answers)
        boxes.addAnswer(a);
    service.addAnswer(u"Tavrel_CheckHqtx"_qs, 1, checkResult({}));
    service.addAnswer(u"Tavrel_CheckHqcz"_qs, 1, checkResult({}));
    // The service refuses an excess record that comes without a reason.
    for (int i = 0; i < ids.size(); ++i) {
        // The scripted service does not look at the parameters, so the refusal is worked out here
        // and queued at the place of the record it belongs to.
        const bool refused = levels.at(i) == 2 && asker == Asker::None;
        service.addAnswer(u"Tavrel_fgqr"_qs, refused ? -1 : 0, {},
                          refused ? RefusedText : QString());
    }

    WorkflowFrame frame(rows);
    frame.tick(ids);
    TRecordWorkflow workflow(frame, TavrelKind());
    QList<int> askedIds;
    QString askedCaption;
    bool allExcess = true;
    // For Asker::None the callback is left unset, which is a different case from a dialog that is
    // cancelled.
    if (asker != Asker::None) {
        workflow.AskReasons = [&](const QList<TFlaggedRecord> &records,
                                  const QString &caption) -> std::optional<QHash<qint64, QString>> {
            askedCaption = caption;
            QHash<qint64, QString> given;
            for (const TFlaggedRecord &r : records) {
                askedIds << int(r.id);
                allExcess = allExcess && r.level == TCheckLevel::Excess;
                given.insert(r.id, asker == Asker::PerRecord ? QStringLiteral("原因%1").arg(r.id)
                                                             : u"基金公司已确认"_qs);
            }
            // Comes after the loop so that the ids offered are noted even when the dialog is
            // cancelled.
            if (asker == Asker::Cancel)
                return std::nullopt;
            return given;
        };
    }
    Variant node;
    QCOMPARE(workflow.ConfirmRecords(node), confirmed > 0);
    QCOMPARE(askedIds, asked);
    // Starts out true, so it also holds in the cases where the dialog was never called.
    QVERIFY(allExcess);
    if (!asked.isEmpty())
        QCOMPARE(askedCaption, u"批量确认"_qs);

    QStringList expectedBoxes{u"当前选择的记录有3条可确认，请确定是否批量确认？|批量确认|289"_qs};
    // The check question comes straight after the batch question and before any service call. Its
    // lines follow the order of the selection.
    if (!flaggedLines.isEmpty())
        expectedBoxes << u"以下记录未通过取值检查：\r\n"_qs + flaggedLines.join(QString())
                             + u"请确定是否继续？|批量确认|289"_qs;
    expectedBoxes << extraBoxes;
    if (confirmed >= 0) {
        QString summary = QStringLiteral("批量确认：完成 %1 条，未完成 %2 条。")
                              .arg(confirmed)
                              .arg(3 - confirmed);
        if (!extraBoxes.isEmpty())
            summary += u"\r\n第一条失败的原因："_qs + RefusedText;
        expectedBoxes << summary + u"|批量确认|64"_qs;
    }
    QCOMPARE(boxes.texts(), expectedBoxes);

    if (confirmed < 0) {
        // Both the check question and the reason dialog come before the reminder and price checks,
        // so cancelling either leaves the service untouched.
        QVERIFY(service.calls().isEmpty());
        return;
    }
    QStringList expectedSent;
    // The length of reasons sets the number of calls expected: two when the second record is
    // refused, otherwise three.
    for (int i = 0; i < reasons.size(); ++i) {
        QString inner = QStringLiteral("<vc_id>2,4,6</vc_id><l_id>%1</l_id>").arg(ids.at(i));
        if (reasons.at(i) != u"-"_qs)
            inner += QStringLiteral("<vc_reason>%1</vc_reason>").arg(reasons.at(i));
        expectedSent << params(inner);
    }
    QStringList sent;
    for (const auto &c : service.callsOf(u"Tavrel_fgqr"_qs))
        sent << c.params;
    QCOMPARE(sent, expectedSent);
}

void tst_TavrelWorkflow::flaggedLinesStopAtTen()
{
    // Twelve stale records: ten lines, then "......", as the price lines stop.
    QList<TavrelRecord> rows = records(12);
    QList<int> ids;
    QString expected = u"以下记录未通过取值检查：\r\n"_qs;
    for (TavrelRecord &r : rows) {
        r.checkLevel = 1;
        r.checkRules = Stale;
        ids << int(r.id);
        if (r.id <= 10)
            expected += flaggedLine(int(r.id), Stale) + u"\r\n"_qs;
    }
    // The question itself still follows the dots. The caption is that of verifying, which shows
    // that the check question is not limited to confirming.
    expected += u"......\r\n请确定是否继续？|批量复核|289"_qs;
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    boxes.addAnswer(MsgBox::IdOk);
    boxes.addAnswer(MsgBox::IdCancel);
    WorkflowFrame frame(rows);
    frame.tick(ids);
    TRecordWorkflow workflow(frame, TavrelKind());
    QVERIFY(!workflow.VerifyRecords(Variant(1)));
    // The box at index 1 is the check question. value() gives an empty string if there is none, so
    // the comparison fails instead of reading past the end.
    QCOMPARE(boxes.texts().value(1), expected);
    QVERIFY(service.calls().isEmpty());
}

void tst_TavrelWorkflow::longCheckResultsAreShownWhole_data()
{
    QTest::addColumn<int>("missing");    // records without their reminder
    QTest::addColumn<int>("existing");   // records with a price already
    QTest::addColumn<int>("shownWhole"); // records the whole box was given; 0: a message box
    // Ten is the most a message box is used for, and from eleven on the records go to
    // ShowCheckRecords. The row with missing reminders shows the same for the other check.
    QTest::newRow("ten prices: the message box") << 0 << 10 << 0;
    QTest::newRow("eleven prices: every record") << 0 << 11 << 11;
    QTest::newRow("twelve reminders missing: every record") << 12 << 0 << 12;
}

void tst_TavrelWorkflow::longCheckResultsAreShownWhole()
{
    QFETCH(int, missing);
    QFETCH(int, existing);
    QFETCH(int, shownWhole);
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    boxes.addAnswer(MsgBox::IdOk);
    // Answers the price box where a message box is used. In the other rows the callback below
    // gives the answer.
    boxes.addAnswer(MsgBox::IdYes);
    service.addAnswer(u"Tavrel_CheckHqtx"_qs, 1, checkResult(QStringList(missing, u"2"_qs)));
    service.addAnswer(u"Tavrel_CheckHqcz"_qs, 1, checkResult(QStringList(existing, u"2"_qs)));
    service.setDefaultAnswer(u"Tavrel_fgqr"_qs, 0);
    WorkflowFrame frame(records(3));
    frame.tick({1, 2, 3});
    TRecordWorkflow workflow(frame, TavrelKind());
    QStringList shown;
    int shownRecords = 0;
    // Takes the place of the message box for a long result and returns the button chosen, so yes
    // lets the confirming go on. For missing reminders the returned yes changes nothing: the run
    // still ends there.
    workflow.ShowCheckRecords
        = [&](const QString &text, const QString &caption, int flags, const TRecordsetPtr &rows) {
              shown << text + u'|' + caption + u'|' + QString::number(flags);
              // Counts the rows handed over, which are all eleven or twelve, while the text beside
              // them stops after ten lines. A null record set would show up as -1.
              shownRecords = rows ? rows->recordCount() : -1;
              return int(MsgBox::IdYes);
          };
    Variant node;
    QCOMPARE(workflow.ConfirmRecords(node), missing == 0);
    QCOMPARE(shownRecords, shownWhole);
    // The whole box says what the message box would have said, with the same buttons.
    QString lines;
    // One of the two counts is 0 in each row of the table, so the larger is the number of records
    // found, cut at ten for the text.
    for (int i = 1; i <= std::min(10, std::max(missing, existing)); ++i)
        lines += line(i, u"2.00"_qs);
    lines += u"......"_qs;
    const QString expected = missing ? NoReminder + lines + u"|批量确认|48"_qs
                                     : ExistsYesNo + lines + u"|批量确认|547"_qs;
    if (shownWhole > 0) {
        QCOMPARE(shown, QStringList{expected});
        // The long result must replace the message box and not appear in addition to it.
        QVERIFY(!boxes.texts().contains(expected));
    } else {
        QVERIFY(shown.isEmpty());
        QCOMPARE(boxes.texts().value(1), expected);
    }
    // With a price present and yes chosen, all three ticked records are confirmed, however many
    // prices the check listed.
    QCOMPARE(service.callsOf(u"Tavrel_fgqr"_qs).size(), missing ? 0 : 3);
}
// Runs without a GUI application, which is enough because the boxes are scripted. The moc output
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_TavrelWorkflow)
#include "tst_tavrelworkflow.moc"
