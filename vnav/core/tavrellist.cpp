/*
 * Defines the virtual NAV list: its columns in order, its list method and its number formats. The
 * loader gets all of it through one shared constant.
 */
#include "tavrellist.h"

QList<TRecordColumn> TavrelColumns(bool verifyEnabled)
{
    // Definitions for the two columns specific to this list; they are placed by name through the
    // order below.
    const QList<TRecordColumn> own = {
        RecordColumn(u"d_hqrq", u"width=80;title=行情日期;align=center"),
        RecordColumn(u"en_xnjz", u"width=100;title=虚拟净值;align=right"),
    };
    return RecordListColumns({u"l_ztbh", u"vc_name", u"d_hqrq", u"vc_zqdm", u"vc_zqjc", u"en_xnjz",
                              u"l_qrzt", u"vc_wbjjzh", u"vc_wbkhmc", u"vc_wbjjdm", u"vc_wbjjmc",
                              u"en_feye", u"vc_glyjbh", u"vc_wjmc"},
                             own, verifyEnabled);
}

const TRecordListKind &TavrelListKind()
{
    // The columns are stored as a function, because they depend on the verification switch. In the
    // formats, # is an optional digit: under ",##0.00##" 1000.5 reads 1,000.50.
    static const TRecordListKind kind{
        .listMethod = QStringLiteral("Tavrel_list"),
        .caption = QStringLiteral("虚拟净值列表"),
        .columns = &TavrelColumns,
        // Every value of a column with the same decimals and digit groups.
        .displayFormats = {{QStringLiteral("en_xnjz"), QStringLiteral(",##0.000000000")},
                           {QStringLiteral("en_feye"), QStringLiteral(",##0.00##")},
                           // The checks' columns, when the answer carries them.
                           {QStringLiteral("en_sqz"), QStringLiteral(",##0.000000000")},
                           {QStringLiteral("en_bdl"), QStringLiteral(",##0.00")}},
    };
    return kind;
}
