/*
 * Builds the dialog for one external trade on top of the shared record dialog. The constructor
 * adds the inputs this kind needs, then registers which control shows, compares or requires which
 * field, and finally lets the base set the form up. EditValues() gathers what an edit sends, and
 * three small routines open the dialog in its view, edit or verify mode.
 */
#include "pzwbjysjedit.h"

#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "trade/core/wbjysjkind.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TpzWbjysjEdit::TpzWbjysjEdit(QWidget *owner)
    : TRecordDialog(WbjysjKind(), QStringLiteral("确认日期＊"), owner)
{
    setObjectName(QStringLiteral("pzWbjysjEdit"));

    // The transaction type is picked from its three values, never typed.
    cbbJYLX = AddValueCombo("cbbJYLX", "lbljylx", QStringLiteral("交易类型＊"), 4, &lbljylx);
    // The two lists match by position: choosing 赎回 yields the value 2, which is what is stored and
    // sent.
    cbbJYLX->SetItemsValues(
        {QStringLiteral("申购"), QStringLiteral("赎回"), QStringLiteral("分红")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Starts without a type, so that one has to be chosen deliberately; the combo is among the
    // required controls.
    cbbJYLX->SetValue(QString());

    // The 9 agrees with the nine decimals of the format, whose part after the semicolon is for
    // negative numbers.
    edtJE = AddNumberEdit("edtJE", "lblje", QStringLiteral("金额＊"), 5, 9,
                          QStringLiteral(",0.000000000;-,0.000000000"), &lblje);
    // Up to four decimals without trailing zeros: 1234.5 reads 1,234.5, while the balance below
    // would read 1,234.5000.
    edtSL = AddNumberEdit("edtSL", "lblsl", QStringLiteral("数量＊"), 6, 4,
                          QStringLiteral(",0.####;-,0.####"), &lblsl);
    // The external fund inputs start at 7 and the next input is at 11, which leaves places for the
    // four of them.
    AddExternalFundInputs(7);
    edtsqrq = AddReadOnlyText("edtsqrq", "lblsqrq", QStringLiteral("申请日期"), 11, &lblsqrq);
    edtFEYE = AddNumberEdit("edtFEYE", "lblfeye", QStringLiteral("份额余额"), 12, 4,
                            QStringLiteral(",0.0000;-,0.0000"), &lblfeye);
    SetClientSize(632, 331);
    // The expected amount follows the quantity and the type of the trade.
    AddCheckLine(edtJE, {edtSL, cbbJYLX});
    PlaceButtons(441, 521);

    // Pairs keep the two lists filled below in step: entry i of ShownFields is the field of entry
    // i of ShownControls. The controls must exist by now, as their pointers are copied.
    const std::pair<QWidget *, const char16_t *> shown[]
        = {{cbb_ztbh, u"l_ztbh"},     {dtprq, u"d_qrrq"},         {cbbzqdm, u"l_zqnm"},
           {edtzqmc, u"vc_zqjc"},     {cbbJYLX, u"l_jylx"},       {edtJE, u"en_je"},
           {edtSL, u"l_sl"},          {edtlwbjjzh, u"vc_wbjjzh"}, {edtwbkhmc, u"vc_wbkhmc"},
           {edtwbjjdm, u"vc_wbjjdm"}, {edtwbjjmc, u"vc_wbjjmc"},  {edtsqrq, u"d_sqrq"},
           {edtFEYE, u"en_feye"}};
    for (const auto &[control, field] : shown) {
        ShownControls << control;
        ShownFields << QString::fromUtf16(field);
    }
    // A subset of the pairs above: the external fund texts and the application date are left out,
    // being read-only.
    const std::pair<QWidget *, const char16_t *> compared[] = {
        {cbb_ztbh, u"l_ztbh"}, {cbbzqdm, u"l_zqnm"}, {edtzqmc, u"vc_zqjc"}, {dtprq, u"d_qrrq"},
        {cbbJYLX, u"l_jylx"},  {edtJE, u"en_je"},    {edtSL, u"l_sl"},      {edtFEYE, u"en_feye"}};
    for (const auto &[control, field] : compared) {
        ComparedControls << control;
        ComparedFields << QString::fromUtf16(field);
    }
    // The share balance is not required, in line with its label, which has no ＊.
    RequiredControls = {cbb_ztbh, cbbzqdm, dtprq, cbbJYLX, edtJE, edtSL};
    // Comes last, when the controls and lists it may need are in place; the base constructor ran
    // before any of them existed.
    FormCreate();
}

// The base helper gets the name of the date field and this kind's own four values, and adds the
// common ones such as the account set and the record id. The type is sent as its value (1, 2 or
// 3), not its caption.
TRecordValues TpzWbjysjEdit::EditValues() const
{
    return RecordValues(QStringLiteral("d_qrrq"),
                        {{QStringLiteral("l_jylx"), Variant(cbbJYLX->Value())},
                         {QStringLiteral("en_je"), Variant(edtJE->Value())},
                         {QStringLiteral("l_sl"), Variant(edtSL->Value())},
                         {QStringLiteral("en_feye"), Variant(edtFEYE->Value())}});
}

namespace {

// The single place where the dialog type is named; the routines below differ in the mode alone and
// share a signature, so the list can take them as callbacks.
bool openTrade(const Variant &NodeID, TDialogMode mode)
{
    return TRecordDialog::Open<TpzWbjysjEdit>(NodeID, mode);
}

} // namespace

bool ViewWbjysjRecord(const Variant &NodeID)
{
    return openTrade(NodeID, TDialogMode::View);
}
bool EditWbjysjRecord(const Variant &NodeID)
{
    return openTrade(NodeID, TDialogMode::Edit);
}
bool VerifyWbjysjRecord(const Variant &NodeID)
{
    return openTrade(NodeID, TDialogMode::Verify);
}
