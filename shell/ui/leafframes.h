#pragma once

#include "trade/ui/tpzwbjysjframe.h"
#include "tywlbnode.h"
#include "vnav/ui/tpztavrelframe.h"
