/*
 * Creates the SQLite tables, triggers and indexes of the database and brings an older database up
 * to the current layout. createSchema() builds everything at once in its latest form, while
 * upgradeSchema() applies just the steps an older version lacks; both finish by storing
 * SchemaVersion in meta. Several SQL scripts serve both paths, so a change to a shared script
 * affects new and upgraded databases alike. The list indexes stand apart: ensureListIndexes()
 * makes them and listIndexesInPlace() tells whether they are there. Failures are reported by the
 * return value, and a step that fails stops the ones after it.
 */
#include "schema.h"

#include "logchain.h"
#include "recordkinds.h"
#include "sqlitedb.h"

#include <array>
#include <limits>
#include <string>
#include <vector>

// The columns both record kinds have after their number: account set, date and security.
#define RECORD_KEY_COLUMNS(date)                                                                   \
    "    l_ztbh INTEGER NOT NULL,\n    " date                                                      \
    " TEXT NOT NULL,\n    l_zqnm INTEGER,\n    vc_zqdm TEXT,\n    vc_zqjc TEXT,\n"
// The columns both record kinds end with: the external account, files, states and who did what.
#define RECORD_STATE_COLUMNS                                                                       \
    "    vc_wbjjzh TEXT,\n"                                                                        \
    "    vc_wbkhmc TEXT,\n"                                                                        \
    "    vc_wbjjdm TEXT,\n"                                                                        \
    "    vc_wbjjmc TEXT,\n"                                                                        \
    "    vc_glyjbh TEXT,\n"                                                                        \
    "    vc_wjmc   TEXT,\n"                                                                        \
    "    l_qrzt    INTEGER NOT NULL DEFAULT 1 CHECK (l_qrzt BETWEEN 1 AND 3),\n"                   \
    "    l_xgbz    INTEGER NOT NULL DEFAULT 0 CHECK (l_xgbz BETWEEN 0 AND 3),\n"                   \
    "    vc_qrr    TEXT,\n"                                                                        \
    "    d_qrsj    TEXT,\n"                                                                        \
    "    vc_maker  TEXT,\n"                                                                        \
    "    d_modify  TEXT,\n"                                                                        \
    "    vc_maker0 TEXT,\n"                                                                        \
    "    vc_fhr    TEXT,\n"                                                                        \
    "    d_check   TEXT,\n"                                                                        \
    "    l_version INTEGER NOT NULL DEFAULT 1\n"                                                   \
    ");"

// Range checks are written with BETWEEN: an IN list in a CHECK costs far more per row.
// Amounts are INTEGER units of 10^-scale (scales in backendcontext.h); dates are "yyyy-MM-dd"
// texts, times "yyyy-MM-ddThh:mm:ss" texts in local time; users appear in records as their
// number in decimal text.
static const char SchemaSql[] = R"sql(
CREATE TABLE meta (
    vc_key   TEXT PRIMARY KEY,
    vc_value TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE users (
    l_id    INTEGER PRIMARY KEY,
    vc_code TEXT NOT NULL UNIQUE,
    vc_name TEXT NOT NULL,
    vc_jsdm TEXT NOT NULL,           -- role; "admin" keeps the reference data
    l_active INTEGER NOT NULL DEFAULT 1 CHECK (l_active BETWEEN 0 AND 1) -- 0: cannot log in
);

-- Account sets: kind 1 an account set, 2 a sub-account set under a kind-1 set, 3 a container.
CREATE TABLE account_sets (
    l_id           INTEGER PRIMARY KEY,
    vc_code        TEXT NOT NULL UNIQUE,
    vc_name        TEXT NOT NULL,
    l_sjzt         INTEGER NOT NULL DEFAULT 0,
    l_ztlx         INTEGER NOT NULL CHECK (l_ztlx BETWEEN 1 AND 3),
    vc_fundcode    TEXT,
    d_create       TEXT NOT NULL,
    d_destory      TEXT,
    l_cplx         INTEGER,
    vc_accountdate TEXT
);

-- Rights of a user on an account set (bits: 1 edit and undo, 2 delete, 4 verify, 8 confirm);
-- a row with 0 lets the user see the account set only.
CREATE TABLE grants (
    l_user  INTEGER NOT NULL REFERENCES users (l_id),
    l_ztbh  INTEGER NOT NULL REFERENCES account_sets (l_id),
    l_grant INTEGER NOT NULL,
    PRIMARY KEY (l_user, l_ztbh)
) WITHOUT ROWID;

CREATE TABLE securities (
    l_zqnm    INTEGER PRIMARY KEY,
    vc_zqdm   TEXT NOT NULL,
    vc_zqmc   TEXT NOT NULL,
    vc_zqjc   TEXT NOT NULL,
    l_sclb    INTEGER NOT NULL,      -- market: 1 Shanghai, 2 Shenzhen, 3 interbank
    l_zqlb    INTEGER NOT NULL,      -- kind: 1 fund, 2 bond, 3 stock
    vc_zqlbdm TEXT NOT NULL,         -- category code the pickers ask for ("11" funds and products)
    vc_isin   TEXT,
    vc_scbm   TEXT
);

CREATE TABLE sys_params (
    l_ztbh   INTEGER NOT NULL,       -- 0 for the whole system
    vc_csdm  TEXT NOT NULL,
    vc_value TEXT NOT NULL,
    l_jmfs   INTEGER NOT NULL DEFAULT 0, -- deciphering method; 0 plain
    PRIMARY KEY (l_ztbh, vc_csdm)
) WITHOUT ROWID;

-- Missing-quote reminders set up per account set, security and net-value type (2 virtual NAV).
CREATE TABLE quote_reminders (
    l_ztbh INTEGER NOT NULL,
    l_zqnm INTEGER NOT NULL,
    l_jzlx INTEGER NOT NULL,
    PRIMARY KEY (l_ztbh, l_zqnm, l_jzlx)
) WITHOUT ROWID;

CREATE TABLE valuation_prices (
    l_ztbh     INTEGER NOT NULL,
    l_zqnm     INTEGER NOT NULL,
    d_hqrq     TEXT NOT NULL,
    en_spj     INTEGER NOT NULL,
    l_tavrel   INTEGER,              -- the virtual NAV record the price was taken from
    vc_user    TEXT,
    d_time     TEXT,
    PRIMARY KEY (l_ztbh, l_zqnm, d_hqrq)
) WITHOUT ROWID;

-- Virtual NAV records. A row holds the version in force (for a pending addition, l_xgbz 1, the
-- only version); vc_maker and d_modify name the latest change, pending or not, and vc_maker0
-- the maker of the version in force; l_version goes one up at every change of the row.
CREATE TABLE tavrel (
    l_id      INTEGER PRIMARY KEY,
)sql" RECORD_KEY_COLUMNS("d_hqrq") R"sql(
    en_xnjz   INTEGER NOT NULL,
    en_feye   INTEGER,
)sql" RECORD_STATE_COLUMNS R"sql(

-- The pending version of a record whose change awaits verification (l_xgbz 2 modified,
-- 3 deleted), kept apart from the version in force; the maker and time in force before the
-- change come back on undo.
CREATE TABLE tavrel_pending (
    l_id           INTEGER PRIMARY KEY REFERENCES tavrel (l_id),
    l_xgbz         INTEGER NOT NULL CHECK (l_xgbz BETWEEN 2 AND 3),
)sql" RECORD_KEY_COLUMNS("d_hqrq") R"sql(
    en_xnjz        INTEGER NOT NULL,
    en_feye        INTEGER,
    vc_maker_prev  TEXT,
    d_modify_prev  TEXT
);

-- External trades; the same life cycle as virtual NAVs.
CREATE TABLE wbjysj (
    l_id      INTEGER PRIMARY KEY,
)sql" RECORD_KEY_COLUMNS("d_qrrq") R"sql(
    l_jylx    INTEGER NOT NULL CHECK (l_jylx BETWEEN 1 AND 3),
    en_je     INTEGER NOT NULL,
    l_sl      INTEGER NOT NULL,
    d_sqrq    TEXT,
    en_yjbc   INTEGER,
    en_feye   INTEGER,
)sql" RECORD_STATE_COLUMNS R"sql(

CREATE TABLE wbjysj_pending (
    l_id           INTEGER PRIMARY KEY REFERENCES wbjysj (l_id),
    l_xgbz         INTEGER NOT NULL CHECK (l_xgbz BETWEEN 2 AND 3),
)sql" RECORD_KEY_COLUMNS("d_qrrq") R"sql(
    l_jylx         INTEGER NOT NULL,
    en_je          INTEGER NOT NULL,
    l_sl           INTEGER NOT NULL,
    en_feye        INTEGER,
    vc_maker_prev  TEXT,
    d_modify_prev  TEXT
);

-- The default-selection store: per user and calling module; l_ex marks the records written
-- piece by piece (categories), which "UserDefaultDel" removes.
CREATE TABLE user_defaults (
    l_user    INTEGER NOT NULL,
    vc_module TEXT NOT NULL,
    vc_key    TEXT NOT NULL,
    l_id      INTEGER NOT NULL,
    vc_value  TEXT NOT NULL,
    l_ex      INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (l_user, vc_module, vc_key, l_id)
) WITHOUT ROWID;

-- Everyone who made a part of a record's pending change: the addition, the modification or the
-- deletion and every edit of it. None of them may verify it. Kept by the record tables'
-- triggers (recordkinds.cpp); nothing is left once the change is verified or undone.
CREATE TABLE pending_makers (
    vc_kind  TEXT NOT NULL,
    l_id     INTEGER NOT NULL,
    vc_user  TEXT NOT NULL,
    PRIMARY KEY (vc_kind, l_id, vc_user)
) WITHOUT ROWID;

-- Who did what to which record, and when.
CREATE TABLE oper_log (
    l_id      INTEGER PRIMARY KEY,
    vc_kind   TEXT NOT NULL,
    l_record  INTEGER NOT NULL,
    vc_action TEXT NOT NULL,
    vc_user   TEXT NOT NULL,
    d_time    TEXT NOT NULL,
    vc_note   TEXT,
    vc_reason TEXT,                  -- the reason the user gave, when one was asked
    vc_values TEXT,                  -- the record's stored fields after the change, as JSON
    vc_hash   TEXT                   -- the entry's link of the hash chain (logchain.h)
);
)sql";

// Drops each kind's "_by_date" index and runs the kind's own listIndex script. createSchema()
// calls it for a new database; upgradeSchema() does not, although its version 2 step drops the
// list indexes, so after an upgrade they have to be made by a separate call.
bool ensureListIndexes(SqliteDb &db)
{
    for (const records::KindSql *kind : {&records::tavrelSql(), &records::wbjysjSql()}) {
        // The list index replaces the plain index of account set and date.
        const std::string drop = "DROP INDEX IF EXISTS " + kind->kind + "_by_date";
        // IF EXISTS lets the drop succeed on a database that never had the old index. The drop
        // comes first, and if either script fails the remaining kind is not touched.
        if (!db.execScript(drop.c_str()) || !db.execScript(kind->listIndex.c_str()))
            return false;
    }
    return true;
}

namespace {

// The kinds that the trigger and index loops below go through. A new record kind has to be added
// here and also in the list inside ensureListIndexes(), which is separate.
const records::KindSql *const recordKinds[] = {&records::tavrelSql(), &records::wbjysjSql()};

// Runs each trigger as a script of its own and stops at the first failure. The record tables must
// exist by then, because SQLite refuses a trigger on a missing table. It is called once in a
// database's life: by createSchema(), or by the upgrade from version 1.
bool createRecordTriggers(SqliteDb &db)
{
    for (const records::KindSql *kind : recordKinds) {
        for (const std::string &trigger : kind->triggers) {
            if (!db.execScript(trigger.c_str()))
                return false;
        }
    }
    return true;
}

// Version 2: the makers of pending changes and the records' versions. The makers of changes
// pending at the upgrade are their latest makers and whoever edited or asked to delete them
// since they were last verified or undone, as the operation log tells.
const char UpgradeTo2Sql[] = R"sql(
ALTER TABLE tavrel ADD COLUMN l_version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE wbjysj ADD COLUMN l_version INTEGER NOT NULL DEFAULT 1;
CREATE TABLE pending_makers (
    vc_kind  TEXT NOT NULL,
    l_id     INTEGER NOT NULL,
    vc_user  TEXT NOT NULL,
    PRIMARY KEY (vc_kind, l_id, vc_user)
) WITHOUT ROWID;
INSERT OR IGNORE INTO pending_makers
SELECT 'tavrel', l_id, vc_maker FROM tavrel WHERE l_xgbz <> 0 AND vc_maker IS NOT NULL
UNION ALL
SELECT 'wbjysj', l_id, vc_maker FROM wbjysj WHERE l_xgbz <> 0 AND vc_maker IS NOT NULL;
INSERT OR IGNORE INTO pending_makers
SELECT g.vc_kind, g.l_record, g.vc_user FROM oper_log g
WHERE g.vc_action IN ('edit', 'edit-pending', 'delete-pending')
  AND ((g.vc_kind = 'tavrel' AND g.l_record IN (SELECT l_id FROM tavrel WHERE l_xgbz <> 0))
       OR (g.vc_kind = 'wbjysj' AND g.l_record IN (SELECT l_id FROM wbjysj WHERE l_xgbz <> 0)))
  AND g.l_id > (SELECT coalesce(max(c.l_id), 0) FROM oper_log c
                WHERE c.vc_kind = g.vc_kind AND c.l_record = g.l_record
                  AND c.vc_action IN ('verify-confirm', 'verify-discard', 'verify-delete',
                                      'undo', 'confirm', 'discard'));
-- The lists' indexes hold every column the lists show: they are made again with the version.
DROP INDEX IF EXISTS tavrel_list;
DROP INDEX IF EXISTS wbjysj_list;
)sql";

} // namespace

// Version 3: where imported records came from, the column mappings users save per sender, and
// the account set and security of each external fund account and code.
static const char ImportSchemaSql[] = R"sql(
CREATE TABLE import_rows (
    vc_kind   TEXT NOT NULL,
    vc_sha256 TEXT NOT NULL,         -- of the file's bytes, lower-case hex
    vc_sheet  TEXT NOT NULL,
    l_line    INTEGER NOT NULL,
    l_record  INTEGER NOT NULL,
    vc_wjmc   TEXT NOT NULL,
    vc_glyjbh TEXT,
    vc_user   TEXT NOT NULL,
    d_time    TEXT NOT NULL,
    PRIMARY KEY (vc_kind, vc_sha256, vc_sheet, l_line)
) WITHOUT ROWID;

CREATE TABLE import_mappings (
    l_user     INTEGER NOT NULL,
    vc_kind    TEXT NOT NULL,
    vc_source  TEXT NOT NULL,
    vc_header  TEXT NOT NULL,
    vc_mapping TEXT NOT NULL,
    d_time     TEXT NOT NULL,
    PRIMARY KEY (l_user, vc_kind, vc_source)
) WITHOUT ROWID;

CREATE TABLE fund_maps (
    vc_wbjjzh TEXT NOT NULL,
    vc_wbjjdm TEXT NOT NULL,
    l_ztbh    INTEGER NOT NULL,
    l_zqnm    INTEGER NOT NULL,
    vc_user   TEXT NOT NULL,
    d_time    TEXT NOT NULL,
    PRIMARY KEY (vc_wbjjzh, vc_wbjjdm)
) WITHOUT ROWID;
)sql";

// Three answers: true when both kinds have their list index and neither has the old date index,
// false at the first index that is wrongly present or absent, and nothing on a database error.
// Callers must tell the empty result from false. Only names are looked up in sqlite_schema, so an
// index with the right name but other columns still counts as in place.
std::optional<bool> listIndexesInPlace(SqliteDb &db)
{
    for (const records::KindSql *kind : recordKinds) {
        // Each suffix is paired with whether that index should exist. For the kind tavrel,
        // tavrel_list must be found and tavrel_by_date must not; if tavrel_by_date is still there,
        // found is true, wanted is false, and the answer is false.
        for (const auto &[suffix, wanted] :
             {std::pair{"_list", true}, std::pair{"_by_date", false}}) {
            SqliteQuery q
                = db.query("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1");
            q.bind(1, QString::fromStdString(kind->kind + suffix));
            const bool found = q.next();
            // Tested before the comparison because next() giving no row can mean either a missing
            // index or a failed query. Without this, an error would pass for an absent index,
            // which for "_by_date" is even the wanted result.
            if (db.hasError())
                return std::nullopt;
            if (found != wanted)
                return false;
        }
    }
    return true;
}

// The operation log is only ever added to: an entry cannot be changed or removed through SQLite
// (who edits the file by other means breaks the hash chain, which --verify-log finds).
static const char LogAppendOnlySql[] = R"sql(
CREATE TRIGGER oper_log_no_update BEFORE UPDATE ON oper_log
BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能修改'); END;
CREATE TRIGGER oper_log_no_delete BEFORE DELETE ON oper_log
BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能删除'); END;
)sql";

// Gives a new database its first user, since the role "admin" is the one that may keep the
// reference data, users included. l_active is not named and takes its default 1, so the user is
// active. The insert fails if number 1 or the code is already taken, so it belongs on an empty
// users table. createSchema() does not call it.
bool createFirstAdministrator(SqliteDb &db)
{
    return db.execScript("INSERT INTO users (l_id, vc_code, vc_name, vc_jsdm) "
                         "VALUES (1, 'admin', '系统管理员', 'admin')");
}

// Version 6: a record's log and its import rows read by the record (its history, the reason
// of its last undo).
static const char HistoryIndexesSql[] = R"sql(
CREATE INDEX IF NOT EXISTS oper_log_by_record ON oper_log (vc_kind, l_record, l_id);
CREATE INDEX IF NOT EXISTS import_rows_by_record ON import_rows (vc_kind, l_record);
)sql";

// Version 9: a security's earlier virtual NAVs in an account set, which the value checks read
// for every record they judge.
static const char CheckIndexesSql[] = R"sql(
CREATE INDEX IF NOT EXISTS tavrel_by_security ON tavrel (l_ztbh, l_zqnm, d_hqrq);
)sql";

// Meant for an empty database: the tables are created without IF NOT EXISTS, so a second run fails
// at the first one. The order matters, as triggers and indexes need their tables. SchemaSql
// already contains the columns that the upgrades to versions 2, 4, 5 and 8 add, and the log is
// still empty, so there is nothing to chain.
bool createSchema(SqliteDb &db)
{
    if (!db.execScript(SchemaSql) || !db.execScript(ImportSchemaSql) || !createRecordTriggers(db)
        || !ensureListIndexes(db) || !db.execScript(LogAppendOnlySql)
        || !db.execScript(HistoryIndexesSql) || !db.execScript(CheckIndexesSql))
        return false;
    // Written last, so the version is recorded only after every object above was created.
    return db.query("INSERT INTO meta (vc_key, vc_value) VALUES ('schema_version', ?1)")
        .bind(1, QString::number(SchemaVersion))
        .exec();
}

// Version 4: the reason given for an operation and the values a change left.
static const char UpgradeTo4Sql[] = R"sql(
ALTER TABLE oper_log ADD COLUMN vc_reason TEXT;
ALTER TABLE oper_log ADD COLUMN vc_values TEXT;
)sql";

namespace {

// Version 5: the hash chain of the operation log, built over the entries it already has in
// the order of their numbers, and the log made append-only.
bool chainExistingLog(SqliteDb &db)
{
    // The column starts as NULL in every existing entry; the loop below then fills it in.
    if (!db.execScript("ALTER TABLE oper_log ADD COLUMN vc_hash TEXT"))
        return false;
    LogChain::Hasher hasher;
    // Carries the digest of the entry before, across slices as well. Starting it afresh for each
    // slice would break the chain at every slice boundary.
    LogChain::Digest previous{};
    std::string canonical;
    std::vector<std::pair<qint64, std::string>> hashes;
    // The smallest possible number, so that entries numbered zero or below are read too.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        // In slices, so that a long log is never held whole in memory.
        hashes.clear();
        // Each slice continues after the last number of the one before, which works with gaps in
        // the numbering and needs no OFFSET. With 25000 entries the slices hold 10000, 10000 and
        // 5000 rows, and a fourth, empty one ends the loop. ORDER BY is essential, since the chain
        // depends on the order of the entries.
        SqliteQuery rows = db.query("SELECT l_id, vc_kind, l_record, vc_action, vc_user, d_time, "
                                    "vc_note, vc_reason, vc_values FROM oper_log WHERE l_id > ?1 "
                                    "ORDER BY l_id LIMIT 10000");
        rows.bind(1, after);
        while (rows.next()) {
            // Filled by position: field c comes from column c of the SELECT, so the two must keep
            // the same order. The array is made anew for each row, and a NULL column leaves its
            // field unset instead of turning it into an empty text or keeping the value of the row
            // before.
            std::array<LogChain::Field, LogChain::Columns.size()> fields;
            for (int c = 0; c < int(fields.size()); ++c) {
                if (!rows.isNull(c))
                    fields[std::size_t(c)] = rows.utf8(c);
            }
            canonical.clear();
            LogChain::appendCanonical(canonical, fields);
            // previous is both input and output: it goes in as the digest of the preceding entry
            // and comes out as this entry's own, ready for the next row.
            if (!hasher.hash(previous, canonical, previous))
                return false;
            hashes.emplace_back(rows.int64(0), LogChain::toHex(previous));
        }
        // Checked before the empty test, because a read that failed on its first row also leaves
        // hashes empty and would otherwise look like the end of the log.
        if (db.hasError())
            return false;
        if (hashes.empty())
            break;
        // The hashes are written only after the slice has been read to its end, so the table is
        // not changed while the SELECT is still stepping through it.
        for (const auto &[id, hex] : hashes) {
            if (!db.query("UPDATE oper_log SET vc_hash = ?2 WHERE l_id = ?1")
                     .bind(1, id)
                     .bindUtf8(2, hex)
                     .exec())
                return false;
        }
        after = hashes.back().first;
    }
    // Has to come last: once the oper_log_no_update trigger exists, the UPDATE statements above
    // would be aborted.
    return db.execScript(LogAppendOnlySql);
}

} // namespace
// Version 8: users can be switched off (the administrators keep users, never delete them).
static const char UpgradeTo8Sql[] = R"sql(
ALTER TABLE users ADD COLUMN l_active INTEGER NOT NULL DEFAULT 1 CHECK (l_active BETWEEN 0 AND 1);
)sql";

// Takes a database from version `from` to the current one. The steps are cumulative and in
// ascending order: from 5, the steps for 6, 8 and 9 run; version 7 has none here. `from` must be
// the version really stored, because repeating a step that adds a column or creates a table fails.
// False leaves the work of earlier steps to whatever transaction the caller holds, and the stored
// version is then not raised.
bool upgradeSchema(SqliteDb &db, int from)
{
    // The script also fills pending_makers for changes already pending, then the triggers take
    // over. If a pending record was last verified at log entry 40 and has edits at 35, 42 and 45,
    // the users of 42 and 45 are added; 35 belongs to a change already settled. The record's
    // latest maker is added as well, and OR IGNORE absorbs a user found twice.
    if (from < 2 && (!db.execScript(UpgradeTo2Sql) || !createRecordTriggers(db)))
        return false;
    if (from < 3 && !db.execScript(ImportSchemaSql))
        return false;
    if (from < 4 && !db.execScript(UpgradeTo4Sql))
        return false;
    // Must follow the version 4 step, because the chain covers vc_reason and vc_values, which that
    // step adds. It must also come before anything that relies on vc_hash.
    if (from < 5 && !chainExistingLog(db))
        return false;
    if (from < 6 && !db.execScript(HistoryIndexesSql))
        return false;
    // The new column defaults to 1, so all existing users can still log in after the upgrade.
    if (from < 8 && !db.execScript(UpgradeTo8Sql))
        return false;
    if (from < 9 && !db.execScript(CheckIndexesSql))
        return false;
    // Stores the target version in one go, not after each step, so an upgrade that stops halfway
    // does not record an intermediate version.
    return db.query("UPDATE meta SET vc_value = ?1 WHERE vc_key = 'schema_version'")
        .bind(1, QString::number(SchemaVersion))
        .exec();
}
