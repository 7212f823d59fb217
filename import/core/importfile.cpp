/*
 * Reads a workbook, a text file or an e-mail into a TImportFile whose sources each hold a name, a
 * SHA-256 and sheets. readImportPath loads the file and hands it to readImportFile, which unpacks
 * a mail with readEml and passes each attachment, or else the file itself, to readSource. There
 * the suffix picks the reader, after contentName has looked at the first bytes for a kind that
 * contradicts it. Errors travel up as text and get the file's name put in front. Nothing partial
 * is returned: one source that fails makes the whole file fail.
 */
#include "importfile.h"

#include "emlreader.h"
#include "xlsreader.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

namespace {

enum class Kind { Xlsx, Xls, Text, Mail, Unknown };

// Upper and lower case count the same, and a .xlsm goes the way of a .xlsx.
Kind kindOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"xlsx" || suffix == u"xlsm")
        return Kind::Xlsx;
    if (suffix == u"xls")
        return Kind::Xls;
    if (suffix == u"csv" || suffix == u"txt")
        return Kind::Text;
    if (suffix == u"eml")
        return Kind::Mail;
    return Kind::Unknown;
}

/** The SHA-256 of the bytes in lower-case hex (OpenSSL's, which uses the processor's SHA
    instructions where it has them). */
QString sha256Hex(const QByteArray &bytes)
{
    // The buffer has room for the largest digest OpenSSL makes; length then says how much was
    // written, 32 bytes for SHA-256 and so 64 hex characters. An empty result means the hashing
    // failed.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr)
        != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool looksLikeZip(const QByteArray &b)
{
    return b.startsWith("PK\x03\x04");
}

bool looksLikeCompoundFile(const QByteArray &b)
{
    return b.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

/** What a file's bytes look like when they are not what its name says. */
QString contentName(const QByteArray &b)
{
    if (looksLikeZip(b))
        return QStringLiteral("zip 压缩文件（如 .xlsx 工作簿）");
    if (looksLikeCompoundFile(b))
        return QStringLiteral(".xls 工作簿或其他 Office 文件");
    if (b.startsWith("%PDF"))
        return QStringLiteral("PDF 文件");
    // An empty answer means that no known signature was found, not that the bytes fit the name.
    return {};
}

Result<TImportSource> readSource(const QString &fileName, const QByteArray &bytes,
                                 const TReadOptions &options)
{
    TImportSource source;
    source.fileName = fileName;
    // For an attachment this is the hash of its decoded bytes, not of the mail around it.
    source.sha256 = sha256Hex(bytes);
    if (source.sha256.isEmpty())
        return Result<TImportSource>::failure(QStringLiteral("无法计算文件的 SHA-256"));
    const Kind kind = kindOf(fileName);
    const QString looks = contentName(bytes);
    const auto misnamed = [&] {
        return Result<TImportSource>::failure(
            QStringLiteral("文件名是 .%1，内容却是%2").arg(QFileInfo(fileName).suffix(), looks));
    };
    switch (kind) {
    case Kind::Xlsx: {
        // Only bytes recognised as another kind are called misnamed. Those without a known
        // signature go on to readXlsx, and its own error is reported.
        if (!looksLikeZip(bytes) && !looks.isEmpty())
            return misnamed();
        Result<std::vector<TImportSheet>> sheets
            = readXlsx(bytes, options.zipLimits, options.progress);
        if (!sheets)
            return Result<TImportSource>::failure(sheets.error());
        source.sheets = std::move(sheets).value();
        break;
    }
    case Kind::Xls: {
        if (!looksLikeCompoundFile(bytes) && !looks.isEmpty())
            return misnamed();
        Result<std::vector<TImportSheet>> sheets = readXls(bytes, options.progress);
        if (!sheets)
            return Result<TImportSource>::failure(sheets.error());
        source.sheets = std::move(sheets).value();
        break;
    }
    case Kind::Text: {
        // Plain text has no signature here, so whichever one is recognised contradicts the name.
        if (!looks.isEmpty())
            return misnamed();
        Result<TDecodedText> text = decodeText(bytes, options.encoding);
        if (!text)
            return Result<TImportSource>::failure(text.error());
        // The separator is looked for in the decoded UTF-8, so decodeText has to come first. The
        // one used, given or detected, is recorded in the source below.
        const QChar separator
            = options.separator.isNull() ? detectSeparator(text.value().utf8) : options.separator;
        Result<TImportSheet> sheet = readCsv(text.value().utf8, separator, options.progress);
        if (!sheet)
            return Result<TImportSource>::failure(sheet.error());
        source.encoding = text.value().encoding;
        source.separator = separator;
        source.sheets.push_back(std::move(sheet).value());
        break;
    }
    case Kind::Mail:
    // Names of unknown kinds end here; readImportFile unpacks a mail itself and does not pass it
    // on to readSource.
    case Kind::Unknown:
        return Result<TImportSource>::failure(
            QStringLiteral("不能导入这种文件：只能导入 .xlsx、.xls、.csv、.txt 和 .eml 文件"));
    }
    return source;
}

} // namespace

Result<TImportFile> readImportFile(const QString &fileName, const QByteArray &bytes,
                                   const TReadOptions &options)
{
    const QString name = QFileInfo(fileName).fileName();
    const auto named = [&](const QString &why) {
        return Result<TImportFile>::failure(QStringLiteral("“%1”：%2").arg(name, why));
    };
    // A file of exactly MaxImportFileSize still passes. The test stands here as well as in
    // readImportPath because bytes can be handed in directly.
    if (bytes.size() > MaxImportFileSize)
        return named(QStringLiteral("文件超过 %L1 字节").arg(MaxImportFileSize));
    TImportFile file;
    if (kindOf(name) != Kind::Mail) {
        Result<TImportSource> source = readSource(name, bytes, options);
        if (!source)
            return named(source.error());
        file.sources.push_back(std::move(source).value());
        return file;
    }
    Result<TMailMessage> mail = readEml(bytes);
    if (!mail)
        return named(mail.error());
    for (const QString &skipped : mail.value().skipped)
        file.notes.append(
            QStringLiteral("“%1”的附件“%2”不是可导入的文件，已跳过").arg(name, skipped));
    if (mail.value().attachments.empty()) {
        QString why = QStringLiteral("邮件没有可导入的附件（.xlsx、.xls、.csv、.txt）");
        // The notes are not returned with a failure, so the skipped names go into the error text
        // instead.
        if (!mail.value().skipped.isEmpty())
            why += QStringLiteral("；跳过的附件：%1")
                       .arg(mail.value().skipped.join(QStringLiteral("、")));
        return named(why);
    }
    for (const TMailAttachment &a : mail.value().attachments) {
        Result<TImportSource> source = readSource(a.fileName, a.bytes, options);
        if (!source)
            return Result<TImportFile>::failure(
                QStringLiteral("“%1”的附件“%2”：%3").arg(name, a.fileName, source.error()));
        // The sources of one mail share its id, which is empty when the mail has no id, subject or
        // date.
        source.value().mailId = mail.value().mailId;
        file.sources.push_back(std::move(source).value());
    }
    return file;
}

Result<TImportFile> readImportPath(const QString &path, const TReadOptions &options)
{
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly))
        return Result<TImportFile>::failure(
            QStringLiteral("“%1”：无法打开文件：%2").arg(name, f.errorString()));
    // Tested before readAll so that a file over the limit is not loaded into memory first.
    if (f.size() > MaxImportFileSize)
        return Result<TImportFile>::failure(
            QStringLiteral("“%1”：文件超过 %L2 字节").arg(name).arg(MaxImportFileSize));
    const QByteArray bytes = f.readAll();
    return readImportFile(name, bytes, options);
}
