/*
 * Turns one sheet cell into a TFieldValue: empty, a value in one fixed form, or a reason for the
 * user. readNumber, readDate and readText first sort by the cell's kind, then normalize the text
 * and ask meansEmpty before they try to read it. Numbers stay strings throughout, with plainDigits
 * and percentOf moving the decimal point by hand, so no digit is lost to rounding. Dates come from
 * a serial number through serialToDate or from written parts through threeParts and ymd. Nothing
 * is kept between calls.
 */
#include "fieldvalue.h"

#include <cmath>

namespace {

TFieldValue invalid(QString reason)
{
    TFieldValue v;
    v.state = TFieldValue::Invalid;
    v.reason = std::move(reason);
    return v;
}

TFieldValue value(QString text)
{
    TFieldValue v;
    v.state = TFieldValue::Value;
    v.text = std::move(text);
    return v;
}

TFieldValue dateValue(const QDate &date)
{
    TFieldValue v = value(date.toString(u"yyyy-MM-dd"));
    v.date = date;
    return v;
}

bool isBlank(QChar c)
{
    return c.isSpace() || c == u'\u3000' || c == u'\u00A0';
}

/** Full-width digits, signs and punctuation as their ASCII forms, blanks around trimmed. */
QString normalized(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The full-width forms U+FF01 to U+FF5E stand in the same order as ASCII 0x21 to 0x7E, so
        // a fixed shift maps them: U+FF11 gives 0x31, the digit 1.
        if (u >= 0xFF01 && u <= 0xFF5E)
            out.append(QChar(char16_t(u - 0xFF01 + 0x21)));
        else if (u == 0x3000 || u == 0x00A0)
            out.append(u' ');
        else
            out.append(c);
    }
    qsizetype b = 0, e = out.size();
    while (b < e && isBlank(out[b]))
        ++b;
    while (e > b && isBlank(out[e - 1]))
        --e;
    return out.mid(b, e - b);
}

// Expects normalized text, where a full-width minus has already become "-". The whole text must
// match, so "-5" is not empty.
bool meansEmpty(const QString &t)
{
    return t.isEmpty() || t == u"-" || t == u"--" || t == u"\u2014" || t == u"\u2014\u2014"
           || t.compare(u"N/A", Qt::CaseInsensitive) == 0 || t == u"\u2013";
}

TFieldValue errorCell(const TImportCell &cell)
{
    if (cell.kind == CellKind::NoValue)
        return invalid(QStringLiteral("公式没有保存计算结果"));
    return invalid(QStringLiteral("单元格是错误值 %1").arg(cell.text.toString()));
}

/** Moves the decimal point of plain decimal digits two places left: "12.5" → "0.125". */
QString percentOf(const QString &digits)
{
    QString intPart = digits, frac;
    const qsizetype dot = digits.indexOf(u'.');
    if (dot >= 0) {
        intPart = digits.left(dot);
        frac = digits.mid(dot + 1);
    }
    // Three digits are needed so that two can move and one stays: "5" is padded to "005", then
    // split into "0" and "05", giving "0.05".
    while (intPart.size() < 3)
        intPart.prepend(u'0');
    frac.prepend(intPart.right(2));
    intPart.chop(2);
    while (intPart.size() > 1 && intPart[0] == u'0')
        intPart.remove(0, 1);
    // Zeros at the end go, so "50" comes out as "0.5" and "100" as "1".
    while (!frac.isEmpty() && frac.endsWith(u'0'))
        frac.chop(1);
    return frac.isEmpty() ? intPart : intPart + u'.' + frac;
}

/** Reads "1,234.50" or "1234.5" or "1.5E3" into plain decimal digits; empty when it does not
    read. */
QString plainDigits(const QString &t)
{
    qsizetype i = 0;
    QString intPart, frac;
    bool grouped = false;
    int groupLength = 0;
    while (i < t.size() && (t[i].isDigit() || t[i] == u',')) {
        if (t[i] == u',') {
            // A comma needs one to three digits before it if it is the first, and exactly three
            // after the previous comma otherwise: "1234,567" and "1,23,456" fail here.
            if (intPart.isEmpty() || (grouped && groupLength != 3) || (!grouped && groupLength > 3))
                return {};
            grouped = true;
            groupLength = 0;
        } else {
            // isDigit also holds for the digits of other scripts; only ASCII ones may go into the
            // result.
            if (t[i].unicode() > 0x7F)
                return {};
            intPart.append(t[i]);
            ++groupLength;
        }
        ++i;
    }
    // No comma follows the last group, so its length is checked here: "1,23" fails.
    if (grouped && groupLength != 3)
        return {};
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9')
            frac.append(t[i++]);
    }
    if (intPart.isEmpty() && frac.isEmpty())
        return {};
    int exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            negative = t[i++] == u'-';
        QString e;
        while (i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9')
            e.append(t[i++]);
        // Three digits at most keep the zeros added below to 999 or fewer.
        if (e.isEmpty() || e.size() > 3)
            return {};
        exponent = negative ? -e.toInt() : e.toInt();
    }
    if (i != t.size())
        return {};
    // The exponent moves the point; digits stay exactly as written.
    QString all = intPart + frac;
    // The point is held as the number of digits before it. "1.5E3" gives "15" with 4, padded to
    // "1500"; "1.5E-3" gives "15" with -2, so two zeros go in front and the result is "0.0015".
    qsizetype point = intPart.size() + exponent;
    if (point < 0) {
        all.prepend(QString(-point, u'0'));
        point = 0;
    }
    if (point > all.size())
        all.append(QString(point - all.size(), u'0'));
    QString ip = all.left(point), fp = all.mid(point);
    while (ip.size() > 1 && ip[0] == u'0')
        ip.remove(0, 1);
    if (ip.isEmpty())
        ip = QStringLiteral("0");
    while (!fp.isEmpty() && fp.endsWith(u'0'))
        fp.chop(1);
    return fp.isEmpty() ? ip : ip + u'.' + fp;
}

std::optional<QDate> ymd(int y, int m, int d)
{
    // QDate also knows years outside 1900 to 9999, so they are ruled out separately: "0026-01-05"
    // gives no date.
    if (!QDate::isValid(y, m, d) || y < 1900 || y > 9999)
        return std::nullopt;
    return QDate(y, m, d);
}

/** Splits "2026-12-31", "2026/1/5", "31/12/2026" into three numbers by one separator. */
bool threeParts(const QString &t, QChar sep, int parts[3], int lengths[3])
{
    // The lengths go back with the numbers because they tell where the year stands: readDate takes
    // only a part of four digits as the year.
    const QStringList p = t.split(sep);
    if (p.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (p[i].isEmpty() || p[i].size() > 4)
            return false;
        for (QChar c : p[i])
            if (c.unicode() < u'0' || c.unicode() > u'9')
                return false;
        parts[i] = p[i].toInt();
        lengths[i] = int(p[i].size());
    }
    return true;
}

} // namespace

std::optional<QDate> serialToDate(double serial, bool date1904)
{
    // The upper bound keeps the cast and addDays in range. It lies a little above the serial of
    // 9999-12-31, 2958465 in the 1900 system, so the exact limit is the year test at the end.
    if (!std::isfinite(serial) || serial < 0 || serial > 3e6)
        return std::nullopt;
    // The fraction of a serial is the time of day, which floor drops.
    const qint64 day = qint64(std::floor(serial));
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(day);
    } else {
        if (day < 1 || day == 60)
            return std::nullopt; // 0 January 1900 and 29 February 1900 are not days
        // Serials after 60 count one day that never was, so their base is a day earlier: 59 gives
        // 1900-02-28 and 61 gives 1900-03-01.
        date = day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
    }
    if (date.year() > 9999)
        return std::nullopt;
    return date;
}

TFieldValue readNumber(const TImportCell &cell)
{
    switch (cell.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Error:
    case CellKind::NoValue:
        return errorCell(cell);
    case CellKind::Boolean:
    case CellKind::Date:
        return invalid(QStringLiteral("“%1”不是数值").arg(cell.text.toString()));
    case CellKind::Number:
    case CellKind::Text:
        break;
    }
    QString t = normalized(cell.text);
    if (meansEmpty(t))
        return {};
    const QString shown = t;
    const auto notNumber = [&] { return invalid(QStringLiteral("“%1”不是数值").arg(shown)); };
    bool negative = false;
    // Brackets already stand for a minus, so a sign inside them is refused: "(5)" gives "-5",
    // while "(-5)" is invalid.
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    // The minus sign U+2212 lies outside the range that normalized maps, so it is tested by
    // itself.
    if (t.startsWith(u'-') || t.startsWith(u'+') || t.startsWith(u'\u2212')) {
        if (negative)
            return notNumber();
        negative = t[0] != u'+';
        t = t.mid(1).trimmed();
    }
    bool percent = false;
    if (t.endsWith(u'%')) {
        percent = true;
        t.chop(1);
        t = t.trimmed();
    }
    QString digits = plainDigits(t);
    if (digits.isEmpty())
        return notNumber();
    if (percent)
        digits = percentOf(digits);
    // Zero takes no minus: "-0.00" comes out as "0".
    if (negative && digits != u"0")
        digits.prepend(u'-');
    return value(digits);
}

TFieldValue readDate(const TImportCell &cell, bool date1904, DayMonthOrder order)
{
    switch (cell.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Error:
    case CellKind::NoValue:
        return errorCell(cell);
    case CellKind::Boolean:
        return invalid(QStringLiteral("“%1”不是日期").arg(cell.text.toString()));
    case CellKind::Number: {
        bool ok = false;
        const double serial = cell.text.toDouble(&ok);
        const auto d = ok ? serialToDate(serial, date1904) : std::nullopt;
        if (!d)
            return invalid(QStringLiteral("“%1”不是日期").arg(cell.text.toString()));
        return dateValue(*d);
    }
    case CellKind::Date:
    case CellKind::Text:
        break;
    }
    QString t = normalized(cell.text);
    if (meansEmpty(t))
        return {};
    const QString shown = t;
    const auto notDate = [&] { return invalid(QStringLiteral("“%1”不是日期").arg(shown)); };
    const auto impossible = [&] { return invalid(QStringLiteral("日期“%1”不存在").arg(shown)); };
    // A time after the date is left out: the records keep days.
    const qsizetype space = t.indexOf(u' ');
    // A "T" counts only at index 10, right behind a date of ten characters as in
    // "2026-12-31T08:00".
    const qsizetype tee = t.indexOf(u'T');
    if (space > 0)
        t = t.left(space);
    else if (tee == 10)
        t = t.left(tee);
    // "2026年1月5日" becomes "2026-1-5" and is then read by the loop below like the other separated
    // forms.
    if (t.endsWith(u'日') && t.contains(u'年') && t.contains(u'月')) {
        t.chop(1);
        t.replace(u'年', u'-').replace(u'月', u'-');
    }
    if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); })) {
        const auto d = ymd(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
        return d ? dateValue(*d) : impossible();
    }
    if (t.size() == 5 && std::all_of(t.begin(), t.end(), [](QChar c) {
            return c.unicode() >= u'0' && c.unicode() <= u'9';
        })) {
        // A serial written as text, as a sheet saved as CSV has it.
        const auto d = serialToDate(t.toDouble(), date1904);
        return d ? dateValue(*d) : impossible();
    }
    // The first separator that gives three parts decides; a mixed text such as "2026-1/5" fits
    // none and ends as invalid.
    for (QChar sep : {QChar(u'-'), QChar(u'/'), QChar(u'.')}) {
        int p[3], len[3];
        if (!threeParts(t, sep, p, len))
            continue;
        if (len[0] == 4 && len[1] <= 2 && len[2] <= 2) {
            const auto d = ymd(p[0], p[1], p[2]);
            return d ? dateValue(*d) : impossible();
        }
        if (len[2] == 4 && len[0] <= 2 && len[1] <= 2) {
            // The order is not guessed from the numbers: even "31/12/2026" is refused while it is
            // Unknown.
            if (order == DayMonthOrder::Unknown)
                return invalid(QStringLiteral("日期“%1”的日和月的先后不明：请在映射中指定日月顺序")
                                   .arg(shown));
            const bool dayFirst = order == DayMonthOrder::DayFirst;
            // "05/01/2026" is 5 January with DayFirst and 1 May with MonthFirst.
            const auto d = ymd(p[2], dayFirst ? p[1] : p[0], dayFirst ? p[0] : p[1]);
            return d ? dateValue(*d) : impossible();
        }
        return notDate();
    }
    return notDate();
}

TFieldValue readText(const TImportCell &cell)
{
    switch (cell.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Error:
    case CellKind::NoValue:
        return errorCell(cell);
    default:
        break;
    }
    const QString t = normalized(cell.text);
    if (meansEmpty(t))
        return {};
    // Full-width letters and digits stay as the sender wrote them in texts.
    QString kept = cell.text.toString().trimmed();
    while (!kept.isEmpty() && isBlank(kept.back()))
        kept.chop(1);
    while (!kept.isEmpty() && isBlank(kept.front()))
        kept.remove(0, 1);
    return value(kept);
}
