#pragma once

#include "framework/core/recordkind.h"

/** The virtual NAV record kind: its "Tavrel_" business methods and dialog captions; confirming
    and verifying check the missing-quote reminders and the existing valuation prices. */
const TRecordKind &TavrelKind();
