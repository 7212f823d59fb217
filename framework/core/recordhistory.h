#pragma once

#include "platform/core/recordset.h"
#include "platform/core/result.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

/** A value of a record that its history shows: the field of the log's values and its title. */
struct THistoryValue
{
    QString field;
    QString title;
};

/** One entry of a record's history, as the history dialog shows it. */
struct THistoryEntry
{
    QString action; // the log's action ("edit-pending")
    QString event;  // what it was, in words ("修改（待复核）")
    QString time;   // "yyyy-MM-dd hh:mm:ss"
    QString user;   // name and number: "张三（1001）"
    QString reason;
    QString note; // what the entry adds: the price replaced, the import's file, sheet and line
    /** The version the entry left, by field, as texts; empty when the entry holds none. */
    QHash<QString, QString> values;
    /** The fields whose values differ from the version before it. */
    QSet<QString> changed;
};

/** The words of a log action (its note naming what an undo took back). */
QString HistoryEventName(const QString &action, const QString &note);

/** The text a logged value shows: states, modification flags and trade types in words, amounts
    as the log holds them, dates without a time. */
QString HistoryValueText(const QString &field, const QString &value);

/**
 * The entries of a history answer (the fields of "Tavrel_History"), oldest first, with the
 * values of `shown` and, for each entry that holds values, the fields changed against the last
 * earlier entry that held some.
 */
QList<THistoryEntry> HistoryEntries(const TRecordsetPtr &answer, const QList<THistoryValue> &shown);

/** Asks the service for a record's history (`method`, e.g. "Tavrel_History"); the service's
    message on refusal. */
Result<QList<THistoryEntry>> ReadRecordHistory(const QString &method, qint64 recordId,
                                               const QList<THistoryValue> &shown);
