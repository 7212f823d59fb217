#pragma once

#include "tywlbnode.h"

/** Frame factory of the virtual NAV leaf. */
TBaseListFrame *CreateTavrelFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams);
/** Frame factory of the external trade leaf. */
TBaseListFrame *CreateWbjysjFrame(QWidget *owner, int ywlbId, const TGetParamsFunc &getParams);
