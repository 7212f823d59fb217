#include "recordworkflow.h"

#include "platform/core/business.h"
#include "platform/core/msgbox.h"
#include "platform/core/numberformat.h"
#include "platform/core/recordset.h"
#include "platform/core/xmloperator.h"
#include "service/core/servicerequest.h"
#include "tlistframecore.h"

#include <QHash>

namespace {

const int AskOkCancel = 289;
const int AskYesNoCancel = 547;
const int Warning = MsgBox::IconWarning;

const QString ReminderCheckCaption = QStringLiteral("获取行情缺失提示日期");
const QString PriceCheckCaption = QStringLiteral("获取估值价维护中已经存在的记录");
const QString NoReminderText
    = QStringLiteral("没有找到以下账套和券的净值类型为虚拟净值的行情缺失提醒设置，请维护\r\n");
const QString UnreadableCheckText = QStringLiteral("检查结果不是可读的记录集");

/** A business call; the service's message is shown under `caption` when it fails. */
bool callMethod(const QString &method, const QString &params, QVariant &result,
                const QString &caption, bool positiveOnly)
{
    QString message;
    const int code = BussinessMethod(method, params, result, message);
    if (positiveOnly ? code > 0 : code >= 0)
        return true;
    showServiceMessage(message, caption, Warning);
    return false;
}

/** Runs one check and gives its lines; false (shown) when the check fails. */
bool checkLines(const QString &method, const TXMLOperator &doc, const QString &caption,
                QString &lines)
{
    QVariant result;
    if (!callMethod(method, doc.xml(), result, caption, true))
        return false;
    const TRecordsetPtr rs = resultRecordSet(result);
    if (!rs) {
        // An answer that cannot be read must not pass as "nothing to report".
        pzMsgBox(UnreadableCheckText, caption, Warning);
        return false;
    }
    lines = CheckLines(rs.get());
    return true;
}

QString joinedIds(const Variant &selects)
{
    const int k = int(selects.at(0).toInt());
    QStringList ids;
    ids.reserve(k);
    for (int i = 1; i <= k; ++i)
        ids.append(QString::number(selects.at(i).toInt()));
    return ids.join(u',');
}

} // namespace

/** The texts of one list operation. */
struct TRecordWorkflow::Operation
{
    QString act;
    QString singleQuestion;
    QString singleCaption;
    QString batchHead;
    QString batchTail;
    QString batchCaption;
    QString failureCaption;
    // Confirm and verify with price checks:
    QString priceQuestion;
    bool verifying = false;
};

namespace {

const QString BatchHead = QStringLiteral("当前选择的记录有");

} // namespace

static const TRecordWorkflow::Operation *operations();

TRecordWorkflow::TRecordWorkflow(TListFrameCore &frame, TRecordKind kind)
    : m_frame(frame), m_kind(std::move(kind))
{}

TRecordWorkflow::~TRecordWorkflow() = default;

bool TRecordWorkflow::start(const Operation &op, Variant &selects, bool &batch)
{
    if (!m_frame.MultiSelectAction)
        return false;
    selects = Variant::null();
    m_frame.MultiSelectAction(&m_frame, selects, op.act);
    if (!selects.isArray() || selects.at(0).toInt() < 1)
        return false;
    const TVariantList *ticked = m_frame.SelectedIDs();
    batch = m_frame.MultiSelect() && ticked && ticked->Count() != 1;
    return true;
}

bool TRecordWorkflow::ask(const Operation &op, const Variant &selects, bool batch)
{
    const QString text = batch
                             ? op.batchHead + QString::number(selects.at(0).toInt()) + op.batchTail
                             : op.singleQuestion;
    return pzMsgBox(text, batch ? op.batchCaption : op.singleCaption, AskOkCancel) == MsgBox::IdOk;
}

bool TRecordWorkflow::runLoop(const Operation &op, const QString &method, const Variant &selects,
                              TXMLOperator &doc,
                              const std::function<void(TXMLOperator &)> &perRecord)
{
    const int k = int(selects.at(0).toInt());
    std::unique_ptr<TBatchProgress> progress;
    QHash<qint64, QString> shownTexts;
    if (k > BatchProgressThreshold && ProgressFactory) {
        progress = ProgressFactory(k, op.batchCaption);
        // The text shown per record, read once from the list's rows.
        TADODataSet *ds = m_frame.DataSet();
        const TRecordsetPtr rs = ds ? ds->recordset() : nullptr;
        if (progress && rs && !m_frame.KeyFields().isEmpty()) {
            const int keyField = rs->fieldIndex(m_frame.KeyFields().constFirst());
            const int textField = rs->fieldIndex(m_kind.progressField);
            if (keyField >= 0 && textField >= 0) {
                for (int pos = 0; pos < rs->recordCount(); ++pos)
                    shownTexts.insert(rs->valueAt(keyField, pos).toInt(),
                                      rs->valueAt(textField, pos).toString());
            }
        }
    }
    bool changed = false;
    for (int i = 1; i <= k; ++i) {
        const qint64 id = selects.at(i).toInt();
        if (progress && !progress->Step(i - 1, shownTexts.value(id)))
            break;
        doc.SetElement(QStringLiteral("l_id"), Variant(id));
        if (perRecord)
            perRecord(doc);
        QVariant result;
        if (!callMethod(method, doc.xml(), result, op.failureCaption, false))
            break;
        changed = true;
    }
    if (progress)
        progress->Step(k, {});
    return changed;
}

bool TRecordWorkflow::confirmOrVerifyBatch(const Operation &op, const Variant &selects)
{
    TXMLOperator doc;
    const QString loopMethod = op.verifying ? m_kind.verifyMethod : m_kind.confirmMethod;
    if (!m_kind.priceChecks)
        return runLoop(op, loopMethod, selects, doc);

    doc.SetElement(QStringLiteral("vc_id"), Variant(joinedIds(selects)));
    QString lines;
    if (!checkLines(op.verifying ? m_kind.verifyReminderCheck : m_kind.confirmReminderCheck, doc,
                    ReminderCheckCaption, lines))
        return false;
    if (!lines.isEmpty()) {
        // Nothing is confirmed while any record lacks its reminder.
        pzMsgBox(NoReminderText + lines, op.batchCaption, Warning);
        return false;
    }
    if (!checkLines(op.verifying ? m_kind.verifyPriceCheck : m_kind.confirmPriceCheck, doc,
                    PriceCheckCaption, lines))
        return false;

    bool takeValue = true;
    if (!lines.isEmpty()) {
        const int answer = pzMsgBox(op.priceQuestion + lines, op.batchCaption, AskYesNoCancel);
        if (answer != MsgBox::IdYes && answer != MsgBox::IdNo)
            return false;
        takeValue = answer == MsgBox::IdYes;
    }
    if (!op.verifying)
        return runLoop(op, takeValue ? m_kind.confirmMethod : m_kind.discardMethod, selects, doc);
    return runLoop(op, m_kind.verifyMethod, selects, doc, [takeValue](TXMLOperator &d) {
        d.SetElement(QStringLiteral("l_qrbfg"), Variant(takeValue ? 1 : 0));
    });
}

bool TRecordWorkflow::startAndAsk(int operation, Variant &selects)
{
    bool batch = false;
    return start(operations()[operation], selects, batch)
           && ask(operations()[operation], selects, batch);
}

bool TRecordWorkflow::ConfirmRecords(Variant &NodeID)
{
    Q_UNUSED(NodeID);
    Variant selects;
    return startAndAsk(0, selects) && confirmOrVerifyBatch(operations()[0], selects);
}

bool TRecordWorkflow::DeleteRecords(const Variant &NodeID)
{
    Q_UNUSED(NodeID);
    Variant selects;
    if (!startAndAsk(1, selects))
        return false;
    TXMLOperator doc;
    doc.SetElement(QStringLiteral("Verify"), Variant(m_frame.VerifyEnabled() ? 1 : 0));
    return runLoop(operations()[1], m_kind.deleteMethod, selects, doc);
}

bool TRecordWorkflow::VerifyRecords(const Variant &NodeID)
{
    const Operation &op = operations()[2];
    Variant selects;
    bool batch = false;
    if (!start(op, selects, batch))
        return false;
    if (!batch)
        return VerifySingle && VerifySingle(NodeID);
    return ask(op, selects, batch) && confirmOrVerifyBatch(op, selects);
}

bool TRecordWorkflow::UndoRecords(const Variant &NodeID)
{
    Q_UNUSED(NodeID);
    Variant selects;
    if (!startAndAsk(3, selects))
        return false;
    TXMLOperator doc;
    return runLoop(operations()[3], m_kind.undoMethod, selects, doc);
}

bool TRecordWorkflow::VerifyRecord(const TRecordKind &kind, int recordId)
{
    const QString caption = QStringLiteral("复核");
    TXMLOperator doc;
    int takeValue = 1;
    if (kind.priceChecks) {
        doc.SetElement(QStringLiteral("vc_id"), Variant(recordId));
        QString lines;
        if (!checkLines(kind.verifyReminderCheck, doc, ReminderCheckCaption, lines))
            return false;
        if (!lines.isEmpty()) {
            pzMsgBox(NoReminderText + lines, caption, Warning);
            return false;
        }
        if (!checkLines(kind.verifyPriceCheck, doc, PriceCheckCaption, lines))
            return false;
        if (!lines.isEmpty()) {
            const int answer
                = pzMsgBox(QStringLiteral("当前记录在估值价维护表里已存在，请选择：\r\n"
                                          "是:复核确认并覆盖,否:忽略并弃用,取消:不做变更\r\n")
                               + lines,
                           caption, AskYesNoCancel);
            if (answer != MsgBox::IdYes && answer != MsgBox::IdNo)
                return false;
            takeValue = answer == MsgBox::IdYes ? 1 : 0;
        }
    }
    doc.SetElement(QStringLiteral("l_id"), Variant(recordId));
    if (kind.priceChecks)
        doc.SetElement(QStringLiteral("l_qrbfg"), Variant(takeValue));
    QVariant result;
    return callMethod(kind.verifyMethod, doc.xml(), result, caption, false);
}

QString CheckLines(const TRecordset *records)
{
    if (!records || records->recordCount() <= 0)
        return {};
    const int book = records->fieldIndex(u"l_ztbh");
    const int date = records->fieldIndex(u"d_hqrq");
    const int code = records->fieldIndex(u"vc_zqdm");
    const int value = records->fieldIndex(u"en_spj");
    const auto text = [&](int field, int pos) {
        return field < 0 ? QString() : records->valueAt(field, pos).toString();
    };
    QString lines;
    for (int pos = 0; pos < records->recordCount(); ++pos) {
        if (pos == 10) {
            lines += QStringLiteral("......");
            break;
        }
        QString valueText;
        if (value >= 0) {
            const Variant v = records->valueAt(value, pos);
            bool isNumber = false;
            const double number = v.toDouble(&isNumber);
            valueText = isNumber && !v.isEmpty()
                            ? FormatFloat(QStringLiteral(",##0.00##########"), number)
                            : v.toString();
        }
        lines += QStringLiteral("账套编号:") + text(book, pos) + QStringLiteral("，行情日期:")
                 + text(date, pos) + QStringLiteral("，证券代码:") + text(code, pos)
                 + QStringLiteral("，虚拟净值:") + valueText + QStringLiteral("\r\n");
    }
    if (records->recordCount() == 10)
        lines += QStringLiteral("......");
    return lines;
}

static const TRecordWorkflow::Operation *operations()
{
    static const TRecordWorkflow::Operation ops[] = {
        {QStringLiteral("actqr"), QStringLiteral("请确定是否确认当前所选的记录？"),
         QStringLiteral("确认"), BatchHead, QStringLiteral("条可确认，请确定是否批量确认？"),
         QStringLiteral("批量确认"), QStringLiteral("确认"),
         QStringLiteral("所选记录在估值价维护表里已存在，请选择：\r\n"
                        "是:确认并覆盖,否:忽略并弃用,取消:不做变更\r\n"),
         false},
        {QStringLiteral("delete"),
         QStringLiteral("请确认是否删除当前所选的记录？"),
         QStringLiteral("确认删除"),
         BatchHead,
         QStringLiteral("条可删除，请确认是否批量删除？"),
         QStringLiteral("批量删除"),
         QStringLiteral("删除数据"),
         {},
         false},
        // Verify asks its batch question itself: a single record opens the dialog unasked.
        {QStringLiteral("verify"),
         {},
         {},
         BatchHead,
         QStringLiteral("条可复核，请确认是否批量复核通过？"),
         QStringLiteral("批量复核"),
         QStringLiteral("复核"),
         QStringLiteral("所选记录在估值价维护表里已存在，请选择：\r\n"
                        "是:复核确认并覆盖,否:忽略并弃用,取消:不做变更\r\n"),
         true},
        {QStringLiteral("undo"),
         QStringLiteral("请确认是否撤销修改当前所选的记录？"),
         QStringLiteral("撤销修改"),
         BatchHead,
         QStringLiteral("条可撤销修改，请确认是否批量撤销？"),
         QStringLiteral("批量撤销"),
         QStringLiteral("撤销修改"),
         {},
         false},
    };
    return ops;
}
