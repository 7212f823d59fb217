/*
 * Drives the record dialog against a scripted service and scripted message boxes, then compares
 * the requests sent, the boxes shown and the state of the widgets. A test first scripts the
 * answers, then creates the dialog and lets openOn set record 7, the mode and the loaded data;
 * after that it types or clicks and checks the outcome. Answers have to be in place before the
 * action that needs them, because the dialog asks during the load or the click. The tests share no
 * state: each one builds its own service, boxes and dialog.
 */
#include "framework/tests/recordframetesting.h"
#include "vnav/tests/tavrelfixture.h"
#include "vnav/ui/pztavreledit.h"

#include "framework/ui/treasondialog.h"
#include "framework/ui/trecordcheckline.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcomboboxvalue.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

// The virtual NAV record dialog against the scripted service: what it fetches and sends, the
// versions it shows, its checks and captions.

namespace {

// Builds an answer from plain texts. The values are matched to the fields by position, so a row
// must not be longer than the field list; a shorter row leaves its last fields unset.
QVariant rows(const std::vector<FieldDef> &fields, const QList<QStringList> &values)
{
    TRecordsetBuilder b(fields);
    for (const QStringList &row : values) {
        b.addRow();
        for (int i = 0; i < row.size(); ++i)
            b.setValue(i, Variant(row.at(i)));
    }
    return QVariant::fromValue(b.finish());
}

// Leaves precision and scale at their defaults, which is enough for answers whose values are given
// as text.
FieldDef field(const char *name, FieldType type = FieldType::String)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

/** The service a dialog needs before any record: the switch, securities, account sets. */
void scriptDialog(ScriptedBusinessService &service, bool verify)
{
    // The text is the verification switch, which comes back in the requests as Verify 1 or 0.
    scriptFrameCreation(service, verify ? u"1"_qs : u"0"_qs);
    service.setDefaultAnswer(
        u"Stock_List"_qs, 0,
        rows({field("l_zqnm", FieldType::Integer), field("vc_zqdm"), field("vc_zqmc")},
             {{u"5"_qs, u"510005"_qs, u"五号基金"_qs}, {u"6"_qs, u"510006"_qs, u"六号基金"_qs}}));
    // Has the fields but no rows, so a name lookup finds nothing unless a test scripts a name
    // itself.
    service.setDefaultAnswer(u"Stock_Info_Item"_qs, 0,
                             rows({field("l_zqnm", FieldType::Integer), field("vc_zqjc")}, {}));
    service.setDefaultAnswer(
        u"Book_List"_qs, 0,
        rows({field("L_ID", FieldType::Integer), field("VC_CODE"), field("VC_NAME"),
              field("L_SJZT", FieldType::Integer), field("VC_ZTLX"),
              field("L_GRANT", FieldType::Integer)},
             {{u"12"_qs, u"012"_qs, u"稳健一号"_qs, u"0"_qs, u"1"_qs, u"15"_qs},
              {u"13"_qs, u"013"_qs, u"稳健二号"_qs, u"0"_qs, u"1"_qs, u"15"_qs}}));
}

/** A pending modification (flag 2, value 2.5 on security 6 and account set 13) delivered with
    the version in force (value 1.5, security 5, account set 12). */
QString twoVersions()
{
    TavrelRecord pending;
    pending.id = 7;
    pending.changeFlag = 2;
    pending.value = u"2.5"_qs;
    pending.security = u"6"_qs;
    pending.book = 13;
    // Copied from the pending record, so number, date and share balance are equal and just the
    // value, security and account set differ.
    TavrelRecord inForce = pending;
    inForce.changeFlag = 0;
    inForce.value = u"1.5"_qs;
    inForce.security = u"5"_qs;
    inForce.book = 12;
    // The pending version has to be first: without verification the dialog shows the first row,
    // and the tests expect 2.5 there.
    return tavrelXml({pending, inForce});
}

/** The scripted service and boxes of one dialog test; `item` answers "Tavrel_Item". */
struct DialogScript
{
    DialogScript(bool verify, const QString &item = {})
    {
        scriptDialog(service, verify);
        // With an empty item nothing is queued for the record fetch, and the test has to script
        // it.
        if (!item.isEmpty())
            service.addAnswer(u"Tavrel_Item"_qs, 0, item);
    }
    // A test declares its script before the dialog, so the dialog is destroyed first and the
    // service and boxes outlive it.
    ScriptedBusinessService service;
    MsgBoxScript boxes;
};

/** Sets the dialog up on record 7 as its entry routine does, short of showing it. */
void openOn(TpzTavrelEdit &d, TDialogMode mode)
{
    // Number and mode are set before the load because the fetch sends both, as l_id and, with
    // verification on, as Action.
    d.RecordID = 7;
    d.SetupMode(mode);
    d.LoadRecord();
}

// Inputs draw their text with the Text role and labels with WindowText, so a match in either
// counts. This lets one helper check an input and its label.
bool red(QWidget *w)
{
    return w->palette().color(QPalette::Text) == TBaseDialogForm::ChangedColor()
           || w->palette().color(QPalette::WindowText) == TBaseDialogForm::ChangedColor();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row, so the two names must be kept in step.
class tst_TavrelEdit : public QObject
{
    Q_OBJECT

private slots:
    void withoutVerificationTheFirstRowIsShown();
    void viewOfAModificationShowsBothVersions();
    void editOfAModificationHasNoMarks();
    void enterWalksTheEditableInputs();
    void verifyCaptionsFollowTheChange_data();
    void verifyCaptionsFollowTheChange();
    void requiredInputs_data();
    void requiredInputs();
    void editSendsTheRecord();
    void editAndVerifySendTheVersionShown_data();
    void editAndVerifySendTheVersionShown();
    void okHandsACommandOn_data();
    void okHandsACommandOn();
    void verifyWithAPriceAsks();
    void failedFetchOpensEmpty();
    void unknownSecurityKeepsTheName();
    void verifyEntryNeedsVerification();
    void checkLineShowsTheRecordsChecks_data();
    void checkLineShowsTheRecordsChecks();
    void checkLineFollowsTheTyping();
    void verifyOfAnExcessRecordAsksAReason_data();
    void verifyOfAnExcessRecordAsksAReason();
};

// With the switch off the request has no Action element, and the second row of the answer is
// ignored: the pending 2.5 and security 6 are shown, without the panel for choosing a version.
void tst_TavrelEdit::withoutVerificationTheFirstRowIsShown()
{
    DialogScript script(false, twoVersions());
    auto &service = script.service;
    auto &boxes = script.boxes;
    TpzTavrelEdit d;
    openOn(d, TDialogMode::View);
    QCOMPARE(service.callsOf(u"Tavrel_Item"_qs).constFirst().params,
             u"<Params><l_id>7</l_id><Verify>0</Verify></Params>"_qs);
    QCOMPARE(d.edtXnjz->Value(), 2.5);
    QCOMPARE(d.cbbzqdm->Value(), u"6"_qs);
    // isHidden works on a dialog that was never shown, since it tells whether the widget itself is
    // hidden and does not depend on its parent.
    QVERIFY(d.VerifyPanel->isHidden());
    QVERIFY(d.BBtnOK->isHidden());
    QCOMPARE(d.windowTitle(), u"虚拟净值－查看"_qs);
    QCOMPARE(d.LabelDesc->text(), u"查看虚拟净值"_qs);
    QVERIFY(d.edtXnjz->isReadOnly());
    QVERIFY(boxes.boxes().isEmpty());
}

// Switches between the two delivered versions in both directions. The pending one is selected at
// first, and the red marks show where the versions differ, whichever of them is on display.
void tst_TavrelEdit::viewOfAModificationShowsBothVersions()
{
    DialogScript script(true, twoVersions());
    auto &service = script.service;
    auto &boxes = script.boxes;
    TpzTavrelEdit d;
    openOn(d, TDialogMode::View);
    QCOMPARE(service.callsOf(u"Tavrel_Item"_qs).constFirst().params,
             u"<Params><l_id>7</l_id><Verify>1</Verify><Action>View</Action></Params>"_qs);
    // The dialog is never shown here, so isVisible would be false; isVisibleTo asks whether the
    // panel would appear together with the dialog.
    QVERIFY(d.VerifyPanel->isVisibleTo(&d));
    QVERIFY(d.RadioButton2->isChecked());
    QVERIFY(d.BBtnOK->isHidden());
    QCOMPARE(d.edtXnjz->Value(), 2.5);
    // The differing inputs and their labels are red; the same ones are not.
    for (QWidget *w : {static_cast<QWidget *>(d.edtXnjz), static_cast<QWidget *>(d.lblxnjz),
                       static_cast<QWidget *>(d.cbbzqdm), static_cast<QWidget *>(d.lblzqdm),
                       static_cast<QWidget *>(d.cbb_ztbh), static_cast<QWidget *>(d.lblzt)})
        QVERIFY2(red(w), qPrintable(w->objectName()));
    // Both versions have id 7, which gives the same date, and the fixture writes the same 1000.50
    // for all records, so these inputs must stay unmarked.
    for (QWidget *w : {static_cast<QWidget *>(d.dtprq), static_cast<QWidget *>(d.lblrq),
                       static_cast<QWidget *>(d.edtFEYE), static_cast<QWidget *>(d.lblfeye)})
        QVERIFY2(!red(w), qPrintable(w->objectName()));

    // The version in force: only the six compared inputs change.
    d.edtwbjjmc->setText(u"保持"_qs);
    d.RadioButton1->click();
    QCOMPARE(d.edtXnjz->Value(), 1.5);
    QCOMPARE(d.cbbzqdm->Value(), u"5"_qs);
    QCOMPARE(d.cbb_ztbh->Value(), u"12"_qs);
    // The text typed before the switch is still there, which shows that this input is not refilled
    // from the chosen version.
    QCOMPARE(d.edtwbjjmc->text(), u"保持"_qs);
    QVERIFY(red(d.edtXnjz)); // the marks stay
    d.RadioButton2->click();
    QCOMPARE(d.edtXnjz->Value(), 2.5);
    QCOMPARE(d.cbb_ztbh->Value(), u"13"_qs);
    QVERIFY(boxes.boxes().isEmpty());
}

// Gets the same two-row answer as the view test, but in edit mode the pending version is simply
// loaded for typing: no panel, no marks and a writable value.
void tst_TavrelEdit::editOfAModificationHasNoMarks()
{
    DialogScript script(true, twoVersions());
    auto &service = script.service;
    auto &boxes = script.boxes;
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Edit);
    QVERIFY(service.callsOf(u"Tavrel_Item"_qs)
                .constFirst()
                .params.contains(u"<Action>Edit</Action>"_qs));
    QVERIFY(d.VerifyPanel->isHidden());
    QVERIFY(!red(d.edtXnjz));
    QCOMPARE(d.edtXnjz->Value(), 2.5);
    QVERIFY(!d.edtXnjz->isReadOnly());
    // The position in the scripted account set list, counted from 0: 12 is entry 0 and 13 is entry
    // 1.
    QCOMPARE(d.cbb_ztbh->EntryID(), 1);
    QCOMPARE(d.windowTitle(), u"虚拟净值－编辑"_qs);
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_TavrelEdit::enterWalksTheEditableInputs()
{
    // The record has id 1 although the dialog asks for 7; the scripted answer is chosen by method
    // name, so this does not matter here.
    DialogScript script(false, tavrelXml({TavrelRecord{}}));
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Edit);
    d.show();
    // The walk reads the application's focus widget, which needs the dialog's window on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.cbb_ztbh->setFocus();
    // Row by row, left to right, past the read-only texts; a widget's inner edit counts as it.
    const auto owner = [&](QWidget *focused) {
        for (QWidget *w : {static_cast<QWidget *>(d.cbb_ztbh), static_cast<QWidget *>(d.dtprq),
                           static_cast<QWidget *>(d.cbbzqdm), static_cast<QWidget *>(d.edtXnjz),
                           static_cast<QWidget *>(d.edtFEYE), static_cast<QWidget *>(d.BBtnOK)}) {
            if (focused == w || w->isAncestorOf(focused))
                return w->objectName();
        }
        // A stop outside the list is returned under its own name, so a failed comparison shows
        // where the focus went.
        return focused ? focused->objectName() : QString();
    };
    QStringList visited{owner(QApplication::focusWidget())};
    // Five presses after the starting input give the six expected stops. The fifth moves the focus
    // onto OK without pressing it.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        visited << owner(QApplication::focusWidget());
    }
    QCOMPARE(visited, (QStringList{u"cbb_ztbh"_qs, u"dtprq"_qs, u"cbbzqdm"_qs, u"edtXnjz"_qs,
                                   u"edtFEYE"_qs, u"BBtnOK"_qs}));
    // Still open, so no Enter on the way triggered OK or closed the dialog.
    QVERIFY(d.isVisible());
}

// The flag is the record's l_xgbz: 1 is captioned as an added record, 3 as a deleted one, and 0
// gets the plain verification caption.
void tst_TavrelEdit::verifyCaptionsFollowTheChange_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("caption");
    QTest::newRow("addition") << 1 << u"虚拟净值－新增复核"_qs;
    QTest::newRow("deletion") << 3 << u"虚拟净值－删除复核"_qs;
    QTest::newRow("nothing pending") << 0 << u"虚拟净值－复核"_qs;
}

void tst_TavrelEdit::verifyCaptionsFollowTheChange()
{
    QFETCH(int, flag);
    QFETCH(QString, caption);
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, true);
    TavrelRecord r;
    r.id = 7;
    r.changeFlag = flag;
    service.addAnswer(u"Tavrel_Item"_qs, 0, tavrelXml({r}));
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Verify);
    QCOMPARE(d.windowTitle(), caption);
    QCOMPARE(d.LabelTitle->text(), caption);
    QCOMPARE(d.BBtnOK->text(), u"复核"_qs);
    // The answer has a single row, so there is no second version to choose and the panel stays
    // away even in verify mode.
    QVERIFY(d.VerifyPanel->isHidden());
    QVERIFY(d.edtXnjz->isReadOnly());
}

// The first column is the name of the input to empty. The second is the expected box, its text,
// caption and flags joined with a bar, the form in which the box script returns them.
void tst_TavrelEdit::requiredInputs_data()
{
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<QString>("box");
    QTest::newRow("security") << u"cbbzqdm"_qs << u"请输入『证券代码』|提示|48"_qs;
    QTest::newRow("date") << u"dtprq"_qs << u"请输入『行情日期』|提示|48"_qs;
    // A value of 0 is treated as not entered, so it brings the same kind of prompt as an empty
    // input.
    QTest::newRow("NAV of 0") << u"edtXnjz"_qs << u"请输入『虚拟净值』|提示|48"_qs;
    QTest::newRow("no account set") << u"cbb_ztbh"_qs << u"请选择『账套』|提示|48"_qs;
}

// Loads a complete record and then empties one input, so the one expected box can come from
// nothing else.
void tst_TavrelEdit::requiredInputs()
{
    QFETCH(QString, emptied);
    QFETCH(QString, box);
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, false);
    TavrelRecord r;
    r.id = 7;
    service.addAnswer(u"Tavrel_Item"_qs, 0, tavrelXml({r}));
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Edit);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The names are compared by hand and the last branch takes whatever is left, so a new data row
    // needs its own branch here or it would clear the account set.
    if (emptied == u"cbbzqdm")
        d.cbbzqdm->SetValue(QString());
    else if (emptied == u"dtprq")
        d.dtprq->SetValue(Variant::null());
    else if (emptied == u"edtXnjz")
        d.edtXnjz->SetValue(0);
    else
        d.cbb_ztbh->ClearValue();
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    // Compares the whole list: exactly one prompt may appear, and the next line makes sure that no
    // edit was sent after it.
    QCOMPARE(boxes.texts(), QStringList{box});
    QVERIFY(service.callsOf(u"Tavrel_Edit"_qs).isEmpty());
    QVERIFY(d.isVisible());
}

void tst_TavrelEdit::editSendsTheRecord()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, true);
    TavrelRecord r;
    r.id = 7;
    r.value = u"1.5"_qs;
    service.addAnswer(u"Tavrel_Item"_qs, 0, tavrelXml({r}));
    // Two answers are queued and used in order: the first click on OK is refused with this
    // message, the second succeeds.
    service.addAnswer(u"Tavrel_Edit"_qs, -1, {}, u"记录已被他人修改"_qs);
    service.addAnswer(u"Tavrel_Edit"_qs, 0);
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Edit);
    // Typed over the loaded 1.5, so the request below shows that the input is sent and not the
    // value fetched.
    d.edtXnjz->SetValue(2.25);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // A refused edit keeps the dialog open with the service's message.
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QVERIFY(d.isVisible());
    QCOMPARE(boxes.texts(), QStringList{u"记录已被他人修改|虚拟净值修改条目|48"_qs});
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The last call is the accepted one. The date comes from id 7, 1000.50 is sent as 1000.5
    // without its trailing zero, and there is no l_version because a record with version 0 does
    // not bring the field.
    const QString sent = service.callsOf(u"Tavrel_Edit"_qs).constLast().params;
    QCOMPARE(sent, u"<Params><l_ztbh>12</l_ztbh><l_zqnm>5</l_zqnm><Verify>1</Verify>"
                   "<d_hqrq>2026-12-08</d_hqrq><en_xnjz>2.25</en_xnjz><en_feye>1000.5</en_feye>"
                   "<l_id>7</l_id></Params>"_qs);
}

// In both requests l_version is the last element. The verify row also expects l_qrbfg 1, the value
// sent when the price checks find nothing to ask about.
void tst_TavrelEdit::editAndVerifySendTheVersionShown_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("sent");
    QTest::newRow("edit") << int(TDialogMode::Edit) << u"Tavrel_Edit"_qs
                          << u"<Params><l_ztbh>12</l_ztbh><l_zqnm>5</l_zqnm><Verify>1</Verify>"
                             "<d_hqrq>2026-12-08</d_hqrq><en_xnjz>1.5</en_xnjz>"
                             "<en_feye>1000.5</en_feye><l_id>7</l_id><l_version>4</l_version>"
                             "</Params>"_qs;
    QTest::newRow("verify") << int(TDialogMode::Verify) << u"Tavrel_Verify"_qs
                            << u"<Params><vc_id>7</vc_id><l_id>7</l_id><l_qrbfg>1</l_qrbfg>"
                               "<l_version>4</l_version></Params>"_qs;
}

// The item answer's version goes back with the change made from it, after the elements the
// call always had.
void tst_TavrelEdit::editAndVerifySendTheVersionShown()
{
    QFETCH(int, mode);
    QFETCH(QString, method);
    QFETCH(QString, sent);
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, true);
    TavrelRecord r;
    r.id = 7;
    r.changeFlag = 1;
    r.value = u"1.5"_qs;
    // Any version above 0 makes the fixture add l_version to the answer, which is where the 4 in
    // the expected requests comes from.
    r.version = 4;
    service.addAnswer(u"Tavrel_Item"_qs, 0, tavrelXml({r}));
    // Both price checks answer with fields but no rows, so the verification goes through without a
    // question.
    service.setDefaultAnswer(u"Tavrel_CheckHqtxFH"_qs, 1, tavrelXml({}));
    service.setDefaultAnswer(u"Tavrel_CheckHqczFH"_qs, 1, tavrelXml({}));
    service.addAnswer(method, 0);
    TpzTavrelEdit d;
    openOn(d, TDialogMode(mode));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(service.callsOf(method).constLast().params, sent);
    // If a box did appear, its text becomes the failure message.
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts().join(u'\n')));
}

// The values are written as name=value in the order the command holds them. Verify expects none,
// as the record number travels in the command's records.
void tst_TavrelEdit::okHandsACommandOn_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("edit") << int(TDialogMode::Edit) << int(TRecordOperation::Edit)
                          << QStringList{u"l_ztbh=12"_qs,    u"l_zqnm=5"_qs,
                                         u"Verify=1"_qs,     u"d_hqrq=2026-12-08"_qs,
                                         u"en_xnjz=2.25"_qs, u"en_feye=1000.5"_qs,
                                         u"l_id=7"_qs};
    QTest::newRow("verify") << int(TDialogMode::Verify) << int(TRecordOperation::Verify)
                            << QStringList();
}

void tst_TavrelEdit::okHandsACommandOn()
{
    // The dialog sends nothing itself: OK hands its command to whoever runs it, and the dialog
    // closes only once the command changed the record.
    QFETCH(int, mode);
    QFETCH(int, operation);
    QFETCH(QStringList, values);
    TavrelRecord r;
    r.id = 7;
    r.changeFlag = 1;
    r.value = u"1.5"_qs;
    DialogScript script(true, tavrelXml({r}));
    TpzTavrelEdit d;
    openOn(d, TDialogMode(mode));
    // Changes the loaded 1.5, so the edit command must hold 2.25. In verify mode the value is
    // read-only and stays as loaded.
    if (TDialogMode(mode) == TDialogMode::Edit)
        d.edtXnjz->SetValue(2.25);
    QList<TRecordCommand> handed;
    TCommandResult answer;
    // Captures answer by reference, so changing it between the clicks changes what the second run
    // returns. At first it names no changed record.
    d.RunCommand = [&](const TRecordCommand &command) {
        handed << command;
        return answer;
    };
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Drops the calls made while opening, so the empty list checked at the end covers the clicks
    // on OK alone.
    script.service.clearCalls();

    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QVERIFY(d.isVisible());
    // Naming record 7 as changed is what lets the second click close the dialog; the same click
    // before it left it open.
    answer.changedRecords = {7};
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));

    QCOMPARE(handed.size(), 2);
    const TRecordCommand &c = handed.constLast();
    QCOMPARE(int(c.operation), operation);
    QCOMPARE(c.scope, TCommandScope::Dialog);
    QCOMPARE(c.records, QList<qint64>{7});
    QCOMPARE(c.kind.itemMethod, u"Tavrel_Item"_qs);
    // Flattened into texts so that names, values and their order are compared in one go and a
    // difference is readable.
    QStringList sentValues;
    for (const auto &[name, value] : c.values)
        sentValues << name + u'=' + value.toString();
    QCOMPARE(sentValues, values);
    QVERIFY(script.service.calls().isEmpty());
    QVERIFY(script.boxes.boxes().isEmpty());
}

// One check finds a price, so OK asks before verifying. Cancel sends nothing and keeps the dialog
// open; No still verifies, but with l_qrbfg 0 where a verification without a question sends 1.
void tst_TavrelEdit::verifyWithAPriceAsks()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, true);
    TavrelRecord r;
    r.id = 7;
    r.changeFlag = 1;
    service.addAnswer(u"Tavrel_Item"_qs, 0, tavrelXml({r}));
    // Makes one row for each price given, so an empty list stands for a check that found nothing.
    const auto check = [](const QStringList &values) {
        QList<QStringList> out;
        for (const QString &v : values)
            out << QStringList{u"12"_qs, u"2026-12-01"_qs, u"510007"_qs, v};
        return rows({field("l_ztbh", FieldType::Integer), field("d_hqrq", FieldType::DateTime),
                     field("vc_zqdm"), field("en_spj", FieldType::Double)},
                    out);
    };
    // Set as default answers because OK is clicked twice and the checks may be asked again on the
    // second click.
    service.setDefaultAnswer(u"Tavrel_CheckHqtxFH"_qs, 1, check({}));
    service.setDefaultAnswer(u"Tavrel_CheckHqczFH"_qs, 1, check({u"1.2"_qs}));
    service.setDefaultAnswer(u"Tavrel_Verify"_qs, 0);
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Verify);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The answer must be queued before the click, because the box opens while the click is still
    // being handled.
    boxes.addAnswer(MsgBox::IdCancel);
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QVERIFY(d.isVisible());
    QVERIFY(service.callsOf(u"Tavrel_Verify"_qs).isEmpty());
    QCOMPARE(boxes.boxes().constLast().caption, u"复核"_qs);
    QCOMPARE(boxes.boxes().constLast().flags, 547);
    boxes.addAnswer(MsgBox::IdNo);
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(service.callsOf(u"Tavrel_Verify"_qs).constFirst().params,
             u"<Params><vc_id>7</vc_id><l_id>7</l_id><l_qrbfg>0</l_qrbfg></Params>"_qs);
}

// The service refuses the fetch while the dialog opens: its message is shown once and the inputs
// keep their empty state, which for the value is 0.
void tst_TavrelEdit::failedFetchOpensEmpty()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, true);
    // Replaces the empty default with a real name, so an unwanted lookup would fill the name input
    // and be noticed.
    service.setDefaultAnswer(
        u"Stock_Info_Item"_qs, 0,
        rows({field("l_zqnm", FieldType::Integer), field("vc_zqjc")}, {{u"5"_qs, u"五号"_qs}}));
    service.addAnswer(u"Tavrel_Item"_qs, -1, {}, u"记录不存在"_qs);
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Edit);
    QCOMPARE(boxes.texts(), QStringList{u"记录不存在|虚拟净值单条查询|48"_qs});
    // Filling the securities chooses none and asks for no name: the inputs stay empty.
    QCOMPARE(d.cbbzqdm->Value(), QString());
    QCOMPARE(d.edtzqmc->text(), QString());
    QCOMPARE(d.edtXnjz->Value(), 0.0);
    QVERIFY(service.callsOf(u"Stock_Info_Item"_qs).isEmpty());
}

// A lookup that finds no name leaves the old text standing, and one that finds a name replaces it.
// Lookups follow a choice made by the user, not the loading of a record.
void tst_TavrelEdit::unknownSecurityKeepsTheName()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, false);
    TavrelRecord r;
    r.id = 7;
    r.security = u"5"_qs;
    service.addAnswer(u"Tavrel_Item"_qs, 0, tavrelXml({r}));
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Edit);
    // Showing the record asks for no name: the record brings its own.
    QVERIFY(service.callsOf(u"Stock_Info_Item"_qs).isEmpty());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.edtzqmc->setText(u"旧名称"_qs);
    d.cbbzqdm->setFocus();
    QTest::keyClick(d.cbbzqdm, Qt::Key_Down); // the user chooses 6, which has no name
    QCOMPARE(d.cbbzqdm->Value(), u"6"_qs);
    QCOMPARE(d.edtzqmc->text(), u"旧名称"_qs);
    // Queued after the first key press; any earlier and the lookup for security 6 would have used
    // it up.
    service.addAnswer(
        u"Stock_Info_Item"_qs, 0,
        rows({field("l_zqnm", FieldType::Integer), field("vc_zqjc")}, {{u"5"_qs, u"五号"_qs}}));
    QTest::keyClick(d.cbbzqdm, Qt::Key_Up);
    QCOMPARE(d.cbbzqdm->Value(), u"5"_qs);
    QCOMPARE(d.edtzqmc->text(), u"五号"_qs);
    // This lookup takes the security as an attribute of a lower-case param element, unlike the
    // record calls with their Params element.
    QCOMPARE(service.callsOf(u"Stock_Info_Item"_qs).constLast().params,
             u"<param ItemID=\"5\"/>"_qs);
}

// With verification off, the verify entry stops with a message and returns false before it fetches
// the record. The view entry works without verification and is tried afterwards in the same test.
void tst_TavrelEdit::verifyEntryNeedsVerification()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptDialog(service, false);
    QVERIFY(!VerifyTavrelRecord(Variant(7)));
    QCOMPARE(boxes.texts(), QStringList{u"复核模式错误，未获取到复核模式！|复核模式|16"_qs});
    QVERIFY(service.callsOf(u"Tavrel_Item"_qs).isEmpty());

    // The view entry opens the dialog modally and returns false on Cancel.
    boxes.clear();
    service.setDefaultAnswer(u"Tavrel_Item"_qs, 0, tavrelXml({TavrelRecord{}}));
    bool seen = false;
    // ViewTavrelRecord blocks in the dialog's own event loop. The timer is started first, so it
    // fires inside that loop, notes the title and presses Cancel to let the call return.
    QTimer::singleShot(0, [&] {
        QWidget *modal = nullptr;
        QTRY_VERIFY((modal = QApplication::activeModalWidget()));
        seen = modal->windowTitle() == u"虚拟净值－查看"_qs;
        modal->findChild<QPushButton *>(u"BBtnCancel"_qs)->click();
    });
    QVERIFY(!ViewTavrelRecord(Variant(1)));
    // The entry returning false alone would not show that a dialog was open; the title noted in
    // the timer does.
    QVERIFY(seen);
}

void tst_TavrelEdit::checkLineShowsTheRecordsChecks_data()
{
    QTest::addColumn<int>("level"); // -1: the answer carries no checks
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("red");
    // Level -1 keeps the check fields out of the answer altogether, so the line must be hidden and
    // its text is not compared.
    QTest::newRow("checks off") << -1 << QString() << QString() << QString() << QString() << false;
    // The previous value is shown with nine decimals and the change with two and a sign: 1.2
    // becomes 1.200000000 and 2.5 becomes +2.50%.
    QTest::newRow("clean") << 0 << QString() << u"1.2"_qs << u"2.5"_qs
                           << u"上期值：1.200000000（2026-11-30）　变动：+2.50%"_qs << false;
    QTest::newRow("beyond the excess band")
        << 2 << u"超阈值 -30.00%"_qs << u"1234.5"_qs << u"-30"_qs
        << u"上期值：1,234.500000000（2026-11-30）　变动：-30.00%　检查：超阈值 -30.00%"_qs << true;
    // The null previous text leaves previous value, date and change Null, and the line then says
    // that there is none.
    QTest::newRow("no previous value")
        << 0 << QString() << QString() << QString() << u"上期值：无"_qs << false;
}

void tst_TavrelEdit::checkLineShowsTheRecordsChecks()
{
    QFETCH(int, level);
    QFETCH(QString, rules);
    QFETCH(QString, previous);
    QFETCH(QString, change);
    QFETCH(QString, line);
    // Hides the red() helper inside this test, so the colour of the line is read through IsRed.
    QFETCH(bool, red);
    TavrelRecord r;
    r.id = 7;
    r.changeFlag = 1;
    r.checkLevel = level;
    r.checkRules = rules;
    r.previous = previous;
    r.change = change;
    DialogScript script(true, tavrelXml({r}));
    TpzTavrelEdit d;
    // The layout is noted before the record is loaded, because showing the check line moves inputs
    // and makes the dialog taller.
    const QSize before = d.size();
    const QPoint besideBefore = d.edtlwbjjzh->pos(); // right of the value
    const QPoint belowBefore = d.edtwbkhmc->pos();   // under the value
    openOn(d, TDialogMode::Verify);
    QVERIFY(d.lblCheck);
    QCOMPARE(d.lblCheck->isVisibleTo(&d), level >= 0);
    if (level < 0) {
        // Exactly the dialog without the checks.
        QCOMPARE(d.size(), before);
        QCOMPARE(d.edtwbkhmc->pos(), belowBefore);
        return;
    }
    QCOMPARE(d.lblCheck->text(), line);
    QCOMPARE(d.lblCheck->IsRed(), red);
    // The line lies under the value; the inputs below it moved down, none covers another.
    QVERIFY(d.lblCheck->geometry().top() > d.edtXnjz->geometry().bottom());
    // The input beside the value stays where it was, while the one under it moves down by the 20
    // pixels the line takes.
    QCOMPARE(d.edtlwbjjzh->pos(), besideBefore);
    QCOMPARE(d.edtwbkhmc->pos(), belowBefore + QPoint(0, 20));
    QVERIFY(d.edtwbkhmc->geometry().top() > d.lblCheck->geometry().bottom());
    QVERIFY(d.lblCheck->geometry().top() > d.edtlwbjjzh->geometry().bottom());
    // The dialog grows by the same 20 pixels, so the lowest inputs still end above the foot panel.
    QCOMPARE(d.height(), before.height() + 20);
    QVERIFY(d.edtFEYE->geometry().bottom() < d.PanelFoot->geometry().top());
    // In verify mode the line is filled from the checks delivered with the record, without asking
    // the service for them again.
    QVERIFY(script.service.callsOf(u"Tavrel_CheckValue"_qs).isEmpty());
}

// The service gives the previous value and the two bands once, and the dialog then works out
// change and level itself while the value is typed. Another date makes it ask again.
void tst_TavrelEdit::checkLineFollowsTheTyping()
{
    TavrelRecord r;
    r.id = 7;
    r.value = u"2.1"_qs;
    // Level 0 is enough to put the check fields into the answer and so to turn the line on.
    r.checkLevel = 0;
    DialogScript script(true, tavrelXml({r}));
    // The service's previous value and bands for the inputs: 2.0, warning 5 %, excess 20 %.
    script.service.setDefaultAnswer(
        u"Tavrel_CheckValue"_qs, 0,
        rows({field("en_sqz", FieldType::Double), field("d_sqzrq", FieldType::DateTime),
              field("en_bdl", FieldType::Double), field("vc_jcjg"),
              field("l_jcjb", FieldType::Integer), field("en_jgfd", FieldType::Double),
              field("en_cxfd", FieldType::Double)},
             {{u"2"_qs, u"2026-12-07"_qs, u"5"_qs, QString(), u"0"_qs, u"5"_qs, u"20"_qs}}));
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Edit);
    QCOMPARE(script.service.callsOf(u"Tavrel_CheckValue"_qs).size(), 1);
    QCOMPARE(script.service.callsOf(u"Tavrel_CheckValue"_qs).constFirst().params,
             u"<Params><l_ztbh>12</l_ztbh><l_zqnm>5</l_zqnm><d_hqrq>2026-12-08</d_hqrq>"
             u"<en_xnjz>2.1</en_xnjz><l_id>7</l_id></Params>"_qs);
    // 2.1 against the previous 2.0 is +5.00 %, exactly the warning band and not yet red. The
    // previous value and date come from the check answer, not from the record's own 1.0000 of
    // 2026-11-30.
    QCOMPARE(d.lblCheck->text(), u"上期值：2.000000000（2026-12-07）　变动：+5.00%"_qs);
    QVERIFY(!d.lblCheck->IsRed());

    struct Typed
    {
        double value;
        QString change;
        TCheckLevel level;
    };
    // The change is (value - 2) / 2: 2.2 gives +10 %, above 5, a warning; 1.5 gives -25 %, beyond
    // 20 whatever the sign, an excess; 2.4 gives exactly +20 % and is still a warning; 2.0 gives
    // 0.00 % without a sign.
    const Typed typed[] = {{2.2, u"+10.00%"_qs, TCheckLevel::Warning},
                           {1.5, u"-25.00%"_qs, TCheckLevel::Excess},
                           {2.4, u"+20.00%"_qs, TCheckLevel::Warning},
                           {2.0, u"0.00%"_qs, TCheckLevel::Clean}};
    for (const Typed &t : typed) {
        d.edtXnjz->SetValue(t.value);
        QCOMPARE(d.lblCheck->text(), u"上期值：2.000000000（2026-12-07）　变动："_qs + t.change);
        QCOMPARE(d.lblCheck->Level(), t.level);
        // Warning and excess are both red; the level is what tells them apart.
        QCOMPARE(d.lblCheck->IsRed(), t.level != TCheckLevel::Clean);
    }
    // Typing asks the service nothing; another date asks again.
    QCOMPARE(script.service.callsOf(u"Tavrel_CheckValue"_qs).size(), 1);
    d.dtprq->SetDate(QDate(2026, 12, 20));
    QCOMPARE(script.service.callsOf(u"Tavrel_CheckValue"_qs).size(), 2);
    QVERIFY(script.service.callsOf(u"Tavrel_CheckValue"_qs)
                .constLast()
                .params.contains(u"<d_hqrq>2026-12-20</d_hqrq>"_qs));
}

void tst_TavrelEdit::verifyOfAnExcessRecordAsksAReason_data()
{
    QTest::addColumn<QString>("reason"); // empty: the reason dialog is cancelled
    QTest::addColumn<bool>("refused");
    QTest::newRow("reason given") << u"基金公司更正"_qs << false;
    QTest::newRow("reason dialog cancelled") << QString() << false;
    QTest::newRow("service refuses") << u"基金公司更正"_qs << true;
}

// OK on a level 2 record first asks whether to go on, then opens the reason dialog, then runs the
// price checks and sends the verification with the reason. Cancelling the reason ends it before
// the checks.
void tst_TavrelEdit::verifyOfAnExcessRecordAsksAReason()
{
    QFETCH(QString, reason);
    QFETCH(bool, refused);
    TavrelRecord r;
    r.id = 7;
    r.changeFlag = 1;
    r.checkLevel = 2;
    r.checkRules = u"超阈值 23.45%"_qs;
    DialogScript script(true, tavrelXml({r}));
    auto &service = script.service;
    // No prices found, so the reason is the only thing this verification has to ask for after the
    // first question.
    const auto noRows = rows({field("l_ztbh", FieldType::Integer), field("d_hqrq"),
                              field("vc_zqdm"), field("en_spj", FieldType::Double)},
                             {});
    service.setDefaultAnswer(u"Tavrel_CheckHqtxFH"_qs, 1, noRows);
    service.setDefaultAnswer(u"Tavrel_CheckHqczFH"_qs, 1, noRows);
    service.setDefaultAnswer(u"Tavrel_Verify"_qs, refused ? -1 : 0, {},
                             refused ? u"记录超出变动阈值，须填写原因"_qs : QString());
    TpzTavrelEdit d;
    openOn(d, TDialogMode::Verify);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    script.boxes.addAnswer(MsgBox::IdOk);
    QString reasonCaption;
    // Started before the click because the reason dialog blocks inside it; the timer then fires in
    // that dialog's event loop. If another window is active it does nothing, and the caption check
    // below fails.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TReasonDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        reasonCaption = dialog->windowTitle();
        dialog->edtReason->setText(reason);
        if (reason.isEmpty())
            dialog->reject();
        else
            dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(d.BBtnOK, Qt::LeftButton);
    QCOMPARE(reasonCaption, u"复核"_qs);
    // The details follow from the fixture: id 7 gives the date 2026-12-08 and the code 510007, and
    // 1.2345 is the default value. The check text is the record's own vc_jcjg.
    const QString question
        = u"以下记录未通过取值检查：\r\n账套编号:12，行情日期:2026-12-08，证券代码:510007，"
          u"虚拟净值:1.2345，检查:超阈值 23.45%\r\n请确定是否继续？|复核|289"_qs;
    QStringList expectedBoxes{question};
    // A refusal adds the service's message as a second box, after the question.
    if (refused)
        expectedBoxes << u"记录超出变动阈值，须填写原因|复核|48"_qs;
    QCOMPARE(script.boxes.texts(), expectedBoxes);
    const QList<ScriptedBusinessService::CallRecord> sent = service.callsOf(u"Tavrel_Verify"_qs);
    if (reason.isEmpty()) {
        // Cancelled: nothing checked, nothing sent, the dialog stays.
        QVERIFY(service.callsOf(u"Tavrel_CheckHqtxFH"_qs).isEmpty());
        QVERIFY(sent.isEmpty());
        QVERIFY(d.isVisible());
        return;
    }
    QCOMPARE(sent.size(), 1);
    // The reason is the last element, after l_qrbfg, and is sent in the refused case too, as the
    // service decides after receiving it.
    QCOMPARE(sent.constFirst().params,
             u"<Params><vc_id>7</vc_id><l_id>7</l_id><l_qrbfg>1</l_qrbfg><vc_reason>"_qs + reason
                 + u"</vc_reason></Params>"_qs);
    // A refused verification leaves the dialog open, a successful one closes it.
    QCOMPARE(d.isVisible(), refused);
}

// Supplies main with the application object the widgets need. The moc file has to be included
// after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_TavrelEdit)
#include "tst_tavreledit.moc"
