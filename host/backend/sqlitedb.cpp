/*
 * Wraps one SQLite connection and its cache of prepared statements. query() lends a cached
 * statement to a SqliteQuery, the caller binds, steps and reads columns, and the destructor resets
 * the statement for the next borrower, so two live queries on the same SQL text would disturb each
 * other. Failures of preparing and stepping go to the connection's error slot, which keeps the
 * earliest one until clearError(). close() finalizes the statements, so no query may outlive it.
 */
#include "sqlitedb.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

SqliteQuery::SqliteQuery(SqliteDb &db, sqlite3_stmt *stmt) : m_db(&db), m_stmt(stmt) {}

SqliteQuery::SqliteQuery(SqliteQuery &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // The moved-from query must let go, or its destructor would reset the statement the new owner
    // is stepping.
    other.m_stmt = nullptr;
}

SqliteQuery::~SqliteQuery()
{
    if (m_stmt) {
        // A statement left unreset would keep its read open, and bindings left in place would
        // reach the next borrower.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

SqliteQuery &SqliteQuery::bind(int index, qint64 value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

SqliteQuery &SqliteQuery::bind(int index, const QString &value)
{
    if (m_stmt) {
        // SQLITE_TRANSIENT: SQLite copies the text, so the temporary UTF-16 buffer may go.
        sqlite3_bind_text16(m_stmt, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    }
    return *this;
}

SqliteQuery &SqliteQuery::bindUtf8(int index, std::string_view value)
{
    if (m_stmt)
        sqlite3_bind_text(m_stmt, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteQuery &SqliteQuery::bindNull(int index)
{
    if (m_stmt)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

SqliteQuery &SqliteQuery::bindOptional(int index, const QString &value)
{
    return value.isEmpty() ? bindNull(index) : bind(index, value);
}

bool SqliteQuery::next()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_db->recordSqliteError("step");
    return false;
}

bool SqliteQuery::exec()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    // A row counts as success too; it is not read, and the statement is not stepped again.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    m_db->recordSqliteError("step");
    return false;
}

bool SqliteQuery::single(bool *ok)
{
    if (!m_stmt) {
        if (ok)
            *ok = false;
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (ok)
        *ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_db->recordSqliteError("step");
    return rc == SQLITE_ROW;
}

bool SqliteQuery::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 SqliteQuery::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqliteQuery::text(int column) const
{
    // The text call comes first because it may convert the value to UTF-16; the byte count then
    // fits that form. 6 bytes make 3 units.
    const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(m_stmt, column));
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    return data ? QString::fromUtf16(data, bytes / 2) : QString();
}

std::string_view SqliteQuery::utf8(int column) const
{
    // The view points into SQLite's own memory and ends with the next step, the reset, or a
    // conversion of the column by text().
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string_view(data, size_t(bytes)) : std::string_view();
}

SqliteDb::~SqliteDb()
{
    close();
}

bool SqliteDb::open(const QString &path, bool create)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    return openWith(path.toUtf8(), flags);
}

bool SqliteDb::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

bool SqliteDb::openReadOnly(const QString &path, bool immutable)
{
    // Encoding the path keeps a ? or # in a file name from being read as the start of the URI's
    // options.
    QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                         .toString(QUrl::FullyEncoded)
                         .toUtf8();
    uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
    return openWith(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

bool SqliteDb::openWith(const QByteArray &name, int flags)
{
    close();
    clearError();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message; it is closed once the
        // text is copied.
        m_error = QStringLiteral("无法打开数据库 %1：%2")
                      .arg(QString::fromUtf8(name),
                           QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        m_errorCode = rc;
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    return true;
}

bool SqliteDb::hasMoved() const
{
    if (!m_db)
        return false;
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return true; // the file cannot be looked at: take it as gone
    return moved != 0;
}

void SqliteDb::close()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has some.
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

SqliteQuery SqliteDb::query(const char *sql)
{
    // The cache goes by the address of the SQL text, not its content, so a caller must pass the
    // same lasting buffer each time.
    sqlite3_stmt *stmt = m_statements.value(sql);
    if (!stmt && m_db) {
        const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            recordSqliteError("prepare");
            stmt = nullptr;
        } else {
            m_statements.insert(sql, stmt);
        }
    }
    return SqliteQuery(*this, stmt);
}

bool SqliteDb::execScript(const char *sql)
{
    if (!m_db)
        return false;
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The code is noted before the message, because noteCode does nothing once a message is
        // recorded.
        noteCode(rc);
        recordError(
            QStringLiteral("数据库错误：%1").arg(QString::fromUtf8(message ? message : "")));
        sqlite3_free(message);
        return false;
    }
    return true;
}

void SqliteDb::rollback()
{
    // Autocommit being on means no transaction is open, perhaps because SQLite has already rolled
    // it back.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDb::recordError(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
}

void SqliteDb::recordSqliteError(const char *what)
{
    noteCode(sqlite3_extended_errcode(m_db));
    recordError(QStringLiteral("数据库错误（%1）：%2")
                    .arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void SqliteDb::noteCode(int rc)
{
    if (!m_error.isEmpty())
        return;
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
    // SQLITE_BUSY.
    m_busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    m_errorCode = rc;
}

qint64 SqliteDb::changes() const
{
    return m_db ? sqlite3_changes64(m_db) : 0;
}
