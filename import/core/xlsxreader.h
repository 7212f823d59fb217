#pragma once

#include "csvreader.h"
#include "importsheet.h"
#include "platform/core/result.h"

#include <QByteArray>

#include <vector>

/** Limits on what a workbook's parts may inflate to, checked before anything is inflated. */
struct TZipLimits
{
    qint64 maxTotal = qint64(1) << 30; // bytes all parts together
    qint64 maxRatio = 100;             // times the file's own size
    qint64 floor = qint64(16) << 20;   // a small file may always inflate to this much
};

/**
 * The sheets of an .xlsx workbook: shared and inline strings, numbers as written, booleans,
 * dates by their number formats (the 1904 system too), cached values of formulas, merged cells
 * as their top-left value. Fails, before inflating anything, on a file that is not a zip, a
 * damaged one, parts that would inflate past the limits, and on external links; formulas
 * without a cached value and error values come as cells of their own kinds.
 */
Result<std::vector<TImportSheet>> readXlsx(const QByteArray &bytes, const TZipLimits &limits = {},
                                           const TReadProgress &progress = {});
