#pragma once

#include "pzcore_export.h"
#include "recordset.h"

#include <QHash>
#include <QObject>
#include <QPointer>

/**
 * The data set the frames and the grid work with: a record set plus a current record number,
 * display formats and suspendable display updates. Record numbers count from 1 in the
 * record set's current order (after sort and filter).
 *
 * Display updates: while disableControls() is in effect no signal is emitted; the last
 * enableControls() emits one `dataReset` when rows or filter changed meanwhile, else one
 * `orderChanged` when only the order did, else one `currentChanged` when only the current
 * record moved.
 */
class PZCORE_EXPORT TADODataSet : public QObject
{
    Q_OBJECT
public:
    explicit TADODataSet(QObject *parent = nullptr);
    ~TADODataSet() override;

    /** Shows another record set (or none); the data set is open exactly while it has one. */
    void setRecordset(TRecordsetPtr rs);
    TRecordsetPtr recordset() const { return m_rs; }
    void close() { setRecordset(nullptr); }
    bool active() const;
    bool isEmpty() const { return recordCount() == 0; }

    /** Decimal fields read as exact decimals (true) or as floating point (false, default). */
    bool enableBCD() const { return m_enableBCD; }
    void setEnableBCD(bool on) { m_enableBCD = on; }

    // --- fields ---
    int fieldCount() const;
    /** Index of the field named so, ignoring case; -1 when absent or closed. */
    int fieldIndex(QStringView name) const;
    QString fieldName(int field) const;
    const FieldDef &fieldDef(int field) const;
    bool isNumericField(int field) const;
    /** Display format of a numeric or date field (e.g. ",##0.00##"); empty for none. */
    void setDisplayFormat(const QString &fieldName, const QString &format);
    QString displayFormat(int field) const;

    // --- records ---
    int recordCount() const;
    /** Current record number (1-based), 0 when there is none. */
    int recNo() const;
    /** Moves to a record number, clamped to 1..recordCount. */
    void setRecNo(int recNo);
    /** Moves as the class library's data sets do: first() sets bof(), last() sets eof(), next()
        on the last record sets eof() and prior() on the first sets bof(), the record staying
        current; an empty or closed data set is at both. */
    void first();
    void last();
    void next();
    void prior();
    bool eof() const;
    bool bof() const;

    /** Value of a field of the current record (decimals as floating point unless enableBCD);
        Null when there is no current record. */
    Variant fieldValue(int field) const;
    Variant fieldValue(QStringView fieldName) const;
    /** Value of a field of record `recNo` (1-based) without moving the cursor. */
    Variant fieldValueAt(int field, int recNo) const;
    /** The text shown for a field of a record: its display format applied when it has one. */
    QString displayText(int field, int recNo) const;
    /** The value's plain text: numbers without grouping or format ("1234.5"). */
    QString plainText(int field, int recNo) const;

    /**
     * Moves to the first record whose key fields ("a;b" or "a,b") equal the values (one value,
     * or an array with one element per field); texts compared ignoring case when asked.
     * Returns false and stays put when there is none. One-field keys use a hash index.
     */
    bool locate(const QString &keyFields, const Variant &keyValues, bool caseInsensitive = true);

    // --- order ---
    QString sort() const;
    /** Sorts; the current record stays current. False (nothing changed) on a bad sort text. */
    bool setSort(const QString &sortText);
    QString filter() const;
    bool setFilter(const QString &filterText);

    // --- display updates ---
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    /** Increases whenever rows, order or filter change. */
    quint64 version() const { return m_version; }

signals:
    /** Rows or filter changed (or another record set is shown). */
    void dataReset();
    /** The same rows in another order (a sort); the current record is the one it was. */
    void orderChanged();
    /** The current record changed. */
    void currentChanged(int recNo);

private:
    void moveTo(int recNo, bool bof, bool eof);
    void changedData();
    void changedOrder();
    void changedCurrent();

    TRecordsetPtr m_rs;
    QHash<QString, QString> m_displayFormats; // lower-case field name -> format
    bool m_enableBCD = false;
    int m_disableCount = 0;
    bool m_bof = true; // first() and prior() on the first record; the record stays current
    bool m_eof = true; // last() and next() on the last record
    bool m_pendingData = false;
    bool m_pendingOrder = false;
    bool m_pendingCurrent = false;
    quint64 m_version = 0;
};

/** Links a view to the data set it shows. */
class PZCORE_EXPORT TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr) : QObject(parent) {}
    TADODataSet *dataSet() const { return m_dataSet; }
    void setDataSet(TADODataSet *ds);

signals:
    void dataSetChanged(TADODataSet *ds);

private:
    QPointer<TADODataSet> m_dataSet;
};
