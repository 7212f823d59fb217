/*
 * Holds the process-wide state that the host sets and modules read: the business service, user
 * number, settings files, known windows and loaded libraries. All of it lives in one Seams object
 * reached through seams(). The host registers the service before modules call BussinessMethod,
 * which only forwards to it. GetLibProcAddress relies on LoadLibHandle, which searches the folders
 * set here and remembers what it loaded.
 */
#include "business.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QPointer>

#include <memory>

namespace {

struct Seams
{
    IBusinessService *service = nullptr;
    int userId = 0;
    QString iniFile;
    QString hostIniFile;
    struct WindowInfo
    {
        QString text;
        QString section;
    };
    // The key is only the window's address, so an entry must be removed when its window goes;
    // otherwise a later object at the same address would match it.
    QHash<const QObject *, WindowInfo> windows;
    QHash<QString, WindowInfo> windowClasses;
    QStringList searchPaths;
    bool searchProgramFolder = true;
    QHash<QString, std::shared_ptr<QLibrary>> libraries; // by file name as asked
};

Seams &seams()
{
    // Built on first use, so a setter called during static initialisation already finds it ready.
    static Seams s;
    return s;
}

} // namespace

IBusinessService::~IBusinessService() = default;

void SetBusinessService(IBusinessService *service)
{
    seams().service = service;
}

IBusinessService *BusinessService()
{
    return seams().service;
}

int BussinessMethod(const QString &method, const QString &params, QVariant &result,
                    QString &message)
{
    IBusinessService *service = seams().service;
    if (!service) {
        // Clears the caller's variable so that a value from an earlier call is not taken for this
        // one's result.
        result = QVariant();
        message = QStringLiteral("没有可用的业务服务：无法调用“%1”。").arg(method);
        return -1;
    }
    message.clear();
    return service->Call(method, params, result, message);
}

int CurrentUserID()
{
    return seams().userId;
}

void SetCurrentUserID(int userId)
{
    seams().userId = userId;
}

QString IniFilename()
{
    return seams().iniFile;
}

void SetIniFilename(const QString &path)
{
    seams().iniFile = path;
}

QString HostProgramIniFilename()
{
    Seams &s = seams();
    if (!s.hostIniFile.isEmpty())
        return s.hostIniFile;
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return {};
    const QFileInfo fi(program);
    // Only the last suffix is replaced: "/opt/app/main.v2.exe" gives "/opt/app/main.v2.ini".
    return fi.absolutePath() + u'/' + fi.completeBaseName() + QStringLiteral(".ini");
}

void SetHostProgramIniFilename(const QString &path)
{
    seams().hostIniFile = path;
}

bool GetFormModuleInfo(const QObject *window, QString &text, QString &section)
{
    if (!window)
        return false;
    const Seams &s = seams();
    const Seams::WindowInfo *info = nullptr;
    // The class lookup compares the exact meta-object name, so registering a base class does not
    // cover its subclasses. When neither lookup matches, text and section stay untouched.
    if (auto it = s.windows.constFind(window); it != s.windows.constEnd())
        info = &*it;
    else if (auto byClass
             = s.windowClasses.constFind(QString::fromLatin1(window->metaObject()->className()));
             byClass != s.windowClasses.constEnd())
        info = &*byClass;
    if (!info)
        return false;
    text = info->text;
    section = info->section;
    return true;
}

void RegisterFormModuleInfo(const QObject *window, const QString &text, const QString &section)
{
    if (window)
        seams().windows.insert(window, {text, section});
}

void UnregisterFormModuleInfo(const QObject *window)
{
    seams().windows.remove(window);
}

void RegisterFormClassModuleInfo(const QString &className, const QString &text,
                                 const QString &section)
{
    if (!className.isEmpty())
        seams().windowClasses.insert(className, {text, section});
}

void UnregisterFormClassModuleInfo(const QString &className)
{
    seams().windowClasses.remove(className);
}

void AddLibrarySearchPath(const QString &folder)
{
    Seams &s = seams();
    const QString clean = QDir::cleanPath(folder);
    // The newest folder is searched first, but one already listed keeps its place. Cleaning the
    // path makes "/a/b/" and "/a/b" count as the same folder.
    if (!s.searchPaths.contains(clean))
        s.searchPaths.prepend(clean);
}

void SetLibrarySearchPaths(const QStringList &folders, bool alsoProgramFolder)
{
    Seams &s = seams();
    s.searchPaths.clear();
    for (const QString &f : folders)
        s.searchPaths << QDir::cleanPath(f);
    s.searchProgramFolder = alsoProgramFolder;
    // Forces later lookups to use the new folders. Handles given out earlier point to these
    // QLibrary objects, so they must not be used after this call.
    s.libraries.clear();
}

void *LoadLibHandle(const QString &libraryFile)
{
    Seams &s = seams();
    // Only successes are remembered, so a name that failed can still load after a folder is added.
    if (auto it = s.libraries.constFind(libraryFile); it != s.libraries.constEnd())
        return it->get();

    // A Windows-style name ("pzCommon.dll") names the same library here without its suffix.
    QString base = QFileInfo(libraryFile).fileName();
    // QLibrary adds the platform's prefix and suffix itself: on Linux, "pzCommon.dll" in folder
    // /opt/m becomes /opt/m/pzCommon and can load /opt/m/libpzCommon.so.
    if (base.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive))
        base.chop(4);
    if (base.isEmpty())
        return nullptr;
    QStringList candidates;
    // An absolute path tries its own folder first, then falls back to the search folders by bare
    // name.
    if (QFileInfo(libraryFile).isAbsolute())
        candidates << QFileInfo(libraryFile).absolutePath() + u'/' + base;
    for (const QString &dir : std::as_const(s.searchPaths))
        candidates << dir + u'/' + base;
    const QString appDir
        = s.searchProgramFolder ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty())
        candidates << appDir + u'/' + base;

    for (const QString &candidate : std::as_const(candidates)) {
        auto lib = std::make_shared<QLibrary>(candidate);
        if (lib->load()) {
            s.libraries.insert(libraryFile, lib);
            return lib.get();
        }
    }
    return nullptr;
}

QFunctionPointer GetLibProcAddress(const QString &libraryFile, const char *name)
{
    // The opaque handle is a QLibrary pointer still owned by the cache, so it is cast back here
    // and never deleted.
    auto *lib = static_cast<QLibrary *>(LoadLibHandle(libraryFile));
    return lib ? lib->resolve(name) : nullptr;
}
