#pragma once

#include "columnspec.h"
#include "platform/core/dataset.h"
#include "platform/core/lookuplist.h"
#include "platform/core/variant.h"
#include "recordcommand.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TListFrameCore;

/** Extra verification actions a list offers besides "复核". */
enum TVerifyMode : int { vmUndo = 0x1, vmUnVerify = 0x2 };
Q_DECLARE_FLAGS(TVerifyModes, TVerifyMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVerifyModes)

/** Loads the records: on entry the data set shown (possibly none), on return the one to show. */
using TRefreshEvent = std::function<void(TADODataSet *&ADataSet)>;
/** Adds a record; true when the list must reload, NodeID then naming the record to show. */
using TAddNodeEvent = std::function<bool(Variant &NodeID)>;
/** Works on one record; true when the list must reload. */
using TEditNodeEvent = std::function<bool(const Variant &NodeID)>;
/** May refuse ticking a record by setting CanSelect to false. */
using TCanSelectEvent = std::function<void(const Variant &NodeID, bool &CanSelect)>;
/** Asked before a batch operation ("actqr", "delete", "verify", "undo"); fills ASelects. */
using TMultiSelectAction
    = std::function<void(TListFrameCore *Sender, Variant &ASelects, const QString &act)>;

/**
 * An event whose owner hears of every assignment (assigning a view handler shows the view
 * action). It is a std::function in every other respect.
 */
template <typename Function>
class TNotifiedEvent : public Function
{
public:
    template <typename F>
    TNotifiedEvent &operator=(F &&f)
    {
        Function::operator=(std::forward<F>(f));
        if (m_assigned)
            m_assigned(static_cast<bool>(*this));
        return *this;
    }
    void setAssignedHandler(std::function<void(bool assigned)> handler)
    {
        m_assigned = std::move(handler);
    }

private:
    std::function<void(bool)> m_assigned;
};

/** Where a mouse press on the grid landed, as the tick rules see it. */
enum class TPressedColumn {
    None,       // the indicator column: no grid column
    TickColumn, // the tick column "_Select"
    Other
};

/** Row colours as $00BBGGRR values. */
namespace ListColor {
inline constexpr quint32 White = 0xFFFFFF;
inline constexpr quint32 PaleGreen = 0xF0FFF5;
inline constexpr quint32 LightBlue = 0xF6E8DF;
inline constexpr quint32 RedText = 0x0000FF;
inline constexpr quint32 BlackText = 0x000000;
} // namespace ListColor

/** Background and text colour of a row's cells ($00BBGGRR). */
struct TRowColors
{
    quint32 background = ListColor::White;
    quint32 text = ListColor::BlackText;
};

/** A grid column as the find rules see it. */
struct TListColumn
{
    QString fieldName;
    QString title;
    bool visible = true;
    /** The column shows its field through this list (empty for none). */
    TLookupList lookup;
};

/** A scope the find dialog offers: its value (a column position or "All") and caption. */
struct TFindScope
{
    QString value;
    QString caption;
};

/**
 * The state and rules of a list frame, free of widgets: the data set and its source, the key
 * fields and record keys, reloading with the cursor put back, the record actions, the ticked
 * records of multi-select mode, verification state, row colours and finding. The list frame
 * widget derives from it and supplies the columns, the wait cursor and repainting through the
 * protected hooks.
 */
class TListFrameCore
{
public:
    TListFrameCore();
    virtual ~TListFrameCore();
    TListFrameCore(const TListFrameCore &) = delete;
    TListFrameCore &operator=(const TListFrameCore &) = delete;

    // --- data ---
    /** The data source linking the grid to the current data set (owned by the frame). */
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source) { m_dataSource = source; }
    TADODataSet *DataSet() const;
    /** The data set exists, is open and holds records. */
    bool HasRecords() const;

    // --- keys ---
    QString LookField() const { return m_keys.lookField; }
    /** Sets the key fields ("l_id", "a,b"; ";" and "|" also separate). */
    void SetLookField(const QString &text);
    const QStringList &KeyFields() const { return m_keys.keyFields; }
    /** Keys are read from the record set's raw rows (worked out after every reload). */
    bool RawKeyRead() const { return m_rawKeyRead; }
    /** The current record's key: a value, an array for several key fields, or Null. */
    Variant CurrentNodeID() const;
    /** The key of record `recNo` (1-based) without moving the cursor; Null when none. */
    Variant NodeIDAt(int recNo) const;
    /** Moves to the record with the key (texts ignoring case); false and no move when absent. */
    bool LocateNodeID(const Variant &NodeID);

    // --- reloading ---
    /**
     * Reloads through OnRefresh and positions the list: on the record with NodeID, or (NodeID
     * Null) on the record that was current, else on the old row number (or the last row);
     * ticks of records that are gone are dropped. Nothing happens without OnRefresh. Display
     * updates and the wait cursor are restored on every path.
     */
    virtual void RefreshData(Variant NodeID);
    /** Reloads keeping the current record; in multi-select mode with nothing ticked, ticks it. */
    void RefreshList();
    bool SortEnabled() const { return m_sortEnabled; }
    /** With sorting on, the data set's sort text survives reloads (the view adds title
        buttons). */
    virtual void SetSortEnabled(bool on) { m_sortEnabled = on; }

    // --- events ---
    TRefreshEvent OnRefresh;
    TAddNodeEvent OnAddNode;
    TEditNodeEvent OnEditNode;
    TEditNodeEvent OnDelNode;
    TNotifiedEvent<TEditNodeEvent> OnOpenNode;
    TEditNodeEvent OnVerifyNode;
    TEditNodeEvent OnUndoNode;
    TEditNodeEvent OnUnVerifyNode;
    TCanSelectEvent OnCanSelect;
    TMultiSelectAction MultiSelectAction;

    // --- record actions ---
    /** The key a record action works on: the first ticked key in multi-select mode (Null when
        nothing is ticked), otherwise the current record's. */
    Variant ChosenNodeID() const;
    void acAddExecute();
    void acOpenExecute();
    void acEditExecute();
    void acDelExecute();
    void acVerifyExecute();
    void acUndoExecute();
    void acUnVerifyExecute();
    void acRefreshExecute() { RefreshList(); }
    /**
     * How the list follows a change of its records, the one place that decides it for every
     * record action: nothing when nothing changed, otherwise the list is read again and shows
     * the record with NodeID (Null: the record that was current).
     */
    void FollowRecordChange(bool changed, const Variant &NodeID);
    /** The same for a command run from elsewhere (an import, a window of its own): the one
        record it changed is shown, after several the current record stays. */
    void FollowRecordChange(const TCommandResult &result);

    // --- multi-select ---
    bool MultiSelect() const { return bool(m_selectedIDs); }
    /** Switches multi-select mode; the same value again does nothing. */
    virtual void ApplyMultiSelect(bool on);
    /** The ticked keys in tick order; nullptr outside multi-select mode. */
    TVariantList *SelectedIDs() const { return m_selectedIDs.get(); }
    /** Record number of the last plain or Ctrl click (start of a Shift range), -1 when unset. */
    int AnchorRecNo() const { return m_anchorRecNo; }
    bool MultiSelectEx() const { return m_multiSelectEx; }
    void SetMultiSelectEx(bool on) { m_multiSelectEx = on; }
    /** Whether a record may be ticked (OnCanSelect, when assigned, may refuse). */
    bool CanSelectNode(const Variant &NodeID) const;
    /** In multi-select mode with something ticked: whether the key is ticked. */
    bool IsNodeSelected(const Variant &NodeID) const;
    /**
     * A mouse press on a record, after the grid made the pressed row current: toggles, ticks a
     * range from the anchor, or makes the record the only ticked one, by button and keys.
     * Returns true when the ticks may have changed.
     */
    bool GridMousePress(TPressedColumn column, Qt::MouseButton button,
                        Qt::KeyboardModifiers modifiers);
    /** The tick column's title was clicked: untick everything, or tick every permitted record. */
    void SelectAllClick();
    /** Drops the ticks of records that are gone or may no longer be ticked. */
    void PruneSelection();

    // --- verification ---
    bool VerifyEnabled() const { return m_verifyEnabled; }
    /** Shows or hides the verification columns and actions (needs VerifyModes not empty). */
    virtual void ApplyVerifyEnabled(bool on);
    TVerifyModes VerifyModes() const { return m_verifyModes; }
    /** Sets the verification modes; an empty set switches verification off. */
    virtual void ApplyVerifyModes(TVerifyModes modes);

    // --- presentation ---
    /** Colours of record `recNo`'s cells; `gridSelected` when the grid shows it as current. */
    TRowColors RowColors(int recNo, bool gridSelected) const;

    // --- finding ---
    QString FindText() const { return m_findText; }
    QString FindScope() const { return m_findScope; }
    /** Scopes to offer: each visible searchable column, with "<全部>" first when several. */
    std::vector<TFindScope> FindScopes() const;
    /**
     * Remembers the scope and text, then moves to the next record (after the current one,
     * wrapping around) whose searched columns contain the text; returns false and stays put
     * when there is none or the text is blank.
     */
    bool FindNextMatch(const QString &scope, const QString &text);

protected:
    /** The wait cursor around a reload. */
    virtual void beginWait() {}
    virtual void endWait() {}
    /** Ticks changed: the view repaints. */
    virtual void selectionChanged() {}
    /** Multi-select mode was switched: the view adds or removes its tick column and hooks. */
    virtual void multiSelectSwitched(bool on) { Q_UNUSED(on); }
    /** Verification was switched: the view adds or removes its verification columns. */
    virtual void verifyColumnsSwitched(bool on) { Q_UNUSED(on); }
    /** A reload's records could not take the sort the list had; they are in the service's
        order. */
    virtual void sortDropped() {}
    /** The verification actions' visibility must follow VerifyEnabled and VerifyModes. */
    virtual void updateVerifyActions() {}
    /** The grid's columns in order. */
    virtual std::vector<TListColumn> listColumns() const { return {}; }

private:
    void runRecordEvent(const TEditNodeEvent &event);
    void updateRawKeyRead(const TADODataSet *ds);
    Variant keyValue(int keyIndex, int recNo) const;
    void refreshKeyColumns() const;
    void tickRange(int from, int to);

    TDataSource *m_dataSource = nullptr;
    KeyFieldList m_keys;
    bool m_rawKeyRead = false;
    bool m_sortEnabled = false;
    std::unique_ptr<TVariantList> m_selectedIDs;
    int m_anchorRecNo = -1;
    bool m_multiSelectEx = false;
    bool m_verifyEnabled = false;
    TVerifyModes m_verifyModes = vmUndo;
    QString m_findText;
    QString m_findScope;

    // Where each key field lives in the shown data set (or its record set for raw reads).
    struct KeyColumns
    {
        const TADODataSet *dataSet = nullptr;
        quint64 version = ~quint64(0);
        bool raw = false;
        std::vector<int> columns;
    };
    mutable KeyColumns m_keyColumns;
    mutable int m_stateField = -1;
    mutable quint64 m_stateFieldVersion = ~quint64(0);
    mutable const TADODataSet *m_stateFieldDataSet = nullptr;
};
