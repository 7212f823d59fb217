/*
 * Presents the rows of an import preview as a table, optionally narrowed to one state, and exports
 * what is shown to .xlsx. The full rows stay in m_rows, while m_shown lists the indices of those
 * that pass the filter, and table positions refer to that list. Both setRows and setStateFilter
 * rebuild it inside a model reset, so views drop their old indexes. Display and export take their
 * text from the same function, so the two agree column by column.
 */
#include "importpreviewmodel.h"

#include "import/core/importmapping.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

namespace {

// Import fields start at this column. Changing it means changing the titles in the constructor,
// the cases in cellText and the literal columns 1 and 4 used in data and exportXlsx.
constexpr int FixedColumns = 5; // state, reason, file, sheet, line

// Frees the workbook on every path that does not close it: a failed export leaves no
// half-written file behind.
struct Workbook
{
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        if (book)
            lxw_workbook_free(book);
    }
};

} // namespace

QString importStateText(TImportRowState state)
{
    // There is no default case, so compilers that check enum switches can point out a newly added
    // state.
    switch (state) {
    case TImportRowState::Ready:
        return QStringLiteral("可导入");
    case TImportRowState::Error:
        return QStringLiteral("错误");
    case TImportRowState::Duplicate:
        return QStringLiteral("重复");
    case TImportRowState::AlreadyImported:
        return QStringLiteral("已导入");
    }
    return {};
}

TImportPreviewModel::TImportPreviewModel(TImportKind kind, QObject *parent)
    : QAbstractTableModel(parent), m_kind(kind)
{
    m_titles = {QStringLiteral("状态"), QStringLiteral("说明"), QStringLiteral("文件"),
                QStringLiteral("工作表"), QStringLiteral("行号")};
    for (const TImportField &f : importFields(kind))
        m_titles.append(f.title);
}

void TImportPreviewModel::setRows(std::vector<TPreviewRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Counts cover all rows whatever the filter, and must start from zero or they would add to
    // those of the previous set. Rows that are ready, ready and error give 2 for ready and 1 for
    // error.
    m_counts = {};
    for (const TPreviewRow &r : m_rows)
        ++m_counts[size_t(r.row.state)];
    refilter();
    endResetModel();
}

void TImportPreviewModel::setStateFilter(std::optional<TImportRowState> state)
{
    beginResetModel();
    m_filter = state;
    refilter();
    endResetModel();
}

// Must run between beginResetModel and endResetModel, since it changes the row count. Without a
// filter every index is listed, and the original order is kept either way.
void TImportPreviewModel::refilter()
{
    m_shown.clear();
    m_shown.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!m_filter || m_rows[i].row.state == *m_filter)
            m_shown.push_back(int(i));
}

int TImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int TImportPreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

// Here place is a position among the shown rows, not an index into m_rows.
QString TImportPreviewModel::cellText(int place, int column) const
{
    const TPreviewRow &r = shownRow(place);
    switch (column) {
    case 0:
        return importStateText(r.row.state);
    case 1:
        return r.row.reason;
    case 2:
        return r.fileName;
    case 3:
        return r.row.sheet;
    case 4:
        return QString::number(r.row.line);
    default:
        // Column 7 reads cells[2]. A row with fewer cells than there are fields gives empty text
        // for the rest.
        return column - FixedColumns < r.cells.size() ? r.cells[column - FixedColumns] : QString();
    }
}

QVariant TImportPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cellText(index.row(), index.column());
    if (role == Qt::ForegroundRole && index.column() <= 1) {
        switch (shownRow(index.row()).row.state) {
        case TImportRowState::Error:
            return QBrush(QColor(192, 0, 0));
        case TImportRowState::Duplicate:
        case TImportRowState::AlreadyImported:
            return QBrush(QColor(128, 96, 0));
        case TImportRowState::Ready:
            return QBrush(QColor(0, 128, 0));
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 4)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Numbers the shown rows from 1, so it changes with the filter and differs from the source
    // line in column 4.
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < m_titles.size() ? m_titles[section] : QVariant();
}

Result<void> TImportPreviewModel::exportXlsx(const QString &fileName) const
{
    const auto fail = [&](const QString &why) { return Result<void>::failure(why); };
    // The extra 1 is the title row, which counts towards the sheet's limit.
    if (qint64(m_shown.size()) + 1 > LXW_ROW_MAX)
        return fail(QStringLiteral("行数超过 Excel 工作表的限制，未导出"));
    Workbook workbook;
    workbook.book = workbook_new(QFile::encodeName(fileName).constData());
    if (!workbook.book)
        return fail(QStringLiteral("无法创建文件 %1").arg(QDir::toNativeSeparators(fileName)));
    lxw_worksheet *ws = workbook_add_worksheet(workbook.book, "导入预览");
    lxw_format *header = workbook_add_format(workbook.book);
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    if (!ws || !header)
        return fail(QStringLiteral("无法创建工作表"));
    QString failure;
    const auto written = [&](lxw_error result) {
        if (result == LXW_NO_ERROR)
            return true;
        failure = QStringLiteral("无法写入工作表：%1").arg(QString::fromUtf8(lxw_strerror(result)));
        return false;
    };
    for (int c = 0; c < m_titles.size(); ++c)
        if (!written(worksheet_write_string(ws, 0, lxw_col_t(c), m_titles[c].toUtf8().constData(),
                                            header)))
            return fail(failure);
    for (int r = 0; r < int(m_shown.size()); ++r) {
        for (int c = 0; c < m_titles.size(); ++c) {
            const QString text = cellText(r, c);
            if (text.isEmpty())
                continue;
            // The line goes in as a number so that Excel sorts it numerically. Other texts are cut
            // to 32767 characters, the most a cell holds, because libxlsxwriter rejects longer
            // strings and that would fail the whole export.
            const lxw_error e
                = c == 4 ? worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c),
                                                  shownRow(r).row.line, nullptr)
                         : worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c),
                                                  text.left(32767).toUtf8().constData(), nullptr);
            if (!written(e))
                return fail(failure);
        }
    }
    // Row 0 holds the titles, so the last data row equals the number shown: 10 rows occupy 1 to
    // 10.
    if (!written(worksheet_autofilter(ws, 0, 0, lxw_row_t(m_shown.size()),
                                      lxw_col_t(m_titles.size() - 1))))
        return fail(failure);
    // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
    // result is checked. Otherwise the destructor would free it a second time.
    const lxw_error result = workbook_close(workbook.book);
    workbook.book = nullptr;
    if (result != LXW_NO_ERROR)
        return fail(
            QStringLiteral("无法写入文件 %1：%2")
                .arg(QDir::toNativeSeparators(fileName), QString::fromUtf8(lxw_strerror(result))));
    // The file is written by workbook_close, so its access can be narrowed to the owner only now.
    if (!QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner))
        return fail(
            QStringLiteral("无法设置文件 %1 的权限").arg(QDir::toNativeSeparators(fileName)));
    return success();
}
