#pragma once

#include "recordcommand.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TRecordset;
class TXMLOperator;
using TRecordsetPtr = std::shared_ptr<TRecordset>;

/**
 * The progress of a long batch, shown while records are sent one by one. The executor asks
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

/** A box of a check's result (the missing reminders, the existing prices): text, caption and
    flags as pzMsgBox takes them, the records the lines came from; gives the button pressed. */
using TCheckBox = std::function<int(const QString &text, const QString &caption, int flags,
                                    const TRecordsetPtr &records)>;

/** The lines a check's box lists at most. */
inline constexpr int CheckLineLimit = 10;

/** Batches of more than this many records show their progress. */
inline constexpr int BatchProgressThreshold = 20;

/**
 * Runs record commands: asks the questions the command leaves open, runs the checks of its
 * kind, makes one business call per record in order and stops at the first failure (records
 * done stay done), and returns what changed. Every box goes through pzMsgBox with the
 * operation's texts, captions and flags; a failed call shows the service's message when it has
 * one. The executor keeps nothing between commands.
 *
 *   Confirm  question, reminder and price checks, overwrite question, "…_fgqr" / "…_qyqr"
 *   Delete   question, one delete per record with `Verify`
 *   Verify   question (batch, with the number of deletions among the records), checks,
 *            overwrite question, one verification per record with `l_qrbfg`; in the Dialog
 *            scope the record dialog's single verification
 *
 *   Undo     question, one undo per record
 *   Edit     one edit call with the command's values
 *   Import   one call of the kind's import method for the whole batch (all or nothing)
 *
 * A batch of several records that asks its question ends with a summary (caption the
 * batch's, flags 64): how many were done and how many are left, and the first failure's
 * message or that the rest was cancelled.
 *
 * A confirm or verify of records that break a check rule (TRecordCommand::flagged) asks first
 * whether to go on, listing them as the price checks list theirs; the records beyond the
 * excess band without a reason then get one from AskReasons, each sent as `vc_reason`.
 */
class TRecordExecutor
{
public:
    TRecordExecutor();
    ~TRecordExecutor();

    /** The progress display of batches of more than BatchProgressThreshold records. */
    TBatchProgressFactory ProgressFactory;
    /** The text the progress shows per record (the list's security code by record number);
        read once, when a progress display is shown. */
    std::function<QHash<qint64, QString>()> RecordTexts;

    /** Asks the reasons of the records beyond the excess band (under the caption): a reason
        per record, or nullopt when the user cancelled. Unset, such records are sent without
        one and the service refuses them. */
    std::function<std::optional<QHash<qint64, QString>>(const QList<TFlaggedRecord> &,
                                                        const QString &caption)>
        AskReasons;

    /** Shows the box of a check with more records than its lines list, the records whole to
        look at and export (the check records dialog in a window). Unset, pzMsgBox shows it. */
    TCheckBox ShowCheckRecords;
    /** Asks why records are undone (under the caption), once for the command, after its
        question: the reason, empty for none, or nullopt when the user cancelled. Unset, an
        undo is sent without a reason. */
    std::function<std::optional<QString>(int records, const QString &caption)> AskUndoReason;

    /** Runs the command; nothing changed when it was refused, cancelled or failed at once. */
    TCommandResult Run(const TRecordCommand &command);

    /** The texts of one operation (internal). */
    struct Texts;

private:
    bool ask(const Texts &texts, const TRecordCommand &command) const;
    TCommandResult confirmOrVerify(const Texts &texts, const TRecordCommand &command);
    TCommandResult verifyShown(const TRecordCommand &command);
    TCommandResult edit(const TRecordCommand &command);
    TCommandResult import(const TRecordCommand &command);
    TCommandResult runLoop(const QString &caption, const QString &failureCaption,
                           const QString &method, const QList<qint64> &records, TXMLOperator &doc,
                           const std::function<void(TXMLOperator &, qint64)> &perRecord = {},
                           const QHash<qint64, Variant> &versions = {});
    bool passChecks(const QString &caption, const TRecordCommand &command);
    TCheckBox checkBox() const;
    void setReason(TXMLOperator &doc, const TRecordCommand &command, qint64 id) const;
    std::unique_ptr<TBatchProgress> progressFor(int total, const QString &caption,
                                                QHash<qint64, QString> &texts) const;

    /** The command at hand is a batch of several records: its end is summed up. */
    bool m_summary = false;
    /** The reasons of the command at hand, with those the user gave. */
    QHash<qint64, QString> m_reasons;
};

/** Whether the system parameter FHSZ_CXYYBT makes a reason mandatory for an undo (asked of the
    service; the service refuses an undo without one whatever the answer here). */
bool UndoReasonRequired();

/**
 * The lines of a check result for a message: one per record, "账套编号:…，行情日期:…，证券代码:
 * …，虚拟净值:1,234.50\r\n", at most CheckLineLimit, then "......" when that many were written.
 * Empty for no record set or no records.
 */
QString CheckLines(const TRecordset *records);
