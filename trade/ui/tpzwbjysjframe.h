#pragma once

#include "tbaselistframe.h"
#include "tgetparamsfunc.h"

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
};

/** Creates the external trade frame owned by `owner`, filling it, with the window's query
    builder. The leaf number is not used. */
TBaseListFrame *CreateWbjysjFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams);
