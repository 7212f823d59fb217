#pragma once

// Enciphering for tests, with OpenSSL's encrypt direction: the service's side of the values
// the module deciphers.

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <memory>

/** SM4-ECB of `plain` zero-filled to whole blocks, enciphered `rounds` times, under `key`
    (its first 16 bytes, zero-filled when shorter). */
inline QByteArray sm4Encipher(QByteArray plain, QByteArray key, int rounds = 1)
{
    struct CtxFree
    {
        void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
    };
    key = key.left(16);
    key.append(16 - key.size(), '\0');
    if (plain.size() % 16 != 0)
        plain.append(16 - plain.size() % 16, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()), nullptr)
            != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        qFatal("SM4 unavailable");
    QByteArray data = plain;
    QByteArray out(data.size(), '\0');
    for (int r = 0; r < rounds; ++r) {
        int len = 0;
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(data.constData()),
                          int(data.size()));
        data = out;
    }
    return data;
}

/** The Base64 text the service delivers for `plain` enciphered under the key text `key`. */
inline QString sm4EncipheredText(const QString &plain, const QString &key)
{
    return QString::fromLatin1(sm4Encipher(plain.toUtf8(), key.toUtf8()).toBase64());
}
