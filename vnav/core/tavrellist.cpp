#include "tavrellist.h"

#include "business.h"
#include "dataset.h"
#include "msgbox.h"
#include "sysparam.h"
#include "xmlrecordset.h"

#include <QVariant>

namespace {

const QString kUserDictionary = QStringLiteral("用户列表");
const QString kLoadCaption = QStringLiteral("获取数据错误");

TavrelColumn column(const char16_t *field, const char16_t *spec)
{
    return {QString::fromUtf16(field), QString::fromUtf16(spec), {}, {}, {}};
}

TavrelColumn userColumn(const char16_t *field, const char16_t *spec)
{
    TavrelColumn c = column(field, spec);
    c.dictionary = kUserDictionary;
    return c;
}

} // namespace

QList<TavrelColumn> TavrelColumns(bool verifyEnabled)
{
    TavrelColumn state = column(u"l_qrzt", u"width=80;title=确认状态;align=left");
    state.lookupKeys = QStringLiteral("1,2,3");
    state.lookupTexts = QStringLiteral("未确认,确认成功,弃用");
    QList<TavrelColumn> columns = {
        column(u"l_ztbh", u"width=100;title=账套编号;align=left"),
        column(u"vc_name", u"width=100;title=账套名称;align=left"),
        column(u"d_hqrq", u"width=80;title=行情日期;align=center"),
        column(u"vc_zqdm", u"width=100;title=证券代码;align=left"),
        column(u"vc_zqjc", u"width=100;title=证券名称;align=left"),
        column(u"en_xnjz", u"width=100;title=虚拟净值;align=right"),
        state,
        column(u"vc_wbjjzh", u"width=100;title=外部基金账号;align=left"),
        column(u"vc_wbkhmc", u"width=100;title=外部客户名称;align=left"),
        column(u"vc_wbjjdm", u"width=100;title=外部基金代码;align=left"),
        column(u"vc_wbjjmc", u"width=100;title=外部基金名称;align=left"),
        column(u"en_feye", u"width=100;title=份额余额;align=right"),
        column(u"vc_glyjbh", u"width=100;title=关联邮件编号;align=left"),
        column(u"vc_wjmc", u"width=100;title=文件名称;align=left"),
        column(u"d_qrsj", u"width=120;title=确认时间;align=left"),
        userColumn(u"vc_qrr", u"width=60;title=确认人;align=left"),
        column(u"d_modify", u"width=120;title=修改时间;align=left"),
        // The maker of the version in force; with verification the maker of the pending change.
        userColumn(verifyEnabled ? u"vc_maker" : u"vc_maker0", u"width=60;title=修改人;align=left"),
    };
    if (verifyEnabled) {
        columns << column(u"d_check", u"width=120;title=复核时间;align=left")
                << userColumn(u"vc_fhr", u"width=60;title=复核人;align=left");
    }
    return columns;
}

bool TavrelVerifyEnabled()
{
    return GetSysParam(0, QStringLiteral("FHSZ_XNJZSJWHSFFH"), QStringLiteral("0"))
           == QLatin1String("1");
}

TavrelLoad LoadTavrelList(const TGetParamsFunc &getParams, TADODataSet &dataSet)
{
    QString params;
    if (!getParams || !getParams(params))
        return TavrelLoad::NotAsked;
    QVariant result;
    QString message;
    if (BussinessMethod(QStringLiteral("Tavrel_list"), params, result, message) < 0) {
        pzMsgBox(message, kLoadCaption, MsgBox::IconError);
        return TavrelLoad::Failed;
    }
    // An answer that cannot be read is a failed load, not an empty list.
    TRecordsetPtr rs;
    QString error = QStringLiteral("服务没有返回记录集");
    if (result.metaType() == QMetaType::fromType<TRecordsetPtr>())
        rs = result.value<TRecordsetPtr>();
    else if (!XmlToRecordSet(Variant::fromQVariant(result).toString(), rs, error))
        rs.reset();
    if (!rs) {
        pzMsgBox(QStringLiteral("虚拟净值列表无法读取：%1").arg(error), kLoadCaption,
                 MsgBox::IconError);
        return TavrelLoad::Failed;
    }
    dataSet.setRecordset(std::move(rs));
    return TavrelLoad::Loaded;
}
