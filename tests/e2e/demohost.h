#pragma once

#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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

/** Answers the next undo reason dialog ("UndoReasonDialog") with `reason` and its OK button,
    once it is the modal window; `shown` (when given) keeps the texts of the dialog's head. */
inline void answerUndoReason(const QString &reason, QStringList *shown = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, reason, shown] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("UndoReasonDialog"))
            return;
        timer->stop();
        timer->deleteLater();
        if (shown) {
            for (const QLabel *label : modal->findChildren<QLabel *>())
                shown->append(label->text());
        }
        modal->findChild<QComboBox *>(QStringLiteral("cbReason"))->setCurrentText(reason);
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    timer->start();
}
