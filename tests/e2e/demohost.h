#pragma once

#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <QWidget>

#include <memory>

/**
 * Starts the host in `host` for the demo maker or the demo checker on the demo database in
 * `folder` (400 records, created on first use, with its settings file beside it, the
 * plausibility checks off), selecting the
 * user's first account set, and shows its window. A host held before is ended first: only one host
 * at a time owns the process's service and settings. False, with a warning, when the host does not
 * start or show.
 */
inline bool startDemoHost(std::unique_ptr<ModuleHost> &host, const QString &folder, bool checker)
{
    host.reset();
    HostOptions options;
    options.databaseFile = QDir(folder).filePath(QStringLiteral("tavrel.db"));
    options.iniFile = QDir(folder).filePath(QStringLiteral("tavrel.ini"));
    options.demoRows = 400;
    // The window's own cycle as without the plausibility checks (their tests switch them on).
    options.demoValueChecks = false;
    options.checker = checker;
    options.selectAccountSet = true;
    host = std::make_unique<ModuleHost>();
    if (const Result<void> started = host->start(options); !started) {
        qWarning("host did not start: %s", qPrintable(started.error()));
        return false;
    }
    host->window()->show();
    return QTest::qWaitForWindowExposed(host->window());
}

/** Runs the event loop until it goes idle, as a running program does between the user's
    gestures: the window's actions follow the list at that moment (they are updated when the
    loop is about to wait). QTRY_COMPARE cannot see this: its waits never let the loop block. */
inline void untilActionsUpdated()
{
    QEventLoop loop;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, &QEventLoop::quit);
    loop.exec();
}
