// Record-set XML read into a record set, kept whole (over 600 lines): the schema and the rows
// are one state machine over the scanner (xmlscanner.cpp), whose states decide together what a
// field's declaration and a row's attribute mean.

#include "xmlrecordset.h"

#include "rowstore.h"
#include "xmlscanner.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Record-set XML read into a record set: the schema's fields, then the rows straight into
// typed columns.

using pz::Attr;
using pz::isSpace;
using pz::localName;
using pz::q;
using pz::RowStore;
using pz::validUtf8;
using pz::XmlScanner;

namespace {

struct PendingField
{
    FieldDef def;
    std::string attrName; // the name the rows use
    std::string type;
    std::string dbType;
    bool scaleGiven = false;
    bool nullableSaid = false; // rs:nullable="true" on the field: it wins over rs:maybenull
    const char *at = nullptr;
};

/** The declaration of a chapter: a field of a shaped record set whose value, in each row, is a
    record set of its own, whose rows the document nests in the row as elements of their own
    name. */
struct ChapterSchema
{
    std::string element; // the name of its rows' elements
    std::vector<PendingField> fields;
    std::unordered_map<std::string, int> fieldByAttr;
    std::vector<std::shared_ptr<ChapterSchema>> chapters;
};

/** Digits with an optional sign and point: a number, whatever its size. */
bool isNumberText(std::string_view s)
{
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digit = true;
        else if (s[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

/** How many fields after the next one expected a row attribute is first looked for among. */
constexpr int RowLookAhead = 8;

/** How the text of a field's values is spelled when the value type alone does not tell. */
enum class Spelling : unsigned char { Plain, Hex, TimeOfDay, Unsigned };

/**
 * A strict reader of record-set XML: checks well-formedness as it goes (tags, attribute syntax
 * and uniqueness, references, characters, DOCTYPE refused) and puts row values straight into
 * typed columns, so no document tree is built.
 */
class RowsetReader : XmlScanner
{
public:
    RowsetReader(const char *begin, const char *end) : XmlScanner(begin, end), m_checkedOwn(begin)
    {}
    /** A reader of the rows of one chapter of one parent row, each read with readChapterRow. */
    RowsetReader(const char *begin, const char *end, const ChapterSchema &chapter);

    Result<TRecordsetPtr> run();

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
        Row,
        Insert,   // rs:insert: rows added since the record set was read
        Update,   // rs:update: a changed row, its rs:original then its current values
        Original, // rs:original: ignored but for the values the current row leaves out
        Delete    // rs:delete: rows deleted, not read
    };

    bool parseAttributes(std::vector<Attr> &attrs, bool &selfClosing, bool rowMode);
    bool parseElements();
    void prepareRows();
    std::vector<PendingField> &schemaFields()
    {
        return m_schemaStack.empty() ? m_fields : m_schemaStack.back()->fields;
    }
    std::unordered_map<std::string, int> &schemaFieldByAttr()
    {
        return m_schemaStack.empty() ? m_fieldByAttr : m_schemaStack.back()->fieldByAttr;
    }
    bool beginChapter(const std::vector<Attr> &attrs, const char *at);
    int chapterOf(std::string_view element) const;
    bool readChapterRow(int chapter, const char *at);
    void finishChapters();
    bool startElement(std::string_view name, const std::vector<Attr> &attrs, Ctx parent, Ctx &ctx,
                      const char *at);
    bool endElement(Ctx ctx);
    bool finishField();
    bool rowAttribute(const Attr &a);
    bool isForceNull(std::string_view name) const;
    bool forcedNulls(const Attr &a, bool original);
    void applyForcedNulls();
    bool fastRowAttributes();
    bool checkUtf8Upto(const char *p);
    bool storeValue(int column, std::string_view text, const char *at);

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
    std::unordered_set<std::string_view> m_attrNames; // of the start tag being read, when many
    std::vector<Spelling> m_spelling;                 // of each field
    // Of each field, the text that starts its attribute in the usual spelling of a row: a blank,
    // the name, '=' and a double quote; empty when the row name is no well-formed name. Texts of
    // up to sixteen bytes are also kept as two words and the masks of their bytes, compared at
    // once where sixteen bytes of the document are left (mask 0 for longer texts).
    struct RowPattern
    {
        std::string text;
        quint64 word[2] = {};
        quint64 mask[2] = {};
    };
    std::vector<RowPattern> m_rowPatterns;
    std::vector<Attr> m_original; // attributes of the rs:original row of the rs:update being read
    std::vector<int> m_forced;    // fields rs:forcenull names in the row being read
    int m_forceNullRow = 0;       // the row whose rs:forcenull was read last
    bool m_haveOriginal = false;
    bool m_updateHasRow = false;
    bool mergeOriginal();

    // Shaped record sets: the chapters of this level's rows, the declarations being read (the
    // innermost last), the readers of the current row's chapters, and whether this reader reads
    // one chapter's rows, one element at a time.
    std::vector<std::shared_ptr<ChapterSchema>> m_chapters;
    std::vector<ChapterSchema *> m_schemaStack;
    std::vector<std::unique_ptr<RowsetReader>> m_chapterReaders;
    bool m_chapterRows = false;

    // The document is checked to be UTF-8 as it is read, once: the values the fast row reader
    // takes as it scans them, the rest in the stretches between (each ending before an ASCII
    // byte), the tail at the end. Everything before *m_checked is checked; the readers of a
    // row's chapters share the mark of the reader of the whole document.
    const char *m_checkedOwn = nullptr;
    const char **m_checked = &m_checkedOwn;
};

/** An empty store of a chapter's fields, its own chapters declared. */
std::shared_ptr<RowStore> emptyStore(const std::vector<PendingField> &fields,
                                     const std::vector<std::shared_ptr<ChapterSchema>> &chapters)
{
    std::vector<FieldDef> defs;
    defs.reserve(fields.size());
    for (const PendingField &f : fields)
        defs.push_back(f.def);
    auto store = std::make_shared<RowStore>(defs);
    for (const auto &chapter : chapters)
        store->declareChapter(q(chapter->element), emptyStore(chapter->fields, chapter->chapters));
    return store;
}

RowsetReader::RowsetReader(const char *begin, const char *end, const ChapterSchema &chapter)
    : XmlScanner(begin, end)
{
    m_haveSchema = true;
    m_haveData = true;
    m_rowElement = std::string(localName(chapter.element));
    m_fields = chapter.fields;
    m_fieldByAttr = chapter.fieldByAttr;
    m_chapters = chapter.chapters;
    m_chapterRows = true;
    m_reserved = true; // a parent row's children are few: no sizing from the document
    prepareRows();
}

// Reads the attributes of a start tag up to ">" or "/>". In row mode each one goes straight
// into the columns; otherwise they are collected and checked for repeats.
bool RowsetReader::parseAttributes(std::vector<Attr> &attrs, bool &selfClosing, bool rowMode)
{
    attrs.clear();
    for (;;) {
        if (rowMode && !fastRowAttributes())
            return false;
        Attr a;
        switch (nextAttribute(a)) {
        case TagItem::Error:
            return false;
        case TagItem::End:
            selfClosing = false;
            return true;
        case TagItem::SelfClosingEnd:
            selfClosing = true;
            return true;
        case TagItem::Attribute:
            break;
        }
        if (rowMode) {
            if (!rowAttribute(a))
                return false;
            continue;
        }
        // Repeats: a scan while the tag has few attributes, a hash set once it has many, so
        // that a tag with thousands of them costs no more than their number.
        constexpr size_t ScanLimit = 16;
        bool repeated = false;
        if (attrs.size() < ScanLimit) {
            for (const Attr &other : attrs)
                repeated = repeated || other.name == a.name;
        } else {
            if (attrs.size() == ScanLimit) {
                m_attrNames.clear();
                for (const Attr &other : attrs)
                    m_attrNames.insert(other.name);
            }
            repeated = !m_attrNames.insert(a.name).second;
        }
        if (repeated)
            return fail(a.at, QStringLiteral("attribute \"%1\" given twice").arg(q(a.name)));
        if (a.special && !decode(a, m_scratch))
            return false;
        attrs.push_back(a);
    }
}

// NOLINTNEXTLINE(readability-function-size): the scanner's loop over markup, one case per construct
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
    // A chapter's reader reads one row element, as if among the rows of a document.
    const size_t base = m_chapterRows ? 1 : 0;
    if (m_chapterRows)
        stack.push_back(Open{std::string_view(), Ctx::Data, m_p});
    for (;;) {
        if (!stack.empty()) {
            if (!parseText())
                return false;
            if (atEnd())
                return fail(m_p, QStringLiteral("the text ends before element \"%1\" is closed")
                                     .arg(q(stack.back().name)));
        }
        // m_p is at '<'; a start tag, by far the most common, needs none of the tests below
        const bool markup = m_p + 1 < m_end && (m_p[1] == '/' || m_p[1] == '!' || m_p[1] == '?');
        if (!markup) {
            // a start tag
        } else if (startsWith("</")) {
            const char *at = m_p;
            std::string_view name;
            if (!readEndTag(name))
                return false;
            if (stack.empty() || stack.back().name != name)
                return fail(at,
                            QStringLiteral("end tag \"%1\" does not match \"%2\"")
                                .arg(q(name), stack.empty() ? QString() : q(stack.back().name)));
            const Ctx ctx = stack.back().ctx;
            stack.pop_back();
            if (!endElement(ctx))
                return false;
            if (stack.size() == base)
                return true;
            continue;
        } else if (startsWith("<!--")) {
            if (!parseComment())
                return false;
            continue;
        } else if (startsWith("<?")) {
            if (!parsePI(false))
                return false;
            continue;
        } else if (startsWith("<![CDATA[")) {
            if (!parseCData())
                return false;
            continue;
        } else {
            return fail(m_p, startsWith("<!DOCTYPE") || startsWith("<!ENTITY")
                                 ? QStringLiteral("document type and entity declarations are "
                                                  "not allowed")
                                 : QStringLiteral("unexpected \"<!\""));
        }
        const char *at = m_p;
        ++m_p;
        std::string_view name;
        if (!readName(name))
            return false;
        const Ctx parent = stack.empty() ? Ctx::Document : stack.back().ctx;
        if (parent == Ctx::Row) {
            // A row's elements are the rows of its chapters.
            const int chapter = chapterOf(localName(name));
            if (chapter < 0)
                return fail(at, QStringLiteral("element \"%1\" inside a row is no chapter of the "
                                               "schema")
                                    .arg(q(name)));
            if (!readChapterRow(chapter, at))
                return false;
            continue;
        }
        const bool rowElement = localName(name) == m_rowElement;
        const bool row
            = rowElement && (parent == Ctx::Data || parent == Ctx::Insert || parent == Ctx::Update);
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
            if (!m_forced.empty())
                applyForcedNulls();
            if (!m_reserved) {
                // Size the columns from the first row's share of the text.
                m_reserved = true;
                // Never more than about twice the document's own size, whatever the first
                // row's share says (a tiny first row before a long text would ask for
                // gigabytes).
                const size_t rowBytes = size_t(std::max<ptrdiff_t>(m_p - at, 1));
                const size_t documentBytes = size_t(m_end - m_begin);
                const size_t perRow = 8 * std::max<size_t>(m_fields.size(), 1);
                const size_t cap = std::max<size_t>(2 * documentBytes / perRow, 16);
                const size_t estimate
                    = std::min<size_t>({size_t(m_end - at) / rowBytes + 16, cap, size_t(1) << 28});
                m_store->reserve(int(estimate));
                // No column's texts take more bytes than the document spells them in.
                m_store->reserveBytes(documentBytes);
            }
            if (parent == Ctx::Update) {
                m_updateHasRow = true;
                if (!mergeOriginal())
                    return false;
            }
        } else if (rowElement && parent == Ctx::Original) {
            m_original = attrs; // the values point into the document, which outlives the row
            m_haveOriginal = true;
        } else if (rowElement && parent == Ctx::Delete) {
            // a deleted row is no row of the record set
        } else if (!startElement(name, attrs, parent, ctx, at)) {
            return false;
        }
        if (selfClosing) {
            if (!endElement(ctx))
                return false;
            if (stack.size() == base)
                return true;
        } else {
            stack.push_back(Open{name, ctx, at});
        }
    }
}

// The store and the per-field tables the rows are read with.
void RowsetReader::prepareRows()
{
    m_store = emptyStore(m_fields, m_chapters);
    m_seen.assign(m_fields.size(), 0);
    m_spelling.clear();
    m_rowPatterns.clear();
    for (const PendingField &f : m_fields) {
        m_spelling.push_back(f.type == "bin.hex" ? Spelling::Hex
                             : f.type == "time"  ? Spelling::TimeOfDay
                             : f.type == "ui8"   ? Spelling::Unsigned
                                                 : Spelling::Plain);
        const auto charClass = [](char c) { return pz::kChars.t[static_cast<unsigned char>(c)]; };
        const bool wellFormed
            = (charClass(f.attrName.front()) & pz::kNameStart)
              && std::all_of(f.attrName.begin() + 1, f.attrName.end(),
                             [&](char c) { return charClass(c) & pz::kNameChar; });
        RowPattern &pattern = m_rowPatterns.emplace_back();
        if (wellFormed)
            pattern.text = ' ' + f.attrName + "=\"";
        if (!pattern.text.empty() && pattern.text.size() <= 16) {
            unsigned char bytes[16] = {}, mask[16] = {};
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a 16-byte pattern, not a string
            std::memcpy(bytes, pattern.text.data(), pattern.text.size());
            std::memset(mask, 0xFF, pattern.text.size());
            std::memcpy(pattern.word, bytes, 16);
            std::memcpy(pattern.mask, mask, 16);
        }
    }
}

// NOLINTNEXTLINE(readability-function-size): one case per element of the format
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
        if (!pz::parseIntText(text, v) || v < 0)
            return fail(
                at, QStringLiteral("attribute \"%1\" is no count: \"%2\"").arg(q(wanted), q(text)));
        if (v > std::numeric_limits<int>::max()) {
            // A length of 4294967295 (or any beyond 32 bits) declares a long field: no limit.
            if (wanted != "maxLength")
                return fail(at, QStringLiteral("attribute \"%1\" is too large: \"%2\"")
                                    .arg(q(wanted), q(text)));
            v = 0;
        }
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
        f.def.nullable = maybeNull || f.nullableSaid;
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
            prepareRows();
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
        if (local == "ElementType") {
            if (!beginChapter(attrs, at))
                return false;
            ctx = Ctx::ElementType;
            return true;
        }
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
            if (!boolAttr("nullable", f.def.nullable) || !boolAttr("hidden", f.def.hidden))
                return false;
            f.nullableSaid
                = f.def.nullable && std::any_of(attrs.begin(), attrs.end(), [](const Attr &a) {
                      return localName(a.name) == "nullable";
                  });
            if (!typeAttrs(f))
                return false;
            for (const Attr &a : attrs) {
                if (localName(a.name) == "relation")
                    return fail(at, QStringLiteral("hierarchical (shaped) record sets are not "
                                                   "supported: field \"%1\" is a chapter")
                                        .arg(f.def.name));
            }
            schemaFields().push_back(std::move(f));
            ctx = Ctx::AttributeType;
        }
        return true;
    case Ctx::AttributeType:
        if (local == "datatype") {
            if (!typeAttrs(schemaFields().back()))
                return false;
            ctx = Ctx::Datatype;
        }
        return true;
    case Ctx::Data:
        if (local == "insert") {
            ctx = Ctx::Insert;
        } else if (local == "update") {
            ctx = Ctx::Update;
            m_haveOriginal = false;
            m_updateHasRow = false;
        } else if (local == "delete") {
            ctx = Ctx::Delete;
        } else {
            return fail(at,
                        QStringLiteral("unexpected element \"%1\" among the rows").arg(q(name)));
        }
        return true;
    case Ctx::Update:
        if (local != "original")
            return fail(at,
                        QStringLiteral("unexpected element \"%1\" in a changed row").arg(q(name)));
        ctx = Ctx::Original;
        return true;
    case Ctx::Insert:
    case Ctx::Delete:
    case Ctx::Original:
        return fail(at, QStringLiteral("unexpected element \"%1\" among the rows").arg(q(name)));
    default:
        return true;
    }
}

bool RowsetReader::finishField()
{
    std::vector<PendingField> &fields = schemaFields();
    PendingField &f = fields.back();
    const std::string &t = f.type;
    // The spellings of the data types, mapped to the value types the module has.
    if (t.empty() || t == "string" || t == "uuid")
        f.def.type = FieldType::String;
    else if (t == "int" || t == "i4" || t == "i2" || t == "i1" || t == "ui1" || t == "ui2")
        f.def.type = FieldType::Integer;
    else if (t == "i8" || t == "ui4" || t == "ui8")
        f.def.type = FieldType::BigInt;
    else if (t == "boolean")
        f.def.type = FieldType::Boolean;
    else if (t == "r8" || t == "float" || t == "r4")
        f.def.type = FieldType::Double;
    else if (t == "dateTime" || t == "dateTime.tz" || t == "date" || t == "time")
        f.def.type = FieldType::DateTime;
    else if (t == "bin.base64" || t == "bin.hex")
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
    if (f.def.type == FieldType::Decimal && f.def.scale > Decimal::MaxScale)
        return fail(f.at, QStringLiteral("field \"%1\": scale %2 is above %3")
                              .arg(f.def.name)
                              .arg(f.def.scale)
                              .arg(Decimal::MaxScale));
    if (f.def.type != FieldType::Decimal)
        f.def.scale = 0;
    if (!schemaFieldByAttr().emplace(f.attrName, int(fields.size()) - 1).second)
        return fail(f.at, QStringLiteral("field \"%1\" declared twice").arg(q(f.attrName)));
    return true;
}

// An element type inside a row's: a chapter, its rows nested in the rows of its parent.
bool RowsetReader::beginChapter(const std::vector<Attr> &attrs, const char *at)
{
    // Each level of chapters is read by a reader of its own: their depth stays far from the
    // stack's limits.
    constexpr size_t MaxChapterDepth = 16;
    if (m_schemaStack.size() >= MaxChapterDepth)
        return fail(at, QStringLiteral("chapters nested more than %1 deep").arg(MaxChapterDepth));
    auto chapter = std::make_shared<ChapterSchema>();
    for (const Attr &a : attrs) {
        if (a.name == "name")
            chapter->element = std::string(value(a));
    }
    if (chapter->element.empty())
        return fail(at, QStringLiteral("a chapter without a name"));
    auto &siblings = m_schemaStack.empty() ? m_chapters : m_schemaStack.back()->chapters;
    for (const auto &other : siblings) {
        if (localName(other->element) == localName(chapter->element))
            return fail(at,
                        QStringLiteral("chapter \"%1\" declared twice").arg(q(chapter->element)));
    }
    siblings.push_back(chapter);
    m_schemaStack.push_back(chapter.get());
    return true;
}

int RowsetReader::chapterOf(std::string_view element) const
{
    for (size_t i = 0; i < m_chapters.size(); ++i) {
        if (localName(m_chapters[i]->element) == element)
            return int(i);
    }
    return -1;
}

// A row of a chapter of the current row, read by that chapter's reader from its '<' to its end.
bool RowsetReader::readChapterRow(int chapter, const char *at)
{
    if (m_chapterReaders.size() < m_chapters.size())
        m_chapterReaders.resize(m_chapters.size());
    std::unique_ptr<RowsetReader> &reader = m_chapterReaders[size_t(chapter)];
    if (!reader) {
        reader = std::make_unique<RowsetReader>(m_begin, m_end, *m_chapters[size_t(chapter)]);
        reader->m_checked = m_checked;
    }
    reader->m_p = at;
    if (!reader->parseElements()) {
        m_error = reader->m_error;
        return false;
    }
    m_p = reader->m_p;
    return true;
}

// The current row ends: its chapters keep the rows read for them.
void RowsetReader::finishChapters()
{
    for (size_t i = 0; i < m_chapterReaders.size(); ++i) {
        std::unique_ptr<RowsetReader> &reader = m_chapterReaders[i];
        if (!reader)
            continue;
        reader->m_store->finish();
        m_store->setChapterRows(int(i), m_store->rowCount() - 1, std::move(reader->m_store));
        reader.reset();
    }
}

// The current row of an rs:update holds the values that changed: the others come from its
// rs:original row.
bool RowsetReader::mergeOriginal()
{
    if (!m_haveOriginal)
        return true;
    m_haveOriginal = false;
    // The fields the original row forces to Null were Null before the change: they keep no
    // value of it, whatever else it says of them.
    for (const Attr &a : m_original) {
        if (isForceNull(a.name) && !forcedNulls(a, true))
            return false;
    }
    for (const Attr &a : m_original) {
        const auto it = m_fieldByAttr.find(std::string(a.name));
        if (it == m_fieldByAttr.end() && isForceNull(a.name))
            continue;
        if (it == m_fieldByAttr.end())
            return fail(a.at, QStringLiteral("row %1: \"%2\" is no field of the schema")
                                  .arg(m_row)
                                  .arg(q(a.name)));
        if (m_seen[size_t(it->second)] == m_row)
            continue;
        m_seen[size_t(it->second)] = m_row;
        std::string_view text(a.valueBegin, size_t(a.valueEnd - a.valueBegin));
        if (a.special) {
            if (!decode(a, m_scratch))
                return false;
            text = m_scratch;
        }
        if (!storeValue(it->second, text, a.at))
            return false;
    }
    return true;
}

bool RowsetReader::endElement(Ctx ctx)
{
    switch (ctx) {
    case Ctx::Update:
        if (m_haveOriginal && !m_updateHasRow) {
            // An original without current values: the row as it was.
            m_store->addRow();
            ++m_row;
            return mergeOriginal();
        }
        return true;
    case Ctx::AttributeType:
        return finishField();
    case Ctx::ElementType:
        if (!m_schemaStack.empty())
            m_schemaStack.pop_back();
        return true;
    case Ctx::Row:
        finishChapters();
        return true;
    case Ctx::Schema:
        m_haveSchema = true;
        return true;
    default:
        return true;
    }
}

bool RowsetReader::rowAttribute(const Attr &a)
{
    // Rows name their fields in schema order, leaving out the Null ones: the field is the next
    // one or a little further on. Beyond that (rows in another order) the name is looked up, so
    // that a row costs no more than its attributes however many fields there are.
    const int last = std::min(m_nextColumn + RowLookAhead, int(m_fields.size()));
    int column = m_nextColumn;
    while (column < last && m_fields[size_t(column)].attrName != a.name)
        ++column;
    if (column == last) {
        const auto it = m_fieldByAttr.find(std::string(a.name));
        if (it == m_fieldByAttr.end() && isForceNull(a.name)) {
            if (m_forceNullRow == m_row)
                return fail(a.at, QStringLiteral("row %1: attribute \"%2\" given twice")
                                      .arg(m_row)
                                      .arg(q(a.name)));
            m_forceNullRow = m_row;
            return forcedNulls(a, false);
        }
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

// rs:forcenull: a prefixed attribute that is no field names, blank-separated, the fields that
// are Null in the row.
bool RowsetReader::isForceNull(std::string_view name) const
{
    return localName(name) == "forcenull" && name.size() > std::string_view("forcenull").size();
}

// Reads the names of an rs:forcenull attribute. In a current row they are kept to be made Null
// once the row's attributes are read (a value given beside wins nothing); in an original row the
// fields are taken as set, so that the original lends them no value.
bool RowsetReader::forcedNulls(const Attr &a, bool original)
{
    std::string_view text(a.valueBegin, size_t(a.valueEnd - a.valueBegin));
    if (a.special) {
        if (!decode(a, m_scratch))
            return false;
        text = m_scratch;
    }
    size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        const std::string_view name = text.substr(i, end - i);
        i = end;
        const auto it = m_fieldByAttr.find(std::string(name));
        if (it == m_fieldByAttr.end())
            return fail(a.at, QStringLiteral("row %1: \"%2\" in \"%3\" is no field of the schema")
                                  .arg(m_row)
                                  .arg(q(name), q(a.name)));
        if (!original)
            m_forced.push_back(it->second);
        else if (m_seen[size_t(it->second)] != m_row)
            m_seen[size_t(it->second)] = m_row;
    }
    return true;
}

void RowsetReader::applyForcedNulls()
{
    for (const int column : m_forced) {
        m_store->setNull(column);
        m_seen[size_t(column)] = m_row; // an original row lends it nothing
    }
    m_forced.clear();
}

namespace {

/** The first byte at or after `p` and before `end` that ends or is special in a double-quoted
    attribute value: the quote, '<', '&' or a control character; `end` when there is none.
    `high` is set when a byte at or above 0x80 may be among those before it. */
inline const char *attributeValueStop(const char *p, const char *end, bool &high)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i control = _mm_set1_epi8(0x1F);
    int highBits = 0;
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        highBits |= _mm_movemask_epi8(x);
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, lt)),
            _mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(_mm_min_epu8(x, control), x)));
        if (const int mask = _mm_movemask_epi8(hit)) {
            high = highBits != 0;
            return p + __builtin_ctz(unsigned(mask));
        }
        p += 16;
    }
    high = highBits != 0;
#else
    high = false;
#endif
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || (pz::kChars.t[c] & pz::kAttrSpecial))
            return p;
        high = high || c >= 0x80;
    }
    return end;
}

} // namespace

// Reads a row's attributes while they are spelled as writers spell them: one blank, the name of
// a field at or after the next one expected, '=', a double-quoted value without references,
// control characters or '<'. Stops before the first attribute spelled otherwise and before the
// tag's end, leaving them to the general reader, which reads the same text the same way.
bool RowsetReader::fastRowAttributes()
{
    for (;;) {
        if (m_p >= m_end || *m_p != ' ')
            return true;
        if (m_p > *m_checked && !checkUtf8Upto(m_p))
            return false;
        const size_t left = size_t(m_end - m_p);
        quint64 here[2] = {};
        if (left >= 16)
            std::memcpy(here, m_p, 16);
        const int last = std::min(m_nextColumn + RowLookAhead, int(m_fields.size()));
        int column = m_nextColumn;
        for (; column < last; ++column) {
            const RowPattern &pattern = m_rowPatterns[size_t(column)];
            if (left >= 16 && pattern.mask[0] != 0) {
                if ((((here[0] ^ pattern.word[0]) & pattern.mask[0])
                     | ((here[1] ^ pattern.word[1]) & pattern.mask[1]))
                    == 0)
                    break;
                continue;
            }
            if (!pattern.text.empty() && pattern.text.size() <= left
                && std::memcmp(m_p, pattern.text.data(), pattern.text.size()) == 0)
                break;
        }
        if (column == last || m_seen[size_t(column)] == m_row)
            return true;
        const char *value = m_p + m_rowPatterns[size_t(column)].text.size();
        bool high = false;
        const char *stop = attributeValueStop(value, m_end, high);
        if (stop == m_end || *stop != '"')
            return true;
        if (high && !pz::validUtf8(value, stop))
            return fail(value, QStringLiteral("the text is not valid UTF-8"));
        m_seen[size_t(column)] = m_row;
        m_nextColumn = column + 1;
        const char *at = m_p + 1;
        m_p = stop + 1;
        *m_checked = m_p;
        if (!storeValue(column, std::string_view(value, size_t(stop - value)), at))
            return false;
    }
}

// Checks the document from the mark up to p, which is at an ASCII byte, and moves the mark there.
bool RowsetReader::checkUtf8Upto(const char *p)
{
    if (p <= *m_checked)
        return true;
    if (!validUtf8(*m_checked, p))
        return fail(*m_checked, QStringLiteral("the text is not valid UTF-8"));
    *m_checked = p;
    return true;
}

// NOLINTNEXTLINE(readability-function-size): one case per field type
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
        if (ok) {
            store.setInt(column, v);
        } else if (m_spelling[size_t(column)] == Spelling::Unsigned) {
            // "ui8" goes on to 2^64 - 1, beyond what 64-bit cells hold.
            kind = "ui8";
            quint64 u;
            const char *b = text.data() + (text.starts_with('+') ? 1 : 0);
            const char *e = text.data() + text.size();
            const auto r = std::from_chars(b, e, u);
            ok = b != e && *b != '-' && r.ec == std::errc() && r.ptr == e;
            if (ok)
                store.setWideInt(column, RowStore::Wide(u));
        }
        break;
    }
    case FieldType::Double: {
        kind = "r8";
        double v;
        // The lexical forms of XML Schema for the values that are no finite number.
        if (text == "INF")
            v = std::numeric_limits<double>::infinity(), ok = true;
        else if (text == "-INF")
            v = -std::numeric_limits<double>::infinity(), ok = true;
        else if (text == "NaN")
            v = std::numeric_limits<double>::quiet_NaN(), ok = true;
        else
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
        if (m_spelling[size_t(column)] == Spelling::TimeOfDay) {
            // A time of day alone stands on the day the date serials count from.
            const std::string dated = "1899-12-30T" + std::string(text);
            ok = text.size() >= 5 && text.find('T') == std::string_view::npos
                 && pz::parseDateTimeText(dated, ms);
        } else {
            ok = pz::parseDateTimeText(text, ms);
        }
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
        if (m_spelling[size_t(column)] == Spelling::Hex) {
            kind = "bin.hex";
            QByteArray compact;
            compact.reserve(qsizetype(text.size()));
            for (char c : text) {
                const bool hex = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
                if (hex)
                    compact += c;
                else if (!isSpace(c))
                    ok = false;
            }
            ok = ok && compact.size() % 2 == 0;
            if (ok) {
                const QByteArray bytes = QByteArray::fromHex(compact);
                store.setBytes(column, std::string_view(bytes.constData(), size_t(bytes.size())));
            }
            break;
        }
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
    // A number written right but beyond what its field holds is told as such.
    const size_t point = text.find('.');
    if (def.type == FieldType::Decimal && isNumberText(text) && point != std::string_view::npos
        && text.size() - point - 1 > size_t(Decimal::MaxScale))
        return fail(at, QStringLiteral("row %1, field \"%2\": %3 has more than %4 decimals")
                            .arg(m_row)
                            .arg(def.name, q(text.substr(0, 64)))
                            .arg(Decimal::MaxScale));
    if (def.isNumeric() && def.type != FieldType::Double && isNumberText(text))
        return fail(at, QStringLiteral("row %1, field \"%2\": %3 is too large for its type %4")
                            .arg(m_row)
                            .arg(def.name, q(text.substr(0, 64)), QLatin1String(kind)));
    return fail(at, QStringLiteral("row %1, field \"%2\": \"%3\" is no %4 value")
                        .arg(m_row)
                        .arg(def.name, q(text.substr(0, 64)), QLatin1String(kind)));
}

Result<TRecordsetPtr> RowsetReader::run()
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
    ok = ok && parseElements() && parseMisc(false) && checkUtf8Upto(m_end);
    if (ok && !m_haveSchema)
        ok = fail(m_end, QStringLiteral("no schema (s:Schema) in the document"));
    if (!ok)
        return Result<TRecordsetPtr>::failure(m_error);
    if (!m_store)
        m_store = emptyStore(m_fields, m_chapters);
    m_store->finish();
    return TRecordset::adopt(std::move(m_store));
}

} // namespace

namespace {

// A document too large for the memory left is refused like any other, not the end of the
// process.
Result<TRecordsetPtr> readGuarded(const char *begin, const char *end)
{
    try {
        RowsetReader reader(begin, end);
        return reader.run();
    } catch (const std::bad_alloc &) {
        return Result<TRecordsetPtr>::failure(
            QStringLiteral("Record-set XML: not enough memory to read the document"));
    }
}

} // namespace

Result<TRecordsetPtr> XmlToRecordSetUtf8(QByteArrayView utf8)
{
    const char *begin = utf8.data();
    const char *end = begin + utf8.size();
    // The reader checks the text as it goes; a document it refuses is refused as no UTF-8
    // when it is none, whatever the reader met first.
    Result<TRecordsetPtr> read = readGuarded(begin, end);
    if (!read && !validUtf8(begin, end))
        return Result<TRecordsetPtr>::failure(
            QStringLiteral("Record-set XML: the text is not valid UTF-8 or holds U+FFFE or "
                           "U+FFFF, which XML cannot hold"));
    return read;
}

bool XmlToRecordSet(const QString &xml, TRecordsetPtr &rs, QString &error)
{
    rs.reset();
    Result<TRecordsetPtr> read = XmlToRecordSetUtf8(xml.toUtf8());
    if (!read) {
        error = read.error();
        return false;
    }
    rs = std::move(read).value();
    return true;
}

bool XmlToRecordSet(const QString &xml, TRecordsetPtr &rs)
{
    QString error;
    return XmlToRecordSet(xml, rs, error);
}
