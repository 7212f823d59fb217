/*
 * Builds the dialog for one virtual NAV record on top of TRecordDialog: the constructor adds the
 * inputs, then fills the lists that tie controls to record fields, and FormCreate ends the setup.
 * EditValues hands over what the user entered, and the three routines at the end open the same
 * dialog, differing only in mode.
 */
#include "pztavreledit.h"

#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcombobook.h"
#include "platform/ui/tpzcomboboxvalue.h"
#include "vnav/core/tavrelkind.h"

#include <QLineEdit>
#include <QPushButton>

TpzTavrelEdit::TpzTavrelEdit(QWidget *owner)
    : TRecordDialog(TavrelKind(), QStringLiteral("行情日期＊"), owner)
{
    setObjectName(QStringLiteral("pzTavrelEdit"));
    edtXnjz = AddNumberEdit("edtXnjz", "lblxnjz", QStringLiteral("虚拟净值＊"), 4, 9,
                            QStringLiteral(",0.000000000;-,0.000000000"), &lblxnjz);
    AddExternalFundInputs(5);
    edtFEYE = AddNumberEdit("edtFEYE", "lblfeye", QStringLiteral("份额余额"), 9, 8,
                            QStringLiteral(",0.00000000;-,0.00000000"), &lblfeye);
    SetClientSize(632, 268);
    AddCheckLine(edtXnjz);
    PlaceButtons(441, 521);

    // Controls and fields correspond by position, so an entry added to one list needs its partner
    // at the same place in the other. The lists copy pointers, so the inputs must exist by now.
    ShownControls = {cbb_ztbh,   dtprq,     cbbzqdm,   edtzqmc,   edtXnjz,
                     edtlwbjjzh, edtwbkhmc, edtwbjjdm, edtwbjjmc, edtFEYE};
    ShownFields
        = {QStringLiteral("l_ztbh"),    QStringLiteral("d_hqrq"),    QStringLiteral("l_zqnm"),
           QStringLiteral("vc_zqjc"),   QStringLiteral("en_xnjz"),   QStringLiteral("vc_wbjjzh"),
           QStringLiteral("vc_wbkhmc"), QStringLiteral("vc_wbjjdm"), QStringLiteral("vc_wbjjmc"),
           QStringLiteral("en_feye")};
    // The four external fund inputs are shown but not compared.
    ComparedControls = {cbb_ztbh, cbbzqdm, edtzqmc, dtprq, edtXnjz, edtFEYE};
    ComparedFields
        = {QStringLiteral("l_ztbh"), QStringLiteral("l_zqnm"),  QStringLiteral("vc_zqjc"),
           QStringLiteral("d_hqrq"), QStringLiteral("en_xnjz"), QStringLiteral("en_feye")};
    RequiredControls = {cbb_ztbh, cbbzqdm, dtprq, edtXnjz};
    FormCreate();
}

TRecordValues TpzTavrelEdit::EditValues() const
{
    // Passes the numbers themselves, not the formatted text with its thousands separators.
    return RecordValues(QStringLiteral("d_hqrq"),
                        {{QStringLiteral("en_xnjz"), Variant(edtXnjz->Value())},
                         {QStringLiteral("en_feye"), Variant(edtFEYE->Value())}});
}

bool ViewTavrelRecord(const Variant &NodeID)
{
    return TRecordDialog::Open<TpzTavrelEdit>(NodeID, TDialogMode::View);
}

bool EditTavrelRecord(const Variant &NodeID)
{
    return TRecordDialog::Open<TpzTavrelEdit>(NodeID, TDialogMode::Edit);
}

bool VerifyTavrelRecord(const Variant &NodeID)
{
    return TRecordDialog::Open<TpzTavrelEdit>(NodeID, TDialogMode::Verify);
}
