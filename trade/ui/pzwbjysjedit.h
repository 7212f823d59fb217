#pragma once

#include "framework/ui/trecorddialog.h"

class TCurrencyEdit;

/**
 * The external trade record dialog: account set, confirmation date, security, transaction type
 * ("申购", "赎回", "分红"), amount, quantity and share balance, with the external fund and the
 * application date the trade came with (read-only). Opened by the list for viewing, editing and
 * verifying one trade; the performance fee is neither shown nor sent.
 */
class TpzWbjysjEdit : public TRecordDialog
{
    Q_OBJECT
public:
    explicit TpzWbjysjEdit(QWidget *owner = nullptr);

    /** The "Wbjysj_Edit" values: l_ztbh, l_zqnm, Verify, d_qrrq, l_jylx, en_je, l_sl,
        en_feye, l_id. */
    TRecordValues EditValues() const override;

    QLabel *lbljylx = nullptr;
    TpzComboBoxValue *cbbJYLX = nullptr;
    QLabel *lblje = nullptr;
    TCurrencyEdit *edtJE = nullptr;
    QLabel *lblsl = nullptr;
    TCurrencyEdit *edtSL = nullptr;
    QLabel *lblsqrq = nullptr;
    QLineEdit *edtsqrq = nullptr;
    QLabel *lblfeye = nullptr;
    TCurrencyEdit *edtFEYE = nullptr;
};

/** Entry routines of the list: view, edit and verify one trade (l_id); true when the dialog
    was closed with OK. Verify refuses ("复核模式") when changes need no verification. */
bool ViewWbjysjRecord(const Variant &NodeID);
bool EditWbjysjRecord(const Variant &NodeID);
bool VerifyWbjysjRecord(const Variant &NodeID);
