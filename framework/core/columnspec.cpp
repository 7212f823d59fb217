/*
 * Reads a column specification text and applies its items to a grid column through the
 * ColumnSpecTarget interface. applyColumnSpec upper-cases the text, splits it into key and value
 * pairs and hands each to applyItem, which parses the value and calls the matching setter. Items
 * take effect in text order, so a later one overrides an earlier one with the same key. The same
 * splitting rules serve the key-field and lookup lists.
 */
#include "columnspec.h"

#include "platform/core/commalist.h"

#include <optional>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

std::optional<qint64> decimalInteger(QStringView text)
{
    // Text that is no whole number or does not fit 64 bits gives nullopt, which keeps it apart
    // from a real 0.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

// TRUE, FALSE, or a number: zero is false, any other number true.
std::optional<bool> booleanValue(QStringView text)
{
    if (text == u"TRUE")
        return true;
    if (text == u"FALSE")
        return false;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    bool nonZero = false;
    bool point = false;
    // Reads the number by its digits without converting it, so length cannot overflow: "-0.50" is
    // true, "0.00" false, and "1.2.3" or a lone "+" is no value.
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits = true;
        nonZero = nonZero || c != u'0';
    }
    if (!digits)
        return std::nullopt;
    return nonZero;
}

int scaledWidth(qint64 pixelsAt96, int pixelsPerInch)
{
    // The product is formed in 64 bits and the division drops the fraction: 30 at 120 pixels per
    // inch gives 3600 / 96 = 37.
    return int(pixelsAt96 * pixelsPerInch / 96);
}

void applyItem(ColumnSpecTarget &column, QStringView key, QStringView value, int pixelsPerInch)
{
    if (key == u"WIDTH") {
        const std::optional<qint64> n = decimalInteger(value);
        column.setWidth(scaledWidth(n ? *n : column.width(), pixelsPerInch));
    } else if (key == u"TITLE") {
        column.setTitleCaption(value.toString());
    } else if (key == u"ALIGNMENT" || key == u"ALIGN") {
        // The word may stand anywhere in the value, and the first match in this order wins; with
        // none, the alignment stays.
        if (value.contains(u"LEFT"))
            column.setAlignment(Qt::AlignLeft);
        else if (value.contains(u"RIGHT"))
            column.setAlignment(Qt::AlignRight);
        else if (value.contains(u"CENTER"))
            column.setAlignment(Qt::AlignHCenter);
    } else if (key == u"WORDWRAP") {
        if (const std::optional<bool> on = booleanValue(value))
            column.setWordWrap(*on);
    } else if (key == u"CHECKBOX" || key == u"CHECKBOXS") {
        if (const std::optional<bool> on = booleanValue(value))
            column.setCheckboxes(*on);
    } else if (key == u"AUTOWIDTH") {
        if (const std::optional<bool> on = booleanValue(value))
            column.setAutoFitColWidth(*on);
    } else if (key == u"INDEX") {
        const std::optional<qint64> n = decimalInteger(value);
        const int count = column.columnListCount();
        // A column without a list reports -1 and is not moved.
        if (n && count >= 0 && *n >= 0 && *n < count)
            column.moveToIndex(int(*n));
    }
}

} // namespace

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString asciiUpper(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return out;
}

void applyColumnSpec(ColumnSpecTarget &column, QStringView spec, int pixelsPerInch)
{
    if (spec.isEmpty())
        return;
    // One ";" anywhere makes it the only separator, so "title=A,B;width=60" keeps the comma in its
    // title.
    const QChar separator = spec.contains(u';') ? u';' : u',';
    const QString upper = asciiUpper(spec);
    const QStringList items = ReadDelimitedText(upper, separator);
    for (const QString &item : items) {
        // Only the first "=" divides the item; later ones belong to the value.
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView key = QStringView(item).left(eq);
        const QStringView value = trimBlanks(QStringView(item).mid(eq + 1));
        if (value.isEmpty())
            continue;
        applyItem(column, key, value, pixelsPerInch);
    }
}

bool KeyFieldList::setLookField(const QString &text)
{
    // The comparison is with the normalised text: after "a;b" is set, "a,b" returns false but
    // "a;b" returns true again.
    if (text == lookField)
        return false;
    QString normalised = trimBlanks(text).toString();
    if (normalised.isEmpty()) {
        lookField.clear();
        keyFields.clear();
        return true;
    }
    normalised.replace(u';', u',').replace(u'|', u',');
    if (normalised.startsWith(u','))
        normalised.remove(0, 1);
    if (normalised.endsWith(u','))
        normalised.chop(1);
    lookField = normalised;
    keyFields = ReadDelimitedText(normalised, u',');
    return true;
}

QStringList splitLookupList(QStringView text)
{
    return ReadDelimitedText(text, u',');
}

// With multi-selection the tick column takes position 0, so this one goes to 1.
QString BuiltinColumn::stateSpec(bool multiSelect)
{
    return QStringLiteral("Width=30;Title=状态;align=left;Index=") + (multiSelect ? u'1' : u'0');
}
