#pragma once

#include "host/backend/sqlitebusinessservice.h"
#include "hostoptions.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <memory>

class IBusinessService;

/**
 * One run of the host: the embedded business database registered as the business service, a
 * logged-in user, the shared settings file, the module loaded by name and its window, built
 * and, when asked, with an account set chosen. Destroying it deletes the window first (the window
 * writes its settings then), then closes the database.
 */
class ModuleHost
{
public:
    ModuleHost();
    ~ModuleHost();
    ModuleHost(const ModuleHost &) = delete;
    ModuleHost &operator=(const ModuleHost &) = delete;

    /** Opens, logs in, loads and builds; fails with the reason of the first step that fails,
        nothing left registered. */
    Result<void> start(const HostOptions &options);

    /** The module's window (owned by this host); nullptr before a successful start. */
    QWidget *window() const { return m_window; }
    SqliteBusinessService &service() { return m_service; }
    int userId() const { return m_userId; }
    /** The account set the host selected in the window at start (HostOptions::selectAccountSet);
        0 when it selected none. */
    int startAccountSet() const { return m_startAccountSet; }
    QString databaseFile() const { return m_databaseFile; }
    QString iniFile() const { return m_iniFile; }
    /** What the user should know about the start that did not stop it (shown by the host). */
    QStringList notices() const { return m_notices; }
    /** What the user of a database that can only be read is told when the window opens;
        empty otherwise. */
    QString readOnlyNotice() const;
    /** The window's title: the module's caption, the user's name and number and the database
        file, so that two users' windows side by side tell themselves apart; "（只读）" after it
        when the database can only be read. */
    QString windowTitle() const;
    /** Selects the leaf of the window's navigation tree whose caption is `caption`, as a click
        on it does; false when there is no such leaf. */
    bool selectLeaf(const QString &caption);

    /** The window's text and settings section in the shared settings file. */
    static const QString &windowText();
    static const QString &windowSection();

private:
    void stop();

    /** With --server: opens the server's business database as the registered service. */
    Result<void> startOnServer(const HostOptions &options);

    SqliteBusinessService m_service;
    std::unique_ptr<IBusinessService> m_serverService; // the server's service, when used
    QLibrary m_module;
    QPointer<QWidget> m_window;
    const QObject *m_registeredWindow = nullptr; // key of the host's registration only
    int m_userId = 0;
    int m_startAccountSet = 0;
    QString m_databaseFile;
    QString m_iniFile;
    QString m_userName;
    QStringList m_notices;
};
