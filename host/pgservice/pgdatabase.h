#pragma once

#include "host/backend/logchain.h"
#include "platform/core/result.h"

#include <QDate>
#include <QString>

/** What the administration command sets up in a database. */
struct PgInitOptions
{
    /** Virtual NAV records (and as many external trades) of the demo data set, created when the
        database has no users yet; negative creates no demo data. */
    int demoRows = 200;
    /** The shared settings file holding "ParamKey2" of section "pzTavrel" (written there when
        missing), as for the embedded database. */
    QString iniFile;
    /** The day the demo's dates count back from; invalid means today. */
    QDate demoToday;
    /** With no demo data (demoRows negative or this set): a database without users gets the
        first administrator only, user 1 "admin" with the login role tavrel_u1. */
    bool firstAdministratorOnly = false;
    /** Applies the migrations up to this version only (0: all). */
    int upToVersion = 0;
};

/** What an initialisation did. */
struct PgInitReport
{
    int versionBefore = 0;
    int versionAfter = 0;
    bool demoCreated = false;
};

/** The newest schema version this program brings. */
int pgSchemaVersion();

/** The login role the administration command creates for a business user of the demo data. */
QString pgDesktopRole(int userId);

/**
 * Brings the database named by `conninfo` (an administrator's connection: it creates roles) to
 * the newest schema: creates the owner role "tavrel_owner" and the group role "tavrel_desktop",
 * the schema "tavrel", applies the numbered migrations not yet applied, in order and each in
 * the same transaction, and, on a database without users, the demo data set with a login role
 * per demo user (no password: the administrator sets how desktops authenticate). Upgrading keeps
 * the data. Everything or nothing is kept. Fails with the reason.
 */
Result<void> initPgDatabase(const QString &conninfo, const PgInitOptions &options,
                            PgInitReport *report = nullptr);

/** Walks the operation log's hash chain of the database named by `conninfo` (a role that may
    read the log: the administrator's, not a desktop's) in one snapshot. Fails only when the
    log cannot be read. */
Result<LogChain::Report> verifyPgLogChain(const QString &conninfo);
