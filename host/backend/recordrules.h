// What the record methods of both kinds share: the state of a record, the rights, the request's
// record number, the names of states in messages, and the method handlers of each file.
#pragma once

#include "recordkinds.h"
#include "valuechecks.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace records {

/** The system parameter that makes a reason mandatory for an undo ("1"). */
constexpr const char *UndoReasonParameter = "FHSZ_CXYYBT";
/** The longest reason an operation takes, in characters. */
constexpr int MaxReasonLength = 200;

/** The state of a record as the rules need it. */
struct RecordState
{
    qint64 accountSet = 0;
    int confirmation = 0; // l_qrzt
    int modification = 0; // l_xgbz
    QString maker;
    bool hasSecurity = false;
    qint64 version = 0; // l_version
};

/** Reads a record the user may see; negative (message set) when it is absent or hidden. */
int loadRecord(Backend &b, CallContext &call, const KindSql &sql, qint64 id, RecordState &state);
/** Negative (message set) unless the user holds the right on the account set. */
int requireRight(Backend &b, CallContext &call, qint64 accountSet, int bit);
/** Negative (message set) when the call names the version its change was made from (l_version)
    and the record has changed since; a call without a version is not checked. */
int requireVersion(CallContext &call, const RecordState &state);
/** The record number of the call; negative (message set) when it is missing or no number. */
int requireId(CallContext &call, qint64 &id);
QString modificationName(int flag);
QString confirmationName(int state);
/** Numbers as a JSON array, for json_each. */
QString jsonIntegers(const QList<qint64> &ids);

// recordlists.cpp
int listRecords(Backend &b, CallContext &call, const KindSql &sql);
int itemRecord(Backend &b, CallContext &call, const KindSql &sql);
/** The checks' verdict on the version of a record that a confirmation or verification puts in
    force; nothing when its account set has the checks off. `ok` false on a database error. */
std::optional<checks::Verdict> recordVerdict(Backend &b, const KindSql &sql, qint64 id,
                                             const checks::ParamTable &params, bool &ok);
/** Tavrel_CheckValue, Wbjysj_CheckValue: the checks on values the user is typing. */
int checkValue(Backend &b, CallContext &call, const KindSql &sql);
/** The number of records waiting for the user's verification, with the list's parameters. */
int queueCount(Backend &b, CallContext &call, const KindSql &sql);
/** Every log entry of a record, oldest first, also once the record is gone. */
int historyRecord(Backend &b, CallContext &call, const KindSql &sql);

// recordchanges.cpp
enum class PriceRule { None, Overwrite, Discard };
/** A value bound to an edit's SQL: Null, a number or a text. */
using Bound = std::variant<std::monostate, qint64, QString>;
/** The version values of an edit of each kind, in the order of the kind's Version columns. */
int readTavrelEdit(Backend &b, CallContext &call, std::vector<Bound> &values, qint64 &accountSet);
int readWbjysjEdit(Backend &b, CallContext &call, std::vector<Bound> &values, qint64 &accountSet);
using EditReader = int (*)(Backend &, CallContext &, std::vector<Bound> &, qint64 &);
int editRecord(Backend &b, CallContext &call, const KindSql &sql, EditReader readValues);
int deleteRecord(Backend &b, CallContext &call, const KindSql &sql);
int confirmRecord(Backend &b, CallContext &call, const KindSql &sql, PriceRule rule);
int verifyRecord(Backend &b, CallContext &call, const KindSql &sql, bool withPrices);
int undoRecord(Backend &b, CallContext &call, const KindSql &sql);
/** The record's stored fields as the log keeps them (JSON), from its row or its pending
    version; empty when it has none. */
std::optional<QString> recordValues(Backend &b, const KindSql &sql, qint64 id, bool pending);

// recordchecks.cpp
/** The checks before confirming or verifying virtual NAVs. */
enum class QuoteCheck {
    MissingReminder,           // no missing-quote reminder, on the version in force
    ExistingPrice,             // a valuation price exists, on the version in force
    MissingReminderIfVerified, // the same on the version a verification puts in force
    ExistingPriceIfVerified,
};
/** The records of `vc_id` the check finds, as the check's answer. */
int checkRecords(Backend &b, CallContext &call, QuoteCheck check);

} // namespace records
