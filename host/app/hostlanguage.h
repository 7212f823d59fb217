#pragma once

#include "platform/core/result.h"

#include <QString>
#include <QStringList>

class QCoreApplication;

/**
 * The back office's language on this host: Qt's own texts (file dialogs, message-box buttons)
 * in Chinese (China), and the Song face the window and its dialogs ask for ("宋体"/"SimSun")
 * mapped to a Song (Ming) face installed here.
 */
namespace HostLanguage {

/** Loads Qt's Chinese (China) translation into `app`; fails with the reason when the
    translation is not installed. */
Result<void> installQtTranslation(QCoreApplication &app);

/** The installed faces that stand in for "宋体", best first (empty when none is installed). */
QStringList songFaces();

/** Makes the installed Song faces the substitutes of "宋体" and "SimSun"; false when none is
    installed (the system's fallback stays). */
bool installSongFontSubstitutes();

} // namespace HostLanguage
