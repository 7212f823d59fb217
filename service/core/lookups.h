#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

/**
 * Shared lookups of the module: the securities of the security pickers, a security's short
 * name, named dictionaries, the business date and the call of a named library routine. The
 * last three use routines of the shared service library pzCommon, looked up by name; when the
 * library or a routine is missing they answer their fallback without a message.
 */

/** Fills `values` with the internal numbers and `items` with the display texts of the
    securities of a category and market ("Stock_List"); returns their number, 0 (both lists
    empty) when the call fails or returns nothing. */
int StockList(const QString &category, const QString &market, QStringList &values,
              QStringList &items);

/** The short name of a security ("Stock_Info_Item"); empty when unknown or on failure. */
QString GetStockInfo(const QString &securityNumber);

/** Fills the keys and names of a named dictionary through pzCommon; returns the number of
    entries, 0 (lists untouched) when the routine is missing. In the account-set dictionaries
    every name becomes "key_name". */
int FillDictionary(const QString &dictionary, QStringList &keys, QStringList &names);

/** The database date (the computer's when pzCommon cannot tell) moved by AccountDateStep of
    "SysInfo" in the host program's settings file, without time. */
QDate GetBusinessDate();

/** Calls routine `routine` of library `library` with the text, 0, `result` and `message`,
    after clearing both; an absent library or routine leaves them empty. Always true. */
bool CallLibraryRoutine(const QString &library, const QString &routine, const QString &text,
                        QVariant &result, QString &message);
