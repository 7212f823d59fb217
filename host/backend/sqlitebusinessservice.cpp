#include "sqlitebusinessservice.h"

#include "backendcontext.h"
#include "paramencipher.h"
#include "platform/core/inifile.h"
#include "schema.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

bool isParamKey(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    return hex.match(text).hasMatch();
}

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

struct SqliteBusinessService::Private
{
    Backend backend;
    QString path;
    bool created = false;
    QStringList notices;
    QHash<QString, MethodEntry> methods;

    Result<void> configure(int busyTimeoutMSecs);
    Result<void> ensureSchema(const SqliteOpenOptions &options);
    int run(const MethodEntry &entry, CallContext &call);
};

SqliteBusinessService::SqliteBusinessService() : d(std::make_unique<Private>())
{
    for (const auto *list : {&recordMethods(), &lookupMethods(), &importMethods()}) {
        for (const MethodEntry &e : *list)
            d->methods.insert(QString::fromLatin1(e.name), e);
    }
}

SqliteBusinessService::~SqliteBusinessService() = default;

Result<void> SqliteBusinessService::Private::configure(int busyTimeoutMSecs)
{
    SqliteDb &db = backend.db;
    // A writer waiting for another process's transaction gives up after this long.
    sqlite3_busy_timeout(db.handle(), busyTimeoutMSecs);
    // WAL lets a checker read while a maker writes in another process; FULL syncs every
    // commit, so that a finished call survives a crash or a power cut.
    SqliteQuery mode = db.query("PRAGMA journal_mode = WAL");
    if (!mode.next() || mode.utf8(0) != "wal")
        return Result<void>::failure(db.hasError() ? db.firstError()
                                                   : QStringLiteral("数据库不能使用 WAL 日志模式"));
    // Lists read the file through a memory map: pages come straight from the system's file
    // cache, without a read into the page cache for every page (bench/host/bench_listreload).
    if (!db.execScript("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON; "
                       "PRAGMA mmap_size = 1073741824;"))
        return Result<void>::failure(db.firstError());
    return success();
}

Result<void> SqliteBusinessService::Private::ensureSchema(const SqliteOpenOptions &options)
{
    SqliteDb &db = backend.db;
    auto failed = [&](const QString &why) {
        db.rollback();
        return Result<void>::failure(why);
    };
    // An immediate transaction: two hosts opening a new file at once create it only once.
    if (!db.execScript("BEGIN IMMEDIATE"))
        return failed(db.firstError());
    qint64 tables = 0;
    {
        SqliteQuery q = db.query("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
        if (!q.next())
            return failed(db.firstError());
        tables = q.int64(0);
    }
    if (tables > 0) {
        QString version;
        {
            // The statement must be finished before the indexes change: SQLite refuses to drop
            // an index of a table a running statement still reads.
            SqliteQuery q = db.query("SELECT vc_value FROM meta WHERE vc_key = 'schema_version'");
            if (!q.next()) {
                db.clearError();
                return failed(QStringLiteral("%1 不是本系统的数据库").arg(path));
            }
            version = q.text(0);
        }
        bool isNumber = false;
        const int number = version.toInt(&isNumber);
        if (!isNumber || number < 1 || number > SchemaVersion)
            return failed(QStringLiteral("数据库 %1 的版本 %2 与程序不符").arg(path, version));
        created = false;
        if ((number < SchemaVersion && !upgradeSchema(db, number)) || !ensureListIndexes(db))
            return failed(db.firstError());
        if (!db.execScript("COMMIT"))
            return failed(db.firstError());
        return success();
    }
    if (!options.createIfMissing)
        return failed(QStringLiteral("数据库 %1 是空的").arg(path));

    // The key of the enciphered parameters is the deployment's when its settings file has
    // one; otherwise a new one, which goes into the settings file before anything is kept.
    QString key;
    if (!options.iniFile.isEmpty())
        ReadIniValue(options.iniFile, ParamKeySection, ParamKeyName, key);
    const bool newKey = !isParamKey(key);
    if (newKey)
        key = newParamKey();
    if (key.isEmpty())
        return failed(QStringLiteral("无法生成参数密钥"));

    DemoOptions demo;
    demo.records = options.demoRows;
    demo.today = options.demoToday.isValid() ? options.demoToday : QDate::currentDate();
    demo.paramKey = key;
    if (!createSchema(db) || !createDemoData(db, demo))
        return failed(db.firstError());
    if (newKey && !options.iniFile.isEmpty() && !writeParamKeyPrivately(options.iniFile, key))
        return failed(QStringLiteral("无法写入设置文件 %1").arg(options.iniFile));
    if (!db.execScript("COMMIT"))
        return failed(db.firstError());
    created = true;
    return success();
}

Result<void> SqliteBusinessService::open(const QString &path, const SqliteOpenOptions &options)
{
    close();
    d->path = path;
    if (!options.createIfMissing && !QFileInfo::exists(path))
        return Result<void>::failure(QStringLiteral("数据库 %1 不存在").arg(path));
    const bool existed = QFileInfo::exists(path);
    if (!d->backend.db.open(path, options.createIfMissing))
        return Result<void>::failure(d->backend.db.firstError());
    // A new database is its owner's alone; its journal files take the same permissions.
    if (!existed && !QFile::setPermissions(path, OwnerOnly)) {
        d->backend.db.close();
        return Result<void>::failure(QStringLiteral("无法设置数据库 %1 的访问权限").arg(path));
    }
    Result<void> ready = d->configure(options.busyTimeoutMSecs);
    if (ready)
        ready = d->ensureSchema(options);
    if (!ready) {
        d->backend.db.close();
        return ready;
    }
    d->backend.db.clearError();
    d->notices.clear();
    if (const QString exposed = paramKeyExposure(options.iniFile); !exposed.isEmpty())
        d->notices << exposed;
    return success();
}

QStringList SqliteBusinessService::openNotices() const
{
    return d->notices;
}

void SqliteBusinessService::close()
{
    d->backend.db.close();
    d->created = false;
}

bool SqliteBusinessService::isOpen() const
{
    return d->backend.db.isOpen();
}

bool SqliteBusinessService::createdOnOpen() const
{
    return d->created;
}

QString SqliteBusinessService::path() const
{
    return d->path;
}

sqlite3 *SqliteBusinessService::nativeHandle() const
{
    return d->backend.db.handle();
}

QList<SqliteUser> SqliteBusinessService::users() const
{
    QList<SqliteUser> list;
    if (!isOpen())
        return list;
    SqliteQuery q = d->backend.db.query("SELECT l_id, vc_code, vc_name, vc_jsdm FROM users "
                                        "ORDER BY l_id");
    while (q.next())
        list.append({int(q.int64(0)), q.text(1), q.text(2), q.text(3)});
    d->backend.db.clearError();
    return list;
}

bool SqliteBusinessService::hasUser(int userId) const
{
    if (!isOpen())
        return false;
    SqliteQuery q = d->backend.db.query("SELECT 1 FROM users WHERE l_id = ?1");
    q.bind(1, userId);
    const bool found = q.next();
    d->backend.db.clearError();
    return found;
}

int SqliteBusinessService::defaultAccountSet(int userId) const
{
    if (!isOpen())
        return 0;
    SqliteQuery q = d->backend.db.query(
        "SELECT a.l_id FROM account_sets a JOIN grants g ON g.l_ztbh = a.l_id AND g.l_user = ?1 "
        "WHERE a.l_ztlx <> 3 ORDER BY (g.l_grant & 1) DESC, g.l_grant DESC, a.vc_code LIMIT 1");
    q.bind(1, userId);
    const int id = q.next() ? int(q.int64(0)) : 0;
    d->backend.db.clearError();
    return id;
}

int SqliteBusinessService::Private::run(const MethodEntry &entry, CallContext &call)
{
    SqliteDb &db = backend.db;
    db.clearError();
    if (!db.execScript(entry.writes ? "BEGIN IMMEDIATE" : "BEGIN"))
        return backend.dbFail(call);
    int rc;
    {
        SqliteQuery user = db.query("SELECT 1 FROM users WHERE l_id = ?1");
        user.bind(1, call.userId);
        rc = user.next() ? 0 : -1;
    }
    if (rc < 0 && !db.hasError())
        call.fail(QStringLiteral("当前用户 %1 不是本系统的用户").arg(call.userId));
    else if (rc >= 0)
        rc = entry.handler(backend, call);
    // Fail closed: a call that met any database error is rolled back and tells that error,
    // whatever the method answered (a rule read that failed is never taken as an answer).
    if (db.hasError())
        rc = backend.dbFail(call);
    if (rc >= 0 && !db.execScript("COMMIT"))
        rc = backend.dbFail(call);
    if (rc < 0) {
        call.result = QVariant();
        db.rollback();
    }
    return rc;
}

int SqliteBusinessService::Call(const QString &method, const QString &params, QVariant &result,
                                QString &message)
{
    result = QVariant();
    message.clear();
    if (!isOpen()) {
        message = QStringLiteral("业务数据库没有打开");
        return -1;
    }
    const auto it = d->methods.constFind(method);
    if (it == d->methods.constEnd()) {
        message = QStringLiteral("未知的业务方法：%1").arg(method);
        return -1;
    }
    ServiceParams parsed;
    if (const Result<void> read = parsed.parse(params); !read) {
        message = read.error();
        return -1;
    }
    const int userId = CurrentUserID();
    CallContext call{parsed, userId, QString::number(userId), result, message};
    return d->run(*it, call);
}
