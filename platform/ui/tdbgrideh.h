#pragma once

#include "platform/core/dataset.h"
#include "platform/core/lookuplist.h"
#include "pzui_export.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMimeData;
class QPainter;
class TDBGridEh;
class TDBGridEhModel;
class TDBGridFrozenView;
class TDBGridTitle;
class TDBGridIndicator;

/** Sort marker shown in a column title. */
enum class TSortMarker { smNone, smUp, smDown };

/**
 * One declared column of a TDBGridEh: the field it shows, its title, width and presentation.
 * Owned by its grid; every change shows at once. Widths are pixels on screen.
 */
class PZUI_EXPORT TColumnEh
{
public:
    ~TColumnEh();
    TColumnEh(const TColumnEh &) = delete;
    TColumnEh &operator=(const TColumnEh &) = delete;

    TDBGridEh *Grid() const { return m_grid; }

    /** Name of the record field shown; matched against the data set ignoring case. */
    QString FieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    /** A second field whose value, where a record has one that reads otherwise, shows after
        the column's own: "1.000007919 → 1.2345" (a pending change beside the value in force).
        Empty (the default) for none. */
    QString NextFieldName() const { return m_nextFieldName; }
    void setNextFieldName(const QString &name);
    /** Whether record `recNo` shows a value of the second field. */
    bool ShowsNextValue(int recNo) const;
    QString TitleCaption() const { return m_titleCaption; }
    void setTitleCaption(const QString &caption);
    Qt::Alignment TitleAlignment() const { return m_titleAlignment; }
    void setTitleAlignment(Qt::Alignment alignment);
    TSortMarker SortMarker() const { return m_sortMarker; }
    void setSortMarker(TSortMarker marker);
    int Width() const { return m_width; }
    void setWidth(int pixels);
    /** Horizontal alignment of the cell text. */
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    /** The column shows a check box instead of text. */
    bool Checkboxes() const { return m_checkboxes; }
    void setCheckboxes(bool on);
    /** The column takes part in fitting the columns to the grid's width. */
    bool AutoFitColWidth() const { return m_autoFit; }
    void setAutoFitColWidth(bool on);
    bool Visible() const { return m_visible; }
    void setVisible(bool on);
    /** Position in the grid's column list (0-based). */
    int Index() const;
    void setIndex(int index);

    /** Lookup list: a field value equal to KeyList()[i] shows PickList()[i]. */
    const QStringList &KeyList() const { return m_lookup.keys(); }
    void setKeyList(const QStringList &keys);
    const QStringList &PickList() const { return m_lookup.texts(); }
    void setPickList(const QStringList &texts);
    bool hasLookup() const { return !m_lookup.isEmpty(); }
    /** The lookup list itself, as the list's find judges the column by it. */
    const TLookupList &Lookup() const { return m_lookup; }

    /** Tick state of a check-box cell; when unassigned the field's value decides. */
    std::function<Qt::CheckState(int recNo)> OnGetCellCheckState;

    /** The data set field shown, -1 when the data set has none of that name. */
    int field() const;
    /** The text shown for record `recNo` (1-based): the pick-list text for a lookup column,
        otherwise the field's display text; a value missing from the key list shows nothing. */
    QString DisplayText(int recNo) const;
    /** The field's own text for the record (the stored code of a lookup column); empty when
        the column has no field. */
    QString FieldText(int recNo) const;
    Qt::CheckState CheckState(int recNo) const;

private:
    friend class TDBGridEh;
    explicit TColumnEh(TDBGridEh *grid);
    void changed(int what);
    template <typename T>
    void assign(T &member, const T &value, int what);

    TDBGridEh *m_grid;
    QString m_fieldName;
    QString m_titleCaption;
    Qt::Alignment m_titleAlignment = Qt::AlignLeft;
    TSortMarker m_sortMarker = TSortMarker::smNone;
    int m_width = 64;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_wordWrap = false;
    bool m_checkboxes = false;
    bool m_autoFit = false;
    bool m_visible = true;
    // What code declared, for "恢复默认列": the user's widths and hiding leave these alone.
    int m_defaultWidth = 64;
    bool m_defaultVisible = true;
    TLookupList m_lookup;
    mutable int m_field = -1;
    mutable quint64 m_fieldStamp = ~quint64(0);
    QString m_nextFieldName;
    mutable int m_nextField = -1;
    mutable quint64 m_nextFieldStamp = ~quint64(0);
    int nextField() const;
    QString valueText(int field, int recNo) const;
};

/** Colours and font of one cell, as the grid would draw it; handlers may change them. */
struct TGridCellParams
{
    QColor Background;
    QColor FontColor;
    QFont Font;
    /** The cell is in the current row (the grid highlights the whole row). */
    bool Selected = false;
};

/** What lies under a point of the grid. */
struct TGridHit
{
    enum Area { Outside, Title, Indicator, Cell };
    Area area = Outside;
    /** Index into the column list; -1 over the indicator, the corner or outside. */
    int column = -1;
    /** Record number of the row (1-based); 0 on the title row or outside. */
    int recNo = 0;
};

/**
 * The data grid: a read-only table over one data set (through a TDataSource) with declared
 * columns, an indicator column, frozen columns, title buttons with sort markers, check-box
 * cells, lookup lists and cell-drawing hooks. The grid follows the data set's current record
 * and moves it when the user clicks or keys; the current row is outlined and the current cell
 * framed. Row height is fixed; column widths come from the columns, never from the rows, except
 * when the user double-clicks a title's edge (the column widens to its texts). A text cut in
 * its cell shows whole in the cell's tool tip. "复制选中行" (the pop-up menu's last item,
 * Ctrl+Alt+C) copies rows as the grid shows them. With UserLayout on, the user drags columns
 * (the frozen ones stay first) and shows or hides them from the titles' pop-up menu.
 */
class PZUI_EXPORT TDBGridEh : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget *parent = nullptr);
    ~TDBGridEh() override;

    // --- data ---
    TDataSource *DataSource() const { return m_dataSource; }
    /** Shows the data set of a data source (not owned) and follows its changes. */
    void setDataSource(TDataSource *source);
    TADODataSet *DataSet() const { return m_dataSet; }

    // --- columns ---
    int ColumnCount() const { return int(m_columns.size()); }
    TColumnEh *Column(int index) const;
    /** Appends a new column and returns it. */
    TColumnEh *AddColumn();
    /** Removes and frees a column of this grid. */
    void RemoveColumn(TColumnEh *column);
    void ClearColumns();
    /** Moves the column at `from` to position `to`, shifting the others. */
    void MoveColumn(int from, int to);
    int IndexOfColumn(const TColumnEh *column) const;
    /** Index of the column holding the cell cursor, -1 when none. */
    int SelectedIndex() const;
    void setSelectedIndex(int column);
    TColumnEh *SelectedColumn() const { return Column(SelectedIndex()); }

    // --- layout ---
    /** Number of leading visible columns that stay in place when scrolling sideways. */
    int FrozenCols() const { return m_frozenCols; }
    void setFrozenCols(int count);
    int RowHeight() const { return m_rowHeight; }
    void setRowHeight(int pixels);
    bool ColLines() const { return m_colLines; }
    void setColLines(bool on);
    bool RowLines() const { return m_rowLines; }
    void setRowLines(bool on);
    /** Flat cells: one pixel less vertical text margin. */
    bool Flat() const { return m_flat; }
    void setFlat(bool on);
    /** Column titles act as buttons raising OnTitleBtnClick. */
    bool TitleButtons() const { return m_titleButtons; }
    void setTitleButtons(bool on);
    /** Columns marked AutoFitColWidth stretch so the visible columns fill the grid's width. */
    bool AutoFitColWidths() const { return m_autoFitColWidths; }
    void setAutoFitColWidths(bool on);
    /** The grid draws the cells' texts and check boxes itself; off, it only fills their
        background and leaves the rest to OnDrawColumnCell. */
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void setDefaultDrawing(bool on);
    /** Menu shown on a right click in the grid (not owned). */
    QMenu *PopupMenu() const { return m_popupMenu; }
    void setPopupMenu(QMenu *menu);

    // --- geometry and hit testing (grid coordinates: this widget's own) ---
    TGridHit HitTest(const QPoint &gridPos) const;
    /** Rectangle of a data cell in grid coordinates (a frozen column's as the overlay shows it);
        empty when the cell is not shown. */
    QRect CellRect(int column, int recNo) const;
    QRect TitleRect(int column) const;
    QRect IndicatorRect(int recNo) const;
    /** Where the last mouse press or double-click happened, in grid coordinates. */
    QPoint LastMousePos() const { return m_lastMousePos; }
    /** The overlay view showing the frozen columns (hidden while FrozenCols is 0). */
    QTableView *FrozenView() const;

    /** The 13 x 13 check box centred in a cell (smaller cells give their own extent). */
    static QRect CheckBoxRect(const QRect &cell);
    /** Draws a check box in a cell with the style of `widget`. */
    static void DrawCheckBox(QPainter *painter, const QRect &cell, Qt::CheckState state,
                             bool enabled, const QWidget *widget);
    /** Draws `text` in a text cell with the painter's font and pen: inside margins of 2 pixels
        (1 vertically on a flat grid), aligned as the column says; with WordWrap wrapped at
        words from the top, otherwise on one line, centred vertically and, when wider than
        the cell, ended with "…" rather than cut through a character. */
    static void DrawCellText(QPainter *painter, const QRect &cell, const TColumnEh *column,
                             const QString &text, bool flat);

    /** The colour of the current row's outline and the current cell's frame. */
    static QColor CursorColor();

    /** Repaints every cell (after the selection or colours changed). */
    void Invalidate();

    // --- copying rows ---
    /** The records "复制选中行" copies: those ticked in the tick column (a check-box column whose
        ticks OnGetCellCheckState gives), else the current record; empty without records. */
    QList<int> RowsToCopy() const;
    /** The records as the grid shows them, titles first, in the columns' order on screen
        (check-box columns left out): tab-separated text, and an HTML table whose left-aligned
        cells are marked as text so a spreadsheet keeps codes as written. */
    QMimeData *RowsMimeData(const QList<int> &recNos) const;
    /** Puts RowsToCopy on the clipboard. */
    void CopyRows();
    /** The action "复制选中行" (Ctrl+Alt+C), last in the pop-up menu. */
    QAction *CopyRowsAction() const { return m_copyRowsAction; }

    // --- the user's column layout ---
    /** Whether the user may drag columns and show or hide them from the titles' pop-up menu
        (its last item, "恢复默认列", restores the declared layout); off by default. */
    bool UserLayout() const { return m_userLayout; }
    void setUserLayout(bool on);
    /** Returns the columns' fields, widths and visibility in their order, as JSON text. */
    QString ColumnLayout() const;
    /** Applies a text of ColumnLayout to the columns of the same fields (others stay as they
        are): widths, visibility and order; the frozen columns stay first. False, and nothing
        changed, when the text is not such a layout. */
    bool SetColumnLayout(const QString &layout);
    /** Gives every column the width, visibility and place code declared for it. */
    void RestoreDefaultLayout();
    /** Widens or narrows a column to its title and the texts of its records (as a double click
        on the title's edge does); at most 600 pixels. */
    void FitColumnToContents(int column);

    // --- events ---
    /** Colours of each data cell before it is drawn. */
    std::function<void(TDBGridEh *Sender, TColumnEh *Column, int recNo, TGridCellParams &Params)>
        OnGetCellParams;
    /** Runs after the grid has drawn a data cell; `Rect` excludes the grid lines. */
    std::function<void(TDBGridEh *Sender, QPainter *Canvas, const QRect &Rect, TColumnEh *Column,
                       int recNo, const TGridCellParams &Params)>
        OnDrawColumnCell;
    /** A column title was clicked. */
    std::function<void(TDBGridEh *Sender, TColumnEh *Column)> OnTitleClick;
    /** A title button was clicked (only while TitleButtons is on). */
    std::function<void(TDBGridEh *Sender, int ACol, TColumnEh *Column)> OnTitleBtnClick;
    /** A mouse button went down anywhere in the grid, after the grid moved its cursor. */
    std::function<void(TDBGridEh *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                       int X, int Y)>
        OnMouseDown;
    std::function<void(TDBGridEh *Sender)> OnDblClick;
    /** A key went down; setting Key to 0 keeps the grid from handling it. */
    std::function<void(TDBGridEh *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

signals:
    /** The user changed the columns' layout (a width, the order, what is shown, or restored
        the declared one). */
    void columnLayoutChanged();

protected:
    int sizeHintForColumn(int column) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void resizeEvent(QResizeEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

private:
    friend class TColumnEh;
    friend class TDBGridEhModel;
    friend class TDBGridCellDelegate;
    friend class TDBGridFrozenView;
    friend class TDBGridTitle;
    friend class TDBGridIndicator;

    void bindDataSet(TADODataSet *ds);
    void dataSetReset();
    void dataSetOrderChanged();
    void dataSetCurrentChanged(int recNo);
    void viewCurrentChanged(const QModelIndex &current);
    void columnChanged(TColumnEh *column, int what);
    void applyColumnLayout();
    void updateFrozenView();
    int frozenWidth() const;
    bool isFrozenColumn(int column) const;
    int firstScrollableColumn() const;
    void fitColumnWidths();
    void titleSectionClicked(int section);
    void titleSectionResized(int section, int newSize);
    void pressed(QMouseEvent *event, QWidget *from);
    void doubleClicked(QMouseEvent *event, QWidget *from);
    void setCurrentRecord(int recNo);
    void showPopup(QWidget *from, const QPoint &pos);
    void appendRowItems(QMenu *menu);
    void moveColumn(int from, int to);
    void reorderColumns(std::vector<TColumnEh *> order);
    int frozenEnd() const;
    void titleReleased();
    void showTitleMenu(QWidget *from, const QPoint &pos);
    void titleSectionMoved(int logical, int oldVisual, int newVisual);
    void setColumnShown(TColumnEh *column, bool shown);
    void drawCursor(QPainter *painter, const QRect &cell, bool currentCell) const;
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index);
    quint64 dataStamp() const;

    std::vector<std::unique_ptr<TColumnEh>> m_columns;
    // The columns in the order code declared them (for "恢复默认列").
    std::vector<TColumnEh *> m_declaredOrder;
    QAction *m_copyRowsAction = nullptr;
    QAction *m_rowItemsSeparator = nullptr;
    bool m_userLayout = false;
    bool m_widthDragged = false;
    TDBGridEhModel *m_model = nullptr;
    TDBGridFrozenView *m_frozen = nullptr;
    QPointer<TDataSource> m_dataSource;
    QPointer<TADODataSet> m_dataSet;
    QList<QMetaObject::Connection> m_dataSetConnections;
    QPointer<QMenu> m_popupMenu;
    int m_frozenCols = 0;
    int m_rowHeight = 18;
    bool m_colLines = true;
    bool m_rowLines = true;
    bool m_flat = false;
    bool m_titleButtons = false;
    bool m_autoFitColWidths = false;
    bool m_defaultDrawing = true;
    bool m_syncing = false;
    bool m_layingOut = false;
    QPoint m_lastMousePos;
    quint64 m_resetCount = 0;
};
