/*
 * Reads a legacy workbook held in memory by writing it to a temporary file, opening that with
 * FreeXL and copying its worksheets cell by cell into TImportSheet objects. readXls drives the
 * sequence, and addCell maps one FreeXL value to a cell kind. When a step ends the read with a
 * message, the sheets gathered so far are dropped.
 */
#include "xlsreader.h"

#include <freexl.h>

#include <QDate>
#include <QDir>
#include <QTemporaryFile>

#include <charconv>
#include <cstring>

namespace {

using Sheets = std::vector<TImportSheet>;

Result<Sheets> fail(const QString &text)
{
    return Result<Sheets>::failure(text);
}

/** Closes the workbook on every path. */
struct Workbook
{
    const void *handle = nullptr;
    ~Workbook()
    {
        if (handle)
            freexl_close(handle);
    }
};

// std::to_chars without a precision writes the fewest digits that read back to the same double, so
// 0.1 gives "0.1" and not its long binary expansion; 64 bytes are ample for that.
QString shortest(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, r.ptr - buf);
}

bool addCell(TImportSheet &sheet, int col, const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return sheet.addCell(col, CellKind::Number, QString::number(v.value.int_value),
                             v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return sheet.addCell(col, CellKind::Number, shortest(v.value.double_value),
                             v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return sheet.addCell(col, CellKind::Text, QString::fromUtf8(v.value.text_value));
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME: {
        // The text may carry a time after the date; "2024-03-05 10:30:00" is cut to its first ten
        // characters and the time is dropped.
        const QDate d
            = QDate::fromString(QString::fromLatin1(v.value.text_value).left(10), Qt::ISODate);
        if (!d.isValid())
            return sheet.addCell(col, CellKind::Error, QStringLiteral("#DATE"));
        return sheet.addCell(col, CellKind::Date, d.toString(u"yyyy-MM-dd"),
                             double(d.toJulianDay()));
    }
    case FREEXL_CELL_TIME:
        return sheet.addCell(col, CellKind::Text, QString::fromLatin1(v.value.text_value));
    // Other types, such as empty cells, add nothing and stay gaps; false is kept for a cell the
    // sheet refused.
    default:
        return true;
    }
}

} // namespace

Result<Sheets> readXls(const QByteArray &bytes, const TReadProgress &progress)
{
    static const unsigned char compoundFile[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() < 512 || std::memcmp(bytes.constData(), compoundFile, 8) != 0)
        return fail(QStringLiteral("文件不是 .xls 工作簿"));
    // The library reads workbooks from files only.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tavrel-import-XXXXXX.xls"));
    // Flushed because the library opens the file by its name and would miss bytes still in this
    // object's buffer.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return fail(QStringLiteral("无法写入临时文件：%1").arg(file.errorString()));
    // Declared after the temporary file so that it is destroyed first: the workbook is closed
    // before its file is deleted.
    Workbook book;
    const QByteArray path = QFile::encodeName(file.fileName());
    if (freexl_open(path.constData(), &book.handle) != FREEXL_OK)
        return fail(QStringLiteral(".xls 工作簿已损坏，无法读取"));
    unsigned int info = 0;
    if (freexl_get_info(book.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK
        && info != FREEXL_BIFF_PLAIN)
        return fail(QStringLiteral("工作簿有密码保护，无法读取"));
    unsigned int sheetCount = 0;
    if (freexl_get_info(book.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        return fail(QStringLiteral(".xls 工作簿已损坏，无法读取"));
    Sheets sheets;
    for (unsigned int s = 0; s < sheetCount; ++s) {
        const char *name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        // Dimensions and cell values are read from the active worksheet, so it has to be selected
        // before either is asked for.
        if (freexl_get_worksheet_name(book.handle, static_cast<unsigned short>(s), &name)
                != FREEXL_OK
            || freexl_select_active_worksheet(book.handle, static_cast<unsigned short>(s))
                   != FREEXL_OK
            || freexl_worksheet_dimensions(book.handle, &rows, &columns) != FREEXL_OK)
            return fail(QStringLiteral(".xls 工作簿已损坏，无法读取"));
        TImportSheet sheet(QString::fromUtf8(name ? name : ""));
        for (unsigned int r = 0; r < rows; ++r) {
            // Empty rows are started too, so row index r stands for file row r + 1.
            sheet.startRow(int(r) + 1);
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(book.handle, r, c, &v) != FREEXL_OK)
                    return fail(QStringLiteral(".xls 工作簿已损坏，无法读取"));
                // Columns grow with c, so a refusal can only mean the cell limit.
                if (!addCell(sheet, c, v))
                    return fail(
                        QStringLiteral("文件过大：超过 %L1 个单元格").arg(TImportSheet::MaxCells));
            }
            if (progress && (r & 4095) == 4095 && !progress(qint64(r), qint64(rows)))
                return fail(QStringLiteral("已取消"));
        }
        sheets.push_back(std::move(sheet));
    }
    if (sheets.empty())
        return fail(QStringLiteral("工作簿中没有工作表"));
    return sheets;
}
