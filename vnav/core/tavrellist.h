#pragma once

#include "framework/core/recordlist.h"
#include "framework/core/recordlistloader.h"

#include <QList>

/**
 * The columns of the virtual NAV list in order: 18, the last one the maker bound to
 * "vc_maker0"; with verification required the maker column shows "vc_maker" and the
 * verification time and checker follow it, 20 in all.
 */
QList<TRecordColumn> TavrelColumns(bool verifyEnabled);

/** The virtual NAV list as the record-list loader reads it: "Tavrel_list", named
    "虚拟净值列表" in a failure, the columns of TavrelColumns and no display formats. */
const TRecordListKind &TavrelListKind();
