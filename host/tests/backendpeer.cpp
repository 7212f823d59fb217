// A second host process for the tests: opens the database file the test uses and calls
// business methods on it as one user.
//   backendpeer call <db> <user> <method> <params>  prints the result code, then the answer
//   backendpeer batch <db> <user> <method> <first> <last>
//       calls the method with <Params><l_id>n</l_id></Params> for n = first..last and prints
//       "done n" after each call that succeeded, until one fails
#include "host/backend/sqlitebusinessservice.h"
#include "platform/core/business.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: backendpeer call|batch DB USER METHOD ...\n");
        return 2;
    }
    SqliteBusinessService service;
    SqliteOpenOptions options;
    options.createIfMissing = false;
    QString error;
    if (const Result<void> opened = service.open(args[2], options); !opened) {
        error = opened.error();
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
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
    std::fprintf(stderr, "bad arguments\n");
    return 2;
}
