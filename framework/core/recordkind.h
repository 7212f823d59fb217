#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

/**
 * What tells one record kind apart in the shared record workflow and record dialog: its
 * business methods, its dialog captions, and whether confirming and verifying take its values
 * into the valuation prices (with the missing-quote and existing-price checks, `vc_id` and
 * `l_qrbfg`). A kind plugs in by filling one of these and handing it to TRecordWorkflow and to
 * its record dialog (TRecordDialog in framework/ui); the questions, failure captions and the
 * order of calls are the same for every kind.
 */
struct TRecordKind
{
    // --- the record dialog ---
    /** Fetches one record ("Tavrel_Item"). */
    QString itemMethod;
    /** Sends an edited record ("Tavrel_Edit"). */
    QString editMethod;
    /** The kind's name in titles: "虚拟净值" gives "虚拟净值－查看" and "查看虚拟净值". */
    QString title;
    /** Caption of a failed fetch ("虚拟净值单条查询") and of a failed edit ("虚拟净值修改条目"). */
    QString itemFailureCaption;
    QString editFailureCaption;

    // --- the list's operations ---
    /** Confirms a record; with price checks it takes the value over an existing price. */
    QString confirmMethod;
    /** With price checks: confirms a record discarding its value ("Tavrel_qyqr"). */
    QString discardMethod;
    QString deleteMethod;
    QString verifyMethod;
    QString undoMethod;

    /** Confirming and verifying check the missing-quote reminders and the existing valuation
        prices first, send `vc_id` with every call and `l_qrbfg` with every verification. */
    bool priceChecks = false;
    QString confirmReminderCheck; // "Tavrel_CheckHqtx"
    QString confirmPriceCheck;    // "Tavrel_CheckHqcz"
    QString verifyReminderCheck;  // "Tavrel_CheckHqtxFH"
    QString verifyPriceCheck;     // "Tavrel_CheckHqczFH"

    /** The date and the value a line about a record's checks names, with their titles
        ("行情日期" d_hqrq and "虚拟净值" en_xnjz). */
    QString checkDateField;
    QString checkDateTitle;
    QString checkValueField;
    QString checkValueTitle;
    /** Answers the previous value and the bands in force for the values a maker types
        ("Tavrel_CheckValue"), sent the edit values named in checkValueFields. */
    QString checkValueMethod;
    QStringList checkValueFields;
    /** The field a long batch shows for the record at hand (the security code). */
    QString progressField = QStringLiteral("vc_zqdm");

    // --- adding records from outside ---
    /** Adds one record of an import; empty while the kind takes no imports. */
    QString importMethod;
    /** Caption of an import's progress and of a row the service refuses. */
    QString importCaption;

    // --- the record's history ---
    /** Reads one record's history ("Tavrel_History"); empty while the kind has none. */
    QString historyMethod;
    /** The values of each version the history shows, by the log's field names, with titles. */
    QList<std::pair<QString, QString>> historyValues;
};
