#pragma once

#include "framework/core/recordlist.h"

#include <QList>
#include <QString>

class TADODataSet;

/** One declared column of the virtual NAV list. */
using TavrelColumn = TRecordColumn;

/**
 * The columns of the virtual NAV list in order: 18, the last one the maker bound to
 * "vc_maker0"; with verification required the maker column shows "vc_maker" and the
 * verification time and checker follow it, 20 in all.
 */
QList<TavrelColumn> TavrelColumns(bool verifyEnabled);

/** How a load of the list went. */
using TavrelLoad = TListLoad;

/**
 * Loads the virtual NAV records for the window's filter ("Tavrel_list") into the data set.
 * A failure shows the service's message (or why its answer could not be read) in an error box
 * captioned "获取数据错误" and leaves the data set with the records it had.
 */
TavrelLoad LoadTavrelList(const TGetParamsFunc &getParams, TADODataSet &dataSet);
