// Deciphering of system parameters on any text and key, and the round trip of what the
// embedded service enciphers. Input: key bytes (up to the first NUL) then the text.

#include "fuzzcheck.h"

// Both sides have a header of this name: the module's deciphering, the service's enciphering.
#include "host/backend/paramencipher.h"
#include "service/core/paramcipher.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QString key = QString::fromUtf8(nul < 0 ? QByteArray() : input.left(nul));
    const QString text = QString::fromUtf8(nul < 0 ? input : input.mid(nul + 1));

    QString answer;
    if (!DecryptText(text, key, answer))
        FUZZ_CHECK(answer == text, QStringLiteral("a failed deciphering changed the value"));
    QByteArray plain;
    decryptBytes(text, key.toUtf8(), plain);
    const QByteArray decoded = decodeBase64Skipping(text);
    QByteArray blocks;
    if (sm4EcbDecipher(decoded, key.toUtf8(), blocks))
        FUZZ_CHECK(blocks.size() == decoded.size(), QStringLiteral("deciphered size"));

    // What the service enciphers, the module deciphers to the same text (up to a NUL, which
    // ends the text by the rule of the format).
    if (!text.contains(QChar(0)) && !text.isEmpty()) {
        const QString cipher = encipherParamValue(text, key);
        FUZZ_CHECK(!cipher.isEmpty(), QStringLiteral("enciphering failed"));
        QString back;
        FUZZ_CHECK(DecryptText(cipher, key, back), QStringLiteral("own cipher refused"));
        FUZZ_CHECK(back == text, QStringLiteral("round trip changed the text"));
    }
    return 0;
}
