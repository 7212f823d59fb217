/*
 * The common dialog for viewing, editing or verifying one record; a concrete dialog adds its own
 * inputs and the values to send. FormCreate must have run before Run, since it fills the
 * securities and reads whether verification is in force. Run then sets up the mode, loads the
 * record's versions into the controls and opens the window modally. OK turns the inputs into a
 * TRecordCommand for RunCommand, and the dialog closes as accepted only when that reports a
 * change. An optional check line follows the value being edited.
 */
#include "trecorddialog.h"

#include "framework/core/recordexecutor.h"
#include "framework/core/recordlist.h"
#include "framework/core/recordread.h"
#include "platform/core/business.h"
#include "platform/core/businessresult.h"
#include "platform/core/datetimeutil.h"
#include "platform/core/msgbox.h"
#include "platform/core/xmloperator.h"
#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "service/core/lookups.h"
#include "service/core/sysparam.h"
#include "tcheckrecordsdialog.h"
#include "treasondialog.h"
#include "trecordcheckline.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Click focus still allows the text to be selected and copied, while Tab passes over the field.
void makeReadOnlyLook(QLineEdit *edit)
{
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    TBaseDialogForm::FillControl(edit, TBaseDialogForm::ReadOnlyColor());
}

} // namespace

// The inputs made here take cells 0 to 3 of the grid, so a dialog's own inputs can start at cell
// 4.
TRecordDialog::TRecordDialog(const TRecordKind &kind, const QString &dateCaption, QWidget *owner)
    : TBaseDialogForm(owner), m_kind(kind)
{
    // Held as a function so that it can be replaced. The default makes a fresh executor for each
    // command, whose questions appear over this dialog.
    RunCommand = [this](const TRecordCommand &command) {
        TRecordExecutor executor;
        executor.AskReasons = TReasonDialog::Asker(this);
        executor.ShowCheckRecords = TCheckRecordsDialog::Shower(this);
        return executor.Run(command);
    };
    lblUndoReason = new QLabel(PanelHead);
    lblUndoReason->setObjectName(QStringLiteral("lblUndoReason"));
    lblUndoReason->setStyleSheet(QStringLiteral("color: #c01010;"));
    lblUndoReason->hide();
    lblzt = AddLabel("lblzt", QStringLiteral("选择账套＊"), 0);
    cbb_ztbh = new TpzComboBook(this);
    cbb_ztbh->setObjectName(QStringLiteral("cbb_ztbh"));
    cbb_ztbh->setGeometry(InputCell(0));
    cbb_ztbh->SetBookType(QStringLiteral("用户账套"));
    cbb_ztbh->SetShowEditButton(true);
    cbb_ztbh->SetMultiSelect(false);

    lblrq = AddLabel("lblrq", dateCaption, 1);
    dtprq = new TpzfDateTimePicker(this);
    dtprq->setObjectName(QStringLiteral("dtprq"));
    dtprq->setGeometry(InputCell(1));

    cbbzqdm = AddValueCombo("cbbzqdm", "lblzqdm", QStringLiteral("证券代码＊"), 2, &lblzqdm);
    // The name follows the user's choice of a security; the code's own choices (filling the
    // list, showing a record, which brings its name) ask the service for nothing.
    connect(cbbzqdm, &QComboBox::activated, this, &TRecordDialog::cbbzqdmChange);

    edtzqmc = AddReadOnlyText("edtzqmc", "lblzqmc", QStringLiteral("证券名称"), 3, &lblzqmc);

    // Stays hidden until LoadRecord finds both an original and a modified version to switch
    // between.
    VerifyPanel = new QFrame(PanelFoot);
    VerifyPanel->setObjectName(QStringLiteral("VerifyPanel"));
    VerifyPanel->setGeometry(8, 8, 265, 25);
    VerifyPanel->hide();
    RadioButton1 = new QRadioButton(QStringLiteral("查看原始数据"), VerifyPanel);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(16, 4, 120, 17);
    RadioButton2 = new QRadioButton(QStringLiteral("查看修改数据"), VerifyPanel);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(144, 4, 120, 17);
    // Matches what LoadRecord puts into the inputs first, the modified version.
    RadioButton2->setChecked(true);
    // clicked comes from the user only and once per choice; toggled would fire for both buttons at
    // each switch and reload the inputs twice.
    connect(RadioButton1, &QRadioButton::clicked, this, &TRecordDialog::RadioButton2Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TRecordDialog::RadioButton2Click);
    connect(BBtnOK, &QPushButton::clicked, this, &TRecordDialog::BBtnOKClick);
}

TRecordDialog::~TRecordDialog() = default;

// Two columns, counted row by row: even cells are on the left, odd ones on the right, 32 pixels
// per row. Cell 3 is at x 416, y 64 + 32 * 1 = 96.
QRect TRecordDialog::InputCell(int cell)
{
    return QRect(cell % 2 ? 416 : 96, 64 + 32 * (cell / 2), 200, 20);
}

QLabel *TRecordDialog::AddLabel(const char *name, const QString &caption, int cell)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(QLatin1String(name));
    const QRect input = InputCell(cell);
    // The label ends 4 pixels before its input, and the offset of 3 centres its 14 pixels in the
    // input's 20.
    label->setGeometry(input.left() - 80, input.top() + 3, 76, 14);
    return label;
}

QLineEdit *TRecordDialog::AddReadOnlyText(const char *name, const char *labelName,
                                          const QString &caption, int cell, QLabel **label)
{
    *label = AddLabel(labelName, caption, cell);
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(InputCell(cell));
    makeReadOnlyLook(edit);
    return edit;
}

TpzComboBoxValue *TRecordDialog::AddValueCombo(const char *name, const char *labelName,
                                               const QString &caption, int cell, QLabel **label)
{
    *label = AddLabel(labelName, caption, cell);
    auto *combo = new TpzComboBoxValue(this);
    combo->setObjectName(QLatin1String(name));
    combo->setGeometry(InputCell(cell));
    combo->setEditable(false);
    combo->setMaxVisibleItems(16);
    FillControl(combo, Qt::white);
    return combo;
}

TCurrencyEdit *TRecordDialog::AddNumberEdit(const char *name, const char *labelName,
                                            const QString &caption, int cell, int decimals,
                                            const QString &format, QLabel **label)
{
    *label = AddLabel(labelName, caption, cell);
    auto *edit = new TCurrencyEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(InputCell(cell));
    edit->SetFieldCaption(caption);
    edit->SetDecimalPlaces(decimals);
    edit->SetDisplayFormat(format);
    edit->SetMinValue(0);
    edit->SetMaxValue(9999999999.9999);
    return edit;
}

// Call this once the value's input has its place, as the line is positioned from its geometry. The
// line stays hidden until showChecks gets a record that carries checks; alsoAsking names further
// inputs whose change makes the service check again.
void TRecordDialog::AddCheckLine(TCurrencyEdit *value, const QList<QWidget *> &alsoAsking)
{
    m_checkedValue = value;
    m_checkInputs = alsoAsking;
    // Only the part of the display format before the first semicolon is used for the previous
    // value.
    lblCheck = new TRecordCheckLine(value->DisplayFormat().section(u';', 0, 0), this);
    const QRect cell = value->geometry();
    lblCheck->setGeometry(cell.left(), cell.bottom() + 5, 520, 16);
    lblCheck->hide();
}

// Called from LoadRecord with the shown version current. Without a check line, or when the record
// has no check fields, the dialog keeps its layout and nothing is connected.
void TRecordDialog::showChecks(const TRecordset &records)
{
    if (!lblCheck || !lblCheck->ShowRecord(records))
        return;
    // isVisible would be false for the line as long as the dialog itself is not open; isVisibleTo
    // tells whether the line was already shown within it, so the room is made only once.
    if (!lblCheck->isVisibleTo(this)) {
        // One line more under the value: what lies below it moves down.
        const int room = 20;
        const int below = m_checkedValue->geometry().bottom();
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // The value's own label starts above the input's bottom edge and therefore stays
            // beside it. Head and foot are left out: the head keeps its place and the foot is
            // moved with the new height below.
            if (child != lblCheck && child != PanelFoot && child != PanelHead && child->y() > below)
                child->move(child->x(), child->y() + room);
        }
        setFixedSize(width(), height() + room);
        // A dialog not shown yet gets its resize only when shown: the foot follows at once.
        PanelFoot->move(PanelFoot->x(), height() - PanelFoot->height());
        lblCheck->show();
    }
    // absolutePosition counts from 1, FlaggedRecordAt is given a position from 0.
    const int pos = records.absolutePosition() - 1;
    // Kept for VerifyRecord, which hands it on with the command; for a record within the bands
    // m_flagged stays as it was.
    if (pos >= 0 && lblCheck->Level() != TCheckLevel::Clean)
        m_flagged = {FlaggedRecordAt(records, pos, RecordID, m_kind)};
    // Only while editing can the value change. The first request comes before the connections and
    // fetches the bands that FollowValue needs; after that, typing the value is worked out
    // locally, and a change of date, security or another listed input asks the service again.
    if (Mode == TDialogMode::Edit && !m_kind.checkValueMethod.isEmpty()) {
        askCheckValue();
        connect(m_checkedValue, &TCurrencyEdit::changed, this,
                [this] { lblCheck->FollowValue(m_checkedValue->Value()); });
        connect(dtprq, &TpzfDateTimePicker::changed, this, &TRecordDialog::askCheckValue);
        connect(cbbzqdm, &QComboBox::activated, this, &TRecordDialog::askCheckValue);
        for (QWidget *input : std::as_const(m_checkInputs)) {
            if (auto *number = qobject_cast<TCurrencyEdit *>(input))
                connect(number, &TCurrencyEdit::changed, this, &TRecordDialog::askCheckValue);
            else if (auto *combo = qobject_cast<QComboBox *>(input))
                connect(combo, &QComboBox::activated, this, &TRecordDialog::askCheckValue);
        }
    }
}

// Sends the current inputs to the kind's check method and feeds the first record of the answer to
// the check line.
void TRecordDialog::askCheckValue()
{
    // The bands and the previous value for what the inputs hold now; a failed or unreadable
    // answer leaves the line as it was, the change still following the typing.
    TXMLOperator doc;
    // The values are the same ones that saving would send, cut down to the fields the check method
    // takes.
    for (const auto &[name, value] : EditValues()) {
        if (m_kind.checkValueFields.contains(name))
            doc.SetElement(name, value);
    }
    QVariant result;
    QString message;
    if (BussinessMethod(m_kind.checkValueMethod, doc.xml(), result, message) < 0)
        return;
    const Result<TRecordsetPtr> answer = readResultRecordSet(result);
    if (!answer || !answer.value() || answer.value()->recordCount() == 0)
        return;
    // The order matters: ShowRecord brings the new previous value and bands, then FollowValue
    // measures the typed value against them. FollowValue also clears the rules, so after this call
    // the line shows the change and colour but no rule names.
    lblCheck->ShowRecord(*answer.value());
    lblCheck->FollowValue(m_checkedValue->Value());
}

// Takes four cells from firstCell on. An even start keeps each number beside its name: from cell
// 4, the account pair is at y 128 and the fund pair at y 160.
void TRecordDialog::AddExternalFundInputs(int firstCell)
{
    edtlwbjjzh = AddReadOnlyText("edtlwbjjzh", "lblwbjjzh", QStringLiteral("外部基金账号"),
                                 firstCell, &lblwbjjzh);
    edtwbkhmc = AddReadOnlyText("edtwbkhmc", "lblwbkhmc", QStringLiteral("外部客户名称"),
                                firstCell + 1, &lblwbkhmc);
    edtwbjjdm = AddReadOnlyText("edtwbjjdm", "lblwbjjdm", QStringLiteral("外部基金代码"),
                                firstCell + 2, &lblwbjjdm);
    edtwbjjmc = AddReadOnlyText("edtwbjjmc", "lblwbjjmc", QStringLiteral("外部基金名称"),
                                firstCell + 3, &lblwbjjmc);
}

// The size is fixed for the user, but showChecks may still add 20 pixels for the check line.
void TRecordDialog::SetClientSize(int width, int height)
{
    setFixedSize(width, height);
}

void TRecordDialog::FormCreate()
{
    TBaseDialogForm::FormCreate();
    // Read before Run, which refuses the Verify mode without it; LoadRecord and RecordValues use
    // it too.
    VerifyRequired = RecordVerifyEnabled();
    QStringList values;
    QStringList items;
    StockList(QStringLiteral("11"), QString(), values, items);
    cbbzqdm->SetItemsValues(items, values);
    cbbzqdm->SetValue(QString());
    cbbzqdm->SetDropDownFitsItems(true);
}

// Sets titles, button and access for the mode. It has to precede LoadRecord, which reads Mode and
// may replace the title by one that names the kind of change being verified.
void TRecordDialog::SetupMode(TDialogMode mode)
{
    Mode = mode;
    const QString &name = m_kind.title;
    switch (mode) {
    case TDialogMode::View:
        LabelTitle->setText(name + QStringLiteral("－查看"));
        LabelDesc->setText(QStringLiteral("查看") + name);
        BBtnOK->hide();
        SetAllReadOnly();
        cbb_ztbh->SetEntryID(0);
        break;
    case TDialogMode::Edit:
        LabelTitle->setText(name + QStringLiteral("－编辑"));
        LabelDesc->setText(QStringLiteral("维护") + name);
        BBtnOK->setText(QStringLiteral("确定"));
        cbb_ztbh->SetEntryID(1);
        break;
    case TDialogMode::Verify:
        LabelTitle->setText(name + QStringLiteral("－复核"));
        LabelDesc->setText(QStringLiteral("复核") + name);
        BBtnOK->setText(QStringLiteral("复核"));
        SetAllReadOnly();
        cbb_ztbh->SetEntryID(0);
        break;
    }
    // The labels must have their final size before LoadRecord, which places the undo reason to the
    // right of LabelDesc.
    LabelTitle->adjustSize();
    LabelDesc->adjustSize();
    setWindowTitle(LabelTitle->text());
}

// Run after each LoadFieldValues, so that a version without an account set does not keep showing
// the one of the version before.
void TRecordDialog::clearBookWhenNull(const TRecordset &records)
{
    if (records.value(u"l_ztbh").isEmpty())
        cbb_ztbh->ClearValue();
}

// Reads the record's versions and shows the right one. The l_xgbz field tells them apart: 0 is the
// original, 1 to 3 are a pending addition, modification or deletion. The filter on the recordset
// picks the version, and both reading values and recordCount follow it.
void TRecordDialog::LoadRecord()
{
    const Result<TRecordsetPtr> read = ReadRecordVersions(
        m_kind, RecordID, VerifyRequired,
        Mode == TDialogMode::Edit ? TRecordReadPurpose::Edit : TRecordReadPurpose::View);
    // A refused read was shown; the dialog opens with empty inputs.
    if (!read || !read.value())
        return;
    const TRecordsetPtr records = read.value();
    // Counted before any filter is set, so n is the number of all versions read; the later tests
    // on n rely on that.
    const int n = records->recordCount();
    // Remembered so that dialogCommand can send the version the user actually saw.
    if (n > 0 && records->fieldIndex(u"l_version") >= 0)
        RecordVersion = records->value(u"l_version");
    // The maker reads why a checker last took a change of the record back.
    if (n > 0 && records->fieldIndex(u"vc_cxyy") >= 0) {
        const QString reason = records->value(u"vc_cxyy").toString();
        lblUndoReason->setText(QStringLiteral("上次撤销原因：") + reason);
        lblUndoReason->adjustSize();
        lblUndoReason->move(LabelDesc->geometry().right() + 24, LabelDesc->y());
        lblUndoReason->setVisible(!reason.isEmpty());
    }
    // With several versions, the pending change is what the user should see first; a single
    // version is shown whatever its flag is.
    if (VerifyRequired && n > 1)
        records->setFilter(QStringLiteral("l_xgbz>0"));
    int flag = 0;
    if (records->recordCount() > 0) {
        LoadFieldValues(*records, ShownControls, ShownFields);
        clearBookWhenNull(*records);
        showChecks(*records);
        flag = int(records->value(u"l_xgbz").toInt());
        if (VerifyRequired && Mode == TDialogMode::Verify) {
            static const char16_t *const suffixes[] = {u"－新增复核", u"－修改复核", u"－删除复核"};
            // The flag is the index plus one: 2 takes suffixes[1], the title for verifying a
            // modification. Other values keep the title from SetupMode.
            if (flag >= 1 && flag <= 3)
                setWindowTitle(m_kind.title + QString::fromUtf16(suffixes[flag - 1]));
            LabelTitle->setText(windowTitle());
            LabelTitle->adjustSize();
        }
    }
    // Only a modification has an original to compare with, and while editing the inputs must stay
    // the maker's own.
    if (VerifyRequired && n > 1 && flag == 2 && Mode != TDialogMode::Edit) {
        // Done after the controls were filled: they keep the modified values while the recordset
        // now stands on the original, so MarkChangedFields can compare the two.
        records->setFilter(QStringLiteral("l_xgbz=0"));
        if (records->recordCount() > 0) {
            OriginalData = records;
            VerifyPanel->show();
            MarkChangedFields(*records, ComparedControls, ComparedFields);
        }
    }
}

// Handles both buttons by looking at which one is checked. OriginalData is set only when
// LoadRecord found two versions to compare.
void TRecordDialog::RadioButton2Click()
{
    if (!OriginalData)
        return;
    // The same recordset holds both versions; changing its filter switches the version without
    // asking the service again.
    OriginalData->setFilter(RadioButton2->isChecked() ? QStringLiteral("l_xgbz>0")
                                                      : QStringLiteral("l_xgbz=0"));
    LoadFieldValues(*OriginalData, ComparedControls, ComparedFields);
    clearBookWhenNull(*OriginalData);
}

void TRecordDialog::cbbzqdmChange()
{
    const QString name = GetStockInfo(cbbzqdm->Value());
    if (!name.isEmpty())
        edtzqmc->setText(name);
}

// A failed check or command leaves the dialog open with the inputs as they are, so the user can
// correct them and try again.
void TRecordDialog::BBtnOKClick()
{
    // Only Edit lets the user choose the account set, so only there can it be asked for.
    if (Mode == TDialogMode::Edit && cbb_ztbh->Text().isEmpty()) {
        pzMsgBox(QStringLiteral("请选择『账套』"), QStringLiteral("提示"), MsgBox::IconWarning);
        return;
    }
    if (!CheckRequired(RequiredControls))
        return;
    // At most one command runs, the one for the mode; in View neither does, and the dialog is not
    // accepted.
    const bool done = (Mode == TDialogMode::Edit && EditRecord())
                      || (Mode == TDialogMode::Verify && VerifyRecord());
    if (done)
        accept();
}

// Joins the values common to all kinds with the dialog's own, which come after the date; l_id is
// always last. dateField names the element for the date, as it differs between kinds.
TRecordValues TRecordDialog::RecordValues(const QString &dateField, const TRecordValues &own) const
{
    TRecordValues values{{QStringLiteral("l_ztbh"), Variant(cbb_ztbh->Value())},
                         {QStringLiteral("l_zqnm"), Variant(cbbzqdm->Value())},
                         {QStringLiteral("Verify"), Variant(VerifyRequired ? 1 : 0)},
                         {dateField, Variant(pzDateToStr(dtprq->GetDate()))}};
    values << own;
    values << TRecordElement{QStringLiteral("l_id"), Variant(RecordID)};
    return values;
}

// The same values EditRecord puts into its command, written as an XML document.
QString TRecordDialog::BuildRecordParams() const
{
    TXMLOperator doc;
    for (const auto &[name, value] : EditValues())
        doc.SetElement(name, value);
    return doc.xml();
}

TRecordCommand TRecordDialog::dialogCommand(TRecordOperation operation) const
{
    TRecordCommand command;
    command.kind = m_kind;
    command.operation = operation;
    command.scope = TCommandScope::Dialog;
    command.records = {RecordID};
    // No version is sent when none was loaded, for example after a refused read.
    if (!RecordVersion.isEmpty())
        command.versions.insert(RecordID, RecordVersion);
    return command;
}

bool TRecordDialog::EditRecord()
{
    TRecordCommand command = dialogCommand(TRecordOperation::Edit);
    command.values = EditValues();
    // An unset RunCommand counts as no change, so the dialog stays open.
    return RunCommand && RunCommand(command).changed();
}

// Sends no input values, as verifying does not alter them; the flagged record from showChecks goes
// along when its level was not clean.
bool TRecordDialog::VerifyRecord()
{
    TRecordCommand command = dialogCommand(TRecordOperation::Verify);
    command.flagged = m_flagged;
    return RunCommand && RunCommand(command).changed();
}

// Opens the dialog for one record and returns true only when it was accepted, which tells the
// caller that the record changed.
bool TRecordDialog::Run(const Variant &NodeID, TDialogMode mode)
{
    RecordID = int(NodeID.toInt());
    // Tested before anything is loaded: with verification switched off there is no pending change
    // to verify.
    if (mode == TDialogMode::Verify && !VerifyRequired) {
        pzMsgBox(QStringLiteral("复核模式错误，未获取到复核模式！"), QStringLiteral("复核模式"),
                 MsgBox::IconError);
        return false;
    }
    // RecordID and Mode must both be set by the time LoadRecord reads the versions, and the inputs
    // filled before exec blocks.
    SetupMode(mode);
    LoadRecord();
    return exec() == QDialog::Accepted;
}
