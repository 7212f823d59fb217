#pragma once

#include "platform/core/accountsetright.h"
#include "platform/core/business.h"
#include "platform/core/result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;

/** How a database is opened, and what a first run creates. */
struct SqliteOpenOptions
{
    /** Virtual NAV records (and as many external trades) the demo data set creates on a first
        run; the account sets, securities, users and parameters do not scale. */
    int demoRows = 200;
    /** The shared settings file. A new database enciphers its parameters under the key
        "ParamKey2" of section "pzTavrel" found there, or under a new random key that is then
        written there, so that the module can decipher them. */
    QString iniFile;
    /** False: a new database holds no demo data, only the first administrator (user 1
        "admin", role admin), who sets the deployment up with the maintenance methods. */
    bool demoData = true;
    /** False opens an existing database only: a missing file is an error. */
    bool createIfMissing = true;
    /** The day the demo's dates count back from; invalid means the computer's today. */
    QDate demoToday;
    /** The demo data switches the plausibility checks on (and has records that break them). */
    bool demoValueChecks = true;
    /** How long a call waits for another connection's write lock before it gives up with
        "数据库正忙…" and changes nothing. */
    int busyTimeoutMSecs = 10000;
};

/** Users the demo data set creates, for hosts and tests to log in with. */
namespace SqliteDemo {
/** Makes changes (edit, delete and confirm on most account sets; only edit, or nothing, on
    some), cannot verify. */
constexpr int MakerUserId = 1001;
/** Verifies (all rights on every account set). */
constexpr int CheckerUserId = 1002;
/** Sees some account sets without rights, and no others. */
constexpr int ViewerUserId = 1003;
/** Verifies only, on some account sets. */
constexpr int SecondCheckerUserId = 1004;
} // namespace SqliteDemo

/** A user of the embedded database, as the host shows them at login. */
struct SqliteUser
{
    int id = 0;
    QString code;
    QString name;
    QString role;
};

/**
 * The embedded business service: every business method of the module answered from one SQLite
 * database file (WAL, synchronous=FULL, one transaction per call, prepared statements with
 * bound parameters only).
 *
 * Each call acts for the user CurrentUserID() gives at that moment; calls by a user the database
 * does not know are refused. Several processes may open the same file at once.
 *
 * Not thread safe: one service is used from one thread.
 */
class SqliteBusinessService : public IBusinessService
{
public:
    SqliteBusinessService();
    ~SqliteBusinessService() override;
    SqliteBusinessService(const SqliteBusinessService &) = delete;
    SqliteBusinessService &operator=(const SqliteBusinessService &) = delete;

    /**
     * Opens the database at `path`; on a first run (no file, or a file without the schema)
     * creates the schema and the deterministic demo data set in one transaction. An existing
     * database is opened without the write lock; one that can only be read opens read-only.
     * Fails with the reason when the file cannot be opened, is not this system's database, or
     * has beside it the write-ahead log of another file it replaced that a process still holds;
     * the service is then closed.
     */
    Result<void> open(const QString &path, const SqliteOpenOptions &options);
    /** Closes the database; calls fail until the next open. */
    void close();
    bool isOpen() const;
    /** True when the last open created the schema and the demo data. */
    bool createdOnOpen() const;
    /** Warnings of the last open for the person running the host: the settings file holds
        the parameter key and others may read it. A new database file, and a settings file
        the key is written into, are made readable by their owner only. */
    QStringList openNotices() const;
    QString path() const;
    /** True when the file could only be opened for reading (a read-only share, or no right to
        write it): every reading call is answered, every writing one refused with a message. */
    bool isReadOnly() const;
    /** What a user of a read-only database is told when the window opens. */
    QString readOnlyNotice() const;

    /** The users of the database, by number. */
    QList<SqliteUser> users() const;
    /** True when `userId` is an active user of the database (the host checks its --user with
        this); a user switched off cannot log in. */
    bool hasUser(int userId) const;
    /** An account set the user may edit, with the most rights, first by code (else one they
        may see; 0 when none). The host selects it in the window at start. */
    int defaultAccountSet(int userId) const;

    /** The open connection, for benchmarks and tools that run SQL beside the service; business
        code goes through Call. Null when closed. */
    sqlite3 *nativeHandle() const;

    /** Answers one business method; negative with `message` on refusal or failure. */
    int Call(const QString &method, const QString &params, QVariant &result,
             QString &message) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
