#pragma once

#include "import/core/importrows.h"
#include "platform/core/result.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

/** One row of the preview: the judged row, where it came from and its cells as the file has
    them, one per field of the kind. */
struct TPreviewRow
{
    TImportRow row;
    int part = -1; // the file's sheet it came from, as the dialog counts them
    QString fileName;
    QStringList cells;
};

/** The state's word in the preview ("可导入", "错误", "重复", "已导入"). */
QString importStateText(TImportRowState state);

/**
 * The preview grid's rows: state, reason, file, sheet, line, then the file's cells of each
 * field of the kind. A filter shows the rows of one state only; the rows stay in file order.
 */
class TImportPreviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TImportPreviewModel(TImportKind kind, QObject *parent = nullptr);

    void setRows(std::vector<TPreviewRow> rows);
    const std::vector<TPreviewRow> &rows() const { return m_rows; }
    /** Shows only the rows of a state; none shows every row. */
    void setStateFilter(std::optional<TImportRowState> state);
    std::optional<TImportRowState> stateFilter() const { return m_filter; }
    /** The row shown at a place of the grid. */
    const TPreviewRow &shownRow(int place) const { return m_rows[size_t(m_shown[size_t(place)])]; }
    int shownCount() const { return int(m_shown.size()); }
    /** How many rows of each state (by TImportRowState) there are, filtered or not. */
    int count(TImportRowState state) const { return m_counts[size_t(state)]; }

    /** Writes the rows shown, with the grid's titles, to an .xlsx file. */
    Result<void> exportXlsx(const QString &fileName) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /** The text of a cell of the grid, as shown and exported. */
    QString cellText(int place, int column) const;

private:
    void refilter();

    TImportKind m_kind;
    QStringList m_titles;
    std::vector<TPreviewRow> m_rows;
    std::vector<int> m_shown;
    std::optional<TImportRowState> m_filter;
    std::array<int, 4> m_counts{};
};
