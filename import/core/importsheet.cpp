/*
 * Stores a sheet compactly: all cells in one vector, row after row, with each row known by the
 * index of its first cell, and all texts in one shared buffer that cells refer to by offset and
 * length. A sheet is filled in order, startRow first and then that row's cells with rising
 * columns, since width and lookup depend on the sorting. Merged ranges are applied to the filled
 * sheet and rebuild its rows.
 */
#include "importsheet.h"

#include <algorithm>
#include <map>

TImportSheet::TImportSheet(QString name) : m_name(std::move(name)) {}

int TImportSheet::rowWidth(int row) const
{
    // A row ends where the next begins, the last one at the end of all cells. Cells at columns 0
    // and 4 give a width of 5, gaps included. The row must exist; it is not checked here.
    const uint32_t begin = m_rowStart[size_t(row)];
    const uint32_t end = size_t(row) + 1 < m_rowStart.size() ? m_rowStart[size_t(row) + 1]
                                                             : uint32_t(m_cells.size());
    return begin == end ? 0 : int(m_cells[end - 1].column) + 1;
}

int TImportSheet::findCell(int row, int column) const
{
    if (row < 0 || size_t(row) >= m_lines.size() || column < 0)
        return -1;
    const uint32_t begin = m_rowStart[size_t(row)];
    const uint32_t end = size_t(row) + 1 < m_rowStart.size() ? m_rowStart[size_t(row) + 1]
                                                             : uint32_t(m_cells.size());
    // Most rows have no gaps: the cell of a column stands at its own place.
    if (begin + uint32_t(column) < end
        && m_cells[begin + uint32_t(column)].column == uint32_t(column))
        return int(begin) + column;
    // Gaps move cells to the left of their column number: with columns 0, 1 and 3, column 3 is the
    // third cell and only the search finds it.
    const auto first = m_cells.begin() + begin, last = m_cells.begin() + end;
    const auto it = std::lower_bound(first, last, uint32_t(column),
                                     [](const Cell &c, uint32_t col) { return c.column < col; });
    return it != last && it->column == uint32_t(column) ? int(it - m_cells.begin()) : -1;
}

TImportCell TImportSheet::cell(int row, int column) const
{
    const int at = findCell(row, column);
    if (at < 0)
        return {};
    const Cell &c = m_cells[size_t(at)];
    // The text is a view into the shared buffer, so it must not be kept while further text is
    // added, which may move the buffer.
    return {c.kind, QStringView(m_text).mid(c.textAt, c.textLength), c.number};
}

void TImportSheet::startRow(int line)
{
    // Taken before any cell is added, so a row that stays empty has equal start and end.
    m_rowStart.push_back(uint32_t(m_cells.size()));
    m_lines.push_back(line);
}

qint64 TImportSheet::storeText(QStringView text)
{
    const qint64 at = m_text.size();
    m_text.append(text);
    return at;
}

bool TImportSheet::addStoredCell(int column, CellKind kind, qint64 textAt, int textLength,
                                 double number)
{
    if (m_lines.empty() || column < 0 || qint64(m_cells.size()) >= MaxCells)
        return false;
    // Within the current row each column must lie beyond the last one; a repeated or earlier
    // column is refused to keep the row sorted.
    if (m_cells.size() > m_rowStart.back() && m_cells.back().column >= uint32_t(column))
        return false;
    m_cells.push_back({number, uint32_t(column), uint32_t(textLength), textAt, kind});
    m_columns = std::max(m_columns, column + 1);
    return true;
}

bool TImportSheet::addCell(int column, CellKind kind, QStringView text, double number)
{
    // Tested before the text is stored, so a full sheet does not go on growing its buffer.
    if (qint64(m_cells.size()) >= MaxCells)
        return false;
    const qint64 at = text.isEmpty() ? 0 : storeText(text);
    return addStoredCell(column, kind, at, int(text.size()), number);
}

bool TImportSheet::addUtf8Cell(int column, CellKind kind, const char *utf8, qsizetype length,
                               double number)
{
    if (qint64(m_cells.size()) >= MaxCells)
        return false;
    if (length == 0)
        return addStoredCell(column, kind, 0, 0, number);
    // Pure ASCII reads the same as Latin-1 and is appended without decoding into a temporary
    // string.
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
    const qint64 at = m_text.size();
    if (ascii)
        m_text.append(QLatin1StringView(utf8, length));
    else
        m_text.append(QString::fromUtf8(utf8, length));
    // The length is what the buffer grew by, not the byte count: "金额" is 6 bytes of UTF-8 but 2
    // characters here.
    return addStoredCell(column, kind, at, int(m_text.size() - at), number);
}

bool TImportSheet::applyMerges(const std::vector<TCellRange> &ranges)
{
    if (ranges.empty())
        return true;
    // Counts every position of the ranges, also those already filled, so it is an upper bound: 3
    // lines by 2 columns add 6. Refusing here leaves the sheet unchanged.
    qint64 added = 0;
    for (const TCellRange &r : ranges)
        added += qint64(r.lastLine - r.firstLine + 1) * (r.lastColumn - r.firstColumn + 1);
    if (added < 0 || qint64(m_cells.size()) + added > MaxCells)
        return false;

    // The values of the merged ranges' top-left cells, then each row rebuilt with the copies.
    std::map<int, std::vector<size_t>> rowsOfLine; // a line may appear once; kept general
    for (size_t row = 0; row < m_lines.size(); ++row)
        rowsOfLine[m_lines[row]].push_back(row);
    struct Source
    {
        TCellRange range;
        Cell cell;
    };
    std::vector<Source> sources;
    for (const TCellRange &r : ranges) {
        // Ranges count lines from zero, the stored lines from one.
        const auto it = rowsOfLine.find(r.firstLine + 1);
        if (it == rowsOfLine.end())
            continue;
        const int at = findCell(int(it->second.front()), r.firstColumn);
        // The cell is copied because the vector is cleared before the rebuild. A range with no
        // top-left cell has nothing to spread and is skipped.
        if (at >= 0)
            sources.push_back({r, m_cells[size_t(at)]});
    }
    if (sources.empty())
        return true;

    // Rows the ranges cover but the file leaves out are added, in line order.
    std::map<int, std::map<uint32_t, Cell>> byLine;
    for (size_t row = 0; row < m_lines.size(); ++row) {
        // Creates the entry even for a row without cells, so empty rows survive the rebuild.
        auto &cells = byLine[m_lines[row]];
        const uint32_t begin = m_rowStart[row];
        const uint32_t end
            = row + 1 < m_rowStart.size() ? m_rowStart[row + 1] : uint32_t(m_cells.size());
        for (uint32_t i = begin; i < end; ++i)
            cells.emplace(m_cells[i].column, m_cells[i]);
    }
    for (const Source &s : sources) {
        for (int line = s.range.firstLine + 1; line <= s.range.lastLine + 1; ++line) {
            auto &cells = byLine[line];
            for (int col = s.range.firstColumn; col <= s.range.lastColumn; ++col) {
                // Copies keep the source's text offset, so the text itself is stored once. They
                // replace whatever stood in the range, and where ranges overlap the later one
                // wins.
                Cell c = s.cell;
                c.column = uint32_t(col);
                cells[uint32_t(col)] = c;
            }
        }
    }
    m_cells.clear();
    m_rowStart.clear();
    m_lines.clear();
    // The maps iterate by rising line and column, which restores the order lookups need without
    // going through addStoredCell.
    for (const auto &[line, cells] : byLine) {
        startRow(line);
        for (const auto &[col, c] : cells) {
            m_cells.push_back(c);
            m_columns = std::max(m_columns, int(col) + 1);
        }
    }
    return true;
}
