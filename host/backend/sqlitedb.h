#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqliteDb;

/**
 * One use of a cached prepared statement: binds parameters, steps, reads columns, and resets
 * the statement (clearing its bindings) when it goes out of scope. Step errors are recorded in
 * the database object, whose firstError() the caller reports.
 */
class SqliteQuery
{
public:
    SqliteQuery(SqliteDb &db, sqlite3_stmt *stmt);
    ~SqliteQuery();
    SqliteQuery(SqliteQuery &&other) noexcept;
    SqliteQuery(const SqliteQuery &) = delete;
    SqliteQuery &operator=(const SqliteQuery &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    SqliteQuery &bind(int index, qint64 value);
    SqliteQuery &bind(int index, int value) { return bind(index, qint64(value)); }
    SqliteQuery &bind(int index, const QString &value);
    SqliteQuery &bindUtf8(int index, std::string_view value);
    SqliteQuery &bindNull(int index);
    /** Binds Null for an empty text, else the text. */
    SqliteQuery &bindOptional(int index, const QString &value);

    /** Steps to the next row; false at the end or on an error (recorded). */
    bool next();
    /** Runs a statement that returns no rows; false on an error (recorded). */
    bool exec();
    /** Steps once and tells whether a row came; `ok` false on an error. */
    bool single(bool *ok = nullptr);

    bool isNull(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    std::string_view utf8(int column) const;
    sqlite3_stmt *handle() const { return m_stmt; }

private:
    SqliteDb *m_db;
    sqlite3_stmt *m_stmt;
};

/**
 * A connection with a cache of prepared statements (SQL texts are constants of the program;
 * values always travel as bound parameters). Not thread safe.
 */
class SqliteDb
{
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    /** Opens (creating when asked) the file; false with error() set. */
    bool open(const QString &path, bool create);
    /** Opens the file for reading only. An immutable file is read without locks or a
        wal-index (for a read-only share that has none: changes made there after the open are
        not seen). False with error() set. */
    bool openReadOnly(const QString &path, bool immutable);
    /** True when the file is open for reading only (asked so, or all the system allowed). */
    bool isReadOnly() const;
    /** True when the file opened is no longer the one at its path (deleted, renamed, or
        another moved over it). */
    bool hasMoved() const;
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    /** A cached statement for a constant SQL text; an invalid query (error recorded) when the
        text does not prepare. */
    SqliteQuery query(const char *sql);
    /** Runs one or more statements without parameters. */
    bool execScript(const char *sql);
    /** Rolls back the open transaction, if any; keeps the recorded error. */
    void rollback();

    /** Records a failure message unless one is recorded already. */
    void recordError(const QString &message);
    void recordSqliteError(const char *what);
    /** The first failure since clearError(). */
    const QString &firstError() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }
    void clearError()
    {
        m_error.clear();
        m_busy = false;
        m_errorCode = 0;
    }
    /** True when the recorded failure was SQLITE_BUSY or SQLITE_LOCKED (another connection
        held the lock longer than the busy limit). */
    bool lastErrorWasBusy() const { return m_busy; }
    /** The extended result code of the recorded failure; 0 when there is none or it did not
        come from SQLite. */
    int firstErrorCode() const { return m_errorCode; }

    qint64 changes() const;

private:
    bool openWith(const QByteArray &name, int flags);
    void noteCode(int rc);

    sqlite3 *m_db = nullptr;
    QHash<const char *, sqlite3_stmt *> m_statements;
    QString m_error;
    bool m_busy = false;
    int m_errorCode = 0;
};
