#pragma once

#include "framework/core/recordlist.h"
#include "framework/core/recordlistloader.h"

/**
 * The columns of the external trade list in order: 22, the last one the maker bound to
 * "vc_maker0"; with verification required the maker column shows "vc_maker" and the
 * verification time and checker follow it, 24 in all. The transaction type shows "申购",
 * "赎回" or "分红".
 */
QList<TRecordColumn> WbjysjColumns(bool verifyEnabled);

/**
 * The external trade list as the record-list loader reads it: "Wbjysj_list", named
 * "外部交易流水列表" in a failure, the columns of WbjysjColumns; after a load the quantity
 * shows up to four decimals (",##0.####"), the performance fee and the share balance two to
 * four (",##0.00##"), all in groups of three.
 */
const TRecordListKind &WbjysjListKind();
