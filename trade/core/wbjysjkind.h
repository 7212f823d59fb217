#pragma once

#include "framework/core/recordkind.h"

/** The external trade record kind: its "Wbjysj_" business methods and dialog captions.
    Confirming and verifying send only the record number: no price checks. */
const TRecordKind &WbjysjKind();
