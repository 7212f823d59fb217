/*
 * Splits a delimited text into items and joins items into such a text. Reading is one pass: each
 * round takes a quoted or unquoted item, then the blanks and at most one delimiter behind it.
 * Writing quotes the items that reading would otherwise split or cut short.
 */
#include "commalist.h"

namespace {
inline bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}
inline bool endsUnquoted(QChar c)
{
    return c.unicode() <= 32;
}
} // namespace

QStringList ReadDelimitedText(QStringView text, QChar delimiter, QChar quote)
{
    // A zero character ends the text, as it ends the character buffer it was read from.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text = text.left(nul);
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == quote) {
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    // A doubled quote stays inside the item: "a""b" is read as a"b.
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            // Blanks alone also separate items, so a b,c gives three. The item is empty when the
            // delimiter comes at once, as at the start of ,a which gives an empty item and a.
            while (i < n && text[i] != delimiter && !endsUnquoted(text[i]))
                ++i;
            item = text.mid(start, i - start).toString();
        }
        items << item;
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == delimiter) {
            const qsizetype at = i;
            ++i;
            // Nothing is left for another round here, so the empty item after the delimiter in a,
            // is added by hand.
            if (at == n - 1) {
                items << QString();
                break;
            }
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return items;
}

QString WriteDelimitedText(const QStringList &items, QChar delimiter, QChar quote)
{
    // Unquoted, this list would give the same empty text as a list without items; two empty items
    // need no quotes, since a lone delimiter reads back as two.
    if (items.size() == 1 && items.front().isEmpty())
        return QString(2, quote);
    QString out;
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (k > 0)
            out += delimiter;
        const QString &item = items.at(k);
        bool needsQuotes = false;
        for (QChar c : item) {
            if (c.unicode() <= 32 || c == quote || c == delimiter) {
                needsQuotes = true;
                break;
            }
        }
        if (!needsQuotes) {
            out += item;
            continue;
        }
        out += quote;
        for (QChar c : item) {
            if (c == quote)
                out += quote;
            out += c;
        }
        out += quote;
    }
    return out;
}
