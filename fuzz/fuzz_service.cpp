// The embedded service's request parsing through every business method, on a fresh copy of a
// small demo database for each input. Input: requests separated by U+001D, each "method LF
// user LF parameter text" (an unknown method name picks a method by its first byte). Every
// call answers a message when it fails, leaves no transaction open, and every record-set
// answer is one the module's reader and pugixml accept.

#include "fuzzcheck.h"
#include "host/backend/backendcontext.h"
#include "platform/core/xmlrecordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <pugixml.hpp>
#include <sqlite3.h>

#include <cstdint>
#include <unistd.h>

namespace {

// Set once at start-up. The snapshot, work copy and ini paths are built from it, so none of them
// may be used before LLVMFuzzerInitialize has run.
QString g_dir;
QStringList g_methods;

QString snapshot()
{
    return g_dir + QStringLiteral("/snapshot.db");
}

QString work()
{
    return g_dir + QStringLiteral("/work.db");
}

// The snapshot and the work copies share these options. The fixed day and row count keep the demo
// data from depending on when the run takes place, so an input can be replayed later.
SqliteOpenOptions options()
{
    SqliteOpenOptions o;
    o.demoRows = 12;
    o.iniFile = g_dir + QStringLiteral("/host.ini");
    o.demoToday = QDate(2026, 12, 21);
    o.busyTimeoutMSecs = 0;
    return o;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The process id keeps parallel fuzzing processes out of each other's files; a folder left
    // under a reused id is removed first.
    g_dir = QDir::tempPath() + QStringLiteral("/tavrel-fuzz-service-%1").arg(getpid());
    QDir(g_dir).removeRecursively();
    QDir().mkpath(g_dir);
    for (const auto *list : {&recordMethods(), &lookupMethods()}) {
        for (const MethodEntry &e : *list)
            g_methods.append(QString::fromLatin1(e.name));
    }
    // The position in this list decides which method a first character picks, so sorting makes
    // that choice independent of the order of the tables.
    g_methods.sort();
    SqliteBusinessService service;
    QString error;
    if (const Result<void> opened = service.open(snapshot(), options()); !opened) {
        error = opened.error();
        std::fprintf(stderr, "cannot create the database: %s\n", qUtf8Printable(error));
        std::abort();
    }
    // Inputs copy the main file alone. Closing first lets SQLite, in WAL mode, fold the log into
    // that file.
    service.close();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // QFile::copy refuses an existing target, and a -wal file left by the previous input could be
    // applied to the new copy.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(work() + QLatin1String(suffix));
    FUZZ_CHECK(QFile::copy(snapshot(), work()), QStringLiteral("copy"));
    SqliteBusinessService service;
    QString error;
    SqliteOpenOptions o = options();
    o.createIfMissing = false;
    const Result<void> opened = service.open(work(), o);
    FUZZ_CHECK(opened.ok(), opened.error());

    const QStringList requests = input.split(QChar(0x1D));
    // The requests of one input share the database, so a later one sees what an earlier one
    // changed; those after the sixth are ignored.
    for (qsizetype i = 0; i < requests.size() && i < 6; ++i) {
        const QString &request = requests[i];
        QString method = request.section(u'\n', 0, 0);
        QString user = request.section(u'\n', 1, 1);
        QString params = request.section(u'\n', 2);
        if (!g_methods.contains(method)) {
            if (request.isEmpty())
                continue;
            // With 40 methods, say, "A" (65) picks index 25, and all the text after it becomes the
            // parameters.
            method = g_methods[request[0].unicode() % g_methods.size()];
            user = QString::number(SqliteDemo::MakerUserId);
            params = request.mid(1);
        }
        SetCurrentUserID(user.toInt());
        QVariant result;
        QString message;
        const int rc = service.Call(method, params, result, message);
        FUZZ_CHECK(rc >= 0 || !message.isEmpty(), method + QStringLiteral(" failed silently"));
        // SQLite answers 0 here while a BEGIN is still open; this is checked after failed calls
        // too.
        FUZZ_CHECK(sqlite3_get_autocommit(service.nativeHandle()),
                   method + QStringLiteral(" left a transaction open"));
        const QString text = result.toString();
        if (rc >= 0 && text.startsWith(QLatin1String("<xml"))) {
            TRecordsetPtr rs;
            FUZZ_CHECK(XmlToRecordSet(text, rs, error),
                       method + QStringLiteral(" answered what the reader refuses: ") + error);
            const QByteArray utf8 = text.toUtf8();
            pugi::xml_document doc;
            FUZZ_CHECK(doc.load_buffer(utf8.constData(), size_t(utf8.size())),
                       method + QStringLiteral(" answered what pugixml refuses"));
        }
    }
    service.close();
    return 0;
}
