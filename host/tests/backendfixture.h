#pragma once

// A fresh embedded database in a temporary folder, calls as a chosen user, record-set answers
// read back as texts, and direct SQL on the same file to set up exactly the records a test
// needs.

#include "host/backend/sqlitebusinessservice.h"
#include "platform/core/business.h"
#include "serviceanswer.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <pugixml.hpp>
#include <sqlite3.h>

class ServiceFixture
{
public:
    QTemporaryDir dir;
    SqliteBusinessService service;
    sqlite3 *raw = nullptr;
    /** The service's wait for another connection's lock, set before open(). */
    int busyTimeoutMSecs = 10000;

    ~ServiceFixture() { closeRaw(); }

    QString dbPath() const { return dir.filePath(QStringLiteral("tavrel.db")); }
    QString iniPath() const { return dir.filePath(QStringLiteral("host.ini")); }

    /** Creates the database with the demo data set of `demoRows` records. */
    bool open(int demoRows = 0)
    {
        closeRaw();
        SqliteOpenOptions options;
        options.demoRows = demoRows;
        options.iniFile = iniPath();
        options.demoToday = QDate(2026, 12, 21);
        options.busyTimeoutMSecs = busyTimeoutMSecs;
        QString error;
        if (const Result<void> opened = service.open(dbPath(), options); !opened) {
            error = opened.error();
            qWarning() << "open failed:" << error;
            return false;
        }
        return sqlite3_open(dbPath().toUtf8().constData(), &raw) == SQLITE_OK
               && sqlite3_busy_timeout(raw, 5000) == SQLITE_OK;
    }

    void closeRaw()
    {
        if (raw)
            sqlite3_close(raw);
        raw = nullptr;
    }

    /** Calls a method as `user`; reads record-set rows when the result is record-set XML. */
    Answer call(int user, const QString &method, const QString &params = {})
    {
        SetCurrentUserID(user);
        Answer a;
        a.rc = service.Call(method, params, a.result, a.message);
        const QString text = a.result.toString();
        if (text.startsWith(QLatin1String("<xml")))
            a.wellFormed = readRows(text, a.rows);
        return a;
    }

    /** Runs SQL on the database file directly; values bound as texts, "NULL" as Null. */
    bool exec(const char *sql, const QStringList &values = {})
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            qWarning() << sqlite3_errmsg(raw);
            return false;
        }
        for (int i = 0; i < values.size(); ++i) {
            if (values[i] == QLatin1String("NULL")) {
                sqlite3_bind_null(stmt, i + 1);
            } else {
                const QByteArray v = values[i].toUtf8();
                sqlite3_bind_text(stmt, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
        }
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            qWarning() << sqlite3_errmsg(raw);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }

    /** The first column of the first row of a query, as text ("<null>" for Null, "" for none). */
    QString scalar(const char *sql, const QStringList &values = {})
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            qWarning() << sqlite3_errmsg(raw);
            return {};
        }
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray v = values[i].toUtf8();
            sqlite3_bind_text(stmt, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        QString text;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            text = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                       ? QStringLiteral("<null>")
                       : QString::fromUtf8(
                           reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return text;
    }

    bool setVerification(bool on)
    {
        return exec("UPDATE sys_params SET vc_value = ?1 WHERE l_ztbh = 0 "
                    "AND vc_csdm = 'FHSZ_XNJZSJWHSFFH'",
                    {on ? QStringLiteral("1") : QStringLiteral("0")});
    }

    /** Gives a user exactly these rights on an account set (-1 removes every right and the
        account set from the user's view). */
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

    /** Adds a virtual NAV record as it arrives (unconfirmed); returns its number. */
    int addTavrel(int accountSet, const QString &date, int security, const QString &navUnits,
                  int modification = 0, const QString &maker = QStringLiteral("1001"),
                  const QStringList &external = {})
    {
        const QStringList ext
            = external.isEmpty()
                  ? QStringList{QStringLiteral("WB001"), QStringLiteral("客户甲"),
                                QStringLiteral("OF001"), QStringLiteral("外部基金甲")}
                  : external;
        if (!exec("INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, en_feye, "
                  "vc_wbjjzh, vc_wbkhmc, vc_wbjjdm, vc_wbjjmc, l_qrzt, l_xgbz, vc_maker, d_modify, "
                  "vc_maker0) SELECT ?1, ?2, l_zqnm, vc_zqdm, vc_zqjc, ?4, 100000000, ?5, ?6, ?7, "
                  "?8, 1, ?9, ?10, '2026-12-21T09:00:00', ?10 FROM securities WHERE l_zqnm = ?3",
                  {QString::number(accountSet), date, QString::number(security), navUnits, ext[0],
                   ext[1], ext[2], ext[3], QString::number(modification), maker}))
            return -1;
        return int(sqlite3_last_insert_rowid(raw));
    }

    /** Adds an external trade as it arrives (unconfirmed); returns its number. */
    int addTrade(int accountSet, const QString &date, int security, int modification = 0,
                 const QString &maker = QStringLiteral("1001"))
    {
        if (!exec("INSERT INTO wbjysj (l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc, l_jylx, en_je, "
                  "l_sl, d_sqrq, en_feye, l_qrzt, l_xgbz, vc_maker, d_modify, vc_maker0) "
                  "SELECT ?1, ?2, l_zqnm, vc_zqdm, vc_zqjc, 1, 100000000000, 10000000, ?2, "
                  "10000000, 1, ?4, ?5, '2026-12-21T09:00:00', ?5 FROM securities "
                  "WHERE l_zqnm = ?3",
                  {QString::number(accountSet), date, QString::number(security),
                   QString::number(modification), maker}))
            return -1;
        return int(sqlite3_last_insert_rowid(raw));
    }
};
