// The segregation-of-duties report: every verified change of a period with its makers and its
// checker, read from the operation log, and whether one of the makers verified it.
#include "answerfields.h"
#include "backendcontext.h"

namespace {

// A change is what its makers did to a record since the record's previous verification or
// undo: the edits and requests to delete in the log, and the maker the verification names
// (the one who added or last changed it). Its account set is the record's, or, for a record
// deleted since, the one the latest values logged for it name.
const char ReportSql[] = R"sql(
WITH verified AS (
    SELECT v.l_id, v.vc_kind, v.l_record, v.vc_action, v.vc_user, v.d_time, v.vc_note,
           coalesce(CASE v.vc_kind WHEN 'tavrel' THEN (SELECT t.l_ztbh FROM tavrel t
                                                       WHERE t.l_id = v.l_record)
                                   ELSE (SELECT w.l_ztbh FROM wbjysj w WHERE w.l_id = v.l_record)
                    END,
                    (SELECT json_extract(o.vc_values, '$.l_ztbh') FROM oper_log o
                     WHERE o.vc_kind = v.vc_kind AND o.l_record = v.l_record
                       AND o.l_id <= v.l_id AND json_valid(o.vc_values)
                       AND json_extract(o.vc_values, '$.l_ztbh') IS NOT NULL
                     ORDER BY o.l_id DESC LIMIT 1)) AS l_ztbh
    FROM oper_log v
    WHERE v.vc_action IN ('verify-confirm', 'verify-discard', 'verify-delete')
      AND v.d_time >= ?1 AND v.d_time < ?2
),
makers AS (
    SELECT v.l_id AS verify_id, o.vc_user AS maker
    FROM verified v JOIN oper_log o
      ON o.vc_kind = v.vc_kind AND o.l_record = v.l_record AND o.l_id < v.l_id
     AND o.vc_action IN ('edit', 'edit-pending', 'delete-pending')
     AND o.l_id > (SELECT coalesce(max(p.l_id), 0) FROM oper_log p
                   WHERE p.vc_kind = v.vc_kind AND p.l_record = v.l_record AND p.l_id < v.l_id
                     AND p.vc_action IN ('verify-confirm', 'verify-discard', 'verify-delete',
                                         'undo'))
    UNION
    SELECT v.l_id, v.vc_note FROM verified v WHERE v.vc_note IS NOT NULL AND v.vc_note <> ''
)
SELECT v.l_id, v.vc_kind, v.l_record, v.l_ztbh, v.d_time, v.vc_action, v.vc_user,
       (SELECT group_concat(maker, ',') FROM (SELECT maker FROM makers m
                                              WHERE m.verify_id = v.l_id ORDER BY maker)),
       EXISTS (SELECT 1 FROM makers m WHERE m.verify_id = v.l_id AND m.maker = v.vc_user)
FROM verified v
WHERE instr(',' || ?3 || ',', ',' || v.l_ztbh || ',') > 0
ORDER BY v.d_time, v.l_id
)sql";

/** Sys_SodReport: begindate and enddate (days, both included), FundID (account sets; empty: all
    the user may see). Rows of account sets the user may not see are never answered. */
int sodReport(Backend &b, CallContext &call)
{
    const ServiceParams &p = call.params;
    QString bounds[2];
    const char *names[2] = {"begindate", "enddate"};
    for (int i = 0; i < 2; ++i) {
        const QString name = QLatin1String(names[i]);
        const QString text = p.trimmed(name);
        const auto day = parseDate(text);
        if (!day)
            return call.fail(QStringLiteral("参数 %1 不是日期：%2").arg(name, text));
        // The end day is included: the period ends before the next day begins.
        bounds[i] = (i == 0 ? *day : day->addDays(1)).toString(Qt::ISODate);
    }
    if (bounds[1] <= bounds[0])
        return call.fail(QStringLiteral("结束日期早于开始日期"));
    const auto chosen = parseIntegerList(p.text(QStringLiteral("FundID")));
    if (!chosen)
        return call.fail(QStringLiteral("参数 FundID 不是以逗号分隔的账套编号"));
    QStringList accountSets;
    for (qint64 id : b.visibleAccountSets(call.userId)) {
        if (chosen->isEmpty() || chosen->contains(id))
            accountSets << QString::number(id);
    }
    if (b.db.hasError())
        return b.dbFail(call);
    SqliteQuery q = b.db.query(ReportSql);
    q.bind(1, bounds[0]).bind(2, bounds[1]).bind(3, accountSets.join(u','));
    return b.answerRows(call, q, answers::sodReport());
}

const std::vector<MethodEntry> entries = {
    {"Sys_SodReport", sodReport, false},
};

} // namespace

const std::vector<MethodEntry> &auditMethods()
{
    return entries;
}
