#pragma once

#include "framework/core/recordlist.h"

/**
 * The columns of the external trade list in order: 22, the last one the maker bound to
 * "vc_maker0"; with verification required the maker column shows "vc_maker" and the
 * verification time and checker follow it, 24 in all. The transaction type shows "申购",
 * "赎回" or "分红".
 */
QList<TRecordColumn> WbjysjColumns(bool verifyEnabled);

/**
 * Loads the external trades for the window's filter ("Wbjysj_list") into the data set, as
 * LoadRecordList does. After a load the quantity shows up to four decimals (",##0.####"), the
 * performance fee and the share balance two to four (",##0.00##"), all in groups of three.
 */
TListLoad LoadWbjysjList(const TGetParamsFunc &getParams, TADODataSet &dataSet);
