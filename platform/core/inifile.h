#pragma once

#include "pzcore_export.h"

#include <QString>

/**
 * Settings files of the host: "[section]" lines and "key=value" lines, UTF-8, lines ending in
 * LF or CR LF. Values are kept byte for byte (commas, quotes, blanks inside, Chinese text);
 * sections and keys are matched ignoring ASCII case, with blanks around them ignored; lines
 * starting with ";" or "#" are comments. The first occurrence of a key wins. Any bytes read
 * without harm; a missing file reads as empty.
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

/** Writes the key (in place of its first occurrence, else at the end of its section, else in
    a new section at the end), keeping every other byte of the file as it was. The file is
    replaced atomically. False, and the file untouched, when it cannot be read or written, or
    when a part holds a line break or NUL or a name would not read back as given. */
PZCORE_EXPORT bool WriteIniValue(const QString &file, const QString &section, const QString &key,
                                 const QString &value);
PZCORE_EXPORT bool WriteIniValue(const QString &file, const QString &section, const QString &key,
                                 int value);
/** Booleans are written "1" or "0". */
PZCORE_EXPORT bool WriteIniValue(const QString &file, const QString &section, const QString &key,
                                 bool value);
