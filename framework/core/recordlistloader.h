#pragma once

#include "framework/core/recordlist.h"
#include "framework/core/tgetparamsfunc.h"
#include "framework/core/tlistframecore.h"

#include <QList>
#include <QString>

class TADODataSet;

/** A display format a list sets on one of its fields after every load (",##0.00##"). */
struct TDisplayFormat
{
    QString field;
    QString format;
};

/** What the one record-list loader needs to know of a record kind's list. */
struct TRecordListKind
{
    /** The business method that lists the records ("Tavrel_list"). */
    QString listMethod;
    /** The list's name in the message of an answer that cannot be read ("虚拟净值列表"). */
    QString caption;
    /** The columns for the verification switch the window gives the list. */
    TRecordColumnsFunc columns;
    /** Formats set after every load on the fields the list delivers; the others are left. */
    QList<TDisplayFormat> displayFormats;
};

/** How a load of a list went. */
enum class TListLoad {
    NotAsked, // no account set chosen: nothing was fetched, the data set is closed
    Failed,   // the service refused or answered nothing readable; the message was shown
    Loaded    // the data set shows the new records
};

/**
 * Loads the records of `kind` for the window's query into the data set: the parameters from
 * `getParams`, the records from the kind's list method, then the kind's display formats. A
 * failure shows the service's message (or, naming the list, why its answer could not be read)
 * in an error box captioned "获取数据错误" and leaves the data set with the records it had.
 */
TListLoad LoadRecordList(const TRecordListKind &kind, const TGetParamsFunc &getParams,
                         TADODataSet &dataSet);

/**
 * The OnRefresh handler of a list of `kind` shown through `dataSet`: loads (LoadRecordList)
 * with `getParams` as it is at each reload and hands the data set back to be shown, also after
 * a failure. With no account set chosen it hands nothing back, so the list keeps what it shows.
 * The handler refers to `kind`, `getParams` and `dataSet`: the frame that holds it holds them.
 */
TRefreshEvent RecordListRefresh(const TRecordListKind &kind, const TGetParamsFunc &getParams,
                                TADODataSet &dataSet);
