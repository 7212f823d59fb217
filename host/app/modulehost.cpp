/*
 * Brings up the module's window on top of a business service and takes both down again. start()
 * clears an earlier run, opens the local database or, through startOnServer(), the server's, and
 * registers service, user, settings file and window class before it loads the module, whose window
 * relies on them while being created. stop() deletes the window first, then unregisters and closes
 * the rest; start(), its later failure paths and the destructor share it. Whether m_serverService
 * is set tells the other methods which database is in use.
 */
#include "modulehost.h"

#include "host/backend/paramencipher.h"
#include "platform/core/business.h"
#include "shell/navigation/imodulenavigation.h"
#ifdef TAVREL_WITH_PGSERVICE
#include "host/pgservice/pgbusinessservice.h"
#include <libpq-fe.h>
#endif
#include "platform/core/selectbookevent.h"
#include "platform/core/xmlrecordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <cstdint>

namespace {

using TavrelProc = QWidget *(*)(const char16_t *text, int32_t value, int32_t *result);

const QString kWindowClass = QStringLiteral("TpzTavrelForm");

} // namespace

ModuleHost::ModuleHost() = default;

ModuleHost::~ModuleHost()
{
    // m_window does not own the window, so without this call the window would outlive the service
    // objects destroyed with this host.
    stop();
}

const QString &ModuleHost::windowText()
{
    static const QString text = QStringLiteral("虚拟净值及外部交易数据维护");
    return text;
}

const QString &ModuleHost::windowSection()
{
    static const QString section = QStringLiteral("pzTavrelForm");
    return section;
}

// NOLINTNEXTLINE(readability-function-size): the start's steps in the order the module needs them
Result<void> ModuleHost::start(const HostOptions &options)
{
    // A second start on the same host first removes the window and the service of the previous
    // one.
    stop();
    m_notices.clear();
    m_userName.clear();
    m_databaseFile = hostDatabaseFile(options);
    m_iniFile = hostIniFile(options);
    for (const QString &file : {m_databaseFile, m_iniFile}) {
        if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
            return Result<void>::failure(
                QStringLiteral("Cannot create the folder of %1.").arg(file));
        }
    }

    if (!options.serverConninfo.isEmpty()) {
        if (Result<void> onServer = startOnServer(options); !onServer)
            return onServer;
        // The module reads the parameter key from the same settings file.
        if (const QString exposed = paramKeyExposure(m_iniFile); !exposed.isEmpty())
            m_notices << exposed;
    } else {
        // A database named on the command line that is not there (a mistyped name, or a file
        // moved away) is not replaced by a new one unasked.
        if (!options.createMissingDatabase && !QFileInfo::exists(m_databaseFile)) {
            return Result<void>::failure(
                QStringLiteral("The database %1 does not exist. To create a new database there, "
                               "run tavrel-host --init-db --db %1 first.")
                    .arg(QDir::toNativeSeparators(m_databaseFile)));
        }
        SqliteOpenOptions open;
        open.demoRows = options.demoRows;
        open.demoValueChecks = options.demoValueChecks;
        open.iniFile = m_iniFile;
        if (Result<void> opened = m_service.open(m_databaseFile, open); !opened)
            return opened;
        m_notices << m_service.openNotices();
        // A named file can only be created when the options allow it, so the caller knows; a
        // database created at the default path is announced.
        if (options.databaseFile.isEmpty() && m_service.createdOnOpen()) {
            m_notices << QStringLiteral("There was no database yet: a new one with the demo data "
                                        "was created at %1.")
                             .arg(QDir::toNativeSeparators(m_databaseFile));
        }
        if (options.demoRowsGiven && !m_service.createdOnOpen()) {
            m_notices << QStringLiteral("--demo-rows applies only to a new database: %1 already "
                                        "exists and keeps its records.")
                             .arg(QDir::toNativeSeparators(m_databaseFile));
        }
        // A user number of 0 counts as not given and falls back to the checker or the maker.
        m_userId = options.userId
                       ? options.userId
                       : (options.checker ? SqliteDemo::CheckerUserId : SqliteDemo::MakerUserId);
        // Tested before the service is registered; stop() closes the database again.
        if (!m_service.hasUser(m_userId)) {
            const QString why
                = QStringLiteral("User %1 is not a user of %2.").arg(m_userId).arg(m_databaseFile);
            stop();
            return Result<void>::failure(why);
        }
        for (const SqliteUser &user : m_service.users()) {
            if (user.id == m_userId)
                m_userName = user.name;
        }

        SetBusinessService(&m_service);
    }
    SetCurrentUserID(m_userId);
    SetIniFilename(m_iniFile);
    AddLibrarySearchPath(QCoreApplication::applicationDirPath());
    // The window looks for its settings while it is being created.
    RegisterFormClassModuleInfo(kWindowClass, windowText(), windowSection());

    // The default name has no suffix, since QLibrary tries the platform's own, such as .dll or
    // .so.
    m_module.setFileName(options.moduleFile.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/pzTavrel")
                             : options.moduleFile);
    // resolve() loads the library if needed and returns null both when loading fails and when the
    // export is missing. The cast is unchecked, so TavrelProc has to match the exported function
    // exactly.
    auto tavrel = reinterpret_cast<TavrelProc>(m_module.resolve("Tavrel"));
    if (!tavrel) {
        const QString why
            = QStringLiteral("Cannot load the module: %1").arg(m_module.errorString());
        stop();
        return Result<void>::failure(why);
    }
    // Starting from -1 makes a module that leaves result unwritten count as failed.
    int32_t result = -1;
    m_window = tavrel(u"", 0, &result);
    // Casting a null window gives null too, so the test below covers a missing window, one without
    // the interface and a reported error.
    auto navigation = qobject_cast<IModuleNavigation *>(m_window.data());
    if (!navigation || result != 0) {
        stop();
        return Result<void>::failure(
            QStringLiteral("The module did not give a window with its navigation."));
    }
    // Kept apart from m_window, because that QPointer turns null when the window is deleted while
    // stop() still needs the address to unregister.
    m_registeredWindow = m_window;
    RegisterFormModuleInfo(m_registeredWindow, windowText(), windowSection());
    if (!navigation->GetNavigationPanel()) {
        stop();
        return Result<void>::failure(
            QStringLiteral("The module's window has no navigation panel."));
    }
    navigation->BuildNavigation();
    m_window->setWindowTitle(windowTitle());

    // Only a host asked to selects an account set: otherwise the window opens on the user's
    // own (the last ones, or the saved defaults).
    if (!options.selectAccountSet)
        m_startAccountSet = 0;
    else if (!m_serverService)
        m_startAccountSet = m_service.defaultAccountSet(m_userId);
    // With a server the number was set by startOnServer() and survives only if selection was asked
    // for; 0 sends nothing. sendEvent() returns after the event is handled, so a local object is
    // enough.
    if (m_startAccountSet > 0) {
        SelectBookEvent select(SelectBookEvent::kSelectBook, m_startAccountSet);
        QCoreApplication::sendEvent(m_window, &select);
    }
    return success();
}

Result<void> ModuleHost::startOnServer(const HostOptions &options)
{
#ifdef TAVREL_WITH_PGSERVICE
    // Held locally at first, so a failed open destroys the service on return and leaves the
    // members unchanged.
    auto service = std::make_unique<PgBusinessService>();
    if (Result<void> opened = service->open(options.serverConninfo); !opened)
        return opened;
    m_userId = service->userId();
    // The title names the server's database instead of a file.
    PGconn *conn = service->nativeHandle();
    m_databaseFile = QStringLiteral("%1@%2").arg(QString::fromUtf8(PQdb(conn)),
                                                 QString::fromUtf8(PQhost(conn)));
    QVariant result;
    QString message;
    // A refused user list does not stop the start: m_userName stays empty and the title shows just
    // the number.
    if (service->Call(QStringLiteral("SysMngUserList_AJS"), QStringLiteral("<Param JSDM=\"\"/>"),
                      result, message)
        == 0) {
        TRecordsetPtr users;
        if (XmlToRecordSet(result.toString(), users)) {
            for (users->moveFirst(); !users->eof(); users->moveNext()) {
                if (users->value(u"L_ID").toInt() == m_userId)
                    m_userName = users->value(u"VC_NAME").toString();
            }
        }
    }
    // Has to be read before the move, which leaves service empty.
    m_startAccountSet = service->defaultAccountSet();
    m_serverService = std::move(service);
    SetBusinessService(m_serverService.get());
    return success();
#else
    Q_UNUSED(options);
    return Result<void>::failure(
        QStringLiteral("This host was built without the PostgreSQL client library."));
#endif
}

bool ModuleHost::selectLeaf(const QString &caption)
{
    auto *navigation = qobject_cast<IModuleNavigation *>(m_window.data());
    if (!navigation)
        return false;
    // The first match without children wins; a branch with the same caption is passed over.
    for (QTreeWidget *tree : navigation->GetNavigationPanel()->findChildren<QTreeWidget *>()) {
        for (QTreeWidgetItem *item :
             tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive)) {
            if (item->childCount() == 0) {
                tree->setCurrentItem(item);
                return true;
            }
        }
    }
    return false;
}

QString ModuleHost::windowTitle() const
{
    // A server's database is named as the server gives it ("tavrel@dbserver"), not as a file.
    const QString database
        = m_serverService ? m_databaseFile
                          : QDir::toNativeSeparators(QFileInfo(m_databaseFile).absoluteFilePath());
    // All four texts go into one arg() call, so a percent sequence in the user name or path is not
    // taken for a placeholder.
    const QString title = QStringLiteral("%1 - %2（%3） - %4")
                              .arg(windowText(), m_userName, QString::number(m_userId), database);
    return readOnlyNotice().isEmpty() ? title : title + QStringLiteral("（只读）");
}

QString ModuleHost::readOnlyNotice() const
{
    // With a server m_service is not opened, so its state says nothing about the database in use.
    if (m_serverService || !m_service.isReadOnly())
        return {};
    return m_service.readOnlyNotice();
}

void ModuleHost::stop()
{
    // The window writes its settings while it goes, so the host still knows it then.
    delete m_window.data();
    // The window is gone by now; its old address is only a key and must not be dereferenced.
    UnregisterFormModuleInfo(m_registeredWindow);
    m_registeredWindow = nullptr;
    UnregisterFormClassModuleInfo(kWindowClass);
    // Only a service of this host is unregistered; one registered by others stays. This has to
    // come before the services are destroyed and closed below, or the registration would still
    // point at them.
    if (BusinessService() == &m_service || BusinessService() == m_serverService.get())
        SetBusinessService(nullptr);
    m_serverService.reset();
    m_service.close();
    m_startAccountSet = 0;
}
