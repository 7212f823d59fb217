#include "xmlrecordset.h"

#include "rowstore.h"

#include <QByteArray>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

using pz::RowStore;

namespace {

// Character classes of the bytes of UTF-8 XML text.
enum : quint8 { kNameStart = 1, kNameChar = 2, kSpace = 4, kAttrSpecial = 8 };

struct CharTable
{
    quint8 t[256] = {};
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

std::string_view localName(std::string_view name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

QString q(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. ASCII runs are
// skipped eight bytes at a time; the rest is checked by the ranges each lead byte allows.
bool validUtf8(const char *p, const char *end)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    const auto *e = reinterpret_cast<const unsigned char *>(end);
    const auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (s < e) {
        if (e - s >= 8) {
            quint64 w;
            std::memcpy(&w, s, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                s += 8;
                continue;
            }
        }
        const unsigned c = *s;
        if (c < 0x80) {
            ++s;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (e - s < 2 || !cont(s[1]))
                return false;
            s += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (e - s < 3 || !cont(s[2]))
                return false;
            const unsigned c1 = s[1];
            const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned hi = c == 0xED ? 0x9F : 0xBF;
            if (c1 < lo || c1 > hi)
                return false;
            s += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (e - s < 4 || !cont(s[2]) || !cont(s[3]))
                return false;
            const unsigned c1 = s[1];
            const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
            if (c1 < lo || c1 > hi)
                return false;
            s += 4;
        } else {
            return false;
        }
    }
    return true;
}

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

bool isXmlChar(unsigned cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF)
           || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

struct Attr
{
    std::string_view name;
    const char *valueBegin;
    const char *valueEnd;
    bool special; // holds references, control characters or '<'
    const char *at;
};

struct PendingField
{
    FieldDef def;
    std::string attrName; // the name the rows use
    std::string type;
    std::string dbType;
    bool scaleGiven = false;
    const char *at = nullptr;
};

/**
 * A strict reader of record-set XML: checks well-formedness as it goes (tags, attribute syntax
 * and uniqueness, references, characters, DOCTYPE refused) and puts row values straight into
 * typed columns, so no document tree is built.
 */
class RowsetReader
{
public:
    RowsetReader(const char *begin, const char *end) : m_begin(begin), m_p(begin), m_end(end) {}

    bool run(TRecordsetPtr &rs, QString &error);

private:
    enum class Ctx {
        Document,
        Root,
        Ignore,
        Schema,
        ElementType,
        AttributeType,
        Datatype,
        Data,
        Row
    };

    bool fail(const char *at, const QString &message);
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
    bool parseMisc(bool prolog);
    bool parseComment();
    bool parsePI(bool declarationAllowed);
    bool parseCData();
    bool parseText();
    bool checkReference(const char *&p, const char *end, std::string *out);
    bool decode(const Attr &a, std::string &out);
    std::string_view value(const Attr &a);
    bool parseAttributes(std::vector<Attr> &attrs, bool &selfClosing, bool rowMode);
    bool parseElements();
    bool startElement(std::string_view name, const std::vector<Attr> &attrs, Ctx parent, Ctx &ctx,
                      const char *at);
    bool endElement(Ctx ctx);
    bool finishField();
    bool rowAttribute(const Attr &a);
    bool storeValue(int column, std::string_view text, const char *at);

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    QString m_error;

    bool m_haveSchema = false;
    bool m_haveData = false;
    std::string m_rowElement = "row";
    std::vector<PendingField> m_fields;
    std::unordered_map<std::string, int> m_fieldByAttr;
    std::shared_ptr<RowStore> m_store;
    std::vector<int> m_seen; // row number that last set each column
    int m_row = 0;
    int m_nextColumn = 0;
    const char *m_rowStart = nullptr;
    bool m_reserved = false;
    std::string m_scratch;
};

bool RowsetReader::fail(const char *at, const QString &message)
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
    for (const char *p = lineStart; p < at; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++column;
    }
    m_error = QStringLiteral("Record-set XML, line %1, column %2: %3")
                  .arg(line)
                  .arg(column)
                  .arg(message);
    return false;
}

bool RowsetReader::readName(std::string_view &name)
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

bool RowsetReader::parseComment()
{
    const char *start = m_p;
    m_p += 4; // "<!--"
    for (; m_p + 1 < m_end; ++m_p) {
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

bool RowsetReader::parsePI(bool declarationAllowed)
{
    const char *start = m_p;
    m_p += 2;
    std::string_view target;
    if (!readName(target))
        return false;
    const bool isXml = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm'
                       && (target[2] | 0x20) == 'l';
    if (isXml && (!declarationAllowed || target != "xml"))
        return fail(start, QStringLiteral("an XML declaration may only stand at the very start"));
    for (; m_p + 1 < m_end; ++m_p) {
        if (m_p[0] == '?' && m_p[1] == '>') {
            m_p += 2;
            return true;
        }
    }
    return fail(start, QStringLiteral("the processing instruction is not closed"));
}

bool RowsetReader::parseCData()
{
    const char *start = m_p;
    m_p += 9; // "<![CDATA["
    for (; m_p + 2 < m_end; ++m_p) {
        if (m_p[0] == ']' && m_p[1] == ']' && m_p[2] == '>') {
            m_p += 3;
            return true;
        }
    }
    return fail(start, QStringLiteral("the CDATA section is not closed"));
}

// Comments, processing instructions and blanks before or after the root element.
bool RowsetReader::parseMisc(bool prolog)
{
    for (;;) {
        skipSpace();
        if (startsWith("<!--")) {
            if (!parseComment())
                return false;
        } else if (startsWith("<?")) {
            if (!parsePI(false))
                return false;
        } else if (startsWith("<!DOCTYPE") || startsWith("<!ENTITY")) {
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

// Checks the reference at p ("&...;"), moves p past it and appends its character to out.
bool RowsetReader::checkReference(const char *&p, const char *end, std::string *out)
{
    const char *start = p;
    const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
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
    if (out)
        *out += c;
    return true;
}

// Character data between tags: checked, then dropped (record-set XML keeps values in attributes).
bool RowsetReader::parseText()
{
    while (m_p < m_end && *m_p != '<') {
        const unsigned char c = static_cast<unsigned char>(*m_p);
        if (c == '&') {
            if (!checkReference(m_p, m_end, nullptr))
                return false;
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

bool RowsetReader::decode(const Attr &a, std::string &out)
{
    out.clear();
    const char *p = a.valueBegin;
    while (p < a.valueEnd) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '&') {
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
            out += ' ';
        } else {
            out += char(c);
        }
        ++p;
    }
    return true;
}

std::string_view RowsetReader::value(const Attr &a)
{
    if (!a.special)
        return std::string_view(a.valueBegin, size_t(a.valueEnd - a.valueBegin));
    if (!decode(a, m_scratch))
        return {};
    return m_scratch;
}

// Reads the attributes of a start tag up to ">" or "/>". In row mode each one goes straight
// into the columns; otherwise they are collected and checked for repeats.
bool RowsetReader::parseAttributes(std::vector<Attr> &attrs, bool &selfClosing, bool rowMode)
{
    attrs.clear();
    for (;;) {
        const char *beforeSpace = m_p;
        skipSpace();
        if (atEnd())
            return fail(m_p, QStringLiteral("the text ends inside a tag"));
        if (*m_p == '>') {
            ++m_p;
            selfClosing = false;
            return true;
        }
        if (*m_p == '/') {
            if (m_p + 1 >= m_end)
                return fail(m_p, QStringLiteral("the text ends inside a tag"));
            if (m_p[1] != '>')
                return fail(m_p, QStringLiteral("\"/\" not followed by \">\""));
            m_p += 2;
            selfClosing = true;
            return true;
        }
        if (m_p == beforeSpace)
            return fail(m_p, QStringLiteral("a blank is needed between attributes"));
        Attr a;
        a.at = m_p;
        if (!readName(a.name))
            return false;
        skipSpace();
        if (atEnd() || *m_p != '=')
            return fail(
                m_p, atEnd()
                         ? QStringLiteral("the text ends inside a tag")
                         : QStringLiteral("\"=\" expected after attribute \"%1\"").arg(q(a.name)));
        ++m_p;
        skipSpace();
        if (atEnd() || (*m_p != '"' && *m_p != '\''))
            return fail(m_p, atEnd() ? QStringLiteral("the text ends inside a tag")
                                     : QStringLiteral("the value of attribute \"%1\" is not "
                                                      "quoted")
                                           .arg(q(a.name)));
        const char quote = *m_p++;
        a.valueBegin = m_p;
        bool special = false;
        for (;;) {
            if (m_p >= m_end)
                return fail(
                    a.at,
                    QStringLiteral("the value of attribute \"%1\" is not closed").arg(q(a.name)));
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == static_cast<unsigned char>(quote))
                break;
            if (kChars.t[c] & kAttrSpecial) {
                if (c == '<')
                    return fail(
                        m_p,
                        QStringLiteral("\"<\" in the value of attribute \"%1\"").arg(q(a.name)));
                special = true;
            }
            ++m_p;
        }
        a.valueEnd = m_p++;
        a.special = special;
        if (rowMode) {
            if (!rowAttribute(a))
                return false;
            continue;
        }
        for (const Attr &other : attrs) {
            if (other.name == a.name)
                return fail(a.at, QStringLiteral("attribute \"%1\" given twice").arg(q(a.name)));
        }
        if (special && !decode(a, m_scratch))
            return false;
        attrs.push_back(a);
    }
}

bool RowsetReader::parseElements()
{
    struct Open
    {
        std::string_view name;
        Ctx ctx;
        const char *at;
    };
    std::vector<Open> stack;
    std::vector<Attr> attrs;
    for (;;) {
        if (!stack.empty()) {
            if (!parseText())
                return false;
            if (atEnd())
                return fail(m_p, QStringLiteral("the text ends before element \"%1\" is closed")
                                     .arg(q(stack.back().name)));
        }
        // m_p is at '<'
        if (startsWith("</")) {
            const char *at = m_p;
            m_p += 2;
            std::string_view name;
            if (!readName(name))
                return false;
            skipSpace();
            if (atEnd())
                return fail(m_p, QStringLiteral("the text ends inside an end tag"));
            if (*m_p != '>')
                return fail(m_p, QStringLiteral("\">\" expected in the end tag"));
            ++m_p;
            if (stack.empty() || stack.back().name != name)
                return fail(at,
                            QStringLiteral("end tag \"%1\" does not match \"%2\"")
                                .arg(q(name), stack.empty() ? QString() : q(stack.back().name)));
            const Ctx ctx = stack.back().ctx;
            stack.pop_back();
            if (!endElement(ctx))
                return false;
            if (stack.empty())
                return true;
            continue;
        }
        if (startsWith("<!--")) {
            if (!parseComment())
                return false;
            continue;
        }
        if (startsWith("<?")) {
            if (!parsePI(false))
                return false;
            continue;
        }
        if (startsWith("<![CDATA[")) {
            if (!parseCData())
                return false;
            continue;
        }
        if (startsWith("<!"))
            return fail(m_p, startsWith("<!DOCTYPE") || startsWith("<!ENTITY")
                                 ? QStringLiteral("document type and entity declarations are "
                                                  "not allowed")
                                 : QStringLiteral("unexpected \"<!\""));
        const char *at = m_p;
        ++m_p;
        std::string_view name;
        if (!readName(name))
            return false;
        const Ctx parent = stack.empty() ? Ctx::Document : stack.back().ctx;
        const bool row = parent == Ctx::Data && localName(name) == m_rowElement;
        bool selfClosing = false;
        if (row) {
            m_rowStart = at;
            m_store->addRow();
            ++m_row;
            m_nextColumn = 0;
        }
        if (!parseAttributes(attrs, selfClosing, row))
            return false;
        Ctx ctx = Ctx::Ignore;
        if (row) {
            ctx = Ctx::Row;
            if (!m_reserved) {
                // Size the columns from the first row's share of the text.
                m_reserved = true;
                const size_t rowBytes = size_t(std::max<ptrdiff_t>(m_p - at, 1));
                const int estimate
                    = int(std::min<size_t>(size_t(m_end - at) / rowBytes + 16, size_t(1) << 28));
                m_store->reserve(estimate);
            }
        } else if (parent == Ctx::Row) {
            return fail(at, QStringLiteral("element \"%1\" inside a row").arg(q(name)));
        } else if (!startElement(name, attrs, parent, ctx, at)) {
            return false;
        }
        if (selfClosing) {
            if (!endElement(ctx))
                return false;
            if (stack.empty())
                return true;
        } else {
            stack.push_back(Open{name, ctx, at});
        }
    }
}

bool RowsetReader::startElement(std::string_view name, const std::vector<Attr> &attrs, Ctx parent,
                                Ctx &ctx, const char *at)
{
    const std::string_view local = localName(name);
    const auto attr = [&](std::string_view wanted, std::string &out) {
        for (const Attr &a : attrs) {
            if (localName(a.name) == wanted) {
                out = std::string(value(a));
                return true;
            }
        }
        return false;
    };
    const auto intAttr = [&](std::string_view wanted, int &out, bool *given = nullptr) {
        std::string text;
        if (!attr(wanted, text))
            return true;
        qint64 v;
        if (!pz::parseIntText(text, v) || v < 0 || v > std::numeric_limits<int>::max())
            return fail(
                at, QStringLiteral("attribute \"%1\" is no count: \"%2\"").arg(q(wanted), q(text)));
        out = int(v);
        if (given)
            *given = true;
        return true;
    };
    const auto boolAttr = [&](std::string_view wanted, bool &out) {
        std::string text;
        if (!attr(wanted, text))
            return true;
        if (text == "true" || text == "True" || text == "1")
            out = true;
        else if (text == "false" || text == "False" || text == "0")
            out = false;
        else
            return fail(at, QStringLiteral("attribute \"%1\" is neither true nor false: \"%2\"")
                                .arg(q(wanted), q(text)));
        return true;
    };
    // Type attributes may sit on the field or on its datatype element.
    const auto typeAttrs = [&](PendingField &f) {
        attr("type", f.type);
        attr("dbtype", f.dbType);
        bool scaleGiven = false;
        if (!intAttr("maxLength", f.def.maxLength) || !intAttr("precision", f.def.precision)
            || !intAttr("scale", f.def.scale, &scaleGiven))
            return false;
        f.scaleGiven = f.scaleGiven || scaleGiven;
        bool maybeNull = f.def.nullable;
        if (!boolAttr("maybenull", maybeNull))
            return false;
        f.def.nullable = maybeNull;
        return true;
    };

    ctx = Ctx::Ignore;
    switch (parent) {
    case Ctx::Document:
        ctx = Ctx::Root;
        return true;
    case Ctx::Root:
        if (local == "Schema") {
            if (m_haveSchema || !m_fields.empty())
                return fail(at, QStringLiteral("a second schema"));
            ctx = Ctx::Schema;
        } else if (local == "data") {
            if (!m_haveSchema)
                return fail(at, QStringLiteral("rows before the schema"));
            if (m_haveData)
                return fail(at, QStringLiteral("a second row section"));
            m_haveData = true;
            std::vector<FieldDef> defs;
            defs.reserve(m_fields.size());
            for (const PendingField &f : m_fields)
                defs.push_back(f.def);
            m_store = std::make_shared<RowStore>(defs);
            m_seen.assign(m_fields.size(), 0);
            ctx = Ctx::Data;
        }
        return true;
    case Ctx::Schema:
        if (local == "ElementType") {
            attr("name", m_rowElement);
            ctx = Ctx::ElementType;
        }
        return true;
    case Ctx::ElementType:
        if (local == "AttributeType") {
            PendingField f;
            f.at = at;
            // "name" is what the rows use; rs:name carries the real name when that is no XML name.
            for (const Attr &a : attrs) {
                if (a.name == "name")
                    f.attrName = std::string(value(a));
            }
            if (f.attrName.empty())
                return fail(at, QStringLiteral("a field without a name"));
            f.def.name = q(f.attrName);
            for (const Attr &a : attrs) {
                if (a.name != "name" && localName(a.name) == "name")
                    f.def.name = q(value(a));
            }
            if (!boolAttr("nullable", f.def.nullable) || !boolAttr("hidden", f.def.hidden)
                || !typeAttrs(f))
                return false;
            m_fields.push_back(std::move(f));
            ctx = Ctx::AttributeType;
        }
        return true;
    case Ctx::AttributeType:
        if (local == "datatype") {
            if (!typeAttrs(m_fields.back()))
                return false;
            ctx = Ctx::Datatype;
        }
        return true;
    case Ctx::Data:
        return fail(at, QStringLiteral("unexpected element \"%1\" among the rows").arg(q(name)));
    default:
        return true;
    }
}

bool RowsetReader::finishField()
{
    PendingField &f = m_fields.back();
    const std::string &t = f.type;
    if (t.empty() || t == "string")
        f.def.type = FieldType::String;
    else if (t == "int")
        f.def.type = FieldType::Integer;
    else if (t == "i8")
        f.def.type = FieldType::BigInt;
    else if (t == "boolean")
        f.def.type = FieldType::Boolean;
    else if (t == "r8")
        f.def.type = FieldType::Double;
    else if (t == "dateTime")
        f.def.type = FieldType::DateTime;
    else if (t == "bin.base64")
        f.def.type = FieldType::LongBinary;
    else if (t == "number" && (f.dbType.empty() || f.dbType == "numeric" || f.dbType == "decimal"))
        f.def.type = FieldType::Decimal;
    else if (t == "number" && f.dbType == "currency") {
        f.def.type = FieldType::Decimal;
        if (!f.scaleGiven)
            f.def.scale = 4;
    } else
        return fail(f.at, QStringLiteral("field \"%1\" has an unknown type \"%2\"")
                              .arg(f.def.name, q(t + (f.dbType.empty() ? "" : "/" + f.dbType))));
    if (f.def.type == FieldType::Decimal && f.def.scale > 18)
        return fail(
            f.at,
            QStringLiteral("field \"%1\": scale %2 is above 18").arg(f.def.name).arg(f.def.scale));
    if (f.def.type != FieldType::Decimal)
        f.def.scale = 0;
    if (!m_fieldByAttr.emplace(f.attrName, int(m_fields.size()) - 1).second)
        return fail(f.at, QStringLiteral("field \"%1\" declared twice").arg(q(f.attrName)));
    return true;
}

bool RowsetReader::endElement(Ctx ctx)
{
    switch (ctx) {
    case Ctx::AttributeType:
        return finishField();
    case Ctx::Schema:
        m_haveSchema = true;
        return true;
    default:
        return true;
    }
}

bool RowsetReader::rowAttribute(const Attr &a)
{
    int column = m_nextColumn;
    if (size_t(column) >= m_fields.size() || m_fields[size_t(column)].attrName != a.name) {
        const auto it = m_fieldByAttr.find(std::string(a.name));
        if (it == m_fieldByAttr.end())
            return fail(a.at, QStringLiteral("row %1: \"%2\" is no field of the schema")
                                  .arg(m_row)
                                  .arg(q(a.name)));
        column = it->second;
    }
    if (m_seen[size_t(column)] == m_row)
        return fail(
            a.at, QStringLiteral("row %1: attribute \"%2\" given twice").arg(m_row).arg(q(a.name)));
    m_seen[size_t(column)] = m_row;
    m_nextColumn = column + 1;
    std::string_view text(a.valueBegin, size_t(a.valueEnd - a.valueBegin));
    if (a.special) {
        if (!decode(a, m_scratch))
            return false;
        text = m_scratch;
    }
    return storeValue(column, text, a.at);
}

bool RowsetReader::storeValue(int column, std::string_view text, const char *at)
{
    RowStore &store = *m_store;
    const FieldDef &def = store.field(column);
    bool ok = true;
    const char *kind = "";
    switch (def.type) {
    case FieldType::String:
        store.setBytes(column, text);
        return true;
    case FieldType::Integer: {
        kind = "int";
        qint64 v;
        ok = pz::parseIntText(text, v) && store.setIntChecked(column, v);
        break;
    }
    case FieldType::BigInt: {
        kind = "i8";
        qint64 v;
        ok = pz::parseIntText(text, v);
        if (ok)
            store.setInt(column, v);
        break;
    }
    case FieldType::Double: {
        kind = "r8";
        double v;
        ok = pz::parseDoubleText(text, v);
        if (ok)
            store.setDouble(column, v);
        break;
    }
    case FieldType::Decimal: {
        kind = "number";
        const auto v = Decimal::parse(text);
        ok = v && store.setDecimal(column, *v);
        break;
    }
    case FieldType::DateTime: {
        kind = "dateTime";
        qint64 ms;
        ok = pz::parseDateTimeText(text, ms);
        if (ok)
            store.setInt(column, ms);
        break;
    }
    case FieldType::Boolean:
        kind = "boolean";
        if (text == "1" || text == "-1" || text == "true" || text == "True" || text == "TRUE")
            store.setBool(column, true);
        else if (text == "0" || text == "false" || text == "False" || text == "FALSE")
            store.setBool(column, false);
        else
            ok = false;
        break;
    case FieldType::LongBinary: {
        kind = "bin.base64";
        QByteArray compact;
        compact.reserve(qsizetype(text.size()));
        for (char c : text) {
            if (!isSpace(c))
                compact += c;
        }
        const auto decoded = QByteArray::fromBase64Encoding(
            compact, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        ok = bool(decoded);
        if (ok)
            store.setBytes(column, std::string_view(decoded.decoded.constData(),
                                                    size_t(decoded.decoded.size())));
        break;
    }
    }
    if (ok)
        return true;
    return fail(at, QStringLiteral("row %1, field \"%2\": \"%3\" is no %4 value")
                        .arg(m_row)
                        .arg(def.name, q(text.substr(0, 64)), QLatin1String(kind)));
}

bool RowsetReader::run(TRecordsetPtr &rs, QString &error)
{
    if (startsWith("\xEF\xBB\xBF"))
        m_p += 3;
    bool ok = true;
    if (startsWith("<?xml") && m_p + 5 < m_end && (isSpace(m_p[5]) || m_p[5] == '?'))
        ok = parsePI(true);
    ok = ok && parseMisc(true);
    if (ok && (atEnd() || *m_p != '<'))
        ok = fail(m_p, atEnd() ? QStringLiteral("no root element")
                               : QStringLiteral("text before "
                                                "the root "
                                                "element"));
    ok = ok && parseElements() && parseMisc(false);
    if (ok && !m_haveSchema)
        ok = fail(m_end, QStringLiteral("no schema (s:Schema) in the document"));
    if (!ok) {
        error = m_error;
        return false;
    }
    if (!m_store) {
        std::vector<FieldDef> defs;
        for (const PendingField &f : m_fields)
            defs.push_back(f.def);
        m_store = std::make_shared<RowStore>(defs);
    }
    m_store->finish();
    rs = TRecordset::adopt(std::move(m_store));
    error.clear();
    return true;
}

} // namespace

bool XmlToRecordSetUtf8(QByteArrayView utf8, TRecordsetPtr &rs, QString &error)
{
    rs.reset();
    const char *begin = utf8.data();
    const char *end = begin + utf8.size();
    if (!validUtf8(begin, end)) {
        error = QStringLiteral("Record-set XML: the text is not valid UTF-8");
        return false;
    }
    TRecordsetPtr result;
    RowsetReader reader(begin, end);
    if (!reader.run(result, error))
        return false;
    rs = std::move(result);
    return true;
}

bool XmlToRecordSet(const QString &xml, TRecordsetPtr &rs, QString &error)
{
    rs.reset();
    const QByteArray utf8 = xml.toUtf8();
    TRecordsetPtr result;
    RowsetReader reader(utf8.constData(), utf8.constData() + utf8.size());
    if (!reader.run(result, error))
        return false;
    rs = std::move(result);
    return true;
}

bool XmlToRecordSet(const QString &xml, TRecordsetPtr &rs)
{
    QString error;
    return XmlToRecordSet(xml, rs, error);
}

bool XmlDataToXmlTree(const QString &xml, const QString &parentField, const QString &keyField,
                      const Variant &rootValue, XmlTreeNode &tree, QString *error)
{
    tree.children.clear();
    tree.values.clear();
    tree.parent = nullptr;
    TRecordsetPtr rs;
    QString why;
    if (!XmlToRecordSet(xml, rs, why)) {
        if (error)
            *error = why;
        return false;
    }
    const int parentColumn = rs->fieldIndex(parentField);
    const int keyColumn = rs->fieldIndex(keyField);
    if (parentColumn < 0 || keyColumn < 0) {
        if (error)
            *error = QStringLiteral("Tree data has no field \"%1\"")
                         .arg(parentColumn < 0 ? parentField : keyField);
        return false;
    }
    const pz::RowStore &store = rs->store();
    const int n = store.rowCount();
    std::vector<std::unique_ptr<XmlTreeNode>> nodes(static_cast<size_t>(n));
    std::vector<QString> names;
    for (int c = 0; c < store.columnCount(); ++c)
        names.push_back(store.field(c).name.toLower());
    std::unordered_map<Variant, XmlTreeNode *, VariantHash> byKey;
    for (int r = 0; r < n; ++r) {
        auto node = std::make_unique<XmlTreeNode>();
        for (int c = 0; c < store.columnCount(); ++c) {
            if (!node->values.contains(names[size_t(c)]))
                node->values.insert(names[size_t(c)], store.value(c, r));
        }
        byKey.emplace(store.value(keyColumn, r), node.get()); // the first record of a key wins
        nodes[size_t(r)] = std::move(node);
    }
    // Link each record under its parent unless that would close a cycle; the rest hang at the top.
    std::vector<XmlTreeNode *> parentOf(static_cast<size_t>(n), &tree);
    for (int r = 0; r < n; ++r) {
        XmlTreeNode *node = nodes[size_t(r)].get();
        const Variant parentKey = store.value(parentColumn, r);
        if (parentKey == rootValue)
            continue;
        const auto it = byKey.find(parentKey);
        if (it == byKey.end() || it->second == node)
            continue;
        bool cycle = false;
        for (XmlTreeNode *up = it->second; up && up != &tree; up = up->parent) {
            if (up == node) {
                cycle = true;
                break;
            }
        }
        if (!cycle) {
            node->parent = it->second;
            parentOf[size_t(r)] = it->second;
        }
    }
    for (int r = 0; r < n; ++r) {
        XmlTreeNode *parent = parentOf[size_t(r)];
        nodes[size_t(r)]->parent = parent;
        parent->children.push_back(std::move(nodes[size_t(r)]));
    }
    return true;
}
