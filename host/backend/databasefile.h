#pragma once

// What a database file is on its file system, and whether the journal files beside it were
// written for it: a backup moved over the live file must never get the old file's
// write-ahead log replayed onto it.

#include "platform/core/result.h"

#include <QString>

#include <optional>

/** A file as its file system knows it (device and inode): a file moved over a path, or
    created anew there, has another identity than the one opened before. */
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity &) const = default;

    /** The identity of the file at `path`; nothing when there is none. */
    static std::optional<FileIdentity> of(const QString &path);
};

namespace DatabaseJournal {

/** The file beside a database naming the file its write-ahead log and wal-index belong to. */
QString ownerFile(const QString &databasePath);

/**
 * Makes sure SQLite reads no write-ahead log ("-wal") or wal-index ("-shm") beside the
 * database that was written for another file at that path (a backup moved or copied over it
 * while desktops had the old one open, or after one of them ended without closing it). Such
 * journal files that no process holds open any more are renamed aside ("-wal.replaced-…") and
 * the result says so; while a process still holds them, the open is refused with a plain
 * message, and nothing is changed. A database without such files, or without a record of
 * their file (as an earlier build left it), passes with an empty text.
 */
Result<QString> settle(const QString &databasePath);

/** Records that the journal files beside the database belong to the file there now (written
    only when the record says otherwise; the record is its owner's alone). False when it cannot
    be written (a read-only folder). */
bool claim(const QString &databasePath);

} // namespace DatabaseJournal
