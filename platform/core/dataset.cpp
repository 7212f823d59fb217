/*
 * Puts a one-based cursor, display formats and change signals over a record set. Rows, order,
 * filter and position stay in the record set; the begin and end flags, formats, version and
 * suspended updates live here. Moves to another record pass through moveTo, while a new record
 * set, filter or sort reports through changedData or changedOrder, which raise the version and
 * then emit or note a pending signal. Calls to disableControls are counted, so each needs its own
 * enableControls.
 */
#include "dataset.h"

#include "celltext.h"
#include "rowstore.h"

#include <algorithm>

namespace {

const FieldDef &noField()
{
    // One lasting empty definition, so that fieldDef can return a reference for a bad index too.
    static const FieldDef none;
    return none;
}

// Decimals read as floating point unless the data set reads them exactly.
Variant presented(const Variant &v, bool bcd)
{
    // Converted on reading, so the stored decimal stays exact and a change of enableBCD shows with
    // the next read.
    if (!bcd && v.type() == Variant::DecimalNumber)
        return v.toDouble();
    return v;
}

} // namespace

TADODataSet::TADODataSet(QObject *parent) : QObject(parent) {}

TADODataSet::~TADODataSet() = default;

void TADODataSet::setRecordset(TRecordsetPtr rs)
{
    m_rs = std::move(rs);
    // A record set standing before its first or behind its last row has no current record, so it
    // is put on the first.
    if (active() && m_rs->recordCount() > 0 && (m_rs->bof() || m_rs->eof()))
        m_rs->moveFirst();
    m_bof = true;
    m_eof = recordCount() == 0;
    changedData();
}

bool TADODataSet::active() const
{
    return m_rs && m_rs->state() == RecordsetState::Open;
}

int TADODataSet::fieldCount() const
{
    return m_rs ? m_rs->fieldCount() : 0;
}

int TADODataSet::fieldIndex(QStringView name) const
{
    return active() ? m_rs->fieldIndex(name) : -1;
}

QString TADODataSet::fieldName(int field) const
{
    return fieldDef(field).name;
}

const FieldDef &TADODataSet::fieldDef(int field) const
{
    if (!m_rs || field < 0 || field >= m_rs->fieldCount())
        return noField();
    return m_rs->fieldDef(field);
}

bool TADODataSet::isNumericField(int field) const
{
    const FieldDef &def = fieldDef(field);
    return def.isNumeric() && def.type != FieldType::Boolean;
}

void TADODataSet::setDisplayFormat(const QString &fieldName, const QString &format)
{
    // Formats are kept by field name, not index, and stay when another record set is shown.
    // Setting one asks views to redraw but leaves the version alone, since no row changed.
    m_displayFormats.insert(fieldName.trimmed().toLower(), format);
    if (m_disableCount > 0)
        m_pendingData = true;
    else
        emit dataReset();
}

QString TADODataSet::displayFormat(int field) const
{
    return m_displayFormats.value(fieldName(field).toLower());
}

int TADODataSet::recordCount() const
{
    return active() ? m_rs->recordCount() : 0;
}

int TADODataSet::recNo() const
{
    if (!active())
        return 0;
    const int p = m_rs->absolutePosition();
    return p > 0 ? p : 0;
}

void TADODataSet::moveTo(int recNo, bool bof, bool eof)
{
    // The record number is compared before and after the move, so moving to the record already
    // current emits nothing. The flags are set before the signal, so a slot that asks for bof() or
    // eof() sees the new state.
    const int before = this->recNo();
    // The count test also guards std::clamp, whose upper bound must not lie below the lower one.
    if (active() && recordCount() > 0)
        m_rs->setAbsolutePosition(std::clamp(recNo, 1, recordCount()));
    m_bof = bof;
    m_eof = eof;
    if (this->recNo() != before)
        changedCurrent();
}

void TADODataSet::setRecNo(int recNo)
{
    moveTo(recNo, false, false);
}

void TADODataSet::first()
{
    moveTo(1, true, recordCount() == 0);
}

void TADODataSet::last()
{
    moveTo(recordCount(), recordCount() == 0, true);
}

void TADODataSet::next()
{
    // With three records, next() from 2 goes to 3 with eof() still false, and another call stays
    // on 3 and sets it. A loop until eof() thus handles the last record too.
    const int n = recNo();
    if (n < recordCount())
        moveTo(n + 1, false, false);
    else
        m_eof = true;
}

void TADODataSet::prior()
{
    const int n = recNo();
    if (n > 1)
        moveTo(n - 1, false, false);
    else
        m_bof = true;
}

bool TADODataSet::eof() const
{
    // The count is asked anew, so a record set without rows is at its end whatever the flag says.
    return recordCount() == 0 || m_eof;
}

bool TADODataSet::bof() const
{
    return recordCount() == 0 || m_bof;
}

Variant TADODataSet::fieldValue(int field) const
{
    return fieldValueAt(field, recNo());
}

Variant TADODataSet::fieldValue(QStringView fieldName) const
{
    // An unknown name gives index -1, which ends as Null rather than as an error.
    return fieldValue(fieldIndex(fieldName));
}

Variant TADODataSet::fieldValueAt(int field, int recNo) const
{
    if (!active() || recNo < 1 || recNo > recordCount() || field < 0 || field >= fieldCount())
        return Variant::null();
    return presented(m_rs->valueAt(field, recNo - 1), m_enableBCD);
}

QString TADODataSet::displayText(int field, int recNo) const
{
    if (!active() || recNo < 1 || recNo > recordCount() || field < 0 || field >= fieldCount())
        return {};
    if (!m_displayFormats.isEmpty()) {
        const QString format = displayFormat(field);
        if (!format.isEmpty()) {
            // The store is addressed by its own row numbers, so rowAt first maps the position in
            // the current order to a store row.
            const QString text
                = pz::formatCellText(m_rs->store(), field, m_rs->rowAt(recNo - 1), format);
            // A null text means the format does not apply to this cell, and the plain text is
            // shown instead.
            if (!text.isNull())
                return text;
        }
    }
    return plainText(field, recNo);
}

QString TADODataSet::plainText(int field, int recNo) const
{
    if (!active() || recNo < 1 || recNo > recordCount() || field < 0 || field >= fieldCount())
        return {};
    return pz::plainCellText(m_rs->store(), field, m_rs->rowAt(recNo - 1), m_enableBCD);
}

bool TADODataSet::locate(const QString &keyFields, const Variant &keyValues, bool caseInsensitive)
{
    // Converts the values to store keys once, walks the rows that share the first field's key,
    // checks the remaining fields on each candidate and moves to the match standing earliest in
    // the current order.
    if (!active() || recordCount() == 0)
        return false;
    const pz::RowStore &store = m_rs->store();
    QList<int> columns;
    for (const QString &name : QString(keyFields).replace(u';', u',').split(u',')) {
        const int c = fieldIndex(name.trimmed());
        if (c < 0)
            return false;
        columns << c;
    }
    if (columns.isEmpty())
        return false;
    std::vector<pz::CellKey> keys(size_t(columns.size()));
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // A single value belongs to the first field; further fields are then matched against an
        // empty Variant.
        const Variant v
            = keyValues.isArray() ? keyValues.at(int(i)) : (i == 0 ? keyValues : Variant());
        if (!pz::toCellKey(store, columns[i], v, keys[size_t(i)]))
            return false;
    }
    const auto textsEqual = [&](int c, int row, const pz::CellKey &key) {
        // A Null cell matches only a Null key, not an empty text.
        if (store.isNull(c, row) || key.null)
            return store.isNull(c, row) == key.null;
        return store.textAt(c, row).compare(
                   QString::fromUtf8(key.bytes.data(), qsizetype(key.bytes.size())),
                   Qt::CaseInsensitive)
               == 0;
    };
    const auto cellMatches = [&](int c, int row, const pz::CellKey &key) {
        if (caseInsensitive && store.field(c).type == FieldType::String)
            return textsEqual(c, row, key);
        return pz::compareCell(store, c, row, key) == 0;
    };
    // The first key field's index names the candidates; the earliest in the current order wins.
    const pz::RowStore::KeyIndex &index = store.keyIndex(columns[0], caseInsensitive);
    int best = -1;
    for (int row = store.firstRowWithKey(columns[0], index, keys[0]); row >= 0;
         row = index.next[size_t(row)]) {
        // A negative position skips the row, and a row behind the best match so far needs no
        // further checks. With matches at positions 7 and 3, position 3 wins and record 4 becomes
        // current.
        const int pos = m_rs->positionOfRow(row);
        if (pos < 0 || (best >= 0 && pos >= best))
            continue;
        bool all = true;
        // Starts at the second field, as the index has already matched the first.
        for (qsizetype i = 1; i < columns.size() && all; ++i)
            all = cellMatches(columns[i], row, keys[size_t(i)]);
        if (all)
            best = pos;
    }
    if (best < 0)
        return false;
    setRecNo(best + 1);
    return true;
}

QString TADODataSet::sort() const
{
    return m_rs ? m_rs->sort() : QString();
}

bool TADODataSet::setSort(const QString &sortText)
{
    if (!active())
        return false;
    // A sort can succeed without changing the record set's version; views are then not told of a
    // new order.
    const quint64 before = m_rs->version();
    if (!m_rs->setSort(sortText))
        return false;
    if (m_rs->version() != before)
        changedOrder();
    return true;
}

QString TADODataSet::filter() const
{
    return m_rs ? m_rs->filter() : QString();
}

bool TADODataSet::setFilter(const QString &filterText)
{
    // A refused filter returns before the flags, version and signals are touched.
    if (!active() || !m_rs->setFilter(filterText))
        return false;
    m_bof = true;
    m_eof = recordCount() == 0;
    changedData();
    return true;
}

void TADODataSet::disableControls()
{
    ++m_disableCount;
}

void TADODataSet::enableControls()
{
    // A surplus call is ignored, and in nested use only the outermost call goes on to emit.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    const bool data = m_pendingData;
    const bool order = m_pendingOrder;
    const bool current = m_pendingCurrent;
    // Cleared before emitting, so a slot that itself disables and enables the controls does not
    // send the same signal again.
    m_pendingData = m_pendingOrder = m_pendingCurrent = false;
    if (data)
        emit dataReset();
    else if (order)
        emit orderChanged();
    else if (current)
        emit currentChanged(recNo());
}

void TADODataSet::changedData()
{
    // Raised even while signals are suspended, so code comparing versions notices the change at
    // once.
    ++m_version;
    if (m_disableCount > 0) {
        m_pendingData = true;
        return;
    }
    emit dataReset();
}

void TADODataSet::changedOrder()
{
    ++m_version;
    if (m_disableCount > 0) {
        m_pendingOrder = true;
        return;
    }
    emit orderChanged();
}

void TADODataSet::changedCurrent()
{
    // Moving the cursor does not raise the version, which stands for rows, order and filter.
    if (m_disableCount > 0) {
        m_pendingCurrent = true;
        return;
    }
    emit currentChanged(recNo());
}

void TDataSource::setDataSet(TADODataSet *ds)
{
    if (m_dataSet == ds)
        return;
    // The QPointer turns null by itself when the data set is destroyed; dataSetChanged is not
    // emitted then.
    m_dataSet = ds;
    emit dataSetChanged(ds);
}
