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
 * add action is the confirmation ("确认"): one "Wbjysj_lsqr" per eligible record, no checks.
 * The records are fetched with the window's query parameters; the first three columns stay in
 * place.
 */
class TpzWbjysjFrame : public TBaseListFrame
{
    Q_OBJECT
public:
    explicit TpzWbjysjFrame(QWidget *owner = nullptr);
    ~TpzWbjysjFrame() override;

    /** Holds the loaded records (owned by the frame); decimals read as floating point. */
    TADODataSet *ADODataSet1 = nullptr;
    /** The window's query builder, stored by CreateWbjysjFrame. */
    TGetParamsFunc GetParams;

    /** The list's record operations (OnAddNode, OnDelNode, OnVerifyNode, OnUndoNode) as
        commands. */
    TRecordWorkflow &Workflow() { return *m_workflow; }

private:
    std::unique_ptr<TRecordWorkflow> m_workflow;
};

/** Creates the external trade frame owned by `owner`, filling it, with the window's query
    builder. The leaf number is not used. */
TBaseListFrame *CreateWbjysjFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams);
