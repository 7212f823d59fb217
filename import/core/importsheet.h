#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

/** What a cell of a file holds, as the file says it. */
enum class CellKind : uint8_t {
    Empty,
    Text,
    Number,  // text: the digits as the file writes them
    Boolean, // number 1 or 0
    Date,    // number: the Julian day; text: yyyy-MM-dd
    Error,   // text: the error value the file stores ("#N/A")
    NoValue, // a formula whose value the file does not carry
};

/** One cell read from a file; the text is valid as long as its sheet. */
struct TImportCell
{
    CellKind kind = CellKind::Empty;
    QStringView text;
    double number = 0;
};

/** A rectangle of cells merged into one, by zero-based row numbers of the file and columns. */
struct TCellRange
{
    int firstLine = 0;
    int firstColumn = 0;
    int lastLine = 0;
    int lastColumn = 0;
};

/**
 * The cells of one sheet or text file as rows, with the file's line of each row. Cells are kept
 * compactly (one text arena, no per-cell objects) so that a file of a million rows fits.
 */
class TImportSheet
{
public:
    /** The most cells one sheet may hold; a larger file is refused rather than exhausting memory.
     */
    static constexpr qint64 MaxCells = 50'000'000;

    explicit TImportSheet(QString name = {});

    const QString &name() const { return m_name; }
    int rowCount() const { return int(m_lines.size()); }
    /** The number of columns of the widest row. */
    int columnCount() const { return m_columns; }
    /** The number of cells a row has up to its last one written (gaps included). */
    int rowWidth(int row) const;
    /** The cell at a row and column; an empty cell in a gap or beyond the row's end. */
    TImportCell cell(int row, int column) const;
    /** The file's one-based line (text files) or row number (spreadsheets) of a row. */
    int line(int row) const { return m_lines[size_t(row)]; }
    /** Whether every row of the file should have as many fields as its header (text files). */
    bool fixedWidth() const { return m_fixedWidth; }
    void setFixedWidth(bool fixed) { m_fixedWidth = fixed; }
    /** Whether numbers read as dates count days from 1904-01-01 rather than from 1900. */
    bool date1904() const { return m_date1904; }
    void setDate1904(bool on) { m_date1904 = on; }

    /** Starts a new row at the file's line; cells added next belong to it. */
    void startRow(int line);
    /** Adds a cell to the last row; columns must grow within a row. False when the sheet is
        full (MaxCells) or the column does not follow the row's last. */
    bool addCell(int column, CellKind kind, QStringView text, double number = 0);
    /** Adds a cell whose text is UTF-8 bytes, converted straight into the arena (no text object
        per cell); as addCell otherwise. */
    bool addUtf8Cell(int column, CellKind kind, const char *utf8, qsizetype length,
                     double number = 0);
    /** Adds the text to the arena once and returns its place, for texts many cells share. */
    qint64 storeText(QStringView text);
    /** Adds a cell whose text was stored with storeText. */
    bool addStoredCell(int column, CellKind kind, qint64 textAt, int textLength, double number = 0);
    /** Copies the top-left value of each range into its other cells. False when that would pass
        MaxCells. */
    bool applyMerges(const std::vector<TCellRange> &ranges);

private:
    struct Cell
    {
        double number;
        uint32_t column;
        uint32_t textLength;
        qint64 textAt;
        CellKind kind;
    };
    int findCell(int row, int column) const;

    QString m_name;
    QString m_text;
    std::vector<Cell> m_cells;
    std::vector<uint32_t> m_rowStart; // index of the row's first cell in m_cells
    std::vector<int> m_lines;
    int m_columns = 0;
    bool m_fixedWidth = false;
    bool m_date1904 = false;
};

/** One file read for import: where it came from and its sheets. */
struct TImportSource
{
    QString fileName; // the file's own name, or the attachment's (vc_wjmc)
    QString mailId;   // the message's Message-ID, or its subject and date; empty for a file
    QString sha256;   // of the file's bytes, in lower-case hex
    QString encoding; // of a text file: "UTF-8" or "GB18030"
    QChar separator;  // of a text file
    std::vector<TImportSheet> sheets;
};
