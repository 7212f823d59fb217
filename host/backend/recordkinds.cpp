/*
 * Builds the SQL statements and result field lists for two kinds of record, tavrel and wbjysj,
 * from one ordered column list per kind. kindColumns() makes that list and gives each column a
 * role; makeKindSql() walks it, and the role decides whether a value is read from the record's row
 * (t), its pending row (p) or the account set (a). Column order is the shared contract: select
 * lists, parameter numbers and field lists come from the same order and line up by position. While
 * a modification is pending, the main table keeps the version in force and the _pending table
 * holds the proposed one with the previous maker and time. tavrelSql() and wbjysjSql() build their
 * statements on the first call and then return the same object.
 */
#include "recordkinds.h"

namespace records {

// The position in this array fixes the SQL parameter: entry i is bound to FirstSearchParameter +
// i. Reordering it changes what a bound text is compared with, and a further entry needs a number
// that does not run into ?11, the first maker parameter.
const SearchField searchFields[6] = {
    {"cbbwb", "edtwb", "VC_WBJJZH"}, {"cbbwb", "edtwb", "VC_WBKHMC"},
    {"cbbwb", "edtwb", "VC_WBJJDM"}, {"cbbwb", "edtwb", "VC_WBJJMC"},
    {"cbbzq", "edtzq", "VC_ZQDM"},   {"cbbzq", "edtzq", "VC_ZQJC"},
};

namespace {

std::string lower(const char *name)
{
    std::string s(name);
    // Only ASCII letters are changed, whatever the locale, so VC_ZQDM becomes vc_zqdm and digits
    // and underscores stay.
    for (char &c : s)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

/** Names of the version columns, each with a prefix and a suffix, joined by ", ". */
std::string versionColumns(const KindColumns &kind, const std::string &prefix = {},
                           const std::string &suffix = {})
{
    std::string out;
    for (const KindColumn &c : kind.columns) {
        if (c.role != ColumnRole::Version)
            continue;
        if (!out.empty())
            out += ", ";
        out += prefix + c.field.name.toStdString() + suffix;
    }
    return out;
}

/** "name = ?2, ..." of the version columns, from parameter 2; sets next to the first unused. */
std::string versionAssignments(const KindColumns &kind, int &next)
{
    std::string out;
    // ?1 is left for the record id. For tavrel the seven version columns take ?2 to ?8 and next
    // ends at 9; for wbjysj the nine take ?2 to ?10 and next ends at 11.
    next = 2;
    for (const KindColumn &c : kind.columns) {
        if (c.role != ColumnRole::Version)
            continue;
        if (!out.empty())
            out += ", ";
        out += c.field.name.toStdString() + " = ?" + std::to_string(next++);
    }
    return out;
}

/** Which row of a record an item query selects. */
enum class Row { Current, Pending, InForce };

/** The select list of the list and item queries for one row of a record. */
std::string selectList(const KindColumns &kind, Row row)
{
    // Aliases are fixed: t is the record, p its pending row, a the account set. A query using this
    // list must join them under these names, and p must be present for Row::Pending and
    // Row::InForce.
    std::string out;
    for (const KindColumn &c : kind.columns) {
        const std::string name = c.field.name.toStdString();
        if (!out.empty())
            out += ", ";
        switch (c.role) {
        case ColumnRole::AccountName:
            out += "a." + name;
            break;
        case ColumnRole::Version:
            out += (row == Row::Pending ? "p." : "t.") + name;
            break;
        case ColumnRole::MakerOfVersion:
            // Marking a change pending overwrites the maker and time in t, so those of the version
            // in force are read from the _prev columns that were saved with the pending row.
            out += (row == Row::InForce ? "p." + name + "_prev" : "t." + name);
            break;
        case ColumnRole::Modification:
            // The version in force is shown as having nothing pending, although t.l_xgbz is 2 at
            // that moment.
            out += row == Row::InForce ? std::string("0") : "t." + name;
            break;
        case ColumnRole::Record:
            out += "t." + name;
            break;
        }
    }
    return out;
}

/** The triggers of a kind's table (see KindSql::triggers). A row that arrives pending (an
    addition) or becomes pending, or whose pending change another user edits, adds its maker;
    a row with nothing pending, or gone, has no makers. */
std::vector<std::string> makeTriggers(const std::string &t)
{
    const std::string makers = "pending_makers WHERE vc_kind = '" + t + "' AND l_id = ";
    const std::string addMaker
        = "INSERT OR IGNORE INTO pending_makers (vc_kind, l_id, vc_user) SELECT '" + t
          + "', NEW.l_id, NEW.vc_maker WHERE NEW.l_xgbz <> 0 "
            "AND NEW.vc_maker IS NOT NULL; ";
    // IF NOT EXISTS leaves a trigger of the same name as it is, so a changed body reaches an
    // existing database only once the old trigger has been dropped.
    return {
        "CREATE TRIGGER IF NOT EXISTS " + t + "_maker_added AFTER INSERT ON " + t + " BEGIN "
            + addMaker + "END",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_maker_changed AFTER UPDATE OF l_xgbz, vc_maker ON "
            + t + " BEGIN DELETE FROM " + makers + "NEW.l_id AND NEW.l_xgbz = 0; " + addMaker
            + "END",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_makers_gone AFTER DELETE ON " + t
            + " BEGIN DELETE FROM " + makers + "OLD.l_id; END",
        // The nested update changes only the version: it fires no trigger of the row again.
        "CREATE TRIGGER IF NOT EXISTS " + t + "_version AFTER UPDATE ON " + t
            + " WHEN NEW.l_version IS OLD.l_version BEGIN UPDATE " + t
            + " SET l_version = OLD.l_version + 1 WHERE l_id = NEW.l_id; END",
    };
}

/** A stored column as the log's JSON holds it: amounts as decimal texts without trailing
    zeros (units of 10^-scale in the table), everything else as stored. */
std::string jsonValue(const FieldDef &field, const std::string &column)
{
    if (field.type != FieldType::Decimal)
        return column;
    std::string unit = "1";
    for (int i = 0; i < field.scale; ++i)
        unit += "0";
    // Integer division and remainder avoid floating point. With scale 4, 12500 gives 1.2500 and
    // then 1.25, while 100000 gives 10.0000, then "10." and finally 10: the point stops the first
    // rtrim from eating zeros of the whole part.
    return "CASE WHEN " + column + " IS NULL THEN NULL ELSE rtrim(rtrim(printf('%d.%0"
           + std::to_string(field.scale) + "d', " + column + " / " + unit + ", " + column + " % "
           + unit + "), '0'), '.') END";
}

/** json_object(...) of the version columns (from `version`), l_qrzt and l_xgbz. */
std::string valuesObject(const KindColumns &kind, const std::string &version,
                         const std::string &modification)
{
    std::string out = "json_object(";
    bool first = true;
    for (const KindColumn &c : kind.columns) {
        const std::string name = c.field.name.toStdString();
        std::string column;
        // The prefix picks the version being logged, but l_qrzt is read from t in either case.
        // Columns with other roles are left out of the object.
        if (c.role == ColumnRole::Version)
            column = version + name;
        else if (name == "l_qrzt")
            column = "t." + name;
        else if (c.role == ColumnRole::Modification)
            column = modification;
        else
            continue;
        out += (first ? "'" : ", '") + name + "', " + jsonValue(c.field, column);
        first = false;
    }
    return out + ")";
}

/** The pending modification's version values beside the list's columns (p the pending row,
    joined only where one may be). */
std::string pendingValues(const KindColumns &kind)
{
    std::string out;
    for (const KindColumn &c : kind.columns) {
        if (c.role != ColumnRole::Version)
            continue;
        const std::string name = c.field.name.toStdString();
        // The CASE without ELSE yields NULL when there is no pending row or when that row belongs
        // to another sort of change, so values appear here only for a modification.
        out += ", CASE WHEN p.l_xgbz = 2 THEN p." + name + " END";
    }
    return out;
}

} // namespace

const std::vector<FieldDef> &historyFields()
{
    // The order must follow the select list of KindSql::history, whose two halves both deliver
    // these twelve columns.
    static const std::vector<FieldDef> fields = {
        intField("l_id", false),    dateTimeField("d_time"),      textField("vc_action", 40),
        textField("vc_user", 20),   textField("vc_usercode", 40), textField("vc_username", 100),
        textField("vc_reason"),     textField("vc_note"),         textField("vc_wjmc", 200),
        textField("vc_sheet", 100), intField("l_line"),           textField("vc_values"),
    };
    return fields;
}

// NOLINTNEXTLINE(readability-function-size): every statement of a kind, made from one column list
KindSql makeKindSql(const KindColumns &kind)
{
    const std::string t = kind.table;
    const std::string pending = t + "_pending";
    const std::string date = kind.dateColumn;
    const std::string now = SQL_NOW;
    const std::string byId = " WHERE l_id = ?1";
    const std::string accountOf = " JOIN account_sets a ON a.l_id = ";
    const std::string pendingChange = " JOIN " + pending + " p ON p.l_id = t.l_id AND p.l_xgbz = 2";
    const std::string withVersions = " WHERE t.l_id = ?1 AND ?2 = 1";
    // Ends with the bracket that closes a "(SELECT" opened by the statement using it, and ties the
    // pending row to the row being updated.
    const std::string fromPending = " FROM " + pending + " p WHERE p.l_id = " + t + ".l_id)";

    KindSql sql;
    sql.kind = t;
    sql.state = "SELECT l_ztbh, l_qrzt, l_xgbz, vc_maker, l_zqnm, l_version FROM " + t + byId;
    sql.pendingAccount = "SELECT l_ztbh, l_zqnm FROM " + pending + byId;

    // The pending row is looked up only for a record with a pending change.
    const std::string listFrom = " FROM " + t + " t" + accountOf + "t.l_ztbh LEFT JOIN " + pending
                                 + " p ON t.l_xgbz >= 2 AND p.l_id = t.l_id";
    std::string searched;
    // A NULL parameter switches its condition off. The backslash is the LIKE escape, so a literal
    // % or _ in the searched text has to arrive escaped.
    for (int i = 0; i < int(std::size(searchFields)); ++i) {
        const std::string p = "?" + std::to_string(FirstSearchParameter + i);
        searched += " AND (" + p + " IS NULL OR t." + lower(searchFields[i].column) + " LIKE " + p
                    + " ESCAPE '\\')";
    }
    // A NULL ?11 accepts every maker and makes ?12 irrelevant. To get just the records without a
    // maker, ?11 is an empty JSON array and ?12 is 1.
    searched += " AND (?11 IS NULL OR t.vc_maker IN (SELECT value FROM json_each(?11))"
                " OR (?12 = 1 AND coalesce(t.vc_maker, '') = ''))";
    const std::string chosenSets = " WHERE t.l_ztbh IN (SELECT value FROM json_each(?1))";
    // The closing NULL fills the place where the queue has its waiting minutes, so that both
    // statements fit listFields.
    sql.list = "SELECT " + selectList(kind, Row::Current) + pendingValues(kind) + ", NULL"
               + listFrom + chosenSets + " AND t." + date
               + " BETWEEN ?2 AND ?3 AND (?4 IS NULL OR t.l_qrzt = ?4)" + searched
               + " ORDER BY t.l_ztbh, t." + date + ", t.l_id";
    // Left open on purpose: each use adds the account set and the grant test, then closes the
    // bracket. In SQLite & binds tighter than <>, unlike in C++, so the test needs no brackets of
    // its own.
    const std::string mayVerify
        = " EXISTS (SELECT 1 FROM grants g WHERE g.l_user = ?13 AND g.l_ztbh = ";
    // A record is queued for a user who holds grant bit 4 on its account set and, if the pending
    // version moves it to another set, on that one too. Whoever is listed in pending_makers for
    // the record is left out, which covers earlier editors of the same pending change as well as
    // the latest. The parameter numbers are shared with the list; ?2 to ?4 are not used here.
    sql.queue = "SELECT " + selectList(kind, Row::Current) + pendingValues(kind)
                + ", CAST((julianday(" + now + ") - julianday(t.d_modify)) * 1440 AS INTEGER)"
                + listFrom + chosenSets + " AND t.l_xgbz <> 0 AND" + mayVerify
                + "t.l_ztbh AND g.l_grant & 4 <> 0) AND (p.l_ztbh IS NULL OR p.l_ztbh = t.l_ztbh OR"
                + mayVerify + "p.l_ztbh AND g.l_grant & 4 <> 0)) AND NOT EXISTS (SELECT 1 FROM "
                + "pending_makers m WHERE m.vc_kind = '" + t
                + "' AND m.l_id = t.l_id AND m.vc_user = ?14)" + searched
                + " ORDER BY t.d_modify, t.l_id";
    sql.queueCount = "SELECT count(*) FROM (" + sql.queue + ")";

    // Starts with the list's sort order and then takes in the remaining columns of the table that
    // the list reads, so the list can be answered from the index alone. A column added to a kind
    // does not enter an index that already exists under this name.
    std::string indexed = "l_ztbh, " + date + ", l_id";
    for (const KindColumn &c : kind.columns) {
        const std::string name = c.field.name.toStdString();
        if (c.role != ColumnRole::AccountName && name != "l_ztbh" && name != date && name != "l_id")
            indexed += ", " + name;
    }
    sql.listIndex = "CREATE INDEX IF NOT EXISTS " + t + "_list ON " + t + " (" + indexed + ")";

    // With versions asked for and a pending modification: the pending version, then the
    // version in force; otherwise the record as it stands.
    // Each row ends with the reason of the record's last undo.
    const std::string undoReason
        = ", (SELECT g.vc_reason FROM oper_log g WHERE g.vc_kind = '" + t
          + "' AND g.l_record = t.l_id AND g.vc_action = 'undo' ORDER BY g.l_id DESC LIMIT 1)";
    // The first two selects give rows only when ?2 is 1 and a modification is pending; the third
    // has the opposite condition, so a record yields either two rows or one. Each select joins the
    // account set of its own version, since a modification may change it. The trailing ord only
    // sorts and has no entry in itemFields.
    sql.item = "SELECT " + selectList(kind, Row::Pending) + undoReason + ", 1 AS ord FROM " + t
               + " t" + pendingChange + accountOf + "p.l_ztbh" + withVersions + " UNION ALL SELECT "
               + selectList(kind, Row::InForce) + undoReason + ", 2 FROM " + t + " t"
               + pendingChange + accountOf + "t.l_ztbh" + withVersions + " UNION ALL SELECT "
               + selectList(kind, Row::Current) + undoReason + ", 1 FROM " + t + " t" + accountOf
               + "t.l_ztbh WHERE t.l_id = ?1 AND NOT (?2 = 1 AND EXISTS (SELECT 1 FROM " + pending
               + " p WHERE p.l_id = t.l_id AND p.l_xgbz = 2)) ORDER BY ord";

    int maker = 0;
    const std::string assignments = versionAssignments(kind, maker);
    const std::string m = "?" + std::to_string(maker);
    // The maker takes the first parameter after the version values, ?9 for tavrel and ?11 for
    // wbjysj, and goes into both maker columns because the edit takes effect at once.
    sql.editInForce = "UPDATE " + t + " SET " + assignments + ", vc_maker = " + m
                      + ", vc_maker0 = " + m + ", d_modify = " + now + byId;
    const std::string pendingColumns = "INSERT INTO " + pending + " (l_id, l_xgbz, "
                                       + versionColumns(kind) + ", vc_maker_prev, d_modify_prev) ";
    std::string params;
    for (int i = 2; i < maker; ++i)
        params += ", ?" + std::to_string(i);
    // ON CONFLICT takes the new values: name = excluded.name.
    sql.editPending = pendingColumns + "SELECT ?1, 2" + params + ", vc_maker, d_modify FROM " + t
                      + byId + " ON CONFLICT (l_id) DO UPDATE SET ";
    {
        // Only version columns are replaced on a conflict. vc_maker_prev and d_modify_prev keep
        // their first values, because by a second edit the record's own maker is already that of
        // the pending change.
        std::string updates;
        for (const KindColumn &c : kind.columns) {
            if (c.role != ColumnRole::Version)
                continue;
            const std::string name = c.field.name.toStdString();
            updates += (updates.empty() ? "" : ", ") + name + " = excluded." + name;
        }
        sql.editPending += updates;
    }
    // Has no ON CONFLICT clause, so it fails if the record already has a pending row.
    sql.copyToPending = pendingColumns + "SELECT l_id, ?2, " + versionColumns(kind)
                        + ", vc_maker, d_modify FROM " + t + byId;
    sql.markPending = "UPDATE " + t + " SET l_xgbz = ?2, vc_maker = ?3, d_modify = " + now + byId;
    // Without a pending row the subquery would set the version columns to NULL, so this has to run
    // while the row exists, before dropPending. It leaves the maker and l_xgbz alone.
    sql.applyPending = "UPDATE " + t + " SET (" + versionColumns(kind) + ") = (SELECT "
                       + versionColumns(kind) + fromPending + byId;
    // Also reads the pending row and so must precede dropPending. Setting l_xgbz to 0 makes the
    // update trigger clear the record's pending makers.
    sql.restoreMaker = "UPDATE " + t
                       + " SET l_xgbz = 0, (vc_maker, d_modify) = (SELECT vc_maker_prev, "
                         "d_modify_prev"
                       + fromPending + byId;
    sql.dropPending = "DELETE FROM " + pending + byId;
    sql.remove = "DELETE FROM " + t + byId;
    // The maker of the change becomes vc_maker0, and one user and time fill both the check and the
    // confirmation columns. As l_xgbz returns to 0, the trigger empties the record's pending
    // makers.
    sql.verified = "UPDATE " + t + " SET l_xgbz = 0, vc_maker0 = vc_maker, vc_fhr = ?2, d_check = "
                   + now + ", l_qrzt = ?3, vc_qrr = ?2, d_qrsj = " + now + byId;
    sql.confirmed = "UPDATE " + t + " SET l_qrzt = ?2, vc_qrr = ?3, d_qrsj = " + now + byId;
    sql.valuesInForce = "SELECT " + valuesObject(kind, "t.", "t.l_xgbz") + " FROM " + t + " t"
                        + " WHERE t.l_id = ?1";
    sql.valuesPending = "SELECT " + valuesObject(kind, "p.", "p.l_xgbz") + " FROM " + t + " t JOIN "
                        + pending + " p ON p.l_id = t.l_id WHERE t.l_id = ?1";
    // A record imported before the log kept an entry per record shows its import from the
    // rows of the file it came in with.
    const std::string user = " LEFT JOIN users u ON u.l_id = ";
    // The left joins keep entries whose user or import row is not found. Rows taken from
    // import_rows get the id 0, so ORDER BY 1 puts them ahead of the logged entries.
    sql.history = "SELECT g.l_id, g.d_time, g.vc_action, g.vc_user, u.vc_code, u.vc_name, "
                  "g.vc_reason, g.vc_note, r.vc_wjmc, r.vc_sheet, r.l_line, g.vc_values "
                  "FROM oper_log g"
                  + user
                  + "g.vc_user LEFT JOIN import_rows r ON g.vc_action = 'import' AND "
                    "r.vc_kind = g.vc_kind AND r.l_record = g.l_record WHERE g.vc_kind = '"
                  + t
                  + "' AND g.l_record = ?1 UNION ALL SELECT 0, r.d_time, 'import', r.vc_user, "
                    "u.vc_code, u.vc_name, NULL, NULL, r.vc_wjmc, r.vc_sheet, r.l_line, NULL "
                    "FROM import_rows r"
                  + user + "r.vc_user WHERE r.vc_kind = '" + t
                  + "' AND r.l_record = ?1 AND NOT EXISTS (SELECT 1 FROM oper_log g WHERE "
                    "g.vc_kind = '"
                  + t + "' AND g.l_record = ?1 AND g.vc_action = 'import') ORDER BY 1";
    sql.triggers = makeTriggers(t);
    for (const KindColumn &c : kind.columns)
        sql.fields.push_back(c.field);
    sql.listFields = sql.fields;
    // Repeats the walk of pendingValues(), so each _dfh field meets its column. For tavrel that
    // makes 25 fields, 7 pending values and the final l_dfhsc, 33 in all.
    for (const KindColumn &c : kind.columns) {
        if (c.role != ColumnRole::Version)
            continue;
        FieldDef f = c.field;
        f.name += QStringLiteral("_dfh");
        sql.listFields.push_back(f);
    }
    sql.listFields.push_back(intField("l_dfhsc"));
    sql.itemFields = sql.fields;
    sql.itemFields.push_back(textField("vc_cxyy"));
    return sql;
}

namespace {

KindColumn record(FieldDef f)
{
    return {std::move(f), ColumnRole::Record};
}

KindColumn version(FieldDef f)
{
    return {std::move(f), ColumnRole::Version};
}

using Columns = std::vector<KindColumn>;

/** The columns every kind's lists show, around the kind's own: the record and its keys (the
    kind's date among them), the kind's values, the state and the external account. */
Columns kindColumns(FieldDef date, const Columns &values, const Columns &details, int sharesScale)
{
    // The role given here decides behaviour throughout: a version column is copied to the pending
    // table and can be modified, while a record column stays in the main table and is shared by
    // both versions.
    Columns c = {
        record(intField("l_id", false)),
        version(intField("l_ztbh")),
        {textField("vc_name", 200), ColumnRole::AccountName},
        version(std::move(date)),
        version(intField("l_zqnm")),
        version(textField("vc_zqdm", 40)),
        version(textField("vc_zqjc", 100)),
    };
    c.insert(c.end(), values.begin(), values.end());
    c.push_back(record(intField("l_qrzt")));
    // These four and the two vc_zq columns above are what searchFields names in capitals; the
    // searches rely on them being in the table.
    for (const char *name : {"vc_wbjjzh", "vc_wbkhmc", "vc_wbjjdm", "vc_wbjjmc"})
        c.push_back(record(textField(name, 200)));
    c.insert(c.end(), details.begin(), details.end());
    const Columns tail = {
        version(decimalField("en_feye", sharesScale)),
        record(textField("vc_glyjbh", 100)),
        record(textField("vc_wjmc", 200)),
        record(dateTimeField("d_qrsj")),
        record(textField("vc_qrr", 20)),
        {dateTimeField("d_modify"), ColumnRole::MakerOfVersion},
        {textField("vc_maker", 20), ColumnRole::MakerOfVersion},
        record(textField("vc_maker0", 20)),
        record(dateTimeField("d_check")),
        record(textField("vc_fhr", 20)),
        {intField("l_xgbz"), ColumnRole::Modification},
        // Beyond the lists' own columns: the record's version, which a change of the record
        // sends back so that it never goes over a change made since (recordchanges.cpp).
        record(intField("l_version", false)),
    };
    c.insert(c.end(), tail.begin(), tail.end());
    return c;
}

} // namespace

const KindSql &tavrelSql()
{
    // The date is named twice, as the kind's dateColumn and as a field. The two must agree, since
    // the list filters and sorts by the first and the index uses it to skip the second.
    static const KindSql sql = makeKindSql(
        {"tavrel", "d_hqrq",
         kindColumns(dateTimeField("d_hqrq"), {version(decimalField("en_xnjz", Scale::Nav))}, {},
                     Scale::NavShares)});
    return sql;
}

const KindSql &wbjysjSql()
{
    // The type, amount and quantity are version columns and so part of a modification; d_sqrq and
    // en_yjbc are record columns, which the edit statements leave untouched.
    static const KindSql sql = makeKindSql(
        {"wbjysj", "d_qrrq",
         kindColumns(dateTimeField("d_qrrq"),
                     {version(intField("l_jylx")), version(decimalField("en_je", Scale::Amount)),
                      version(decimalField("l_sl", Scale::Quantity))},
                     {record(dateTimeField("d_sqrq")), record(decimalField("en_yjbc", Scale::Fee))},
                     Scale::TradeShares)});
    return sql;
}

} // namespace records
