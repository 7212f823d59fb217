#pragma once

#include "pzcore_export.h"

#include <QString>

namespace pz {

class RowStore;

/** Room for any plain text writePlainNumberText writes (the fixed notation of the largest and
    the smallest doubles). */
inline constexpr int PlainNumberTextMax = 352;

/**
 * Writes the plain text of a number or date cell of a store row, the text a grid shows for it
 * without a display format: integers in decimal; decimals with their trailing zeros dropped when
 * read exactly, else (read as floating point) like doubles, in the shortest fixed notation that
 * reads back to the same double ("1234.5", "100000", never an exponent); dates as a date value's
 * text. Returns the length written into `out`, or -1 for a Null cell and for fields of other
 * kinds (texts, binaries, booleans).
 */
PZCORE_EXPORT int writePlainNumberText(const RowStore &store, int c, int row, bool exactDecimals,
                                       char *out);

/** The plain text of any cell ("digits without grouping or display format" for numbers, the
    stored text for texts, the value's text otherwise); empty for a Null cell. */
PZCORE_EXPORT QString plainCellText(const RowStore &store, int c, int row, bool exactDecimals);

/** The text of a number or date cell under a display format (not empty): numbers by
    FormatDecimal or FormatFloat, dates by the class library's date letters; a null text for a
    Null cell or a field of another kind. */
PZCORE_EXPORT QString formatCellText(const RowStore &store, int c, int row, const QString &format);

} // namespace pz
