#pragma once

#include <QObject>

namespace Shell {

/**
 * The selection mode of a module window, kept under "SelectOption" in the window's section of
 * the host's shared settings file. Only windows the host knows (GetFormModuleInfo) have one.
 */

/** True when the host knows the window and the key holds a truth value; `singleSelect` is then
    that value, otherwise it is left alone. */
bool readSelectOption(const QObject *window, bool &singleSelect);

/** Stores the mode; false, writing nothing, when the host does not know the window or the file
    cannot be written. */
bool writeSelectOption(const QObject *window, bool singleSelect);

} // namespace Shell
