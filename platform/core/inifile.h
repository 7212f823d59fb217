#pragma once

#include "pzcore_export.h"

#include <QString>

/**
 * Settings files of the host: "[section]" lines and "key=value" lines, UTF-8. Values are kept
 * byte for byte (commas, quotes, blanks inside, Chinese text); sections and keys are matched
 * ignoring ASCII case. Any bytes read without harm; a missing file reads as empty.
 */

/** True when the key was found; `value` is the text after the first "=", trailing CR removed. */
PZCORE_EXPORT bool ReadIniValue(const QString &file, const QString &section, const QString &key,
                                QString &value);
/** True when the key was found and is an integer. */
PZCORE_EXPORT bool ReadIniValue(const QString &file, const QString &section, const QString &key,
                                int &value);
/** True when the key was found and reads as a truth value ("1"/"0", "true"/"false"). */
PZCORE_EXPORT bool ReadIniValue(const QString &file, const QString &section, const QString &key,
                                bool &value);

/** Writes the key, keeping every other line of the file as it was; false when it cannot be
    written. The file is replaced atomically. */
PZCORE_EXPORT bool WriteIniValue(const QString &file, const QString &section, const QString &key,
                                 const QString &value);
PZCORE_EXPORT bool WriteIniValue(const QString &file, const QString &section, const QString &key,
                                 int value);
/** Booleans are written "1" or "0". */
PZCORE_EXPORT bool WriteIniValue(const QString &file, const QString &section, const QString &key,
                                 bool value);
