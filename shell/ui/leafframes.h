#pragma once

#include "tpztavrelframe.h"
#include "tpzwbjysjframe.h"
#include "tywlbnode.h"
