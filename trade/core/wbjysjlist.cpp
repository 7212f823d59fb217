/*
 * Describes the external trade list for the record-list loader: its columns, their order and the
 * way its numbers are written. The kind carries a pointer to the column function rather than a
 * finished list, because the columns depend on the verification switch.
 */
#include "wbjysjlist.h"

QList<TRecordColumn> WbjysjColumns(bool verifyEnabled)
{
    // Only the columns this list defines itself. Other names in the order below, such as l_qrzt,
    // have no entry here and get their definition from RecordListColumns.
    const QList<TRecordColumn> own = {
        RecordColumn(u"d_qrrq", u"width=80;title=确认日期;align=center"),
        LookupColumn(u"l_jylx", u"width=80;title=交易类型;align=center", u"1,2,3",
                     u"申购,赎回,分红"),
        RecordColumn(u"en_je", u"width=100;title=金额;align=right"),
        RecordColumn(u"l_sl", u"width=100;title=数量;align=right"),
        RecordColumn(u"d_sqrq", u"width=80;title=申请日期;align=center"),
        RecordColumn(u"en_yjbc", u"width=100;title=业绩报酬;align=right"),
    };
    return RecordListColumns({u"l_ztbh", u"vc_name", u"d_qrrq", u"vc_zqdm", u"vc_zqjc", u"l_jylx",
                              u"en_je", u"l_sl", u"l_qrzt", u"vc_wbjjzh", u"vc_wbkhmc",
                              u"vc_wbjjdm", u"vc_wbjjmc", u"d_sqrq", u"en_yjbc", u"en_feye",
                              u"vc_glyjbh", u"vc_wjmc"},
                             own, verifyEnabled);
}

const TRecordListKind &WbjysjListKind()
{
    // In these masks 0 forces a digit and # shows one only if present: 1234.5 becomes 1,234.50
    // with ",##0.00##" but stays 1,234.5 with ",##0.####".
    static const TRecordListKind kind{
        .listMethod = QStringLiteral("Wbjysj_list"),
        .caption = QStringLiteral("外部交易流水列表"),
        .columns = &WbjysjColumns,
        .displayFormats = {{QStringLiteral("en_je"), QStringLiteral(",##0.00#######")},
                           {QStringLiteral("l_sl"), QStringLiteral(",##0.####")},
                           {QStringLiteral("en_yjbc"), QStringLiteral(",##0.00##")},
                           {QStringLiteral("en_feye"), QStringLiteral(",##0.00##")},
                           // The checks' columns, when the answer carries them.
                           {QStringLiteral("en_sqz"), QStringLiteral(",##0.00#######")},
                           {QStringLiteral("en_bdl"), QStringLiteral(",##0.00")}},
    };
    return kind;
}
