/*
 * Gives a test a PostgreSQL database of its own and two ways into it, business calls and direct
 * SQL. open() has to succeed before either is used: it settles the parameter key, has PgTemplates
 * find or build the matching template, copies it and connects as administrator. After that call()
 * goes through desktop(), which keeps one service per user, while exec() and scalar() send their
 * SQL through run() on one administrator connection. The helpers that write grants, parameters and
 * records build on those two. disconnect() ends both kinds of connection; open() and the
 * destructor call it.
 */
#pragma once

// The fixture of the business-service tests over PostgreSQL: the same interface as the embedded
// service's fixture (backendfixture.h), so that one suite runs against both services. A fresh
// database per fixture, copied from a template made once per process for the same demo size
// and key; calls as a user go through that user's own login role; direct SQL runs as the
// administrator, with the two SQLite functions the suite's checks use.

#include "host/backend/paramencipher.h"
#include "host/backend/sqlitebusinessservice.h"
#include "host/pgservice/pgbusinessservice.h"
#include "host/pgservice/pgdatabase.h"
#include "host/tests/serviceanswer.h"
#include "pgtestserver.h"
#include "platform/core/inifile.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <map>
#include <memory>

/** SQL the suite writes for SQLite, as PostgreSQL reads it: ?N parameters become $N. */
inline QByteArray pgSql(const char *sql)
{
    static const QRegularExpression param(QStringLiteral("\\?(\\d+)"));
    // The digits are carried over, so "l_user = ?1 AND l_ztbh = ?2" becomes "l_user = $1 AND
    // l_ztbh = $2", ?10 becomes $10, and a number used twice still refers to one value.
    return QString::fromUtf8(sql).replace(param, QStringLiteral("$\\1")).toUtf8();
}

/** Templates of this process: one database per demo size and parameter key. */
class PgTemplates
{
public:
    static PgTemplates &instance()
    {
        static PgTemplates t;
        return t;
    }
    // Runs at process exit. open() calls PgTestServer::instance() before PgTemplates::instance(),
    // so the server object is built first and is still alive here.
    ~PgTemplates()
    {
        for (const auto &[key, name] : m_names)
            PgTestServer::instance().dropDatabase(name);
    }

    /** The template's name; empty when it cannot be made. */
    QString get(int demoRows, const QString &paramKey, const QString &iniFile)
    {
        // The settings file's path is not part of the key: the file matters just while the
        // template is built, and by then open() has put the same paramKey into it.
        const auto key = std::make_pair(demoRows, paramKey);
        const auto it = m_names.find(key);
        if (it != m_names.end())
            return it->second;
        const PgTestServer &server = PgTestServer::instance();
        const QString name = PgTestServer::newDatabaseName("tpl");
        PgInitOptions options;
        options.demoRows = demoRows;
        options.iniFile = iniFile;
        // A fixed day keeps the demo's dates the same whatever day the tests run.
        options.demoToday = QDate(2026, 12, 21);
        if (!server.createDatabase(name, options)
            || !server.adminOn(name, QString::fromUtf8(CompatSql)))
            return {};
        // Remembered after both steps succeeded, so a failed attempt is tried again under a new
        // name at the next request.
        m_names[key] = name;
        return name;
    }

private:
    // What the suite's checks call in SQLite: group_concat and quote.
    static constexpr const char CompatSql[] = R"sql(
CREATE SCHEMA sqlitecompat;
CREATE FUNCTION sqlitecompat.gc_step(acc text, v anyelement) RETURNS text LANGUAGE sql AS
$$ SELECT CASE WHEN v IS NULL THEN acc WHEN acc IS NULL THEN v::text ELSE acc || ',' || v::text
END $$;
CREATE AGGREGATE sqlitecompat.group_concat(anyelement) (SFUNC = sqlitecompat.gc_step,
    STYPE = text);
CREATE FUNCTION sqlitecompat.quote(v anyelement) RETURNS text LANGUAGE sql AS
$$ SELECT quote_nullable(v) $$;
)sql";
    std::map<std::pair<int, QString>, QString> m_names;
};

class ServiceFixture
{
public:
    /** What the suite asks of the embedded service object; here about the database. */
    struct ServiceState
    {
        bool created = false;
        bool open = false;
        bool createdOnOpen() const { return created; }
        bool isOpen() const { return open; }
        // Changes the flag alone; the connections stay until disconnect(), which the next open()
        // calls.
        void close() { open = false; }
    };

    QTemporaryDir dir;
    ServiceState service;
    QString database;

    ServiceFixture() = default;
    ~ServiceFixture()
    {
        // The fixture's own sessions end before its database is dropped.
        disconnect();
        if (!database.isEmpty())
            PgTestServer::instance().dropDatabase(database);
    }

    // The file lies in this fixture's temporary folder, so a key a test writes there does not
    // reach other fixtures.
    QString iniPath() const { return dir.filePath(QStringLiteral("host.ini")); }

    /** Creates the database with the demo data set of `demoRows` records; on a second open
        finds it and creates nothing. */
    bool open(int demoRows = 0)
    {
        const PgTestServer &server = PgTestServer::instance();
        if (!server.available())
            return false;
        disconnect();
        // A name is already set, so this is a later open: the initialisation runs on the existing
        // database, as the administration command would on an upgrade, and the report tells
        // whether demo data was made.
        if (!database.isEmpty()) {
            PgInitOptions options;
            options.demoRows = demoRows;
            options.iniFile = iniPath();
            PgInitReport report;
            QString error;
            if (const Result<void> ready
                = initPgDatabase(server.conninfoFor(database), options, &report);
                !ready) {
                qWarning("init failed: %s", qPrintable(ready.error()));
                return false;
            }
            service = {report.demoCreated, true};
            return connectOwner();
        }
        // A key the test has put into the file beforehand is kept and leads to a template of its
        // own. Otherwise one key, made once per process, is written, so that fixtures with the
        // same demo size share a template instead of each building one.
        QString key;
        ReadIniValue(iniPath(), QStringLiteral("pzTavrel"), QStringLiteral("ParamKey2"), key);
        if (key.isEmpty()) {
            static const QString processKey = newParamKey();
            key = processKey;
            WriteIniValue(iniPath(), QStringLiteral("pzTavrel"), QStringLiteral("ParamKey2"), key);
        }
        const QString tpl = PgTemplates::instance().get(demoRows, key, iniPath());
        if (tpl.isEmpty())
            return false;
        database = PgTestServer::newDatabaseName("t");
        // PostgreSQL refuses to copy a template that has other sessions connected, so no
        // connection to a template may be kept open.
        if (!server.admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(database, tpl)))
            return false;
        // The copy counts as created by this open, although the initialisation itself ran when the
        // template was built.
        service = {true, true};
        return connectOwner();
    }

    /** The service of a user's desktop, connected with that user's login role. */
    PgBusinessService *desktop(int user, QString *error = nullptr)
    {
        // A reference to the map's slot, so the assignments below store the service for later
        // calls. A service that is no longer open is replaced, and a failed open leaves the slot
        // empty for another try.
        auto &s = m_desktops[user];
        if (s && s->isOpen())
            return s.get();
        const PgTestServer &server = PgTestServer::instance();
        // Roles belong to the whole cluster and CREATE ROLE has no IF NOT EXISTS, so the block
        // looks first. It also swallows the duplicate errors, since another test process may
        // create the same role between the look and the creation.
        const QString role = pgDesktopRole(user);
        // A login role the database does not map to a user, for the calls of unknown users.
        server.admin(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE "
                                    "rolname = '%1') THEN CREATE ROLE %1 LOGIN IN ROLE "
                                    "tavrel_desktop; END IF; EXCEPTION WHEN duplicate_object OR "
                                    "unique_violation THEN NULL; END $$")
                         .arg(role));
        s = std::make_unique<PgBusinessService>();
        QString why;
        if (const Result<void> opened = s->open(server.conninfoFor(database, role)); !opened) {
            why = opened.error();
            if (error)
                *error = why;
            s.reset();
            return nullptr;
        }
        return s.get();
    }

    // A desktop that cannot be opened gives rc -1 with the reason as the message, so a refused
    // login reads like a failed call.
    Answer call(int user, const QString &method, const QString &params = {})
    {
        Answer a;
        PgBusinessService *s = desktop(user, &a.message);
        if (!s) {
            a.rc = -1;
            return a;
        }
        // Set anew for each call, because consecutive calls may be for different users.
        SetCurrentUserID(user);
        a.rc = s->Call(method, params, a.result, a.message);
        const QString text = a.result.toString();
        // Other results, such as plain values, are left unparsed: wellFormed and rows keep their
        // defaults.
        if (text.startsWith(QLatin1String("<xml")))
            a.wellFormed = readRows(text, a.rows);
        return a;
    }

    // True means the server accepted the statement; an UPDATE that matches no row counts as well.
    bool exec(const char *sql, const QStringList &values = {})
    {
        PGresult *res = run(sql, values);
        const bool ok
            = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
        if (!ok)
            qWarning("%s: %s", sql, PQresultErrorMessage(res));
        PQclear(res);
        return ok;
    }

    // Tells a null from no row: a null value comes back as "<null>", no row or an error as an
    // empty string.
    QString scalar(const char *sql, const QStringList &values = {})
    {
        PGresult *res = run(sql, values);
        QString text;
        if (PQresultStatus(res) != PGRES_TUPLES_OK)
            qWarning("%s: %s", sql, PQresultErrorMessage(res));
        else if (PQntuples(res) > 0)
            text = PQgetisnull(res, 0, 0) ? QStringLiteral("<null>")
                                          : QString::fromUtf8(PQgetvalue(res, 0, 0));
        PQclear(res);
        return text;
    }

    bool setVerification(bool on)
    {
        return exec("UPDATE sys_params SET vc_value = ?1 WHERE l_ztbh = 0 "
                    "AND vc_csdm = 'FHSZ_XNJZSJWHSFFH'",
                    {on ? QStringLiteral("1") : QStringLiteral("0")});
    }

    // Negative bits remove the row, while 0 keeps a row that grants nothing. Setting the same pair
    // twice, say 1001 and 101 with 15 and then 3, leaves one row with 3.
    bool setGrant(int user, int accountSet, int bits)
    {
        if (bits < 0) {
            return exec("DELETE FROM grants WHERE l_user = ?1 AND l_ztbh = ?2",
                        {QString::number(user), QString::number(accountSet)});
        }
        return exec("INSERT INTO grants (l_user, l_ztbh, l_grant) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (l_user, l_ztbh) DO UPDATE SET l_grant = excluded.l_grant",
                    {QString::number(user), QString::number(accountSet), QString::number(bits)});
    }

    // Inserts past the service and returns the new l_id. The security's code and name come from
    // securities, so an unknown `security` selects no row, scalar() is empty and the result is 0.
    // A non-empty `external` needs four entries, in the order of the defaults below.
    int addTavrel(int accountSet, const QString &date, int security, const QString &navUnits,
                  int modification = 0, const QString &maker = QStringLiteral("1001"),
                  const QStringList &external = {})
    {
        const QStringList ext
            = external.isEmpty()
                  ? QStringList{QStringLiteral("WB001"), QStringLiteral("客户甲"),
                                QStringLiteral("OF001"), QStringLiteral("外部基金甲")}
                  : external;
        // run() sends parameters without types, so the casts state them. `maker` fills both
        // vc_maker and vc_maker0, and l_qrzt 1 leaves the record unconfirmed.
        return scalar("INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, "
                      "en_feye, vc_wbjjzh, vc_wbkhmc, vc_wbjjdm, vc_wbjjmc, l_qrzt, l_xgbz, "
                      "vc_maker, d_modify, vc_maker0) SELECT ?1::bigint, ?2::text, l_zqnm, "
                      "vc_zqdm, vc_zqjc, ?4::bigint, 100000000, ?5::text, ?6::text, ?7::text, "
                      "?8::text, 1, ?9::int, ?10::text, '2026-12-21T09:00:00', ?10::text "
                      "FROM securities WHERE l_zqnm = ?3::bigint RETURNING l_id",
                      {QString::number(accountSet), date, QString::number(security), navUnits,
                       ext[0], ext[1], ext[2], ext[3], QString::number(modification), maker})
            .toInt();
    }

    // As addTavrel(), 0 when the security is unknown; `date` goes into both d_qrrq and d_sqrq.
    int addTrade(int accountSet, const QString &date, int security, int modification = 0,
                 const QString &maker = QStringLiteral("1001"))
    {
        return scalar("INSERT INTO wbjysj (l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc, l_jylx, "
                      "en_je, l_sl, d_sqrq, en_feye, l_qrzt, l_xgbz, vc_maker, d_modify, "
                      "vc_maker0) SELECT ?1::bigint, ?2::text, l_zqnm, vc_zqdm, vc_zqjc, 1, "
                      "100000000000, 10000000, ?2::text, 10000000, 1, ?4::int, ?5::text, "
                      "'2026-12-21T09:00:00', ?5::text FROM securities WHERE l_zqnm = ?3::bigint "
                      "RETURNING l_id",
                      {QString::number(accountSet), date, QString::number(security),
                       QString::number(modification), maker})
            .toInt();
    }

    /** Drops every connection (the desktops' and the administrator's). */
    void disconnect()
    {
        // Destroys the services, so pointers obtained from desktop() are invalid from here on.
        m_desktops.clear();
        if (m_owner)
            PQfinish(m_owner);
        // Lets disconnect() run again, as it does in the destructor after a test has called it.
        m_owner = nullptr;
    }

private:
    bool connectOwner()
    {
        // The search path lets the suite write table names without a schema and finds group_concat
        // and quote in sqlitecompat. libpq returns an object for a failed connection too; it stays
        // in m_owner, where disconnect() frees it.
        m_owner = PQconnectdb(PgTestServer::instance()
                                  .conninfoFor(database, QStringLiteral("postgres"),
                                               QStringLiteral("-c search_path=tavrel,sqlitecompat"))
                                  .toUtf8()
                                  .constData());
        if (PQstatus(m_owner) != CONNECTION_OK) {
            qWarning("%s", PQerrorMessage(m_owner));
            return false;
        }
        // Values are sent with toUtf8() and read with fromUtf8(), so the session has to use the
        // same encoding.
        PQsetClientEncoding(m_owner, "UTF8");
        return true;
    }

    // The caller owns the result and must PQclear it. The value "NULL" is sent as an SQL null, so
    // that text itself cannot be passed as a string.
    PGresult *run(const char *sql, const QStringList &values)
    {
        std::vector<QByteArray> texts;
        std::vector<const char *> pointers;
        for (const QString &v : values)
            texts.push_back(v.toUtf8());
        // The pointers lead into `texts`, which has to be complete before they are taken and live
        // until the call returns.
        for (qsizetype i = 0; i < values.size(); ++i)
            pointers.push_back(values[i] == QLatin1String("NULL") ? nullptr
                                                                  : texts[size_t(i)].constData());
        return PQexecParams(m_owner, pgSql(sql).constData(), int(pointers.size()), nullptr,
                            pointers.data(), nullptr, nullptr, 0);
    }

    PGconn *m_owner = nullptr;
    std::map<int, std::unique_ptr<PgBusinessService>> m_desktops;
};
