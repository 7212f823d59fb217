#pragma once

#include "pzcore_export.h"

#include <QString>

/** `value` with the XML attribute escapes applied: &, <, >, " and, so that they survive the
    parser's whitespace rules, tab, line feed and carriage return as character references.
    No value escaped so can change the structure of the element it is put in. A character XML
    cannot hold (see xmlCharsOnly) becomes U+FFFD. */
PZCORE_EXPORT QString xmlAttributeEscaped(QStringView value);

/** Position of the first character an XML document cannot hold, raw or as a reference
    (controls other than tab, line feed and carriage return, U+FFFE, U+FFFF, a surrogate
    without its partner); -1 when there is none. */
PZCORE_EXPORT qsizetype firstNonXmlChar(QStringView value);

/** `value` with every character an XML document cannot hold replaced by U+FFFD. */
PZCORE_EXPORT QString xmlCharsOnly(QStringView value);
