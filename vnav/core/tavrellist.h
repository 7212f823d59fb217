#pragma once

#include "tgetparamsfunc.h"

#include <QList>
#include <QString>

class TADODataSet;

/** One declared column of the virtual NAV list. */
struct TavrelColumn
{
    QString field;
    /** Column specification, e.g. "width=100;title=账套编号;align=left". */
    QString spec;
    /** A fixed lookup list as comma lists of stored values and of texts shown; empty for none. */
    QString lookupKeys;
    QString lookupTexts;
    /** A host dictionary naming the stored values (user numbers); empty for none. */
    QString dictionary;
};

/**
 * The columns of the virtual NAV list in order: 18, the last one the maker bound to
 * "vc_maker0"; with verification required the maker column shows "vc_maker" and the
 * verification time and checker follow it, 20 in all.
 */
QList<TavrelColumn> TavrelColumns(bool verifyEnabled);

/** Whether the verification switch "FHSZ_XNJZSJWHSFFH" of account set 0 is "1" (default
    "0"). */
bool TavrelVerifyEnabled();

/** How a load of the list went. */
enum class TavrelLoad {
    NotAsked, // no account set chosen: nothing was fetched
    Failed,   // the service refused or answered nothing readable; the message was shown
    Loaded    // the data set shows the new records
};

/**
 * Loads the virtual NAV records for the window's filter ("Tavrel_list") into the data set.
 * A failure shows the service's message (or why its answer could not be read) in an error box
 * captioned "获取数据错误" and leaves the data set with the records it had.
 */
TavrelLoad LoadTavrelList(const TGetParamsFunc &getParams, TADODataSet &dataSet);
