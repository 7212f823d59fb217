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
