// A second host process for the tests: opens the database file the test uses and calls
// business methods on it as one user.
//   backendpeer call <db> <user> <method> <params>  prints the result code, the message, then
//       the answer
//   backendpeer batch <db> <user> <method> <first> <last>
//       calls the method with <Params><l_id>n</l_id></Params> for n = first..last and prints
//       "done n" after each call that succeeded, until one fails
//   backendpeer start <db> <user>
//       opens the file as a desktop starting does (creating it with 20 demo records when it is
//       missing) and prints "started"
//   backendpeer hold <db> <user>
//       opens the file, prints "held" and keeps it open until its input ends
//   backendpeer lists <db> <user> <count>
//       asks <count> times for the virtual NAV list of every account set the user sees and
//       prints the result code (and a failure's message) of each
//   backendpeer starved <db> <user> <method> <chars> <headroom-mb>
//       sends a parameter text with a value of <chars> characters while the process may take
//       only <headroom-mb> MB more address space, then prints the result code and the message
//       and, with the limit lifted, "after <code>" of a list call
// With TAVREL_PEER_UID set, a peer started by root runs as that user (so that file
// permissions apply to it).
#include "host/backend/sqlitebusinessservice.h"
#include "platform/core/business.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The process's address space in use now, in bytes.
rlim_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    }
    return 0;
}

int starved(SqliteBusinessService &service, const QStringList &args)
{
    const QString params = QStringLiteral("<Params><l_id>1</l_id><en_xnjz>%1</en_xnjz></Params>")
                               .arg(QString(args[5].toInt(), u'7'));
    QVariant result;
    QString message;
    rlimit before;
    getrlimit(RLIMIT_AS, &before);
    rlimit tight = before;
    tight.rlim_cur = addressSpaceInUse() + rlim_t(args[6].toInt()) * 1024 * 1024;
    if (tight.rlim_cur == 0 || setrlimit(RLIMIT_AS, &tight) != 0) {
        std::fprintf(stderr, "cannot limit the address space\n");
        return 3;
    }
    const int rc = service.Call(args[4], params, result, message);
    setrlimit(RLIMIT_AS, &before);
    std::printf("%d\n%s\n", rc, message.toUtf8().constData());
    const int after
        = service.Call(QStringLiteral("Tavrel_list"),
                       QStringLiteral("<Params><FundID>101</FundID></Params>"), result, message);
    std::printf("after %d\n", after);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: backendpeer call|batch|start|hold|lists|starved DB USER ...\n");
        return 2;
    }
    if (const QByteArray uid = qgetenv("TAVREL_PEER_UID"); !uid.isEmpty() && getuid() == 0) {
        if (setgid(gid_t(uid.toUInt())) != 0 || setuid(uid_t(uid.toUInt())) != 0) {
            std::fprintf(stderr, "cannot run as user %s\n", uid.constData());
            return 3;
        }
    }
    SqliteBusinessService service;
    SqliteOpenOptions options;
    options.createIfMissing = args[1] == QLatin1String("start");
    options.demoRows = 20;
    if (const Result<void> opened = service.open(args[2], options); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error()));
        return 1;
    }
    if (args[1] == QLatin1String("start")) {
        std::printf("started\n");
        return 0;
    }
    if (args[1] == QLatin1String("hold")) {
        std::printf("held\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    SetCurrentUserID(args[3].toInt());
    QVariant result;
    QString message;
    if (args[1] == QLatin1String("call") && args.size() == 6) {
        const int rc = service.Call(args[4], args[5], result, message);
        std::printf("%d\n%s\n%s\n", rc, message.toUtf8().constData(),
                    result.toString().toUtf8().constData());
        return 0;
    }
    if (args[1] == QLatin1String("batch") && args.size() == 7) {
        for (int id = args[5].toInt(); id <= args[6].toInt(); ++id) {
            const QString params = QStringLiteral("<Params><l_id>%1</l_id></Params>").arg(id);
            if (service.Call(args[4], params, result, message) < 0) {
                std::fprintf(stderr, "%d: %s\n", id, message.toUtf8().constData());
                return 1;
            }
            std::printf("done %d\n", id);
            std::fflush(stdout);
        }
        return 0;
    }
    if (args[1] == QLatin1String("lists") && args.size() == 5) {
        QString books;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(service.nativeHandle(),
                           "SELECT group_concat(l_ztbh) FROM grants WHERE l_user = ?1", -1, &stmt,
                           nullptr);
        sqlite3_bind_int(stmt, 1, args[3].toInt());
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            books = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        const QString params = QStringLiteral("<Params><FundID>%1</FundID></Params>").arg(books);
        for (int i = 0; i < args[4].toInt(); ++i) {
            const int rc = service.Call(QStringLiteral("Tavrel_list"), params, result, message);
            std::printf("%d %s\n", rc, message.toUtf8().constData());
            std::fflush(stdout);
        }
        return 0;
    }
    if (args[1] == QLatin1String("starved") && args.size() == 7)
        return starved(service, args);
    std::fprintf(stderr, "bad arguments\n");
    return 2;
}
