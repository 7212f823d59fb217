/*
 * Turns an operation on a list frame into a self-contained command and runs it. CommandFor asks
 * the window for the eligible records and copies what the operation needs from the list's rows;
 * Run hands the command to a new TRecordExecutor with the window's callbacks. Verification
 * branches: a batch runs here, a single record goes to its dialog, and VerifyRecord runs a command
 * without any frame. The helpers that read rows match records by the frame's first key field and
 * give an empty answer when the data set, the key or a needed field is missing.
 */
#include "recordworkflow.h"

#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "tlistframecore.h"

#include <QSet>

TRecordWorkflow::TRecordWorkflow(TListFrameCore &frame, TRecordKind kind)
    : m_frame(frame), m_kind(std::move(kind))
{}

TRecordWorkflow::~TRecordWorkflow() = default;

std::optional<TRecordCommand> TRecordWorkflow::CommandFor(TRecordOperation op) const
{
    if (!m_frame.MultiSelectAction)
        return std::nullopt;
    // Starts as Null, so a window that leaves it alone yields no command.
    Variant selects = Variant::null();
    m_frame.MultiSelectAction(&m_frame, selects, RecordOperationName(op));
    TRecordCommand command;
    command.records = EligibleRecords(selects);
    if (command.records.isEmpty())
        return std::nullopt;
    command.kind = m_kind;
    command.operation = op;
    // The scope follows the number of ticks, not of eligible records: five ticks with one eligible
    // record are still a batch, and so is multi-select without a tick (0 is not 1). One tick, or
    // multi-select off, gives Single.
    const TVariantList *ticked = m_frame.SelectedIDs();
    command.scope = m_frame.MultiSelect() && ticked && ticked->Count() != 1 ? TCommandScope::Batch
                                                                            : TCommandScope::Single;
    command.verifyEnabled = m_frame.VerifyEnabled();
    // Read while the command is made, so it carries the versions the list showed at that moment.
    if (op == TRecordOperation::Verify || op == TRecordOperation::Undo)
        command.versions = shownVersions(command.records);
    if (op == TRecordOperation::Verify)
        command.deletions = pendingDeletions(command.records);
    if (op == TRecordOperation::Confirm || op == TRecordOperation::Verify)
        command.flagged = flaggedRecords(command.records);
    return command;
}

QList<TFlaggedRecord> TRecordWorkflow::flaggedRecords(const QList<qint64> &records) const
{
    TADODataSet *ds = m_frame.DataSet();
    const TRecordsetPtr rs = ds ? ds->recordset() : nullptr;
    if (!rs || m_frame.KeyFields().isEmpty())
        return {};
    return FlaggedRecords(*rs, m_frame.KeyFields().constFirst(), records, m_kind);
}

QHash<qint64, Variant> TRecordWorkflow::shownVersions(const QList<qint64> &records) const
{
    // The versions the list's rows show, of the records the command works on.
    QHash<qint64, Variant> versions;
    TADODataSet *ds = m_frame.DataSet();
    const TRecordsetPtr rs = ds ? ds->recordset() : nullptr;
    if (!rs || m_frame.KeyFields().isEmpty())
        return versions;
    const int keyField = rs->fieldIndex(m_frame.KeyFields().constFirst());
    const int versionField = rs->fieldIndex(u"l_version");
    if (keyField < 0 || versionField < 0)
        return versions;
    // A set, because every row of the list is tested against the wanted records.
    const QSet<qint64> wanted(records.begin(), records.end());
    for (int pos = 0; pos < rs->recordCount(); ++pos) {
        const qint64 id = rs->valueAt(keyField, pos).toInt();
        // Should a key stand on two rows, the later row's version replaces the earlier one.
        if (wanted.contains(id))
            versions.insert(id, rs->valueAt(versionField, pos));
    }
    return versions;
}

int TRecordWorkflow::pendingDeletions(const QList<qint64> &records) const
{
    // Read from the list's rows: a verified deletion takes the record away.
    TADODataSet *ds = m_frame.DataSet();
    const TRecordsetPtr rs = ds ? ds->recordset() : nullptr;
    if (!rs || m_frame.KeyFields().isEmpty())
        return 0;
    const int keyField = rs->fieldIndex(m_frame.KeyFields().constFirst());
    const int changeField = rs->fieldIndex(u"l_xgbz");
    // A list that does not deliver "l_xgbz" answers 0, the same as one without pending deletions.
    if (keyField < 0 || changeField < 0)
        return 0;
    const QSet<qint64> wanted(records.cbegin(), records.cend());
    int deletions = 0;
    for (int pos = 0; pos < rs->recordCount(); ++pos) {
        // For records 5, 7 and 9 of which only 7 has "l_xgbz" 3, the result is 1.
        if (wanted.contains(rs->valueAt(keyField, pos).toInt())
            && rs->valueAt(changeField, pos).toInt() == 3)
            ++deletions;
    }
    return deletions;
}

QHash<qint64, QString> TRecordWorkflow::recordTexts() const
{
    // Read once from the list's rows, for the progress of a long batch.
    QHash<qint64, QString> texts;
    TADODataSet *ds = m_frame.DataSet();
    const TRecordsetPtr rs = ds ? ds->recordset() : nullptr;
    if (!rs || m_frame.KeyFields().isEmpty())
        return texts;
    const int keyField = rs->fieldIndex(m_frame.KeyFields().constFirst());
    const int textField = rs->fieldIndex(m_kind.progressField);
    if (keyField < 0 || textField < 0)
        return texts;
    // Takes in every row, not just the records of a command, since it is not told which ones those
    // are.
    for (int pos = 0; pos < rs->recordCount(); ++pos)
        texts.insert(rs->valueAt(keyField, pos).toInt(), rs->valueAt(textField, pos).toString());
    return texts;
}

TCommandResult TRecordWorkflow::Run(const TRecordCommand &command)
{
    // A new executor for each run takes the callbacks as they are now, so one set later counts
    // from the next run.
    TRecordExecutor executor;
    executor.ProgressFactory = ProgressFactory;
    executor.AskReasons = AskReasons;
    executor.ShowCheckRecords = ShowCheckRecords;
    executor.AskUndoReason = AskUndoReason;
    // Passed as a function, so the rows are read only when the executor asks for the texts. It
    // captures this workflow, which must live until the run ends.
    executor.RecordTexts = [this] { return recordTexts(); };
    return executor.Run(command);
}

bool TRecordWorkflow::runFromList(TRecordOperation op)
{
    const std::optional<TRecordCommand> command = CommandFor(op);
    // Without a command nothing runs and the answer is false, so the frame does not reload.
    return command && Run(*command).changed();
}

bool TRecordWorkflow::ConfirmRecords(Variant &NodeID)
{
    Q_UNUSED(NodeID);
    return runFromList(TRecordOperation::Confirm);
}

bool TRecordWorkflow::DeleteRecords(const Variant &NodeID)
{
    Q_UNUSED(NodeID);
    // The key passed in plays no part: the records come from the window's answer in CommandFor.
    return runFromList(TRecordOperation::Delete);
}

bool TRecordWorkflow::VerifyRecords(const Variant &NodeID)
{
    // Made before the scope is looked at, so a single record the window rules out does not open
    // the dialog either.
    const std::optional<TRecordCommand> command = CommandFor(TRecordOperation::Verify);
    if (!command)
        return false;
    // One record is verified in its dialog, which shows both versions first.
    if (command->scope != TCommandScope::Batch)
        return VerifySingle && VerifySingle(NodeID);
    return Run(*command).changed();
}

bool TRecordWorkflow::UndoRecords(const Variant &NodeID)
{
    Q_UNUSED(NodeID);
    return runFromList(TRecordOperation::Undo);
}

bool TRecordWorkflow::VerifyRecord(const TRecordKind &kind, int recordId)
{
    // Versions, deletions, flagged records and the verification switch keep their defaults, as
    // there is no list here to read them from.
    TRecordCommand command;
    command.kind = kind;
    command.operation = TRecordOperation::Verify;
    command.scope = TCommandScope::Dialog;
    command.records = {recordId};
    // This executor has none of the window's callbacks, because a static method has no workflow to
    // take them from.
    return TRecordExecutor().Run(command).changed();
}
