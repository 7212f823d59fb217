#pragma once

#include "pzui_export.h"

#include <QString>

/**
 * Shows a QMessageBox for pzMsgBox flags (buttons in the low digit, icon in 0xF0, default button
 * in 0xF00) and returns the result value of the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No...).
 * Without a widget application, or off its thread, nothing is shown and the answer is Cancel.
 */
PZUI_EXPORT int ShowDefaultMsgBox(const QString &text, const QString &caption, int flags);

/** Makes ShowDefaultMsgBox the handler of pzMsgBox, replacing any other. */
PZUI_EXPORT void InstallDefaultMsgBoxHandler();

/**
 * Installs a handler for pzMsgBox only when none is installed; returns whether it did. Runs
 * once when the library is loaded, so a host's own handler stays. The handler shows
 * ShowDefaultMsgBox, except on the platforms tests run on (offscreen, minimal, none): there a
 * box that no script answers ends the process at once with its caption and text.
 */
PZUI_EXPORT bool InstallDefaultMsgBoxHandlerIfNone();
