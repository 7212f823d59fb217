#pragma once

#include "importsheet.h"
#include "platform/core/result.h"

#include <QByteArray>

#include <functional>

/** Called now and then while a long file is read, with bytes done and in all; false cancels. */
using TReadProgress = std::function<bool(qint64 done, qint64 total)>;

/** The separators a text file may use; they are told from the file when none is given. */
QChar detectSeparator(const QByteArray &utf8);

/**
 * The records of a text file in UTF-8 as one sheet, by RFC 4180: fields are separated by the
 * separator, a quoted field may hold separators, doubled quotes and line ends; CR, LF and CRLF
 * all end a record. Each row keeps the line it starts on; empty lines are left out. Fails with
 * the line on a quote in an unquoted field, text after a closing quote or an unclosed quote;
 * a cancelled read fails too.
 */
Result<TImportSheet> readCsv(const QByteArray &utf8, QChar separator,
                             const TReadProgress &progress = {});
