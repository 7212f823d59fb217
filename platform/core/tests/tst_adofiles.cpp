// Record sets as the peers' own component saves them: the type spellings it writes, pending
// changes in the data section, the limits of its number types, long fields, shaped record sets.

#include "platform/core/celltext.h"
#include "platform/core/rowstore.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/testresult.h"

#include <QFile>
#include <QTest>

namespace {

// The text comes back decoded as UTF-8, ready for XmlToRecordSet. A fixture that cannot be opened
// ends the whole run through qFatal, so a missing file is not taken for a refused record set.
QString fixture(const char *name)
{
    QFile f(QFINDTESTDATA(QStringLiteral("data/ado/") + QString::fromUtf8(name)));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QString::fromUtf8(f.readAll());
}

// Reads a fixture that should be accepted. On a refusal the reason goes to the log and the pointer
// comes back null, so callers check it with QVERIFY before they use it; tests of refusals call
// XmlToRecordSet themselves to get at the error text.
TRecordsetPtr load(const char *name)
{
    TRecordsetPtr rs;
    QString error;
    if (!XmlToRecordSet(fixture(name), rs, error))
        qWarning("%s: %s", name, qUtf8Printable(error));
    return rs;
}

} // namespace

// The accepting tests load a fixture, check what was read and, for several of them, write it out
// and read it a second time. The refusing tests look for a fragment of the error text and check
// that no record set was handed out.
class tst_AdoFiles : public QObject
{
    Q_OBJECT

private slots:
    void typeSpellings_data();
    void typeSpellings();
    void pendingChanges();
    void forcedNulls();
    void forcedNullsRefused_data();
    void forcedNullsRefused();
    void limitsOfTheNumberTypes();
    void widestNumbers_data();
    void widestNumbers();
    void widestNumbersOrdered_data();
    void widestNumbersOrdered();
    void widestNumbersFound_data();
    void widestNumbersFound();
    void widestNumbersShownAndWrittenBack();
    void widenedDecimalsWrittenBack();
    void shapedRecordSets();
    void shapedRefused_data();
    void shapedRefused();
    void refusedWithTheReason_data();
    void refusedWithTheReason();
};

// One row for each type spelling: the field in types.xml, the field type it has to become and the
// value in the first record. The whole-number rows mostly sit at an end of their range, where a
// type read too narrow or with the wrong sign would show.
void tst_AdoFiles::typeSpellings_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<Variant>("value");
    QTest::newRow("float") << "c_float" << FieldType::Double << Variant(1.5);
    QTest::newRow("r4") << "c_r4" << FieldType::Double << Variant(-0.25);
    QTest::newRow("i1") << "c_i1" << FieldType::Integer << Variant(-128);
    QTest::newRow("i2") << "c_i2" << FieldType::Integer << Variant(-32768);
    QTest::newRow("i4") << "c_i4" << FieldType::Integer << Variant(qint64(-2147483648LL));
    QTest::newRow("ui1") << "c_ui1" << FieldType::Integer << Variant(255);
    QTest::newRow("ui2") << "c_ui2" << FieldType::Integer << Variant(65535);
    // 4294967295 is 2^32 - 1 and does not fit a signed 32-bit number, so ui4 becomes BigInt while
    // i4, ui1 and ui2 stay Integer.
    QTest::newRow("ui4") << "c_ui4" << FieldType::BigInt << Variant(qint64(4294967295LL));
    // The value expected is 2^63 - 1, the largest that a signed 64-bit number holds; larger ui8
    // values are covered by the "counter" field of wide.xml.
    QTest::newRow("ui8") << "c_ui8" << FieldType::BigInt
                         << Variant(std::numeric_limits<qint64>::max());
    QTest::newRow("date") << "c_date" << FieldType::DateTime << Variant(QDate(2026, 12, 21));
    // A time without a date gets the day 30 December 1899, which is day zero of OLE Automation
    // dates.
    QTest::newRow("time") << "c_time" << FieldType::DateTime
                          << Variant(QDateTime(QDate(1899, 12, 30), QTime(17, 30)));
    QTest::newRow("uuid") << "c_uuid" << FieldType::String
                          << Variant(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
}

void tst_AdoFiles::typeSpellings()
{
    QFETCH(QString, field);
    QFETCH(FieldType, type);
    QFETCH(Variant, value);
    TRecordsetPtr rs = load("types.xml");
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 2);
    const int column = rs->fieldIndex(field);
    // fieldIndex gives a negative number for a name it does not find, so this has to hold before
    // the column is used.
    QVERIFY(column >= 0);
    QCOMPARE(rs->fieldDef(column).type, type);
    rs->moveFirst();
    QCOMPARE(rs->value(column), value);
    // Written back and read again, the value stays.
    TRecordsetPtr again;
    QString error;
    QVERIFY2(XmlToRecordSet(RecordSetToXml(*rs), again, error), qPrintable(error));
    // The record set is placed on its first record before the value is read, since only that
    // record is compared.
    again->moveFirst();
    QCOMPARE(again->value(column), value);
}

void tst_AdoFiles::pendingChanges()
{
    // Rows as they stand: the row read, the one inserted, the one updated (its current values,
    // the rest from its original); the deleted row is none.
    TRecordsetPtr rs = load("pending.xml");
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 3);
    QStringList rows;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rows << QStringLiteral("%1 %2 %3")
                    .arg(rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toString());
    }
    // The third column keeps its four decimals in the text, so 10 reads "10.0000". The order is
    // also part of what is checked: the inserted row comes between the row read and the updated
    // one.
    QCOMPARE(rows, (QStringList{"1 kept 10.0000", "2 added 20.5000", "3 after 30.0000"}));
}

void tst_AdoFiles::forcedNulls()
{
    // rs:forcenull names the fields that are Null in its row; in a changed row, in the values it
    // has now, so that its original lends them nothing.
    TRecordsetPtr rs = load("forcenull.xml");
    QVERIFY(rs);
    QStringList rows;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QStringList cells;
        // Null is spelled out as "null" so that it cannot be mistaken for an empty text in the
        // joined row.
        for (int c = 0; c < rs->fieldCount(); ++c)
            cells << (rs->value(c).isNull() ? QStringLiteral("null") : rs->value(c).toString());
        rows << cells.join(u' ');
    }
    QCOMPARE(rows, (QStringList{"1 text 5", "2 null null", "3 kept null", "4 null 9", "5 null 6",
                                "6 null 7", "7 same 8", "8 null null"}));
    // Written back, the Nulls stay Null.
    TRecordsetPtr again;
    QString error;
    QVERIFY2(XmlToRecordSet(RecordSetToXml(*rs), again, error), qPrintable(error));
    // The second record is the one looked at because both of its nullable fields are Null, as "2
    // null null" above shows.
    again->moveFirst();
    again->moveNext();
    QVERIFY(again->value(1).isNull());
    QVERIFY(again->value(2).isNull());
}

// Each row gives the whole content of the data section and a fragment of the message expected. The
// names are checked both in a plain row and in the original of an update; without its prefix,
// forcenull is looked up as a field like other attributes.
void tst_AdoFiles::forcedNullsRefused_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown name") << "<z:row ID='1' rs:forcenull='MAYBE_TEXT NOSUCH'/>"
                                  << "\"NOSUCH\" in \"rs:forcenull\" is no field of the schema";
    QTest::newRow("unknown name in an original")
        << "<rs:update><rs:original><z:row ID='1' rs:forcenull='NOSUCH'/></rs:original>"
           "<z:row MAYBE_INT='2'/></rs:update>"
        << "\"NOSUCH\" in \"rs:forcenull\" is no field of the schema";
    QTest::newRow("given twice") << "<z:row ID='1' rs:forcenull='MAYBE_INT' rs:forcenull='ID'/>"
                                 << "given twice";
    QTest::newRow("unprefixed is a field name") << "<z:row ID='1' forcenull='ID'/>"
                                                << "\"forcenull\" is no field of the schema";
}

void tst_AdoFiles::forcedNullsRefused()
{
    QFETCH(QString, row);
    QFETCH(QString, reason);
    QString xml = fixture("forcenull.xml");
    // 9 is the length of "<rs:data>", so begin is the first character after the opening tag. The
    // text from there to the closing tag is replaced, which leaves the schema as it is and the row
    // under test as the only data.
    const qsizetype begin = xml.indexOf(QStringLiteral("<rs:data>")) + 9;
    xml.replace(begin, xml.indexOf(QStringLiteral("</rs:data>")) - begin, row);
    TRecordsetPtr rs;
    QString error;
    QVERIFY(!XmlToRecordSet(xml, rs, error));
    // A refusal must leave the caller's pointer null and not hand out the rows read before the
    // fault.
    QVERIFY(!rs);
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_AdoFiles::limitsOfTheNumberTypes()
{
    TRecordsetPtr rs = load("limits.xml");
    QVERIFY(rs);
    QCOMPARE(rs->fieldDef(0).type, FieldType::String); // maxLength 4294967295: a long text
    // The declared length of 2^32 - 1 is not kept as a number: the field reports a maxLength of 0.
    QCOMPARE(rs->fieldDef(0).maxLength, 0);
    rs->moveFirst();
    QCOMPARE(rs->value(QStringLiteral("memo")).toString(), QStringLiteral("long text"));
    // With four decimals this amount is -9223372036854775808 units, which is -2^63, the lowest
    // signed 64-bit number. The second record holds the other end, 2^63 - 1 units; a detour
    // through double would lose the last digits of both.
    QCOMPARE(rs->value(QStringLiteral("cash")).toDecimal().toString(),
             QStringLiteral("-922337203685477.5808"));
    QCOMPARE(rs->value(QStringLiteral("whole")).toDecimal().toString(),
             QStringLiteral("-9223372036854775808"));
    rs->moveNext();
    QCOMPARE(rs->value(QStringLiteral("cash")).toDecimal().toString(),
             QStringLiteral("922337203685477.5807"));
    QCOMPARE(rs->value(QStringLiteral("whole")).toDecimal().toString(),
             QStringLiteral("9223372036854775807"));

    // rs:nullable="true" on the field wins over rs:maybenull="false" on its datatype, and
    // stays so when written back.
    const int loose = rs->fieldIndex(QStringLiteral("loose"));
    QVERIFY(rs->fieldDef(loose).nullable);
    TRecordsetPtr again;
    QString error;
    QVERIFY2(XmlToRecordSet(RecordSetToXml(*rs), again, error), qPrintable(error));
    QVERIFY(again->fieldDef(loose).nullable);
    again->moveFirst();
    // A Null in the first record shows that the field takes one in practice, besides carrying the
    // flag.
    QVERIFY(again->value(loose).isNull());
    QCOMPARE(again->value(QStringLiteral("cash")).toDecimal().toString(),
             QStringLiteral("-922337203685477.5808"));
}

namespace {

// The ids of the records in the record set's order.
QString ids(TRecordset &rs)
{
    // Walks the records as the current sort and filter present them and joins field 0, for example
    // "4,1,3,5,2". The record set is left at EOF, so callers that go on reading have to move
    // first.
    QStringList out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.value(0).toString();
    return out.join(u',');
}

} // namespace

// Exact texts at the edges of the wide types. A decimal's units may take 96 bits, up to
// 79228162514264337593543950335, so any 28 digits fit, wherever the decimal point stands.
void tst_AdoFiles::widestNumbers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("28 digits") << "whole28" << 1 << "-9999999999999999999999999999";
    QTest::newRow("28 digits, 10 decimals") << "amount28" << 1 << "999999999999999999.9999999999";
    // The value is padded to the scale of its field: 5 is held as 50000000000 units of ten
    // decimals.
    QTest::newRow("scale 10 filled") << "amount28" << 5 << "5.0000000000";
    QTest::newRow("28 decimals") << "fraction28" << 1 << "0.9999999999999999999999999999";
    QTest::newRow("smallest of 28 decimals")
        << "fraction28" << 2 << "-0.0000000000000000000000000001";
    QTest::newRow("largest ui8") << "counter" << 1 << "18446744073709551615";
    QTest::newRow("2^63") << "counter" << 3 << "9223372036854775808";
    // Nineteen digits at four decimals are 1000000000000000001 units, below 2^63. That is why this
    // field can keep 64-bit cells although it is declared wide.
    QTest::newRow("19 digits of a wide field") << "small28" << 3 << "100000000000000.0001";
}

void tst_AdoFiles::widestNumbers()
{
    QFETCH(QString, field);
    QFETCH(int, id);
    QFETCH(QString, text);
    TRecordsetPtr rs = load("wide.xml");
    QVERIFY(rs);
    const int column = rs->fieldIndex(field);
    QVERIFY(rs->find(QStringLiteral("id=%1").arg(id)));
    // A successful find is not enough by itself; the record set must also stand on a record, or
    // the value read next would mean nothing.
    QVERIFY(!rs->eof());
    const Variant value = rs->value(column);
    QCOMPARE(value.toString(), text);
    // Exact in its kind: a decimal, or a whole number beyond the signed range.
    if (rs->fieldDef(column).type == FieldType::Decimal) {
        QCOMPARE(value.type(), Variant::DecimalNumber);
        QCOMPARE(value.toDecimal().scale, rs->fieldDef(column).scale);
    } else {
        QCOMPARE(rs->fieldDef(column).type, FieldType::BigInt);
        // The expected text is parsed as a decimal because 2^63 and 2^64 - 1 do not fit in a
        // qint64, so no signed constant could stand here.
        QCOMPARE(value, Variant(*Decimal::parse(QStringView(text))));
    }
    // Columns whose values fit keep their 64-bit cells.
    const pz::RowStore &store = rs->store();
    QCOMPARE(store.column(rs->fieldIndex(u"small28")).storage, pz::RowStore::Storage::Int64);
    // 999999999999999999.9999999999 is almost 10^28 units, far beyond 64 bits, so this column
    // needs 128-bit cells.
    QCOMPARE(store.column(rs->fieldIndex(u"amount28")).storage, pz::RowStore::Storage::Int128);
}

// The orders are lists of ids as ids() gives them. Null sorts below all numbers, so the record
// that comes first when ascending comes last when descending.
void tst_AdoFiles::widestNumbersOrdered_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("order");
    QTest::newRow("28 digits, Null first") << "whole28"
                                           << "4,1,3,5,2";
    QTest::newRow("28 digits descending") << "whole28 DESC"
                                          << "2,3,5,1,4";
    // Records 3 and 1 end in ...9998 and ...9999. As doubles both would be 10^18 and tie; only a
    // comparison of the full units puts 3 before 1.
    QTest::newRow("one unit apart") << "amount28"
                                    << "2,4,5,3,1";
    QTest::newRow("28 decimals") << "fraction28"
                                 << "2,4,3,5,1";
    // Taken as signed 64-bit numbers, the counters from 2^63 up would be negative and would come
    // before the small ones; here records 3, 5 and 1 have to come last.
    QTest::newRow("ui8 across 2^63") << "counter"
                                     << "2,4,3,5,1";
    QTest::newRow("two wide keys") << "whole28 DESC, counter"
                                   << "2,3,5,1,4";
}

void tst_AdoFiles::widestNumbersOrdered()
{
    QFETCH(QString, sort);
    QFETCH(QString, order);
    TRecordsetPtr rs = load("wide.xml");
    QVERIFY(rs);
    QVERIFY2(rs->setSort(sort), qPrintable(rs->errorString()));
    QCOMPARE(ids(*rs), order);
}

// Constants are given bare or between # signs. A find names the one record it stops at, a filter
// names all the records that pass, in the record set's order.
void tst_AdoFiles::widestNumbersFound_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<bool>("filter"); // else Find from the first record
    QTest::addColumn<QString>("found");
    QTest::newRow("find one unit off the largest")
        << "amount28=#999999999999999999.9999999998#" << false << "3";
    QTest::newRow("find the largest ui8") << "counter=#18446744073709551615#" << false << "1";
    // Records 1 and 5 differ by one, and as doubles both are 2^64. An inexact search from the
    // first record would stop at 1.
    QTest::newRow("find a ui8 below it") << "counter=18446744073709551614" << false << "5";
    QTest::newRow("find 28 decimals")
        << "fraction28=-0.0000000000000000000000000001" << false << "2";
    // The 29th decimal is a zero and can be dropped without changing the value, so the constant
    // still equals one unit at scale 28.
    QTest::newRow("trailing zero beyond 28 decimals")
        << "fraction28=0.00000000000000000000000000010" << false << "3";
    QTest::newRow("filter above") << "amount28 > 999999999999999999.9999999998" << true << "1";
    QTest::newRow("filter ui8 from 2^63") << "counter >= 9223372036854775808" << true << "1,3,5";
    // 1.8e19 lies between 2^63, about 9.22e18 in record 3, and the two counters near 1.84e19, so
    // only 1 and 5 pass.
    QTest::newRow("filter ui8 by a double") << "counter > 1.8e19" << true << "1,5";
    // The constant has 23 digits and does not fit the column's 64-bit cells; it must be compared
    // as the huge number it is and not cut down. Record 4 fails this filter and its mirror image
    // below, as a Null does.
    QTest::newRow("filter a 64-bit column by a wide constant")
        << "small28 < 99999999999999999999999" << true << "1,2,3,5";
    QTest::newRow("filter a 64-bit column above a wide constant")
        << "small28 > -99999999999999999999999" << true << "1,2,3,5";
}

void tst_AdoFiles::widestNumbersFound()
{
    QFETCH(QString, criterion);
    QFETCH(bool, filter);
    QFETCH(QString, found);
    // Walked, then through the key index that "Optimize" builds: the same records.
    for (const bool indexed : {false, true}) {
        // The file is loaded anew in each round, so the walked round runs before any index exists
        // and the indexed one does not inherit a filter or position.
        TRecordsetPtr rs = load("wide.xml");
        QVERIFY(rs);
        if (indexed) {
            for (int c = 0; c < rs->fieldCount(); ++c)
                rs->setFieldProperty(c, QStringLiteral("Optimize"), true);
        }
        if (filter) {
            QVERIFY2(rs->setFilter(criterion), qPrintable(rs->errorString()));
            QCOMPARE(ids(*rs), found);
            continue;
        }
        rs->moveFirst();
        QVERIFY2(rs->find(criterion), qPrintable(rs->errorString()));
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value(0).toString(), found);
        // By value too, as Locate asks.
        const int column = rs->fieldIndex(criterion.section(u'=', 0, 0));
        const Variant value = rs->value(column);
        // Back to the first record, so that findEqual has to reach the match by itself instead of
        // starting on it.
        rs->moveFirst();
        QVERIFY(rs->findEqual(column, value));
        QCOMPARE(rs->value(0).toString(), found);
    }
}

// Rows are counted from 0 here, so row 4 is the record with id 5. The texts expected come from the
// exact units: a format through double could not show 28 digits.
void tst_AdoFiles::widestNumbersShownAndWrittenBack()
{
    TRecordsetPtr rs = load("wide.xml");
    QVERIFY(rs);
    const pz::RowStore &store = rs->store();
    const int amount = rs->fieldIndex(u"amount28");
    const int whole = rs->fieldIndex(u"whole28");
    const int counter = rs->fieldIndex(u"counter");
    QCOMPARE(pz::formatCellText(store, amount, 0, QStringLiteral(",##0.0000000000")),
             QStringLiteral("999,999,999,999,999,999.9999999999"));
    // Rounding to two decimals carries through all the nines, so the text gains a digit and a
    // group: 18 digits before the point become 19.
    QCOMPARE(pz::formatCellText(store, amount, 0, QStringLiteral(",##0.00")),
             QStringLiteral("1,000,000,000,000,000,000.00"));
    QCOMPARE(pz::formatCellText(store, whole, 0, QStringLiteral(",0")),
             QStringLiteral("-9,999,999,999,999,999,999,999,999,999"));
    QCOMPARE(pz::formatCellText(store, counter, 0, QStringLiteral(",0")),
             QStringLiteral("18,446,744,073,709,551,615"));
    // The plain text drops the zeros that only fill the scale: 5.0000000000 is shown as 5.
    QCOMPARE(pz::plainCellText(store, amount, 4, true), QStringLiteral("5"));
    QCOMPARE(pz::plainCellText(store, whole, 0, true),
             QStringLiteral("-9999999999999999999999999999"));
    QCOMPARE(pz::plainCellText(store, counter, 0, true), QStringLiteral("18446744073709551615"));

    // Written and read again, every value comes back the same.
    TRecordsetPtr again;
    QString error;
    QVERIFY2(XmlToRecordSet(RecordSetToXml(*rs), again, error), qPrintable(error));
    QCOMPARE(again->recordCount(), rs->recordCount());
    for (int row = 0; row < rs->recordCount(); ++row) {
        for (int c = 0; c < rs->fieldCount(); ++c) {
            QCOMPARE(again->valueAt(c, row), rs->valueAt(c, row));
            QCOMPARE(again->valueAt(c, row).type(), rs->valueAt(c, row).type());
        }
    }
}

namespace {

// A record set's rows as "field=value" texts, each chapter's rows after the row in brackets.
QString shape(TRecordset &rs)
{
    // Calls itself for the child rows, and leaves out a chapter that has none, so "7066 Value
    // Select" has no brackets. chapter(k) belongs to the current record, so it is asked for inside
    // the walk. The record set passed in ends at EOF.
    QStringList rows;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QStringList cells;
        for (int c = 0; c < rs.fieldCount(); ++c)
            cells << (rs.value(c).isNull() ? QStringLiteral("null") : rs.value(c).toString());
        for (int k = 0; k < rs.chapterCount(); ++k) {
            const TRecordsetPtr child = rs.chapter(k);
            if (child->recordCount() > 0)
                cells << rs.chapterName(k) + u'[' + shape(*child) + u']';
        }
        rows << cells.join(u' ');
    }
    return rows.join(QStringLiteral("; "));
}

} // namespace

void tst_AdoFiles::shapedRecordSets()
{
    // The parent rows are the record set; each chapter keeps, for each of them, its child rows,
    // which may have chapters of their own.
    TRecordsetPtr rs = load("shapedstores.xml");
    QVERIFY(rs);
    QCOMPARE(rs->fieldCount(), 2);
    QCOMPARE(rs->recordCount(), 3);
    QCOMPARE(rs->chapterCount(), 2);
    QCOMPARE(rs->chapterName(0), QStringLiteral("rsTrades"));
    // Chapter names are found whatever their case. A plain field is not a chapter, so its name
    // gives -1.
    QCOMPARE(rs->chapterIndex(u"RSNOTES"), 1);
    QCOMPARE(rs->chapterIndex(u"book_id"), -1);
    QCOMPARE(shape(*rs),
             QStringLiteral("6380 Steady Growth rsTrades[6380 6871 999999999999999999.9999999999; "
                            "6380 722a 3.0000000000 rsLegs[1; 2]] rsNotes[first]; "
                            "7066 Value Select; "
                            "7067 null rsTrades[7067 D4482 -0.0000000001] rsNotes[null]"));
    // A record without child rows gives an empty record set of the chapter's fields.
    rs->moveFirst();
    rs->moveNext();
    const TRecordsetPtr none = rs->chapter(0);
    QVERIFY(none);
    QCOMPARE(none->recordCount(), 0);
    QCOMPARE(none->fieldCount(), 3);
    // With no row to look at, the types and the nested chapter can only come from the schema, so
    // callers may ask an empty chapter for its fields.
    QCOMPARE(none->fieldDef(2).type, FieldType::Decimal);
    QCOMPARE(none->chapterCount(), 1);
    // Child record sets sort and find on their own; the parent keeps its place.
    rs->moveFirst();
    const TRecordsetPtr trades = rs->chapter(0);
    // In the file, trade 6871 with its amount near 10^18 comes before 722a with 3.0000000000;
    // sorted by amount, 722a comes first, which shows that the sort took effect.
    QVERIFY(trades->setSort(QStringLiteral("amount")));
    trades->moveFirst();
    QCOMPARE(trades->value(1).toString(), QStringLiteral("722a"));
    QCOMPARE(rs->value(0).toString(), QStringLiteral("6380"));
    // The two chapters have the indexes 0 and 1; an index outside them gives a null pointer, not
    // an empty record set.
    QVERIFY(!rs->chapter(2));
    QVERIFY(!rs->chapter(-1));
    rs->moveLast();
    rs->moveNext();
    QVERIFY(!rs->chapter(0)); // at EOF
    // A chapter declared with no child rows anywhere.
    TRecordsetPtr customers = load("shaped.xml");
    QVERIFY(customers);
    QCOMPARE(shape(*customers), QStringLiteral("ALFKI"));
    customers->moveFirst();
    QCOMPARE(customers->chapter(customers->chapterIndex(u"rsOrders"))->fieldDef(0).name,
             QStringLiteral("OrderID"));
    // Clones reach the same chapters.
    const TRecordsetPtr clone = rs->clone();
    // The clone has a position of its own: it is moved to the first record while the record set it
    // came from still stands at EOF.
    clone->moveFirst();
    QCOMPARE(clone->chapter(1)->value(0).toString(), QStringLiteral("first"));
}

// Each row is one replacement in shapedstores.xml that breaks one rule of shaped data, with a
// fragment of the message expected.
void tst_AdoFiles::shapedRefused_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");
    QTest::newRow("an element that is no chapter")
        << "<rsNotes note='first'/>"
        << "<rsOther note='first'/>"
        << "element \"rsOther\" inside a row is no chapter of the schema";
    // rsLegs is declared, but as a chapter of rsTrades. Chapters are looked up at the level of the
    // row they stand in, so it is unknown directly under a store.
    QTest::newRow("a grandchild at the wrong level")
        << "<rsNotes note='first'/>"
        << "<rsLegs leg='1'/>"
        << "element \"rsLegs\" inside a row is no chapter of the schema";
    QTest::newRow("a child field that is its parent's")
        << "<rsNotes note='first'/>"
        << "<rsNotes book_name='first'/>"
        << "\"book_name\" is no field of the schema";
    QTest::newRow("a child value of the wrong type") << "<rsLegs leg='1'/>"
                                                     << "<rsLegs leg='one'/>"
                                                     << "\"one\" is no int value";
    // Without the slash the element stays open, so the next end tag, that of the parent row, meets
    // rsNotes instead of its own start.
    QTest::newRow("a child row not closed") << "<rsNotes note='first'/>"
                                            << "<rsNotes note='first'>"
                                            << "end tag \"z:row\" does not match \"rsNotes\"";
    QTest::newRow("a chapter declared twice")
        << "<s:ElementType name='rsNotes' content='eltOnly' rs:relation"
        << "<s:ElementType name='rsTrades' content='eltOnly' rs:relation"
        << "chapter \"rsTrades\" declared twice";
}

void tst_AdoFiles::shapedRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    QString xml = fixture("shapedstores.xml");
    // Makes sure that the replacement has something to replace; otherwise the unchanged, valid
    // file would be parsed and the failure would point at the reader.
    QVERIFY(xml.contains(from));
    xml.replace(from, to);
    TRecordsetPtr rs;
    QString error;
    QVERIFY(!XmlToRecordSet(xml, rs, error));
    QVERIFY(!rs);
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_AdoFiles::widenedDecimalsWrittenBack()
{
    // A decimal with more decimals than its field widens the column: 28 digits then take more
    // than 96 bits of units, and are written without the zeros that end them.
    QString xml = fixture("wide.xml");
    xml.replace(QStringLiteral("whole28='-9999999999999999999999999999'"),
                QStringLiteral("whole28='-12.5'"));
    TRecordsetPtr rs;
    QString error;
    QVERIFY2(XmlToRecordSet(xml, rs, error), qPrintable(error));
    const int whole = rs->fieldIndex(u"whole28");
    // One decimal place for -12.5 gives the whole column a scale of 1. The 28 nines become
    // 99999999999999999999999999990 units, above the 96-bit limit of
    // 79228162514264337593543950335.
    QCOMPARE(rs->valueAt(whole, 1).toString(), QStringLiteral("9999999999999999999999999999.0"));
    const Result<QString> xmlBack = recordSetXml(*rs);
    QVERIFY_RESULT(xmlBack);
    const QString written = xmlBack.value();
    // Without its ".0" the number is back to 28 digits and within 96 bits, so a reader takes it.
    QVERIFY(written.contains(QStringLiteral("whole28=\"9999999999999999999999999999\"")));
    TRecordsetPtr again;
    QVERIFY2(XmlToRecordSet(written, again, error), qPrintable(error));
    QCOMPARE(again->valueAt(whole, 0), rs->valueAt(whole, 0));
    QCOMPARE(again->valueAt(whole, 1), rs->valueAt(whole, 1));

    // Units no reader takes are refused, not written.
    std::vector<FieldDef> f(1);
    f[0] = {QStringLiteral("en_big"), FieldType::Decimal, 38, 0};
    TRecordsetBuilder b(f);
    b.addRow();
    // 2^96 units, one more than 96 bits hold. The builder takes them and the value can be read, so
    // the check that is tested here is the writer's.
    b.setDecimal(0, Decimal{Decimal::maxUnits() + 1, 0});
    const TRecordsetPtr beyond = b.finish();
    QCOMPARE(beyond->value(0).toString(), QStringLiteral("79228162514264337593543950336"));
    const Result<QString> refused = recordSetXml(*beyond);
    QVERIFY(!refused);
    QVERIFY2(refused.error().contains(QStringLiteral("more digits than a record set takes")),
             qPrintable(refused.error()));
}

// Both files hold a number just too wide for its type's largest magnitude; such a number must be
// refused rather than cut or wrapped.
void tst_AdoFiles::refusedWithTheReason_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("decimal beyond 96 bits") << "toolarge.xml"
                                            << "too large";
    QTest::newRow("ui8 beyond 2^64 - 1") << "ui8toolarge.xml"
                                         << "too large";
}

void tst_AdoFiles::refusedWithTheReason()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    TRecordsetPtr rs;
    QString error;
    QVERIFY(!XmlToRecordSet(fixture(file.toUtf8().constData()), rs, error));
    QVERIFY(!rs);
    QVERIFY2(error.contains(reason), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_AdoFiles)
#include "tst_adofiles.moc"
