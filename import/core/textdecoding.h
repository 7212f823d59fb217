#pragma once

#include "platform/core/result.h"

#include <QByteArray>
#include <QString>

/** The encodings a text file for import may have; Auto tells it from the bytes. */
enum class TextEncoding { Auto, Utf8, Gb18030 };

/** A text file's bytes as UTF-8 and the name of the encoding they came in. */
struct TDecodedText
{
    QByteArray utf8;
    QString encoding; // "UTF-8", "UTF-16" or "GB18030"
};

/**
 * The bytes of a text file as UTF-8, without a byte-order mark. Auto takes a BOM's word, then
 * UTF-8 when the bytes are well-formed UTF-8, else GB18030 (which GBK is part of). Fails when
 * the bytes are not text in the encoding taken (NUL bytes, sequences the decoder refuses).
 */
Result<TDecodedText> decodeText(const QByteArray &bytes, TextEncoding encoding);
