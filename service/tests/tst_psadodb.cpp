/*
 * Tests TpsADOData, which sorts a record set by named fields and moves its cursor to a key, and
 * the functions that compare and convert its values. The record sets are built in memory, so
 * positions and comparison counts can be worked out by hand. Once sort fields and record set are
 * given, Locate starts from the current record, so tests place the cursor first. With one sort
 * field it continues with a Find; with several, mode 1 searches within a logarithmic number of
 * comparisons and mode 0 walks record by record. Cursor, lastCriterion, errorString and
 * comparisons show which path ran.
 */
#include "service/core/psadodb.h"

#include <QTest>

#include <limits>

namespace {

FieldDef def(const char *name, FieldType type, int scale = 0)
{
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.scale = scale;
    return f;
}

// Puts l_id in the second column, so a test reading column 0 by mistake gets a text such as "n9"
// instead of the number. Records keep the order given; a test that wants 5, 7, 9 from {9, 5, 7}
// relies on the component's sort. An empty list gives an open record set without records.
TRecordsetPtr ids(std::initializer_list<int> values)
{
    TRecordsetBuilder b({def("vc_name", FieldType::String), def("l_id", FieldType::Integer)});
    for (int v : values) {
        b.addRow();
        b.setText(0, QStringLiteral("n%1").arg(v));
        b.setInt(1, v);
    }
    return b.finish();
}

// 1000 records keyed by (a, b): a = i / 10, b = a letter; stored out of order.
TRecordsetPtr pairs()
{
    TRecordsetBuilder b({def("a", FieldType::Integer), def("b", FieldType::String)});
    for (int k = 0; k < 1000; ++k) {
        // 7919 shares no factor with 1000, so k * 7919 % 1000 takes each value from 0 to 999
        // exactly once: 0, 919, 838 and so on. No key is repeated and none is missing.
        const int i = (k * 7919) % 1000;
        b.addRow();
        b.setInt(0, i / 10);
        b.setText(1, QString(QChar(u'a' + i % 10)));
    }
    return b.finish();
}

// Key of the record that pairs() builds from the same i. Sorted by a and b that record stands at
// position i + 1, as positions count from 1: pairKey(423) is (42, "d") at position 424.
Variant pairKey(int i)
{
    return Variant::array({Variant(i / 10), Variant(QString(QChar(u'a' + i % 10)))});
}

} // namespace

class tst_PsAdoData : public QObject
{
    Q_OBJECT

private slots:
    void oneFieldKeyUsesFind();
    void oneFieldKeySearchesBackward();
    void currentRecordAlreadyMatches();
    void locateFindsWhatItsCriterionFinds_data();
    void locateFindsWhatItsCriterionFinds();
    void locateReadsTheRecordAgainAfterTheOrderChanged();
    void nothingToSearch();
    void extraKeyElementsAreIgnored();
    void binarySearchComparisons();
    void walkComparesOncePerRecordPassed();
    void walkStopsAtTheFirstRecordBeyondTheKey();
    void sortIsAppliedWhenActive();
    void unknownSortFieldFails();
    void fieldNamesWithBlanks();
    void compareVariants_data();
    void compareVariants();
    void fieldValueToVariant();
    void locateTellsIntegersBeyondDoublesApart();
};

void tst_PsAdoData::locateTellsIntegersBeyondDoublesApart()
{
    // From 2^53 on, a double no longer holds every integer: 2^53 + 1 rounds to 2^53. A comparison
    // by way of doubles would take these neighbouring keys for one another.
    const qint64 big = qint64(1) << 53;
    TRecordsetBuilder b({def("l_id", FieldType::BigInt), def("k", FieldType::Integer)});
    for (qint64 v : {big + 2, big, big + 1, big - 1}) {
        b.addRow();
        b.setInt(0, v);
        b.setInt(1, 1);
    }
    TRecordsetPtr rs = b.finish();
    // The single field takes the Find path and the pair takes the path for several fields. The
    // second field is 1 in all records, so l_id alone still decides.
    for (const QString &fields : {QStringLiteral("l_id"), QStringLiteral("l_id,k")}) {
        TpsADOData data;
        data.SetSortFields(fields);
        data.SetRecordset(rs);
        for (qint64 key : {big + 1, big, big + 2, big - 1}) {
            for (int mode : {0, 1}) {
                // Starting from each record makes the search run forward, run backward and begin
                // on the match itself.
                for (int start = 0; start < rs->recordCount(); ++start) {
                    rs->setAbsolutePosition(start + 1);
                    const Variant k = fields.contains(u',')
                                          ? Variant::array({Variant(key), Variant(1)})
                                          : Variant(key);
                    QVERIFY(data.Locate(k, mode));
                    QCOMPARE(rs->value(0), Variant(key));
                    // Compares the plain 64-bit integers too, so the result does not rest on how
                    // Variant defines equality.
                    QCOMPARE(*rs->value(0).integerValue(), key);
                }
            }
        }
    }
}

void tst_PsAdoData::oneFieldKeyUsesFind()
{
    TRecordsetPtr rs = ids({9, 5, 7});
    TpsADOData data;
    QVERIFY(data.SetSortFields(QStringLiteral("l_id")));
    QVERIFY(data.SetRecordset(rs));
    QCOMPARE(rs->sort(), QStringLiteral("l_id"));
    // Field 1 is l_id. Giving the record set to the component also turns on this property of the
    // sort field.
    QCOMPARE(rs->fieldProperty(1, QStringLiteral("Optimize")), Variant(true));
    rs->moveFirst(); // 5
    QVERIFY(data.Locate(Variant(7), 1));
    QCOMPARE(data.lastCriterion(), QStringLiteral("l_id=#7#"));
    QCOMPARE(rs->value(u"l_id"), Variant(7));
    // Only the record 5 was compared, to learn that 7 lies ahead. The Find that follows adds
    // nothing to the count.
    QCOMPARE(data.comparisons(), 1);
    QVERIFY(!data.Locate(Variant(6), 1));
    // A key that is merely absent returns false without an error text; only a search that could
    // not be carried out leaves one.
    QVERIFY(data.errorString().isEmpty());
}

void tst_PsAdoData::oneFieldKeySearchesBackward()
{
    TRecordsetPtr rs = ids({9, 5, 7});
    TpsADOData data;
    // The field is named l_id, so this also shows that sort field names are matched without regard
    // to case.
    data.SetSortFields(QStringLiteral("L_ID"));
    data.SetRecordset(rs);
    rs->moveLast(); // 9
    // With one sort field only the first element of an array key counts. 5 is below the current 9,
    // so the search has to run backward.
    QVERIFY(data.Locate(Variant::array({Variant(5), Variant(QStringLiteral("ignored"))}), 1));
    QCOMPARE(rs->value(u"l_id"), Variant(5));
    rs->moveLast();
    QVERIFY(!data.Locate(Variant(10), 0)); // after the last: found nowhere ahead
    QVERIFY(rs->eof());
    // A key that cannot be a value of the field: the record set's complaint comes back.
    rs->moveLast();
    QVERIFY(!data.Locate(Variant(QStringLiteral("abc")), 1));
    QVERIFY(!data.errorString().isEmpty());
}

void tst_PsAdoData::currentRecordAlreadyMatches()
{
    TRecordsetPtr rs = ids({5, 7, 9});
    TpsADOData data;
    data.SetSortFields(QStringLiteral("l_id"));
    data.SetRecordset(rs);
    rs->setAbsolutePosition(2);
    QVERIFY(data.Locate(Variant(7), 1));
    QCOMPARE(data.comparisons(), 1);
    // The criterion is recorded only when a Find is made, so an empty text proves that the
    // comparison alone settled the matter.
    QVERIFY(data.lastCriterion().isEmpty()); // no Find
    QCOMPARE(rs->absolutePosition(), 2);
}

void tst_PsAdoData::locateFindsWhatItsCriterionFinds_data()
{
    QTest::addColumn<Variant>("key");
    QTest::newRow("repeated") << Variant(7);
    QTest::newRow("once") << Variant(5);
    QTest::newRow("first") << Variant(3);
    QTest::newRow("last") << Variant(12);
    QTest::newRow("absent between") << Variant(6);
    // -1 is an ordinary key here, while in the record list of the test -1 stands for a Null field.
    // It sorts above Null and below 3.
    QTest::newRow("absent before") << Variant(-1);
    QTest::newRow("absent after") << Variant(100);
    QTest::newRow("Null") << Variant::null();
    QTest::newRow("whole double") << Variant(7.0);
    QTest::newRow("fraction") << Variant(7.5);
    QTest::newRow("text") << Variant(QStringLiteral("9"));
    QTest::newRow("text no number") << Variant(QStringLiteral("x"));
    // An array key must act like its first element, here 9; the test builds its criterion from
    // that element alone.
    QTest::newRow("array") << Variant::array({Variant(9), Variant(QStringLiteral("ignored"))});
}

void tst_PsAdoData::locateFindsWhatItsCriterionFinds()
{
    // Locate from every position against the steps it stands for: compare with the current
    // record, then Find the criterion «l_id=#key#» forward or backward.
    QFETCH(Variant, key);
    TRecordsetBuilder b({def("l_id", FieldType::Integer)});
    for (int v : {9, 5, 7, -1, 3, 7, 12}) { // -1: Null
        b.addRow();
        if (v >= 0)
            b.setInt(0, v);
    }
    // The repeated 7 stands at positions 4 and 5, so the direction decides which one is hit: from
    // Null the forward search meets 4 first, from 12 the backward search meets 5.
    TRecordsetPtr rs = b.finish(); // sorted: Null 3 5 7 7 9 12
    // The clone has a cursor of its own, so Locate on one and the separate steps on the other can
    // start from the same position without disturbing each other.
    TRecordsetPtr expected = rs->clone();
    TpsADOData data;
    TpsADOData steps;
    for (TpsADOData *d : {&data, &steps})
        d->SetSortFields(QStringLiteral("l_id"));
    data.SetRecordset(rs);
    steps.SetRecordset(expected);
    const QString criterion
        = TRecordset::equalityCriterion(QStringLiteral("l_id"), key.isArray() ? key.at(0) : key);
    // Positions 1 to 7 are records. 0 and 8 put the cursor before the first and after the last,
    // where there is no current record to compare with.
    for (int start = 0; start <= rs->recordCount() + 1; ++start) {
        rs->setAbsolutePosition(start);
        expected->setAbsolutePosition(start);
        // Kept because Locate leaves the criterion of the previous round in place when the current
        // record already matches.
        const QString before = data.lastCriterion();
        const bool found = data.Locate(key, 1);
        // The sign is that of the key against the record: positive means the key sorts after the
        // record, so the search goes forward. It must be taken before the find below moves the
        // cursor of the clone.
        const int c = steps.CompareRow(key);
        bool ok = c == 0;
        if (c != 0) {
            const SearchDirection dir
                = c > 0 ? SearchDirection::Forward : SearchDirection::Backward;
            const bool evaluated = expected->find(criterion, 0, dir);
            // A miss runs off the end in the direction searched, so eof tells a forward miss and
            // bof a backward one.
            ok = evaluated && (c > 0 ? !expected->eof() : !expected->bof());
            QCOMPARE(data.errorString().isEmpty(), evaluated);
            // A key that makes the criterion unusable must bring back the record set's own message
            // unchanged.
            if (!evaluated)
                QCOMPARE(data.errorString(), expected->errorString());
        }
        const QByteArray where = QByteArray("from ") + QByteArray::number(start);
        QVERIFY2(found == ok, where.constData());
        QVERIFY2(rs->absolutePosition() == expected->absolutePosition(), where.constData());
        QCOMPARE(rs->bof(), expected->bof());
        QCOMPARE(rs->eof(), expected->eof());
        QCOMPARE(data.lastCriterion(), c == 0 ? before : criterion);
    }
}

// Guards against remembering a comparison by position alone. After the filter, position 3 holds 9
// where it held 7, so a remembered match would return true with the cursor on the wrong record.
void tst_PsAdoData::locateReadsTheRecordAgainAfterTheOrderChanged()
{
    TRecordsetPtr rs = ids({9, 5, 7, 3});
    TpsADOData data;
    data.SetSortFields(QStringLiteral("l_id"));
    data.SetRecordset(rs); // 3 5 7 9
    rs->moveFirst();
    QVERIFY(data.Locate(Variant(7), 1));
    QCOMPARE(rs->absolutePosition(), 3);
    // Another record now stands at the same position: the key must be compared with it.
    QVERIFY(rs->setFilter(QStringLiteral("l_id<>5"))); // 3 7 9
    rs->setAbsolutePosition(3);
    QCOMPARE(rs->value(u"l_id"), Variant(9));
    data.resetComparisons();
    QVERIFY(data.Locate(Variant(7), 1));
    QCOMPARE(rs->value(u"l_id"), Variant(7));
    QCOMPARE(data.lastCriterion(), QStringLiteral("l_id=#7#")); // found by a Find, backward
    // The same goes for another record set at the same position.
    TRecordsetPtr other = ids({1, 2, 3, 4});
    data.SetRecordset(other);
    other->setAbsolutePosition(2);
    QVERIFY(data.Locate(Variant(4), 1));
    QCOMPARE(other->absolutePosition(), 4);
    // 7 is above the current 4, so the search goes forward past the last record. The match for 7
    // in the earlier record set must have no influence.
    QVERIFY(!data.Locate(Variant(7), 1));
    QVERIFY(other->eof());
}

// Goes through the missing preconditions one after another: no record set, no sort fields, no
// records, no key elements. Locate returns false for each, and the count of 0 shows that it gave
// up before comparing.
void tst_PsAdoData::nothingToSearch()
{
    TpsADOData data;
    QVERIFY(!data.Locate(Variant(1), 1)); // no record set, no sort fields
    TRecordsetPtr rs = ids({5, 7});
    data.SetRecordset(rs);
    QVERIFY(!data.Locate(Variant(5), 1)); // empty SortFields
    QCOMPARE(data.comparisons(), 0);
    TRecordsetPtr none = ids({});
    data.SetSortFields(QStringLiteral("l_id"));
    data.SetRecordset(none);
    QVERIFY(!data.Locate(Variant(5), 1));
    QVERIFY(!data.Locate(Variant::array({Variant(5), Variant(1)}), 0));
    QCOMPARE(data.comparisons(), 0);
    QVERIFY(!data.Locate(Variant::array(0), 1)); // a key without elements
}

void tst_PsAdoData::extraKeyElementsAreIgnored()
{
    TRecordsetPtr rs = pairs();
    TpsADOData data;
    data.SetSortFields(QStringLiteral("a,b"));
    data.SetRecordset(rs);
    // Two sort fields but three elements: the third belongs to no field and must neither fail the
    // search nor take part in it. The match is i = 422, at position 423.
    const Variant key = Variant::array(
        {Variant(42), Variant(QStringLiteral("c")), Variant(QStringLiteral("not a field"))});
    for (int mode : {0, 1}) {
        rs->moveFirst();
        QVERIFY(data.Locate(key, mode));
        QCOMPARE(rs->value(u"a"), Variant(42));
        QCOMPARE(rs->value(u"b"), Variant(QStringLiteral("c")));
    }
}

void tst_PsAdoData::binarySearchComparisons()
{
    TRecordsetPtr rs = pairs();
    TpsADOData data;
    QVERIFY(data.SetSortFields(QStringLiteral("a, b")));
    QVERIFY(data.SetRecordset(rs));
    // The blank after the comma is gone: the record set gets the names joined again, not the text
    // as given.
    QCOMPARE(rs->sort(), QStringLiteral("a,b"));
    int worst = 0;
    for (int i = 0; i < 1000; ++i) {
        // 37 shares no factor with 1000, so the 1000 rounds start from 1000 different positions,
        // such as 1, 38 and 75. Parentheses and the added 1 keep them within 1 to 1000.
        rs->setAbsolutePosition(1 + (i * 37) % 1000); // from wherever the cursor is
        data.resetComparisons();
        QVERIFY2(data.Locate(pairKey(i), 1), qPrintable(QString::number(i)));
        QCOMPARE(rs->absolutePosition(), i + 1);
        worst = std::max(worst, data.comparisons());
    }
    // Ten halvings are enough for 1000 records, as 2^10 is 1024; one more comparison is allowed
    // for the current record. A walk would need up to 1000.
    QVERIFY2(worst <= 11, qPrintable(QString::number(worst)));
    // The absent keys lie inside the range, below the first record and above the last, where a
    // runs from 0 to 99. A miss must stay within the same limit as a hit.
    for (const Variant &absent : {Variant::array({Variant(42), Variant(QStringLiteral("z"))}),
                                  Variant::array({Variant(-1), Variant(QStringLiteral("a"))}),
                                  Variant::array({Variant(100), Variant(QStringLiteral("a"))})}) {
        rs->moveFirst();
        data.resetComparisons();
        QVERIFY(!data.Locate(absent, 1));
        QVERIFY(data.comparisons() <= 11);
    }
    // From before the first record the search starts at the first.
    rs->moveFirst();
    rs->movePrevious();
    QVERIFY(data.Locate(pairKey(500), 1));
    QCOMPARE(rs->absolutePosition(), 501);
}

void tst_PsAdoData::walkComparesOncePerRecordPassed()
{
    TRecordsetPtr rs = pairs();
    TpsADOData data;
    data.SetSortFields(QStringLiteral("a,b"));
    data.SetRecordset(rs);
    rs->setAbsolutePosition(101);
    QVERIFY(data.Locate(pairKey(130), 0)); // forward: records 101..131
    QCOMPARE(rs->absolutePosition(), 131);
    // The starting record and the match both count: 131 - 101 + 1 = 31. The backward walk gives
    // 131 - 121 + 1 = 11 in the same way.
    QCOMPARE(data.comparisons(), 31);
    data.resetComparisons();
    QVERIFY(data.Locate(pairKey(120), 0)); // backward: 131..121
    QCOMPARE(rs->absolutePosition(), 121);
    QCOMPARE(data.comparisons(), 11);
}

void tst_PsAdoData::walkStopsAtTheFirstRecordBeyondTheKey()
{
    TRecordsetPtr rs = pairs();
    TpsADOData data;
    data.SetSortFields(QStringLiteral("a,b"));
    data.SetRecordset(rs);
    rs->setAbsolutePosition(1);
    // (3, "cc") falls between (3, "c") at position 33 and (3, "d") at position 34. The walk can
    // give up at the first record past that gap, so where the cursor stays after a miss depends on
    // the side it came from.
    const Variant between = Variant::array({Variant(3), Variant(QStringLiteral("cc"))});
    QVERIFY(!data.Locate(between, 0));
    QCOMPARE(rs->absolutePosition(), 34); // (3, "d"): the first record above the key
    QCOMPARE(data.comparisons(), 34);
    rs->setAbsolutePosition(60);
    QVERIFY(!data.Locate(between, 0));
    QCOMPARE(rs->absolutePosition(), 33); // (3, "c"): the first record below it
    rs->setAbsolutePosition(5);
    QVERIFY(!data.Locate(Variant::array({Variant(-5), Variant(QStringLiteral("a"))}), 0));
    // The key is below the first record, so nothing stops the backward walk and it ends before the
    // first.
    QVERIFY(rs->bof());
}

void tst_PsAdoData::sortIsAppliedWhenActive()
{
    TpsADOData data;
    // No record set: the names are kept, nothing is applied.
    QVERIFY(data.SetSortFields(QStringLiteral(" l_id , vc_name")));
    QCOMPARE(data.SortFields(), (QStringList{"l_id", "vc_name"}));
    TRecordsetPtr closed = ids({2, 1});
    // A closed record set is accepted without an error, but the component does not count as active
    // and the sort waits.
    closed->close();
    QVERIFY(data.SetRecordset(closed));
    QVERIFY(!data.Active());

    TRecordsetPtr rs = ids({2, 1});
    QVERIFY(data.SetRecordset(rs));
    QVERIFY(data.Active());
    QCOMPARE(rs->sort(), QStringLiteral("l_id,vc_name"));
    // The same record set again applies nothing: a sort set meanwhile stays.
    QVERIFY(rs->setSort(QStringLiteral("vc_name DESC")));
    // Only a change of record set applies the sort fields, so callers may assign the same one
    // repeatedly without losing an order set in between.
    QVERIFY(data.SetRecordset(rs));
    QCOMPARE(rs->sort(), QStringLiteral("vc_name DESC"));
    // New sort fields are applied at once.
    QVERIFY(data.SetSortFields(QStringLiteral("vc_name")));
    QCOMPARE(rs->sort(), QStringLiteral("vc_name"));
    QVERIFY(data.SetRecordset(nullptr));
    QVERIFY(!data.Active());
    QCOMPARE(rs->state(), RecordsetState::Open); // never closed by the component
}

void tst_PsAdoData::unknownSortFieldFails()
{
    TRecordsetPtr rs = ids({2, 1});
    TpsADOData data;
    QVERIFY(data.SetRecordset(rs));
    QVERIFY(rs->setSort(QStringLiteral("vc_name")));
    // One unknown name rejects the whole list: l_id exists, yet it is not applied on its own, and
    // the previous order stays in force.
    QVERIFY(!data.SetSortFields(QStringLiteral("l_id,nosuch")));
    QVERIFY(data.errorString().contains(u"nosuch"));
    QCOMPARE(rs->sort(), QStringLiteral("vc_name")); // the sort text is not set
    // A record with l_id 1 exists, but without an applied sort Locate must not report it.
    QVERIFY(!data.Locate(Variant(1), 1));
}

void tst_PsAdoData::fieldNamesWithBlanks()
{
    TRecordsetBuilder b({def("fund id", FieldType::Integer)});
    for (int v : {3, 1, 2}) {
        b.addRow();
        b.setInt(0, v);
    }
    TRecordsetPtr rs = b.finish();
    TpsADOData data;
    // The quotes belong to the sort syntax and keep the blank inside one name. The criterion
    // writes the same name in brackets, so the component has to translate between the two forms.
    QVERIFY(data.SetSortFields(QStringLiteral("\"fund id\"")));
    QVERIFY2(data.SetRecordset(rs), qPrintable(data.errorString()));
    QCOMPARE(rs->sort(), QStringLiteral("\"fund id\""));
    rs->moveFirst();
    QVERIFY2(data.Locate(Variant(3), 1), qPrintable(data.errorString()));
    QCOMPARE(rs->absolutePosition(), 3);
    // The criterion told brackets the name, and the record set reads it back.
    QCOMPARE(data.lastCriterion(), QStringLiteral("[fund id]=#3#"));
    rs->moveFirst();
    QVERIFY(rs->find(data.lastCriterion()));
    QCOMPARE(rs->absolutePosition(), 3);
}

void tst_PsAdoData::compareVariants_data()
{
    QTest::addColumn<Variant>("a");
    QTest::addColumn<Variant>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("Null, 5") << Variant::null() << Variant(5) << -1;
    QTest::newRow("5, Null") << Variant(5) << Variant::null() << 1;
    // Null against unassigned gives -1 in both orders, so swapping the arguments does not flip the
    // sign for this pair.
    QTest::newRow("Null, unassigned") << Variant::null() << Variant() << -1;
    QTest::newRow("unassigned, Null") << Variant() << Variant::null() << -1;
    QTest::newRow("unassigned, unassigned") << Variant() << Variant() << 0;
    QTest::newRow("Null, Null") << Variant::null() << Variant::null() << 0;
    QTest::newRow("5, unassigned") << Variant(5) << Variant() << 1;
    QTest::newRow("2, 10") << Variant(2) << Variant(10) << -1;
    // With a text on one side the values are compared as texts, where "10" comes before "9". Two
    // numbers, as in the row above, are compared by value.
    QTest::newRow("text 10, number 9") << Variant(QStringLiteral("10")) << Variant(9) << -1;
    // Decimal{2125, 3} is 2125 with three decimal places, that is 2.125, which a double holds
    // exactly.
    QTest::newRow("decimal, double") << Variant(Decimal{2125, 3}) << Variant(2.125) << 0;
    QTest::newRow("true before false") << Variant(true) << Variant(false) << -1;
    QTest::newRow("date, later date")
        << Variant(QDate(2026, 1, 1)) << Variant(QDate(2026, 1, 2)) << -1;
    // Dates count as days from 30 December 1899, which makes 1 January 2026 day 46023.
    QTest::newRow("date, its serial number") << Variant(QDate(2026, 1, 1)) << Variant(46023) << 0;
    const qint64 big = qint64(1) << 53;
    QTest::newRow("2^53+1, 2^53") << Variant(big + 1) << Variant(big) << 1;
    QTest::newRow("2^63-1, 2^63-2") << Variant(std::numeric_limits<qint64>::max())
                                    << Variant(std::numeric_limits<qint64>::max() - 1) << 1;
    // The decimal is (2^53 + 1) - 0.1. As a double it could not be told from its integer
    // neighbours, so the comparison has to stay exact.
    QTest::newRow("integer, decimal just below")
        << Variant(big + 1) << Variant(Decimal{(big + 1) * 10 - 1, 1}) << 1;
    QTest::newRow("decimal, equal integer")
        << Variant(Decimal{(big + 1) * 100, 2}) << Variant(big + 1) << 0;
    // Turning the integer into a double would round it to 2^53 and give 0. This row and the next
    // demand an exact result from either side.
    QTest::newRow("double 2^53, integer 2^53+1") << Variant(double(big)) << Variant(big + 1) << -1;
    QTest::newRow("integer 2^53+1, double 2^53") << Variant(big + 1) << Variant(double(big)) << 1;
    QTest::newRow("fraction above an integer") << Variant(7.5) << Variant(7) << 1;
    QTest::newRow("texts equal") << Variant(QStringLiteral("基金"))
                                 << Variant(QStringLiteral("基金")) << 0;
    // Which case sorts first depends on the locale, so the expected sign comes from the same text
    // comparison instead of a constant. The test adds that it must not be 0.
    QTest::newRow("texts by case")
        << Variant(QStringLiteral("abc")) << Variant(QStringLiteral("ABC"))
        << (compareLocaleText(QStringLiteral("abc"), QStringLiteral("ABC")));
}

void tst_PsAdoData::compareVariants()
{
    QFETCH(Variant, a);
    QFETCH(Variant, b);
    QFETCH(int, expected);
    QCOMPARE(CompareVariants(a, b), expected);
    if (QTest::currentDataTag() == QLatin1String("texts by case"))
        QVERIFY(expected != 0);
}

void tst_PsAdoData::fieldValueToVariant()
{
    TRecordsetBuilder b({def("en_je", FieldType::Decimal, 3), def("img", FieldType::LongBinary),
                         def("l_id", FieldType::Integer)});
    b.addRow();
    b.setDecimal(0, Decimal{2125, 3});
    b.setBinary(1, QByteArray("\x41\x42"));
    b.setInt(2, 7);
    // Sets no values, so its three fields are Null and the loop below can check that Null survives
    // for each field type.
    b.addRow();
    TRecordsetPtr rs = b.finish();
    const Variant dec = FieldValueToVariant(*rs, 0);
    QCOMPARE(dec.type(), Variant::Double);
    QCOMPARE(dec.toDouble(), 2.125);
    QCOMPARE(FieldValueToVariant(*rs, 1), Variant(QStringLiteral("AB")));
    QCOMPARE(FieldValueToVariant(*rs, 2), Variant(7));
    rs->moveNext();
    for (int c = 0; c < 3; ++c)
        QVERIFY(FieldValueToVariant(*rs, c).isNull());
    // For a long binary field, text passes through unchanged, while a value that is neither text
    // nor an array of bytes, here the number 5, becomes Null.
    QCOMPARE(FieldValueToVariant(Variant(QStringLiteral("xy")), FieldType::LongBinary),
             Variant(QStringLiteral("xy")));
    QVERIFY(FieldValueToVariant(Variant(5), FieldType::LongBinary).isNull());
    const Variant high
        = FieldValueToVariant(Variant::array({Variant(0xE9)}), FieldType::LongBinary);
    // Each byte becomes the character with the same code, so 0xE9 gives U+00E9. Decoding as UTF-8
    // would fail, as a lone 0xE9 is an incomplete sequence.
    QCOMPARE(high.toString(), QString(QChar(0xE9)));
}

QTEST_GUILESS_MAIN(tst_PsAdoData)
#include "tst_psadodb.moc"
