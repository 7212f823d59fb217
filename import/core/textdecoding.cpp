/*
 * Turns the raw bytes of a text file into UTF-8 and reports the encoding they came in. Input with
 * NUL bytes and no UTF-16 mark is refused first; then, unless GB18030 was asked for, a byte-order
 * mark and well-formed UTF-8 are tried before GB18030 is fallen back on. Bytes already in UTF-8
 * are passed on unconverted, the others go through a QString in throughDecoder.
 */
#include "textdecoding.h"

#include "platform/core/xmlscanner.h"

#include <QStringDecoder>

namespace {

bool startsWith(const QByteArray &bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : mark)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

Result<TDecodedText> throughDecoder(QByteArrayView bytes, QStringDecoder::Encoding from,
                                    const char *name, const QString &encodingName)
{
    // The Encoding enum has no GB18030, so that one is asked for by name and "from" is then
    // ignored; whether it exists depends on the Qt build and the system, hence the isValid check.
    QStringDecoder decoder = name ? QStringDecoder(name) : QStringDecoder(from);
    if (!decoder.isValid())
        return Result<TDecodedText>::failure(
            QStringLiteral("无法按 %1 读取文件：系统没有这种编码").arg(encodingName));
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Result<TDecodedText>::failure(
            QStringLiteral("文件不是 %1 编码的文本").arg(encodingName));
    return TDecodedText{text.toUtf8(), encodingName};
}

} // namespace

Result<TDecodedText> decodeText(const QByteArray &bytes, TextEncoding encoding)
{
    // UTF-16 text is full of NULs ("A" is 41 00 in little-endian), so its two marks are let past
    // here.
    if (bytes.contains('\0') && !startsWith(bytes, {0xFF, 0xFE})
        && !startsWith(bytes, {0xFE, 0xFF}))
        return Result<TDecodedText>::failure(QStringLiteral("文件不是文本文件（含有空字符）"));
    const QString utf8Name = QStringLiteral("UTF-8");
    if (encoding != TextEncoding::Gb18030) {
        if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
            const QByteArray rest = bytes.mid(3);
            if (!pz::validUtf8(rest.constData(), rest.constData() + rest.size()))
                return Result<TDecodedText>::failure(QStringLiteral("文件不是 UTF-8 编码的文本"));
            return TDecodedText{rest, utf8Name};
        }
        if (encoding == TextEncoding::Auto
            && (startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF}))) {
            const bool little = startsWith(bytes, {0xFF, 0xFE});
            return throughDecoder(QByteArrayView(bytes).sliced(2),
                                  little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                  nullptr, QStringLiteral("UTF-16"));
        }
        if (pz::validUtf8(bytes.constData(), bytes.constData() + bytes.size()))
            return TDecodedText{bytes, utf8Name};
        if (encoding == TextEncoding::Utf8)
            return Result<TDecodedText>::failure(QStringLiteral("文件不是 UTF-8 编码的文本"));
    }
    return throughDecoder(bytes, QStringDecoder::System, "GB18030", QStringLiteral("GB18030"));
}
