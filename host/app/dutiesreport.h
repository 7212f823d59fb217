#pragma once

#include "platform/core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

class IBusinessService;

/** One verification of a change, as Sys_SodReport answers it. */
struct SodReportRow
{
    qint64 logEntry = 0; // the verification's entry in the operation log
    QString kind;        // "tavrel" or "wbjysj"
    qint64 record = 0;
    QString accountSet;
    QString verifiedAt;
    QString action;
    QString checker;
    QString makers; // joined by ","
    bool verifiedByMaker = false;
};

/** The segregation-of-duties report of a period. */
struct SodReport
{
    QString from;
    QString to;
    QList<SodReportRow> rows;
    qsizetype verifiedByMaker() const;
    /** The report as text lines: a line per verification, then the count, then a line for each
        change verified by one of its makers. */
    QStringList lines() const;
};

/** Asks the registered-or-given service for the report of the days `from` to `to` (both
    included) of the account sets `accountSets` (comma-separated; empty: every one the user
    sees). */
Result<SodReport> readSodReport(IBusinessService &service, const QString &from, const QString &to,
                                const QString &accountSets);

/** Writes the report as an .xlsx workbook (the owner's alone): the sheet "复核记录" with every
    verification, and "本人复核" with those by one of the change's makers. */
Result<void> writeSodReportXlsx(const SodReport &report, const QString &file);
