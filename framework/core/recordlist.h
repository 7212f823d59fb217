#pragma once

#include <QList>
#include <QString>

#include <functional>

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

/** The columns of a record list for the verification switch the window gives it. */
using TRecordColumnsFunc = std::function<QList<TRecordColumn>(bool verifyEnabled)>;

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

/** The columns of the value checks, after every other column of a list whose answer carries
    them: "上期值" (en_sqz), "变动%" (en_bdl) and "检查" (vc_jcjg). */
QList<TRecordColumn> RecordCheckColumns();

/** Whether the verification switch "FHSZ_XNJZSJWHSFFH" of account set 0 is "1" (default
    "0"). The main window reads it once and passes it on to its lists (ApplyVerifyEnabled). */
bool RecordVerifyEnabled();
