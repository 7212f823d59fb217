#pragma once

#include "platform/core/variant.h"
#include "recordchecks.h"
#include "recordkind.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

/**
 * The changes a user or an import makes to records. The window judges the first five (which
 * records each may touch, TMultiSelectAction); Import adds records and is judged by nobody.
 */
enum class TRecordOperation : int { None = -1, Confirm, Edit, Delete, Verify, Undo, Import };

/** How many operations the window judges: Confirm to Undo. */
inline constexpr int kJudgedOperationCount = 5;

/** The name the list frame raises MultiSelectAction with: "actqr", "edit", "delete", "verify",
    "undo"; empty for the others. */
QString RecordOperationName(TRecordOperation op);
/** The judged operation a name gives, in any case; None for every other name. */
TRecordOperation RecordOperationOfName(const QString &name);

/** The record numbers of the window's eligibility answer (Null, or an array whose element 0
    is the number k of records and elements 1 to k their keys), in order; none for Null. */
QList<qint64> EligibleRecords(const Variant &answer);

/** One value of a record as the service takes it: the element's name and its value. */
using TRecordElement = std::pair<QString, Variant>;
/** The values of one record in the order they are sent: an edit from the record dialog, a row
    of an import. */
using TRecordValues = QList<TRecordElement>;

/** Where a command comes from, which decides its questions and captions. */
enum class TCommandScope {
    /** The list's current record, or the one ticked: the single question. */
    Single,
    /** The ticked records of the list: the batch question with their number. */
    Batch,
    /** The one record a record dialog shows: no question before the checks, the dialog's own
        captions and texts. */
    Dialog,
};

/** What the user chose against an existing valuation price, or Ask to ask him. */
enum class TPriceChoice { Ask, Take, Discard };

/**
 * A change of records as a value: what a tool-bar button, a menu item, a record dialog or an
 * import asks TRecordExecutor to do. It holds no widget and no frame; the executor asks the
 * questions it leaves open and makes the calls.
 */
struct TRecordCommand
{
    TRecordKind kind;
    TRecordOperation operation = TRecordOperation::None;
    TCommandScope scope = TCommandScope::Single;
    /** The record numbers (`l_id`) to work on, in order; for an import none. */
    QList<qint64> records;
    /** Edit: the record's new values; the record number is among them. Import: the source the
        rows came from (file name, mail, the file's SHA-256). */
    TRecordValues values;
    /** Import: one row of values per record to add, all sent in one call: all or none. */
    QList<TRecordValues> rows;
    /** Edit, verify and undo: the version each record was shown at (`l_version` of the list's
        row or the dialog's record), sent with its call as `l_version`, so that the service
        refuses the change once someone else changed the record since. A record without one
        is sent without. */
    QHash<qint64, Variant> versions;

    // --- choices ---
    /** False when the user already said OK to the operation's question (or no one is there
        to ask, an import that asked before): the question is not asked again. */
    bool askQuestion = true;
    /** Confirm and verify of a kind with price checks: the answer against existing prices. */
    TPriceChoice priceChoice = TPriceChoice::Ask;
    /** Delete: changes wait for a checker, sent as `Verify`. */
    bool verifyEnabled = false;
    /** Confirm and verify: why, sent with each record as `vc_reason` when not empty. */
    QString reason;
    /** Confirm and verify: a record's own reason, sent in place of `reason`. */
    QHash<qint64, QString> reasons;
    /** Confirm and verify: the records that break a check rule, as the list's rows or the
        record dialog showed them; the executor asks about them and for the reasons the
        records beyond the excess band need. */
    QList<TFlaggedRecord> flagged;
    /** Verify: how many of the records are pending deletions; the batch question says so. */
    int deletions = 0;
};

/** What a command changed. */
struct TCommandResult
{
    /** The records whose call succeeded, in the order they were sent. */
    QList<qint64> changedRecords;
    /** Import: how many rows were added. */
    int addedRows = 0;
    /** Import: how many rows the service skipped as come in before from the same file. */
    int skippedRows = 0;
    /** Something changed: the list must show it. */
    bool changed() const { return !changedRecords.isEmpty() || addedRows > 0; }
};
