#include "sqlitebusinessservice.h"

#include "backendcontext.h"
#include "databasefile.h"
#include "paramencipher.h"
#include "platform/core/inifile.h"
#include "schema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

bool isParamKey(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    return hex.match(text).hasMatch();
}

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

/** What a look at the schema, without the write lock, found. */
enum class SchemaState {
    Empty,      // no tables: a first run creates them
    Current,    // this program's schema with its list indexes: nothing to write
    OldIndexes, // this program's schema with the indexes of an earlier build
    Older,      // the schema of an earlier version, to be upgraded
};

struct SqliteBusinessService::Private
{
    Backend backend;
    QString path;
    bool created = false;
    bool readOnly = false;
    bool immutable = false; // read-only without a wal-index: others' later changes unseen
    QStringList notices;
    QHash<QString, MethodEntry> methods;

    Result<void> openFile(const SqliteOpenOptions &options, bool existed);
    Result<void> prepare(const SqliteOpenOptions &options);
    Result<void> configure(int busyTimeoutMSecs);
    Result<SchemaState> inspectSchema();
    Result<void> ensureSchema(const SqliteOpenOptions &options);
    int run(const MethodEntry &entry, CallContext &call);
    int call(const QString &method, const QString &params, QVariant &result, QString &message);
};

namespace {

// Whether a desktop can write the file and the journal files beside it.
bool writable(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isWritable())
        return false;
    const QFileInfo folder(file.absolutePath());
    return folder.isWritable() || QFileInfo(path + QStringLiteral("-wal")).isWritable();
}

// A failure that says the file could be read but not written, nor its wal-index made.
bool isReadOnlyFailure(int code)
{
    return (code & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_CANTOPEN;
}

} // namespace

SqliteBusinessService::SqliteBusinessService() : d(std::make_unique<Private>())
{
    for (const auto *list : {&recordMethods(), &lookupMethods(), &importMethods(), &auditMethods(),
                             &systemMethods()}) {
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
    // commit, so that a finished call survives a crash or a power cut. A file open for reading
    // only keeps the mode it has.
    if (!readOnly) {
        SqliteQuery mode = db.query("PRAGMA journal_mode = WAL");
        if (!mode.next() || mode.utf8(0) != "wal")
            return Result<void>::failure(
                db.hasError() ? db.firstError() : QStringLiteral("数据库不能使用 WAL 日志模式"));
    }
    // No memory map of the file: a file truncated or overwritten by another program while it
    // is open must give a database error, and a read through a map past the file's new end
    // ends the process instead. A page cache of up to 32 MiB (taken as it is used) keeps a
    // large import's transaction from spilling pages to the log before its commit.
    if (!db.execScript("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON; "
                       "PRAGMA mmap_size = 0; PRAGMA cache_size = -32768;"))
        return Result<void>::failure(db.firstError());
    return success();
}

Result<SchemaState> SqliteBusinessService::Private::inspectSchema()
{
    SqliteDb &db = backend.db;
    auto refused = [&](const QString &why) {
        db.rollback();
        return Result<SchemaState>::failure(why);
    };
    // A read transaction: a desktop starts while another one holds the write lock.
    if (!db.execScript("BEGIN"))
        return refused(db.firstError());
    {
        SqliteQuery q = db.query("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
        if (!q.next())
            return refused(db.firstError());
        if (q.int64(0) == 0) {
            db.rollback();
            return SchemaState::Empty;
        }
    }
    {
        SqliteQuery q = db.query("SELECT vc_value FROM meta WHERE vc_key = 'schema_version'");
        if (!q.next()) {
            if (db.lastErrorWasBusy() || isReadOnlyFailure(db.firstErrorCode()))
                return refused(db.firstError());
            db.clearError();
            return refused(QStringLiteral("%1 不是本系统的数据库").arg(path));
        }
        const QString version = q.text(0);
        bool isNumber = false;
        const int number = version.toInt(&isNumber);
        if (!isNumber || number < 1 || number > SchemaVersion)
            return refused(QStringLiteral("数据库 %1 的版本 %2 与程序不符").arg(path, version));
        if (number < SchemaVersion) {
            if (readOnly) {
                return refused(QStringLiteral("数据库 %1 的版本 %2 较旧，要先升级，"
                                              "但它只能读取")
                                   .arg(path, version));
            }
            db.rollback();
            return SchemaState::Older;
        }
    }
    const std::optional<bool> indexes = listIndexesInPlace(db);
    if (!indexes || !db.execScript("COMMIT"))
        return refused(db.firstError());
    return *indexes ? SchemaState::Current : SchemaState::OldIndexes;
}

Result<void> SqliteBusinessService::Private::ensureSchema(const SqliteOpenOptions &options)
{
    SqliteDb &db = backend.db;
    const Result<SchemaState> seen = inspectSchema();
    if (!seen)
        return Result<void>::failedAs(seen);
    created = false;
    if (seen.value() == SchemaState::Current
        || (readOnly && seen.value() == SchemaState::OldIndexes))
        return success();
    if (readOnly)
        return Result<void>::failure(QStringLiteral("数据库 %1 是空的").arg(path));
    auto failed = [&](const QString &why) {
        db.rollback();
        return Result<void>::failure(why);
    };
    // The schema or its indexes are made under the write lock, in an immediate transaction
    // that looks again: two hosts opening a new file at once create it only once.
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
    demo.valueChecks = options.demoValueChecks;
    demo.today = options.demoToday.isValid() ? options.demoToday : QDate::currentDate();
    demo.paramKey = key;
    if (!createSchema(db)
        || !(options.demoData ? createDemoData(db, demo) : createFirstAdministrator(db)))
        return failed(db.firstError());
    if (newKey && !options.iniFile.isEmpty() && !writeParamKeyPrivately(options.iniFile, key))
        return failed(QStringLiteral("无法写入设置文件 %1").arg(options.iniFile));
    if (!db.execScript("COMMIT"))
        return failed(db.firstError());
    created = true;
    return success();
}

Result<void> SqliteBusinessService::Private::openFile(const SqliteOpenOptions &options,
                                                      bool existed)
{
    SqliteDb &db = backend.db;
    readOnly = existed && !writable(path);
    immutable = false;
    if (!readOnly) {
        if (!db.open(path, options.createIfMissing))
            return Result<void>::failure(db.firstError());
        readOnly = db.isReadOnly(); // all the system allowed
        if (!readOnly)
            return success();
    }
    if (!db.openReadOnly(path, false))
        return Result<void>::failure(db.firstError());
    return success();
}

Result<void> SqliteBusinessService::Private::prepare(const SqliteOpenOptions &options)
{
    // Desktops started together on one file: one creates the schema while the others wait on
    // the busy handler; one that meets the other's lock where the busy handler does not wait
    // (the switch of a new file to WAL) tries again until the busy limit.
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 1;; ++attempt) {
        backend.db.clearError();
        Result<void> ready = configure(options.busyTimeoutMSecs);
        if (ready)
            ready = ensureSchema(options);
        if (ready)
            return ready;
        const bool busy = backend.db.lastErrorWasBusy();
        if (!busy || waited.elapsed() >= options.busyTimeoutMSecs)
            return busy ? Result<void>::failure(busyMessage()) : ready;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 * attempt, 100)));
    }
}

Result<void> SqliteBusinessService::open(const QString &path, const SqliteOpenOptions &options)
{
    close();
    d->path = path;
    if (!options.createIfMissing && !QFileInfo::exists(path))
        return Result<void>::failure(QStringLiteral("数据库 %1 不存在").arg(path));
    // Before SQLite reads a write-ahead log beside the file, it must be the file's own.
    const Result<QString> journal = DatabaseJournal::settle(path);
    if (!journal)
        return Result<void>::failedAs(journal);
    const bool existed = QFileInfo::exists(path);
    if (Result<void> opened = d->openFile(options, existed); !opened)
        return opened;
    // A new database is its owner's alone; its journal files take the same permissions.
    if (!existed && !QFile::setPermissions(path, OwnerOnly)) {
        d->backend.db.close();
        return Result<void>::failure(QStringLiteral("无法设置数据库 %1 的访问权限").arg(path));
    }
    Result<void> ready = d->prepare(options);
    if (!ready && existed && isReadOnlyFailure(d->backend.db.firstErrorCode())) {
        // Readable but not writable, and no wal-index can be made beside it (a read-only
        // share): read it as it stands.
        d->readOnly = d->immutable = true;
        ready = d->backend.db.openReadOnly(path, true)
                    ? d->prepare(options)
                    : Result<void>::failure(d->backend.db.firstError());
    }
    if (!ready) {
        d->backend.db.close();
        return ready;
    }
    d->backend.db.clearError();
    d->notices.clear();
    if (!journal.value().isEmpty())
        d->notices << journal.value();
    if (d->readOnly)
        d->notices << readOnlyNotice();
    else if (!DatabaseJournal::claim(path))
        d->notices << QStringLiteral("无法写入 %1：数据库文件被替换时将不能识别旧的日志文件")
                          .arg(DatabaseJournal::ownerFile(path));
    if (const QString exposed = paramKeyExposure(options.iniFile); !exposed.isEmpty())
        d->notices << exposed;
    return success();
}

bool SqliteBusinessService::isReadOnly() const
{
    return isOpen() && d->readOnly;
}

QString SqliteBusinessService::readOnlyNotice() const
{
    QString text = QStringLiteral("数据库 %1 只能读取（只读共享或没有写权限）：本窗口可以查看记录，"
                                  "不能保存修改。")
                       .arg(d->path);
    if (d->immutable)
        text += QStringLiteral("其他用户此后的修改要重新打开本程序才能看到。");
    return text;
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
    SqliteQuery q = d->backend.db.query("SELECT 1 FROM users WHERE l_id = ?1 AND l_active = 1");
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
    // A file deleted or replaced while the window is open: what this connection would write
    // goes into a file no one opens again, and what it reads is no longer the records.
    if (db.hasMoved()) {
        return call.fail(QStringLiteral("数据库文件 %1 已被删除、移走或替换：为免修改丢失，"
                                        "本窗口不再读写它。请关闭程序后重新打开。")
                             .arg(path));
    }
    if (readOnly && entry.writes) {
        return call.fail(
            QStringLiteral("数据库 %1 只能读取（只读共享或没有写权限），不能保存修改").arg(path));
    }
    if (!db.execScript(entry.writes ? "BEGIN IMMEDIATE" : "BEGIN"))
        return backend.dbFail(call);
    int rc;
    {
        SqliteQuery user = db.query("SELECT l_active FROM users WHERE l_id = ?1");
        user.bind(1, call.userId);
        rc = user.next() ? (user.int64(0) == 1 ? 0 : -2) : -1;
    }
    if (rc == -1 && !db.hasError())
        call.fail(QStringLiteral("当前用户 %1 不是本系统的用户").arg(call.userId));
    else if (rc == -2 && !db.hasError())
        rc = call.fail(QStringLiteral("用户 %1 已停用").arg(call.userId));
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
    // Memory running out anywhere in a call refuses it: nothing is kept of its transaction.
    try {
        return d->call(method, params, result, message);
    } catch (const std::bad_alloc &) {
        d->backend.db.rollback();
        result = QVariant();
        message = outOfMemoryMessage();
        return -1;
    }
}

int SqliteBusinessService::Private::call(const QString &method, const QString &params,
                                         QVariant &result, QString &message)
{
    result = QVariant();
    message.clear();
    if (!backend.db.isOpen()) {
        message = QStringLiteral("业务数据库没有打开");
        return -1;
    }
    const auto it = methods.constFind(method);
    if (it == methods.constEnd()) {
        message = QStringLiteral("未知的业务方法：%1").arg(method);
        return -1;
    }
    ServiceParams parsed;
    if (const Result<void> read = parsed.parse(params, ServiceParams::maxTextChars(method));
        !read) {
        message = read.error();
        return -1;
    }
    const int userId = CurrentUserID();
    CallContext context{parsed, userId, QString::number(userId), result, message};
    return run(*it, context);
}
