#pragma once

// The throwaway PostgreSQL cluster of the tests (started by pgtestcluster.sh as a ctest
// fixture) and fresh business databases in it.

#include "host/pgservice/pgdatabase.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <atomic>
#include <unistd.h>

/** Where the cluster is: from TAVREL_PG_STATE (or the build's state file) as the cluster script
    wrote it. Not available when no server is installed. */
struct PgTestServer
{
    QString dir;      // socket folder and data folder's parent
    QString bindir;   // the server's programs (pg_ctl)
    QString conninfo; // the administrator's connection to database "postgres"

    static const PgTestServer &instance()
    {
        static const PgTestServer server = [] {
            QString path = qEnvironmentVariable("TAVREL_PG_STATE");
#ifdef TAVREL_PG_STATE_FILE
            if (path.isEmpty())
                path = QStringLiteral(TAVREL_PG_STATE_FILE);
#endif
            return fromStateFile(path);
        }();
        return server;
    }

    /** The cluster a state file of pgtestcluster.sh describes. */
    static PgTestServer fromStateFile(const QString &path)
    {
        PgTestServer s;
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return s;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            const QString key = QString::fromUtf8(line.left(eq));
            const QString value = QString::fromUtf8(line.mid(eq + 1));
            if (key == QLatin1String("dir"))
                s.dir = value;
            else if (key == QLatin1String("bindir"))
                s.bindir = value;
            else if (key == QLatin1String("conninfo"))
                s.conninfo = value;
        }
        return s;
    }

    bool available() const
    {
        return !conninfo.isEmpty();
    }

    /** The connection string for a database as a role. */
    QString conninfoFor(const QString &database, const QString &role = QStringLiteral("postgres"),
                        const QString &options = {}) const
    {
        QString c = QStringLiteral("host=%1 port=5432 dbname=%2 user=%3 connect_timeout=10")
                        .arg(dir, database, role);
        if (!options.isEmpty())
            c += QStringLiteral(" options='%1'").arg(options);
        return c;
    }

    /** Runs SQL as the administrator on database "postgres"; false with a warning on an error. */
    bool admin(const QString &sql) const
    {
        return adminOn(QStringLiteral("postgres"), sql);
    }

    bool adminOn(const QString &database, const QString &sql) const
    {
        return query(database, sql, nullptr);
    }

    /** The first value of an administrator's query on `database`; empty on none or an error. */
    QString valueOn(const QString &database, const QString &sql) const
    {
        QString value;
        query(database, sql, &value);
        return value;
    }

    bool query(const QString &database, const QString &sql, QString *firstValue) const
    {
        PGconn *conn = PQconnectdb(conninfoFor(database).toUtf8().constData());
        bool ok = PQstatus(conn) == CONNECTION_OK;
        if (ok) {
            PGresult *res = PQexec(conn, sql.toUtf8().constData());
            ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
            if (!ok)
                qWarning("%s: %s", qPrintable(sql), PQresultErrorMessage(res));
            else if (firstValue && PQntuples(res) > 0)
                *firstValue = QString::fromUtf8(PQgetvalue(res, 0, 0));
            PQclear(res);
        } else {
            qWarning("%s", PQerrorMessage(conn));
        }
        PQfinish(conn);
        return ok;
    }

    /** A database name no other test process uses. */
    static QString newDatabaseName(const char *prefix)
    {
        static std::atomic<int> counter{0};
        return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(getpid()).arg(++counter);
    }

    /** Creates an empty database and brings it to the newest schema with `options`. */
    bool createDatabase(const QString &name, const PgInitOptions &options,
                        PgInitReport *report = nullptr) const
    {
        if (!admin(QStringLiteral("CREATE DATABASE %1").arg(name)))
            return false;
        QString error;
        if (const Result<void> ready = initPgDatabase(conninfoFor(name), options, report); !ready) {
            qWarning("init failed: %s", qPrintable(ready.error()));
            return false;
        }
        return true;
    }

    bool dropDatabase(const QString &name) const
    {
        return admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
};
