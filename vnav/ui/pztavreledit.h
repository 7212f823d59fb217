#pragma once

#include "framework/ui/trecorddialog.h"

class TCurrencyEdit;

/**
 * The virtual NAV record dialog: account set, quote date, security, the virtual NAV and the
 * share balance, with the external fund the value came from (read-only). Opened by the list for
 * viewing, editing and verifying one record.
 */
class TpzTavrelEdit : public TRecordDialog
{
    Q_OBJECT
public:
    explicit TpzTavrelEdit(QWidget *owner = nullptr);

    QLabel *lblxnjz = nullptr;
    TCurrencyEdit *edtXnjz = nullptr;
    QLabel *lblfeye = nullptr;
    TCurrencyEdit *edtFEYE = nullptr;

    /** The "Tavrel_Edit" values: l_ztbh, l_zqnm, Verify, d_hqrq, en_xnjz, en_feye, l_id. */
    TRecordValues EditValues() const override;
};

/** Entry routines of the list: view, edit and verify one record (l_id); true when the dialog
    was closed with OK. Verify refuses ("复核模式") when changes need no verification. */
bool ViewTavrelRecord(const Variant &NodeID);
bool EditTavrelRecord(const Variant &NodeID);
bool VerifyTavrelRecord(const Variant &NodeID);
