#include "hostcommands.h"
#include "hostlanguage.h"
#include "hostoptions.h"
#include "maintenancewindow.h"
#include "modulehost.h"
#include "platform/core/msgbox.h"
#include "platform/ui/pzmsgboxui.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("tavrel-host"));
    QCoreApplication::setOrganizationName(QStringLiteral("tavrel"));
    // The back office works in Chinese: dates and numbers follow that locale whatever the
    // machine's own setting is.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

/** True when the command line may hold options of Qt's own (`-platform offscreen`), which
    only the window's application object takes out of it: single-dash words other than -h. */
bool mayHoldQtOptions(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        if (word.startsWith(u'-') && !word.startsWith(QLatin1String("--"))
            && word != QLatin1String("-h") && word != QLatin1String("-"))
            return true;
    }
    return false;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): the program's steps, each a call and its message
int main(int argc, char *argv[])
{
    // A command that shows no window runs with a core application: it needs no display.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const Result<HostOptions> early = parseHostOptions(rawArguments);
    if (early && !early.value().command.isEmpty()) {
        QCoreApplication app(argc, argv);
        setUpApplication();
        return runHostCommand(early.value());
    }
    if (!early && !mayHoldQtOptions(rawArguments)) {
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(early.error()));
        return 2;
    }

    QApplication app(argc, argv);
    setUpApplication();
    // Qt's own dialogs and buttons speak Chinese too, and the Song face the window asks for is
    // one installed here.
    if (const Result<void> language = HostLanguage::installQtTranslation(app); !language)
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(language.error()));
    if (!HostLanguage::installSongFontSubstitutes())
        std::fputs("tavrel-host: no Song (Ming) face is installed; \"宋体\" falls back to the "
                   "system's font.\n",
                   stderr);

    const Result<HostOptions> parsed = parseHostOptions(QApplication::arguments());
    if (!parsed) {
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(parsed.error()));
        return 2;
    }
    const HostOptions &options = parsed.value();
    if (!options.command.isEmpty())
        return runHostCommand(options);

    InstallDefaultMsgBoxHandler();
    ModuleHost host;
    if (const Result<void> started = host.start(options); !started) {
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(started.error()));
        return 1;
    }
    for (const QString &notice : host.notices())
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(notice));
    // --maintenance: the administrator's window instead of the module's.
    std::unique_ptr<MaintenanceWindow> maintenance;
    if (options.maintenance) {
        if (!currentUserIsAdministrator()) {
            std::fputs("tavrel-host: 系统维护只对系统管理员开放（角色 admin）。\n", stderr);
            return 1;
        }
        maintenance = std::make_unique<MaintenanceWindow>();
        if (!maintenance->reload())
            return 1;
        if (!options.leafCaption.isEmpty())
            maintenance->showPage(options.leafCaption);
        maintenance->show();
        if (!options.previewReference.isEmpty()) {
            QTimer::singleShot(0, &app,
                               [&] { maintenance->loadWorkbook(options.previewReference); });
        }
    } else {
        host.window()->show();
    }
    QWidget *shownWindow = maintenance ? static_cast<QWidget *>(maintenance.get()) : host.window();
    // A database that can only be read: the window shows the records and refuses every
    // change; the user is told so once it is on screen.
    if (const QString readOnly = host.readOnlyNotice();
        !readOnly.isEmpty() && options.screenshotFile.isEmpty())
        QTimer::singleShot(0, &app, [readOnly] { pzMsgBox(readOnly, QStringLiteral("提示"), 64); });
    if (!maintenance && !options.leafCaption.isEmpty() && !host.selectLeaf(options.leafCaption)) {
        std::fprintf(stderr, "tavrel-host: the navigation has no leaf \"%s\".\n",
                     qPrintable(options.leafCaption));
        return 1;
    }

    if (!options.triggerCaption.isEmpty()) {
        QTimer::singleShot(200, &app, [&] {
            // Several lists carry actions of the same caption: the one a button on screen
            // stands for is the one that applies, otherwise the first one enabled.
            QAction *chosen = nullptr;
            for (QToolButton *button : host.window()->findChildren<QToolButton *>()) {
                QAction *action = button->defaultAction();
                if (button->isVisible() && action && action->isEnabled()
                    && action->text() == options.triggerCaption) {
                    chosen = action;
                    break;
                }
            }
            for (QAction *action : host.window()->findChildren<QAction *>()) {
                if (!chosen && action->isEnabled() && action->text() == options.triggerCaption)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
        });
    }
    if (!options.dropFiles.isEmpty()) {
        QTimer::singleShot(200, &app, [&] {
            // The list in front: the grid on screen, taking dropped files through its frame.
            QWidget *target = nullptr;
            for (QWidget *grid :
                 host.window()->findChildren<QWidget *>(QStringLiteral("DBGridEh1"))) {
                for (QWidget *w = grid; !target && grid->isVisible() && w; w = w->parentWidget()) {
                    if (w->acceptDrops())
                        target = w;
                }
            }
            if (!target) {
                std::fprintf(stderr, "tavrel-host: no list on screen takes dropped files.\n");
                return;
            }
            QMimeData mime;
            QList<QUrl> urls;
            for (const QString &file : options.dropFiles)
                urls << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
            mime.setUrls(urls);
            const QPoint at = target->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            if (enter.isAccepted())
                QApplication::sendEvent(target, &drop);
        });
    }
    if (!options.screenshotFile.isEmpty()) {
        // Once the window is laid out and painted: grab it and end.
        QTimer::singleShot(500, &app, [&] {
            QWidget *shown = QApplication::activeModalWidget();
            const bool saved = (shown ? shown : shownWindow)->grab().save(options.screenshotFile);
            if (!saved)
                std::fprintf(stderr, "tavrel-host: cannot write %s\n",
                             qPrintable(options.screenshotFile));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
