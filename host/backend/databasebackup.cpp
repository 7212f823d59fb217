/*
 * Copies a live SQLite database to a file, judges whether a file is a usable copy, and writes such
 * a copy back over the database. Backup and restore both move the pages with copyPages and both
 * rely on checkDatabase, which checkBackup turns into a strict yes or no. A backup goes to a side
 * file that is renamed onto the target after its check; a restore checks the backup first and then
 * writes into the database file through SQLite. Failures travel as Result values, and Connection
 * objects close their handles when the function ends.
 */
#include "databasebackup.h"

#include "schema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Limits two waits: SQLite's own wait for a lock inside one call, and the retry loop that
// copyPages runs around its steps.
constexpr int BusyMSecs = 10000;
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString sqliteError(sqlite3 *db)
{
    // The handle is null when SQLite could not allocate a connection. Otherwise the text describes
    // the latest failed call, so it must be read before the connection is used again.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

/** The first column of the first `limit` rows of `sql`; false on an error. */
bool queryTexts(sqlite3 *db, const char *sql, QStringList &out, int limit = 1)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc = SQLITE_ROW;
    // The size is tested before stepping, so reaching the limit leaves rc at SQLITE_ROW, which
    // counts as success below. With limit 1 and one matching row the loop steps once; with no
    // match the first step gives SQLITE_DONE and out stays empty.
    while (out.size() < limit && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

/** A connection that closes itself. */
struct Connection
{
    sqlite3 *db = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { sqlite3_close(db); }

    Result<void> open(const QString &path, int flags)
    {
        // SQLite usually hands back a handle even when opening fails. It carries the error text
        // and still has to be closed, so db must be closed and reset before a second call.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK
            || sqlite3_busy_timeout(db, BusyMSecs) != SQLITE_OK) {
            return Result<void>::failure(
                QStringLiteral("无法打开数据库 %1：%2").arg(path, sqliteError(db)));
        }
        return success();
    }
};

/** Copies every page of `from` into `to` within one read transaction of `from`, waiting while
    another connection holds the lock `to` needs. */
Result<void> copyPages(sqlite3 *from, sqlite3 *to)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return Result<void>::failure(QStringLiteral("无法复制数据库：%1").arg(sqliteError(to)));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyMSecs);
    int rc = SQLITE_OK;
    for (;;) {
        // -1 asks for all remaining pages in one step. The deadline is looked at only after a
        // step, so at least one attempt is made.
        rc = sqlite3_backup_step(backup, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() > giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Needed after a failure too: it frees the backup object and rolls back an unfinished write to
    // the target.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        return Result<void>::failure(
            QStringLiteral("无法复制数据库：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
    return success();
}

/** A new empty file at `path` (replacing one there) that only its owner may read. */
Result<void> createPrivateFile(const QString &path)
{
    QFile::remove(path);
    QFile file(path);
    // NewOnly refuses an existing file, hence the removal above. The permissions apply from
    // creation on, so the file is never readable by others, even briefly; setPermissions then
    // restores bits the umask may have taken away.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly)
        || !file.setPermissions(OwnerOnly)) {
        return Result<void>::failure(
            QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
    }
    return success();
}

/** A copy of the database at `database` in the single file `target` (replaced), unchecked. */
Result<void> copyToFile(const QString &database, const QString &target)
{
    if (!QFileInfo::exists(database))
        return Result<void>::failure(QStringLiteral("数据库 %1 不存在").arg(database));
    Connection from;
    Connection to;
    // A database this user may only read (a read-only share) is copied all the same.
    Result<void> done = from.open(database, SQLITE_OPEN_READWRITE);
    if (!done) {
        sqlite3_close(from.db);
        from.db = nullptr;
        done = from.open(database, SQLITE_OPEN_READONLY);
    }
    // The target is replaced only once the source is open, so a source that cannot be opened
    // leaves an old target in place. SQLite accepts the empty file as an empty database.
    if (done)
        done = createPrivateFile(target);
    if (done)
        done = to.open(target, SQLITE_OPEN_READWRITE);
    // The copy takes over write-ahead logging from a source that uses it, which is why the journal
    // mode is changed afterwards.
    if (done)
        done = copyPages(from.db, to.db);
    // The copy stands alone: no write-ahead log beside it.
    if (done
        && sqlite3_exec(to.db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr)
               != SQLITE_OK)
        done = Result<void>::failure(
            QStringLiteral("无法写入 %1：%2").arg(target, sqliteError(to.db)));
    return done;
}

} // namespace

QString DatabaseCheck::describe() const
{
    QStringList lines;
    lines << QStringLiteral("integrity check: %1").arg(integrity);
    lines << QStringLiteral("schema version: %1").arg(schemaVersion);
    lines << LogChain::describe(log);
    return lines.join(u'\n');
}

// A damaged file can come back as a successful Result whose integrity text is not "ok", so callers
// must look at the findings as well as at failure.
Result<DatabaseCheck> checkDatabase(sqlite3 *db)
{
    DatabaseCheck check;
    QStringList version;
    const bool read
        = queryTexts(db, "SELECT vc_value FROM meta WHERE vc_key = 'schema_version'", version);
    // Tells damage apart from a foreign file: a database without a meta table fails with another
    // code and gets the message below.
    if (!read && sqlite3_errcode(db) == SQLITE_CORRUPT) {
        return Result<DatabaseCheck>::failure(
            QStringLiteral("数据库已损坏（%1）").arg(sqliteError(db)));
    }
    if (!read || version.isEmpty()) {
        const QString why = read ? QStringLiteral("没有版本记录") : sqliteError(db);
        return Result<DatabaseCheck>::failure(QStringLiteral("不是本系统的数据库（%1）").arg(why));
    }
    // Text that is not a number becomes 0, which checkBackup rejects as below 1.
    check.schemaVersion = version.first().toInt();
    QStringList problems;
    // A sound database yields the single row "ok"; otherwise up to ten problems are kept. If the
    // check itself fails, the error text takes their place, so the result cannot read "ok".
    if (!queryTexts(db, "PRAGMA integrity_check", problems, 10) || problems.isEmpty()) {
        problems = QStringList{sqliteError(db)};
    }
    check.integrity = problems.join(QStringLiteral("; "));
    if (check.integrity != QLatin1String("ok"))
        return check; // the log of a damaged file is not read
    // The chain exists from version 5 on; an older copy gets it when it is next opened.
    if (check.schemaVersion >= 5) {
        Result<LogChain::Report> walked = LogChain::verifySqlite(db);
        if (!walked)
            return Result<DatabaseCheck>::failure(walked.error());
        check.log = walked.value();
    }
    return check;
}

Result<DatabaseCheck> checkBackup(const QString &backup)
{
    if (!QFileInfo(backup).isFile())
        return Result<DatabaseCheck>::failure(QStringLiteral("备份文件 %1 不存在").arg(backup));
    Connection copy;
    if (Result<void> opened = copy.open(backup, SQLITE_OPEN_READONLY); !opened)
        return Result<DatabaseCheck>::failure(opened.error());
    Result<DatabaseCheck> checked = checkDatabase(copy.db);
    if (!checked) {
        return Result<DatabaseCheck>::failure(
            QStringLiteral("%1 不能作为本系统数据库的备份：%2").arg(backup, checked.error()));
    }
    const DatabaseCheck &check = checked.value();
    if (check.schemaVersion < 1 || check.schemaVersion > SchemaVersion) {
        return Result<DatabaseCheck>::failure(
            QStringLiteral("备份 %1 的版本 %2 与程序不符（本程序读取 1 至 %3）")
                .arg(backup)
                .arg(check.schemaVersion)
                .arg(SchemaVersion));
    }
    if (check.integrity != QLatin1String("ok")) {
        return Result<DatabaseCheck>::failure(
            QStringLiteral("备份 %1 已损坏：%2").arg(backup, check.integrity));
    }
    if (!check.log.intact) {
        return Result<DatabaseCheck>::failure(QStringLiteral("备份 %1 的操作日志与其哈希链不符：%2")
                                                  .arg(backup, LogChain::describe(check.log)));
    }
    return checked;
}

Result<DatabaseCheck> backupDatabase(const QString &database, const QString &target)
{
    // Lies in the target's folder, so the rename below stays within one file system and can
    // replace the target in one step.
    const QString part = target + QStringLiteral(".part");
    if (Result<void> copied = copyToFile(database, part); !copied) {
        QFile::remove(part);
        return Result<DatabaseCheck>::failure(copied.error());
    }
    Result<DatabaseCheck> checked = checkBackup(part);
    if (!checked) {
        QFile::remove(part);
        return checked;
    }
    std::error_code error;
    // Both helpers have closed their connections by now, so nothing here still has the side file
    // open.
    std::filesystem::rename(QFile::encodeName(part).constData(),
                            QFile::encodeName(target).constData(), error);
    if (error) {
        QFile::remove(part);
        return Result<DatabaseCheck>::failure(
            QStringLiteral("无法写入 %1：%2").arg(target, QString::fromStdString(error.message())));
    }
    return checked;
}

Result<DatabaseCheck> restoreDatabase(const QString &backup, const QString &database,
                                      const QString &keptAs)
{
    if (Result<DatabaseCheck> usable = checkBackup(backup); !usable)
        return usable;
    const bool existed = QFileInfo::exists(database);
    if (existed && !keptAs.isEmpty()) {
        // Runs before the database is touched, so a failure here ends the restore with the
        // database as it was.
        if (Result<void> kept = copyToFile(database, keptAs); !kept) {
            QFile::remove(keptAs);
            return Result<DatabaseCheck>::failure(
                QStringLiteral("没有恢复：无法保留现有数据库（%1）").arg(kept.error()));
        }
    }
    // Only for a missing database: createPrivateFile deletes what is at the path, and programs
    // holding an existing file open would be left on the deleted one.
    if (!existed) {
        if (Result<void> made = createPrivateFile(database); !made)
            return Result<DatabaseCheck>::failure(made.error());
    }
    Connection from;
    Connection to;
    Result<void> done = from.open(backup, SQLITE_OPEN_READONLY);
    if (done)
        done = to.open(database, SQLITE_OPEN_READWRITE);
    if (done)
        done = copyPages(from.db, to.db);
    if (!done)
        return Result<DatabaseCheck>::failure(QStringLiteral("没有恢复：%1").arg(done.error()));
    // Checks what was actually written, on the connection that wrote it. The restore is already
    // committed, so a failure here does not undo it.
    return checkDatabase(to.db);
}
