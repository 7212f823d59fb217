#pragma once

#include "tpztavrelframe.h"
#include "tywlbnode.h"

/** Frame factory of the external trade leaf; the leaf has no frame yet. */
TBaseListFrame *CreateWbjysjFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams);
