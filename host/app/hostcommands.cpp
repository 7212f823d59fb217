#include "hostcommands.h"

#include "host/backend/schema.h"
#include "host/backend/sqlitebusinessservice.h"
#ifdef TAVREL_WITH_PGSERVICE
#include "host/pgservice/pgdatabase.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace {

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
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return version;
}

int initDatabase(const HostOptions &options)
{
    if (!options.serverConninfo.isEmpty()) {
#ifdef TAVREL_WITH_PGSERVICE
        PgInitOptions init;
        init.demoRows = options.demoRows;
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
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        printError(QStringLiteral("Cannot create the folder of %1.").arg(file));
        return 1;
    }
    const bool existed = QFileInfo::exists(file);
    const int before = existed ? storedSchemaVersion(file) : 0;
    SqliteOpenOptions open;
    open.demoRows = options.demoRows;
    open.iniFile = hostIniFile(options);
    SqliteBusinessService service;
    if (const Result<void> opened = service.open(file, open); !opened) {
        printError(opened.error());
        return 1;
    }
    for (const QString &notice : service.openNotices())
        printError(notice);
    const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    if (service.createdOnOpen()) {
        printLine(QStringLiteral("%1: schema version %2, demo data created (%3 records)")
                      .arg(shown)
                      .arg(SchemaVersion)
                      .arg(options.demoRows));
    } else {
        printLine(QStringLiteral("%1: schema version %2 (was %3)")
                      .arg(shown)
                      .arg(SchemaVersion)
                      .arg(before));
    }
    return 0;
}

} // namespace

const QList<HostCommand> &hostCommands()
{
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
    };
    return commands;
}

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
    const HostCommand *command = findHostCommand(options.command);
    if (!command) {
        printError(QStringLiteral("No command --%1.").arg(options.command));
        return 2;
    }
    return command->run(options);
}
