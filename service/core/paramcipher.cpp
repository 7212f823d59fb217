#include "paramcipher.h"

#include "platform/core/business.h"
#include "platform/core/inifile.h"

#include <openssl/evp.h>

#include <array>
#include <limits>
#include <memory>

namespace {

constexpr int kSm4KeyBytes = 16;
constexpr int kSm4BlockBytes = 16;

int base64Digit(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

// The upper size limit keeps the length plus one spare block within int, the length type of
// OpenSSL's update call. `out` is meaningful only when true is returned, because a failing cipher
// call can leave the work buffer in it.
bool sm4EcbDecipher(QByteArrayView data, QByteArrayView key, QByteArray &out)
{
    // A partial last block is no block: the value was not enciphered by this rule.
    if (data.isEmpty() || data.size() % kSm4BlockBytes != 0
        || data.size() > std::numeric_limits<int>::max() - kSm4BlockBytes)
        return false;
    std::array<unsigned char, kSm4KeyBytes> keyBytes{};
    for (qsizetype i = 0; i < key.size() && i < kSm4KeyBytes; ++i)
        keyBytes[size_t(i)] = static_cast<unsigned char>(key[i]);

    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    // With padding off, OpenSSL neither checks nor strips a tail, so every deciphered byte is kept
    // and the length check at the end can hold.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr, keyBytes.data(), nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return false;
    out = QByteArray(data.size() + kSm4BlockBytes, '\0');
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(ctx.get(), outBytes, &written,
                          reinterpret_cast<const unsigned char *>(data.constData()),
                          int(data.size()))
            != 1
        || EVP_DecryptFinal_ex(ctx.get(), outBytes + written, &last) != 1)
        return false;
    out.truncate(written + last);
    return out.size() == data.size();
}

QByteArray decodeBase64Skipping(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4 + 3);
    quint32 bits = 0;
    int bitCount = 0;
    for (const QChar c : text) {
        const int digit = base64Digit(c.unicode());
        if (digit < 0)
            continue;
        // Bits already written out stay above the low bitCount bits and are masked off later. For
        // "TWFu", the digits 19 and 22 make 1238 with 12 bits; shifting right by 4 gives 77, the
        // byte "M".
        bits = (bits << 6) | quint32(digit);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out.append(char((bits >> bitCount) & 0xFF));
        }
    }
    // Fewer than 8 bits left over make no byte and are dropped.
    return out;
}

bool decryptBytes(QStringView text, QByteArrayView key, QByteArray &plain)
{
    QByteArray deciphered;
    if (!sm4EcbDecipher(decodeBase64Skipping(text), key, deciphered))
        return false;
    // Zero filling of the last block is cut off here; data without a zero byte is kept whole.
    const qsizetype zero = deciphered.indexOf('\0');
    plain = zero < 0 ? deciphered : deciphered.left(zero);
    return true;
}

bool DecryptText(const QString &text, const QString &key, QString &answer)
{
    QByteArray plain;
    if (!decryptBytes(text, key.toUtf8(), plain)) {
        answer = text;
        return false;
    }
    answer = QString::fromUtf8(plain);
    return true;
}

QString DecryptParamValue(const QString &value, int method)
{
    QString key;
    if (method == 1)
        key = QString::number(CurrentUserID());
    else if (method == 2)
        key = ParamKey2();
    // An unknown method and an unset ParamKey2 both end here, before any decoding.
    if (key.isEmpty())
        return value;
    QString answer;
    // The return value is not needed, since the answer is usable either way.
    DecryptText(value, key, answer);
    return answer;
}

QString ParamKey2()
{
    QString key;
    if (!ReadIniValue(IniFilename(), QString::fromUtf16(kParamKey2Section),
                      QString::fromUtf16(kParamKey2Key), key))
        return {};
    return key.trimmed();
}
