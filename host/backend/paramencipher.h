#pragma once

#include <QByteArray>
#include <QString>

/**
 * Enciphers a system-parameter value the way the module deciphers it: the UTF-8 text filled
 * with zero bytes to whole 16-byte blocks, SM4 in ECB mode without padding, under the first 16
 * bytes of the key text (zero-filled when shorter), then Base64. Empty on a cipher failure.
 */
QString encipherParamValue(const QString &plain, const QString &keyText);

/** A fresh random key of 16 hexadecimal digits, from the system's random source. */
QString newParamKey();

/** Section and key of the parameter key in the deployment's settings file. */
extern const QString ParamKeySection; // "pzTavrel"
extern const QString ParamKeyName;    // "ParamKey2"

/** Writes the parameter key into the settings file, which is made readable and writable by its
    owner only before the key goes in (created so when missing; the rewritten file keeps those
    permissions). False when the file cannot be made private or written. */
bool writeParamKeyPrivately(const QString &iniFile, const QString &key);

/** The warning for a settings file that holds the parameter key while others than its owner
    may read or change it; empty when the file holds no key or is its owner's alone. */
QString paramKeyExposure(const QString &iniFile);
