/*
 * Drives the external trade dialog as a user would and compares what it shows and sends with fixed
 * expectations. Tests create a DialogScript first, which prepares the service answers and collects
 * the message boxes, then a dialog; DialogScript::open sets the record number and mode and loads
 * the trade. After that they set inputs or click buttons and examine widgets, recorded requests,
 * box texts and the dialog result. Helper functions read colours and tab order from the widgets
 * themselves, so the checks cover what is drawn and not only what is stored.
 */
#include "framework/tests/recordframetesting.h"
#include "trade/tests/wbjysjfixture.h"
#include "trade/ui/pzwbjysjedit.h"

#include "framework/ui/trecordcheckline.h"
#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcomboboxvalue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// The external trade record dialog against the scripted service and message boxes.

namespace {

// Builds an XML answer from field definitions and rows of text. Values are placed by position, so
// a row must follow the order of the fields, and a shorter row leaves its last fields unset. Each
// value goes in as text, even for a field declared as a number or date.
QString tableXml(const std::vector<FieldDef> &fields, const QList<QStringList> &rows)
{
    TRecordsetBuilder b(fields);
    for (const QStringList &row : rows) {
        b.addRow();
        for (int i = 0; i < row.size(); ++i)
            b.setValue(i, Variant(row.at(i)));
    }
    return RecordSetToXml(*b.finish());
}

/** The service a dialog meets: the verification switch, account set 12, securities 5 and 6. */
void scriptDialog(ScriptedBusinessService &service, const QString &verify)
{
    scriptFrameCreation(service, verify);
    // Set as default answers because these tests don't care how often the dialog fetches its
    // lists. Answers whose order matters are queued in the tests with addAnswer.
    service.setDefaultAnswer(QStringLiteral("Book_List"), 0,
                             tableXml({{u"L_ID"_qs, FieldType::Integer},
                                       {u"VC_CODE"_qs},
                                       {u"VC_NAME"_qs},
                                       {u"L_GRANT"_qs, FieldType::Integer}},
                                      {{"12", "012", "账套12", "15"}}));
    service.setDefaultAnswer(
        QStringLiteral("Stock_List"), 0,
        tableXml({{u"l_zqnm"_qs, FieldType::Integer}, {u"vc_zqdm"_qs}, {u"vc_zqmc"_qs}},
                 {{"5", "OF0005", "基金五"}, {"6", "OF0006", "基金六"}}));
    service.setDefaultAnswer(QStringLiteral("Stock_Info_Item"), 0,
                             tableXml({{u"vc_zqjc"_qs}}, {{"基金五"}}));
}

/** The scripted service and boxes of one dialog test. */
struct DialogScript
{
    // The members are built before this body runs, so the service exists when it is scripted.
    // Tests declare the script before the dialog, which means the dialog is destroyed first and
    // the service outlives it.
    explicit DialogScript(const char *verify) { scriptDialog(service, QLatin1String(verify)); }
    /** Opens trade 7 in the dialog in `mode` and loads it. */
    static void open(TpzWbjysjEdit &dialog, TDialogMode mode)
    {
        // Number and mode must be set before the load because both shape the request: edit mode
        // adds an Action element after the number, view mode sends none.
        dialog.RecordID = 7;
        dialog.SetupMode(mode);
        dialog.LoadRecord();
    }
    ScriptedBusinessService service;
    MsgBoxScript boxes;
};

// Reads the Text role of the palette for inputs and labels alike, so a colour set under another
// role, such as WindowText, doesn't count as red.
bool isRed(const QWidget *w)
{
    return w->palette().color(QPalette::Text) == TBaseDialogForm::ChangedColor();
}

/** The widgets Tab stops at, in order. */
QStringList tabStops(QDialog &dialog)
{
    QStringList stops;
    // The focus chain is a ring, so the walk ends when it is back at the dialog. isVisibleTo asks
    // whether a widget would be visible if the dialog were, which lets this work on a dialog that
    // was never shown.
    for (QWidget *w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain()) {
        // TabFocus is one bit of the policy and StrongFocus includes it, so masking finds both; a
        // widget that takes focus by click alone is passed over.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&dialog) && w->isEnabled())
            stops << w->objectName();
    }
    return stops;
}

/** The colour an input is drawn in beside its text (numbers stand at the right). */
QColor faceOf(QWidget *input)
{
    // Picks a point clear of the text: 10 pixels from the left for right-aligned numbers,
    // otherwise three fifths across, which is 120 in an input 200 wide. Half the height keeps it
    // away from the frame.
    const int x = qobject_cast<TCurrencyEdit *>(input) ? 10 : input->width() * 3 / 5;
    return input->grab().toImage().pixelColor(x, input->height() / 2);
}

/** The read-only fill is bluer than red, white and grey are not. */
int tintOf(QWidget *input)
{
    // White and grey have equal red and blue and give 0, while a bluish fill gives a positive
    // number: red 235 and blue 250 make 15. The tests take 10 or more as read-only and 3 or less
    // as editable.
    const QColor face = faceOf(input);
    return face.blue() - face.red();
}

} // namespace

class tst_WbjysjEdit : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void showsTheTrade();
    void requiredInputs_data();
    void requiredInputs();
    void editSendsTheTrade();
    void pendingModification();
    void verifySendsOnlyTheNumber();
    void verifyNeedsVerification();
    void checkLineFollowsAmountAndQuantity();
};

void tst_WbjysjEdit::layout()
{
    DialogScript script("0");
    const MsgBoxScript &boxes = script.boxes;
    TpzWbjysjEdit dialog;
    // The dialog has to be shown and active here, since keyboard focus, checked at the end through
    // QApplication::focusWidget, is only given within the active window.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.size(), QSize(632, 331));
    QCOMPARE(dialog.PanelFoot->geometry().top(), 290);
    // Row by row: the inputs and their labels at the left of them.
    const struct
    {
        // One cell of the grid. Inputs start at 96 or 416 from the left, and rows lie 32 apart,
        // from 64 down to 256. The size, 200 by 20, is common to all of them and stands in the
        // loop below.
        QWidget *input;
        int left, top;
        QLabel *label;
        const char *caption;
    } cells[] = {
        {dialog.cbb_ztbh, 96, 64, dialog.lblzt, "选择账套＊"},
        {dialog.dtprq, 416, 64, dialog.lblrq, "确认日期＊"},
        {dialog.cbbzqdm, 96, 96, dialog.lblzqdm, "证券代码＊"},
        {dialog.edtzqmc, 416, 96, dialog.lblzqmc, "证券名称"},
        {dialog.cbbJYLX, 96, 128, dialog.lbljylx, "交易类型＊"},
        {dialog.edtJE, 416, 128, dialog.lblje, "金额＊"},
        {dialog.edtSL, 96, 160, dialog.lblsl, "数量＊"},
        {dialog.edtlwbjjzh, 416, 160, dialog.lblwbjjzh, "外部基金账号"},
        {dialog.edtwbkhmc, 96, 192, dialog.lblwbkhmc, "外部客户名称"},
        {dialog.edtwbjjdm, 416, 192, dialog.lblwbjjdm, "外部基金代码"},
        {dialog.edtwbjjmc, 96, 224, dialog.lblwbjjmc, "外部基金名称"},
        {dialog.edtsqrq, 416, 224, dialog.lblsqrq, "申请日期"},
        {dialog.edtFEYE, 96, 256, dialog.lblfeye, "份额余额"},
    };
    for (const auto &cell : cells) {
        QCOMPARE(cell.input->geometry(), QRect(cell.left, cell.top, 200, 20));
        QCOMPARE(cell.label->text(), QString::fromUtf8(cell.caption));
        QCOMPARE(dialog.FindCaptionLabel(cell.input), cell.label);
    }
    // The transaction type is picked, never typed; editable inputs are white, the others filled.
    QVERIFY(!dialog.cbbJYLX->isEditable());
    // Tint alone would let a grey input pass as white, so the lightness must be near its maximum
    // of 255 as well.
    for (QWidget *editable : QList<QWidget *>{dialog.cbbJYLX, dialog.cbbzqdm, dialog.edtSL})
        QVERIFY2(tintOf(editable) <= 3 && faceOf(editable).lightness() >= 250,
                 qPrintable(editable->objectName()));
    QVERIFY(tintOf(dialog.edtzqmc) >= 10);
    QCOMPARE(dialog.cbbJYLX->maxVisibleItems(), 16);
    QStringList items;
    for (int i = 0; i < dialog.cbbJYLX->count(); ++i)
        items << dialog.cbbJYLX->itemText(i);
    QCOMPARE(items, QStringList({"申购", "赎回", "分红"}));
    // Value returns the key and not the position: index 1 is the second entry, 赎回, whose key is 2.
    dialog.cbbJYLX->setCurrentIndex(1);
    QCOMPARE(dialog.cbbJYLX->Value(), QStringLiteral("2"));
    for (QLineEdit *edit : {dialog.edtzqmc, dialog.edtlwbjjzh, dialog.edtwbkhmc, dialog.edtwbjjdm,
                            dialog.edtwbjjmc, dialog.edtsqrq})
        QVERIFY(edit->isReadOnly());
    QCOMPARE(dialog.edtJE->DecimalPlaces(), 9);
    QCOMPARE(dialog.edtSL->DecimalPlaces(), 4);
    QCOMPARE(dialog.edtFEYE->DecimalPlaces(), 4);
    // Ten digits before the point and four after it, which agrees with the four decimal places
    // checked above.
    QCOMPARE(dialog.edtSL->MaxValue(), 9999999999.9999);
    // Enter moves row by row past the read-only texts: the share balance in the last row
    // follows the quantity, and the foot's buttons come after it.
    dialog.edtSL->setFocus();
    QTest::keyClick(dialog.edtSL, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.edtFEYE);
    QTest::keyClick(dialog.edtFEYE, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.BBtnOK);
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_WbjysjEdit::showsTheTrade()
{
    DialogScript script("0");
    ScriptedBusinessService &service = script.service;
    const MsgBoxScript &boxes = script.boxes;
    // The values are the record number, the transaction type and the quantity. Type 2 must appear
    // as 赎回 and the quantity as 1,234.5 below.
    WbjysjRecord trade{7, 2, QStringLiteral("1234.5")};
    trade.balance = QStringLiteral("1234.5");
    trade.fee = QStringLiteral("99");
    service.addAnswer(QStringLiteral("Wbjysj_Item"), 0, wbjysjXml({trade}));

    TpzWbjysjEdit dialog;
    DialogScript::open(dialog, TDialogMode::View);
    // With the switch at "0" the request carries Verify 0, and view mode adds no Action element.
    QCOMPARE(service.callsOf(QStringLiteral("Wbjysj_Item")).at(0).params,
             QStringLiteral("<Params><l_id>7</l_id><Verify>0</Verify></Params>"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("外部交易流水－查看"));
    QCOMPARE(dialog.LabelDesc->text(), QStringLiteral("查看外部交易流水"));
    QVERIFY(dialog.BBtnOK->isHidden());
    // Tab reaches only the cancel button: no input, nor any part of one, is a tab stop.
    QCOMPARE(tabStops(dialog), QStringList{QStringLiteral("BBtnCancel")});
    // Every input is filled as read-only, the combo boxes too.
    for (QWidget *input : dialog.ShownControls)
        QVERIFY2(tintOf(input) >= 10, qPrintable(input->objectName()));
    QCOMPARE(dialog.cbbJYLX->currentText(), QStringLiteral("赎回"));
    // Quantity and balance hold the same 1234.5 and allow four decimals each, yet they are written
    // differently: the quantity drops trailing zeros and the balance keeps them.
    QCOMPARE(dialog.edtSL->text(), QStringLiteral("1,234.5"));
    QCOMPARE(dialog.edtFEYE->text(), QStringLiteral("1,234.5000"));
    QCOMPARE(dialog.edtJE->text(), QStringLiteral("5,000.000000000"));
    QCOMPARE(dialog.cbbzqdm->Value(), QStringLiteral("5"));
    // The name comes from the loaded trade. The scripted security lookup would have answered 基金五,
    // so this also shows that loading doesn't replace the stored name.
    QCOMPARE(dialog.edtzqmc->text(), QStringLiteral("基金7"));
    QCOMPARE(dialog.edtlwbjjzh->text(), QStringLiteral("WB7"));
    QCOMPARE(dialog.dtprq->GetDate(), QDate(2026, 12, 8));
    // Only the date at the start is compared, which leaves open whether a time follows it.
    QVERIFY(dialog.edtsqrq->text().startsWith(QStringLiteral("2026-12-05")));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_WbjysjEdit::requiredInputs_data()
{
    // The type is a position in the combo box, where -1 means nothing is picked. Each row spoils
    // exactly one input, so the name in the message can only come from that one.
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("named");
    QTest::newRow("no transaction type") << -1 << 10.0 << 1.0 << "交易类型";
    QTest::newRow("amount of 0") << 0 << 0.0 << 1.0 << "金额";
    QTest::newRow("quantity of 0") << 2 << 10.0 << 0.0 << "数量";
}

void tst_WbjysjEdit::requiredInputs()
{
    QFETCH(int, type);
    QFETCH(double, amount);
    QFETCH(double, quantity);
    QFETCH(QString, named);

    DialogScript script("0");
    ScriptedBusinessService &service = script.service;
    const MsgBoxScript &boxes = script.boxes;
    TpzWbjysjEdit dialog;
    // The inputs are filled by hand and no record is loaded, so no Wbjysj_Item answer has to be
    // scripted.
    dialog.RecordID = 7;
    dialog.SetupMode(TDialogMode::Edit);
    dialog.cbb_ztbh->SetValue(QStringLiteral("12"));
    dialog.cbbzqdm->SetValue(QStringLiteral("5"));
    dialog.dtprq->SetDate(QDate(2026, 12, 8));
    dialog.cbbJYLX->setCurrentIndex(type);
    dialog.edtJE->SetValue(amount);
    dialog.edtSL->SetValue(quantity);
    // Forgets the calls made while the dialog was set up, so that a call found after the click
    // must come from the click.
    service.clearCalls();

    // The check has to stop before anything is sent: one box names the empty input, the service
    // sees no call and the dialog stays unaccepted.
    dialog.BBtnOKClick();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请输入『%1』|提示|48").arg(named)});
    QVERIFY(service.calls().isEmpty());
    QCOMPARE(dialog.result(), 0);
}

void tst_WbjysjEdit::editSendsTheTrade()
{
    DialogScript script("1");
    ScriptedBusinessService &service = script.service;
    const MsgBoxScript &boxes = script.boxes;
    service.addAnswer(QStringLiteral("Wbjysj_Item"), 0, wbjysjXml({WbjysjRecord{7}}));
    // Two answers are queued for the two clicks on OK: the first refuses the change with -1 and a
    // message, the second accepts it.
    service.addAnswer(QStringLiteral("Wbjysj_Edit"), -1, QVariant(),
                      QStringLiteral("记录已被他人修改"));
    service.addAnswer(QStringLiteral("Wbjysj_Edit"), 0);

    TpzWbjysjEdit dialog;
    DialogScript::open(dialog, TDialogMode::Edit);
    QCOMPARE(service.callsOf(QStringLiteral("Wbjysj_Item")).at(0).params,
             QStringLiteral("<Params><l_id>7</l_id><Verify>1</Verify><Action>Edit</Action>"
                            "</Params>"));
    QCOMPARE(dialog.BBtnOK->text(), QStringLiteral("确定"));
    // Position 2 is the third entry, 分红, and so the request below must carry the key 3.
    dialog.cbbJYLX->setCurrentIndex(2);
    dialog.edtJE->SetValue(1234.5);
    dialog.edtSL->SetValue(10.25);
    dialog.edtFEYE->SetValue(3);

    // The first try is refused and the dialog stays open; the second closes it.
    dialog.BBtnOKClick();
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("记录已被他人修改|外部交易流水修改条目|48")});
    QCOMPARE(dialog.result(), 0);
    dialog.BBtnOKClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<ScriptedBusinessService::CallRecord> edits
        = service.callsOf(QStringLiteral("Wbjysj_Edit"));
    // The refused try is counted as well, since it did reach the service; pressing OK again sends
    // the whole trade a second time.
    QCOMPARE(edits.size(), 2);
    // The text is compared as a whole, so the order of the elements counts too. Numbers go out
    // plain, without digit groups or padding zeros: the amount is 1234.5 and the balance 3,
    // although the inputs show more decimals.
    QCOMPARE(edits.at(1).params,
             QStringLiteral("<Params><l_ztbh>12</l_ztbh><l_zqnm>5</l_zqnm><Verify>1</Verify>"
                            "<d_qrrq>2026-12-08</d_qrrq><l_jylx>3</l_jylx><en_je>1234.5</en_je>"
                            "<l_sl>10.25</l_sl><en_feye>3</en_feye><l_id>7</l_id></Params>"));
}

void tst_WbjysjEdit::pendingModification()
{
    DialogScript script("1");
    ScriptedBusinessService &service = script.service;
    const MsgBoxScript &boxes = script.boxes;
    // The pending version changes the type and the amount; the version in force differs in the
    // application date and the external fund too, which the dialog never compares.
    WbjysjRecord pending{7, 2};
    // With 2 here and two rows in the answer, the dialog treats the first row as the pending
    // version and the second as the one in force. In verifySendsOnlyTheNumber the value 1 leads to
    // the title for a new record instead.
    pending.changeFlag = 2;
    pending.amount = QStringLiteral("6000");
    // The number 27 makes the fixture derive other texts for this row, such as 基金27 in place of
    // 基金7, so the two versions can be told apart. Its amount stays at the default 5000.
    WbjysjRecord inForce{27, 1};
    QString xml = wbjysjXml({pending, inForce});
    // Both rows are the same trade; only the version differs.
    xml.replace(QStringLiteral("l_id=\"27\""), QStringLiteral("l_id=\"7\""));
    service.setDefaultAnswer(QStringLiteral("Wbjysj_Item"), 0, xml);

    TpzWbjysjEdit dialog;
    DialogScript::open(dialog, TDialogMode::View);
    // The panel for choosing a version appears in view mode too, and it starts on the pending
    // version, which belongs to RadioButton2.
    QVERIFY(!dialog.VerifyPanel->isHidden());
    QVERIFY(dialog.RadioButton2->isChecked());
    QCOMPARE(dialog.cbbJYLX->currentText(), QStringLiteral("赎回"));
    // A difference colours the input together with its label: type 2 against 1 here, and 6000
    // against 5000 for the amount below.
    QVERIFY(isRed(dialog.cbbJYLX) && isRed(dialog.lbljylx));
    QVERIFY(isRed(dialog.edtJE) && isRed(dialog.lblje));
    // The security name is left out of this list because its text does differ between the rows.
    const QList<QWidget *> unchanged = {dialog.edtSL,   dialog.edtFEYE,    dialog.cbbzqdm,
                                        dialog.edtsqrq, dialog.edtlwbjjzh, dialog.edtwbkhmc};
    for (QWidget *same : unchanged)
        QVERIFY2(!isRed(same), qPrintable(same->objectName()));

    // The version in force: the eight compared inputs switch, the others stay.
    dialog.RadioButton1->click();
    QCOMPARE(dialog.cbbJYLX->currentText(), QStringLiteral("申购"));
    QCOMPARE(dialog.edtJE->Value(), 5000.0);
    QCOMPARE(dialog.edtzqmc->text(), QStringLiteral("基金27"));
    QCOMPARE(dialog.edtlwbjjzh->text(), QStringLiteral("WB7"));
    QVERIFY(dialog.edtsqrq->text().startsWith(QStringLiteral("2026-12-05")));
    // Going back must bring the pending type up again, so looking at the version in force loses
    // nothing.
    dialog.RadioButton2->click();
    QCOMPARE(dialog.cbbJYLX->currentText(), QStringLiteral("赎回"));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_WbjysjEdit::verifySendsOnlyTheNumber()
{
    DialogScript script("1");
    ScriptedBusinessService &service = script.service;
    const MsgBoxScript &boxes = script.boxes;
    WbjysjRecord added{7};
    // A value of 1 marks an added record, which is why the title expected below speaks of
    // verifying a new one.
    added.changeFlag = 1;
    service.addAnswer(QStringLiteral("Wbjysj_Item"), 0, wbjysjXml({added}));
    service.addAnswer(QStringLiteral("Wbjysj_Verify"), -1, QVariant(),
                      QStringLiteral("不能复核自己"));
    service.addAnswer(QStringLiteral("Wbjysj_Verify"), 0);

    TpzWbjysjEdit dialog;
    DialogScript::open(dialog, TDialogMode::Verify);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("外部交易流水－新增复核"));
    QCOMPARE(dialog.BBtnOK->text(), QStringLiteral("复核"));
    service.clearCalls();
    // The refusal shows the service's message and leaves the dialog open, so the same button can
    // be pressed again.
    dialog.BBtnOKClick();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("不能复核自己|复核|48")});
    QCOMPARE(dialog.result(), 0);
    dialog.BBtnOKClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Calls were cleared after loading, so these two are all that the clicks caused. No check
    // method comes between them, in line with the empty check names in WbjysjKind.
    QCOMPARE(service.methods(), QStringList({"Wbjysj_Verify", "Wbjysj_Verify"}));
    // None of the inputs is sent, so the values standing in the dialog cannot change the trade
    // during verification.
    QCOMPARE(service.calls().at(1).params, QStringLiteral("<Params><l_id>7</l_id></Params>"));
}

void tst_WbjysjEdit::verifyNeedsVerification()
{
    DialogScript script("0");
    ScriptedBusinessService &service = script.service;
    const MsgBoxScript &boxes = script.boxes;
    // With the switch at "0" the function must return false after a single box, before the record
    // is even requested.
    QVERIFY(!VerifyWbjysjRecord(Variant(7)));
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("复核模式错误，未获取到复核模式！|复核模式|16")});
    QVERIFY(service.callsOf(QStringLiteral("Wbjysj_Item")).isEmpty());
}

void tst_WbjysjEdit::checkLineFollowsAmountAndQuantity()
{
    DialogScript script("1");
    // Apart from number and check level the trade keeps the fixture's defaults, visible in the
    // request below: type 1, amount 5000 and quantity 100.
    WbjysjRecord trade;
    trade.id = 7;
    trade.checkLevel = 2;
    script.service.addAnswer(QStringLiteral("Wbjysj_Item"), 0, wbjysjXml({trade}));
    // The expected amount for the inputs: 4,000 with the quantity in the item, 5,000 once it
    // is 125; the trade tolerance 0.5 %, the excess band 20 %.
    const auto answer = [](const char *expected) {
        // Only the expected amount, en_sqz, varies between the answers. The tolerance of 0.5
        // stands in en_jgfd and the band of 20 in en_cxfd, both in percent.
        return tableXml({{u"en_sqz"_qs, FieldType::Double},
                         {u"d_sqzrq"_qs, FieldType::DateTime},
                         {u"en_bdl"_qs, FieldType::Double},
                         {u"vc_jcjg"_qs},
                         {u"l_jcjb"_qs, FieldType::Integer},
                         {u"en_jgfd"_qs, FieldType::Double},
                         {u"en_cxfd"_qs, FieldType::Double}},
                        {{expected, "2026-12-08", "0", "", "0", "0.5", "20"}});
    };
    // The first answer serves the question asked on loading, the second the one asked when the
    // quantity changes.
    script.service.addAnswer(QStringLiteral("Wbjysj_CheckValue"), 0, answer("4000"));
    script.service.addAnswer(QStringLiteral("Wbjysj_CheckValue"), 0, answer("5000"));
    TpzWbjysjEdit dialog;
    DialogScript::open(dialog, TDialogMode::Edit);
    QVERIFY(dialog.lblCheck->isVisibleTo(&dialog));
    const QList<ScriptedBusinessService::CallRecord> asked
        = script.service.callsOf(QStringLiteral("Wbjysj_CheckValue"));
    // Loading fills several of the fields that go into the check, yet only one question may be
    // sent for all of them together.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.constFirst().params,
             u"<Params><l_ztbh>12</l_ztbh><l_zqnm>5</l_zqnm><d_qrrq>2026-12-08</d_qrrq>"
             u"<l_jylx>1</l_jylx><en_je>5000</en_je><l_sl>100</l_sl><l_id>7</l_id></Params>"_qs);
    // 5,000 against the expected 4,000: beyond the excess band.
    QCOMPARE(dialog.lblCheck->text(), u"上期值：4,000.000000000（2026-12-08）　变动：+25.00%"_qs);
    // The change is (5,000 - 4,000) / 4,000 = 25 %, which is more than the band of 20 %.
    QCOMPARE(dialog.lblCheck->Level(), TCheckLevel::Excess);
    // The quantity changes what is expected: asked again, and the amount now fits.
    dialog.edtSL->SetValue(125);
    QCOMPARE(script.service.callsOf(QStringLiteral("Wbjysj_CheckValue")).size(), 2);
    QCOMPARE(dialog.lblCheck->text(), u"上期值：5,000.000000000（2026-12-08）　变动：0.00%"_qs);
    // Amount and expected value are now both 5,000, so the change of 0 % lies within the tolerance
    // of 0.5 %.
    QCOMPARE(dialog.lblCheck->Level(), TCheckLevel::Clean);
    // The amount typed is judged at once against the tolerance.
    dialog.edtJE->SetValue(5030);
    // 5,030 is 30 above 5,000, or 0.6 %: past the tolerance of 0.5 % but far below 20 %, so it is
    // a warning and not an excess.
    QCOMPARE(dialog.lblCheck->Level(), TCheckLevel::Warning);
    QVERIFY(dialog.lblCheck->IsRed());
    // Still two questions: a new amount is judged against the expected value already received,
    // while the new quantity needed a fresh one.
    QCOMPARE(script.service.callsOf(QStringLiteral("Wbjysj_CheckValue")).size(), 2);
}

// Widgets need a QApplication, which this main creates. The moc include below supplies the
// meta-object code for the test class declared in this source file.
QTEST_MAIN(tst_WbjysjEdit)
#include "tst_wbjysjedit.moc"
