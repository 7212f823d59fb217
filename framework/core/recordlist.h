#pragma once

#include "tgetparamsfunc.h"

#include <QList>
#include <QString>

class TADODataSet;

/** One declared column of a record list: the field, its specification and its lookup. */
struct TRecordColumn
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

/** A column without lookup. */
TRecordColumn RecordColumn(const char16_t *field, const char16_t *spec);
/** A column with a fixed lookup list ("1,2,3" shown as "a,b,c"). */
TRecordColumn LookupColumn(const char16_t *field, const char16_t *spec, const char16_t *keys,
                           const char16_t *texts);

/**
 * The columns of a record list in the order of `fields`, followed by the trailing columns
 * (RecordTrailingColumns). Each field is declared by `own`, the columns of the record kind, or
 * else by the columns the record kinds share: account set, security, confirmation state,
 * external fund, share balance, e-mail and file.
 */
QList<TRecordColumn> RecordListColumns(std::initializer_list<const char16_t *> fields,
                                       const QList<TRecordColumn> &own, bool verifyEnabled);

/**
 * The columns every record list ends with: confirmation time and user, time of the last change
 * and the maker, bound to "vc_maker0" (the maker of the version in force); with verification
 * required the maker column shows "vc_maker" and the verification time and checker follow it.
 * The user columns name their users through the dictionary "用户列表".
 */
QList<TRecordColumn> RecordTrailingColumns(bool verifyEnabled);

/** Whether the verification switch "FHSZ_XNJZSJWHSFFH" of account set 0 is "1" (default
    "0"). The main window reads it once and passes it on to its lists (ApplyVerifyEnabled). */
bool RecordVerifyEnabled();

/** How a load of a list went. */
enum class TListLoad {
    NotAsked, // no account set chosen: nothing was fetched
    Failed,   // the service refused or answered nothing readable; the message was shown
    Loaded    // the data set shows the new records
};

/**
 * Loads the records for the window's filter through the list method `method` into the data
 * set. A failure shows the service's message (or, naming `listName`, why its answer could not
 * be read) in an error box captioned "获取数据错误" and leaves the data set with the records it
 * had.
 */
TListLoad LoadRecordList(const QString &method, const QString &listName,
                         const TGetParamsFunc &getParams, TADODataSet &dataSet);
