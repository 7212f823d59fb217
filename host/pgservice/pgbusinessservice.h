#pragma once

#include "platform/core/business.h"
#include "platform/core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct pg_conn;

/**
 * The business service over a PostgreSQL database shared by many desktops. Every business
 * method is a function in the database that applies the rules and acts for the business user
 * the connection's login role is mapped to; this class only passes the parameter texts and
 * turns the function's rows into the record-set XML the module reads. CurrentUserID() is not
 * sent: the server knows who is calling.
 *
 * A lost connection is opened again once, on whichever server of the connection string takes
 * writes (`host=a,b target_session_attrs=read-write` names a primary and its standby), when a
 * call finds it lost or loses it; the call's message and the log (category "tavrel.pgservice")
 * say where it went or why it could not. A call the server had when the connection broke is
 * sent again only when its function cannot change anything (STABLE in the database); any
 * other fails with a message saying that it may or may not have been done, so that a change
 * committed just before the loss is never made twice. Not thread safe: one service (one
 * connection) is used from one thread.
 */
class PgBusinessService : public IBusinessService
{
public:
    PgBusinessService();
    ~PgBusinessService() override;
    PgBusinessService(const PgBusinessService &) = delete;
    PgBusinessService &operator=(const PgBusinessService &) = delete;

    /** Connects with a libpq connection string or URI and asks the server who the session acts
        for; fails with the reason when the server cannot be reached or the login role is no
        user of the business database. */
    Result<void> open(const QString &conninfo);
    void close();
    bool isOpen() const;

    /** The business user the session acts for (0 when closed). */
    int userId() const;
    /** The account set the window starts on for that user (0 when none). */
    int defaultAccountSet();

    /** The connection, for tools and benchmarks that run SQL beside the service. */
    pg_conn *nativeHandle() const;

    /** Every method the service answers with the names of its parameters, in order. */
    static QList<std::pair<QString, QStringList>> methodParameters();

    int Call(const QString &method, const QString &params, QVariant &result,
             QString &message) override;

private:
    int callUnguarded(const QString &method, const QString &params, QVariant &result,
                      QString &message);
    struct Private;
    std::unique_ptr<Private> d;
};
