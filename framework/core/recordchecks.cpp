/*
 * Turns the check fields of a record set into flagged records, and rates a value's change against
 * bands. FlaggedRecords picks the rows that break a rule and has FlaggedRecordAt build the level
 * and the display line of each; FlaggedLines and ExcessRecords then work on that list for the
 * question and for the reasons. ChangePercent and BandLevel are independent of the rows: the first
 * gives the change that the second compares with the bands.
 */
#include "recordchecks.h"

#include "platform/core/numberformat.h"
#include "platform/core/recordset.h"

#include <QSet>

#include <cmath>

TCheckLevel CheckLevelOf(const Variant &value)
{
    bool ok = false;
    const qint64 level = value.toInt(&ok);
    if (!ok || value.isEmpty())
        return TCheckLevel::Clean;
    // Levels above 2 also read as Excess, so an unknown higher level gets the strictest handling;
    // negative ones end as Clean.
    if (level >= int(TCheckLevel::Excess))
        return TCheckLevel::Excess;
    return level == int(TCheckLevel::Warning) ? TCheckLevel::Warning : TCheckLevel::Clean;
}

bool HasCheckFields(const TRecordset &rows)
{
    return rows.fieldIndex(CheckField::Level) >= 0 && rows.fieldIndex(CheckField::Rules) >= 0;
}

namespace {

QString dateText(const Variant &value)
{
    if (value.isEmpty())
        return {};
    const QDate date = value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : value.toString();
}

QString valueText(const Variant &value)
{
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // Null goes out as its own text and not as a formatted zero.
    return isNumber && !value.isEmpty() ? FormatFloat(QStringLiteral(",##0.00##########"), number)
                                        : value.toString();
}

} // namespace

TFlaggedRecord FlaggedRecordAt(const TRecordset &rows, int pos, qint64 id, const TRecordKind &kind)
{
    // An empty field name or an absent column reads as Null, so the line is still built, with
    // nothing after that title.
    const auto at = [&rows, pos](QStringView field) {
        const int index = field.isEmpty() ? -1 : rows.fieldIndex(field);
        return index < 0 ? Variant::null() : rows.valueAt(index, pos);
    };
    const QString fired = at(CheckField::Rules).toString();
    QString line = QStringLiteral("账套编号:") + at(u"l_ztbh").toString();
    if (!kind.checkDateTitle.isEmpty())
        line += QStringLiteral("，%1:%2").arg(kind.checkDateTitle,
                                              dateText(at(kind.checkDateField)));
    line += QStringLiteral("，证券代码:") + at(u"vc_zqdm").toString();
    if (!kind.checkValueTitle.isEmpty())
        line += QStringLiteral("，%1:%2").arg(kind.checkValueTitle,
                                              valueText(at(kind.checkValueField)));
    line += QStringLiteral("，检查:") + fired;
    return {id, CheckLevelOf(at(CheckField::Level)), line};
}

QList<TFlaggedRecord> FlaggedRecords(const TRecordset &rows, const QString &keyField,
                                     const QList<qint64> &records, const TRecordKind &kind)
{
    QList<TFlaggedRecord> flagged;
    if (!HasCheckFields(rows) || records.isEmpty())
        return flagged;
    const int key = rows.fieldIndex(keyField);
    if (key < 0)
        return flagged;
    const int level = rows.fieldIndex(CheckField::Level);
    const int rules = rows.fieldIndex(CheckField::Rules);
    // Rows are matched through a set and collected by number first, because their order may differ
    // from that of the requested records.
    const QSet<qint64> wanted(records.cbegin(), records.cend());
    QHash<qint64, TFlaggedRecord> found;
    for (int pos = 0; pos < rows.recordCount(); ++pos) {
        const qint64 id = rows.valueAt(key, pos).toInt();
        if (!wanted.contains(id))
            continue;
        // Either sign is enough: a row with level 0 but a rule text is still flagged.
        if (CheckLevelOf(rows.valueAt(level, pos)) == TCheckLevel::Clean
            && rows.valueAt(rules, pos).toString().isEmpty())
            continue;
        // When several flagged rows share a number, the last one replaces the earlier ones.
        found.insert(id, FlaggedRecordAt(rows, pos, id, kind));
    }
    for (qint64 id : records) {
        const auto it = found.constFind(id);
        if (it != found.cend())
            flagged << *it;
    }
    return flagged;
}

QString FlaggedLines(const QList<TFlaggedRecord> &flagged, int limit)
{
    QString lines;
    for (int i = 0; i < flagged.size(); ++i) {
        // Reached only when a further record exists: with limit 10, ten records give ten plain
        // lines, and twelve give ten lines and the dots, which carry no line break.
        if (i == limit) {
            lines += QStringLiteral("......");
            break;
        }
        lines += flagged.at(i).line + QStringLiteral("\r\n");
    }
    return lines;
}

QList<TFlaggedRecord> ExcessRecords(const QList<TFlaggedRecord> &flagged)
{
    QList<TFlaggedRecord> excess;
    for (const TFlaggedRecord &r : flagged) {
        if (r.level == TCheckLevel::Excess)
            excess << r;
    }
    return excess;
}

std::optional<double> ChangePercent(double value, std::optional<double> previous)
{
    if (!previous || *previous == 0.0 || !std::isfinite(*previous) || !std::isfinite(value))
        return std::nullopt;
    // Dividing by the magnitude keeps the sign as the direction of the change: from -2 to -1 is
    // +50.
    return (value - *previous) / std::fabs(*previous) * 100.0;
}

TCheckLevel BandLevel(double changePercent, double warningBand, double excessBand)
{
    // The bands compare at the two decimals the change is shown with.
    const double shown = std::round(std::fabs(changePercent) * 100.0) / 100.0;
    // A change equal to the band stays below it: with a band of 20, 20.004 is shown as 20.00 and
    // passes, while 20.006 becomes 20.01 and exceeds it.
    if (shown > excessBand)
        return TCheckLevel::Excess;
    return shown > warningBand ? TCheckLevel::Warning : TCheckLevel::Clean;
}
