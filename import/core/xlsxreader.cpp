/*
 * Reads an .xlsx workbook, a zip of XML parts, into one TImportSheet per worksheet. openZip checks
 * the declared sizes before any part is inflated; readXlsx then follows relationships from the
 * package to the workbook and on to its strings, styles and worksheets. Shared strings and date
 * styles are gathered in a Book first, because SheetReader needs them for cells that hold only an
 * index or a serial number. The zip reads straight from the caller's bytes, and documents parsed
 * in place point into their buffers, so both must outlive their use.
 */
#include "xlsxreader.h"

#include "fieldvalue.h"

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

template <class T>
Result<T> fail(const QString &text)
{
    return Result<T>::failure(text);
}

struct ZipCloser
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

QString damaged()
{
    return QStringLiteral("工作簿已损坏，无法读取");
}

/** One part of the workbook inflated, at most its declared size. */
Result<QByteArray> readPart(zip_t *zip, const std::string &name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return fail<QByteArray>(damaged());
    if (st.size > zip_uint64_t(INT32_MAX - 1))
        return fail<QByteArray>(QStringLiteral("工作簿的部件过大"));
    zip_file_t *file = zip_fopen(zip, name.c_str(), 0);
    if (!file) {
        if (zip_get_error(zip)->zip_err == ZIP_ER_NOPASSWD)
            return fail<QByteArray>(QStringLiteral("工作簿有密码保护，无法读取"));
        return fail<QByteArray>(damaged());
    }
    // The spare byte lets a part that inflates to more than it declared show itself: got can then
    // pass st.size, while a true size ends with zip_fread returning 0. For a declared size of 10
    // the buffer is 11 bytes, and an eleventh byte read fails the part.
    QByteArray data(qsizetype(st.size) + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (true) {
        const zip_int64_t n = zip_fread(file, data.data() + got, zip_uint64_t(data.size() - got));
        if (n < 0) {
            zip_fclose(file);
            return fail<QByteArray>(damaged());
        }
        if (n == 0)
            break;
        got += n;
        if (got > qint64(st.size)) { // more than the directory said: not inflated further
            zip_fclose(file);
            return fail<QByteArray>(damaged());
        }
    }
    if (zip_fclose(file) != 0 || got != qint64(st.size))
        return fail<QByteArray>(damaged());
    data.truncate(got);
    return data;
}

bool hasPart(zip_t *zip, const std::string &name)
{
    return zip_name_locate(zip, name.c_str(), 0) >= 0;
}

/** The path of a relationship's target inside the package. */
std::string resolve(const std::string &base, const std::string &target)
{
    // A leading slash counts from the package root, anything else from base. With base "xl/",
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "../docs/a.xml" gives "docs/a.xml"
    // and "/xl/styles.xml" gives "xl/styles.xml".
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : base + target;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct Relationship
{
    std::string type;
    std::string target;
};

/** The relationships of a part, by id; targets resolved against the part's folder. */
Result<std::map<std::string, Relationship>> readRelationships(zip_t *zip, const std::string &part)
{
    // The relationships of "xl/workbook.xml" stand in "xl/_rels/workbook.xml.rels"; an empty part
    // name stands for the package itself and gives "_rels/.rels".
    const size_t slash = part.rfind('/');
    const std::string folder
        = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string relsName = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::map<std::string, Relationship> out;
    // A part need not have relationships, so a missing file yields an empty map and not an error.
    if (!hasPart(zip, relsName))
        return out;
    Result<QByteArray> xml = readPart(zip, relsName);
    if (!xml)
        return fail<std::map<std::string, Relationship>>(xml.error());
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.value().constData(), size_t(xml.value().size())))
        return fail<std::map<std::string, Relationship>>(damaged());
    for (pugi::xml_node r : doc.child("Relationships").children("Relationship")) {
        const std::string mode = r.attribute("TargetMode").value();
        const std::string target = r.attribute("Target").value();
        // External targets lie outside the package and must not be folded into its folders; a
        // repeated id keeps its last entry.
        out[r.attribute("Id").value()]
            = {r.attribute("Type").value(), mode == "External" ? target : resolve(folder, target)};
    }
    return out;
}

/** Texts of the shared strings table; rich runs joined, phonetic runs left out. */
QString stringOf(pugi::xml_node si)
{
    std::string text;
    if (pugi::xml_node t = si.child("t"))
        text = t.child_value();
    for (pugi::xml_node r : si.children("r"))
        text += r.child("t").child_value();
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // _xHHHH_ stands for a character XML cannot hold.
    qsizetype at = s.indexOf(u"_x");
    while (at >= 0 && at + 7 <= s.size()) {
        bool ok = false;
        const uint code = s.mid(at + 2, 4).toUInt(&ok, 16);
        if (ok && s[at + 6] == u'_') {
            s.replace(at, 7, QChar(char16_t(code)));
            // The search resumes after the decoded character so that it cannot start another
            // escape: "_x005F_x0041_" becomes the literal "_x0041_" and not "A".
            at = s.indexOf(u"_x", at + 1);
        } else {
            at = s.indexOf(u"_x", at + 2);
        }
    }
    return s;
}

// Drops the parts of a format code that are not date or number symbols, then looks for y or d.
// "yyyy-mm" is a date; "[Red]0.00" is not, as its d stands in brackets, and the same goes for a
// quoted "days". "h:mm" is not one either, since m alone may mean minutes.
bool isDateFormatCode(std::string_view code)
{
    std::string plain;
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracket) {
            bracket = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            bracket = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // These three make the next character a literal, a width or a fill, so it is skipped
            // along with them; in "0\d" the d is no day.
            ++i;
        } else if (c == ';') {
            break; // the positive section tells
        } else {
            plain += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    if (plain == "general")
        return false;
    return plain.find('y') != std::string::npos || plain.find('d') != std::string::npos;
}

/** Which cell styles show dates, by their index in cellXfs. */
Result<std::vector<bool>> readDateStyles(zip_t *zip, const std::string &part)
{
    std::vector<bool> dates;
    // Without styles no cell is a date; addNumber treats an index past the end of the vector the
    // same way.
    if (part.empty() || !hasPart(zip, part))
        return dates;
    Result<QByteArray> xml = readPart(zip, part);
    if (!xml)
        return fail<std::vector<bool>>(xml.error());
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.value().constData(), size_t(xml.value().size())))
        return fail<std::vector<bool>>(damaged());
    const pugi::xml_node styles = doc.child("styleSheet");
    std::set<unsigned> customDates;
    for (pugi::xml_node f : styles.child("numFmts").children("numFmt"))
        if (isDateFormatCode(f.attribute("formatCode").value()))
            customDates.insert(f.attribute("numFmtId").as_uint());
    // Built-in formats are implied by their id and need no numFmt entry, so looking at format
    // codes alone would miss them.
    static const std::set<unsigned> builtinDates
        = {14, 15, 16, 17, 22, 27, 28, 29, 30, 31, 36, 50, 51, 52, 53, 54, 57, 58};
    for (pugi::xml_node xf : styles.child("cellXfs").children("xf")) {
        const unsigned id = xf.attribute("numFmtId").as_uint();
        dates.push_back(customDates.count(id) || builtinDates.count(id));
    }
    return dates;
}

/** The column (zero-based) and row (one-based) of a reference such as "AB12"; false if it is
    not one. */
bool parseReference(const char *ref, int &column, int &row)
{
    int col = 0, letters = 0;
    const char *p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        // Letters are base 26 digits running from 1 to 26, so "AB" is 1 * 26 + 2 = 28, which
        // becomes zero-based column 27 below.
        col = col * 26 + (*p - 'A' + 1);
        if (++letters > 3)
            return false;
    }
    long r = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + (*p - '0');
        if (++digits > 7)
            return false;
    }
    if (*p || letters == 0 || col > 16384 || (digits && (r < 1 || r > 1048576)))
        return false;
    column = col - 1;
    // Row 0 reports a reference without digits, such as "AB"; readRow accepts that, merged ranges
    // do not.
    row = digits ? int(r) : 0;
    return true;
}

// What the workbook shares among its sheets. It is filled before the first SheetReader is made,
// which sizes its table of stored strings by it and keeps a reference to it.
struct Book
{
    std::vector<QString> strings;
    std::vector<bool> dateStyles;
    bool date1904 = false;
};

/** The cells of one worksheet. */
class SheetReader
{
public:
    SheetReader(const Book &book, TImportSheet &sheet) : m_book(book), m_sheet(sheet)
    {
        // -1 marks a string not yet in this sheet's arena. Places are valid for one sheet only, so
        // a reader must not be reused for another.
        m_stored.assign(book.strings.size(), -1);
    }

    Result<bool> read(const pugi::xml_document &doc, const TReadProgress &progress)
    {
        const pugi::xml_node worksheet = doc.child("worksheet");
        if (!worksheet)
            return fail<bool>(damaged());
        const pugi::xml_node data = worksheet.child("sheetData");
        size_t rows = 0;
        for (pugi::xml_node row = data.child("row"); row; row = row.next_sibling("row"))
            ++rows;
        int line = 0;
        size_t done = 0;
        for (pugi::xml_node row = data.child("row"); row; row = row.next_sibling("row")) {
            const pugi::xml_attribute r = row.attribute("r");
            // A row without a number follows the one before it. Numbers may skip (3 after 1) but
            // not repeat or go back, and skipped rows are not added to the sheet, which is why it
            // keeps a line for each row.
            const int next = r ? r.as_int() : line + 1;
            if (next <= line || next > 1048576)
                return fail<bool>(sheetDamaged(QStringLiteral("行号顺序错误")));
            line = next;
            m_sheet.startRow(line);
            Result<bool> cells = readRow(row, line);
            if (!cells)
                return cells;
            if (progress && (++done & 4095) == 0 && !progress(qint64(done), qint64(rows)))
                return fail<bool>(QStringLiteral("已取消"));
        }
        // Merges come after all rows, since a range copies its top-left value into cells of later
        // rows too.
        std::vector<TCellRange> merges;
        for (pugi::xml_node m : worksheet.child("mergeCells").children("mergeCell")) {
            const std::string ref = m.attribute("ref").value();
            const size_t colon = ref.find(':');
            TCellRange range;
            int r1 = 0, r2 = 0;
            if (colon == std::string::npos
                || !parseReference(ref.substr(0, colon).c_str(), range.firstColumn, r1)
                || !parseReference(ref.substr(colon + 1).c_str(), range.lastColumn, r2) || !r1
                || !r2 || r2 < r1 || range.lastColumn < range.firstColumn)
                return fail<bool>(sheetDamaged(QStringLiteral("合并单元格区域无效")));
            range.firstLine = r1 - 1;
            range.lastLine = r2 - 1;
            merges.push_back(range);
        }
        if (!m_sheet.applyMerges(merges))
            return fail<bool>(tooLarge());
        return true;
    }

private:
    QString sheetDamaged(const QString &why) const
    {
        return QStringLiteral("工作表“%1”已损坏：%2").arg(m_sheet.name(), why);
    }
    static QString tooLarge()
    {
        return QStringLiteral("文件过大：超过 %L1 个单元格").arg(TImportSheet::MaxCells);
    }

    Result<bool> readRow(pugi::xml_node row, int line)
    {
        int column = -1;
        for (pugi::xml_node c = row.child("c"); c; c = c.next_sibling("c")) {
            const pugi::xml_attribute ref = c.attribute("r");
            // A cell without a reference stands right after the one before it; one with a
            // reference must name this row if it names any.
            int col = column + 1, refRow = 0;
            if (ref && (!parseReference(ref.value(), col, refRow) || (refRow && refRow != line)))
                return fail<bool>(sheetDamaged(
                    QStringLiteral("单元格引用“%1”无效").arg(QString::fromUtf8(ref.value()))));
            // The sheet takes columns in rising order only. Caught here, a repeated or backward
            // column is reported as damage, and a false from the sheet's add methods is left to
            // mean that it is full.
            if (col <= column)
                return fail<bool>(
                    sheetDamaged(QStringLiteral("第 %1 行的单元格顺序错误").arg(line)));
            column = col;
            Result<bool> added = addCell(c, col);
            if (!added)
                return added;
        }
        return true;
    }

    Result<bool> addCell(pugi::xml_node c, int col)
    {
        const std::string_view type = c.attribute("t").value();
        const pugi::xml_node v = c.child("v");
        const char *value = v.child_value();
        const bool formula = bool(c.child("f"));
        bool added = true;
        // An inline string keeps its text in "is" and needs no v, so it has to be tested before
        // the check for a missing value.
        if (type == "inlineStr") {
            added = m_sheet.addCell(col, CellKind::Text, stringOf(c.child("is")));
        } else if (!v || !*value) {
            if (formula)
                added = m_sheet.addCell(col, CellKind::NoValue, {});
            // else: a cell with a style and no value is empty
        } else if (type == "s") {
            const unsigned long index = v.text().as_ullong(~0ull);
            if (index >= m_book.strings.size())
                return fail<bool>(sheetDamaged(QStringLiteral("共享字符串的序号超出范围")));
            const QString &s = m_book.strings[index];
            // Copied into the arena at its first use in this sheet; later cells with the same
            // index share that text.
            if (m_stored[index] < 0)
                m_stored[index] = m_sheet.storeText(s);
            added = m_sheet.addStoredCell(col, CellKind::Text, m_stored[index], int(s.size()));
        } else if (type == "str") {
            added = m_sheet.addUtf8Cell(col, CellKind::Text, value, qsizetype(std::strlen(value)));
        } else if (type == "b") {
            // XML booleans may be written as 1 or true; any other value counts as false, and the
            // stored text is made uniform.
            const bool on = std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0;
            added = m_sheet.addCell(col, CellKind::Boolean, on ? u"TRUE" : u"FALSE", on ? 1 : 0);
        } else if (type == "e") {
            added = m_sheet.addUtf8Cell(col, CellKind::Error, value, qsizetype(std::strlen(value)));
        } else if (type == "d") {
            // Only the date part is kept: "2024-03-05T10:30:00" gives 2024-03-05.
            const QDate d = QDate::fromString(QString::fromUtf8(value).left(10), Qt::ISODate);
            added = d.isValid() ? m_sheet.addCell(col, CellKind::Date, d.toString(u"yyyy-MM-dd"),
                                                  double(d.toJulianDay()))
                                : m_sheet.addCell(col, CellKind::Error, QStringLiteral("#DATE"));
        } else if (type.empty() || type == "n") {
            added = addNumber(c, col, value);
        } else {
            return fail<bool>(
                sheetDamaged(QStringLiteral("单元格类型“%1”未知")
                                 .arg(QString::fromUtf8(type.data(), qsizetype(type.size())))));
        }
        return added ? Result<bool>(true) : fail<bool>(tooLarge());
    }

    // A plain number is a date only through its style: the s attribute indexes dateStyles, and a
    // cell without one gets index 0. Blanks are trimmed first because numberOf refuses text that
    // has them around the digits.
    bool addNumber(pugi::xml_node c, int col, const char *value)
    {
        const unsigned style = c.attribute("s").as_uint();
        std::string_view text(value);
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
        const std::optional<double> number = numberOf(text);
        if (style < m_book.dateStyles.size() && m_book.dateStyles[style]) {
            const auto d = number ? serialToDate(*number, m_book.date1904) : std::nullopt;
            if (!d)
                return m_sheet.addCell(col, CellKind::Error, QStringLiteral("#DATE"));
            char day[16];
            const int n
                = std::snprintf(day, sizeof day, "%04d-%02d-%02d", d->year(), d->month(), d->day());
            return m_sheet.addUtf8Cell(col, CellKind::Date, day, n, double(d->toJulianDay()));
        }
        if (!number)
            return m_sheet.addCell(col, CellKind::Error, QStringLiteral("#VALUE!"));
        // The file's own digits are kept as text, so "1E-3" is not rewritten as 0.001; the parsed
        // double goes alongside.
        return m_sheet.addUtf8Cell(col, CellKind::Number, text.data(), qsizetype(text.size()),
                                   *number);
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** The number a value's digits write ("-1.5", "+2", "1E-3"); none for other text. */
    static std::optional<double> numberOf(std::string_view text)
    {
        // std::from_chars takes no leading plus sign, so it is removed first.
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double number = 0;
        const char *end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        // Stopping short of the end means trailing text, so "12abc" is refused and not read as 12.
        if (text.empty() || error != std::errc() || stop != end)
            return std::nullopt;
        return number;
    }

    const Book &m_book;
    TImportSheet &m_sheet;
    std::vector<qint64> m_stored; // where each shared string stands in the sheet, once stored
};

Result<ZipPtr> openZip(const QByteArray &bytes, const TZipLimits &limits)
{
    const QString notWorkbook = QStringLiteral("文件不是 .xlsx 工作簿");
    if (bytes.size() < 4 || !bytes.startsWith("PK"))
        return fail<ZipPtr>(notWorkbook);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the bytes with the caller: the source neither copies nor frees
    // them, so they must live as long as the zip.
    zip_source_t *source
        = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        return fail<ZipPtr>(damaged());
    ZipPtr zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    zip_error_fini(&error);
    if (!zip) {
        // Opening takes over the source only when it succeeds; after a failure it still has to be
        // freed here.
        zip_source_free(source);
        return fail<ZipPtr>(QStringLiteral("工作簿已损坏或不完整（zip 结构无效）"));
    }
    // Every part's inflated size, from the directory, before anything is inflated.
    const qint64 limit
        = std::min(limits.maxTotal, std::max(limits.floor, qint64(bytes.size()) * limits.maxRatio));
    // The limit grows with the file's size, but maxTotal caps it and floor lifts it for small
    // files. With floor 100, maxRatio 10 and maxTotal 1000, a file of 50 bytes may inflate to 500,
    // one of 5 to 100 and one of 200 to 1000.
    qint64 total = 0;
    const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return fail<ZipPtr>(damaged());
        // Capped before the cast, as a declared size of 2^63 or more would turn negative and lower
        // the total.
        total += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
        if (total > limit)
            return fail<ZipPtr>(QStringLiteral("工作簿解压后超过 %L1 字节（文件本身 %L2 字节），"
                                               "疑为压缩炸弹，已拒绝")
                                    .arg(limit)
                                    .arg(bytes.size()));
    }
    return zip;
}

// Parses in place: doc keeps pointers into buffer, so buffer must outlive doc and stay unchanged.
// Callers declare the buffer first so that it is destroyed last.
Result<pugi::xml_document *> loadPart(zip_t *zip, const std::string &name, QByteArray &buffer,
                                      pugi::xml_document &doc)
{
    Result<QByteArray> xml = readPart(zip, name);
    if (!xml)
        return fail<pugi::xml_document *>(xml.error());
    buffer = std::move(xml).value();
    // Whitespace is kept where it is a cell's whole text.
    if (!doc.load_buffer_inplace(buffer.data(), size_t(buffer.size()),
                                 pugi::parse_default | pugi::parse_ws_pcdata_single))
        return fail<pugi::xml_document *>(damaged());
    return &doc;
}

} // namespace

Result<std::vector<TImportSheet>> readXlsx(const QByteArray &bytes, const TZipLimits &limits,
                                           const TReadProgress &progress)
{
    using Sheets = std::vector<TImportSheet>;
    Result<ZipPtr> zip = openZip(bytes, limits);
    if (!zip)
        return fail<Sheets>(zip.error());
    zip_t *z = zip.value().get();

    Result<std::map<std::string, Relationship>> packageRels = readRelationships(z, "");
    if (!packageRels)
        return fail<Sheets>(packageRels.error());
    std::string workbookPart;
    // Types are matched by their ending because the transitional and strict forms of the format
    // put different prefixes before it.
    for (const auto &[id, rel] : packageRels.value())
        if (endsWith(rel.type, "/officeDocument"))
            workbookPart = rel.target;
    // A package whose relationships do not name the workbook is still read if the workbook stands
    // in its usual place.
    if (workbookPart.empty() && hasPart(z, "xl/workbook.xml"))
        workbookPart = "xl/workbook.xml";
    if (workbookPart.empty() || !hasPart(z, workbookPart))
        return fail<Sheets>(QStringLiteral("文件不是 .xlsx 工作簿（没有工作簿部件）"));

    Result<std::map<std::string, Relationship>> rels = readRelationships(z, workbookPart);
    if (!rels)
        return fail<Sheets>(rels.error());
    std::string stringsPart, stylesPart;
    for (const auto &[id, rel] : rels.value()) {
        if (endsWith(rel.type, "/externalLink"))
            return fail<Sheets>(QStringLiteral("工作簿含有指向其他文件的外部链接，其值可能已过时："
                                               "请在原文件中断开链接后另存再导入"));
        if (endsWith(rel.type, "/sharedStrings"))
            stringsPart = rel.target;
        else if (endsWith(rel.type, "/styles"))
            stylesPart = rel.target;
    }

    QByteArray buffer;
    pugi::xml_document workbook;
    if (Result<pugi::xml_document *> d = loadPart(z, workbookPart, buffer, workbook); !d)
        return fail<Sheets>(d.error());
    const pugi::xml_node wb = workbook.child("workbook");
    if (wb.child("externalReferences"))
        return fail<Sheets>(QStringLiteral("工作簿含有指向其他文件的外部链接，其值可能已过时："
                                           "请在原文件中断开链接后另存再导入"));
    Book book;
    const std::string_view d1904 = wb.child("workbookPr").attribute("date1904").value();
    book.date1904 = d1904 == "1" || d1904 == "true";

    // Read whole before any worksheet, as cells refer to the strings by position. No strings part
    // means an empty table, and a cell of type "s" with an index then fails as out of range.
    if (!stringsPart.empty() && hasPart(z, stringsPart)) {
        QByteArray stringsBuffer;
        pugi::xml_document strings;
        if (Result<pugi::xml_document *> d = loadPart(z, stringsPart, stringsBuffer, strings); !d)
            return fail<Sheets>(d.error());
        for (pugi::xml_node si : strings.child("sst").children("si"))
            book.strings.push_back(stringOf(si));
    }
    Result<std::vector<bool>> dates = readDateStyles(z, stylesPart);
    if (!dates)
        return fail<Sheets>(dates.error());
    book.dateStyles = std::move(dates).value();

    Sheets sheets;
    for (pugi::xml_node s : wb.child("sheets").children("sheet")) {
        std::string id;
        // The namespace prefix need not be r, so any prefix is taken; the colon keeps the sheetId
        // attribute from matching.
        for (pugi::xml_attribute a : s.attributes())
            if (endsWith(a.name(), ":id"))
                id = a.value();
        const auto rel = rels.value().find(id);
        if (rel == rels.value().end() || !endsWith(rel->second.type, "/worksheet"))
            continue; // chart sheets and dialog sheets hold no cells
        TImportSheet sheet(QString::fromUtf8(s.attribute("name").value()));
        sheet.setDate1904(book.date1904);
        // Buffer and document belong to one pass of the loop, so only one worksheet's XML is held
        // at a time.
        QByteArray sheetBuffer;
        pugi::xml_document doc;
        if (Result<pugi::xml_document *> d = loadPart(z, rel->second.target, sheetBuffer, doc); !d)
            return fail<Sheets>(d.error());
        if (Result<bool> read = SheetReader(book, sheet).read(doc, progress); !read)
            return fail<Sheets>(read.error());
        sheets.push_back(std::move(sheet));
    }
    if (sheets.empty())
        return fail<Sheets>(QStringLiteral("工作簿中没有工作表"));
    return sheets;
}
