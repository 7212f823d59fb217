/*
 * Describes the virtual NAV records to the shared record code as data: the business methods to
 * call, the captions for failures, the fields of the history and the checks made around a
 * confirmation or verification. There is no logic here; the shared code reads the filled
 * structure.
 */
#include "tavrelkind.h"

const TRecordKind &TavrelKind()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // C++ guarantees that the initialization runs once, even with several threads.
    static const TRecordKind kind = [] {
        TRecordKind k;
        k.itemMethod = QStringLiteral("Tavrel_Item");
        k.editMethod = QStringLiteral("Tavrel_Edit");
        k.title = QStringLiteral("虚拟净值");
        k.itemFailureCaption = QStringLiteral("虚拟净值单条查询");
        k.editFailureCaption = QStringLiteral("虚拟净值修改条目");
        k.confirmMethod = QStringLiteral("Tavrel_fgqr");
        k.discardMethod = QStringLiteral("Tavrel_qyqr");
        k.deleteMethod = QStringLiteral("Tavrel_Del");
        k.verifyMethod = QStringLiteral("Tavrel_Verify");
        k.undoMethod = QStringLiteral("Tavrel_Undo");
        k.importMethod = QStringLiteral("Tavrel_Import");
        k.importCaption = QStringLiteral("导入");
        k.historyMethod = QStringLiteral("Tavrel_History");
        // Pairs of field name and title; a name must match the field in the service's data
        // exactly.
        k.historyValues = {{QStringLiteral("l_ztbh"), QStringLiteral("账套编号")},
                           {QStringLiteral("d_hqrq"), QStringLiteral("行情日期")},
                           {QStringLiteral("vc_zqdm"), QStringLiteral("证券代码")},
                           {QStringLiteral("vc_zqjc"), QStringLiteral("证券简称")},
                           {QStringLiteral("en_xnjz"), QStringLiteral("虚拟净值")},
                           {QStringLiteral("en_feye"), QStringLiteral("份额余额")},
                           {QStringLiteral("l_qrzt"), QStringLiteral("确认状态")},
                           {QStringLiteral("l_xgbz"), QStringLiteral("待复核")}};
        k.priceChecks = true;
        // The date and value fields named here appear again in the list of checkValueFields, so
        // rename them in both places.
        k.checkDateField = QStringLiteral("d_hqrq");
        k.checkDateTitle = QStringLiteral("行情日期");
        k.checkValueField = QStringLiteral("en_xnjz");
        k.checkValueTitle = QStringLiteral("虚拟净值");
        k.checkValueMethod = QStringLiteral("Tavrel_CheckValue");
        // Names the account set, security, date, value and record id as the fields of the value
        // check.
        k.checkValueFields
            = {QStringLiteral("l_ztbh"), QStringLiteral("l_zqnm"), QStringLiteral("d_hqrq"),
               QStringLiteral("en_xnjz"), QStringLiteral("l_id")};
        // Confirming and verifying have separate methods for the reminder and the price check;
        // mixing up the pairs would run the checks of the wrong step.
        k.confirmReminderCheck = QStringLiteral("Tavrel_CheckHqtx");
        k.confirmPriceCheck = QStringLiteral("Tavrel_CheckHqcz");
        k.verifyReminderCheck = QStringLiteral("Tavrel_CheckHqtxFH");
        k.verifyPriceCheck = QStringLiteral("Tavrel_CheckHqczFH");
        return k;
    }();
    return kind;
}
