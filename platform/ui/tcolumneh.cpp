/*
 * Holds the settings of one grid column and turns a record's field value into the text or check
 * state shown in its cell. Most setters store a value and tell the grid which kind of change it
 * was, so the grid can decide what to refresh. Field names are resolved to column indexes lazily
 * and cached against the grid's data stamp. The reading methods count records from 1 and give an
 * empty or unchecked answer when the grid, data set, field or record is missing.
 */
#include "tdbgrideh.h"

#include "tcolumneh_p.h"

// A declared column of the grid: its field, title, width, alignment, check boxes and lists.

TColumnEh::TColumnEh(TDBGridEh *grid) : m_grid(grid) {}

TColumnEh::~TColumnEh() = default;

// A column without a grid keeps its new settings silently; there is nobody to notify.
void TColumnEh::changed(int what)
{
    if (m_grid)
        m_grid->columnChanged(this, what);
}

// Common path of the simple setters: an equal value returns early, so setting the same thing twice
// causes no grid work.
template <typename T>
void TColumnEh::assign(T &member, const T &value, int what)
{
    if (member == value)
        return;
    member = value;
    changed(what);
}

void TColumnEh::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    // The all-ones stamp marks the cached index as stale, so the next field() call looks the new
    // name up even though the data has not changed.
    m_fieldStamp = ~quint64(0);
    changed(ContentChange);
}

void TColumnEh::setTitleCaption(const QString &caption)
{
    assign(m_titleCaption, caption, TitleChange);
}

void TColumnEh::setTitleAlignment(Qt::Alignment alignment)
{
    assign(m_titleAlignment, alignment, TitleChange);
}

void TColumnEh::setSortMarker(TSortMarker marker)
{
    assign(m_sortMarker, marker, TitleChange);
}

void TColumnEh::setWidth(int pixels)
{
    // Stored outside assign() so the default is updated even when the current width already equals
    // it and no change is reported.
    m_defaultWidth = pixels;
    assign(m_width, pixels, WidthChange);
}

void TColumnEh::setAlignment(Qt::Alignment alignment)
{
    assign(m_alignment, alignment, ContentChange);
}

void TColumnEh::setWordWrap(bool on)
{
    assign(m_wordWrap, on, ContentChange);
}

void TColumnEh::setCheckboxes(bool on)
{
    assign(m_checkboxes, on, ContentChange);
}

void TColumnEh::setAutoFitColWidth(bool on)
{
    assign(m_autoFit, on, WidthChange);
}

void TColumnEh::setVisible(bool on)
{
    // As with the width, the default follows every explicit call, including one that changes
    // nothing visible.
    m_defaultVisible = on;
    assign(m_visible, on, VisibleChange);
}

int TColumnEh::Index() const
{
    return m_grid ? m_grid->IndexOfColumn(this) : -1;
}

void TColumnEh::setIndex(int index)
{
    if (m_grid)
        m_grid->MoveColumn(Index(), index);
}

void TColumnEh::setKeyList(const QStringList &keys)
{
    m_lookup.setKeys(keys);
    changed(ContentChange);
}

void TColumnEh::setPickList(const QStringList &texts)
{
    m_lookup.setTexts(texts);
    changed(ContentChange);
}

// Looks the name up again only when the grid's data stamp differs from the one seen last. The
// result is -1 without a grid, an active data set, a field name or a matching field, and that -1
// is cached too.
int TColumnEh::field() const
{
    const quint64 stamp = m_grid ? m_grid->dataStamp() : 0;
    if (stamp != m_fieldStamp) {
        const TADODataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
        m_field = ds && ds->active() && !m_fieldName.isEmpty() ? ds->fieldIndex(m_fieldName) : -1;
        m_fieldStamp = stamp;
    }
    return m_field;
}

int TColumnEh::nextField() const
{
    const quint64 stamp = m_grid ? m_grid->dataStamp() : 0;
    if (stamp != m_nextFieldStamp) {
        const TADODataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
        m_nextField = ds && ds->active() && !m_nextFieldName.isEmpty()
                          ? ds->fieldIndex(m_nextFieldName)
                          : -1;
        m_nextFieldStamp = stamp;
    }
    return m_nextField;
}

void TColumnEh::setNextFieldName(const QString &name)
{
    m_nextFieldName = name;
    m_nextFieldStamp = ~quint64(0);
    // Only a repaint is requested here, not a ContentChange; the index is resolved when a cell is
    // next drawn or read.
    if (m_grid)
        m_grid->viewport()->update();
}

// Expects a grid with a data set, a valid field index and an existing record; the callers below
// check these first, since nothing is checked here.
QString TColumnEh::valueText(int f, int recNo) const
{
    const TADODataSet *ds = m_grid->DataSet();
    // A lookup column shows words only: a code outside its key list (a record without a
    // pending change, state 0) shows nothing rather than a bare number.
    if (!m_lookup.isEmpty())
        return m_lookup.text(ds->plainText(f, recNo));
    return ds->displayText(f, recNo);
}

bool TColumnEh::ShowsNextValue(int recNo) const
{
    const int f = field();
    const int next = nextField();
    const TADODataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    if (f < 0 || next < 0 || !ds || recNo < 1 || recNo > ds->recordCount()
        || ds->fieldValueAt(next, recNo).isNull())
        return false;
    // Compares the displayed words, not the stored values: two codes that the pick list shows
    // alike count as no pending change. A null next value has already been ruled out above.
    return valueText(next, recNo) != valueText(f, recNo);
}

QString TColumnEh::DisplayText(int recNo) const
{
    const int f = field();
    const TADODataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    if (f < 0 || !ds || recNo < 1 || recNo > ds->recordCount())
        return {};
    const QString own = valueText(f, recNo);
    // A pending change shows as "old → new", both halves passing through the same lookup.
    if (nextField() >= 0 && ShowsNextValue(recNo))
        return own + QStringLiteral(" → ") + valueText(nextField(), recNo);
    return own;
}

// Unlike DisplayText, bypasses the pick list and the pending value and gives the field's own
// display text.
QString TColumnEh::FieldText(int recNo) const
{
    const int f = field();
    const TADODataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    if (f < 0 || !ds || recNo < 1 || recNo > ds->recordCount())
        return {};
    return ds->displayText(f, recNo);
}

Qt::CheckState TColumnEh::CheckState(int recNo) const
{
    // A handler overrides everything, and is asked before any check of the field or record number,
    // so it must cope with any recNo it is given.
    if (OnGetCellCheckState)
        return OnGetCellCheckState(recNo);
    const int f = field();
    const TADODataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    if (f < 0 || !ds || recNo < 1 || recNo > ds->recordCount())
        return Qt::Unchecked;
    return ds->fieldValueAt(f, recNo).toBool() ? Qt::Checked : Qt::Unchecked;
}
