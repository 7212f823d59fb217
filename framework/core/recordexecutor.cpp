/*
 * Carries out a record command: asks the questions it leaves open, runs the checks, makes the
 * service calls and returns which records changed. Run chooses the path by operation. Confirm and
 * batch verify go through passChecks and, where the kind has them, the price checks before runLoop
 * sends one call per record; delete and undo reach runLoop after their questions. Other
 * verifications use verifyShown, while edit and import make a single call. passChecks must precede
 * setReason, because it fills m_reasons, from which each record's reason is taken.
 */
#include "recordexecutor.h"

#include "platform/core/business.h"
#include "platform/core/msgbox.h"
#include "platform/core/numberformat.h"
#include "platform/core/recordset.h"
#include "platform/core/xmloperator.h"
#include "service/core/servicerequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const int Warning = MsgBox::IconWarning;

const QString ReminderCheckCaption = QStringLiteral("获取行情缺失提示日期");
const QString PriceCheckCaption = QStringLiteral("获取估值价维护中已经存在的记录");
const QString NoReminderText
    = QStringLiteral("没有找到以下账套和券的净值类型为虚拟净值的行情缺失提醒设置，请维护\r\n");
const QString UnreadableCheckText = QStringLiteral("检查结果不是可读的记录集");
const QString VerifyCaption = QStringLiteral("复核");
const QString ShownPriceQuestion
    = QStringLiteral("当前记录在估值价维护表里已存在，请选择：\r\n"
                     "是:复核确认并覆盖,否:忽略并弃用,取消:不做变更\r\n");
const QString BatchHead = QStringLiteral("当前选择的记录有");
const QString FlaggedHead = QStringLiteral("以下记录未通过取值检查：\r\n");
const QString FlaggedTail = QStringLiteral("请确定是否继续？");

/** A business call; the service's message is shown under `caption` when it fails (and given
    in `failure`). */
bool callMethod(const QString &method, const QString &params, const QString &caption,
                bool positiveOnly, QString *failure = nullptr)
{
    QVariant result;
    QString message;
    const int code = BussinessMethod(method, params, result, message);
    // With positiveOnly a result of 0 is a failure too; otherwise only negative codes fail.
    if (positiveOnly ? code > 0 : code >= 0)
        return true;
    showServiceMessage(message, caption, Warning);
    if (failure)
        *failure = message;
    return false;
}

/** What a batch of `total` records came to: done, left, and why it stopped. */
QString batchSummary(const QString &caption, int total, int done, bool cancelled,
                     const std::optional<QString> &failure)
{
    QString text
        = QStringLiteral("%1：完成 %2 条，未完成 %3 条。").arg(caption).arg(done).arg(total - done);
    // The optional separates "nothing failed" from "failed without a message", which gets a
    // substitute text so that the reason is never blank.
    if (failure) {
        text += QStringLiteral("\r\n第一条失败的原因：")
                + (failure->isEmpty() ? QStringLiteral("服务未说明原因") : *failure);
    } else if (cancelled) {
        text += QStringLiteral("\r\n已取消其余的记录。");
    }
    return text;
}

/** Runs one check and gives its records and their lines; false (shown) when the check fails. */
bool checkLines(const QString &method, const TXMLOperator &doc, const QString &caption,
                QString &lines, TRecordsetPtr &records)
{
    QVariant result;
    QString message;
    // A check must answer above 0, whereas the changing calls made through callMethod here also
    // accept 0.
    if (BussinessMethod(method, doc.xml(), result, message) <= 0) {
        showServiceMessage(message, caption, Warning);
        return false;
    }
    records = resultRecordSet(result);
    if (!records) {
        // An answer that cannot be read must not pass as "nothing to report".
        pzMsgBox(UnreadableCheckText, caption, Warning);
        return false;
    }
    // Empty lines with a true result mean that the check ran and found nothing; callers rely on
    // that difference from false.
    lines = CheckLines(records.get());
    return true;
}

QString joinedIds(const QList<qint64> &records)
{
    // Numbers 3 and 7 become "3,7", the list form in which a check receives all records at once.
    QStringList ids;
    ids.reserve(records.size());
    for (qint64 id : records)
        ids.append(QString::number(id));
    return ids.join(u',');
}

/**
 * The reminder and price checks before records take their values into the valuation prices,
 * and the answer against existing prices: true with `take` set when the calls may go on.
 * `caption` heads the missing-reminder box and the question, which `box` shows.
 */
bool runPriceChecks(const TRecordKind &kind, bool verifying, const TXMLOperator &doc,
                    const QString &caption, const QString &question, TPriceChoice choice,
                    bool &take, const TCheckBox &box)
{
    QString lines;
    TRecordsetPtr records;
    // The reminder check comes first, since a missing reminder ends the command and the question
    // about existing prices would then be pointless.
    if (!checkLines(verifying ? kind.verifyReminderCheck : kind.confirmReminderCheck, doc,
                    ReminderCheckCaption, lines, records))
        return false;
    if (!lines.isEmpty()) {
        // Nothing is confirmed while any record lacks its reminder.
        box(NoReminderText + lines, caption, Warning, records);
        return false;
    }
    if (!checkLines(verifying ? kind.verifyPriceCheck : kind.confirmPriceCheck, doc,
                    PriceCheckCaption, lines, records))
        return false;
    // Without existing prices there is nothing to choose, so the values are taken even when the
    // command says Discard.
    take = true;
    if (lines.isEmpty())
        return true;
    // A choice already made in the command skips the box; Ask is the only value that opens it.
    if (choice == TPriceChoice::Ask) {
        const int answer = box(question + lines, caption, MsgBox::AskYesNoCancel, records);
        // Cancel, or any answer other than yes and no, stops before a changing call is made.
        if (answer != MsgBox::IdYes && answer != MsgBox::IdNo)
            return false;
        choice = answer == MsgBox::IdYes ? TPriceChoice::Take : TPriceChoice::Discard;
    }
    take = choice == TPriceChoice::Take;
    return true;
}

/** The version the record was shown at, when the command knows versions: a record of a
    batch without one goes with an empty element, not with the version of the record before. */
void setVersion(TXMLOperator &doc, const QHash<qint64, Variant> &versions, qint64 id)
{
    if (!versions.isEmpty())
        doc.SetElement(QStringLiteral("l_version"), versions.value(id));
}

} // namespace

/** The texts of one list operation: its questions, captions and the overwrite question. */
struct TRecordExecutor::Texts
{
    QString singleQuestion;
    QString singleCaption;
    QString batchTail; // after "当前选择的记录有" and the count
    QString batchCaption;
    QString failureCaption;
    QString priceQuestion;
};

namespace {

// Returns references to static objects, so callers may hold them for as long as they like. The
// initialisers are positional: their order must follow the fields of Texts, or questions and
// captions would swap without a compile error.
const TRecordExecutor::Texts &textsOf(TRecordOperation op)
{
    static const TRecordExecutor::Texts confirm{
        QStringLiteral("请确定是否确认当前所选的记录？"),
        QStringLiteral("确认"),
        QStringLiteral("条可确认，请确定是否批量确认？"),
        QStringLiteral("批量确认"),
        QStringLiteral("确认"),
        QStringLiteral("所选记录在估值价维护表里已存在，请选择：\r\n"
                       "是:确认并覆盖,否:忽略并弃用,取消:不做变更\r\n")};
    static const TRecordExecutor::Texts remove{QStringLiteral("请确认是否删除当前所选的记录？"),
                                               QStringLiteral("确认删除"),
                                               QStringLiteral("条可删除，请确认是否批量删除？"),
                                               QStringLiteral("批量删除"),
                                               QStringLiteral("删除数据"),
                                               {}};
    // A single verification asks nothing: the record dialog is its question.
    static const TRecordExecutor::Texts verify{
        {},
        {},
        QStringLiteral("条可复核，请确认是否批量复核通过？"),
        QStringLiteral("批量复核"),
        VerifyCaption,
        QStringLiteral("所选记录在估值价维护表里已存在，请选择：\r\n"
                       "是:复核确认并覆盖,否:忽略并弃用,取消:不做变更\r\n")};
    static const TRecordExecutor::Texts undo{QStringLiteral("请确认是否撤销修改当前所选的记录？"),
                                             QStringLiteral("撤销修改"),
                                             QStringLiteral("条可撤销修改，请确认是否批量撤销？"),
                                             QStringLiteral("批量撤销"),
                                             QStringLiteral("撤销修改"),
                                             {}};
    static const TRecordExecutor::Texts none;
    switch (op) {
    case TRecordOperation::Confirm:
        return confirm;
    case TRecordOperation::Delete:
        return remove;
    case TRecordOperation::Verify:
        return verify;
    case TRecordOperation::Undo:
        return undo;
    case TRecordOperation::Edit:
    case TRecordOperation::Import:
    case TRecordOperation::None:
        // These operations ask no question of their own here and get the empty texts.
        break;
    }
    return none;
}

} // namespace

TRecordExecutor::TRecordExecutor() = default;

TRecordExecutor::~TRecordExecutor() = default;

// Dispatches the command and returns an empty result when there are no records to work on or the
// user refuses. m_summary is set anew on each run, before any loop reads it; a batch of one
// record, or one whose question was already answered, ends without the summary box.
TCommandResult TRecordExecutor::Run(const TRecordCommand &command)
{
    // A batch of several records ends with what it came to.
    m_summary = command.scope == TCommandScope::Batch && command.records.size() > 1
                && command.askQuestion;
    const Texts &texts = textsOf(command.operation);
    switch (command.operation) {
    case TRecordOperation::Verify:
        // Only a batch verification falls through to the confirm path; the other scopes act on one
        // record and use the dialog's texts.
        if (command.scope != TCommandScope::Batch)
            return verifyShown(command);
        [[fallthrough]];
    case TRecordOperation::Confirm:
        if (command.records.isEmpty() || !ask(texts, command))
            return {};
        return confirmOrVerify(texts, command);
    case TRecordOperation::Delete: {
        if (command.records.isEmpty() || !ask(texts, command))
            return {};
        TXMLOperator doc;
        // Set once before the loop: runLoop reuses the document, so every record's call carries
        // it.
        doc.SetElement(QStringLiteral("Verify"), Variant(command.verifyEnabled ? 1 : 0));
        return runLoop(texts.batchCaption, texts.failureCaption, command.kind.deleteMethod,
                       command.records, doc);
    }
    case TRecordOperation::Undo: {
        if (command.records.isEmpty() || !ask(texts, command))
            return {};
        TXMLOperator doc;
        // The callback is optional, and without it the undo is sent with no reason. A nullopt
        // answer cancels the whole command, while a blank text goes on without the element.
        if (AskUndoReason) {
            const std::optional<QString> reason
                = AskUndoReason(int(command.records.size()), texts.batchCaption);
            if (!reason)
                return {};
            if (!reason->trimmed().isEmpty())
                doc.SetElement(QStringLiteral("vc_reason"), Variant(reason->trimmed()));
        }
        return runLoop(texts.batchCaption, texts.failureCaption, command.kind.undoMethod,
                       command.records, doc, {}, command.versions);
    }
    case TRecordOperation::Edit:
        return edit(command);
    case TRecordOperation::Import:
        return import(command);
    case TRecordOperation::None:
        break;
    }
    return {};
}

bool TRecordExecutor::ask(const Texts &texts, const TRecordCommand &command) const
{
    // A command whose question was answered earlier passes straight through; the later checks
    // still ask theirs.
    if (!command.askQuestion)
        return true;
    const bool batch = command.scope == TCommandScope::Batch;
    QString text = batch ? BatchHead + QString::number(command.records.size()) + texts.batchTail
                         : texts.singleQuestion;
    // The count warns that verifying a pending deletion removes the record, which the batch
    // question alone would not tell.
    if (batch && command.operation == TRecordOperation::Verify && command.deletions > 0)
        text += QStringLiteral("\r\n其中 %1 条是删除，复核通过后这些记录将被删除。")
                    .arg(command.deletions);
    return pzMsgBox(text, batch ? texts.batchCaption : texts.singleCaption, MsgBox::AskOkCancel)
           == MsgBox::IdOk;
}

std::unique_ptr<TBatchProgress> TRecordExecutor::progressFor(int total, const QString &caption,
                                                             QHash<qint64, QString> &texts) const
{
    // A null result is normal and means that the loop runs without a progress display, either
    // because the batch is small or because no factory is set.
    if (total <= BatchProgressThreshold || !ProgressFactory)
        return nullptr;
    std::unique_ptr<TBatchProgress> progress = ProgressFactory(total, caption);
    // The texts are fetched only once a display exists to show them.
    if (progress && RecordTexts)
        texts = RecordTexts();
    return progress;
}

// Sends one call per record, in order, and stops at the first failure or cancellation. Records
// already changed stay changed and are returned. If the third of five fails, changedRecords holds
// two and the summary reports 2 done and 3 left. One document serves all calls, so whatever
// differs between records must be set or removed in each pass.
TCommandResult
TRecordExecutor::runLoop(const QString &caption, const QString &failureCaption,
                         const QString &method, const QList<qint64> &records, TXMLOperator &doc,
                         const std::function<void(TXMLOperator &, qint64)> &perRecord,
                         const QHash<qint64, Variant> &versions)
{
    const int k = int(records.size());
    QHash<qint64, QString> shownTexts;
    const std::unique_ptr<TBatchProgress> progress = progressFor(k, caption, shownTexts);
    TCommandResult result;
    bool cancelled = false;
    std::optional<QString> failure;
    for (int i = 0; i < k; ++i) {
        const qint64 id = records.at(i);
        // Asked before the record is sent, so a cancellation leaves record i and all after it
        // untouched.
        if (progress && !progress->Step(i, shownTexts.value(id))) {
            cancelled = true;
            break;
        }
        // SetElement is called with the same name in each pass to put this record's number in
        // place of the last one's.
        doc.SetElement(QStringLiteral("l_id"), Variant(id));
        if (perRecord)
            perRecord(doc, id);
        setVersion(doc, versions, id);
        QString message;
        if (!callMethod(method, doc.xml(), failureCaption, false, &message)) {
            failure = message;
            break;
        }
        result.changedRecords.append(id);
    }
    if (progress)
        progress->Step(k, {});
    // A failure's message has already been shown by callMethod; this box adds how far the batch
    // came.
    if (m_summary)
        pzMsgBox(batchSummary(caption, k, int(result.changedRecords.size()), cancelled, failure),
                 caption, MsgBox::IconInformation);
    return result;
}

TCommandResult TRecordExecutor::confirmOrVerify(const Texts &texts, const TRecordCommand &command)
{
    const TRecordKind &kind = command.kind;
    const bool verifying = command.operation == TRecordOperation::Verify;
    // Holds the command by reference, which is enough because runLoop calls it before this method
    // returns.
    const auto withReason
        = [this, &command](TXMLOperator &d, qint64 id) { setReason(d, command, id); };
    // Runs before any call, both to let the user stop and to fill m_reasons for withReason.
    if (!passChecks(texts.batchCaption, command))
        return {};
    TXMLOperator doc;
    // A verification goes only over the change the list showed; a confirmation sends no version.
    const QHash<qint64, Variant> noVersions;
    const QHash<qint64, Variant> &versions = verifying ? command.versions : noVersions;
    if (!kind.priceChecks)
        return runLoop(texts.batchCaption, texts.failureCaption,
                       verifying ? kind.verifyMethod : kind.confirmMethod, command.records, doc,
                       withReason, versions);

    // The checks take all numbers in one element, so they run once for the whole batch and one
    // answer about prices applies to every record.
    doc.SetElement(QStringLiteral("vc_id"), Variant(joinedIds(command.records)));
    bool take = true;
    // The boxes of the checks are captioned as a batch also for one record.
    if (!runPriceChecks(kind, verifying, doc, texts.batchCaption, texts.priceQuestion,
                        command.priceChoice, take, checkBox()))
        return {};
    // A confirmation expresses the choice by the method it calls: confirmMethod to take the
    // values, discardMethod to drop them.
    if (!verifying)
        return runLoop(texts.batchCaption, texts.failureCaption,
                       take ? kind.confirmMethod : kind.discardMethod, command.records, doc,
                       withReason);
    return runLoop(
        texts.batchCaption, texts.failureCaption, kind.verifyMethod, command.records, doc,
        [this, take, &command](TXMLOperator &d, qint64 id) {
            // A verification has one method for both choices and passes the answer as 1 or 0 with
            // each record.
            d.SetElement(QStringLiteral("l_qrbfg"), Variant(take ? 1 : 0));
            setReason(d, command, id);
        },
        versions);
}

// Verifies the first record of the command and ignores any others. The order is that of a batch,
// flagged records, price checks, then the call, but there is no opening question and no summary.
// An empty result tells the caller that nothing changed, whether the user refused or the call
// failed.
TCommandResult TRecordExecutor::verifyShown(const TRecordCommand &command)
{
    if (command.records.isEmpty())
        return {};
    const TRecordKind &kind = command.kind;
    const qint64 recordId = command.records.constFirst();
    if (!passChecks(VerifyCaption, command))
        return {};
    TXMLOperator doc;
    bool take = true;
    if (kind.priceChecks) {
        // The record's number as a number here, not as a list of one.
        doc.SetElement(QStringLiteral("vc_id"), Variant(recordId));
        if (!runPriceChecks(kind, true, doc, VerifyCaption, ShownPriceQuestion, command.priceChoice,
                            take, checkBox()))
            return {};
    }
    doc.SetElement(QStringLiteral("l_id"), Variant(recordId));
    // Sent only for kinds with price checks, as for others no choice was made.
    if (kind.priceChecks)
        doc.SetElement(QStringLiteral("l_qrbfg"), Variant(take ? 1 : 0));
    setReason(doc, command, recordId);
    setVersion(doc, command.versions, recordId);
    TCommandResult result;
    if (callMethod(kind.verifyMethod, doc.xml(), VerifyCaption, false))
        result.changedRecords.append(recordId);
    return result;
}

TCheckBox TRecordExecutor::checkBox() const
{
    return [this](const QString &text, const QString &caption, int flags,
                  const TRecordsetPtr &records) {
        // Beyond the ten lines a box lists, the records can be looked at and exported whole.
        if (ShowCheckRecords && records && records->recordCount() > CheckLineLimit)
            return ShowCheckRecords(text, caption, flags, records);
        return pzMsgBox(text, caption, flags);
    };
}

// Shows the flagged records and gathers the reasons still missing for those beyond the excess
// band. False means that the user refused and nothing may be sent.
bool TRecordExecutor::passChecks(const QString &caption, const TRecordCommand &command)
{
    // Copied before the early return, so that reasons from the previous command cannot reach this
    // one even when nothing is flagged.
    m_reasons = command.reasons;
    if (command.flagged.isEmpty())
        return true;
    QString text = FlaggedHead + FlaggedLines(command.flagged);
    // A shortened list ends in dots without a line break, and the closing question would otherwise
    // run on behind them.
    if (!text.endsWith(u'\n'))
        text += QStringLiteral("\r\n");
    if (pzMsgBox(text + FlaggedTail, caption, MsgBox::AskOkCancel) != MsgBox::IdOk)
        return false;
    QList<TFlaggedRecord> missing;
    for (const TFlaggedRecord &record : ExcessRecords(command.flagged)) {
        // A record's own entry wins over the common reason even when it is blank, so a blank entry
        // is asked for although the command has a common reason.
        if (m_reasons.value(record.id, command.reason).trimmed().isEmpty())
            missing << record;
    }
    // With no callback set, the command goes on with the reasons it has.
    if (missing.isEmpty() || !AskReasons)
        return true;
    const std::optional<QHash<qint64, QString>> given = AskReasons(missing, caption);
    if (!given)
        return false;
    // The answers replace blank entries of the same records; entries of other records stay.
    for (auto it = given->cbegin(); it != given->cend(); ++it)
        m_reasons.insert(it.key(), it.value());
    return true;
}

void TRecordExecutor::setReason(TXMLOperator &doc, const TRecordCommand &command, qint64 id) const
{
    const QString reason = m_reasons.value(id, command.reason).trimmed();
    // Removal matters in a loop: if record 1 has a reason and record 2 has none, the reused
    // document would otherwise send the first reason with the second record.
    if (reason.isEmpty())
        doc.RemoveElement(QStringLiteral("vc_reason"));
    else
        doc.SetElement(QStringLiteral("vc_reason"), Variant(reason));
}

// Sends the new values in one call without a question. The record number has to be among the
// values, because only the version is taken from the records list.
TCommandResult TRecordExecutor::edit(const TRecordCommand &command)
{
    TXMLOperator doc;
    for (const auto &[name, value] : command.values)
        doc.SetElement(name, value);
    // An edit concerns one record, so the first number selects the version.
    if (!command.records.isEmpty())
        setVersion(doc, command.versions, command.records.constFirst());
    TCommandResult result;
    if (callMethod(command.kind.editMethod, doc.xml(), command.kind.editFailureCaption, false))
        result.changedRecords = command.records;
    return result;
}

TCommandResult TRecordExecutor::import(const TRecordCommand &command)
{
    TCommandResult result;
    const TRecordKind &kind = command.kind;
    // A kind without an import method, or an import with no rows, returns zero counts without
    // calling the service.
    if (kind.importMethod.isEmpty() || command.rows.isEmpty())
        return result;
    // One call for the whole batch: the service adds every row or none. The source (file,
    // mail, hash) travels beside the rows; each row is an object of its own values.
    TXMLOperator doc;
    for (const auto &[name, value] : command.values)
        doc.SetElement(name, value);
    QJsonArray rows;
    for (const TRecordValues &row : command.rows) {
        QJsonObject object;
        // Values go in as text whatever their type, so a number arrives as a JSON string and the
        // receiver has to convert it.
        for (const auto &[name, value] : row)
            object.insert(name, value.toString());
        rows.append(object);
    }
    // The array travels as compact JSON text inside one element of the document.
    doc.SetElement(QStringLiteral("rows"),
                   Variant(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))));
    QVariant answer;
    QString message;
    // Only a negative code is a failure, and then both counts stay 0, so changed() is false.
    if (BussinessMethod(kind.importMethod, doc.xml(), answer, message) < 0) {
        showServiceMessage(message, kind.importCaption, Warning);
        return result;
    }
    // The answer is "added,skipped".
    result.addedRows = answer.toString().section(u',', 0, 0).toInt();
    // "12,3" gives 12 added and 3 skipped; a missing second part reads as 0.
    result.skippedRows = answer.toString().section(u',', 1, 1).toInt();
    return result;
}

// Builds the lines that the check boxes show. An absent or empty record set gives an empty text,
// which runPriceChecks reads as nothing to report.
QString CheckLines(const TRecordset *records)
{
    if (!records || records->recordCount() <= 0)
        return {};
    const int book = records->fieldIndex(u"l_ztbh");
    const int date = records->fieldIndex(u"d_hqrq");
    const int code = records->fieldIndex(u"vc_zqdm");
    const int value = records->fieldIndex(u"en_spj");
    // A column missing from the answer leaves its place in the line blank instead of dropping the
    // record.
    const auto text = [&](int field, int pos) {
        return field < 0 ? QString() : records->valueAt(field, pos).toString();
    };
    QString lines;
    for (int pos = 0; pos < records->recordCount(); ++pos) {
        // Longer answers are cut here; checkBox can offer the whole record set instead.
        if (pos == CheckLineLimit) {
            lines += QStringLiteral("......");
            break;
        }
        QString valueText;
        if (value >= 0) {
            const Variant v = records->valueAt(value, pos);
            bool isNumber = false;
            const double number = v.toDouble(&isNumber);
            // A Null value is shown by its own text, so it cannot be mistaken for a price of zero.
            valueText = isNumber && !v.isEmpty()
                            ? FormatFloat(QStringLiteral(",##0.00##########"), number)
                            : v.toString();
        }
        lines += QStringLiteral("账套编号:") + text(book, pos) + QStringLiteral("，行情日期:")
                 + text(date, pos) + QStringLiteral("，证券代码:") + text(code, pos)
                 + QStringLiteral("，虚拟净值:") + valueText + QStringLiteral("\r\n");
    }
    if (records->recordCount() == CheckLineLimit)
        lines += QStringLiteral("......");
    return lines;
}

// Asks the service for a system parameter and returns true only for the value "1", blanks around
// it ignored. A failed call counts as not required and shows no message.
bool UndoReasonRequired()
{
    TXMLOperator doc;
    doc.SetElement(QStringLiteral("FundID"), Variant(0));
    doc.SetElement(QStringLiteral("Param"), Variant(QStringLiteral("FHSZ_CXYYBT")));
    QVariant result;
    QString message;
    return BussinessMethod(QStringLiteral("Get_SysParam"), doc.xml(), result, message) >= 0
           && result.toString().trimmed() == QLatin1String("1");
}
