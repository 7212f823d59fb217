#pragma once

// Copies of the embedded database taken while desktops work on it, their check, and putting
// one back in place of the database.

#include "logchain.h"
#include "platform/core/result.h"

#include <QString>

struct sqlite3;

/** What the check of a database found. */
struct DatabaseCheck
{
    /** SQLite's integrity check: "ok", or the problems it lists (the first ones). */
    QString integrity;
    int schemaVersion = 0;
    LogChain::Report log;
    /** The pages are whole and the log matches its chain. */
    bool ok() const { return integrity == QLatin1String("ok") && log.intact; }
    /** The findings in a few lines for the person who asked. */
    QString describe() const;
};

/** Checks an open database of this system: the integrity of its pages, its schema version
    (1 up to this program's) and its log's chain. Fails when it is no database of this system
    or cannot be read. */
Result<DatabaseCheck> checkDatabase(sqlite3 *db);

/**
 * Writes a consistent copy of the database at `database` to `target` while other processes
 * go on changing it: SQLite's backup API copies every page within one read transaction, so the
 * copy holds every change committed before it began and none after. The copy is written beside
 * the target first, checked (checkDatabase), made its owner's alone and then moved into place;
 * a target that exists is replaced only by a copy that passed. Answers the copy's check.
 */
Result<DatabaseCheck> backupDatabase(const QString &database, const QString &target);

/** Checks a file as a copy of a database of this system that can be put back: it opens, its
    pages are whole, its schema version is one this program reads, and its log matches its
    chain. Fails with the reason otherwise. */
Result<DatabaseCheck> checkBackup(const QString &backup);

/**
 * Puts the copy `backup` back as the database at `database` after checkBackup passed: through
 * SQLite (under its write lock, so that desktops holding the database read the restored one on
 * their next call). The database as it was is first copied to `keptAs` when it exists (empty:
 * not kept). An older schema is brought up to date by the next open.
 */
Result<DatabaseCheck> restoreDatabase(const QString &backup, const QString &database,
                                      const QString &keptAs);
