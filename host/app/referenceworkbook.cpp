/*
 * Turns an import file into JSON rows grouped by the kind of reference data they belong to. In
 * each sheet the first row with any text is the header; the sheet's kind is settled next, the
 * headers are matched to the kind's columns, and the rows below become objects keyed by field
 * name. Sheets of the same kind add to one array. Unknown sheets and columns only leave a note,
 * while a missing required column fails the whole read, including sheets already taken.
 */
#include "referenceworkbook.h"

#include "host/backend/referencekinds.h"
#include "import/core/importfile.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

// Headers, the blank-row test and the data rows all read cells through this, so they agree on what
// counts as empty: a cell of spaces is trimmed to nothing. Booleans become "1" or "0" whatever
// text the cell shows.
QString cellText(const TImportSheet &sheet, int row, int column)
{
    const TImportCell cell = sheet.cell(row, column);
    switch (cell.kind) {
    case CellKind::Empty:
    case CellKind::NoValue:
        return {};
    case CellKind::Boolean:
        return cell.number != 0 ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return cell.text.toString().trimmed();
    }
}

bool blankRow(const TImportSheet &sheet, int row)
{
    for (int c = 0; c < sheet.rowWidth(row); ++c) {
        if (!cellText(sheet, row, c).isEmpty())
            return false;
    }
    return true;
}

/** The kind whose required fields all head the row, for a sheet whose name tells none. */
const refdata::Kind *kindOfHeaders(const QStringList &headers)
{
    // The loop does not stop at the first match, so if several kinds pass, the last one in
    // refdata::kinds() is returned.
    const refdata::Kind *found = nullptr;
    for (const refdata::Kind &kind : refdata::kinds()) {
        // Counts the kind's columns found among the headers, to be compared with the number of
        // non-empty headers. Five header cells with one empty need four matches; one foreign
        // header, or the same header twice, makes the counts differ and rules the kind out.
        int matched = 0;
        bool complete = true;
        for (const refdata::Column &c : kind.columns) {
            const bool present = std::any_of(headers.begin(), headers.end(), [&](const QString &h) {
                return kind.columnOf(h) == &c;
            });
            matched += present ? 1 : 0;
            complete = complete && (present || !c.required);
        }
        // Several kinds share field captions: the one with every header its own wins.
        if (complete && matched == headers.size() - int(headers.count(QString())))
            found = &kind;
    }
    return found;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): one loop over sheets, then over their rows
Result<ReferenceWorkbook> readReferenceWorkbook(const QString &path)
{
    const Result<TImportFile> file = readImportPath(path);
    if (!file)
        return Result<ReferenceWorkbook>::failure(file.error());
    ReferenceWorkbook book;
    const QString fileName = QFileInfo(path).fileName();
    for (const TImportSource &source : file.value().sources) {
        for (const TImportSheet &sheet : source.sheets) {
            // A sheet that is blank throughout leaves header equal to rowCount() and is passed
            // over without a note.
            int header = 0;
            while (header < sheet.rowCount() && blankRow(sheet, header))
                ++header;
            if (header == sheet.rowCount())
                continue;
            QStringList headers;
            for (int c = 0; c < sheet.rowWidth(header); ++c)
                headers << cellText(sheet, header, c);
            // The sheet's own name decides first, then the file's name without its last suffix,
            // and the headers only when neither names a kind.
            const refdata::Kind *kind = refdata::kindOf(sheet.name());
            if (!kind)
                kind = refdata::kindOf(QFileInfo(path).completeBaseName());
            if (!kind)
                kind = kindOfHeaders(headers);
            if (!kind) {
                book.notes << QStringLiteral("工作表“%1”不是参考数据，没有读取").arg(sheet.name());
                continue;
            }
            const QString sheetName = sheet.name().isEmpty() ? fileName : sheet.name();
            // Runs parallel to the sheet's columns: entry c is the field of cell column c, or null
            // where the header is empty or unknown. A null must still be pushed, or the later
            // cells would land in the wrong fields.
            std::vector<const refdata::Column *> columns;
            for (const QString &h : headers) {
                const refdata::Column *c = h.isEmpty() ? nullptr : kind->columnOf(h);
                if (!c && !h.isEmpty())
                    book.notes << QStringLiteral("工作表“%1”的列“%2”不是%3的字段，没有读取")
                                      .arg(sheetName, h, kind->captionText());
                columns.push_back(c);
            }
            // Columns are compared by address, so columnOf() has to return pointers into
            // kind->columns itself and not to copies.
            for (const refdata::Column &c : kind->columns) {
                if (c.required && std::find(columns.begin(), columns.end(), &c) == columns.end())
                    return Result<ReferenceWorkbook>::failure(
                        QStringLiteral("%1：工作表“%2”缺少列“%3”")
                            .arg(fileName, sheetName, QString::fromUtf8(c.caption)));
            }
            // Starts from the rows that earlier sheets of this kind left, or from an empty array
            // when there are none; the extended array is put back after the loop.
            QJsonArray rows = book.rows.value(QLatin1String(kind->name)).toArray();
            int read = 0;
            for (int r = header + 1; r < sheet.rowCount(); ++r) {
                if (blankRow(sheet, r))
                    continue;
                // The sheet and line travel with each row so that a message about it can point
                // back into the file. The line comes from sheet.line(r) because r is only an index
                // into the rows held.
                QJsonObject row{{QStringLiteral("vc_sheet"), sheetName},
                                {QStringLiteral("l_line"), sheet.line(r)}};
                for (size_t c = 0; c < columns.size(); ++c) {
                    if (columns[c])
                        row.insert(QLatin1String(columns[c]->name), cellText(sheet, r, int(c)));
                }
                rows.append(row);
                ++read;
            }
            book.rows.insert(QLatin1String(kind->name), rows);
            // The kind is added in brackets only when the sheet's name differs from it: a sheet 用户
            // with three rows gives "用户：3 行", a sheet "a" of the same kind "a（用户）：3 行".
            book.sheets << (sheetName == kind->captionText()
                                ? QStringLiteral("%1：%2 行").arg(sheetName).arg(read)
                                : QStringLiteral("%1（%2）：%3 行")
                                      .arg(sheetName, kind->captionText())
                                      .arg(read));
            book.rowCount += read;
        }
    }
    // Counts data rows over all sheets, so a file holding only header rows fails here too.
    if (book.rowCount == 0)
        return Result<ReferenceWorkbook>::failure(
            QStringLiteral("%1 中没有参考数据（工作表应名为用户、账套、证券、权限、行情缺失提醒或"
                           "系统参数，第一行为表头）")
                .arg(fileName));
    return book;
}
