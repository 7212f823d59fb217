#pragma once

#include "platform/core/result.h"

#include <QString>
#include <QStringList>

/** What the host is started with. */
struct HostOptions
{
    /** The business database; empty: tavrel.db in the user's data folder. */
    QString databaseFile;
    /** A PostgreSQL server's business database (libpq connection string or URI) used instead of
        the file; the login role is the user. */
    QString serverConninfo;
    /** The shared settings file; empty: tavrel.ini beside the default database. */
    QString iniFile;
    /** The user to log in; 0: the demo maker, or the demo checker with `checker`. */
    int userId = 0;
    bool checker = false;
    /** Records the demo data set creates on a first run. */
    int demoRows = 200;
    /** A new demo database has the plausibility checks on. */
    bool demoValueChecks = true;
    /** --demo-rows was given (it only matters for a database that does not exist yet). */
    bool demoRowsGiven = false;
    /** False: a database file that does not exist is refused instead of created. The command
        line sets it for a --db file (only --init-db creates one there); a missing default
        database is still created with the demo data. */
    bool createMissingDatabase = true;
    /** When set, the window is drawn into this image file and the host ends. */
    QString screenshotFile;
    QString triggerCaption; // an action chosen before the screenshot; its dialog is grabbed
    /** Files dropped onto the list in front before the screenshot; the dialog they open is
        grabbed. */
    QStringList dropFiles;
    /** At start the host selects the user's first account set with the window's message
        (0x63A); without it the window opens on the account sets the user left it with or
        saved as defaults. */
    bool selectAccountSet = false;
    /** The navigation leaf of this caption is selected once the window is shown. */
    QString leafCaption;
    /** The module library; empty: pzTavrel beside the program. */
    QString moduleFile;

    /** The administrative command given (the name of its option: "help", "init-db", ...; see
        hostCommands()), which shows no window; empty: the window is shown. */
    QString command;
    /** The command option's value (the FILE of a command taking one). */
    QString commandValue;
    /** The arguments after the options, for a command that names them. */
    QStringList commandArguments;
    /** --out: the file a report command writes (.xlsx). */
    QString outFile;
    /** --account-sets: the account sets a report covers (comma-separated; empty: all the user
        sees). */
    QString accountSets;
    /** --no-demo: with --init-db a new database holds no demo data, only the first
        administrator (user 1 "admin"). */
    bool noDemo = false;
    /** --maintenance: the window shown is the system maintenance window (administrators). */
    bool maintenance = false;
    /** --preview-reference: with --maintenance, the reference workbook previewed once the
        window is shown. */
    QString previewReference;
};

/** Reads the command line (the program name first); the error names a bad or unknown option.
    Needs no application object, so that a command showing no window can be told before one
    is made. */
Result<HostOptions> parseHostOptions(const QStringList &arguments);

/** The text of --help: every option and command. Needs the application object. */
QString hostHelpText();

/** The database file the options name, or the default one in the user's data folder. */
QString hostDatabaseFile(const HostOptions &options);
/** The settings file the options name, or tavrel.ini beside the database file. */
QString hostIniFile(const HostOptions &options);
