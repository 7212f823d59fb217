#pragma once

#include "framework/core/recordworkflow.h"
#include "framework/core/tgetparamsfunc.h"
#include "framework/ui/tbaselistframe.h"

#include <memory>

class TADODataSet;

/**
 * The list of virtual net asset values: per account set, security and quote date the value an
 * outside party delivered, with the external fund it came from and the state of its
 * confirmation and verification. Its add action is the confirmation ("确认"): the
 * missing-quote and existing-price checks, then one confirmation per eligible record. The
 * records are fetched with the window's query parameters; the first three columns stay in
 * place.
 */
class TpzTavrelFrame : public TBaseListFrame
{
    Q_OBJECT
public:
    explicit TpzTavrelFrame(QWidget *owner = nullptr);
    ~TpzTavrelFrame() override;

    /** Holds the loaded records (owned by the frame); decimals read as floating point. */
    TADODataSet *ADODataSet1 = nullptr;
    /** The window's query builder, stored by CreateTavrelFrame. */
    TGetParamsFunc GetParams;

    /** The list's record operations (OnAddNode, OnDelNode, OnVerifyNode, OnUndoNode) as
        commands. */
    TRecordWorkflow &Workflow() { return *m_workflow; }

private:
    std::unique_ptr<TRecordWorkflow> m_workflow;
};

/** Creates the virtual NAV frame owned by `owner`, filling it, with the window's query builder.
    The leaf number is not used. */
TBaseListFrame *CreateTavrelFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams);
