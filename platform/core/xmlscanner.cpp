/*
 * Scans UTF-8 XML with a cursor, m_p, that moves forward between m_begin and m_end. Each parse
 * method expects the cursor at the start of its construct, checks it and leaves the cursor just
 * past it, or returns false through fail, which stores the error. Comments, instructions, CDATA
 * and text are checked and skipped, not handed out, while names and attribute values come back as
 * views. Attribute values take two steps: nextAttribute finds where a value starts and ends, and
 * value decodes it only if it was marked special. Well-formedness of the UTF-8 is a separate pass,
 * validUtf8.
 */
#include "xmlscanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pz {

namespace {

// Expects a code point that isXmlChar accepts, since it checks no range itself. U+20AC takes the
// three-byte branch: 0xE0|2, 0x80|0x02, 0x80|0x2C, giving E2 82 AC.
void appendUtf8(std::string &out, unsigned cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The gaps between the ranges leave out the surrogates, U+FFFE and U+FFFF. The upper bound matters
// to checkReference, which relies on it to refuse a number it stopped reading early.
bool isXmlChar(unsigned cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF)
           || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

} // namespace

namespace {

/** The length of the well-formed UTF-8 sequence of a character XML can hold at s (whose first
    byte is at or above 0x80), 0 when there is none. */
inline int utf8SequenceLength(const unsigned char *s, const unsigned char *e)
{
    const auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const unsigned c = *s;
    if (c >= 0xE0 && c <= 0xEF) { // most Chinese text: three bytes
        // The length is tested first, so a sequence cut off by the end of the buffer is refused
        // without reading past it.
        if (e - s < 3 || !cont(s[1]) || !cont(s[2]))
            return 0;
        const unsigned c1 = s[1];
        // E0 followed by a byte below A0 would encode something under U+0800, which has a shorter
        // form; ED A0 80 would be U+D800.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
            return 0; // overlong, surrogate
        if (c == 0xEF && c1 == 0xBF && s[2] >= 0xBE)
            return 0; // U+FFFE, U+FFFF: no characters of XML
        return 3;
    }
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        return e - s >= 2 && cont(s[1]) ? 2 : 0;
    if (c >= 0xF0 && c <= 0xF4) {
        if (e - s < 4 || !cont(s[1]) || !cont(s[2]) || !cont(s[3]))
            return 0;
        const unsigned c1 = s[1];
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0; // overlong, beyond U+10FFFF
        return 4;
    }
    // Stray continuation bytes, C0, C1 and F5 to FF end up here.
    return 0;
}

} // namespace

// Accepts empty input, and ASCII control characters too: those are refused later by the scanner's
// own methods, which can name the place.
bool validUtf8(const char *p, const char *end)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    const auto *e = reinterpret_cast<const unsigned char *>(end);
    while (s < e) {
        // A run of ASCII, skipped in blocks.
#if defined(__SSE2__)
        while (e - s >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            const int high = _mm_movemask_epi8(x); // a bit for each byte at or above 0x80
            if (high != 0) {
                // The lowest set bit belongs to the first byte in memory, so a mask of binary 1000
                // moves s on by 3, right onto the first byte beyond ASCII. The count is undefined
                // for 0, hence the test before it.
                s += __builtin_ctz(unsigned(high));
                break;
            }
            s += 16;
        }
#else
        while (e - s >= 8) {
            quint64 w;
            std::memcpy(&w, s, 8);
            if ((w & 0x8080808080808080ULL) != 0)
                break;
            s += 8;
        }
#endif
        // Finishes what the blocks leave: a tail shorter than a block or, in the eight-byte
        // variant, the ASCII bytes ahead of the first high one.
        while (s < e && *s < 0x80)
            ++s;
        // Then a run of characters beyond ASCII, one sequence at a time.
        while (s < e && *s >= 0x80) {
            const int n = utf8SequenceLength(s, e);
            if (n == 0)
                return false;
            s += n;
        }
    }
    return true;
}

// Returns false in every case, so that callers can write "return fail(...)". The first error is
// kept, because later ones are usually its consequences. Line and column are counted from the
// start of the text only here, which spares the scanning loops any bookkeeping.
bool XmlScanner::fail(const char *at, const QString &message)
{
    if (!m_error.isEmpty())
        return false;
    if (at > m_end)
        at = m_end;
    int line = 1;
    const char *lineStart = m_begin;
    for (const char *p = m_begin; p < at; ++p) {
        if (*p == '\n') {
            ++line;
            lineStart = p + 1;
        }
    }
    int column = 1;
    // Continuation bytes are not counted, so the column is in characters: a three-byte character
    // moves it by one.
    for (const char *p = lineStart; p < at; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++column;
    }
    // The message goes in last because it may quote names from the input; a "%2" in such a name
    // would otherwise be taken for a placeholder.
    m_error = QStringLiteral("Record-set XML, line %1, column %2: %3")
                  .arg(line)
                  .arg(column)
                  .arg(message);
    return false;
}

// The name is a view into the input, valid only as long as that buffer. On failure neither the
// name nor the cursor changes.
bool XmlScanner::readName(std::string_view &name)
{
    const char *start = m_p;
    if (atEnd() || !(kChars.t[static_cast<unsigned char>(*m_p)] & kNameStart))
        return fail(m_p, atEnd() ? QStringLiteral("the text ends where a name should follow")
                                 : QStringLiteral("a name is expected"));
    ++m_p;
    while (m_p < m_end && (kChars.t[static_cast<unsigned char>(*m_p)] & kNameChar))
        ++m_p;
    name = std::string_view(start, size_t(m_p - start));
    return true;
}

namespace {

/** A control character XML cannot hold (all below 0x20 but tab, line feed and carriage
    return). */
inline bool isControl(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20 without
    // the cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && !(kChars.t[u] & kSpace);
}

} // namespace

bool XmlScanner::parseComment()
{
    const char *start = m_p;
    // Skipping the whole opener keeps its dashes from counting towards the end, so "<!-->" is not
    // a closed comment.
    m_p += 4; // "<!--"
    for (; m_p + 1 < m_end; ++m_p) {
        if (isControl(*m_p))
            return fail(m_p, QStringLiteral("control character in a comment"));
        // XML allows "--" only as part of the closing "-->", so a comment ending in "--->" is
        // refused at its first two dashes.
        if (m_p[0] == '-' && m_p[1] == '-') {
            if (m_p + 2 < m_end && m_p[2] == '>') {
                m_p += 3;
                return true;
            }
            return fail(m_p, QStringLiteral("\"--\" inside a comment"));
        }
    }
    return fail(start, QStringLiteral("the comment is not closed"));
}

// The cursor must stand on "<?". The instruction's text is skipped, and so is what an XML
// declaration says.
bool XmlScanner::parsePI(bool declarationAllowed)
{
    const char *start = m_p;
    m_p += 2;
    std::string_view target;
    if (!readName(target))
        return false;
    // Setting bit 0x20 folds ASCII capitals, so "XML" and "Xml" are caught as well; the next test
    // refuses those spellings even where a declaration is allowed.
    const bool isXml = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm'
                       && (target[2] | 0x20) == 'l';
    if (isXml && (!declarationAllowed || target != "xml"))
        return fail(start, QStringLiteral("an XML declaration may only stand at the very start"));
    // The target ends the instruction or is followed by blanks before its text.
    if (m_p < m_end && !isSpace(*m_p) && !(m_p + 1 < m_end && m_p[0] == '?' && m_p[1] == '>'))
        return fail(m_p, QStringLiteral("a processing instruction's target must be followed by "
                                        "a blank or \"?>\""));
    for (; m_p + 1 < m_end; ++m_p) {
        if (isControl(*m_p))
            return fail(m_p, QStringLiteral("control character in a processing instruction"));
        if (m_p[0] == '?' && m_p[1] == '>') {
            m_p += 2;
            return true;
        }
    }
    return fail(start, QStringLiteral("the processing instruction is not closed"));
}

bool XmlScanner::parseCData()
{
    const char *start = m_p;
    m_p += 9; // "<![CDATA["
    // Advancing one byte at a time lets "]]]>" close the section: the first bracket is content and
    // the match comes at the second.
    for (; m_p + 2 < m_end; ++m_p) {
        if (isControl(*m_p))
            return fail(m_p, QStringLiteral("control character in a CDATA section"));
        if (m_p[0] == ']' && m_p[1] == ']' && m_p[2] == '>') {
            m_p += 3;
            return true;
        }
    }
    return fail(start, QStringLiteral("the CDATA section is not closed"));
}

// Skips blanks, comments and instructions outside the root element. In the prolog it stops with
// true at whatever comes next, even the end of the text, so the caller must check that a root
// follows. After the root it succeeds only at the end of the text.
bool XmlScanner::parseMisc(bool prolog)
{
    for (;;) {
        skipSpace();
        if (startsWith("<!--")) {
            if (!parseComment())
                return false;
        } else if (startsWith("<?")) {
            // False because an XML declaration has to be consumed before this method is called.
            if (!parsePI(false))
                return false;
        } else if (startsWith("<!DOCTYPE") || startsWith("<!ENTITY")) {
            // With no declarations allowed, the five predefined entities in checkReference are the
            // only ones a document can use.
            return fail(m_p, QStringLiteral("document type and entity declarations are not "
                                            "allowed"));
        } else if (startsWith("<!")) {
            return fail(m_p, QStringLiteral("unexpected \"<!\""));
        } else if (!prolog && !atEnd()) {
            return fail(m_p, QStringLiteral("text after the end of the root element"));
        } else {
            return true;
        }
    }
}

// Expects p on the "&" and leaves it after the ";". With a null `out` the reference is only
// checked, which is how parseText uses it; decode passes a string to receive the character.
bool XmlScanner::checkReference(const char *&p, const char *end, std::string *out)
{
    const char *start = p;
    const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
    // The semicolon of "&#x10FFFF;" is 9 bytes after the "&", so 12 leaves room for three leading
    // zeros. A lone "&" is thus not paired with a semicolon far behind it.
    if (!semi || semi - p > 12)
        return fail(start, QStringLiteral("a reference (\"&\") is not closed by \";\""));
    const std::string_view ref(p + 1, size_t(semi - p - 1));
    p = semi + 1;
    if (!ref.empty() && ref[0] == '#') {
        unsigned cp = 0;
        const bool hex = ref.size() > 1 && ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty())
            return fail(start, QStringLiteral("empty character reference"));
        for (char c : digits) {
            unsigned v;
            if (c >= '0' && c <= '9')
                v = unsigned(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                v = unsigned(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                v = unsigned(c - 'A' + 10);
            else
                return fail(start, QStringLiteral("bad character reference \"&%1;\"").arg(q(ref)));
            cp = cp * (hex ? 16 : 10) + v;
            // Stops before cp can overflow: "&#x100000041;" would otherwise wrap round to 0x41 and
            // read as "A". The value reached is already too large, so isXmlChar refuses it.
            if (cp > 0x10FFFF)
                break;
        }
        if (!isXmlChar(cp))
            return fail(start, QStringLiteral("character reference \"&%1;\" names no XML "
                                              "character")
                                   .arg(q(ref)));
        if (out)
            appendUtf8(*out, cp);
        return true;
    }
    char c;
    if (ref == "amp")
        c = '&';
    else if (ref == "lt")
        c = '<';
    else if (ref == "gt")
        c = '>';
    else if (ref == "quot")
        c = '"';
    else if (ref == "apos")
        c = '\'';
    else
        return fail(start, QStringLiteral("undefined entity \"&%1;\"").arg(q(ref)));
    // The character is not scanned again, so "&amp;lt;" yields the text "&lt;" and not "<".
    if (out)
        *out += c;
    return true;
}

// Stops at the next "<" or at the end of the text and returns true for both, so an element left
// open is for the caller to notice.
bool XmlScanner::parseText()
{
    while (m_p < m_end && *m_p != '<') {
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == '&') {
            if (!checkReference(m_p, m_end, nullptr))
                return false;
            // checkReference has already moved m_p past the ";", so the increment below must be
            // skipped.
            continue;
        }
        if (c < 0x20 && !(kChars.t[c] & kSpace))
            return fail(m_p, QStringLiteral("control character %1 in the text").arg(c));
        if (c == ']' && startsWith("]]>"))
            return fail(m_p, QStringLiteral("\"]]>\" in the text"));
        ++m_p;
    }
    return true;
}

// Replaces what `out` held; after a failure it may hold part of the value.
bool XmlScanner::decode(const Attr &a, std::string &out)
{
    out.clear();
    const char *p = a.valueBegin;
    while (p < a.valueEnd) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '&') {
            // A referenced character is added as it is, so "&#10;" stays a line feed while a raw
            // one becomes a space below. This is how line breaks survive in attribute values.
            if (!checkReference(p, a.valueEnd, &out))
                return false;
            continue;
        }
        if (c < 0x20) {
            if (!(kChars.t[c] & kSpace))
                return fail(p, QStringLiteral("control character %1 in an attribute value").arg(c));
            // Line ends read as one line feed first, then blanks in attribute values as spaces.
            if (c == '\r' && p + 1 < a.valueEnd && p[1] == '\n')
                ++p;
            // "a", carriage return, line feed, "b" gives "a b" with a single space, as the
            // carriage return was skipped above.
            out += ' ';
        } else {
            out += char(c);
        }
        ++p;
    }
    return true;
}

// A plain value is a view into the input, a special one a view of m_scratch, which the next
// special value overwrites; copy it to keep it longer. A failed decode gives an empty view just as
// an empty value does, so only the stored error tells them apart.
std::string_view XmlScanner::value(const Attr &a)
{
    if (!a.special)
        return std::string_view(a.valueBegin, size_t(a.valueEnd - a.valueBegin));
    if (!decode(a, m_scratch))
        return {};
    return m_scratch;
}

// Meant to be called repeatedly after the tag's name until it returns something other than
// Attribute. Repeated attribute names are not noticed here.
XmlScanner::TagItem XmlScanner::nextAttribute(Attr &a)
{
    const char *beforeSpace = m_p;
    skipSpace();
    if (atEnd())
        return failTag(m_p, QStringLiteral("the text ends inside a tag"));
    if (*m_p == '>') {
        ++m_p;
        return TagItem::End;
    }
    if (*m_p == '/') {
        if (m_p + 1 >= m_end)
            return failTag(m_p, QStringLiteral("the text ends inside a tag"));
        if (m_p[1] != '>')
            return failTag(m_p, QStringLiteral("\"/\" not followed by \">\""));
        m_p += 2;
        return TagItem::SelfClosingEnd;
    }
    // Tested after the tag's end, so b="1"/> needs no blank but b="1"c="2" is refused.
    if (m_p == beforeSpace)
        return failTag(m_p, QStringLiteral("a blank is needed between attributes"));
    a.at = m_p;
    if (!readName(a.name))
        return TagItem::Error;
    skipSpace();
    if (atEnd() || *m_p != '=')
        return failTag(
            m_p, atEnd() ? QStringLiteral("the text ends inside a tag")
                         : QStringLiteral("\"=\" expected after attribute \"%1\"").arg(q(a.name)));
    ++m_p;
    skipSpace();
    if (atEnd() || (*m_p != '"' && *m_p != '\''))
        return failTag(m_p, atEnd() ? QStringLiteral("the text ends inside a tag")
                                    : QStringLiteral("the value of attribute \"%1\" is not "
                                                     "quoted")
                                          .arg(q(a.name)));
    const char quote = *m_p++;
    a.valueBegin = m_p;
    bool special = false;
    for (;;) {
        // Reported at the attribute's start, since the cursor has run to the end of the text, far
        // from the missing quote.
        if (m_p >= m_end)
            return failTag(
                a.at, QStringLiteral("the value of attribute \"%1\" is not closed").arg(q(a.name)));
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == static_cast<unsigned char>(quote))
            break;
        // Flagged bytes other than "<" do not stop the scan; they only send the value through
        // decode later, so a bad reference is reported when value is called.
        if (kChars.t[c] & kAttrSpecial) {
            if (c == '<')
                return failTag(
                    m_p, QStringLiteral("\"<\" in the value of attribute \"%1\"").arg(q(a.name)));
            special = true;
        }
        ++m_p;
    }
    // valueEnd is the closing quote itself, one past the last byte of the value, and the cursor
    // moves on behind it.
    a.valueEnd = m_p++;
    a.special = special;
    return TagItem::Attribute;
}

// Expects the cursor on "</" and allows blanks after the name but not before it. Whether the name
// matches the open element is left to the caller.
bool XmlScanner::readEndTag(std::string_view &name)
{
    m_p += 2;
    if (!readName(name))
        return false;
    skipSpace();
    if (atEnd())
        return fail(m_p, QStringLiteral("the text ends inside an end tag"));
    if (*m_p != '>')
        return fail(m_p, QStringLiteral("\">\" expected in the end tag"));
    ++m_p;
    return true;
}

} // namespace pz
