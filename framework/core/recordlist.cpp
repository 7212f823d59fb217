/*
 * Declares the columns of the record lists as plain data, without touching a grid or a data set.
 * RecordListColumns picks them by field name in the order asked for, from the kind's own table or
 * the shared one, and ends with the trailing columns. The verification switch reaches these
 * functions as a flag; RecordVerifyEnabled reads it separately and keeps no copy.
 */
#include "recordlist.h"

#include "service/core/sysparam.h"

namespace {

const QString kUserDictionary = QStringLiteral("用户列表");

// Differs from a plain column only in its dictionary; the fixed lookup lists stay empty.
TRecordColumn userColumn(const char16_t *field, const char16_t *spec)
{
    TRecordColumn c = RecordColumn(field, spec);
    c.dictionary = kUserDictionary;
    return c;
}

} // namespace

TRecordColumn RecordColumn(const char16_t *field, const char16_t *spec)
{
    // The three empty values are lookupKeys, lookupTexts and dictionary, in the member order of
    // TRecordColumn, which this initialisation depends on.
    return {QString::fromUtf16(field), QString::fromUtf16(spec), {}, {}, {}};
}

TRecordColumn LookupColumn(const char16_t *field, const char16_t *spec, const char16_t *keys,
                           const char16_t *texts)
{
    TRecordColumn c = RecordColumn(field, spec);
    // Keys and texts pair by position: with "1,2,3" and "未确认,确认成功,弃用" a stored 2 shows as 确认成功, so
    // both lists need equally many entries.
    c.lookupKeys = QString::fromUtf16(keys);
    c.lookupTexts = QString::fromUtf16(texts);
    return c;
}

namespace {

const QList<TRecordColumn> &sharedColumns()
{
    // Built on the first call and kept for the program's run, so pointers that columnOf returns
    // into it stay valid.
    static const QList<TRecordColumn> columns = {
        RecordColumn(u"l_ztbh", u"width=100;title=账套编号;align=left"),
        RecordColumn(u"vc_name", u"width=100;title=账套名称;align=left"),
        RecordColumn(u"vc_zqdm", u"width=100;title=证券代码;align=left"),
        RecordColumn(u"vc_zqjc", u"width=100;title=证券名称;align=left"),
        LookupColumn(u"l_qrzt", u"width=80;title=确认状态;align=left", u"1,2,3",
                     u"未确认,确认成功,弃用"),
        RecordColumn(u"vc_wbjjzh", u"width=100;title=外部基金账号;align=left"),
        RecordColumn(u"vc_wbkhmc", u"width=100;title=外部客户名称;align=left"),
        RecordColumn(u"vc_wbjjdm", u"width=100;title=外部基金代码;align=left"),
        RecordColumn(u"vc_wbjjmc", u"width=100;title=外部基金名称;align=left"),
        RecordColumn(u"en_feye", u"width=100;title=份额余额;align=right"),
        RecordColumn(u"vc_glyjbh", u"width=100;title=关联邮件编号;align=left"),
        RecordColumn(u"vc_wjmc", u"width=100;title=文件名称;align=left"),
    };
    return columns;
}

const TRecordColumn *columnOf(const QList<TRecordColumn> &columns, QStringView field)
{
    for (const TRecordColumn &c : columns) {
        // Field names compare with case, and the first match wins.
        if (c.field == field)
            return &c;
    }
    return nullptr;
}

} // namespace

QList<TRecordColumn> RecordListColumns(std::initializer_list<const char16_t *> fields,
                                       const QList<TRecordColumn> &own, bool verifyEnabled)
{
    QList<TRecordColumn> columns;
    for (const char16_t *field : fields) {
        // The kind's own table comes first, so a kind can redeclare a shared field, for example
        // "vc_zqdm" with another width.
        const TRecordColumn *c = columnOf(own, field);
        if (!c)
            c = columnOf(sharedColumns(), field);
        // Stops a debug build; where asserts are compiled out, the check below skips the field and
        // the list has one column fewer.
        Q_ASSERT_X(c, "RecordListColumns", "a field no column is declared for");
        if (c)
            columns << *c;
    }
    return columns + RecordTrailingColumns(verifyEnabled);
}

QList<TRecordColumn> RecordTrailingColumns(bool verifyEnabled)
{
    QList<TRecordColumn> columns = {
        RecordColumn(u"d_qrsj", u"width=120;title=确认时间;align=left"),
        userColumn(u"vc_qrr", u"width=60;title=确认人;align=left"),
        RecordColumn(u"d_modify", u"width=120;title=修改时间;align=left"),
        // The maker of the version in force; with verification the maker of the pending change.
        userColumn(verifyEnabled ? u"vc_maker" : u"vc_maker0", u"width=60;title=修改人;align=left"),
    };
    // With verification on the list ends in six columns instead of four.
    if (verifyEnabled) {
        columns << RecordColumn(u"d_check", u"width=120;title=复核时间;align=left")
                << userColumn(u"vc_fhr", u"width=60;title=复核人;align=left");
    }
    return columns;
}

QList<TRecordColumn> RecordCheckColumns()
{
    return {RecordColumn(u"en_sqz", u"width=110;title=上期值;align=right"),
            RecordColumn(u"en_bdl", u"width=70;title=变动%;align=right"),
            RecordColumn(u"vc_jcjg", u"width=180;title=检查;align=left")};
}

bool RecordVerifyEnabled()
{
    return GetSysParam(0, QStringLiteral("FHSZ_XNJZSJWHSFFH"), QStringLiteral("0"))
           == QLatin1String("1");
}
