#pragma once

#include "platform/ui/tdbgrideh.h"
#include "taction.h"
#include "timagelist.h"

#include "framework/core/tlistframecore.h"
#include "platform/core/lifetime.h"

#include <QFrame>

class QLabel;
class TpzFindDialog;

/**
 * The reusable list view: a read-only grid over one data set with its actions, pop-up menu and
 * icons. Business frames derive from it, name the key field (LookField), declare the columns
 * (FindColumn, ApplyColumnSpec) and plug in the events (OnRefresh, OnAddNode, OnEditNode, ...);
 * the frame turns tool-bar buttons, menu items, shortcuts and double-clicks into those events,
 * reloads and puts the cursor back. Multi-select mode, verification columns, sorting by title,
 * row colours, copying a cell and finding are built in. The components carry their designer
 * names as objectName.
 */
class TBaseListFrame : public QFrame, public TListFrameCore
{
    Q_OBJECT
    Q_PROPERTY(QString LookField READ LookField WRITE SetLookField)
    Q_PROPERTY(bool SortEnabled READ SortEnabled WRITE SetSortEnabled)
    Q_PROPERTY(bool FindEnabled READ FindEnabled WRITE SetFindEnabled)
    Q_PROPERTY(bool ColVisibility READ ColVisibility WRITE SetColVisibility)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE ApplyMultiSelect)
    Q_PROPERTY(bool MultiSelectEx READ MultiSelectEx WRITE SetMultiSelectEx)
    Q_PROPERTY(bool VerifyEnabled READ VerifyEnabled WRITE ApplyVerifyEnabled)
    Q_PROPERTY(TVerifyModes VerifyModes READ VerifyModes WRITE ApplyVerifyModes)

public:
    explicit TBaseListFrame(QWidget *parent = nullptr);
    ~TBaseListFrame() override;

    // --- components (owned by the frame) ---
    TDBGridEh *DBGridEh1 = nullptr;
    TDataSource *dsData = nullptr;
    TImageList *ImageList = nullptr;
    TActionList *ActionList1 = nullptr;
    TAction *acAdd = nullptr;
    TAction *acOpen = nullptr;
    TAction *acEdit = nullptr;
    TAction *acDel = nullptr;
    TAction *acUndo = nullptr;
    TAction *acVerify = nullptr;
    TAction *acUnVerify = nullptr;
    TAction *acRefresh = nullptr;
    TAction *acFind = nullptr;
    TAction *acClose = nullptr;
    /** "导入": hidden until SetImportHandler gives the frame an import. */
    TAction *acImport = nullptr;
    TPopupMenu *PopupMenu1 = nullptr;
    TMenuItem *NacOpen = nullptr;
    TMenuItem *NacVerify = nullptr;
    TMenuItem *NacUnVerify = nullptr;
    TMenuItem *Nac_Sep1 = nullptr;
    TMenuItem *NacAdd = nullptr;
    TMenuItem *NacEdit = nullptr;
    TMenuItem *NacDel = nullptr;
    TMenuItem *NacUndo = nullptr;
    TMenuItem *Nac_Sep2 = nullptr;
    TMenuItem *NacRefresh = nullptr;
    TMenuItem *NacFind = nullptr;
    TMenuItem *NacImport = nullptr;
    /** "历史" of the current record, made by AddHistoryAction (nullptr before). */
    TAction *acHistory = nullptr;
    TMenuItem *NacHistory = nullptr;

    /** Makes "历史" (acHistory, and NacHistory in the pop-up menu after NacUndo), enabled while
        the list has a current record, running `show` on that record's key. */
    TAction *AddHistoryAction(std::function<void(const Variant &NodeID)> show);

    // --- columns ---
    /** The first column showing `fieldName` (ignoring case); appended (title centred) when
        there is none and `create` is set, otherwise nullptr. */
    TColumnEh *FindColumn(const QString &fieldName, bool create);
    /** Applies a specification such as "width=100;title=账套编号;align=left"; nothing happens
        for no column or an empty text. */
    void ApplyColumnSpec(TColumnEh *column, const QString &spec);
    /** Fills a column's lookup list from a host dictionary (keys and names). */
    void FillColumnLookup(TColumnEh *column, const QString &dictionary);

    // --- properties ---
    void SetSortEnabled(bool on) override;
    bool FindEnabled() const { return bool(acFind->OnExecute); }
    void SetFindEnabled(bool on);
    bool ColVisibility() const { return m_colVisibility; }
    void SetColVisibility(bool on);

    // --- handlers (their designer names) ---
    void acSelectUpdate(QObject *Sender);
    void acFindUpdate(QObject *Sender);
    void acFindExecute();
    void acCloseExecute();
    /** The find dialog's OnFind: moves to the next match of its text in its scope. */
    void FindNext(TpzFindDialog *Sender);
    void GridListDblClick(TDBGridEh *Sender);
    void GridMouseDown(TDBGridEh *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                       int X, int Y);
    using TListFrameCore::SelectAllClick;
    /** Title click while multi-select is on: the tick column's title ticks or unticks all. */
    void SelectAllClick(TDBGridEh *Sender, TColumnEh *Column);
    /** Title button (sorting on): sorts by the column's field, keeping the current record. */
    void DBGridEh1TitleBtnClick(TDBGridEh *Sender, int ACol, TColumnEh *Column);
    void DBGridEh1GetCellParams(TDBGridEh *Sender, TColumnEh *Column, int recNo,
                                TGridCellParams &Params);
    void DBGridEh1DrawColumnCell(TDBGridEh *Sender, QPainter *Canvas, const QRect &Rect,
                                 TColumnEh *Column, int recNo, const TGridCellParams &Params);
    /** Whether the cell of `column` in record `recNo` shows the warning sign: the "检查"
        column of a record beyond the excess band (l_jcjb 2). */
    bool CheckIconShown(const TColumnEh *column, int recNo) const;
    /** Ctrl+Shift+C copies the cell's shown text, Ctrl+C its field's text. In multi-select
        mode Space ticks or unticks the current record, Shift+Up and Shift+Down tick the rows
        from the anchor to the row moved to, Ctrl+A ticks every record that may be ticked. */
    void DBGridEh1KeyDown(TDBGridEh *Sender, int &Key, Qt::KeyboardModifiers Shift);
    /** Sorts by a field: the sort text follows the title markers (see SortByTitle). */
    void SortGrid(const QString &fieldName);

    /** The import of records from files: "导入" shows and files dropped onto the list are
        taken while the action is enabled. The handler gets the files (none for the action:
        the user chooses them) and answers whether records were added. */
    void SetImportHandler(std::function<bool(const QStringList &files)> handler);
    /** Runs the import over the files when the action is enabled; the list reloads when
        records were added. */
    void ImportFiles(const QStringList &files);

    /** Called first when the list's verification columns switch (ApplyVerifyEnabled): the
        frame's own columns follow the switch it was given (see SetupRecordListFrame). */
    std::function<void(bool on)> OnVerifyColumns;

    /** Runs every action's update handler, as the idle update does, and brings the status
        line up to date. */
    void UpdateActions();

    /** The line under the grid: "共 N 条"; in multi-select mode also "已选 M 条" and, for the
        ticked records, the sum of each column of SumFields the list shows ("金额合计 …"). */
    QLabel *StatusLine = nullptr;
    /** The fields whose ticked values the status line adds up (amounts, quantities, shares). */
    QStringList SumFields() const { return m_sumFields; }
    void SetSumFields(const QStringList &fields) { m_sumFields = fields; }
    /** The text the status line shows now. */
    QString StatusText() const;
    /** Raises the frame above its siblings, gives it the focus and makes its shortcuts win. */
    void BringToFront();

protected:
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void beginWait() override;
    void endWait() override;
    void selectionChanged() override;
    void multiSelectSwitched(bool on) override;
    void verifyColumnsSwitched(bool on) override;
    void sortDropped() override;
    void updateVerifyActions() override;
    std::vector<TListColumn> listColumns() const override;

private:
    struct TitleClickHook;
    struct MouseDownHook;
    TAction *makeAction(const QString &name, const QString &caption, int image,
                        const QKeySequence &shortcut);
    TMenuItem *makeItem(const QString &name, TAction *action);
    void openNodeAssigned(bool assigned);
    void frameToFront();
    void setShortcutsLeading(bool leading);
    void columnMenuPopup(QObject *Sender);
    void toggleColumn(QAction *item, bool checked);
    void changeFrozenCols(int delta);
    bool tickByKey(int key, Qt::KeyboardModifiers shift);

    void updateStatusLine();

    QStringList m_sumFields;
    std::function<bool(const QStringList &files)> m_importHandler;
    // What the status line was worked out from: the data set, its version, the ticks.
    struct StatusStamp
    {
        const void *dataSet = nullptr;
        quint64 version = 0;
        quint64 ticks = 0;
        bool multi = false;
        bool operator==(const StatusStamp &) const = default;
    };
    StatusStamp m_statusStamp;
    bool m_colVisibility = false;
    bool m_columnMenuInstalled = false;
    std::function<void(QObject *)> m_keptPopup;
    // Last: the handlers the frame hands out end first (see TLifetime).
    TLifetime m_lifetime;
};
