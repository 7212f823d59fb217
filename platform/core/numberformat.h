#pragma once

#include "pzcore_export.h"
#include "variant.h"

#include <QString>

#include <memory>
#include <string>

/**
 * Formats a number by a display format text such as ",##0.00##########", ",##0.####",
 * ",0.000000000;-,0.000000000": a "," anywhere before the point asks for digit groups of three;
 * "0" after the point is a decimal always shown, "#" one shown only when not zero; a second
 * section after ";" is used for negative numbers (its own literal characters, e.g. "-", are
 * written as they stand); integer "0"s give the least number of integer digits. Rounds half away
 * from zero. An empty format gives the shortest round-trip text.
 */
PZCORE_EXPORT QString FormatFloat(const QString &format, double value);
/** The same for exact decimals, without passing through floating point. */
PZCORE_EXPORT QString FormatDecimal(const QString &format, const Decimal &value);

/** A display format read once, for formatting many numbers the same way (FormatFloat and
    FormatDecimal read their format on every call). */
class PZCORE_EXPORT TNumberFormat
{
public:
    explicit TNumberFormat(const QString &format = QString());
    const QString &text() const { return m_text; }
    QString format(const Decimal &value) const;
    QString format(double value) const;
    /** Appends the formatted text in UTF-8. */
    void appendUtf8(const Decimal &value, std::string &out) const;
    void appendUtf8(double value, std::string &out) const;

private:
    struct Sections;
    QString m_text;
    std::shared_ptr<const Sections> m_sections; // none for the empty format
};
