// The strict scanner of UTF-8 XML text under the record-set reader: names, attributes,
// references, comments, processing instructions and CDATA, each checked for well-formedness as
// it is read (DOCTYPE and entity declarations refused); errors name their line and column.
#pragma once

#include "pzcore_export.h"

#include <QString>

#include <cstring>
#include <string>
#include <string_view>

namespace pz {

// Character classes of the bytes of UTF-8 XML text.
enum : unsigned char { kNameStart = 1, kNameChar = 2, kSpace = 4, kAttrSpecial = 8 };

struct CharTable
{
    unsigned char t[256] = {};
    constexpr CharTable()
    {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (letter || c == '_' || c == ':' || c >= 0x80)
                t[c] |= kNameStart | kNameChar;
            if ((c >= '0' && c <= '9') || c == '-' || c == '.')
                t[c] |= kNameChar;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                t[c] |= kSpace;
            if (c < 0x20 || c == '<' || c == '&')
                t[c] |= kAttrSpecial;
        }
    }
};
constexpr CharTable kChars;

inline bool isSpace(char c)
{
    return kChars.t[static_cast<unsigned char>(c)] & kSpace;
}

// The local part of a qualified name.
inline std::string_view localName(std::string_view name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// UTF-8 bytes as a QString, for messages.
inline QString q(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. ASCII runs are
// skipped sixteen bytes at a time (eight without SSE2); the rest is checked by the ranges each lead
// byte allows.
PZCORE_EXPORT bool validUtf8(const char *p, const char *end);

// One attribute of a start tag: its name and its value as it stands in the text.
struct Attr
{
    std::string_view name;
    const char *valueBegin;
    const char *valueEnd;
    bool special; // holds references, control characters or '<'
    const char *at;
};

class PZCORE_EXPORT XmlScanner
{
public:
    XmlScanner(const char *begin, const char *end) : m_begin(begin), m_p(begin), m_end(end) {}

    // The first error, with its line and column; false.
    bool fail(const char *at, const QString &message);
    const QString &error() const { return m_error; }
    bool atEnd() const { return m_p >= m_end; }
    bool startsWith(std::string_view s) const
    {
        return size_t(m_end - m_p) >= s.size() && std::memcmp(m_p, s.data(), s.size()) == 0;
    }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    bool readName(std::string_view &name);
    // Comments, processing instructions and blanks before or after the root element.
    bool parseMisc(bool prolog);
    bool parseComment();
    bool parsePI(bool declarationAllowed);
    bool parseCData();
    // Character data between tags: checked, then dropped.
    bool parseText();
    // Checks the reference at p ("&...;"), moves p past it and appends its character to out.
    bool checkReference(const char *&p, const char *end, std::string *out);
    // An attribute value with its references resolved and its blanks normalised.
    bool decode(const Attr &a, std::string &out);
    // The value of an attribute, decoded when it needs to be (valid until the next call).
    std::string_view value(const Attr &a);

    // What follows in a start tag after its name.
    enum class TagItem { Attribute, End, SelfClosingEnd, Error };
    // Reads the next attribute of a start tag into a, or its end (">" or "/>").
    TagItem nextAttribute(Attr &a);
    // Reads an end tag, the scanner at its "</".
    bool readEndTag(std::string_view &name);

protected:
    TagItem failTag(const char *at, const QString &message)
    {
        fail(at, message);
        return TagItem::Error;
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    QString m_error;
    std::string m_scratch;
};

} // namespace pz
