/*
 * Enciphers parameter values, makes keys for them and keeps the key in the settings file under
 * owner-only permissions. A key from newParamKey has 16 characters, exactly what
 * encipherParamValue takes from the key text. writeParamKeyPrivately stores a key, and
 * paramKeyExposure later reads the same entry and warns when the file's permissions are wider.
 */
#include "paramencipher.h"

#include "platform/core/inifile.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

QString encipherParamValue(const QString &plain, const QString &keyText)
{
    QByteArray key = keyText.toUtf8().left(16);
    // The cut to 16 counts bytes, not characters, and keeps this fill length from going negative.
    key.append(QByteArray(16 - key.size(), '\0'));
    // A text of 5 bytes gets 11 zero bytes, and one of 16 bytes gets 16.
    QByteArray data = plain.toUtf8();
    // At least one zero byte ends the text, so a text of whole blocks gets one more block.
    data.append(QByteArray(16 - data.size() % 16, '\0'));

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx)
        return {};
    QByteArray out(data.size() + 16, '\0');
    int written = 0, tail = 0;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    // Padding is turned off after the init because the data already fills whole blocks; left on,
    // OpenSSL would add another block.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr, keyBytes, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             int(data.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written,
                               &tail)
               != 1) {
        return {};
    }
    out.truncate(written + tail);
    return QString::fromLatin1(out.toBase64());
}

QString newParamKey()
{
    unsigned char bytes[8];
    // Eight random bytes give the 16 digits; a failing source gives an empty key, which callers
    // must check for.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex().toUpper());
}

const QString ParamKeySection = QStringLiteral("pzTavrel");
const QString ParamKeyName = QStringLiteral("ParamKey2");

namespace {
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions NotOwner = QFileDevice::ReadGroup | QFileDevice::ReadOther
                                              | QFileDevice::WriteGroup | QFileDevice::WriteOther;
} // namespace

bool writeParamKeyPrivately(const QString &iniFile, const QString &key)
{
    QFile f(iniFile);
    if (!f.exists()) {
        // NewOnly makes the open fail if the file has appeared since the check above.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
            return false;
        f.close();
    }
    if (!f.setPermissions(OwnerOnly))
        return false;
    // The permissions are set again in case the write replaced the file.
    return WriteIniValue(iniFile, ParamKeySection, ParamKeyName, key)
           && f.setPermissions(OwnerOnly);
}

// One bit for group or others is enough: mode 640 warns, 600 does not.
QString paramKeyExposure(const QString &iniFile)
{
    QString key;
    if (iniFile.isEmpty() || !ReadIniValue(iniFile, ParamKeySection, ParamKeyName, key)
        || key.isEmpty() || !(QFile::permissions(iniFile) & NotOwner))
        return {};
    return QStringLiteral("设置文件 %1 中的参数密钥 ParamKey2 可被其他用户读取或修改，"
                          "请只允许运行本程序的账户访问该文件（chmod 600）")
        .arg(iniFile);
}
