/*
 * Holds the table of the host's one-shot commands and runs the one named in the options.
 * runHostCommand looks the name up and returns the handler's result as the exit code: 0 when done,
 * 1 for a failure or a finding, 2 for a command that is unknown, lacks a needed option or does not
 * work with --server. Handlers that serve both databases branch on serverConninfo, with the
 * embedded file as the default. The handlers that need an existing embedded database open it
 * through openExisting, so a mistyped path is reported and not turned into a new database.
 */
#include "hostcommands.h"

#include "dutiesreport.h"
#include "host/backend/databasebackup.h"
#include "host/backend/logchain.h"
#include "host/backend/schema.h"
#include "host/backend/sqlitebusinessservice.h"
#include "referenceload.h"
#include "referenceworkbook.h"
#ifdef TAVREL_WITH_PGSERVICE
#include "host/pgservice/pgbusinessservice.h"
#include "host/pgservice/pgdatabase.h"
#endif
#include "platform/core/business.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

// Failures, findings and notices go to stderr and results to stdout, so a caller can redirect them
// apart.
void printError(const QString &why)
{
    std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(why));
}

void printLine(const QString &line)
{
    std::printf("tavrel-host: %s\n", qPrintable(line));
}

int showHelp(const HostOptions &)
{
    std::fputs(qPrintable(hostHelpText()), stdout);
    return 0;
}

/** The schema version kept in an embedded database file; 0 when it has none (or is no
    database of this system). */
int storedSchemaVersion(const QString &path)
{
    // Opened read-only, so asking for the version neither creates nor upgrades the file. A failure
    // at any step leaves the 0.
    sqlite3 *db = nullptr;
    int version = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT vc_value FROM meta WHERE vc_key = 'schema_version'", -1,
                               &stmt, nullptr)
                == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        sqlite3_finalize(stmt);
    }
    // Closed after a failed open too, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return version;
}

int initDatabase(const HostOptions &options)
{
    // Without the client library this branch still ends the command, so --server can't fall
    // through and create an embedded file instead.
    if (!options.serverConninfo.isEmpty()) {
#ifdef TAVREL_WITH_PGSERVICE
        PgInitOptions init;
        init.demoRows = options.demoRows;
        init.firstAdministratorOnly = options.noDemo;
        init.iniFile = options.iniFile;
        PgInitReport report;
        if (const Result<void> ready = initPgDatabase(options.serverConninfo, init, &report);
            !ready) {
            printError(ready.error());
            return 1;
        }
        printLine(QStringLiteral("schema version %1 (was %2)%3")
                      .arg(report.versionAfter)
                      .arg(report.versionBefore)
                      .arg(report.demoCreated ? QStringLiteral(", demo data and desktop roles "
                                                               "created")
                                              : QString()));
        return 0;
#else
        printError(QStringLiteral("This host was built without the PostgreSQL client library."));
        return 1;
#endif
    }
    const QString file = hostDatabaseFile(options);
    // Creates missing parent folders as well; a folder that is already there counts as success.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        printError(QStringLiteral("Cannot create the folder of %1.").arg(file));
        return 1;
    }
    // Both must be read before the open below, which creates a missing file and upgrades an old
    // one; afterwards the earlier version could no longer be told.
    const bool existed = QFileInfo::exists(file);
    const int before = existed ? storedSchemaVersion(file) : 0;
    SqliteOpenOptions open;
    open.demoRows = options.demoRows;
    open.demoData = !options.noDemo;
    open.iniFile = hostIniFile(options);
    SqliteBusinessService service;
    if (const Result<void> opened = service.open(file, open); !opened) {
        printError(opened.error());
        return 1;
    }
    // Notices go to stderr but do not change the exit code: the database did open.
    for (const QString &notice : service.openNotices())
        printError(notice);
    const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    if (service.createdOnOpen() && options.noDemo) {
        printLine(QStringLiteral("%1: schema version %2, no demo data; administrator: user 1 "
                                 "(admin)")
                      .arg(shown)
                      .arg(SchemaVersion));
    } else if (service.createdOnOpen()) {
        printLine(QStringLiteral("%1: schema version %2, demo data created (%3 records)")
                      .arg(shown)
                      .arg(SchemaVersion)
                      .arg(options.demoRows));
    } else {
        // An existing file at version 5, opened by a program at version 7, would read "schema
        // version 7 (was 5)"; equal numbers mean there was nothing to upgrade.
        printLine(QStringLiteral("%1: schema version %2 (was %3)")
                      .arg(shown)
                      .arg(SchemaVersion)
                      .arg(before));
    }
    return 0;
}

/** The embedded database the options name, as it is shown to the person running the host. */
QString shownFile(const QString &file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

/** Opens the embedded database the options name, which must exist (an older layout is brought
    up to date, as any open does). */
Result<void> openExisting(const HostOptions &options, SqliteBusinessService &service)
{
    // Checking first gives a message that names the file. createIfMissing is off as well, so the
    // open is not asked to make a database if the file vanishes in between.
    const QString file = hostDatabaseFile(options);
    if (!QFileInfo::exists(file)) {
        return Result<void>::failure(
            QStringLiteral("The database %1 does not exist.").arg(shownFile(file)));
    }
    SqliteOpenOptions open;
    open.createIfMissing = false;
    open.iniFile = hostIniFile(options);
    return service.open(file, open);
}

/** Refuses a command that works on the embedded database only when --server is given. */
bool refusedOnServer(const HostOptions &options, const QString &instead)
{
    // True means the refusal has been printed and the caller should end with 2; `instead`
    // completes the sentence with what to use for a server.
    if (options.serverConninfo.isEmpty())
        return false;
    printError(QStringLiteral("--%1 works on the embedded database (--db); %2")
                   .arg(options.command, instead));
    return true;
}

int printChain(const Result<LogChain::Report> &walked)
{
    // Two different failures both end with 1: the walk could not be done, or it was done and the
    // chain is not intact. The second prints the chain's description as an error.
    if (!walked) {
        printError(walked.error());
        return 1;
    }
    const QString line = LogChain::describe(walked.value());
    if (!walked.value().intact) {
        printError(line);
        return 1;
    }
    printLine(line);
    return 0;
}

int verifyLog(const HostOptions &options)
{
    if (!options.serverConninfo.isEmpty()) {
#ifdef TAVREL_WITH_PGSERVICE
        return printChain(verifyPgLogChain(options.serverConninfo));
#else
        printError(QStringLiteral("This host was built without the PostgreSQL client library."));
        return 1;
#endif
    }
    // Opening through the service brings an older layout up to date before the walk, so on the
    // embedded database this command may write to the file.
    SqliteBusinessService service;
    if (const Result<void> opened = openExisting(options, service); !opened) {
        printError(opened.error());
        return 1;
    }
    return printChain(LogChain::verifySqlite(service.nativeHandle()));
}

int printCheck(const Result<DatabaseCheck> &checked)
{
    if (!checked) {
        printError(checked.error());
        return 1;
    }
    // Split so that each line carries the program's prefix. One finding sends the whole
    // description to stderr, its good lines included.
    for (const QString &line : checked.value().describe().split(u'\n'))
        checked.value().ok() ? printLine(line) : printError(line);
    return checked.value().ok() ? 0 : 1;
}

int checkCommand(const HostOptions &options)
{
    if (!options.serverConninfo.isEmpty())
        return verifyLog(options); // the server keeps its own pages whole
    SqliteBusinessService service;
    if (const Result<void> opened = openExisting(options, service); !opened) {
        printError(opened.error());
        return 1;
    }
    // The check runs on the service's own connection, so `service` must stay open until it
    // returns.
    return printCheck(checkDatabase(service.nativeHandle()));
}

int backupCommand(const HostOptions &options)
{
    if (refusedOnServer(options, QStringLiteral("back a server up with pg_dump (see the README).")))
        return 2;
    const QString file = hostDatabaseFile(options);
    // The paths go straight to the backup, without opening the service, so this command does not
    // ask for a schema upgrade of the source.
    const Result<DatabaseCheck> copied = backupDatabase(file, options.commandValue);
    // A copy that was made but has findings is still announced here, and printCheck then ends with
    // 1. When no copy was made, only the error is printed.
    if (copied)
        printLine(QStringLiteral("%1 copied to %2")
                      .arg(shownFile(file), shownFile(options.commandValue)));
    return printCheck(copied);
}

int restoreCommand(const HostOptions &options)
{
    if (refusedOnServer(options,
                        QStringLiteral("restore a server with pg_restore (see the README).")))
        return 2;
    const QString file = hostDatabaseFile(options);
    // The replaced database gets a dated name beside it: "t.db" becomes
    // "t.db.before-restore-20261221-093015". The name stays empty when there is no database to
    // keep, which also suppresses the line about it below.
    const QString kept
        = QFileInfo::exists(file)
              ? file + QStringLiteral(".before-restore-")
                    + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
              : QString();
    const Result<DatabaseCheck> restored = restoreDatabase(options.commandValue, file, kept);
    // Only a failed restore stops here. After a completed one, the exit code comes from reopening
    // and checking the database in its new place.
    if (!restored) {
        printError(restored.error());
        return 1;
    }
    printLine(QStringLiteral("%1 restored from %2")
                  .arg(shownFile(file), shownFile(options.commandValue)));
    if (!kept.isEmpty())
        printLine(QStringLiteral("the database as it was is kept at %1").arg(shownFile(kept)));
    // Brought to this program's schema now rather than by the first desktop.
    SqliteBusinessService service;
    // The copy is already in place by now: a failure here ends with 1 but does not undo the
    // restore, and the kept file remains for going back.
    if (const Result<void> opened = openExisting(options, service); !opened) {
        printError(opened.error());
        return 1;
    }
    return printCheck(checkDatabase(service.nativeHandle()));
}

/** The business service a command acts through: the server's with --server, else the
    embedded database's, logged in as `user`. */
class CommandService
{
public:
    /** The service, or null once the failure is printed. */
    IBusinessService *open(const HostOptions &options, int user)
    {
        // With --server the `user` argument plays no part; the connection string alone decides how
        // the session is opened.
        if (!options.serverConninfo.isEmpty()) {
#ifdef TAVREL_WITH_PGSERVICE
            if (const Result<void> opened = m_server.open(options.serverConninfo); !opened) {
                printError(opened.error());
                return nullptr;
            }
            return &m_server;
#else
            printError(
                QStringLiteral("This host was built without the PostgreSQL client library."));
            return nullptr;
#endif
        }
        if (const Result<void> opened = openExisting(options, m_embedded); !opened) {
            printError(opened.error());
            return nullptr;
        }
        // Checked before the user is set, so a refused id does not become the current user.
        if (!m_embedded.hasUser(user)) {
            printError(QStringLiteral("User %1 is not an active user of %2.")
                           .arg(user)
                           .arg(shownFile(hostDatabaseFile(options))));
            return nullptr;
        }
        SetCurrentUserID(user);
        // The pointer leads into this object: callers keep the CommandService alive as long as
        // they use the service and must not delete it.
        return &m_embedded;
    }

private:
    // Both services are members, but open() opens at most one of them, depending on --server.
    SqliteBusinessService m_embedded;
#ifdef TAVREL_WITH_PGSERVICE
    PgBusinessService m_server;
#endif
};

int sodReportCommand(const HostOptions &options)
{
    // The report holds the account sets its user sees: on the embedded database the user is
    // named, as a desktop logs in.
    const int user = options.checker ? SqliteDemo::CheckerUserId : options.userId;
    // --checker wins over --user, and 0 means that no user was named. This is a usage error (2),
    // found before any database is opened.
    if (options.serverConninfo.isEmpty() && user == 0) {
        printError(QStringLiteral("--sod-report on the embedded database needs --user ID: "
                                  "the report holds the account sets that user sees."));
        return 2;
    }
    CommandService opened;
    IBusinessService *service = opened.open(options, user);
    if (!service)
        return 1;
    // value() gives an empty text for a missing argument where indexing would be out of range.
    const Result<SodReport> report
        = readSodReport(*service, options.commandArguments.value(0),
                        options.commandArguments.value(1), options.accountSets);
    if (!report) {
        printError(report.error());
        return 1;
    }
    // Printed without the program's prefix, so the tab-separated columns can be pasted or piped as
    // they are.
    for (const QString &line : report.value().lines())
        std::printf("%s\n", qPrintable(line));
    // The workbook comes after the text, so if it can't be written the report is still on stdout,
    // though the command ends with 1.
    if (!options.outFile.isEmpty()) {
        if (const Result<void> written = writeSodReportXlsx(report.value(), options.outFile);
            !written) {
            printError(written.error());
            return 1;
        }
        printLine(QStringLiteral("report written to %1").arg(shownFile(options.outFile)));
    }
    return 0;
}

/** Reads a reference workbook and loads it through the service in one call, all or nothing:
    what was read, then the service's report or every row it refused. */
int loadReferenceCommand(const HostOptions &options)
{
    // The workbook is read before the service is opened, so an unreadable file ends the command
    // without touching the database.
    const Result<ReferenceWorkbook> book = readReferenceWorkbook(options.commandValue);
    if (!book) {
        printError(book.error());
        return 1;
    }
    for (const QString &sheet : book.value().sheets)
        printLine(QStringLiteral("read %1").arg(sheet));
    // Notes are printed as errors but do not stop the load.
    for (const QString &note : book.value().notes)
        printError(note);
    // On the embedded database the administrator is named (--user), user 1 by default.
    CommandService opened;
    // A user id of 0 means none was given, and user 1 takes its place; on the embedded database
    // that user must still be an active one.
    IBusinessService *service = opened.open(options, options.userId ? options.userId : 1);
    if (!service)
        return 1;
    const Result<QString> loaded = loadReference(*service, book.value().rows, false);
    if (!loaded) {
        printError(loaded.error());
        return 1;
    }
    for (const QString &line : loaded.value().split(u'\n'))
        printLine(line);
    return 0;
}

} // namespace

const QList<HostCommand> &hostCommands()
{
    // Built on the first call and kept until the program ends, which is what lets findHostCommand
    // hand out pointers into it. An entry's placeholders must fit its handler: those with FILE
    // read commandValue, while FROM and TO are read from commandArguments by position.
    static const QList<HostCommand> commands{
        {QStringLiteral("help"), {}, {}, QStringLiteral("Shows this help."), showHelp},
        {QStringLiteral("init-db"),
         {},
         {},
         QStringLiteral("Creates the database (with --db or the default file: a new one with the "
                        "demo data; with --server: the schema, the desktop roles and, when it is "
                        "empty, the demo data) or brings an existing one to the newest schema; "
                        "then ends."),
         initDatabase},
        {QStringLiteral("backup"),
         QStringLiteral("FILE"),
         {},
         QStringLiteral("Writes a consistent copy of the embedded database (--db or the default "
                        "file) to FILE while desktops go on working, checks it and ends."),
         backupCommand},
        {QStringLiteral("restore"),
         QStringLiteral("FILE"),
         {},
         QStringLiteral("Checks the copy FILE (integrity, schema version, the log's chain) and "
                        "puts it back as the embedded database, keeping the one it replaces "
                        "beside it; refuses a damaged or foreign file."),
         restoreCommand},
        {QStringLiteral("check"),
         {},
         {},
         QStringLiteral("Runs the integrity check of the embedded database and walks its "
                        "operation log's chain (with --server: the chain); exit 1 on a finding."),
         checkCommand},
        {QStringLiteral("verify-log"),
         {},
         {},
         QStringLiteral("Walks the operation log's hash chain (--db or --server): prints its "
                        "length and head hash, or the first entry that does not match (exit 1)."),
         verifyLog},
        {QStringLiteral("sod-report"),
         {},
         {QStringLiteral("FROM"), QStringLiteral("TO")},
         QStringLiteral("Segregation-of-duties report of the days FROM to TO (yyyy-MM-dd, both "
                        "included): every verified change with its makers and checker, and a "
                        "line for each change verified by one of its makers (--out FILE.xlsx, "
                        "--account-sets IDS; with --db, --user ID)."),
         sodReportCommand},
        {QStringLiteral("load-reference"),
         QStringLiteral("FILE"),
         {},
         QStringLiteral("Loads the reference data of the workbook FILE (.xlsx with a sheet per "
                        "kind, or a CSV file of one kind; docs/reference-template.xlsx) as an "
                        "administrator (with --db, --user ID, default 1): all or nothing, every "
                        "refused row listed (exit 1), else what was added and changed."),
         loadReferenceCommand},
    };
    return commands;
}

// Names match exactly and without the dashes: "backup" is found, "--backup" and "Backup" are not.
// An unknown name gives null, which callers must test for.
const HostCommand *findHostCommand(const QString &name)
{
    for (const HostCommand &command : hostCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

int runHostCommand(const HostOptions &options)
{
    // The handler gets the options unchanged and does its own checks of them; an unknown name ends
    // with 2 before any database is opened.
    const HostCommand *command = findHostCommand(options.command);
    if (!command) {
        printError(QStringLiteral("No command --%1.").arg(options.command));
        return 2;
    }
    return command->run(options);
}
