#pragma once

#include "platform/core/variant.h"
#include "recordcommand.h"
#include "recordexecutor.h"
#include "recordkind.h"

#include <QString>

#include <functional>
#include <optional>

class TListFrameCore;

/**
 * The record operations of a list frame as commands: asks the window once which records an
 * operation may touch (MultiSelectAction with the operation's name), makes the command of the
 * list's state (the eligible record numbers, single or batch, the verification switch) and runs
 * it through a TRecordExecutor, with the progress display showing the list's security codes.
 * Each operation returns true when at least one record changed, so the frame reloads its list.
 * The frame must outlive the workflow.
 *
 * A record kind plugs in with its TRecordKind, sets VerifySingle to open its record dialog in
 * verify mode and, in a window, ProgressFactory to the modal progress dialog
 * (TBatchProgressDialog::Factory), then connects the frame's events:
 * OnAddNode → ConfirmRecords, OnDelNode → DeleteRecords, OnVerifyNode → VerifyRecords,
 * OnUndoNode → UndoRecords.
 */
class TRecordWorkflow
{
public:
    TRecordWorkflow(TListFrameCore &frame, TRecordKind kind);
    ~TRecordWorkflow();

    const TRecordKind &Kind() const { return m_kind; }

    /** Verification of one record in single mode: opens the record dialog in verify mode on
        the key; true when the dialog was closed with OK. */
    std::function<bool(const Variant &NodeID)> VerifySingle;
    /** The progress display of batches of more than BatchProgressThreshold records. */
    TBatchProgressFactory ProgressFactory;
    /** Asks the reasons of records beyond the excess band (the reason dialog in a window). */
    decltype(TRecordExecutor::AskReasons) AskReasons;
    /** Shows a check's box of more records than it lists (the check records dialog). */
    TCheckBox ShowCheckRecords;
    /** Asks why records are undone (the undo reason dialog in a window). */
    decltype(TRecordExecutor::AskUndoReason) AskUndoReason;

    /** "确认": the kind's checks, the overwrite question, then one confirmation per record.
        The argument is not used. */
    bool ConfirmRecords(Variant &NodeID);
    bool DeleteRecords(const Variant &NodeID);
    /** Single mode opens the record dialog on NodeID; batch mode verifies every eligible
        record. */
    bool VerifyRecords(const Variant &NodeID);
    bool UndoRecords(const Variant &NodeID);

    /** The command of the list's state for an operation, after asking the window once which
        records it may touch; none when the window answers Null or is not there to ask. A
        confirm or verify carries the records whose rows break a check rule. */
    std::optional<TRecordCommand> CommandFor(TRecordOperation op) const;
    /** Runs a command through the executor, with the list's progress display. */
    TCommandResult Run(const TRecordCommand &command);

    /**
     * The verification of the one record a dialog shows: with price checks, the checks and
     * the overwrite question for that record, then one verification call. Failures are shown;
     * false leaves the dialog open.
     */
    static bool VerifyRecord(const TRecordKind &kind, int recordId);

private:
    bool runFromList(TRecordOperation op);
    QHash<qint64, QString> recordTexts() const;
    QHash<qint64, Variant> shownVersions(const QList<qint64> &records) const;
    QList<TFlaggedRecord> flaggedRecords(const QList<qint64> &records) const;
    /** How many of the records are pending deletions (L_XGBZ 3) in the list's rows. */
    int pendingDeletions(const QList<qint64> &records) const;

    TListFrameCore &m_frame;
    TRecordKind m_kind;
};
