/*
 * Fetches a record's log from the service and turns it into display entries with worded events,
 * formatted values and the fields that changed. ReadRecordHistory makes the call, parses the XML
 * answer into a record set and hands it to HistoryEntries, which builds one entry per row using
 * the two text helpers. Rows keep the order of the answer and nothing here sorts them, so the
 * change marks are right only when the answer comes oldest first. No state is kept between calls.
 */
#include "recordhistory.h"

#include "platform/core/business.h"
#include "platform/core/xmlrecordset.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace {

// A column index below zero and a null cell both read as empty text, so an answer lacking one of
// the optional fields still gives entries.
QString textAt(const TRecordsetPtr &rs, int column, int row)
{
    if (column < 0 || rs->isNullAt(column, row))
        return {};
    return rs->valueAt(column, row).toString();
}

} // namespace

QString HistoryEventName(const QString &action, const QString &note)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("import"), QStringLiteral("导入")},
        {QStringLiteral("edit"), QStringLiteral("修改")},
        {QStringLiteral("edit-pending"), QStringLiteral("修改（待复核）")},
        {QStringLiteral("delete-pending"), QStringLiteral("申请删除（待复核）")},
        {QStringLiteral("delete"), QStringLiteral("删除")},
        {QStringLiteral("confirm"), QStringLiteral("确认")},
        {QStringLiteral("discard"), QStringLiteral("确认（弃用）")},
        {QStringLiteral("verify-confirm"), QStringLiteral("复核通过")},
        {QStringLiteral("verify-discard"), QStringLiteral("复核通过（弃用）")},
        {QStringLiteral("verify-delete"), QStringLiteral("复核删除")},
    };
    // Handled apart from the table because its wording depends on the note, which is appended
    // directly to the word for undo.
    if (action == QLatin1String("undo"))
        return note.isEmpty() ? QStringLiteral("撤销") : QStringLiteral("撤销") + note;
    // An action not in the table is shown as its raw code.
    return names.value(action, action);
}

QString HistoryValueText(const QString &field, const QString &value)
{
    if (value.isEmpty())
        return value;
    // Matching ignores case here, whereas HistoryEntries looks the field up in the JSON exactly as
    // written.
    const QString f = field.toLower();
    if (f == QLatin1String("l_qrzt")) {
        static const QStringList states{QStringLiteral("未确认"), QStringLiteral("确认成功"),
                                        QStringLiteral("弃用")};
        const int i = value.toInt();
        // Codes start at 1 and the list at 0, so "2" gives 确认成功. Text that is no number converts
        // to 0, falls outside the range and is returned unchanged.
        return i >= 1 && i <= 3 ? states.at(i - 1) : value;
    }
    if (f == QLatin1String("l_xgbz")) {
        static const QStringList flags{QString(), QStringLiteral("新增"), QStringLiteral("修改"),
                                       QStringLiteral("删除")};
        const int i = value.toInt();
        // These codes start at 0, so no shift is needed; "0" shows as empty text.
        return i >= 0 && i <= 3 ? flags.at(i) : value;
    }
    if (f == QLatin1String("l_jylx")) {
        static const QStringList types{QStringLiteral("申购"), QStringLiteral("赎回"),
                                       QStringLiteral("分红")};
        const int i = value.toInt();
        return i >= 1 && i <= 3 ? types.at(i - 1) : value;
    }
    if (f.startsWith(QLatin1String("d_")))
        return value.left(10);
    return value;
}

QList<THistoryEntry> HistoryEntries(const TRecordsetPtr &answer, const QList<THistoryValue> &shown)
{
    QList<THistoryEntry> entries;
    if (!answer)
        return entries;
    const int action = answer->fieldIndex(u"vc_action");
    const int time = answer->fieldIndex(u"d_time");
    const int user = answer->fieldIndex(u"vc_user");
    const int userName = answer->fieldIndex(u"vc_username");
    const int reason = answer->fieldIndex(u"vc_reason");
    const int note = answer->fieldIndex(u"vc_note");
    const int values = answer->fieldIndex(u"vc_values");
    // The last entry that held values (an index: the list grows under it).
    qsizetype previous = -1;
    for (int row = 0; row < answer->recordCount(); ++row) {
        THistoryEntry e;
        e.action = textAt(answer, action, row);
        e.note = textAt(answer, note, row);
        e.event
            = HistoryEventName(e.action, e.action == QLatin1String("undo") ? e.note : QString());
        // The event text already contains the undo's note, so it is cleared only after the event
        // is built, to avoid showing it twice.
        if (e.action == QLatin1String("undo"))
            e.note.clear();
        // Turns "2024-05-06T07:08:09.123" into "2024-05-06 07:08:09".
        e.time = textAt(answer, time, row).replace(u'T', u' ').left(19);
        const QString number = textAt(answer, user, row);
        const QString name = textAt(answer, userName, row);
        e.user = name.isEmpty() ? number : QStringLiteral("%1（%2）").arg(name, number);
        e.reason = textAt(answer, reason, row);
        // Empty or invalid JSON yields an empty object, which leaves the entry without values.
        const QJsonObject object
            = QJsonDocument::fromJson(textAt(answer, values, row).toUtf8()).object();
        for (const THistoryValue &v : shown) {
            const QJsonValue value = object.value(v.field);
            if (!object.contains(v.field))
                continue;
            QString text;
            if (value.isString())
                text = value.toString();
            else if (value.isDouble())
                text = QString::number(value.toInteger());
            e.values.insert(v.field, HistoryValueText(v.field, text));
        }
        entries.append(e);
        // The entry stays in the list but does not become the basis for the next comparison.
        if (entries.last().values.isEmpty())
            continue;
        THistoryEntry &added = entries.last();
        if (previous >= 0) {
            const QHash<QString, QString> &before = entries.at(previous).values;
            for (auto it = added.values.cbegin(); it != added.values.cend(); ++it) {
                // A field the earlier entry lacked compares as empty text. The first entry with
                // values has nothing to compare with, so it marks no changes.
                if (before.value(it.key()) != it.value())
                    added.changed.insert(it.key());
            }
        }
        previous = entries.size() - 1;
    }
    return entries;
}

Result<QList<THistoryEntry>> ReadRecordHistory(const QString &method, qint64 recordId,
                                               const QList<THistoryValue> &shown)
{
    QVariant result;
    QString message;
    const QString params
        = QStringLiteral("<Params><l_id>%1</l_id></Params>").arg(QString::number(recordId));
    // A negative return means failure, and the message filled in by the call is passed on.
    if (BussinessMethod(method, params, result, message) < 0)
        return Result<QList<THistoryEntry>>::failure(message);
    TRecordsetPtr rs;
    QString error;
    const QString xml = result.typeId() == QMetaType::QByteArray
                            ? QString::fromUtf8(result.toByteArray())
                            : result.toString();
    if (!XmlToRecordSet(xml, rs, error))
        return Result<QList<THistoryEntry>>::failure(error);
    return HistoryEntries(rs, shown);
}
