/*
 * Tests UTF-16 text for what XML can hold and rewrites it to fit. A helper measures the character
 * at a position as 0, 1 or 2 code units, and the public functions step through the text by that
 * length. The search stops at the first 0; the two rewriting functions put U+FFFD there and go on.
 */
#include "xmlescape.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

/** Length of the character at `i` when XML can hold it (1, or 2 for a surrogate pair); 0
    when it cannot. */
qsizetype xmlCharLength(QStringView s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    if (c < 0x20)
        return (c == u'\t' || c == u'\n' || c == u'\r') ? 1 : 0;
    if (c == 0xFFFE || c == 0xFFFF)
        return 0;
    // The bounds test comes first, so a high surrogate ending the text gives 0. D83D DE00 gives 2;
    // D83D before "A" gives 0, and the rewriting callers then skip one unit, keeping the "A".
    if (QChar::isHighSurrogate(c))
        return (i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) ? 2 : 0;
    if (QChar::isLowSurrogate(c))
        return 0;
    return 1;
}

} // namespace

qsizetype firstNonXmlChar(QStringView value)
{
    const char16_t *chars = value.utf16();
    for (qsizetype i = 0; i < value.size();) {
        // Most characters are ones XML always holds: they go by without the full test.
        if (chars[i] >= 0x20 && chars[i] < 0xD800) {
            ++i;
            continue;
        }
        const qsizetype n = xmlCharLength(value, i);
        if (n == 0)
            return i;
        i += n;
    }
    return -1;
}

QString xmlCharsOnly(QStringView value)
{
    qsizetype i = firstNonXmlChar(value);
    if (i < 0)
        return value.toString();
    QString out = value.first(i).toString();
    // One unit replaces one unit, so the result is exactly as long as the input.
    out.reserve(value.size());
    while (i < value.size()) {
        const qsizetype n = xmlCharLength(value, i);
        if (n == 0) {
            out += QChar(kReplacement);
            ++i;
        } else {
            out += value.sliced(i, n);
            i += n;
        }
    }
    return out;
}

QString xmlAttributeEscaped(QStringView value)
{
    QString out;
    // Only a lower bound: each escape lengthens the result, "&" growing from 1 unit to 5.
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        const qsizetype n = xmlCharLength(value, i);
        if (n == 0) {
            out += QChar(kReplacement);
            ++i;
            continue;
        }
        // Pairs are copied whole, so the switch sees single units only.
        if (n == 2) {
            out += value.sliced(i, 2);
            i += 2;
            continue;
        }
        const QChar c = value[i++];
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\t':
            out += u"&#9;";
            break;
        case u'\n':
            out += u"&#10;";
            break;
        case u'\r':
            out += u"&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
