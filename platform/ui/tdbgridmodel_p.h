// The grid's item model and cell delegate (inside of TDBGridEh; included by its files only).
#pragma once

#include "tdbgrideh.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>

// The one model of the grid: rows are the data set's records in its order, columns the grid's
// declared columns. Cell painting does not go through data(); it is here for item-model users.

class TDBGridEhModel : public QAbstractTableModel
{
public:
    explicit TDBGridEhModel(TDBGridEh *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_grid->ColumnCount();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const TColumnEh *column = m_grid->Column(index.column());
        const int recNo = index.row() + 1;
        const TADODataSet *ds = m_grid->DataSet();
        if (!column || !ds || recNo > ds->recordCount())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            if (column->Checkboxes())
                return {};
            return column->DisplayText(recNo);
        case Qt::CheckStateRole:
            if (!column->Checkboxes())
                return {};
            return int(column->CheckState(recNo));
        case Qt::TextAlignmentRole:
            return int(column->Alignment() | Qt::AlignVCenter);
        case Qt::ToolTipRole: {
            // A text cut in its cell shows whole in the tool tip.
            if (column->Checkboxes())
                return {};
            const QString text = column->DisplayText(recNo);
            const int room = m_grid->columnWidth(index.column()) - 5;
            if (text.isEmpty() || column->WordWrap()
                || m_grid->fontMetrics().horizontalAdvance(text) <= room)
                return {};
            return text;
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        const TColumnEh *column = m_grid->Column(section);
        if (!column)
            return {};
        if (role == Qt::DisplayRole)
            return column->TitleCaption();
        if (role == Qt::TextAlignmentRole)
            return int(column->TitleAlignment() | Qt::AlignVCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    void resetRows(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    /** The rows are the same records in another order. No persistent index is kept across
        it: the grid puts its cursor back by record number. */
    void reorderRows()
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endResetModel;

private:
    TDBGridEh *m_grid;
    int m_rows = 0;
};

class TDBGridCellDelegate : public QAbstractItemDelegate
{
public:
    TDBGridCellDelegate(TDBGridEh *grid, QObject *parent)
        : QAbstractItemDelegate(parent), m_grid(grid)
    {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        m_grid->paintCell(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const TColumnEh *column = m_grid->Column(index.column());
        return QSize(column ? column->Width() : 0, m_grid->RowHeight());
    }

private:
    TDBGridEh *m_grid;
};
