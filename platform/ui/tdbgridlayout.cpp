/*
 * Applies the user's changes to the column order, widths and visibility, and turns that state into
 * JSON and back. The order of m_columns is the order on screen, so a dragged title is first put
 * back in the header and then the column itself is moved. A saved or default layout sets widths
 * and visibility on the columns first and then goes through reorderColumns, which lays the grid
 * out anew. Dragging, the menu, fitting and restoring emit columnLayoutChanged, while
 * SetColumnLayout does not emit it itself.
 */
#include "tdbgrideh.h"

#include "platform/core/dataset.h"
#include "tcolumneh_p.h"
#include "tdbgridfrozenview_p.h"
#include "tdbgridmodel_p.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

#include <algorithm>

// The user's column layout: dragging columns, showing and hiding them from the titles' pop-up
// menu, fitting a column to its texts, and the layout as text for the user's workspace.

namespace {

// In pixels. It caps a fitted column and also lets sizeHintForColumn stop measuring early.
constexpr int kWidestFit = 600;
// A saved width above this makes SetColumnLayout refuse the whole layout.
constexpr int kWidestSaved = 4000;

} // namespace

void TDBGridEh::setUserLayout(bool on)
{
    m_userLayout = on;
    horizontalHeader()->setSectionsMovable(on);
}

int TDBGridEh::frozenEnd() const
{
    // The result is one past the last frozen column, or 0 when none is frozen. With columns 0 and
    // 2 frozen it is 3, so column 1 between them counts as part of the frozen range too.
    int end = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (isFrozenColumn(i))
            end = i + 1;
    }
    return end;
}

void TDBGridEh::titleSectionMoved(int logical, int oldVisual, int newVisual)
{
    // Section moves made while the grid lays itself out are not the user's drags.
    if (m_layingOut)
        return;
    // The titles keep the columns' own order on screen; the column itself moves, so the frozen
    // view, the printing and the copies see the order the user chose.
    {
        // Moving the section back makes the header emit sectionMoved again; blocked, this second
        // move is not reported as another drag.
        const QSignalBlocker blocker(horizontalHeader());
        horizontalHeader()->moveSection(newVisual, oldVisual);
    }
    const int frozen = frozenEnd();
    if (logical < frozen)
        return; // the frozen columns stay where they are
    // A drop inside the frozen range lands just after it. With two frozen columns, column 4
    // dropped at 0 goes to 2, while column 2 dropped at 0 stays where it is and nothing is
    // emitted.
    const int to = std::max(newVisual, frozen);
    if (to == logical)
        return;
    moveColumn(logical, to);
    emit columnLayoutChanged();
}

void TDBGridEh::setColumnShown(TColumnEh *column, bool shown)
{
    if (!column || column->m_visible == shown)
        return;
    if (!shown) {
        // The column to hide is still counted here, so a count of 1 means it is the last one
        // shown.
        const int visible = int(std::count_if(m_columns.begin(), m_columns.end(),
                                              [](const auto &c) { return c->m_visible; }));
        if (visible <= 1)
            return;
    }
    column->m_visible = shown;
    columnChanged(column, VisibleChange);
    emit columnLayoutChanged();
}

void TDBGridEh::showTitleMenu(QWidget *from, const QPoint &pos)
{
    if (!m_userLayout) {
        showPopup(from, pos);
        return;
    }
    auto *menu = findChild<QMenu *>(QStringLiteral("TitleMenu"), Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("TitleMenu"));
    }
    // The menu object is reused, but its items are built again each time, because titles, order
    // and visibility may have changed. Clearing deletes the old actions and their connections with
    // them.
    menu->clear();
    int visible = 0;
    // Every shown column counts, also those that get no menu item below.
    for (const auto &column : m_columns)
        visible += column->m_visible ? 1 : 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        TColumnEh *column = Column(i);
        if (column->Checkboxes() || column->TitleCaption().isEmpty())
            continue;
        QAction *item = menu->addAction(column->TitleCaption());
        item->setCheckable(true);
        item->setChecked(column->m_visible);
        // The frozen columns stay, and the last column shown cannot go.
        item->setEnabled(!isFrozenColumn(i) && !(column->m_visible && visible <= 1));
        connect(item, &QAction::triggered, this,
                [this, column](bool checked) { setColumnShown(column, checked); });
    }
    menu->addSeparator();
    QAction *restore = menu->addAction(QStringLiteral("恢复默认列"));
    connect(restore, &QAction::triggered, this, [this] { RestoreDefaultLayout(); });
    menu->popup(from->mapToGlobal(pos));
}

QString TDBGridEh::ColumnLayout() const
{
    QJsonArray columns;
    for (const auto &column : m_columns) {
        // SetColumnLayout finds columns by field name, so one without a field could not be matched
        // again. The order of the array is the saved column order.
        if (column->FieldName().isEmpty())
            continue;
        columns.append(QJsonObject{{QStringLiteral("field"), column->FieldName()},
                                   {QStringLiteral("width"), column->m_width},
                                   {QStringLiteral("visible"), column->m_visible}});
    }
    return QString::fromUtf8(QJsonDocument(columns).toJson(QJsonDocument::Compact));
}

bool TDBGridEh::SetColumnLayout(const QString &layout)
{
    struct Saved
    {
        QString field;
        int width;
        bool visible;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(layout.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    std::vector<Saved> saved;
    for (const QJsonValue &value : document.array()) {
        // A value that is not an object becomes an empty one and fails the checks below. All
        // entries are checked before any column is touched, so returning false leaves the grid as
        // it was.
        const QJsonObject object = value.toObject();
        const QJsonValue field = object.value(QStringLiteral("field"));
        const QJsonValue width = object.value(QStringLiteral("width"));
        const QJsonValue visible = object.value(QStringLiteral("visible"));
        if (!field.isString() || !width.isDouble() || !visible.isBool() || width.toDouble() < 0
            || width.toDouble() > kWidestSaved)
            return false;
        saved.push_back({field.toString(), width.toInt(), visible.toBool()});
    }
    const auto savedIndex = [&saved](const TColumnEh *column) {
        // The first entry with the field's name wins and a later duplicate has no effect; -1 means
        // the layout does not mention the column.
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i].field.compare(column->FieldName(), Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    };
    // Nothing is applied that would hide every column.
    int visible = 0;
    // Counts what would be shown afterwards; a column the layout does not mention counts as it is
    // now.
    for (const auto &column : m_columns) {
        const int at = savedIndex(column.get());
        visible += (at < 0 ? column->m_visible : saved[size_t(at)].visible) ? 1 : 0;
    }
    if (visible == 0 && !m_columns.empty())
        return false;
    const int frozen = frozenEnd();
    std::vector<TColumnEh *> order;
    std::vector<size_t> places;
    std::vector<TColumnEh *> placed;
    for (int i = 0; i < ColumnCount(); ++i) {
        TColumnEh *column = Column(i);
        order.push_back(column);
        const int at = savedIndex(column);
        if (at < 0)
            continue;
        column->m_width = saved[size_t(at)].width;
        // Frozen columns take the saved width but keep their visibility and place.
        if (!isFrozenColumn(i))
            column->m_visible = saved[size_t(at)].visible;
        if (i >= frozen) {
            places.push_back(size_t(i));
            placed.push_back(column);
        }
    }
    // The saved columns take the places they hold now, in the saved order; the others stay.
    std::stable_sort(placed.begin(), placed.end(), [&](const TColumnEh *a, const TColumnEh *b) {
        return savedIndex(a) < savedIndex(b);
    });
    // With columns A, B, C, D, none frozen, and a layout of D, B, the places are 1 and 3 and the
    // result is A, D, C, B.
    for (size_t k = 0; k < places.size(); ++k)
        order[places[k]] = placed[k];
    // Called even when the order is unchanged, because it also applies the new widths and
    // visibility.
    reorderColumns(std::move(order));
    return true;
}

void TDBGridEh::RestoreDefaultLayout()
{
    for (const auto &column : m_columns) {
        column->m_width = column->m_defaultWidth;
        column->m_visible = column->m_defaultVisible;
    }
    reorderColumns(m_declaredOrder);
    emit columnLayoutChanged();
}

void TDBGridEh::reorderColumns(std::vector<TColumnEh *> order)
{
    // The order must name each column of the grid exactly once.
    if (order.size() != m_columns.size())
        return;
    bool same = true;
    for (size_t i = 0; i < order.size(); ++i)
        same = same && order[i] == m_columns[i].get();
    // Without a change of order no model reset is needed, so the view keeps its current cell.
    if (same) {
        applyColumnLayout();
        Invalidate();
        return;
    }
    const int selected = SelectedIndex();
    // The column is remembered by pointer, since its index may differ after the reordering.
    TColumnEh *selectedColumn = Column(selected);
    std::vector<std::unique_ptr<TColumnEh>> columns;
    columns.reserve(m_columns.size());
    for (TColumnEh *column : order) {
        const auto it = std::find_if(m_columns.begin(), m_columns.end(),
                                     [column](const auto &c) { return c.get() == column; });
        if (it == m_columns.end())
            return;
        columns.push_back(std::move(*it));
        m_columns.erase(it);
    }
    m_model->beginResetModel();
    m_columns = std::move(columns);
    m_model->endResetModel();
    applyColumnLayout();
    // The reset drops the view's current cell, so it is set again from the data set's record and
    // then from the remembered column.
    dataSetCurrentChanged(m_dataSet ? m_dataSet->recNo() : 0);
    if (selectedColumn)
        setSelectedIndex(IndexOfColumn(selectedColumn));
}

int TDBGridEh::sizeHintForColumn(int columnIndex) const
{
    const TColumnEh *column = Column(columnIndex);
    // A check-box column has no text to measure and keeps its width; -1 is Qt's answer for no
    // hint.
    if (!column || column->Checkboxes())
        return column ? column->m_width : -1;
    // What the user asked for by a double click: every record's text is measured once per
    // distinct text.
    const QFontMetrics metrics(font());
    int widest = 0;
    QHash<QString, int> measured;
    const TADODataSet *ds = m_dataSet;
    const int rows = ds && ds->active() ? ds->recordCount() : 0;
    for (int recNo = 1; recNo <= rows && widest < kWidestFit; ++recNo) {
        const QString text = column->DisplayText(recNo);
        auto it = measured.constFind(text);
        if (it == measured.cend())
            it = measured.insert(text, metrics.horizontalAdvance(text));
        // The title is not measured here: resizeColumnToContents takes the larger of this hint and
        // the header's own. A widest text of 100 pixels gives 106.
        widest = std::max(widest, it.value());
    }
    // The cell's margins of 2 pixels and its grid line.
    return std::min(kWidestFit, widest + 6);
}

void TDBGridEh::FitColumnToContents(int column)
{
    // Widths the grid fits automatically are not set by hand.
    if (!Column(column) || m_autoFitColWidths)
        return;
    resizeColumnToContents(column);
    m_widthDragged = false;
    emit columnLayoutChanged();
}
