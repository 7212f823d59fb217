#pragma once

#include "platform/core/recordset.h"
#include "platform/core/variant.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace pz {
class RowStore;
}

/**
 * Finds records of a record set by key without touching any grid: sorts the record set by the
 * key fields (asking it to index them through "Optimize") and locates a key through the record
 * set's Find for a one-field key, by binary search or by a walk for several fields.
 *
 * The record set is referenced, never opened, closed or owned. Failures the record set reports
 * (a field it does not have, a criterion it cannot evaluate) make the call return false and
 * leave errorString(); nothing throws.
 */
class TpsADOData : public QObject
{
    Q_OBJECT
public:
    explicit TpsADOData(QObject *owner = nullptr);
    ~TpsADOData() override;

    TRecordsetPtr Recordset() const { return m_recordset; }
    /** Holds another record set and, when Active, applies the sort; the same record set again
        changes nothing. False when the sort could not be applied. */
    bool SetRecordset(TRecordsetPtr recordset);

    /** Key field names in order. */
    QStringList SortFields() const { return m_sortFields; }
    /** Replaces the key fields from a comma-separated text (delimited-text rules) and, when
        Active, applies the sort. False when the sort could not be applied. */
    bool SetSortFields(const QString &commaText);

    /** A record set is held and it is open. */
    bool Active() const;

    /**
     * Makes the record whose key fields equal `key` current (one value, or an array with one
     * element per key field). Mode 1 searches binary for several fields, any other mode walks.
     * False when there is none; the current record is then wherever the search stopped.
     */
    bool Locate(const Variant &key, int mode);

    /** Compares the key with the current record: +1 at BOF, -1 at EOF, else the sign of the
        first unequal key field. */
    int CompareRow(const Variant &key);

    QString errorString() const { return m_error; }
    /** The criterion of the last Find a one-field Locate made, empty before the first. */
    QString lastCriterion() const;
    /** Key comparisons made (CompareRow calls) since the last reset; lets callers check how a
        search went. */
    int comparisons() const { return m_comparisons; }
    void resetComparisons() { m_comparisons = 0; }

private:
    bool applySort();
    bool locateOne(const Variant &value);
    int compareField(const Variant &key, int column, int row) const;
    int compareValue(const Variant &key, int column, int row) const;
    void forgetFound();

    TRecordsetPtr m_recordset;
    const pz::RowStore *m_store = nullptr; // the record set's rows, once the sort is applied
    QStringList m_sortFields;
    std::vector<int> m_columns; // the record set's field of each entry, once the sort is applied
    // The last Find of a one-field Locate: its field and key, from which its criterion is told.
    QString m_findField;
    Variant m_findKey; // when it is no integer
    qint64 m_findInteger = 0;
    bool m_findIsInteger = false;
    bool m_found = false;
    // Where Find last reached a record for an integer key in an integer field (absolute position
    // and the record set's version then; -1 when it reached none): that record's first key field
    // equals m_findInteger, so comparing the next key with it reads no cell.
    bool m_integerKey = false; // the first key field is an integer field
    int m_foundAt = -1;
    quint64 m_foundVersion = 0;
    QString m_error;
    int m_comparisons = 0;
};

/** The value of a field of the current record as the module works with it: Null stays Null; a
    long-binary field gives its text, or its bytes as the characters of a text; decimals become
    floating point; anything else unchanged. */
Variant FieldValueToVariant(const TRecordset &recordset, int field);
/** The same for a value already read from a field of this type. */
Variant FieldValueToVariant(const Variant &value, FieldType type);

/**
 * Orders key values: Unassigned first, then Null (each -1 against anything else, 0 against its
 * own kind), numbers, dates and booleans as numbers (integers and decimals exactly, see
 * CompareNumbers), any other pair as texts by the user's locale, case-sensitively. Returns -1,
 * 0 or +1.
 */
int CompareVariants(const Variant &a, const Variant &b);
