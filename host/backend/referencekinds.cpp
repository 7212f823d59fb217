/*
 * Holds the fixed table of reference-data kinds and finds entries in it by the text of a sheet
 * name or header. kindOf() turns a sheet name into a Kind, whose columnOf() then turns a header
 * into a Column; both return pointers into the one static list, which stays unchanged and so
 * remains valid while the program runs. A failed lookup gives nullptr, which callers have to
 * check.
 */
#include "referencekinds.h"

namespace refdata {

namespace {

using C = Column;

// The list is built on the first call and shared afterwards. Column entries are positional: name,
// caption, type, maximum length, required, default, key. For example, l_jzlx of quote_reminders is
// not required, is taken as 2 when empty, and is still part of the row's identity.
const std::vector<Kind> &allKinds()
{
    static const std::vector<Kind> list = {
        {"users",
         "用户",
         "Sys_UserSave",
         "Sys_UserList",
         false,
         {{"l_id", "用户编号", C::Integer, 0, true, nullptr, true},
          {"vc_code", "登录名", C::Text, 50, true, nullptr, false},
          {"vc_name", "姓名", C::Text, 100, true, nullptr, false},
          {"vc_jsdm", "角色", C::Text, 20, true, nullptr, false},
          {"l_active", "启用", C::Integer, 0, false, "1", false}}},
        {"account_sets",
         "账套",
         "Sys_AccountSetSave",
         "Sys_AccountSetList",
         false,
         {{"l_id", "账套编号", C::Integer, 0, true, nullptr, true},
          {"vc_code", "账套代码", C::Text, 40, true, nullptr, false},
          {"vc_name", "账套名称", C::Text, 100, true, nullptr, false},
          {"l_ztlx", "账套类型", C::Integer, 0, true, nullptr, false},
          {"l_sjzt", "上级账套", C::Integer, 0, false, "0", false},
          {"vc_fundcode", "基金代码", C::Text, 40, false, nullptr, false},
          {"d_create", "建账日期", C::Day, 0, true, nullptr, false},
          {"d_destory", "销户日期", C::Day, 0, false, nullptr, false}}},
        {"securities",
         "证券",
         "Sys_SecuritySave",
         "Sys_SecurityList",
         false,
         {{"l_zqnm", "证券内码", C::Integer, 0, true, nullptr, true},
          {"vc_zqdm", "证券代码", C::Text, 40, true, nullptr, false},
          {"vc_zqmc", "证券名称", C::Text, 100, true, nullptr, false},
          {"vc_zqjc", "证券简称", C::Text, 100, true, nullptr, false},
          {"l_sclb", "市场", C::Integer, 0, true, nullptr, false},
          {"l_zqlb", "证券类别", C::Integer, 0, true, nullptr, false},
          {"vc_zqlbdm", "类别代码", C::Text, 20, true, nullptr, false},
          {"vc_isin", "ISIN", C::Text, 20, false, nullptr, false},
          {"vc_scbm", "市场编码", C::Text, 40, false, nullptr, false}}},
        {"grants",
         "权限",
         "Sys_GrantSave",
         "Sys_GrantList",
         true,
         {{"l_user", "用户编号", C::Integer, 0, true, nullptr, true},
          {"l_ztbh", "账套编号", C::Integer, 0, true, nullptr, true},
          {"l_grant", "权限", C::Integer, 0, true, nullptr, false}}},
        {"quote_reminders",
         "行情缺失提醒",
         "Sys_QuoteReminderSave",
         "Sys_QuoteReminderList",
         true,
         {{"l_ztbh", "账套编号", C::Integer, 0, true, nullptr, true},
          {"l_zqnm", "证券内码", C::Integer, 0, true, nullptr, true},
          {"l_jzlx", "净值类型", C::Integer, 0, false, "2", true}}},
        {"sys_params",
         "系统参数",
         "Sys_ParamSave",
         "Sys_ParamList",
         true,
         {{"l_ztbh", "账套编号", C::Integer, 0, false, "0", true},
          {"vc_csdm", "参数代码", C::Text, 50, true, nullptr, true},
          {"vc_value", "参数值", C::Text, 4000, false, "", false}}},
    };
    return list;
}

} // namespace

// Captions are compared as UTF-8 because they hold Chinese text, names as Latin-1. For the users
// kind, " L_ID " is trimmed and finds l_id, as does "用户编号". An empty header matches nothing.
const Column *Kind::columnOf(QStringView header) const
{
    const QStringView h = header.trimmed();
    for (const Column &c : columns) {
        if (h.compare(QString::fromUtf8(c.caption), Qt::CaseInsensitive) == 0
            || h.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const std::vector<Kind> &kinds()
{
    return allKinds();
}

// Matches in the same way as columnOf(), on the whole name and not a part of it: "Users" and "用户"
// both give the users kind, "users 2" gives nullptr.
const Kind *kindOf(QStringView sheetName)
{
    const QStringView s = sheetName.trimmed();
    for (const Kind &k : kinds()) {
        if (s.compare(QString::fromUtf8(k.caption), Qt::CaseInsensitive) == 0
            || s.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

} // namespace refdata
