// The checks before confirming or verifying virtual NAVs: missing-quote reminders and existing
// valuation prices, on the version in force or the one a verification would put in force.

#include "answerfields.h"
#include "recordrules.h"

namespace records {

namespace {

const char *checkSql(QuoteCheck check)
{
    switch (check) {
    case QuoteCheck::MissingReminder:
        return R"sql(SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE NOT EXISTS (SELECT 1 FROM quote_reminders r
    WHERE r.l_ztbh = t.l_ztbh AND r.l_zqnm = t.l_zqnm AND r.l_jzlx = 2)
ORDER BY j.key)sql";
    case QuoteCheck::ExistingPrice:
        return R"sql(SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE EXISTS (SELECT 1 FROM valuation_prices v
    WHERE v.l_ztbh = t.l_ztbh AND v.l_zqnm = t.l_zqnm AND v.d_hqrq = t.d_hqrq)
ORDER BY j.key)sql";
    case QuoteCheck::MissingReminderIfVerified:
        // The version a verification would put in force: the pending version of a
        // modification, the record itself for an addition.
        return R"sql(SELECT t.l_id, p.l_ztbh, p.d_hqrq, p.vc_zqdm, p.en_xnjz, j.key AS ord
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
JOIN tavrel_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
WHERE NOT EXISTS (SELECT 1 FROM quote_reminders r
    WHERE r.l_ztbh = p.l_ztbh AND r.l_zqnm = p.l_zqnm AND r.l_jzlx = 2)
UNION ALL
SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz, j.key
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE t.l_xgbz = 1 AND NOT EXISTS (SELECT 1 FROM quote_reminders r
    WHERE r.l_ztbh = t.l_ztbh AND r.l_zqnm = t.l_zqnm AND r.l_jzlx = 2)
ORDER BY ord)sql";
    case QuoteCheck::ExistingPriceIfVerified:
        return R"sql(SELECT t.l_id, p.l_ztbh, p.d_hqrq, p.vc_zqdm, p.en_xnjz, j.key AS ord
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
JOIN tavrel_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
WHERE EXISTS (SELECT 1 FROM valuation_prices v
    WHERE v.l_ztbh = p.l_ztbh AND v.l_zqnm = p.l_zqnm AND v.d_hqrq = p.d_hqrq)
UNION ALL
SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz, j.key
FROM json_each(?1) j JOIN tavrel t ON t.l_id = j.value
WHERE t.l_xgbz = 1 AND EXISTS (SELECT 1 FROM valuation_prices v
    WHERE v.l_ztbh = t.l_ztbh AND v.l_zqnm = t.l_zqnm AND v.d_hqrq = t.d_hqrq)
ORDER BY ord)sql";
    }
    return nullptr;
}

} // namespace

int checkRecords(Backend &b, CallContext &call, QuoteCheck check)
{
    const auto ids = parseIntegerList(call.params.text(QStringLiteral("vc_id")));
    if (!ids || ids->isEmpty())
        return call.fail(QStringLiteral("参数 vc_id 缺失或不是以逗号分隔的记录编号"));
    QList<qint64> unique;
    for (qint64 id : *ids) {
        RecordState state;
        if (loadRecord(b, call, tavrelSql(), id, state) < 0)
            return -1;
        if (!unique.contains(id))
            unique.append(id);
    }
    const std::vector<FieldDef> &fields = answers::quoteChecks();
    SqliteQuery q = b.db.query(checkSql(check));
    q.bind(1, jsonIntegers(unique));
    if (b.answerRows(call, q, fields) < 0)
        return -1;
    return 1; // the callers take only a result above 0 as an answer
}

} // namespace records
