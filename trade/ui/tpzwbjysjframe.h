#pragma once

#include "framework/core/recordworkflow.h"
#include "framework/core/tgetparamsfunc.h"
#include "framework/ui/tbaselistframe.h"

#include <memory>

class TADODataSet;

/**
 * The list of external transaction records: subscriptions, redemptions and dividends in outside
 * funds of the chosen account sets, with amount, quantity, confirmation and application date,
 * performance fee and share balance, and the state of their confirmation and verification. Its
 * add action is the confirmation ("确认"); the first three columns stay in place.
 */
class TpzWbjysjFrame : public TBaseListFrame
{
    Q_OBJECT
public:
    explicit TpzWbjysjFrame(QWidget *owner = nullptr);
    ~TpzWbjysjFrame() override;

    /** The window's query builder, stored by CreateWbjysjFrame. */
    TGetParamsFunc GetParams;
    /** Holds the loaded records (owned by the frame); decimals read as floating point. */
    TADODataSet *ADODataSet1 = nullptr;

    /** "确认" (OnAddNode): one "Wbjysj_lsqr" per eligible record, no checks. */
    bool ConfirmRecords(Variant &NodeID) { return m_workflow->ConfirmRecords(NodeID); }
    /** OnDelNode: one "Wbjysj_Del" per eligible record. */
    bool DeleteRecords(const Variant &NodeID) { return m_workflow->DeleteRecords(NodeID); }
    /** OnVerifyNode: one record through the dialog in verify mode, a batch with one
        "Wbjysj_Verify" per record. */
    bool VerifyRecords(const Variant &NodeID) { return m_workflow->VerifyRecords(NodeID); }
    /** OnUndoNode: one "Wbjysj_Undo" per eligible record. */
    bool UndoRecords(const Variant &NodeID) { return m_workflow->UndoRecords(NodeID); }
    TRecordWorkflow &Workflow() { return *m_workflow; }

private:
    std::unique_ptr<TRecordWorkflow> m_workflow;
};

/** Creates the external trade frame owned by `owner`, filling it, with the window's query
    builder. The leaf number is not used. */
TBaseListFrame *CreateWbjysjFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams);
