/*
 * Makes the text of one store cell, choosing by field type after ruling out Null.
 * writePlainNumberText fills a caller's buffer without building a QString, and plainCellText wraps
 * it, adding stored texts and the remaining kinds. formatCellText takes a separate path through
 * the number formatters or, for dates, formatDateTime, which walks the format one run of equal
 * letters at a time.
 */
#include "celltext.h"

#include "numberformat.h"
#include "rowstore.h"

#include <charconv>

namespace pz {

namespace {

// Date display formats in the class library's letters: yyyy, yy, mm (minutes right after an
// hour), m, dd, d, hh, h, nn, n, ss, s, zzz; other characters stand as they are.
QString formatDateTime(const QString &format, const WallClock &w)
{
    QString out;
    // Decides what m means: in "hh:mm" the colon leaves it set, so mm is minutes; in "yyyy-mm" it
    // was never set, so mm is the month.
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c)
            ++run;
        const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
        if (c == u'y') {
            // Fewer than four letters give two digits: 2024 % 100 is 24, and 2005 gives "05".
            out += run >= 4 ? QString::number(w.year) : two(w.year % 100);
        } else if (c == u'm') {
            const int v = afterHour ? w.minute : w.month;
            out += run >= 2 ? two(v) : QString::number(v);
            afterHour = false;
        } else if (c == u'd') {
            out += run >= 2 ? two(w.day) : QString::number(w.day);
        } else if (c == u'h') {
            out += run >= 2 ? two(w.hour) : QString::number(w.hour);
            afterHour = true;
            i += run;
            continue;
        } else if (c == u'n') {
            out += run >= 2 ? two(w.minute) : QString::number(w.minute);
        } else if (c == u's') {
            out += run >= 2 ? two(w.second) : QString::number(w.second);
        } else if (c == u'z') {
            // The run's length does not matter: 7 ms is "007" for z as for zzz.
            out += QString::number(w.msec).rightJustified(3, u'0');
        } else {
            out += QString(run, format[i]);
            if (c.isLetterOrNumber())
                afterHour = false;
        }
        i += run;
    }
    return out;
}

int writeDouble(double value, char *out)
{
    // to_chars writes no terminator, so the length is the only end mark; a failure gives length 0,
    // an empty text.
    const auto r = std::to_chars(out, out + PlainNumberTextMax, value, std::chars_format::fixed);
    return r.ec == std::errc() ? int(r.ptr - out) : 0;
}

// The decimal's digits at its scale, trailing zeros after the point dropped.
int writeExactDecimal(const Decimal &d, char *out)
{
    return d.writeText(out, true);
}

} // namespace

int writePlainNumberText(const RowStore &store, int c, int row, bool exactDecimals, char *out)
{
    if (store.isNull(c, row))
        return -1;
    switch (store.field(c).type) {
    case FieldType::Integer:
        return int(std::to_chars(out, out + PlainNumberTextMax, store.intAt(c, row)).ptr - out);
    case FieldType::BigInt:
        // A "ui8" beyond the 64-bit signed range too.
        return writeExactDecimal(Decimal{store.wideAt(c, row), 0}, out);
    case FieldType::Decimal: {
        const Decimal d = store.decimalAt(c, row);
        // 12345678901234567.89 keeps its digits when exact, but as a double reads
        // 12345678901234568.
        return exactDecimals ? writeExactDecimal(d, out) : writeDouble(d.toDouble(), out);
    }
    case FieldType::Double:
        return writeDouble(store.doubleAt(c, row), out);
    case FieldType::DateTime:
        return writeWallClockText(store.intAt(c, row), out);
    default:
        return -1;
    }
}

QString plainCellText(const RowStore &store, int c, int row, bool exactDecimals)
{
    if (store.isNull(c, row))
        return {};
    if (store.field(c).type == FieldType::String)
        return store.textAt(c, row);
    char text[PlainNumberTextMax];
    const int n = writePlainNumberText(store, c, row, exactDecimals, text);
    // Null was ruled out above, so -1 here means a kind without number text, such as a boolean,
    // which falls to the value's own text.
    if (n >= 0)
        return QString::fromLatin1(text, n);
    return store.value(c, row).toString();
}

QString formatCellText(const RowStore &store, int c, int row, const QString &format)
{
    if (store.isNull(c, row))
        return {};
    switch (store.field(c).type) {
    case FieldType::Decimal:
        return FormatDecimal(format, store.decimalAt(c, row));
    case FieldType::Integer:
    case FieldType::BigInt:
        // Scale 0 makes the integer an exact decimal; through a double, 9007199254740993 would
        // become 9007199254740992.
        return FormatDecimal(format, Decimal{store.wideAt(c, row), 0});
    case FieldType::Double:
        return FormatFloat(format, store.doubleAt(c, row));
    case FieldType::DateTime:
        return formatDateTime(format, wallClockParts(store.intAt(c, row)));
    default:
        // A null text, not merely an empty one, lets a caller such as TFieldTextFinder's judge()
        // fall back to the plain text.
        return {};
    }
}

} // namespace pz
