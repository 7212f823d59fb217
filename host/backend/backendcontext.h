#pragma once

#include "logchain.h"
#include "platform/core/recordset.h"
#include "servicelog.h"
#include "serviceparams.h"
#include "sqlitebusinessservice.h"
#include "sqlitedb.h"

#include <QVariant>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class RowBatch;
class RowsetXmlWriter;

/** Fields an answer carries after the query's columns, computed for each row from the row the
    statement stands on. */
struct ComputedFields
{
    std::vector<FieldDef> fields; // the query's columns' fields, then the computed ones
    size_t queryColumns = 0;
    std::function<void(sqlite3_stmt *, RowBatch &)> append;
};

/** One business call as a method sees it. */
struct CallContext
{
    const ServiceParams &params;
    int userId;
    QString userText; // the user's number as decimal text, as records keep it
    QVariant &result;
    QString &message;

    /** Sets the message and returns the failure result. */
    int fail(const QString &text)
    {
        message = text;
        return -1;
    }
};

/** The message of a call that waited longer than its limit for another connection. */
const QString &busyMessage();
/** The message of a call refused because memory ran out; nothing of it is kept. */
const QString &outOfMemoryMessage();

/** The open database and what every business method shares. */
class Backend
{
public:
    SqliteDb db;

    /** Fails the call with the database's first recorded error ("数据库正忙…" when another
        connection held the lock too long). */
    int dbFail(CallContext &call);

    /** The user's rights on an account set; -1 when the user may not see it; nothing when
        the database could not tell (the error is recorded: the call fails with it). */
    std::optional<int> grantOf(int userId, qint64 accountSet);
    /** Whether the system parameter of verification is "1"; nothing when the database could
        not tell. */
    std::optional<bool> verificationRequired();
    /** A system parameter's value for an account set: the account set's own, else the
        system's (account set 0), else empty; nothing when the database could not tell. */
    std::optional<QString> sysParam(qint64 accountSet, const char *code);
    /** Whether the user made any part of the record's pending change (the addition, the
        modification or the deletion, or an edit of it: pending_makers holds every one);
        nothing when the database could not tell. */
    std::optional<bool> madePendingChange(const char *kind, qint64 recordId, const QString &user);
    /** The account sets the user may see, in code order. */
    QList<qint64> visibleAccountSets(int userId);

    /** Writes every row of a query as record-set XML into the call's result, as UTF-8 bytes;
        the fields describe the query's columns in order. */
    int answerRows(CallContext &call, SqliteQuery &query, const std::vector<FieldDef> &fields);
    /** The same with fields computed after the query's own for each row. */
    int answerRows(CallContext &call, SqliteQuery &query, const ComputedFields &computed);

    /** The size of the last answer of each query, so that the next one is written into one
        buffer sized up front (bench/host/bench_listreload). */
    std::unordered_map<const sqlite3_stmt *, qsizetype> answerBytes;
    /** The largest recent answer, kept once the caller has let it go, so that the next answer
        of about its size is written into memory already in place rather than into fresh pages
        the system must fault in and clear (a third of a large list's reload otherwise). It is
        let go when the list that made it comes back much smaller. */
    struct KeptAnswer
    {
        QByteArray bytes;
        const sqlite3_stmt *statement = nullptr;
    };
    KeptAnswer keptAnswer;
    /** Stored dates the lists carried as Null, told to the service's log once each. */
    StoredDateLog storedDateLog;

    /** Records an action on a record in the operation log: with the reason the user gave for
        it and the record's stored fields after it (a JSON object), where there are any. Every
        log entry is written here. */
    bool log(const char *kind, qint64 recordId, const char *action, const QString &user,
             const QString &note = {}, const QString &reason = {}, const QString &values = {});
    /** Hashes the log's entries (logchain.h) as they are written. */
    LogChain::Hasher logHasher;
};

/** The database's local time now, in the stored form of dates (an SQL expression). */
#define SQL_NOW "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')"

/** Field declarations, short to write. */
FieldDef intField(const char *name, bool nullable = true);
FieldDef textField(const char *name, int maxLength = 0);
FieldDef decimalField(const char *name, int scale);
FieldDef dateTimeField(const char *name);

/** A method answering one business call; negative with a message on refusal. */
using MethodHandler = int (*)(Backend &, CallContext &);

struct MethodEntry
{
    const char *name;
    MethodHandler handler;
    bool writes; // runs in a write transaction taken at its start
};

/** The methods of the record kinds (virtual NAVs and external trades). */
const std::vector<MethodEntry> &recordMethods();
/** Lookups, parameters, users, account sets, dictionaries and the default-selection store. */
const std::vector<MethodEntry> &lookupMethods();
/** The import of records from files, the saved column mappings and the external funds'
    account sets and securities. */
const std::vector<MethodEntry> &importMethods();
/** The reports of the operation log: the segregation-of-duties report. */
const std::vector<MethodEntry> &auditMethods();
/** The maintenance of the reference data by administrators (sysmethods.cpp). */
const std::vector<MethodEntry> &systemMethods();

/** Decimal scales of the stored amounts (units of 10^-scale in INTEGER columns). */
namespace Scale {
constexpr int Nav = 9;         // virtual NAV and valuation prices
constexpr int NavShares = 8;   // share balance of a virtual NAV record
constexpr int Amount = 8;      // amount of a trade
constexpr int Quantity = 4;    // quantity of a trade
constexpr int TradeShares = 4; // share balance of a trade
constexpr int Fee = 4;         // performance fee of a trade
} // namespace Scale
