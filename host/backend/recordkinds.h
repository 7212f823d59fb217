// The two record kinds, virtual NAVs ("tavrel") and external trades ("wbjysj"): each described
// once by its columns, and the SQL of its life cycle made from that description.
#pragma once

#include "backendcontext.h"

#include <string>
#include <vector>

namespace records {

/** Where a column of a record kind comes from. */
enum class ColumnRole {
    Record,         // the record row alone
    Version,        // held in the version: a pending change carries its own value
    AccountName,    // the name of the version's account set
    MakerOfVersion, // maker and time: the pending row keeps those of the version in force
    Modification,   // l_xgbz: the flag of the pending change, 0 for the version in force
};

struct KindColumn
{
    FieldDef field;
    ColumnRole role = ColumnRole::Record;
};

/** A record kind: its table (also its name in the operation log) and the columns of its lists,
    in order. The Version columns, in order, are what an edit writes. */
struct KindColumns
{
    const char *table;
    const char *dateColumn; // the date the lists choose by
    std::vector<KindColumn> columns;
};

/** The text search fields of the lists: a pair of request parameters (the field, the text) and
    the column; the i-th binds parameter FirstSearchParameter + i of the list SQL. */
struct SearchField
{
    const char *fieldParam;
    const char *textParam;
    const char *column; // as the request names it (upper case)
};
extern const SearchField searchFields[6];
constexpr int FirstSearchParameter = 5;

/** The SQL of one record kind; both kinds share the life cycle, not the columns. */
struct KindSql
{
    std::string kind;           // name in the operation log
    std::string state;          // ?1 l_id -> l_ztbh, l_qrzt, l_xgbz, vc_maker, l_zqnm, l_version
    std::string pendingAccount; // ?1 l_id -> l_ztbh, l_zqnm of the pending version
    std::string list;
    // The queue of a checker: the records of the list's account sets with a pending change
    // the user (?13 number, ?14 as records keep it) may verify and made no part of, oldest
    // change first; the list's search and maker conditions apply, its dates and state do not.
    std::string queue;
    std::string queueCount; // the number of records in the queue, with the same parameters
    // The index the list reads: in the list's order and holding every column the list shows,
    // so that reading a list never seeks into the table (bench/host/bench_listreload).
    std::string listIndex;
    std::string item;
    std::string editInForce;   // ?1 l_id, version values, then the maker
    std::string editPending;   // the same, into the pending version
    std::string copyToPending; // ?1 l_id, ?2 l_xgbz
    std::string markPending;   // ?1 l_id, ?2 l_xgbz, ?3 maker
    std::string applyPending;  // ?1 l_id
    std::string restoreMaker;  // ?1 l_id
    std::string dropPending;   // ?1 l_id
    std::string remove;        // ?1 l_id
    std::string verified;      // ?1 l_id, ?2 checker, ?3 new l_qrzt
    std::string confirmed;     // ?1 l_id, ?2 new l_qrzt, ?3 user
    // The record's stored fields as a JSON object (the version columns, l_qrzt and l_xgbz,
    // amounts as decimal texts), for the operation log: ?1 l_id.
    std::string valuesInForce; // the record's row
    std::string valuesPending; // its pending version (a modification or a deletion)
    // The log of one record, oldest first (?1 l_id): see historyFields.
    std::string history;
    // The triggers that keep what the rules read whoever changes a record's row: every user
    // who made a part of its pending change (pending_makers, cleared when nothing is pending
    // any more) and its version, one up at every change.
    std::vector<std::string> triggers;
    std::vector<FieldDef> fields;
    /** The fields of a list answer: `fields`, then the pending modification's version values
        (each version field's name with "_dfh"; Null when no modification is pending), then
        the minutes the change has waited (l_dfhsc, only in the queue). */
    std::vector<FieldDef> listFields;
    /** The fields of the single record: `fields`, then the reason of its last undo
        (vc_cxyy). */
    std::vector<FieldDef> itemFields;
};

/** The fields of a record's history, one row per entry of the operation log. */
const std::vector<FieldDef> &historyFields();

/** The SQL of a kind, made from its columns. */
KindSql makeKindSql(const KindColumns &kind);

const KindSql &tavrelSql();
const KindSql &wbjysjSql();

} // namespace records
