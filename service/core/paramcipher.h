#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

/**
 * Deciphering of system parameters the service delivers enciphered: Base64 text of data
 * enciphered with SM4 in ECB mode under a 16-byte key. No failure is shown: a value that
 * cannot be deciphered is used as delivered.
 */

/** Section and key of the shared settings file that hold the key of method 2. */
inline constexpr char16_t kParamKey2Section[] = u"pzTavrel";
inline constexpr char16_t kParamKey2Key[] = u"ParamKey2";

/** Decodes Base64 of the standard alphabet; the pad "=" and every character outside the
    alphabet (line breaks, blanks) are skipped, and a last short group gives the whole bytes
    it holds. */
QByteArray decodeBase64Skipping(QStringView text);

/** Deciphers whole 16-byte blocks of SM4-ECB data with `key` (its first 16 bytes, zero-filled
    when shorter); false when the data is empty or no whole number of blocks. */
bool sm4EcbDecipher(QByteArrayView data, QByteArrayView key, QByteArray &out);

/** Deciphers Base64 text of SM4-ECB data with `key` (its first 16 bytes, zero-filled when
    shorter); `plain` is the deciphered data up to its first zero byte. False when nothing was
    decoded, the data is no whole number of 16-byte blocks or the cipher fails. */
bool decryptBytes(QStringView text, QByteArrayView key, QByteArray &plain);

/** Deciphers `text` with the UTF-8 bytes of `key`; `answer` is the plain text read as UTF-8.
    On failure `answer` is `text` unchanged. */
bool DecryptText(const QString &text, const QString &key, QString &answer);

/** The value to use for a parameter enciphered by `method`: method 1 deciphers with the
    logged-in user's number as decimal text, method 2 with the ParamKey2 setting; any other
    method, a missing ParamKey2 or a failure gives the value unchanged. */
QString DecryptParamValue(const QString &value, int method);

/** The deployment's ParamKey2 from the shared settings file, blanks around it removed; empty
    when not set. Never log or show it. */
QString ParamKey2();
