#pragma once

#include "csvreader.h"
#include "importsheet.h"
#include "platform/core/result.h"
#include "textdecoding.h"
#include "xlsxreader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

/** How files are read for import; the text settings override what is told from the file. */
struct TReadOptions
{
    TextEncoding encoding = TextEncoding::Auto;
    QChar separator; // none: told from the file
    TZipLimits zipLimits;
    TReadProgress progress;
};

/** The sources one file brings (one, or an e-mail's attachments) and what it left out. */
struct TImportFile
{
    std::vector<TImportSource> sources;
    QStringList notes; // attachments skipped, for the user
};

/** The most bytes a file for import may have. */
constexpr qint64 MaxImportFileSize = qint64(1) << 30;

/**
 * Reads a file's bytes by the kind its name says: .xlsx, .xls, .csv or .txt, or .eml with
 * attachments of those kinds. Fails with a message naming the file when the bytes are not what
 * the name says, are damaged, or the kind is not one of these; an e-mail without attachments to
 * import fails too, naming those it skipped.
 */
Result<TImportFile> readImportFile(const QString &fileName, const QByteArray &bytes,
                                   const TReadOptions &options = {});

/** Reads the file at a path as readImportFile does. */
Result<TImportFile> readImportPath(const QString &path, const TReadOptions &options = {});
