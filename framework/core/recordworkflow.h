#pragma once

#include "platform/core/variant.h"
#include "recordkind.h"

#include <QString>

#include <functional>
#include <memory>

class TListFrameCore;
class TRecordset;
class TXMLOperator;

/**
 * The progress of a long batch, shown while records are sent one by one. The workflow asks
 * Step before each record; a false answer (the user pressed Cancel) ends the batch there, as a
 * failure would: the records done stay done.
 */
class TBatchProgress
{
public:
    virtual ~TBatchProgress() = default;
    /** `done` records of the batch are finished; the next one shows `recordText`. False when
        the user asked to stop. */
    virtual bool Step(int done, const QString &recordText) = 0;
};

/** Makes the progress display of a batch of `total` records; nullptr shows none. */
using TBatchProgressFactory
    = std::function<std::unique_ptr<TBatchProgress>(int total, const QString &caption)>;

/** Batches of more than this many records show their progress. */
inline constexpr int BatchProgressThreshold = 20;

/**
 * Confirms, deletes, verifies and undoes the records of a list frame: asks the window which
 * records the operation may touch (MultiSelectAction), asks the user, runs the checks of the
 * kind and makes one business call per record, stopping at the first failure. Each operation
 * returns true when at least one record changed, so the frame reloads its list. Every box goes
 * through pzMsgBox. The frame must outlive the workflow.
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

    /** "确认": the kind's checks, the overwrite question, then one confirmation per record.
        The argument is not used. */
    bool ConfirmRecords(Variant &NodeID);
    bool DeleteRecords(const Variant &NodeID);
    /** Single mode opens the record dialog on NodeID; batch mode verifies every eligible
        record. */
    bool VerifyRecords(const Variant &NodeID);
    bool UndoRecords(const Variant &NodeID);

    /**
     * The verification of the one record a dialog shows: with price checks, the checks and
     * the overwrite question for that record, then one verification call. Failures are shown;
     * false leaves the dialog open.
     */
    static bool VerifyRecord(const TRecordKind &kind, int recordId);

    /** The texts of one list operation (internal). */
    struct Operation;

private:
    bool start(const Operation &op, Variant &selects, bool &batch);
    bool ask(const Operation &op, const Variant &selects, bool batch);
    bool startAndAsk(int operation, Variant &selects);
    bool confirmOrVerifyBatch(const Operation &op, const Variant &selects);
    bool runLoop(const Operation &op, const QString &method, const Variant &selects,
                 TXMLOperator &doc, const std::function<void(TXMLOperator &)> &perRecord = {});

    TListFrameCore &m_frame;
    TRecordKind m_kind;
};

/**
 * The lines of a check result for a message: one per record, "账套编号:…，行情日期:…，证券代码:
 * …，虚拟净值:1,234.50\r\n", at most 10, then "......" when 10 were written. Empty for no record
 * set or no records.
 */
QString CheckLines(const TRecordset *records);
