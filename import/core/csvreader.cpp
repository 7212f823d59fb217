#include "csvreader.h"

#include <csv.h>

#include <cstring>
#include <map>

namespace {

/** What the callbacks of the parser fill in. */
struct CsvTarget
{
    TImportSheet *sheet = nullptr; // null while separators are tried
    int line = 1;                  // the line the next record starts on
    int column = 0;
    int records = 0;
    int linesInRecord = 0; // line ends inside the quoted fields of the record
    int lastEnd = 0;       // the character that ended the last record
    bool full = false;
    std::vector<int> fieldCounts; // when separators are tried
};

int countLineEnds(const char *p, size_t n)
{
    int ends = 0;
    for (size_t i = 0; i < n; ++i) {
        // A line ends at LF, at CR LF (counted at its LF) and at a lone CR.
        const bool loneCr = p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n');
        if (p[i] == '\n' || loneCr)
            ++ends;
    }
    return ends;
}

void onField(void *data, size_t length, void *context)
{
    auto *t = static_cast<CsvTarget *>(context);
    const char *p = static_cast<const char *>(data);
    if (t->column == 0 && t->sheet)
        t->sheet->startRow(t->line);
    // Only a quoted field holds line ends; most fields are searched for none at memchr's pace.
    if (length > 0 && (std::memchr(p, '\n', length) || std::memchr(p, '\r', length)))
        t->linesInRecord += countLineEnds(p, length);
    if (t->sheet && !t->full) {
        // Empty fields are kept as empty cells: a row's width is its number of fields.
        const bool added
            = length > 0 ? t->sheet->addUtf8Cell(t->column, CellKind::Text, p, qsizetype(length))
                         : t->sheet->addCell(t->column, CellKind::Empty, {});
        if (!added)
            t->full = true;
    }
    ++t->column;
}

void onRecordEnd(int end, void *context)
{
    auto *t = static_cast<CsvTarget *>(context);
    // With every line end reported, the LF of a CRLF comes as an empty record of its own.
    const bool lfOfCrlf = t->column == 0 && end == '\n' && t->lastEnd == '\r';
    t->lastEnd = end;
    if (t->column > 0) {
        ++t->records;
        if (!t->sheet)
            t->fieldCounts.push_back(t->column);
    }
    if (!lfOfCrlf && end != -1)
        t->line += 1 + t->linesInRecord;
    t->linesInRecord = 0;
    t->column = 0;
}

int keepBlanks(unsigned char)
{
    return 0;
}

class Parser
{
public:
    explicit Parser(char separator)
    {
        m_ok = csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) == 0;
        if (m_ok) {
            csv_set_delim(&m_parser, static_cast<unsigned char>(separator));
            csv_set_space_func(&m_parser, keepBlanks);
        }
    }
    ~Parser()
    {
        if (m_ok)
            csv_free(&m_parser);
    }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    bool ok() const { return m_ok; }
    /** Parses bytes; the count parsed, less than size on an error. */
    size_t parse(const char *p, size_t size, CsvTarget &t)
    {
        return csv_parse(&m_parser, p, size, onField, onRecordEnd, &t);
    }
    bool finish(CsvTarget &t) { return csv_fini(&m_parser, onField, onRecordEnd, &t) == 0; }
    int error() { return csv_error(&m_parser); }

private:
    csv_parser m_parser{};
    bool m_ok = false;
};

QString lineOf(const QByteArray &utf8, size_t offset)
{
    const size_t n = std::min(offset, size_t(utf8.size()));
    return QString::number(1 + countLineEnds(utf8.constData(), n));
}

} // namespace

QChar detectSeparator(const QByteArray &utf8)
{
    // The separator that splits the first records into the same number of fields, more than
    // one; a tie goes to the one that gives more fields, then to the comma.
    const QByteArray sample = utf8.left(qsizetype(64) * 1024);
    QChar best = u',';
    long bestScore = -1;
    for (char candidate : {',', ';', '\t'}) {
        Parser parser(candidate);
        if (!parser.ok())
            continue;
        CsvTarget t;
        parser.parse(sample.constData(), size_t(sample.size()), t);
        std::map<int, int> counts;
        for (size_t i = 0; i < t.fieldCounts.size() && i < 50; ++i)
            ++counts[t.fieldCounts[i]];
        long score = 0;
        for (const auto &[fields, rows] : counts)
            if (fields > 1)
                score = std::max(score, long(rows) * 1000 + fields);
        if (score > bestScore) {
            bestScore = score;
            best = QChar(char16_t(candidate));
        }
    }
    return best;
}

Result<TImportSheet> readCsv(const QByteArray &utf8, QChar separator, const TReadProgress &progress)
{
    if (separator.unicode() == 0 || separator.unicode() > 0x7F || separator == u'"'
        || separator == u'\r' || separator == u'\n')
        return Result<TImportSheet>::failure(QStringLiteral("分隔符无效"));
    Parser parser(char(separator.unicode()));
    if (!parser.ok())
        return Result<TImportSheet>::failure(QStringLiteral("内存不足，无法读取文件"));
    TImportSheet sheet;
    sheet.setFixedWidth(true);
    CsvTarget t;
    t.sheet = &sheet;
    constexpr size_t Chunk = 1 << 20;
    const size_t total = size_t(utf8.size());
    for (size_t at = 0; at < total; at += Chunk) {
        const size_t n = std::min(Chunk, total - at);
        const size_t done = parser.parse(utf8.constData() + at, n, t);
        if (done != n)
            return Result<TImportSheet>::failure(
                QStringLiteral("第 %1 行引号不配对：引号只能括住整个字段，字段内的引号要写两次")
                    .arg(lineOf(utf8, at + done)));
        if (t.full)
            break;
        if (progress && !progress(qint64(at) + qint64(n), qint64(total)))
            return Result<TImportSheet>::failure(QStringLiteral("已取消"));
    }
    const int lineAtEnd = t.line;
    if (!t.full && !parser.finish(t))
        return Result<TImportSheet>::failure(
            QStringLiteral("第 %1 行的引号没有结束").arg(lineAtEnd));
    if (t.full)
        return Result<TImportSheet>::failure(
            QStringLiteral("文件过大：超过 %L1 个单元格").arg(TImportSheet::MaxCells));
    return sheet;
}
