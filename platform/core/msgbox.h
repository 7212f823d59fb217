#pragma once

#include "pzcore_export.h"

#include <QString>

#include <functional>

/** Message-box flags and results with the platform's values. */
namespace MsgBox {
enum Flags : int {
    Ok = 0x0,
    OkCancel = 0x1,
    YesNoCancel = 0x3,
    YesNo = 0x4,
    IconError = 0x10,       // 16
    IconQuestion = 0x20,    // 32
    IconWarning = 0x30,     // 48
    IconInformation = 0x40, // 64
    DefButton2 = 0x100,
    DefButton3 = 0x200,
    ButtonMask = 0xF,
    IconMask = 0xF0,
    DefButtonMask = 0xF00,
    /** A question with OK and Cancel, Cancel the default (289): only OK goes on. */
    AskOkCancel = OkCancel | IconQuestion | DefButton2,
    /** A question with Yes, No and Cancel, Cancel the default (547). */
    AskYesNoCancel = YesNoCancel | IconQuestion | DefButton3,
};
enum Result : int {
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7
};
} // namespace MsgBox

using MsgBoxHandler = std::function<int(const QString &text, const QString &caption, int flags)>;

/** Shows a message box through the installed handler and returns the button pressed. With no
    handler installed it shows nothing and answers Cancel. */
PZCORE_EXPORT int pzMsgBox(const QString &text, const QString &caption, int flags);
/** Installs the handler (an empty one restores "none"); returns the previous one. */
PZCORE_EXPORT MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler);
