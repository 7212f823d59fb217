#include "wbjysjkind.h"

const TRecordKind &WbjysjKind()
{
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
    };
    return kind;
}
