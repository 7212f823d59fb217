#pragma once

#include <QDate>
#include <QString>

#include <optional>

class SqliteDb;

/** Version of the database layout this program writes and reads. */
constexpr int SchemaVersion = 9;

/** Creates every table, trigger and index, inside the caller's transaction. */
bool createSchema(SqliteDb &db);
/** Brings a database of an earlier version (1 up to SchemaVersion - 1) to this one, inside the
    caller's transaction; the list indexes are made afterwards by ensureListIndexes. */
bool upgradeSchema(SqliteDb &db, int from);
/** Makes the indexes the lists read (a database made by an earlier build gets them on its
    first open), inside the caller's transaction. */
bool ensureListIndexes(SqliteDb &db);
/** Whether the indexes the lists read are the ones ensureListIndexes makes, so that an open
    needs no write; nothing when the database could not tell (the error is recorded). */
std::optional<bool> listIndexesInPlace(SqliteDb &db);

/** What the demo data set is made from. */
struct DemoOptions
{
    int records = 200;       // virtual NAV records, and as many external trades
    QDate today;             // the newest quote and confirmation day
    QString paramKey;        // key of the parameters enciphered with method 2
    bool valueChecks = true; // the plausibility checks on, and records that break them
};

/** The only user of a new database without the demo data: user 1 "admin", an administrator
    (role admin), inside the caller's transaction. */
bool createFirstAdministrator(SqliteDb &db);

/** Fills a fresh schema with the deterministic demo data set, inside the caller's
    transaction. */
bool createDemoData(SqliteDb &db, const DemoOptions &demo);
