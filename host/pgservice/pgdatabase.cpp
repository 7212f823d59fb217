/*
 * Creates or upgrades the PostgreSQL database of the business service, and checks the operation
 * log's hash chain on a connection of its own. initPgDatabase runs as one transaction: an advisory
 * lock, the roles, the schema, the missing migrations, then either demo data or a first
 * administrator when the users table is empty. Its SQL goes through Admin, which borrows the
 * connection and keeps error text for the caller. The order matters because steps switch between
 * the administrator's own role and tavrel_owner, and because a new parameter key must reach the
 * settings file before COMMIT.
 */
#include "pgdatabase.h"

#include "host/backend/paramencipher.h"
#include "host/backend/schema.h"
#include "host/backend/sqlitedb.h"
#include "platform/core/inifile.h"

#include <QRegularExpression>
#include <QSet>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// One numbered step of the schema. The array must hold at least one entry and be sorted by
// version, because pgSchemaVersion() takes the last element as the newest and initPgDatabase
// applies the steps in array order.
struct Migration
{
    int version;
    const char *name;
    // The whole script, sent with one PQexec inside the caller's open transaction, so it may hold
    // several statements.
    const char *sql;
};

// The numbered files of sql/, in order (generated from the folder at configure time).
const Migration Migrations[] = {
#include "pgmigrations.inc"
};

// The tables the demo data fills, in an order their references allow.
const char *const DemoTables[]
    = {"users",          "account_sets",    "grants",           "securities",
       "sys_params",     "quote_reminders", "valuation_prices", "tavrel",
       "tavrel_pending", "wbjysj",          "wbjysj_pending",   "user_defaults"};

// Runs SQL on a connection it does not own; the caller must keep the connection open while the
// object is used and close it afterwards.
class Admin
{
public:
    explicit Admin(PGconn *conn) : m_conn(conn) {}

    // exec() and value() write here only while it is empty. After one statement fails in a
    // transaction, PostgreSQL answers the following ones with a general "transaction is aborted"
    // message, which would otherwise hide the real cause.
    QString error;

    // Accepts both a command without rows and a query with rows, so a SELECT called for its
    // effect, such as the one that takes the advisory lock, can be run here too.
    bool exec(const QByteArray &sql)
    {
        PGresult *res = PQexec(m_conn, sql.constData());
        const ExecStatusType status = PQresultStatus(res);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
        return ok;
    }

    /** The first value of a query; empty on none, `ok` false on an error. */
    QByteArray value(const QByteArray &sql, const QList<QByteArray> &params = {},
                     bool *ok = nullptr)
    {
        // These pointers point into the byte arrays of `params`, which outlive the call. The
        // values travel apart from the SQL as text, so they need no quoting, and the server works
        // out their types.
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *res = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        // Only a statement that returns rows counts as good. An INSERT passed to value() therefore
        // needs a RETURNING clause; without one it would be reported as failed even though it ran.
        const bool good = PQresultStatus(res) == PGRES_TUPLES_OK;
        if (!good && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        QByteArray v;
        // An SQL NULL is left as an empty result, the same as no row at all. The text is copied
        // here, before PQclear releases the memory it lies in.
        if (good && PQntuples(res) > 0 && !PQgetisnull(res, 0, 0))
            v = PQgetvalue(res, 0, 0);
        PQclear(res);
        if (ok)
            *ok = good;
        return v;
    }

    /** Creates a role unless it exists (also when another administrator creates it at the
        same moment). */
    bool ensureRole(const QByteArray &name, const char *attributes)
    {
        bool ok = false;
        // Both early exits return `ok`: true when the role was found, false when the lookup itself
        // failed.
        if (!value("SELECT 1 FROM pg_roles WHERE rolname = $1", {name}, &ok).isEmpty() || !ok)
            return ok;
        const QByteArray quoted = quoteIdentifier(name);
        // The role can appear between the lookup and this statement. Catching the error inside the
        // DO block undoes just that block; an uncaught error would abort the whole surrounding
        // transaction.
        return exec("DO $$ BEGIN CREATE ROLE " + quoted + ' ' + attributes
                    + "; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
    }

    /** Ends the role's statements after a minute, whatever client it logs in with; the roles
        are the cluster's, so an administrator of another database may set it at the same
        moment (then the other one's setting stands). */
    bool limitStatements(const QByteArray &role)
    {
        bool ok = false;
        // Looks for exactly this setting in the entry that holds for all databases (setdatabase =
        // 0). A role with another limit, such as 30s, does not match and is set to 60s below.
        const bool set = !value("SELECT 1 FROM pg_db_role_setting s JOIN pg_roles r "
                                "ON r.oid = s.setrole WHERE r.rolname = $1 AND s.setdatabase = 0 "
                                "AND 'statement_timeout=60s' = ANY (s.setconfig)",
                                {role}, &ok)
                              .isEmpty();
        if (!ok || set)
            return ok;
        // An error in the block is swallowed there, so the surrounding transaction goes on and the
        // method returns true.
        return exec("DO $$ BEGIN ALTER ROLE " + quoteIdentifier(role)
                    + " SET statement_timeout = '60s'; EXCEPTION WHEN OTHERS THEN NULL; END $$");
    }

    QByteArray quoteIdentifier(const QByteArray &name)
    {
        // libpq allocates the quoted name, so it is copied and then given back with PQfreemem.
        char *q = PQescapeIdentifier(m_conn, name.constData(), size_t(name.size()));
        const QByteArray quoted(q);
        PQfreemem(q);
        return quoted;
    }

    /** Copies every row of a table of the SQLite database into the same table here. */
    bool copyTable(sqlite3 *source, const char *table)
    {
        // Streams the rows through COPY in text format. The table name goes into both statements
        // unquoted, so it must be a plain identifier such as those in DemoTables.
        sqlite3_stmt *stmt = nullptr;
        const QByteArray select = QByteArray("SELECT * FROM ") + table;
        if (sqlite3_prepare_v2(source, select.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(source));
            return false;
        }
        QByteArray copy = QByteArray("COPY ") + table + " (";
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                copy += ", ";
            // Naming the columns lets the two tables differ in column order; the names themselves
            // must exist on both sides.
            copy += sqlite3_column_name(stmt, c);
        }
        copy += ") FROM STDIN";
        PGresult *res = PQexec(m_conn, copy.constData());
        const bool started = PQresultStatus(res) == PGRES_COPY_IN;
        if (!started)
            error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
        if (!started) {
            sqlite3_finalize(stmt);
            return false;
        }
        // Holds encoded rows until there is enough to send, so a large table is not built up in
        // memory as a whole.
        QByteArray buffer;
        bool ok = true;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    buffer += '\t';
                // NULL is written as \N and an empty string as nothing between the tabs, which
                // keeps the two apart on the server.
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    buffer += "\\N";
                    continue;
                }
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                // The length is asked for after the text, because sqlite3_column_text may convert
                // the value (a number, for instance) and the length must be that of the converted
                // form.
                const int n = sqlite3_column_bytes(stmt, c);
                for (int i = 0; i < n; ++i) {
                    // Tab, line breaks and backslash have a meaning in the COPY format. A tab
                    // inside a value is sent as the two characters \t, so it does not start a new
                    // column, and a value that is literally \N is sent as \\N, so it is not read
                    // as NULL.
                    switch (text[i]) {
                    case '\\':
                        buffer += "\\\\";
                        break;
                    case '\t':
                        buffer += "\\t";
                        break;
                    case '\n':
                        buffer += "\\n";
                        break;
                    case '\r':
                        buffer += "\\r";
                        break;
                    default:
                        buffer += text[i];
                    }
                }
            }
            buffer += '\n';
            // Checked after a complete row, so a chunk can exceed 1,048,576 bytes by up to one
            // row.
            if (buffer.size() > (1 << 20)) {
                ok = PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) == 1;
                buffer.clear();
                if (!ok)
                    break;
            }
        }
        sqlite3_finalize(stmt);
        // The loop also ends on a read error; only SQLITE_DONE means that the table was read to
        // its end. When sending failed, `ok` is already false and `rc` is not looked at.
        if (ok && rc != SQLITE_DONE) {
            error = QString::fromUtf8(sqlite3_errmsg(source));
            ok = false;
        }
        if (ok && !buffer.isEmpty())
            ok = PQputCopyData(m_conn, buffer.constData(), int(buffer.size())) == 1;
        // Given an error text instead of null, PQputCopyEnd makes the server fail the COPY, so a
        // partly read table is not accepted as complete.
        const bool ended = PQputCopyEnd(m_conn, ok ? nullptr : "demo data not read") == 1;
        // Sending the data is not yet success: constraint and format errors are reported in this
        // final result.
        res = PQgetResult(m_conn);
        const bool done = PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!done && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
        // Reads on until libpq returns null, which marks the COPY as finished and leaves the
        // connection ready for the next command.
        while ((res = PQgetResult(m_conn)))
            PQclear(res);
        return ok && ended && done;
    }

private:
    PGconn *m_conn;
};

// Accepts 16 hexadecimal digits in either case. An empty text or one of 15 digits is refused,
// which makes initPgDatabase generate a new key.
bool isParamKey(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    return hex.match(text).hasMatch();
}

/** Fills the (empty) business tables with the demo data set of the embedded database, made by
    the same generator, so that both services start from the same records. */
bool createDemo(Admin &admin, const PgInitOptions &options, const QString &key)
{
    // A temporary database in memory, gone when this function returns; the rows reach PostgreSQL
    // through copyTable().
    SqliteDb source;
    if (!source.open(QStringLiteral(":memory:"), true)) {
        admin.error = source.firstError();
        return false;
    }
    DemoOptions demo;
    demo.records = options.demoRows;
    // A fixed date makes the data independent of the day it is generated; without a valid one the
    // current date is used.
    demo.today = options.demoToday.isValid() ? options.demoToday : QDate::currentDate();
    demo.paramKey = key;
    if (!source.execScript("BEGIN") || !createSchema(source) || !createDemoData(source, demo)
        || !source.execScript("COMMIT")) {
        admin.error = source.firstError();
        return false;
    }
    // A row must come after the rows it refers to, so this order has to be kept when a table is
    // added.
    for (const char *table : DemoTables) {
        if (!admin.copyTable(source.handle(), table))
            return false;
    }
    // The copied rows bring their own l_id values, which do not advance the sequence. Each
    // sequence is set so that its next value is the highest id plus one: 251 after 250, and 1 for
    // an empty table. Without this the next insert could take an id already in use.
    for (const char *table : {"tavrel", "wbjysj"}) {
        const QByteArray t(table);
        if (!admin.exec("SELECT setval(pg_get_serial_sequence('tavrel." + t
                        + "', 'l_id'), "
                          "coalesce(max(l_id), 0) + 1, false) FROM "
                        + t))
            return false;
    }
    return true;
}

} // namespace

int pgSchemaVersion()
{
    return std::end(Migrations)[-1].version;
}

// User 7 gets the role tavrel_u7. initPgDatabase creates the login roles under these names and
// stores them in desktop_roles.
QString pgDesktopRole(int userId)
{
    return QStringLiteral("tavrel_u%1").arg(userId);
}

// NOLINTNEXTLINE(readability-function-size): one transaction from the first step to the last
Result<void> initPgDatabase(const QString &conninfo, const PgInitOptions &options,
                            PgInitReport *report)
{
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    // Every return goes through here, so the connection is closed once on each path. Closing it
    // with the transaction still open makes the server discard the work.
    auto finish = [&](bool ok, const QString &why) {
        PQfinish(conn);
        return ok ? success() : Result<void>::failure(why);
    };
    if (PQstatus(conn) != CONNECTION_OK)
        return finish(false, QStringLiteral("无法连接数据库服务器：%1")
                                 .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    // The names, messages and settings exchanged below are converted as UTF-8, so the session must
    // use it whatever the server's default is.
    PQsetClientEncoding(conn, "UTF8");
    Admin admin(conn);
    auto failed = [&] {
        const QString why = admin.error;
        PGresult *res = PQexec(conn, "ROLLBACK");
        PQclear(res);
        return finish(false, why.isEmpty() ? QStringLiteral("数据库初始化失败")
                                           : QStringLiteral("数据库初始化失败：%1").arg(why));
    };
    // Silences notices such as those that CREATE ... IF NOT EXISTS gives when the object is
    // already there.
    PQclear(PQexec(conn, "SET client_min_messages = warning"));

    // One administrator at a time per database; everything below commits together.
    if (!admin.exec("BEGIN") || !admin.exec("SELECT pg_advisory_xact_lock(7406174)"))
        return failed();
    if (!admin.ensureRole("tavrel_owner", "NOLOGIN")
        || !admin.ensureRole("tavrel_desktop", "NOLOGIN"))
        return failed();
    bool ok = false;
    // The administrator must belong to tavrel_owner to switch to it below. The answer comes back
    // as the text "t" or "f", and the grant is made only when membership is lacking.
    const bool member
        = admin.value("SELECT pg_has_role(current_user, 'tavrel_owner', 'MEMBER')", {}, &ok) == "t";
    if (!ok || (!member && !admin.exec("GRANT tavrel_owner TO CURRENT_USER")))
        return failed();
    // The schema is created under the administrator's own role, which needs the right to create in
    // this database; what follows is created as tavrel_owner and so belongs to it. SET LOCAL ends
    // with the transaction.
    if (!admin.exec("CREATE SCHEMA IF NOT EXISTS tavrel AUTHORIZATION tavrel_owner")
        || !admin.exec("SET LOCAL ROLE tavrel_owner")
        || !admin.exec("SET LOCAL search_path = tavrel, pg_temp")
        || !admin.exec("CREATE TABLE IF NOT EXISTS schema_migrations (l_version integer PRIMARY "
                       "KEY, vc_name text NOT NULL, d_applied timestamptz NOT NULL DEFAULT now())")
        || !admin.exec("REVOKE ALL ON schema_migrations FROM PUBLIC"))
        return failed();
    // 0 for a new database, where the table exists but has no rows.
    const int before
        = admin.value("SELECT coalesce(max(l_version), 0) FROM schema_migrations", {}, &ok).toInt();
    if (!ok)
        return failed();
    if (before > pgSchemaVersion())
        return finish(
            false,
            QStringLiteral("数据库的版本 %1 比程序的 %2 新").arg(before).arg(pgSchemaVersion()));
    // Every migration not applied yet, in order: one numbered below the newest applied (made
    // beside it and landed after it) is applied too.
    QSet<int> applied;
    // With no rows string_agg gives NULL, which arrives as an empty text and splits into one empty
    // piece; the check in the loop drops it.
    for (const QByteArray &number :
         admin.value("SELECT string_agg(l_version::text, ',') FROM schema_migrations", {}, &ok)
             .split(',')) {
        if (!number.isEmpty())
            applied.insert(number.toInt());
    }
    if (!ok)
        return failed();
    const int target = options.upToVersion > 0 ? options.upToVersion : pgSchemaVersion();
    int version = before;
    int steps = 0;
    bool complete = true; // every migration applied: the layout the demo data is made for
    for (const Migration &m : Migrations) {
        if (applied.contains(m.version))
            continue;
        // With a target of 5 and steps up to 7, steps 6 and 7 are left out and `complete` turns
        // false, so no users or demo data are created on the older layout.
        if (m.version > target) {
            complete = false;
            continue;
        }
        if (!admin.exec(m.sql)) {
            admin.error = QStringLiteral("%1: %2").arg(QLatin1String(m.name), admin.error);
            return failed();
        }
        bool inserted = false;
        // Recorded in the same transaction as the step itself, so a step and its row are kept or
        // lost together.
        admin.value("INSERT INTO schema_migrations (l_version, vc_name) VALUES ($1, $2) "
                    "RETURNING l_version",
                    {QByteArray::number(m.version), m.name}, &inserted);
        if (!inserted)
            return failed();
        // A late step does not lower the version: with 1, 2 and 4 applied, adding 3 leaves it at
        // 4.
        version = std::max(version, m.version);
        ++steps;
    }
    // Methods that steps after the one that wraps them created or replaced are wrapped too,
    // so that their refusals are answers (notices), not errors in the server's log.
    if (steps > 0) {
        // to_regprocedure gives NULL for a function that does not exist, so a database stopped
        // before the step that creates wrap_methods() skips the call.
        const QByteArray wrapper
            = admin.value("SELECT to_regprocedure('tavrel.wrap_methods()')::text", {}, &ok);
        if (!ok || (!wrapper.isEmpty() && !admin.exec("SELECT tavrel.wrap_methods()")))
            return failed();
    }

    bool demoCreated = false;
    QString newKey;
    const bool adminOnly = options.firstAdministratorOnly;
    // Filled only while users has no rows, so running the setup again leaves existing records
    // alone. A demoRows of 0 still asks for demo data; a negative one does not.
    // firstAdministratorOnly takes precedence over demoRows.
    if ((options.demoRows >= 0 || adminOnly) && complete
        && admin.value("SELECT count(*) FROM users", {}, &ok) == "0" && ok) {
        // The key of the enciphered parameters is the deployment's when its settings file has
        // one; otherwise a new one, which goes into the settings file before anything is kept.
        QString key;
        if (adminOnly) {
            // No demo data: the first administrator only, who loads the reference data.
            if (!admin.exec("INSERT INTO users (l_id, vc_code, vc_name, vc_jsdm) "
                            "VALUES (1, 'admin', '系统管理员', 'admin')"))
                return failed();
        } else {
            if (!options.iniFile.isEmpty())
                ReadIniValue(options.iniFile, ParamKeySection, ParamKeyName, key);
            // A key that is missing or malformed in the settings file is replaced. `newKey` stays
            // empty when the file's key is used, and that later decides whether the file is
            // written.
            if (!isParamKey(key))
                newKey = key = newParamKey();
            if (key.isEmpty()) {
                admin.error = QStringLiteral("无法生成参数密钥");
                return failed();
            }
            if (!createDemo(admin, options, key))
                return failed();
        }
        // A login role per demo user, in the desktops' group and in no other desktop's role.
        std::vector<std::pair<QByteArray, QByteArray>> roles;
        for (const QByteArray &id : admin
                                        .value("SELECT string_agg(l_id::text, ',' ORDER BY l_id) "
                                               "FROM users")
                                        .split(',')) {
            roles.push_back({pgDesktopRole(id.toInt()).toUtf8(), id});
        }
        // Creating roles and granting membership needs the administrator's rights, which
        // tavrel_owner is not given. The user ids were read before this switch, while still acting
        // as the owner.
        if (!admin.exec("RESET ROLE"))
            return failed();
        for (const auto &[role, id] : roles) {
            if (!admin.ensureRole(role, "LOGIN INHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE")
                || !admin.exec("GRANT tavrel_desktop TO " + admin.quoteIdentifier(role))
                || !admin.limitStatements(role))
                return failed();
        }
        // Back to the owner, for the rows in its desktop_roles table.
        if (!admin.exec("SET LOCAL ROLE tavrel_owner"))
            return failed();
        for (const auto &[role, id] : roles) {
            bool mapped = false;
            // When the role is already mapped, no row comes back, yet the query still succeeds, so
            // `mapped` is true and the existing mapping stays.
            admin.value("INSERT INTO desktop_roles (vc_role, l_user) VALUES ($1, $2) "
                        "ON CONFLICT (vc_role) DO NOTHING RETURNING 1",
                        {role, id}, &mapped);
            if (!mapped)
                return failed();
        }
        demoCreated = !adminOnly;
    }
    // Written before COMMIT, so a file that cannot be written rolls everything back instead of
    // leaving data enciphered with a key nobody has. If the COMMIT then fails, the file holds a
    // valid key that the next run picks up.
    if (!newKey.isEmpty() && !options.iniFile.isEmpty()
        && !writeParamKeyPrivately(options.iniFile, newKey)) {
        admin.error = QStringLiteral("无法写入设置文件 %1").arg(options.iniFile);
        return failed();
    }
    if (!admin.exec("COMMIT"))
        return failed();
    if (report)
        *report = {before, version, demoCreated};
    return finish(true, {});
}

Result<LogChain::Report> verifyPgLogChain(const QString &conninfo)
{
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    // The message is fetched before PQfinish, because it belongs to the connection and is gone
    // once that is closed.
    auto failed = [&](const QString &what) {
        const QString why
            = QStringLiteral("%1：%2").arg(what, QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        PQfinish(conn);
        return Result<LogChain::Report>::failure(why);
    };
    if (PQstatus(conn) != CONNECTION_OK)
        return failed(QStringLiteral("无法连接数据库服务器"));
    PQsetClientEncoding(conn, "UTF8");
    // For statements that return no rows; a SELECT would count as failed here.
    auto run = [&](const char *sql) {
        PGresult *res = PQexec(conn, sql);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        return ok;
    };
    // One snapshot, read in slices so that a long log is never held whole in memory.
    if (!run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
        || !run("DECLARE log_entries NO SCROLL CURSOR FOR SELECT l_id, vc_kind, l_record, "
                "vc_action, vc_user, d_time, vc_note, vc_reason, vc_values, vc_hash "
                "FROM tavrel.oper_log ORDER BY l_id"))
        return failed(QStringLiteral("无法读取操作日志"));
    LogChain::Walker walker;
    // Filled by position, so the column order of the SELECT above must agree with
    // LogChain::Columns.
    std::array<LogChain::Field, LogChain::Columns.size()> fields;
    bool walking = true;
    while (walking) {
        PGresult *res = PQexec(conn, "FETCH 10000 FROM log_entries");
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            PQclear(res);
            return failed(QStringLiteral("无法读取操作日志"));
        }
        const int rows = PQntuples(res);
        for (int r = 0; r < rows && walking; ++r) {
            for (int c = 0; c < int(fields.size()); ++c) {
                // A NULL is passed on as an unset field rather than an empty text, so the walker
                // can tell them apart.
                if (PQgetisnull(res, r, c))
                    fields[std::size_t(c)].reset();
                else
                    fields[std::size_t(c)].emplace(PQgetvalue(res, r, c),
                                                   std::size_t(PQgetlength(res, r, c)));
            }
            // Column 9 is vc_hash. For a NULL libpq returns an empty text of length 0, so the
            // walker gets an empty hash.
            const std::string_view stored(PQgetvalue(res, r, 9),
                                          std::size_t(PQgetlength(res, r, 9)));
            // The walker decides whether to go on; false ends both loops. The fields are handed
            // over while `res` is alive, since the values read from it lie in its memory.
            walking = walker.add(QByteArray(PQgetvalue(res, r, 0)).toLongLong(), fields, stored);
        }
        PQclear(res);
        // Only an empty batch marks the end of the log. With 25,000 entries the fetches bring
        // 10,000, 10,000, 5,000 and then 0 rows.
        walking = walking && rows > 0;
    }
    // Nothing was changed, so the outcome is not checked; this merely ends the snapshot and its
    // cursor.
    run("COMMIT");
    PQfinish(conn);
    return walker.report();
}
