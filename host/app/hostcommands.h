#pragma once

#include "hostoptions.h"

#include <QList>
#include <QString>
#include <QStringList>

/**
 * An administrative command of the host: an option that does its work and ends without
 * showing a window. The program runs it with a core application only, so it works where there
 * is no display (DISPLAY and QT_QPA_PLATFORM unset).
 *
 * A command is added with a row in hostCommands() and the function it runs; the option, its
 * value, its arguments and its line in --help follow from the row.
 */
struct HostCommand
{
    /** The option without its dashes: "backup" for `--backup`. */
    QString name;
    /** The name of the option's value in --help ("FILE"); empty: the option takes none. */
    QString valueName;
    /** The names of the arguments the command takes after the options ("FROM", "TO"), all
        required; empty: it takes none. */
    QStringList arguments;
    /** Its line in --help. */
    QString description;
    /** Does the work for the options given: prints its result on standard output and why it
        failed on standard error; answers the program's exit code. */
    int (*run)(const HostOptions &options) = nullptr;
};

/** Every command, in the order --help lists them. */
const QList<HostCommand> &hostCommands();

/** The command of this name; nullptr when there is none. */
const HostCommand *findHostCommand(const QString &name);

/** Runs the command `options.command` names; needs a (core) application object. */
int runHostCommand(const HostOptions &options);
