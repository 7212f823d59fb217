/*
 * Turns the command line into a HostOptions or the text of the first refusal, and works out the
 * default file paths. The option definitions live in one set that registers itself with a parser;
 * parsing and the help text each build a fresh one, so both know the same options. Parsing goes
 * from syntax to numbers and conflicts, then to the single command with its arguments, and last to
 * options that depend on that command. Command options are generated from hostCommands(), and
 * their position in that list leads from a set option back to its row.
 */
#include "hostoptions.h"

#include "hostcommands.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

namespace {

/** The options of the window, and those of the commands after them. */
struct HostOptionSet
{
    QCommandLineOption db{QStringLiteral("db"),
                          QStringLiteral("Business database. A file that does not exist is "
                                         "created only by --init-db."),
                          QStringLiteral("FILE")};
    QCommandLineOption server{
        QStringLiteral("server"),
        QStringLiteral("Business database on a PostgreSQL server (connection string or URI); "
                       "the server's login role is the user."),
        QStringLiteral("CONNINFO")};
    QCommandLineOption user{QStringLiteral("user"), QStringLiteral("User number to log in."),
                            QStringLiteral("ID")};
    QCommandLineOption ini{QStringLiteral("ini"), QStringLiteral("Shared settings file."),
                           QStringLiteral("FILE")};
    QCommandLineOption demoRows{QStringLiteral("demo-rows"),
                                QStringLiteral("Records of a new demo database."),
                                QStringLiteral("N")};
    QCommandLineOption checker{QStringLiteral("checker"),
                               QStringLiteral("Log in as the demo checker.")};
    QCommandLineOption selectAccountSet{
        QStringLiteral("select-account-set"),
        QStringLiteral("Select the user's first account set in the window at start; without it "
                       "the window opens on the user's last or saved default account sets.")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Save the window as an image and exit."),
                                  QStringLiteral("FILE")};
    QCommandLineOption trigger{QStringLiteral("trigger"),
                               QStringLiteral("Before the screenshot, choose the window's menu "
                                              "item or action of this caption."),
                               QStringLiteral("CAPTION")};
    QCommandLineOption leaf{QStringLiteral("leaf"),
                            QStringLiteral("Select the navigation leaf of this caption once the "
                                           "window is shown."),
                            QStringLiteral("CAPTION")};
    QCommandLineOption drop{QStringLiteral("drop"),
                            QStringLiteral("Before the screenshot, drop this file onto the list "
                                           "in front (repeatable); the dialog it opens is "
                                           "drawn."),
                            QStringLiteral("FILE")};
    QCommandLineOption module{QStringLiteral("module"), QStringLiteral("Module library to load."),
                              QStringLiteral("FILE")};
    QCommandLineOption out{QStringLiteral("out"),
                           QStringLiteral("With --sod-report: write the report to this .xlsx "
                                          "file too."),
                           QStringLiteral("FILE")};
    QCommandLineOption accountSets{QStringLiteral("account-sets"),
                                   QStringLiteral("With --sod-report: the account sets it covers "
                                                  "(numbers, comma-separated; default: all the "
                                                  "user sees)."),
                                   QStringLiteral("IDS")};
    QCommandLineOption noDemo{QStringLiteral("no-demo"),
                              QStringLiteral("With --init-db: a new database holds no demo data, "
                                             "only the first administrator (user 1, admin), who "
                                             "loads the reference data.")};
    QCommandLineOption maintenance{
        QStringLiteral("maintenance"),
        QStringLiteral("Show the system maintenance window (系统维护: users, rights, account sets, "
                       "securities, reminders, prices, parameters) instead of the module's; for "
                       "administrators.")};
    QCommandLineOption previewReference{
        QStringLiteral("preview-reference"),
        QStringLiteral("With --maintenance: preview and check this reference workbook once the "
                       "window is shown."),
        QStringLiteral("FILE")};
    /** One per row of hostCommands(), in its order. */
    std::vector<QCommandLineOption> commands;

    // Registers every definition with the parser, which keeps its own copies. The members stay
    // useful afterwards as keys: isSet() and value() look an option up by its name, so callers
    // need not repeat the strings.
    explicit HostOptionSet(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(
            QStringLiteral("Reference host of the virtual NAV and external trade module. The "
                           "commands (--help, --init-db and the others after --module) show no "
                           "window and need no display."));
        // Help lists options in the order they are added, so this list, not the order of the
        // members, decides it; the commands follow because the loop adds them later.
        parser.addOptions({db, server, user, ini, demoRows, checker, selectAccountSet, screenshot,
                           trigger, drop, leaf, module, out, accountSets, noDemo, maintenance,
                           previewReference});
        for (const HostCommand &command : hostCommands()) {
            QStringList names{command.name};
            // Gives the help command the short form -h as well. Both spellings set the same
            // option, and the command is still reported as "help", since that name is taken from
            // the row.
            if (command.name == QLatin1String("help"))
                names.prepend(QStringLiteral("h"));
            QString description = command.description;
            // A command with the arguments FROM and TO gets " Arguments: FROM TO." at the end of
            // its help line.
            if (!command.arguments.isEmpty())
                description += QStringLiteral(" Arguments: %1.").arg(command.arguments.join(u' '));
            // An empty value name makes the option a plain switch. Each row must add exactly one
            // entry here, without skipping any, because parseHostOptions() uses the index in this
            // vector as the index in hostCommands().
            commands.emplace_back(names, description, command.valueName);
            parser.addOption(commands.back());
        }
    }
};

} // namespace

QString hostHelpText()
{
    // Nothing is parsed here: the parser builds the text from the registered definitions alone.
    QCommandLineParser parser;
    const HostOptionSet options(parser);
    return parser.helpText();
}

// NOLINTNEXTLINE(readability-function-size): each option is read and checked in a line or two
Result<HostOptions> parseHostOptions(const QStringList &arguments)
{
    QString error; // why a number option was refused
    QCommandLineParser parser;
    const HostOptionSet options(parser);
    // parse() reports an error and returns, where process() would end the program. main() relies
    // on this: its first call may fail on Qt's own single-dash options, and it parses again once
    // QApplication has removed them.
    if (!parser.parse(arguments))
        return Result<HostOptions>::failure(parser.errorText());
    // Reads an option's number into `value`, or sets `error` and answers false. An absent option
    // counts as success and leaves `value` alone, so the defaults of HostOptions survive: without
    // --demo-rows the count stays 200.
    auto readNumber = [&](const QCommandLineOption &option, int minimum, int &value) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int number = parser.value(option).toInt(&ok);
        // `ok` is false for text, an empty value and numbers beyond the range of int. With a
        // minimum of 1, "--user 0" is refused, which keeps 0 free to mean that no user was given;
        // "--demo-rows 0" passes.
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
    // The second number is not read once the first is refused, so `error` describes the first bad
    // one.
    if (!readNumber(options.user, 1, read.userId)
        || !readNumber(options.demoRows, 0, read.demoRows))
        return Result<HostOptions>::failure(error);
    read.demoRowsGiven = parser.isSet(options.demoRows);
    read.checker = parser.isSet(options.checker);
    read.selectAccountSet = parser.isSet(options.selectAccountSet);
    // A nonzero userId can only come from --user, so the value itself shows that the option was
    // given.
    if (read.checker && read.userId != 0) {
        return Result<HostOptions>::failure(
            QStringLiteral("--user and --checker cannot be given together."));
    }
    read.databaseFile = parser.value(options.db);
    read.serverConninfo = parser.value(options.server);
    // These checks go by the values, so an option given with an empty value counts as absent, just
    // as hostDatabaseFile() treats it.
    if (!read.serverConninfo.isEmpty() && !read.databaseFile.isEmpty()) {
        return Result<HostOptions>::failure(
            QStringLiteral("--db and --server cannot be given together."));
    }
    if (!read.serverConninfo.isEmpty() && (read.userId != 0 || read.checker)) {
        return Result<HostOptions>::failure(
            QStringLiteral("With --server the login role is the user: --user and --checker "
                           "do not apply."));
    }
    read.iniFile = parser.value(options.ini);
    read.screenshotFile = parser.value(options.screenshot);
    read.triggerCaption = parser.value(options.trigger);
    read.leafCaption = parser.value(options.leaf);
    // values() collects every --drop, while value(), used for the others, takes the last one when
    // an option is repeated.
    read.dropFiles = parser.values(options.drop);
    read.moduleFile = parser.value(options.module);

    // At most one command; its value and exactly the arguments it names.
    const HostCommand *chosen = nullptr;
    // The loop goes on after the first match so that a second command is noticed. The error names
    // the two in the order of hostCommands(), not in the order typed.
    for (std::size_t i = 0; i < options.commands.size(); ++i) {
        if (!parser.isSet(options.commands[i]))
            continue;
        const HostCommand &command = hostCommands().at(static_cast<qsizetype>(i));
        if (chosen) {
            return Result<HostOptions>::failure(
                QStringLiteral("--%1 and --%2 cannot be given together.")
                    .arg(chosen->name, command.name));
        }
        chosen = &command;
        read.command = command.name;
        if (!command.valueName.isEmpty())
            read.commandValue = parser.value(options.commands[i]);
    }
    const QStringList positional = parser.positionalArguments();
    // Without a command, or with one that names no arguments, any stray word is an error.
    // Otherwise the count must match exactly: a command naming FROM and TO refuses one word as
    // well as three.
    if (!chosen || chosen->arguments.isEmpty()) {
        if (!positional.isEmpty()) {
            return Result<HostOptions>::failure(
                QStringLiteral("Unexpected argument: %1").arg(positional.first()));
        }
    } else if (positional.size() != chosen->arguments.size()) {
        return Result<HostOptions>::failure(QStringLiteral("--%1 needs %2 after the options.")
                                                .arg(chosen->name, chosen->arguments.join(u' ')));
    }
    // Empty, or exactly as many words as the command names, so the command can index them without
    // counting again.
    read.commandArguments = positional;
    read.outFile = parser.value(options.out);
    read.accountSets = parser.value(options.accountSets);
    // Has to follow the command loop, which fills read.command; with no command it is empty and
    // the options are refused too. --account-sets is tested with isSet() because an empty list has
    // a meaning of its own: all sets the user sees.
    if ((!read.outFile.isEmpty() || parser.isSet(options.accountSets))
        && read.command != QLatin1String("sod-report")) {
        return Result<HostOptions>::failure(
            QStringLiteral("--out and --account-sets apply to --sod-report only."));
    }
    read.noDemo = parser.isSet(options.noDemo);
    if (read.noDemo && read.command != QLatin1String("init-db"))
        return Result<HostOptions>::failure(QStringLiteral("--no-demo applies to --init-db only."));
    read.maintenance = parser.isSet(options.maintenance);
    read.previewReference = parser.value(options.previewReference);
    if (!read.previewReference.isEmpty() && !read.maintenance)
        return Result<HostOptions>::failure(
            QStringLiteral("--preview-reference applies with --maintenance only."));
    // On the command line a --db file is created only when asked for.
    read.createMissingDatabase = read.databaseFile.isEmpty();
    return read;
}

// The default folder is derived from the organization and application names, so these must be set
// before the call, as main() does; otherwise the path is a different one. The function only builds
// the path and creates nothing.
QString hostDatabaseFile(const HostOptions &options)
{
    if (!options.databaseFile.isEmpty())
        return options.databaseFile;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/tavrel.db");
}

// The settings follow the database: "--db /data/a.db" gives /data/tavrel.ini, and a relative path
// is resolved against the current folder. With --server there is no database file, so the settings
// are in the user's data folder.
QString hostIniFile(const HostOptions &options)
{
    if (!options.iniFile.isEmpty())
        return options.iniFile;
    return QFileInfo(hostDatabaseFile(options)).absolutePath() + QStringLiteral("/tavrel.ini");
}
