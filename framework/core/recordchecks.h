#pragma once

#include "platform/core/variant.h"
#include "recordkind.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class TRecordset;

/** The fields the list and item answers carry after their own when the value checks are
    switched on; a list without them shows and asks exactly what it did without the checks. */
namespace CheckField {
/** The previous value the record is measured against; Null when there is none. */
inline const QString Previous = QStringLiteral("en_sqz");
/** The date of the previous value. */
inline const QString PreviousDate = QStringLiteral("d_sqzrq");
/** The change against the previous value in per cent (23.4 is +23.40 %). */
inline const QString Change = QStringLiteral("en_bdl");
/** The rules that fired, joined by "；"; empty when the record is clean. */
inline const QString Rules = QStringLiteral("vc_jcjg");
/** 0 clean, 1 warning, 2 beyond the excess band (a reason is needed). */
inline const QString Level = QStringLiteral("l_jcjb");
/** The bands in force, in per cent, as "…_CheckValue" answers them. */
inline const QString WarningBand = QStringLiteral("en_jgfd");
inline const QString ExcessBand = QStringLiteral("en_cxfd");
} // namespace CheckField

/** How far a record's checks went. */
enum class TCheckLevel : int { Clean = 0, Warning = 1, Excess = 2 };

/** A level read from the answer's l_jcjb: out-of-range and Null values read as Clean. */
TCheckLevel CheckLevelOf(const Variant &value);

/** A record about to be confirmed or verified that breaks a check rule. */
struct TFlaggedRecord
{
    qint64 id = 0;
    TCheckLevel level = TCheckLevel::Clean;
    /** "账套编号:1，行情日期:2027-01-04，证券代码:600000，虚拟净值:1.25，检查:超阈值 23.40%" */
    QString line;
};

/** Whether the rows carry the check fields (the checks are switched on). */
bool HasCheckFields(const TRecordset &rows);

/**
 * The records among `records` whose row (found by `keyField`) breaks a rule, in the order of
 * `records`, with their lines named by the kind's date and value. None when the rows carry no
 * check fields.
 */
QList<TFlaggedRecord> FlaggedRecords(const TRecordset &rows, const QString &keyField,
                                     const QList<qint64> &records, const TRecordKind &kind);

/** The record at position `pos` of `rows` (0-based) as a flagged record of number `id`,
    whatever its level. */
TFlaggedRecord FlaggedRecordAt(const TRecordset &rows, int pos, qint64 id, const TRecordKind &kind);

/** The flagged records' lines for a question, each ending "\r\n": at most `limit`, then
    "......" when more were left out. */
QString FlaggedLines(const QList<TFlaggedRecord> &flagged, int limit = 10);

/** The records beyond the excess band: each needs a reason before it is confirmed or
    verified. */
QList<TFlaggedRecord> ExcessRecords(const QList<TFlaggedRecord> &flagged);

/** The change in per cent of `value` against `previous`; nullopt when there is no previous
    value or it is zero. */
std::optional<double> ChangePercent(double value, std::optional<double> previous);

/** The level a change reaches against the bands in force: beyond `excessBand` Excess, beyond
    `warningBand` Warning (both in per cent, either sign of change). */
TCheckLevel BandLevel(double changePercent, double warningBand, double excessBand);
