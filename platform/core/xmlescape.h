#pragma once

#include "pzcore_export.h"

#include <QString>

/** `value` with the XML attribute escapes applied: &, <, >, " and, so that they survive the
    parser's whitespace rules, tab, line feed and carriage return as character references.
    No value escaped so can change the structure of the element it is put in. */
PZCORE_EXPORT QString xmlAttributeEscaped(QStringView value);
