/*
 * Runs TRecordCommand objects through TRecordExecutor against a scripted service and scripted
 * message boxes, then compares the calls, the boxes and the TCommandResult with what is expected.
 * The helpers build a kind whose method names start with K_, check answers with a chosen number of
 * rows, and the commands. A test scripts its answers before Run, since the executor calls the
 * service while it runs. The first two tests use the free functions for operation names and
 * eligible records alone.
 */
#include "framework/core/recordexecutor.h"

#include "platform/core/msgbox.h"
#include "platform/core/recordset.h"
#include "platform/testing/scriptedservice.h"

#include <QTest>

// Record commands run straight through the executor, with no list frame: the choices a
// command brings, the reason, the edit values and the rows of an import.

namespace {

/** A kind whose confirming and verifying check the reminders and prices. */
TRecordKind priceKind()
{
    TRecordKind k;
    k.editFailureCaption = QStringLiteral("修改条目");
    k.priceChecks = true;
    // Each pair binds a member of the kind to the end of its method name, and the loop below fills
    // them in. importMethod is not among them, and the import test relies on that: its kind takes
    // no imports until the test sets one.
    const std::pair<QString TRecordKind::*, const char *> methods[] = {
        {&TRecordKind::editMethod, "Edit"},
        {&TRecordKind::confirmMethod, "fgqr"},
        {&TRecordKind::discardMethod, "qyqr"},
        {&TRecordKind::deleteMethod, "Del"},
        {&TRecordKind::verifyMethod, "Verify"},
        {&TRecordKind::undoMethod, "Undo"},
        {&TRecordKind::confirmReminderCheck, "CheckHqtx"},
        {&TRecordKind::confirmPriceCheck, "CheckHqcz"},
        {&TRecordKind::verifyReminderCheck, "CheckHqtxFH"},
        {&TRecordKind::verifyPriceCheck, "CheckHqczFH"},
    };
    for (const auto &[member, verb] : methods)
        k.*member = QStringLiteral("K_") + QLatin1String(verb);
    return k;
}

/** A check answer with one record per value. */
QVariant checkResult(int count)
{
    // The fields exist even with count 0, so a check without findings answers with an empty record
    // set, not with a missing one. The callers use the count to decide whether a check has found
    // something: 0 for nothing, 2 for prices that need a choice.
    std::vector<FieldDef> fields(4);
    fields[0] = {QStringLiteral("l_ztbh"), FieldType::Integer};
    fields[1] = {QStringLiteral("d_hqrq"), FieldType::String};
    fields[2] = {QStringLiteral("vc_zqdm"), FieldType::String};
    fields[3] = {QStringLiteral("en_spj"), FieldType::Double};
    TRecordsetBuilder b(fields);
    for (int i = 0; i < count; ++i) {
        b.addRow();
        b.setInt(0, 12);
        b.setText(1, QStringLiteral("2026-12-01"));
        b.setText(2, QStringLiteral("510001"));
        b.setValue(3, Variant(2.0));
    }
    return QVariant::fromValue(b.finish());
}

TRecordCommand command(TRecordOperation op, TCommandScope scope, const QList<qint64> &records)
{
    TRecordCommand c;
    c.kind = priceKind();
    c.operation = op;
    c.scope = scope;
    c.records = records;
    return c;
}

QString params(const QString &inner)
{
    return QStringLiteral("<Params>") + inner + QStringLiteral("</Params>");
}

} // namespace

class tst_RecordExecutor : public QObject
{
    Q_OBJECT

private slots:
    void operationNames_data();
    void operationNames();
    void eligibleRecords_data();
    void eligibleRecords();
    void choicesMadeBeforeAskNothing_data();
    void choicesMadeBeforeAskNothing();
    void reasonTravelsWithConfirmAndVerify();
    void editSendsTheValuesInOrder();
    void versionsTravelWithEditVerifyAndUndo_data();
    void versionsTravelWithEditVerifyAndUndo();
    void importSendsTheBatchInOneCall();
    void nothingToDoAsksNothing();
};

void tst_RecordExecutor::operationNames_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("name");
    QTest::newRow("confirm") << int(TRecordOperation::Confirm) << u"actqr"_qs;
    QTest::newRow("edit") << int(TRecordOperation::Edit) << u"edit"_qs;
    QTest::newRow("delete") << int(TRecordOperation::Delete) << u"delete"_qs;
    QTest::newRow("verify") << int(TRecordOperation::Verify) << u"verify"_qs;
    QTest::newRow("undo") << int(TRecordOperation::Undo) << u"undo"_qs;
    QTest::newRow("import: no question to the window")
        << int(TRecordOperation::Import) << QString();
    QTest::newRow("none") << int(TRecordOperation::None) << QString();
}

void tst_RecordExecutor::operationNames()
{
    QFETCH(int, op);
    QFETCH(QString, name);
    QCOMPARE(RecordOperationName(TRecordOperation(op)), name);
    if (!name.isEmpty()) {
        // The way back from a name to its operation ignores case: "ACTQR" must give Confirm again.
        QCOMPARE(int(RecordOperationOfName(name.toUpper())), op);
    } else {
        // Import and None share the empty name, which leads back to None. The word "import" gives
        // None too, so an import cannot be asked for by name.
        QCOMPARE(RecordOperationOfName(u"import"_qs), TRecordOperation::None);
        QCOMPARE(RecordOperationOfName(QString()), TRecordOperation::None);
    }
}

void tst_RecordExecutor::eligibleRecords_data()
{
    QTest::addColumn<Variant>("answer");
    QTest::addColumn<QList<qint64>>("records");
    // The answer is an array with the count in element 0 and the keys after it. Here the count 2
    // admits 7 and 3, and the unassigned element must not turn up as a key.
    Variant three = Variant::array(4);
    three.setAt(0, 2);
    three.setAt(1, 7);
    three.setAt(2, 3); // element 3 stays unassigned: two of three ticked records qualify
    // The count claims five keys but the array holds one, so the reading must stop at the end of
    // the array and give 9.
    Variant overstated = Variant::array(2);
    overstated.setAt(0, 5);
    overstated.setAt(1, 9);
    // The count decides, not the length of the array: key 9 is present, yet a count of 0 gives no
    // records.
    Variant zero = Variant::array(2);
    zero.setAt(0, 0);
    zero.setAt(1, 9);
    QTest::newRow("null") << Variant::null() << QList<qint64>();
    QTest::newRow("one") << Variant::array({1, 7}) << QList<qint64>{7};
    QTest::newRow("fewer than ticked") << three << QList<qint64>{7, 3};
    QTest::newRow("count beyond the keys") << overstated << QList<qint64>{9};
    QTest::newRow("count 0") << zero << QList<qint64>();
}

void tst_RecordExecutor::eligibleRecords()
{
    QFETCH(Variant, answer);
    QFETCH(QList<qint64>, records);
    QCOMPARE(EligibleRecords(answer), records);
}

void tst_RecordExecutor::choicesMadeBeforeAskNothing_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("method");
    QTest::newRow("take") << int(TPriceChoice::Take) << u"K_fgqr"_qs;
    QTest::newRow("discard") << int(TPriceChoice::Discard) << u"K_qyqr"_qs;
}

void tst_RecordExecutor::choicesMadeBeforeAskNothing()
{
    QFETCH(int, choice);
    QFETCH(QString, method);
    ScriptedBusinessService service;
    MsgBoxScript boxes(MsgBox::IdCancel); // a question asked would end the command
    // The reminder check finds nothing and the price check finds two rows, which call for a choice
    // between taking and discarding. The command already carries that choice, so no box may
    // appear.
    service.addAnswer(u"K_CheckHqtx"_qs, 1, checkResult(0));
    service.addAnswer(u"K_CheckHqcz"_qs, 1, checkResult(2));
    service.setDefaultAnswer(method, 0);
    TRecordCommand c = command(TRecordOperation::Confirm, TCommandScope::Batch, {4, 5});
    c.askQuestion = false;
    c.priceChoice = TPriceChoice(choice);

    const TCommandResult result = TRecordExecutor().Run(c);
    QCOMPARE(result.changedRecords, (QList<qint64>{4, 5}));
    QVERIFY(result.changed());
    QVERIFY(boxes.boxes().isEmpty());
    // The checks run once for the batch, with the ids joined by commas. Then each record gets a
    // call of its own, with the same list and its l_id behind it. callTexts gives method and
    // parameters joined by "|", in the order of the calls.
    const QString ids = u"<vc_id>4,5</vc_id>"_qs;
    QCOMPARE(service.callTexts(),
             (QStringList{u"K_CheckHqtx|"_qs + params(ids), u"K_CheckHqcz|"_qs + params(ids),
                          method + u'|' + params(ids + u"<l_id>4</l_id>"_qs),
                          method + u'|' + params(ids + u"<l_id>5</l_id>"_qs)}));
}

void tst_RecordExecutor::reasonTravelsWithConfirmAndVerify()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // Confirm and Verify call different check methods, so both pairs need an answer. The empty
    // results leave no price to choose about.
    service.setDefaultAnswer(u"K_CheckHqtx"_qs, 1, checkResult(0));
    service.setDefaultAnswer(u"K_CheckHqcz"_qs, 1, checkResult(0));
    service.setDefaultAnswer(u"K_CheckHqtxFH"_qs, 1, checkResult(0));
    service.setDefaultAnswer(u"K_CheckHqczFH"_qs, 1, checkResult(0));
    service.setDefaultAnswer(u"K_fgqr"_qs, 0);
    service.setDefaultAnswer(u"K_Verify"_qs, 0);
    service.setDefaultAnswer(u"K_Del"_qs, 0);
    TRecordExecutor executor;

    TRecordCommand confirm = command(TRecordOperation::Confirm, TCommandScope::Single, {3});
    confirm.reason = u"净值已核对"_qs;
    QVERIFY(executor.Run(confirm).changed());
    TRecordCommand verify = command(TRecordOperation::Verify, TCommandScope::Dialog, {3});
    verify.reason = u"<b>同意</b>"_qs;
    QVERIFY(executor.Run(verify).changed());
    TRecordCommand remove = command(TRecordOperation::Delete, TCommandScope::Single, {3});
    remove.reason = u"不送"_qs;
    QVERIFY(executor.Run(remove).changed());

    QCOMPARE(service.callsOf(u"K_fgqr"_qs).constFirst().params,
             params(u"<vc_id>3</vc_id><l_id>3</l_id><vc_reason>净值已核对</vc_reason>"_qs));
    // A reason is a value: it cannot change the document.
    QCOMPARE(service.callsOf(u"K_Verify"_qs).constFirst().params,
             params(u"<vc_id>3</vc_id><l_id>3</l_id><l_qrbfg>1</l_qrbfg>"
                    "<vc_reason>&lt;b&gt;同意&lt;/b&gt;</vc_reason>"_qs));
    // The delete command was given a reason as well, but its parameters carry none.
    QCOMPARE(service.callsOf(u"K_Del"_qs).constFirst().params,
             params(u"<Verify>0</Verify><l_id>3</l_id>"_qs));
    // The checks see no reason.
    QCOMPARE(service.callsOf(u"K_CheckHqtx"_qs).constFirst().params,
             params(u"<vc_id>3</vc_id>"_qs));
}

void tst_RecordExecutor::editSendsTheValuesInOrder()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // Queued answers are used up in order: the first run is refused with -1 and a message, the
    // second gets 0.
    service.addAnswer(u"K_Edit"_qs, -1, {}, u"记录已被他人修改"_qs);
    service.addAnswer(u"K_Edit"_qs, 0);
    TRecordCommand c = command(TRecordOperation::Edit, TCommandScope::Dialog, {7});
    c.values = {{u"l_ztbh"_qs, Variant(u"12"_qs)},
                {u"en_xnjz"_qs, Variant(2.25)},
                {u"l_id"_qs, Variant(7)}};
    TRecordExecutor executor;

    // A refusal leaves the result unchanged and shows the message of the service in one box, under
    // the editFailureCaption of the kind.
    QVERIFY(!executor.Run(c).changed());
    QCOMPARE(boxes.texts(), QStringList{u"记录已被他人修改|修改条目|48"_qs});
    QCOMPARE(executor.Run(c).changedRecords, QList<qint64>{7});
    // The values go out as elements in the order of the list, with l_id last because the list has
    // it there. Both runs send the same text, so a refused run leaves the command fit to be run
    // again.
    const QString sent = params(u"<l_ztbh>12</l_ztbh><en_xnjz>2.25</en_xnjz><l_id>7</l_id>"_qs);
    QCOMPARE(service.callTexts(), (QStringList{u"K_Edit|"_qs + sent, u"K_Edit|"_qs + sent}));
}

void tst_RecordExecutor::versionsTravelWithEditVerifyAndUndo_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("priceChecks");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("sent"); // per record; record 4 was shown at version 7
    const auto row = [](const char *name, TRecordOperation op, TCommandScope scope,
                        bool priceChecks, const char *method, const QStringList &sent) {
        QTest::newRow(name) << int(op) << int(scope) << priceChecks << QString::fromLatin1(method)
                            << sent;
    };
    using Op = TRecordOperation;
    using Scope = TCommandScope;
    row("edit in the dialog", Op::Edit, Scope::Dialog, true, "K_Edit",
        {u"<l_ztbh>12</l_ztbh><l_id>4</l_id><l_version>7</l_version>"_qs});
    row("verify in the dialog", Op::Verify, Scope::Dialog, true, "K_Verify",
        {u"<vc_id>4</vc_id><l_id>4</l_id><l_qrbfg>1</l_qrbfg><l_version>7</l_version>"_qs});
    // The command knows no version for record 5, and the call still carries an empty l_version
    // element instead of leaving it out.
    row("verify a batch", Op::Verify, Scope::Batch, true, "K_Verify",
        {u"<vc_id>4,5</vc_id><l_id>4</l_id><l_qrbfg>1</l_qrbfg><l_version>7</l_version>"_qs,
         u"<vc_id>4,5</vc_id><l_id>5</l_id><l_qrbfg>1</l_qrbfg><l_version></l_version>"_qs});
    // Without price checks the verifying call drops vc_id and l_qrbfg, while the version stays.
    row("verify a batch of a kind without prices", Op::Verify, Scope::Batch, false, "K_Verify",
        {u"<l_id>4</l_id><l_version>7</l_version>"_qs,
         u"<l_id>5</l_id><l_version></l_version>"_qs});
    row("undo", Op::Undo, Scope::Batch, true, "K_Undo",
        {u"<l_id>4</l_id><l_version>7</l_version>"_qs,
         u"<l_id>5</l_id><l_version></l_version>"_qs});
    // Confirm and delete leave l_version out altogether, even for record 4, whose version the
    // command knows.
    row("confirm sends none", Op::Confirm, Scope::Batch, true, "K_fgqr",
        {u"<vc_id>4,5</vc_id><l_id>4</l_id>"_qs, u"<vc_id>4,5</vc_id><l_id>5</l_id>"_qs});
    row("delete sends none", Op::Delete, Scope::Batch, true, "K_Del",
        {u"<Verify>0</Verify><l_id>4</l_id>"_qs, u"<Verify>0</Verify><l_id>5</l_id>"_qs});
}

// The versions a command knows go with the calls that must not go over a newer change; the
// other calls are sent as they always were.
void tst_RecordExecutor::versionsTravelWithEditVerifyAndUndo()
{
    QFETCH(int, op);
    QFETCH(int, scope);
    QFETCH(bool, priceChecks);
    QFETCH(QString, method);
    QFETCH(QStringList, sent);
    ScriptedBusinessService service;
    MsgBoxScript boxes(MsgBox::IdCancel); // a question asked would end the command
    // The four checks get an answer whatever operation the row runs. Their calls do not disturb
    // the comparison at the end, because callsOf picks out the calls of the row's own method.
    for (const char *check : {"K_CheckHqtx", "K_CheckHqcz", "K_CheckHqtxFH", "K_CheckHqczFH"})
        service.setDefaultAnswer(QString::fromLatin1(check), 1, checkResult(0));
    service.setDefaultAnswer(method, 0);
    // The sent column holds one entry per record, so the dialog rows run with record 4 alone and
    // the others with 4 and 5.
    const bool dialog = TCommandScope(scope) == TCommandScope::Dialog;
    TRecordCommand c = command(TRecordOperation(op), TCommandScope(scope),
                               dialog ? QList<qint64>{4} : QList<qint64>{4, 5});
    c.kind.priceChecks = priceChecks;
    c.askQuestion = false;
    c.versions.insert(4, Variant(7));
    // An edit sends the values as they are given, so the command must bring l_id itself; the
    // executor adds l_version behind them.
    if (TRecordOperation(op) == TRecordOperation::Edit)
        c.values = {{u"l_ztbh"_qs, Variant(u"12"_qs)}, {u"l_id"_qs, Variant(4)}};

    QCOMPARE(TRecordExecutor().Run(c).changedRecords.size(), sent.size());
    QStringList expected;
    for (const QString &inner : sent)
        expected << params(inner);
    QStringList got;
    for (const auto &call : service.callsOf(method))
        got << call.params;
    QCOMPARE(got, expected);
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_RecordExecutor::importSendsTheBatchInOneCall()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    TRecordCommand c = command(TRecordOperation::Import, TCommandScope::Batch, {});
    for (int i = 1; i <= 2; ++i)
        c.rows << TRecordValues{{u"l_ztbh"_qs, Variant(i)}, {u"vc_zqdm"_qs, Variant(u"51000"_qs)}};
    c.values = {{u"vc_wjmc"_qs, Variant(u"a.xlsx"_qs)}, {u"vc_sha256"_qs, Variant(u"ab"_qs)}};

    // A kind that takes no imports sends nothing.
    QVERIFY(!TRecordExecutor().Run(c).changed());
    QVERIFY(service.calls().isEmpty());

    // The whole batch goes in one call, the source beside the rows; the answer counts them.
    c.kind.importMethod = u"K_Import"_qs;
    c.kind.importCaption = u"导入"_qs;
    // The answer "1,1" is read as one row added and one skipped, which together make up the two
    // rows sent.
    service.addAnswer(u"K_Import"_qs, 0, u"1,1"_qs);
    const TCommandResult result = TRecordExecutor().Run(c);
    QCOMPARE(result.addedRows, 1);
    QCOMPARE(result.skippedRows, 1);
    QVERIFY(result.changed());
    // An import has no record ids to report, so changed() is true here because of the added row
    // and not because of a changed record.
    QVERIFY(result.changedRecords.isEmpty());
    // The values come first as plain elements, then the rows as one JSON array inside a single
    // element. l_ztbh is text in the JSON, "1", although the Variant holds a number.
    QCOMPARE(service.callTexts(),
             QStringList{u"K_Import|"_qs
                         + params(u"<vc_wjmc>a.xlsx</vc_wjmc><vc_sha256>ab</vc_sha256><rows>"
                                  "[{\"l_ztbh\":\"1\",\"vc_zqdm\":\"51000\"},"
                                  "{\"l_ztbh\":\"2\",\"vc_zqdm\":\"51000\"}]</rows>"_qs)});
    QVERIFY(boxes.boxes().isEmpty());

    // A refused batch adds nothing and says why.
    service.addAnswer(u"K_Import"_qs, -1, {}, u"账套不存在"_qs);
    QVERIFY(!TRecordExecutor().Run(c).changed());
    QCOMPARE(boxes.texts(), QStringList{u"账套不存在|导入|48"_qs});
}

void tst_RecordExecutor::nothingToDoAsksNothing()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    TRecordExecutor executor;
    // No answers are scripted and the record lists are empty, so the executor must return before
    // it asks a question or calls the service, whatever the scope.
    for (TRecordOperation op :
         {TRecordOperation::Confirm, TRecordOperation::Delete, TRecordOperation::Verify,
          TRecordOperation::Undo, TRecordOperation::None}) {
        for (TCommandScope scope :
             {TCommandScope::Single, TCommandScope::Batch, TCommandScope::Dialog})
            QVERIFY(!executor.Run(command(op, scope, {})).changed());
    }
    QVERIFY(boxes.boxes().isEmpty());
    QVERIFY(service.calls().isEmpty());
}

// This main creates a QCoreApplication without a GUI, so the tests cannot open real boxes and
// depend on MsgBoxScript to answer them.
QTEST_GUILESS_MAIN(tst_RecordExecutor)
#include "tst_recordexecutor.moc"
