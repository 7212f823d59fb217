#pragma once

#include "pzcore_export.h"

#include <QFunctionPointer>
#include <QObject>
#include <QString>
#include <QVariant>

/** The host's business service: one call per named business method. */
class PZCORE_EXPORT IBusinessService
{
public:
    virtual ~IBusinessService();
    /** Negative is failure with `message`; zero or more is success, `result` holding the
        record-set XML text (or a TRecordsetPtr) or a plain value. */
    virtual int Call(const QString &method, const QString &params, QVariant &result,
                     QString &message)
        = 0;
};

/** Registers the process's business service (not owned); nullptr unregisters. */
PZCORE_EXPORT void SetBusinessService(IBusinessService *service);
PZCORE_EXPORT IBusinessService *BusinessService();

/** Calls a business method on the registered service; fails (-1, with a message) when none. */
PZCORE_EXPORT int BussinessMethod(const QString &method, const QString &params, QVariant &result,
                                  QString &message);

/** The logged-in user's number. */
PZCORE_EXPORT int CurrentUserID();
PZCORE_EXPORT void SetCurrentUserID(int userId);

/** The host's shared settings file. */
PZCORE_EXPORT QString IniFilename();
PZCORE_EXPORT void SetIniFilename(const QString &path);

/** The host program's own settings file: its file name with the extension ".ini". */
PZCORE_EXPORT QString HostProgramIniFilename();
PZCORE_EXPORT void SetHostProgramIniFilename(const QString &path);

/** True when the host knows the window; `section` is its section of the shared settings file. */
PZCORE_EXPORT bool GetFormModuleInfo(const QObject *window, QString &text, QString &section);
/** Host side: makes a window known with its text and settings section. */
PZCORE_EXPORT void RegisterFormModuleInfo(const QObject *window, const QString &text,
                                          const QString &section);
PZCORE_EXPORT void UnregisterFormModuleInfo(const QObject *window);
/** Host side: makes every window of a class (its meta-object class name) known, from its
    construction on, so that a module window finds its settings while it is being created. A
    window registered by itself wins over its class. */
PZCORE_EXPORT void RegisterFormClassModuleInfo(const QString &className, const QString &text,
                                               const QString &section);
PZCORE_EXPORT void UnregisterFormClassModuleInfo(const QString &className);

/**
 * Loads a library by file name ("pzCommon.dll" finds libpzCommon.so beside the program or in
 * the library search folders); returns an opaque handle, nullptr when it cannot be loaded.
 * Libraries stay loaded for the process.
 */
PZCORE_EXPORT void *LoadLibHandle(const QString &libraryFile);
/** The routine `name` of a library, loading it first; nullptr when absent. */
PZCORE_EXPORT QFunctionPointer GetLibProcAddress(const QString &libraryFile, const char *name);
/** Adds a folder where LoadLibHandle looks first (the host adds its program folder). */
PZCORE_EXPORT void AddLibrarySearchPath(const QString &folder);
/** Replaces the folders LoadLibHandle searches and forgets the libraries found so far (they
    stay loaded); `alsoProgramFolder` false leaves the program's own folder out. For tests. */
PZCORE_EXPORT void SetLibrarySearchPaths(const QStringList &folders, bool alsoProgramFolder);
