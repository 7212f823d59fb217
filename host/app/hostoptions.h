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
    /** With the server: apply the schema's migrations, create the desktop roles and, on an
        empty database, the demo data, then end. */
    bool initDb = false;
    /** The shared settings file; empty: tavrel.ini beside the default database. */
    QString iniFile;
    /** The user to log in; 0: the demo maker, or the demo checker with `checker`. */
    int userId = 0;
    bool checker = false;
    /** Records the demo data set creates on a first run. */
    int demoRows = 200;
    /** --demo-rows was given (it only matters for a database that does not exist yet). */
    bool demoRowsGiven = false;
    /** When set, the window is drawn into this image file and the host ends. */
    QString screenshotFile;
    QString triggerCaption; // an action chosen before the screenshot; its dialog is grabbed
    /** The navigation leaf of this caption is selected once the window is shown. */
    QString leafCaption;
    /** The module library; empty: pzTavrel beside the program. */
    QString moduleFile;
    /** --help was given: `helpText` is to be shown and nothing started. */
    bool showHelp = false;
    QString helpText;
};

/** Reads the command line (the program name first); the error names a bad or unknown option. */
Result<HostOptions> parseHostOptions(const QStringList &arguments);
