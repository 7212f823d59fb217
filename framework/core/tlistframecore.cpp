#include "tlistframecore.h"

#include "platform/core/fieldtextfinder.h"
#include "platform/core/rowstore.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// Suspends a data set's display updates for a scope; resumes them on every path, also when
// the data set was replaced or closed meanwhile.
class ControlsSuspended
{
public:
    explicit ControlsSuspended(TADODataSet *ds = nullptr) { suspend(ds); }
    ~ControlsSuspended()
    {
        if (m_ds)
            m_ds->enableControls();
    }
    ControlsSuspended(const ControlsSuspended &) = delete;
    ControlsSuspended &operator=(const ControlsSuspended &) = delete;
    // False for null, so a closed scope does not pass for one that holds a data set.
    bool holds(const TADODataSet *ds) const { return ds && m_ds == ds; }
    void suspend(TADODataSet *ds)
    {
        // One object suspends at most one data set; a second request is ignored, which keeps
        // disable and enable calls paired.
        if (!ds || m_ds)
            return;
        m_ds = ds;
        ds->disableControls();
    }

private:
    // Becomes null when the data set is destroyed during the scope, so the destructor does not
    // call into a dead object.
    QPointer<TADODataSet> m_ds;
};

bool sameFieldName(const QString &a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isSearchable(const TListColumn &column)
{
    return column.visible && !sameFieldName(column.fieldName, BuiltinColumn::SelectField)
           && !sameFieldName(column.fieldName, BuiltinColumn::StateField);
}

// Accepts plain ASCII digits only: "12" gives 12, while "", "-1", "All" and a number too large for
// int are refused.
bool isDecimalInteger(const QString &text, int &value)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

} // namespace

TListFrameCore::TListFrameCore() = default;

TListFrameCore::~TListFrameCore() = default;

TADODataSet *TListFrameCore::DataSet() const
{
    return m_dataSource ? m_dataSource->dataSet() : nullptr;
}

bool TListFrameCore::HasRecords() const
{
    const TADODataSet *ds = DataSet();
    return ds && ds->active() && !ds->isEmpty();
}

// --- keys ---

void TListFrameCore::SetLookField(const QString &text)
{
    // The cache test in refreshKeyColumns compares only the number of key fields. Without this
    // reset, a new key with as many fields as the old one would go on reading the old columns.
    if (m_keys.setLookField(text))
        m_keyColumns = KeyColumns();
}

void TListFrameCore::refreshKeyColumns() const
{
    const TADODataSet *ds = DataSet();
    // The cached columns hold for one data set, one version of it and one way of reading; a change
    // in any of these resolves the names again.
    if (ds == m_keyColumns.dataSet && ds && ds->version() == m_keyColumns.version
        && m_rawKeyRead == m_keyColumns.raw
        && m_keyColumns.columns.size() == size_t(m_keys.keyFields.size()))
        return;
    m_keyColumns.dataSet = ds;
    m_keyColumns.version = ds ? ds->version() : ~quint64(0);
    m_keyColumns.raw = m_rawKeyRead;
    m_keyColumns.columns.clear();
    const TRecordsetPtr rs = ds ? ds->recordset() : nullptr;
    for (const QString &name : m_keys.keyFields) {
        int column = -1;
        // Raw reading needs the index in the record set, the other way the index in the data set.
        // The two must not be mixed, so keyValue follows the same `raw` flag. A column of -1
        // stands for a field not found.
        if (ds && m_rawKeyRead && rs)
            column = rs->fieldIndex(name);
        else if (ds)
            column = ds->fieldIndex(name);
        m_keyColumns.columns.push_back(column);
    }
}

Variant TListFrameCore::keyValue(int keyIndex, int recNo) const
{
    const TADODataSet *ds = DataSet();
    // Relies on refreshKeyColumns having run just before, and on an existing data set; NodeIDAt
    // sees to both.
    const int column = m_keyColumns.columns[size_t(keyIndex)];
    if (column < 0)
        return Variant::null();
    if (m_keyColumns.raw) {
        // Record numbers start at 1, rows of the record set at 0, hence the `recNo - 1` below.
        const TRecordsetPtr rs = ds->recordset();
        if (!rs)
            return Variant::null();
        // The raw row in the data set's own order; exact decimals are handed on as floating
        // point, the form every other key of the list has.
        const Variant value = rs->valueAt(column, recNo - 1);
        if (value.type() == Variant::DecimalNumber)
            return value.toDouble();
        return value;
    }
    return ds->fieldValueAt(column, recNo);
}

Variant TListFrameCore::NodeIDAt(int recNo) const
{
    const TADODataSet *ds = DataSet();
    if (!ds || !ds->active() || m_keys.keyFields.isEmpty() || recNo < 1
        || recNo > ds->recordCount())
        return Variant::null();
    refreshKeyColumns();
    const int n = int(m_keys.keyFields.size());
    // A key of one field is the bare value; several fields give an array in the order of
    // `keyFields`. Such an array is returned even when some of its parts are null.
    if (n == 1)
        return keyValue(0, recNo);
    Variant key = Variant::array(n);
    for (int i = 0; i < n; ++i)
        key.setAt(i, keyValue(i, recNo));
    return key;
}

Variant TListFrameCore::CurrentNodeID() const
{
    const TADODataSet *ds = DataSet();
    if (!HasRecords())
        return Variant::null();
    return NodeIDAt(ds->recNo());
}

bool TListFrameCore::LocateNodeID(const Variant &NodeID)
{
    TADODataSet *ds = DataSet();
    if (!ds || !ds->active() || ds->isEmpty() || m_keys.keyFields.isEmpty() || NodeID.isEmpty())
        return false;
    // Field names are joined in the same order in which NodeIDAt fills the array, so each value
    // meets its own field.
    return ds->locate(m_keys.keyFields.join(u';'), NodeID, true);
}

void TListFrameCore::updateRawKeyRead(const TADODataSet *ds)
{
    m_rawKeyRead = false;
    const TRecordsetPtr rs = ds->recordset();
    if (!rs)
        return;
    // With BCD enabled, a decimal of scale 4 is still read normally and one of scale 5 is read
    // raw.
    const auto fixedPointWide = [ds](const FieldDef &def) {
        return def.type == FieldType::Decimal && ds->enableBCD() && def.scale > 4;
    };
    // No key is chosen yet. RefreshData will take the first field as key, so that field is the one
    // to judge.
    if (m_keys.keyFields.isEmpty()) {
        m_rawKeyRead = rs->fieldCount() > 0 && fixedPointWide(rs->fieldDef(0));
        return;
    }
    for (const QString &name : m_keys.keyFields) {
        const int column = rs->fieldIndex(name);
        if (column < 0)
            continue;
        const FieldDef &def = rs->fieldDef(column);
        // One such field is enough to read the whole key raw, since the flag applies to all key
        // fields together.
        if (fixedPointWide(def) || def.hidden) {
            m_rawKeyRead = true;
            return;
        }
    }
}

// --- reloading ---

void TListFrameCore::RefreshData(Variant NodeID)
{
    if (!OnRefresh)
        return;
    TADODataSet *ds = DataSet();
    ControlsSuspended suspended;
    if (ds && ds->active())
        suspended.suspend(ds);
    struct Waiting
    {
        TListFrameCore *frame;
        explicit Waiting(TListFrameCore *f) : frame(f) { frame->beginWait(); }
        ~Waiting() { frame->endWait(); }
    } waiting(this);

    // Stays -1 unless the caller named a record; only then may the old position serve as a
    // fallback.
    int pos = -1;
    if (NodeID.isEmpty())
        NodeID = CurrentNodeID();
    else if (ds && ds->active())
        pos = ds->recNo();

    const TRefreshEvent refresh = OnRefresh;
    if (m_sortEnabled && ds) {
        // Read before the refresh, because the handler may replace the records or the data set
        // itself and the user's sort would be lost.
        const QString sortText = ds->sort();
        refresh(ds);
        // New records without a field of the sort keep the service's order: the sort is
        // dropped, and the presentation's sort markers with it.
        if (!sortText.isEmpty() && ds && !ds->setSort(sortText))
            sortDropped();
    } else {
        refresh(ds);
    }
    // A data set that was not suspended before (another one, or one that was closed) waits
    // with its display updates until it is positioned too.
    ControlsSuspended suspendedNew;
    if (ds && !suspended.holds(ds))
        suspendedNew.suspend(ds);
    if (m_dataSource && m_dataSource->dataSet() != ds)
        m_dataSource->setDataSet(ds);

    // Must follow the fetch and precede PruneSelection, whose OnCanSelect handler may already ask
    // for keys of the new records.
    if (ds && ds->active())
        updateRawKeyRead(ds);
    PruneSelection();
    if (!ds || !ds->active())
        return;
    // First load of a list without a key: the first field becomes the key. There is no earlier
    // record to return to, so positioning is skipped.
    if (m_keys.lookField.isEmpty()) {
        if (ds->fieldCount() > 0)
            SetLookField(ds->fieldName(0));
        return;
    }
    if (ds->isEmpty() || (!NodeID.isEmpty() && LocateNodeID(NodeID)))
        return;
    // The named record is gone, as after a deletion. The cursor keeps its place, capped at the
    // end: deleting record 8 of 8 leads to record 7.
    if (!NodeID.isEmpty() && pos > 0)
        ds->setRecNo(std::min(pos, ds->recordCount()));
    else
        ds->setRecNo(1); // the first record as shown, also under a sort the user chose
}

void TListFrameCore::RefreshList()
{
    RefreshData(Variant::null());
    // With nothing ticked after the reload, the current record is ticked so that the record
    // actions have a target.
    if (MultiSelect() && m_selectedIDs->Count() == 0) {
        const Variant key = CurrentNodeID();
        if (!key.isEmpty()) {
            m_selectedIDs->Add(key);
            selectionChanged();
        }
    }
}

// --- record actions ---

Variant TListFrameCore::ChosenNodeID() const
{
    // In multi-select mode the first tick counts, not the record under the cursor; without ticks
    // the result is null and the actions do nothing.
    if (MultiSelect())
        return m_selectedIDs->Count() > 0 ? m_selectedIDs->Get(0) : Variant::null();
    return CurrentNodeID();
}

void TListFrameCore::acAddExecute()
{
    if (!OnAddNode)
        return;
    const TAddNodeEvent add = OnAddNode;
    Variant key = Variant::null();
    const bool changed = add(key);
    FollowRecordChange(changed, key);
}

void TListFrameCore::acOpenExecute()
{
    if (!OnOpenNode)
        return;
    const Variant key = ChosenNodeID();
    if (key.isEmpty())
        return;
    const TEditNodeEvent open = OnOpenNode;
    // The answer is ignored: opening does not reload the list.
    open(key);
}

void TListFrameCore::runRecordEvent(const TEditNodeEvent &event)
{
    if (!event)
        return;
    const Variant key = ChosenNodeID();
    if (key.isEmpty())
        return;
    // A copy: the handler may replace the frame's handlers while it runs.
    const TEditNodeEvent handler = event;
    FollowRecordChange(handler(key), key);
}

void TListFrameCore::FollowRecordChange(bool changed, const Variant &NodeID)
{
    // The whole list is read again, never only the records that changed: the service reads
    // records only as lists, and a change may move a record out of the list's query (a
    // confirmed record under "未确认") or change what its ticks and order rest on.
    if (changed)
        RefreshData(NodeID);
}

void TListFrameCore::FollowRecordChange(const TCommandResult &result)
{
    const Variant shown = result.changedRecords.size() == 1
                              ? Variant(result.changedRecords.constFirst())
                              : Variant::null();
    FollowRecordChange(result.changed(), shown);
}

void TListFrameCore::acEditExecute()
{
    runRecordEvent(OnEditNode);
}

void TListFrameCore::acDelExecute()
{
    runRecordEvent(OnDelNode);
}

void TListFrameCore::acVerifyExecute()
{
    runRecordEvent(OnVerifyNode);
}

void TListFrameCore::acUndoExecute()
{
    runRecordEvent(OnUndoNode);
}

void TListFrameCore::acUnVerifyExecute()
{
    runRecordEvent(OnUnVerifyNode);
}

// --- multi-select ---

void TListFrameCore::ApplyMultiSelect(bool on)
{
    if (on == MultiSelect())
        return;
    m_anchorRecNo = -1;
    if (on) {
        // The list exists only while multi-select is on. It is created before the hook runs, and
        // dropped before it below, so the hook finds the new state.
        m_selectedIDs = std::make_unique<TVariantList>();
        multiSelectSwitched(true);
        const Variant key = CurrentNodeID();
        if (!key.isEmpty())
            m_selectedIDs->Add(key);
    } else {
        m_selectedIDs.reset();
        multiSelectSwitched(false);
    }
    selectionChanged();
}

bool TListFrameCore::CanSelectNode(const Variant &NodeID) const
{
    // Without a handler, or with one that leaves the flag alone, the record may be ticked.
    bool canSelect = true;
    if (OnCanSelect) {
        const TCanSelectEvent ask = OnCanSelect;
        ask(NodeID, canSelect);
    }
    return canSelect;
}

bool TListFrameCore::IsNodeSelected(const Variant &NodeID) const
{
    return MultiSelect() && m_selectedIDs->IndexOf(NodeID) >= 0;
}

// Expects the pressed record to be current already, since the row is taken from the cursor.
// Returns true when the press was applied to the ticks, false when they were left alone.
bool TListFrameCore::GridMousePress(TPressedColumn column, Qt::MouseButton button,
                                    Qt::KeyboardModifiers modifiers)
{
    if (!MultiSelect() || !HasRecords())
        return false;
    const int r = DataSet()->recNo();
    // Other modifier bits, such as the keypad's, are masked out; otherwise the exact comparison
    // with Ctrl could fail.
    const Qt::KeyboardModifiers keys
        = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool onTickColumn = column == TPressedColumn::TickColumn;
    const bool left = button == Qt::LeftButton;

    // The tick column toggles with whatever button or modifier and leaves the anchor where it was;
    // Ctrl with the left button toggles and moves the anchor.
    if (onTickColumn || (left && keys == Qt::ControlModifier)) {
        if (!onTickColumn)
            m_anchorRecNo = r;
        const Variant key = CurrentNodeID();
        // A record without a key cannot be told apart from others: it is never ticked.
        if (key.isEmpty() || !CanSelectNode(key))
            return false;
        const int at = m_selectedIDs->IndexOf(key);
        if (at >= 0)
            m_selectedIDs->Delete(at);
        else
            m_selectedIDs->Add(key);
        selectionChanged();
        return true;
    }
    if (left && (keys & Qt::ShiftModifier)) {
        // The first Shift press without an anchor only sets it; the range follows with the next
        // one.
        if (m_anchorRecNo < 0) {
            m_anchorRecNo = r;
            return false;
        }
        // The anchor is kept, so ranges pivot on it: with anchor 3, a press on 7 ticks 3 to 7 and
        // a following press on 1 ticks 1 to 3.
        tickRange(m_anchorRecNo, r);
        selectionChanged();
        return true;
    }
    if (!left) {
        m_anchorRecNo = -1;
        return false;
    }
    m_anchorRecNo = r;
    const Variant key = CurrentNodeID();
    if (key.isEmpty() || !CanSelectNode(key))
        return false;
    // In this mode a plain click toggles the record; otherwise it replaces the whole selection.
    if (m_multiSelectEx) {
        const int at = m_selectedIDs->IndexOf(key);
        if (at >= 0)
            m_selectedIDs->Delete(at);
        else
            m_selectedIDs->Add(key);
    } else {
        m_selectedIDs->Clear();
        m_selectedIDs->Add(key);
    }
    selectionChanged();
    return true;
}

// Replaces the ticks, with the ends in either order. Both are clamped to the records present,
// because the anchor may be older than a reload: from 9 to 2 with 6 records ticks 2 to 6. Records
// without a key, refused ones and repeated keys are skipped.
void TListFrameCore::tickRange(int from, int to)
{
    m_selectedIDs->Clear();
    const TADODataSet *ds = DataSet();
    const int last = std::min(std::max(from, to), ds->recordCount());
    for (int recNo = std::max(1, std::min(from, to)); recNo <= last; ++recNo) {
        const Variant key = NodeIDAt(recNo);
        if (!key.isEmpty() && m_selectedIDs->IndexOf(key) < 0 && CanSelectNode(key))
            m_selectedIDs->Add(key);
    }
}

void TListFrameCore::SelectAllClick()
{
    if (!MultiSelect())
        return;
    m_anchorRecNo = -1;
    // The same click clears when anything is ticked, even a single record, and ticks all records
    // allowed only when nothing is.
    if (m_selectedIDs->Count() > 0) {
        m_selectedIDs->Clear();
    } else if (HasRecords()) {
        tickRange(1, DataSet()->recordCount());
    }
    selectionChanged();
}

void TListFrameCore::PruneSelection()
{
    if (!MultiSelect())
        return;
    TADODataSet *ds = DataSet();
    if (!ds || !ds->active() || ds->isEmpty() || m_keys.lookField.isEmpty()) {
        if (m_selectedIDs->Count() > 0) {
            m_selectedIDs->Clear();
            selectionChanged();
        }
        return;
    }
    const int count = m_selectedIDs->Count();
    if (count == 0)
        return;
    ControlsSuspended suspended(ds);
    // LocateNodeID moves the cursor for each tick, so the position is saved here and display
    // updates are held back meanwhile.
    const int current = ds->recNo();
    std::vector<Variant> kept;
    kept.reserve(size_t(count));
    for (int i = count - 1; i >= 0; --i) {
        const Variant &key = m_selectedIDs->Get(i);
        // The record is current while OnCanSelect judges it.
        if (LocateNodeID(key) && CanSelectNode(key))
            kept.push_back(key);
    }
    // The user's record stays current: the reload positions the list afterwards.
    ds->setRecNo(current);
    // Nothing was dropped, so the list is left as it is and no change is reported.
    if (int(kept.size()) == count)
        return;
    m_selectedIDs->Clear();
    // `kept` was filled from the last tick to the first; reading it backwards restores the order.
    // With A, B, C ticked and B gone it holds C, A and yields A, C. The order matters because
    // ChosenNodeID takes the first tick.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        m_selectedIDs->Add(*it);
    selectionChanged();
}

// --- verification ---

void TListFrameCore::ApplyVerifyEnabled(bool on)
{
    if (on == m_verifyEnabled)
        return;
    // Without modes verification cannot be on; asking for it then changes nothing, so the
    // columns and the frozen-column count are left as they are.
    const bool enabled = on && !(m_verifyModes == TVerifyModes());
    if (enabled == m_verifyEnabled)
        return;
    m_verifyEnabled = enabled;
    verifyColumnsSwitched(enabled);
    updateVerifyActions();
}

void TListFrameCore::ApplyVerifyModes(TVerifyModes modes)
{
    if (modes == m_verifyModes)
        return;
    m_verifyModes = modes;
    if (!m_verifyEnabled)
        return;
    // Taking away the last mode switches verification off. Setting modes again later does not
    // switch it back on; that needs ApplyVerifyEnabled.
    if (modes == TVerifyModes())
        ApplyVerifyEnabled(false);
    else
        updateVerifyActions();
}

// --- presentation ---

TRowColors TListFrameCore::RowColors(int recNo, bool gridSelected) const
{
    TRowColors colors;
    const TADODataSet *ds = DataSet();
    const bool open = ds && ds->active();
    bool selected = false;
    // Once anything is ticked, the ticks alone decide the highlight and the grid's own selection
    // is ignored.
    if (MultiSelect() && m_selectedIDs->Count() > 0)
        selected = m_selectedIDs->IndexOf(NodeIDAt(recNo)) >= 0;
    else
        selected = gridSelected && open && !ds->isEmpty();
    if (selected)
        colors.background = ListColor::LightBlue;
    else if (open && recNo % 2 == 0)
        colors.background = ListColor::PaleGreen;

    if (m_verifyEnabled && open) {
        // The field index is looked up once per version of the data set, since this runs for each
        // row painted.
        if (m_stateFieldDataSet != ds || m_stateFieldVersion != ds->version()) {
            m_stateField = ds->fieldIndex(BuiltinColumn::StateField);
            m_stateFieldDataSet = ds;
            m_stateFieldVersion = ds->version();
        }
        if (m_stateField >= 0 && ds->fieldValueAt(m_stateField, recNo).toInt() != 0)
            colors.text = ListColor::RedText;
    }
    return colors;
}

// --- finding ---

std::vector<TFindScope> TListFrameCore::FindScopes() const
{
    std::vector<TFindScope> scopes;
    const std::vector<TListColumn> columns = listColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        // The scope's id is the column's index in `listColumns()`, which FindNextMatch turns back
        // into a column. Skipped columns leave gaps: if column 1 is hidden, the ids are "0" and
        // "2".
        if (isSearchable(columns[i]))
            scopes.push_back({QString::number(i), columns[i].title});
    }
    if (scopes.size() > 1)
        scopes.insert(scopes.begin(), {QStringLiteral("All"), QStringLiteral("<全部>")});
    return scopes;
}

bool TListFrameCore::FindNextMatch(const QString &scope, const QString &text)
{
    m_findScope = scope;
    m_findText = trimBlanks(text).toString();
    TADODataSet *ds = DataSet();
    if (m_findText.isEmpty() || !HasRecords())
        return false;

    // Each searched column judges its field as the grid shows it; a column whose field the
    // data set lacks shows nothing and finds nothing.
    std::vector<TFieldTextFinder> searched;
    const std::vector<TListColumn> columns = listColumns();
    const auto add = [&](int k) {
        const TListColumn &column = columns[size_t(k)];
        const int field = ds->fieldIndex(column.fieldName);
        if (field >= 0)
            searched.emplace_back(*ds, field, column.lookup, m_findText);
    };
    int k = -1;
    if (isDecimalInteger(m_findScope, k)) {
        if (size_t(k) < columns.size())
            add(k);
    } else {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (isSearchable(columns[i]))
                add(int(i));
        }
    }

    // Text columns are searched whole, one scan of each column's bytes, their hits marked by
    // store row; columns that cannot show the text are not read. The records are then read in
    // order from the one after the current record, the other columns judged record by record
    // up to the first match. Only a match moves the cursor, so a failed search leaves the user
    // on the record where it started.
    const TRecordsetPtr rs = ds->recordset();
    std::vector<char> hits(size_t(rs->store().rowCount()), 0);
    std::vector<const TFieldTextFinder *> eachRow;
    bool any = false;
    for (const TFieldTextFinder &finder : searched) {
        if (finder.judgesEachRow())
            eachRow.push_back(&finder);
        else
            any = finder.markMatches(hits) || any;
    }
    if (!any && eachRow.empty())
        return false;
    ControlsSuspended suspended(ds);
    const int count = ds->recordCount();
    const int start = ds->recNo();
    for (int i = start % count + 1; i != start; i = i % count + 1) {
        const int row = rs->rowAt(i - 1);
        if (row >= 0
            && (hits[size_t(row)] != 0
                || std::any_of(eachRow.begin(), eachRow.end(),
                               [i](const TFieldTextFinder *f) { return f->matches(i); }))) {
            ds->setRecNo(i);
            return true;
        }
    }
    return false;
}
