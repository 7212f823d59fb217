#include "hostlanguage.h"
#include "hostoptions.h"
#include "modulehost.h"
#ifdef TAVREL_WITH_PGSERVICE
#include "pgdatabase.h"
#endif
#include "pzmsgboxui.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrel-host"));
    QApplication::setOrganizationName(QStringLiteral("tavrel"));
    // The back office works in Chinese: dates and numbers follow that locale whatever the
    // machine's own setting is.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own dialogs and buttons speak it too, and the Song face the window asks for is
    // one installed here.
    QString languageError;
    if (!HostLanguage::installQtTranslation(app, &languageError))
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(languageError));
    if (!HostLanguage::installSongFontSubstitutes())
        std::fputs("tavrel-host: no Song (Ming) face is installed; \"宋体\" falls back to the "
                   "system's font.\n",
                   stderr);

    HostOptions options;
    QString error;
    if (!parseHostOptions(QApplication::arguments(), options, error)) {
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(error));
        return 2;
    }
    if (options.showHelp) {
        std::fputs(qPrintable(options.helpText), stdout);
        return 0;
    }

#ifdef TAVREL_WITH_PGSERVICE
    if (options.initDb) {
        PgInitOptions init;
        init.demoRows = options.demoRows;
        init.iniFile = options.iniFile;
        PgInitReport report;
        if (!initPgDatabase(options.serverConninfo, init, &error, &report)) {
            std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("tavrel-host: schema version %d (was %d)%s\n", report.versionAfter,
                    report.versionBefore,
                    report.demoCreated ? ", demo data and desktop roles created" : "");
        return 0;
    }
#endif

    InstallDefaultMsgBoxHandler();
    ModuleHost host;
    if (!host.start(options, error)) {
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString &notice : host.notices())
        std::fprintf(stderr, "tavrel-host: %s\n", qPrintable(notice));
    host.window()->show();

    if (!options.triggerCaption.isEmpty()) {
        QTimer::singleShot(200, &app, [&] {
            const QList<QAction *> actions = host.window()->findChildren<QAction *>();
            for (QAction *action : actions) {
                if (action->text() == options.triggerCaption) {
                    action->trigger();
                    break;
                }
            }
        });
    }
    if (!options.screenshotFile.isEmpty()) {
        // Once the window is laid out and painted: grab it and end.
        QTimer::singleShot(500, &app, [&] {
            QWidget *shown = QApplication::activeModalWidget();
            const bool saved = (shown ? shown : host.window())->grab().save(options.screenshotFile);
            if (!saved)
                std::fprintf(stderr, "tavrel-host: cannot write %s\n",
                             qPrintable(options.screenshotFile));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
