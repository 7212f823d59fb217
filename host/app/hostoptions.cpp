#include "hostoptions.h"

#include <QCommandLineParser>

// NOLINTNEXTLINE(readability-function-size): each option is declared and checked in a line or two
Result<HostOptions> parseHostOptions(const QStringList &arguments)
{
    QString error; // why a number option was refused
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reference host of the virtual NAV and external trade module."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("Business database (created on first use)."),
                                QStringLiteral("FILE"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Business database on a PostgreSQL server (connection string or URI); "
                       "the server's login role is the user."),
        QStringLiteral("CONNINFO"));
    const QCommandLineOption initDb(
        QStringLiteral("init-db"),
        QStringLiteral("With --server: bring the database to the newest schema, create the "
                       "desktop roles and, when it is empty, the demo data; then end."));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User number to log in."),
                                  QStringLiteral("ID"));
    const QCommandLineOption ini(QStringLiteral("ini"), QStringLiteral("Shared settings file."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption demoRows(QStringLiteral("demo-rows"),
                                      QStringLiteral("Records of a new demo database."),
                                      QStringLiteral("N"));
    const QCommandLineOption checker(QStringLiteral("checker"),
                                     QStringLiteral("Log in as the demo checker."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window as an image and exit."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption trigger(QStringLiteral("trigger"),
                                     QStringLiteral("Before the screenshot, choose the window's "
                                                    "menu item or action of this caption."),
                                     QStringLiteral("CAPTION"));
    const QCommandLineOption leaf(QStringLiteral("leaf"),
                                  QStringLiteral("Select the navigation leaf of this caption "
                                                 "once the window is shown."),
                                  QStringLiteral("CAPTION"));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("Module library to load."),
                                    QStringLiteral("FILE"));
    parser.addOptions({help, db, server, initDb, user, ini, demoRows, checker, screenshot, trigger,
                       leaf, module});
    if (!parser.parse(arguments)) {
        return Result<HostOptions>::failure(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Result<HostOptions>::failure(
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
    }
    auto readNumber = [&](const QCommandLineOption &option, int minimum, int &value) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int number = parser.value(option).toInt(&ok);
        if (!ok || number < minimum) {
            error = QStringLiteral("--%1 needs a whole number of at least %2, not \"%3\".")
                        .arg(option.names().first())
                        .arg(minimum)
                        .arg(parser.value(option));
            return false;
        }
        value = number;
        return true;
    };
    HostOptions read;
    read.helpText = parser.helpText();
    read.showHelp = parser.isSet(help);
    if (!readNumber(user, 1, read.userId) || !readNumber(demoRows, 0, read.demoRows))
        return Result<HostOptions>::failure(error);
    read.demoRowsGiven = parser.isSet(demoRows);
    read.checker = parser.isSet(checker);
    if (read.checker && read.userId != 0) {
        return Result<HostOptions>::failure(
            QStringLiteral("--user and --checker cannot be given together."));
    }
    read.databaseFile = parser.value(db);
    read.serverConninfo = parser.value(server);
    read.initDb = parser.isSet(initDb);
    if (!read.serverConninfo.isEmpty() && !read.databaseFile.isEmpty()) {
        return Result<HostOptions>::failure(
            QStringLiteral("--db and --server cannot be given together."));
    }
    if (!read.serverConninfo.isEmpty() && (read.userId != 0 || read.checker)) {
        return Result<HostOptions>::failure(
            QStringLiteral("With --server the login role is the user: --user and --checker "
                           "do not apply."));
    }
    if (read.initDb && read.serverConninfo.isEmpty()) {
        return Result<HostOptions>::failure(QStringLiteral("--init-db needs --server."));
    }
    read.iniFile = parser.value(ini);
    read.screenshotFile = parser.value(screenshot);
    read.triggerCaption = parser.value(trigger);
    read.leafCaption = parser.value(leaf);
    read.moduleFile = parser.value(module);
    return read;
}
