/*
 * Supplies the one table of service method names, captions and field lists that describes external
 * trade records. It holds data and no logic: a caller receives a constant reference and reads from
 * it which method to call and which fields to send or show. The table is built once, on the first
 * call, and shared by all callers.
 */
#include "wbjysjkind.h"

const TRecordKind &WbjysjKind()
{
    // A local static is initialised once even if threads race for the first call, and it lives
    // until the program ends, so the reference stays valid. Designated initialisers must follow
    // the member order of TRecordKind, so a new entry goes where the struct declares it. The names
    // in checkValueFields stand in the order the dialog test expects in the Wbjysj_CheckValue
    // request.
    static const TRecordKind kind{
        .itemMethod = QStringLiteral("Wbjysj_Item"),
        .editMethod = QStringLiteral("Wbjysj_Edit"),
        .title = QStringLiteral("外部交易流水"),
        .itemFailureCaption = QStringLiteral("外部交易流水单条查询"),
        .editFailureCaption = QStringLiteral("外部交易流水修改条目"),
        .confirmMethod = QStringLiteral("Wbjysj_lsqr"),
        // A trade is confirmed as it stands: nothing is discarded and no price is checked.
        .discardMethod = {},
        .deleteMethod = QStringLiteral("Wbjysj_Del"),
        .verifyMethod = QStringLiteral("Wbjysj_Verify"),
        .undoMethod = QStringLiteral("Wbjysj_Undo"),
        .priceChecks = false,
        .confirmReminderCheck = {},
        .confirmPriceCheck = {},
        .verifyReminderCheck = {},
        .verifyPriceCheck = {},
        .checkDateField = QStringLiteral("d_qrrq"),
        .checkDateTitle = QStringLiteral("确认日期"),
        .checkValueField = QStringLiteral("en_je"),
        .checkValueTitle = QStringLiteral("金额"),
        .checkValueMethod = QStringLiteral("Wbjysj_CheckValue"),
        .checkValueFields
        = {QStringLiteral("l_ztbh"), QStringLiteral("l_zqnm"), QStringLiteral("d_qrrq"),
           QStringLiteral("l_jylx"), QStringLiteral("en_je"), QStringLiteral("l_sl"),
           QStringLiteral("l_id")},
        .progressField = QStringLiteral("vc_zqdm"),
        .importMethod = QStringLiteral("Wbjysj_Import"),
        .importCaption = QStringLiteral("导入"),
        .historyMethod = QStringLiteral("Wbjysj_History"),
        .historyValues = {{QStringLiteral("l_ztbh"), QStringLiteral("账套编号")},
                          {QStringLiteral("d_qrrq"), QStringLiteral("确认日期")},
                          {QStringLiteral("vc_zqdm"), QStringLiteral("证券代码")},
                          {QStringLiteral("vc_zqjc"), QStringLiteral("证券简称")},
                          {QStringLiteral("l_jylx"), QStringLiteral("交易类型")},
                          {QStringLiteral("en_je"), QStringLiteral("金额")},
                          {QStringLiteral("l_sl"), QStringLiteral("数量")},
                          {QStringLiteral("en_feye"), QStringLiteral("份额余额")},
                          {QStringLiteral("l_qrzt"), QStringLiteral("确认状态")},
                          {QStringLiteral("l_xgbz"), QStringLiteral("待复核")}},
    };
    return kind;
}
