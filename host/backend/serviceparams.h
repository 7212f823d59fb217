#pragma once

#include "platform/core/result.h"
#include "platform/core/variant.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

/**
 * The parameter text of a business call, read with pugixml: the attributes of the root element
 * (`<Param FundID="0" Param="X"/>`) and the texts of its child elements
 * (`<Params><l_id>5</l_id></Params>`) become named values, names compared ignoring case.
 * A child element holding elements gives no value. An empty text has no values. A DOCTYPE, a
 * text that is not well formed, a name given twice or a text longer than the method's limit
 * (MaxTextChars; MaxImportTextChars for the import methods, whose rows travel in one text) is
 * refused.
 */
class ServiceParams
{
public:
    /** The longest parameter text read, in characters (16 Mi). */
    static constexpr qsizetype MaxTextChars = qsizetype(1) << 24;
    /** The longest parameter text of "Tavrel_Import" and "Wbjysj_Import" (64 Mi): a batch of
        some hundred thousand rows comes in one call, all or nothing. */
    static constexpr qsizetype MaxImportTextChars = qsizetype(1) << 26;

    /** The longest parameter text a method takes. */
    static qsizetype maxTextChars(const QString &method);

    /** Reads `text`; when it is refused the reason says why and the values are empty. */
    Result<void> parse(const QString &text, qsizetype maxChars = MaxTextChars);

    bool has(const QString &name) const;
    /** The value's text; empty when absent. */
    QString text(const QString &name) const;
    /** The value's text with blanks at either end removed. */
    QString trimmed(const QString &name) const { return text(name).trimmed(); }

private:
    QHash<QString, QString> m_values; // lower-case name -> text
};

/** A decimal integer text ("12", "-3"; blanks around allowed); nothing otherwise. */
std::optional<qint64> parseInteger(const QString &text);
/** A date text "yyyy-MM-dd" naming a real day (a time part after it is ignored). */
std::optional<QDate> parseDate(const QString &text);
/** A comma-separated list of decimal integers ("12,15"); an empty text gives an empty list;
    nothing when an item is not an integer. */
std::optional<QList<qint64>> parseIntegerList(const QString &text);
/**
 * A number text, plain ("1234.5", "-0.25") or in exponent form ("1e-05", "1.5E+3") as the
 * shortest text of a floating-point number reads, turned exactly into units of 10^-scale,
 * rounding half away from zero beyond `scale` decimals. Nothing when the text is no number or
 * the value does not fit.
 */
std::optional<qint64> parseScaledDecimal(const QString &text, int scale);
