#pragma once

#include "pzcore_export.h"

#include <QString>
#include <QStringList>

/**
 * Delimited text as the string lists of the class library read and write it:
 * reading skips characters of codes 1-32 before and after items; an item starting with the
 * quote runs to the closing quote (a doubled quote stands for one; without a closing quote it
 * runs to the end); any other item ends at the delimiter or at a character of code 32 or below;
 * a delimiter ending the text adds one empty item.
 */
PZCORE_EXPORT QStringList ReadDelimitedText(QStringView text, QChar delimiter = u',',
                                            QChar quote = u'"');

/** Writing: items joined by the delimiter; an item holding a character of code 32 or below,
    the quote or the delimiter is quoted with inner quotes doubled; a list of one empty item
    gives two quotes. */
PZCORE_EXPORT QString WriteDelimitedText(const QStringList &items, QChar delimiter = u',',
                                         QChar quote = u'"');
