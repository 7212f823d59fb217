/*
 * Builds small record sets with TRecordsetBuilder and checks the TRecordset made from them:
 * values, moving, bookmarks, sorting, filtering, searching, cloning and closing. sample() and
 * typedSample() give each test a fresh record set with known rows, and ids() lists a column in the
 * current order. Two kinds of number must be kept apart: a store row, counted from 0 in the order
 * of adding, and a position within the current sort and filter. The larger tests have no fixed
 * answers but compare two ways to one result: sort against std::stable_sort, indexed search
 * against walking, findEqual() against find().
 */
#include "platform/core/recordset.h"
#include "platform/core/rowstore.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

FieldDef field(const char *name, FieldType type, int scale = 0, bool hidden = false)
{
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.scale = scale;
    f.hidden = hidden;
    return f;
}

// l_id, vc_name, en_je (2 decimals), l_xgbz (Null in row 4), "my field" (a name with a blank)
TRecordsetPtr sample()
{
    TRecordsetBuilder b({field("l_id", FieldType::Integer), field("vc_name", FieldType::String),
                         field("en_je", FieldType::Decimal, 2), field("l_xgbz", FieldType::Integer),
                         field("my field", FieldType::Integer)});
    // The order of these rows matters to the tests: it is the store order, so l_id 5, 7, 9, 3, 8
    // are the store rows 0 to 4. Expected lists and bookmarks throughout rely on it.
    const struct
    {
        int id;
        const char *name;
        const char *amount;
        int xgbz; // -1: Null
        int mine;
    } rows[] = {{5, "b", "10.50", 0, 3},
                {7, "a", "2.25", 2, 1},
                {9, "c", "10.50", 1, 2},
                {3, "a", "-1.00", -1, 5},
                {8, "d", "0.00", 0, 4}};
    for (const auto &r : rows) {
        // Opens the row that the setters below fill. A cell that is not set before the next
        // addRow() or finish() stays Null.
        b.addRow();
        b.setInt(0, r.id);
        b.setText(1, QString::fromUtf8(r.name));
        // The result of parse() is dereferenced unchecked, so the amounts in the table have to be
        // valid numbers.
        b.setDecimal(2, *Decimal::parse(std::string_view(r.amount)));
        if (r.xgbz >= 0)
            b.setInt(3, r.xgbz);
        b.setInt(4, r.mine);
    }
    return b.finish();
}

// Reads by position, counted from 0 here, while absolutePosition() counts from 1. valueAt() does
// not move the current record, so tests can call this and still check where the record set stands.
QList<qint64> ids(TRecordset &rs, const char *field = "l_id")
{
    QList<qint64> out;
    const int c = rs.fieldIndex(QString::fromUtf8(field));
    for (int p = 0; p < rs.recordCount(); ++p)
        out << rs.valueAt(c, p).toInt();
    return out;
}

// The order CompareVariants gives: Null first, then by value.
int referenceCompare(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    return VarCompareValue(a, b);
}

// One field of each kind, with repeated values, Null cells and a text holding '#'.
TRecordsetPtr typedSample()
{
    TRecordsetBuilder b({field("l_id", FieldType::Integer), field("vc_name", FieldType::String),
                         field("en_je", FieldType::Decimal, 2), field("r8", FieldType::Double),
                         field("d_rq", FieldType::DateTime), field("l_big", FieldType::BigInt)});
    // 2^62 and 2^62 + 1 are different integers but the same double, so a comparison made through
    // double would mix up the two rows that hold them.
    const qint64 big = qint64(1) << 62;
    const struct
    {
        int id;           // -1: Null
        const char *name; // nullptr: Null
        const char *amount;
        double real;
        QDate date;
        qint64 wide;
    } rows[] = {
        {7, "a", "10.50", 0.1, {2026, 3, 1}, big},     {5, "b", "2.25", 2.5, {2026, 1, 31}, 5},
        {-1, "", "0.00", -1, {2025, 12, 31}, big + 1}, {7, "a#b", "10.50", 0.1, {2026, 3, 1}, 7},
        {12, "A", "-1.00", 3, {2026, 3, 2}, -big},     {3, nullptr, "7.00", 7, {2026, 1, 1}, 7},
        {7, "a", "99.99", 2.5, {2026, 3, 1}, 0},       {9, "c", "7.00", 1e300, {2024, 2, 29}, 1}};
    for (const auto &r : rows) {
        b.addRow();
        // The row with id -1 keeps a Null l_id. The id 7 stands in the store rows 0, 3 and 6,
        // which gives the searches duplicates to step through.
        if (r.id >= 0)
            b.setInt(0, r.id);
        // nullptr leaves the cell Null while "" stores an empty text, so a search can be checked
        // for telling the two apart.
        if (r.name)
            b.setText(1, QString::fromUtf8(r.name));
        b.setDecimal(2, *Decimal::parse(std::string_view(r.amount)));
        b.setDouble(3, r.real);
        b.setValue(4, Variant(r.date));
        b.setInt(5, r.wide);
    }
    return b.finish();
}

} // namespace

class tst_Recordset : public QObject
{
    Q_OBJECT

private slots:
    void fieldsAndValues();
    void builderConversions();
    void navigation();
    void bookmarksAndMove();
    void sortTexts_data();
    void sortTexts();
    void badSortTextsChangeNothing_data();
    void badSortTextsChangeNothing();
    void sortKeepsCurrentRecord();
    void sortMatchesReference_data();
    void sortMatchesReference();
    void filters_data();
    void filters();
    void badFilters_data();
    void badFilters();
    void find_data();
    void find();
    void findWithIndexEqualsWalk();
    void badCriteria();
    void findEqualMatchesCriterion_data();
    void findEqualMatchesCriterion();
    void findEqualTakesHashesAsTheyStand();
    void clones();
    void closedRecordset();
};

void tst_Recordset::fieldsAndValues()
{
    TRecordsetPtr rs = sample();
    QCOMPARE(rs->fieldCount(), 5);
    QCOMPARE(rs->fieldIndex(u"L_ID"), 0);
    // Field names are matched without regard to case or outer blanks, but a blank inside, as in
    // "my field", is part of the name.
    QCOMPARE(rs->fieldIndex(u" Vc_Name "), 1);
    QCOMPARE(rs->fieldIndex(u"MY FIELD"), 4);
    QCOMPARE(rs->fieldIndex(u"nosuch"), -1);
    QCOMPARE(rs->fieldDef(2).type, FieldType::Decimal);
    QCOMPARE(rs->fieldDef(2).scale, 2);
    QCOMPARE(rs->state(), RecordsetState::Open);
    QCOMPARE(rs->absolutePosition(), 1);
    QCOMPARE(rs->value(u"l_id"), Variant(5));
    QCOMPARE(rs->value(u"en_je").type(), Variant::DecimalNumber);
    QCOMPARE(rs->value(u"en_je").toString(), QStringLiteral("10.50"));
    // The arguments are column and position, both from 0: column 3 of the fourth record is the
    // Null l_xgbz. The same column in the first record holds 0, which is a value and not Null.
    QVERIFY(rs->valueAt(3, 3).isNull());
    QVERIFY(rs->isNullAt(3, 3));
    QVERIFY(!rs->isNullAt(3, 0));
    // An unknown field gives Unassigned, which differs from the Null of an empty cell.
    QVERIFY(rs->value(u"nosuch").isUnassigned());

    rs->setFieldProperty(0, QStringLiteral("Optimize"), true);
    QCOMPARE(rs->fieldProperty(0, QStringLiteral("optimize")), Variant(true));
    // Setting Optimize has a real effect: it builds a key index for the column in the store. The
    // search tests use this to switch between index and walk.
    QVERIFY(rs->store().hasKeyIndex(0));
    QVERIFY(rs->fieldProperty(1, QStringLiteral("Optimize")).isUnassigned());
}

void tst_Recordset::builderConversions()
{
    TRecordsetBuilder b({field("i", FieldType::Integer), field("d", FieldType::Decimal, 2),
                         field("t", FieldType::DateTime), field("s", FieldType::String),
                         field("bin", FieldType::LongBinary), field("f", FieldType::Boolean)});
    b.addRow();
    // Texts are converted to the type of the field, with outer blanks ignored.
    QVERIFY(b.setValue(0, Variant(QStringLiteral(" 42 "))));
    // The wider scale applies to the column, not to this one cell: the 7 set in the next row reads
    // back as 7.000.
    QVERIFY(b.setValue(1, Variant(2.125))); // widens the column to 3 decimals, exactly
    QVERIFY(b.setValue(2, Variant(QStringLiteral("2026-12-21"))));
    QVERIFY(b.setValue(3, Variant(600001)));
    b.setBinary(4, QByteArray("AB"));
    QVERIFY(b.setValue(5, Variant(QStringLiteral("true"))));
    b.addRow();
    // A refused value returns false and leaves the cell Null, as the checks of the second row show
    // at the end. Nothing is rounded to fit.
    QVERIFY(!b.setValue(0, Variant(1.5)));             // no fraction in an integer field
    QVERIFY(!b.setValue(0, Variant(qint64(1) << 40))); // beyond 32 bits
    // Has the form of a date, but February has no 30th day.
    QVERIFY(!b.setValue(2, Variant(QStringLiteral("2026-02-30"))));
    QVERIFY(b.setValue(1, Variant(QStringLiteral("7"))));
    TRecordsetPtr rs = b.finish();
    QCOMPARE(rs->recordCount(), 2);
    QCOMPARE(rs->valueAt(0, 0), Variant(42));
    QCOMPARE(rs->valueAt(1, 0).toString(), QStringLiteral("2.125"));
    QCOMPARE(rs->valueAt(1, 1).toString(), QStringLiteral("7.000"));
    QCOMPARE(rs->valueAt(2, 0).toDate(), QDate(2026, 12, 21));
    QCOMPARE(rs->valueAt(3, 0), Variant(QStringLiteral("600001")));
    // A binary cell reads back as an array of byte values: "AB" gives 0x41 and 0x42.
    QCOMPARE(rs->valueAt(4, 0), Variant::array({Variant(0x41), Variant(0x42)}));
    QCOMPARE(rs->valueAt(5, 0), Variant(true));
    QVERIFY(rs->valueAt(0, 1).isNull());
    QVERIFY(rs->valueAt(2, 1).isNull());
}

void tst_Recordset::navigation()
{
    TRecordsetBuilder empty({field("a", FieldType::Integer)});
    TRecordsetPtr none = empty.finish();
    QCOMPARE(none->recordCount(), 0);
    QVERIFY(none->bof());
    // Without records both flags are set at once, and moving either way changes nothing and must
    // not fail.
    QVERIFY(none->eof());
    QCOMPARE(none->absolutePosition(), -1);
    QCOMPARE(none->bookmark(), -1);
    none->moveNext();
    none->movePrevious();
    QVERIFY(none->bof() && none->eof());

    TRecordsetPtr rs = sample();
    QVERIFY(!rs->bof() && !rs->eof());
    rs->moveLast();
    QCOMPARE(rs->absolutePosition(), 5);
    rs->moveNext();
    QVERIFY(rs->eof());
    QVERIFY(!rs->bof());
    // -1 stands for no current record, before the first as well as after the last. bof() and eof()
    // tell which of the two it is.
    QCOMPARE(rs->absolutePosition(), -1);
    QVERIFY(rs->value(0).isUnassigned());
    rs->moveNext(); // stays after the last
    // Two steps were made past the last record, yet one step back reaches it: the place after the
    // last is a single one and steps beyond it are not counted.
    rs->movePrevious();
    QCOMPARE(rs->absolutePosition(), 5);
    rs->moveFirst();
    rs->movePrevious();
    QVERIFY(rs->bof());
    rs->moveNext();
    QCOMPARE(rs->absolutePosition(), 1);
    // 0 means before the first record and recordCount() + 1, here 6, after the last. Values in
    // between are positions counted from 1.
    rs->setAbsolutePosition(0);
    QVERIFY(rs->bof());
    rs->setAbsolutePosition(6);
    QVERIFY(rs->eof());
    rs->setAbsolutePosition(3);
    QCOMPARE(rs->value(0), Variant(9));
}

void tst_Recordset::bookmarksAndMove()
{
    TRecordsetPtr rs = sample();
    QVERIFY(rs->setSort(QStringLiteral("l_id")));
    // l_id order: 3 5 7 8 9; rows in store 3,0,1,4,2
    rs->setAbsolutePosition(2);
    // A bookmark is the store row, not the position: the record at position 2 is l_id 5, which was
    // added first and so has bookmark 0.
    const int b = rs->bookmark();
    QCOMPARE(b, 0);
    // Counts from the bookmark in sorted order and not from the current record: two after l_id 5
    // comes 8, one before it 3.
    QVERIFY(rs->move(2, b));
    QCOMPARE(rs->value(0), Variant(8));
    QVERIFY(rs->move(-1, b));
    QCOMPARE(rs->value(0), Variant(3));
    QVERIFY(rs->move(1)); // from the current record
    QCOMPARE(rs->value(0), Variant(5));
    // Moving past an end succeeds and stops at EOF or BOF. It fails only for a bookmark that does
    // not exist, as with 99 below.
    QVERIFY(rs->move(10, b));
    QVERIFY(rs->eof());
    QVERIFY(rs->move(-10, b));
    QVERIFY(rs->bof());
    QVERIFY(rs->setBookmark(2));
    QCOMPARE(rs->value(0), Variant(9));
    QVERIFY(!rs->setBookmark(99));
    QVERIFY(!rs->errorString().isEmpty());
    QVERIFY(!rs->move(1, 99));

    // The sort stays in force under the filter, so the records are now l_id 7, 8, 9.
    QVERIFY(rs->setFilter(QStringLiteral("l_id>5")));
    QVERIFY(!rs->setBookmark(0)); // l_id 5 is filtered out
    QCOMPARE(rs->positionOfRow(0), -1);
    // positionOfRow() counts from 0: store row 4 is l_id 8, the second of the three. A row outside
    // the filter gives -1.
    QCOMPARE(rs->positionOfRow(4), 1);
}

void tst_Recordset::sortTexts_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("one field") << "l_id"
                               << "l_id" << QList<qint64>{3, 5, 7, 8, 9};
    QTest::newRow("descending, lower case") << "l_id desc"
                                            << "l_id" << QList<qint64>{9, 8, 7, 5, 3};
    // The amounts in order are -1.00 (3), 0.00 (8), 2.25 (7) and twice 10.50. l_id DESC decides
    // that last tie, so 9 comes before 5.
    QTest::newRow("decimal then id descending") << "en_je ASC, l_id DESC"
                                                << "l_id" << QList<qint64>{3, 8, 7, 9, 5};
    // The name "a" belongs to l_id 7 and 3. 7 was added earlier and therefore stays in front.
    QTest::newRow("text, ties in store order") << "vc_name"
                                               << "l_id" << QList<qint64>{7, 3, 5, 9, 8};
    QTest::newRow("Null first ascending") << "l_xgbz, l_id"
                                          << "l_id" << QList<qint64>{3, 5, 8, 9, 7};
    // DESC reverses the place of Null too, so l_id 3 moves to the end. It covers just its own
    // field: 5 and 8 share the value 0 and still ascend.
    QTest::newRow("Null last descending") << "L_XGBZ DESC, l_id"
                                          << "l_id" << QList<qint64>{7, 9, 5, 8, 3};
    QTest::newRow("quoted name with a blank") << "\"my field\" DESC"
                                              << "my field" << QList<qint64>{5, 4, 3, 2, 1};
    QTest::newRow("bracketed name") << " [my field] "
                                    << "my field" << QList<qint64>{1, 2, 3, 4, 5};
    QTest::newRow("empty text restores store order") << ""
                                                     << "l_id" << QList<qint64>{5, 7, 9, 3, 8};
}

void tst_Recordset::sortTexts()
{
    QFETCH(QString, sort);
    QFETCH(QString, field);
    QFETCH(QList<qint64>, expected);
    TRecordsetPtr rs = sample();
    QVERIFY(rs->setSort(QStringLiteral("l_id DESC"))); // a sort before must not leak through
    QVERIFY2(rs->setSort(sort), qPrintable(rs->errorString()));
    // The pointer from constData() stays valid because the temporary array lives until the end of
    // the whole expression, and ids() has finished with it by then.
    QCOMPARE(ids(*rs, field.toUtf8().constData()), expected);
    // The text is handed back as given, except for outer blanks: it is not rewritten into a
    // standard form.
    QCOMPARE(rs->sort(), sort.trimmed());
}

void tst_Recordset::badSortTextsChangeNothing_data()
{
    QTest::addColumn<QString>("sort");
    QTest::newRow("unknown field") << "nosuch";
    QTest::newRow("unknown direction") << "l_id UP";
    QTest::newRow("trailing comma") << "l_id,";
    QTest::newRow("unclosed quote") << "\"l_id";
    QTest::newRow("name with a blank unquoted") << "my field";
}

void tst_Recordset::badSortTextsChangeNothing()
{
    QFETCH(QString, sort);
    TRecordsetPtr rs = sample();
    QVERIFY(rs->setSort(QStringLiteral("l_id")));
    // Moves off the first record, so a failed sort that resets the position would be noticed.
    rs->setAbsolutePosition(2);
    const quint64 version = rs->version();
    QVERIFY(!rs->setSort(sort));
    QVERIFY(!rs->errorString().isEmpty());
    QCOMPARE(rs->sort(), QStringLiteral("l_id"));
    QCOMPARE(ids(*rs), (QList<qint64>{3, 5, 7, 8, 9}));
    QCOMPARE(rs->value(0), Variant(5));
    // The version must not move on failure, so whoever compares versions sees no change where
    // there was none.
    QCOMPARE(rs->version(), version);
}

void tst_Recordset::sortKeepsCurrentRecord()
{
    TRecordsetPtr rs = sample();
    rs->setAbsolutePosition(3); // l_id 9
    const quint64 version = rs->version();
    QVERIFY(rs->setSort(QStringLiteral("l_id")));
    QCOMPARE(rs->value(0), Variant(9));
    // The current record is kept, not the position: l_id 9 goes from position 3 in store order to
    // 5 in the sorted order.
    QCOMPARE(rs->absolutePosition(), 5);
    QVERIFY(rs->version() != version);
    rs->moveNext();
    QVERIFY(rs->eof());
    QVERIFY(rs->setSort(QStringLiteral("l_id DESC")));
    // With no current record to follow, the place after the last is kept.
    QVERIFY(rs->eof());
}

void tst_Recordset::sortMatchesReference_data()
{
    QTest::addColumn<int>("typeA");
    QTest::addColumn<int>("typeB");
    // Width of the range of random values. Together with the two field types it decides how much
    // room a pair of keys needs.
    QTest::addColumn<qint64>("span");
    QTest::addColumn<QString>("sort");
    const int i4 = int(FieldType::Integer), i8 = int(FieldType::BigInt),
              r8 = int(FieldType::Double), num = int(FieldType::Decimal),
              str = int(FieldType::String), dt = int(FieldType::DateTime);
    // Small spans pack into 64 bits, wide ones into 128, the widest take the general path.
    QTest::newRow("int, int") << i4 << i4 << qint64(50) << "a, b DESC";
    QTest::newRow("int desc, text") << i4 << str << qint64(30) << "a DESC, b";
    QTest::newRow("i8 wide, i8 wide") << i8 << i8 << (qint64(1) << 62) << "a, b";
    QTest::newRow("double, decimal") << r8 << num << qint64(1000) << "a DESC, b DESC";
    QTest::newRow("double wide, i8 wide") << r8 << i8 << (qint64(1) << 62) << "a, b";
    QTest::newRow("date, int") << dt << i4 << qint64(100) << "a, b";
}

void tst_Recordset::sortMatchesReference()
{
    QFETCH(int, typeA);
    QFETCH(int, typeB);
    QFETCH(qint64, span);
    QFETCH(QString, sort);
    const FieldType types[2] = {FieldType(typeA), FieldType(typeB)};
    TRecordsetBuilder b({field("a", types[0], 2), field("b", types[1], 2)});
    // A fixed seed, so that each run sorts the same 3000 rows.
    QRandomGenerator rng(7);
    const int n = 3000;
    for (int r = 0; r < n; ++r) {
        b.addRow();
        for (int c = 0; c < 2; ++c) {
            // About one cell in ten stays Null, so Nulls occur in both columns and also meet each
            // other as ties.
            if (rng.bounded(10) == 0)
                continue; // Null
            // Shifts the range to lie around zero, so that negative keys are covered: a span of 50
            // gives -25 to 24.
            const qint64 v = qint64(rng.generate64() % quint64(span)) - span / 2;
            switch (types[c]) {
            case FieldType::Double:
                b.setDouble(c, double(v) / 8);
                break;
            case FieldType::Decimal:
                // v is the number without its decimal point: v = 105 with scale 2 is 1.05.
                b.setDecimal(c, Decimal{v, 2});
                break;
            case FieldType::String:
                b.setText(c, QString::number(v));
                break;
            case FieldType::DateTime:
                b.setDateTime(c, v * 86400000);
                // Treats v as whole days, with 86400000 milliseconds each.
                break;
            case FieldType::Integer:
                b.setInt(c, qint32(v));
                break;
            default:
                b.setInt(c, v);
                break;
            }
        }
    }
    TRecordsetPtr rs = b.finish();
    QVERIFY(rs->setSort(sort));
    // Takes the direction from the sort text itself, the part before the comma for a and the part
    // after it for b.
    const bool descA = sort.section(u',', 0, 0).contains(u"DESC");
    const bool descB = sort.section(u',', 1, 1).contains(u"DESC");
    std::vector<int> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    // x and y are store rows, read with rowValue(). Reading by position would go through the very
    // order that is being tested.
    const auto cmp = [&](int c, int x, int y) {
        const Variant a = rs->rowValue(c, x);
        const Variant b = rs->rowValue(c, y);
        // Two texts are compared by locale, as the sort is expected to do. With a Null on either
        // side referenceCompare() decides, as for the other types.
        if (types[c] == FieldType::String && !a.isNull() && !b.isNull())
            return compareLocaleText(a.toString(), b.toString());
        return referenceCompare(a, b);
    };
    // Ties fall back to store order.
    std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
        // DESC turns the test round instead of the operands' order, so Null goes last and b is
        // still consulted only when a is equal.
        if (const int c = cmp(0, x, y))
            return descA ? c > 0 : c < 0;
        if (const int c = cmp(1, x, y))
            return descB ? c > 0 : c < 0;
        // Equal in both fields means neither is less. std::stable_sort then leaves the rows as
        // std::iota put them, in store order.
        return false;
    });
    // rowAt() turns a position, counted from 0, into a store row, so the comparison covers each
    // place in the order, ties included.
    for (int p = 0; p < n; ++p)
        QCOMPARE(rs->rowAt(p), expected[size_t(p)]);
}

void tst_Recordset::filters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("pending changes") << "l_xgbz>0" << QList<qint64>{7, 9};
    // A Null l_xgbz is not taken for 0, so l_id 3 is missing here. It takes "= NULL" to find it.
    QTest::newRow("none pending, Null left out") << "l_xgbz=0" << QList<qint64>{5, 8};
    QTest::newRow("Null") << "l_xgbz = NULL" << QList<qint64>{3};
    QTest::newRow("not Null and AND") << "l_xgbz<>null and l_id <= 8" << QList<qint64>{5, 7, 8};
    QTest::newRow("quoted text") << "vc_name='a'" << QList<qint64>{7, 3};
    // The comparison is by value, not by text: 10.50 is not less than 10.5, so both records with
    // that amount drop out.
    QTest::newRow("decimal") << "en_je >= 2.25 AND en_je<10.5" << QList<qint64>{7};
    // The constant is not cut to 7 to suit the integer field, or l_id 7 would be lost.
    QTest::newRow("fraction against integers") << "l_id < 7.5" << QList<qint64>{5, 7, 3};
    QTest::newRow("empty removes the filter") << "  " << QList<qint64>{5, 7, 9, 3, 8};
}

void tst_Recordset::filters()
{
    QFETCH(QString, filter);
    QFETCH(QList<qint64>, expected);
    TRecordsetPtr rs = sample();
    // A filter already in place must be replaced and not combined with the new one. If it stayed,
    // most rows of the table would find too few records.
    QVERIFY(rs->setFilter(QStringLiteral("l_id=5")));
    rs->moveLast();
    QVERIFY2(rs->setFilter(filter), qPrintable(rs->errorString()));
    QCOMPARE(ids(*rs), expected);
    QCOMPARE(rs->recordCount(), expected.size());
    QCOMPARE(rs->absolutePosition(), 1); // a new filter starts at the first record
    // The sort applies within the filter.
    QVERIFY(rs->setSort(QStringLiteral("l_id DESC")));
    // Sorting the expected ids gives the second answer, so the table needs one list per filter.
    QList<qint64> descending = expected;
    std::sort(descending.begin(), descending.end(), std::greater<>());
    QCOMPARE(ids(*rs), descending);
}

void tst_Recordset::badFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("unknown field") << "nosuch>0";
    QTest::newRow("no operator") << "l_xgbz 0";
    QTest::newRow("not a number") << "l_xgbz>abc";
    QTest::newRow("OR is not supported") << "l_xgbz>0 OR l_id=1";
    QTest::newRow("unclosed quote") << "vc_name='a";
    // Null can be tested with = and <> as in the good filters, but has no order.
    QTest::newRow("Null ordered") << "l_xgbz>NULL";
}

void tst_Recordset::badFilters()
{
    QFETCH(QString, filter);
    TRecordsetPtr rs = sample();
    QVERIFY(rs->setFilter(QStringLiteral("l_xgbz>0")));
    QVERIFY(!rs->setFilter(filter));
    QVERIFY(!rs->errorString().isEmpty());
    // The earlier filter stays in force, text and result alike: l_id 7 and 9 are still the two
    // records.
    QCOMPARE(rs->filter(), QStringLiteral("l_xgbz>0"));
    QCOMPARE(rs->recordCount(), 2);
}

void tst_Recordset::find_data()
{
    QTest::addColumn<int>("startPos"); // 1-based, in l_id order 3 5 7 8 9; 0 = BOF, 6 = EOF
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("expectedPos"); // -1 = BOF, -2 = EOF
    // The value may stand between # marks, between quotes or bare; all three occur in this table.
    QTest::newRow("forward from the current") << 2 << "l_id=#7#" << 0 << false << 3;
    QTest::newRow("plain value") << 1 << "l_id=9" << 0 << false << 5;
    QTest::newRow("current record matches") << 3 << "l_id=#7#" << 0 << false << 3;
    // skip moves the start that many records on before the first comparison. l_id 7 occurs just
    // once, at position 3, so a search from 4 on ends at EOF.
    QTest::newRow("skip passes the current") << 3 << "l_id=#7#" << 1 << false << -2;
    QTest::newRow("not ahead") << 4 << "l_id=#5#" << 0 << false << -2;
    QTest::newRow("backward") << 4 << "l_id=#5#" << 0 << true << 2;
    // A backward search that finds nothing ends at BOF, the end it was running towards.
    QTest::newRow("backward, not behind") << 2 << "l_id=#9#" << 0 << true << -1;
    QTest::newRow("absent value") << 1 << "l_id=#6#" << 0 << false << -2;
    QTest::newRow("from BOF") << 0 << "l_id=#3#" << 0 << false << 1;
    QTest::newRow("backward from EOF") << 6 << "l_id=#9#" << 0 << true << 5;
    QTest::newRow("duplicates: nearest ahead") << 3 << "vc_name='a'" << 0 << false << 3;
    // "a" is at the positions 1 (l_id 3) and 3 (l_id 7). Starting at 1 with skip 1 passes the
    // first and finds the second.
    QTest::newRow("duplicates: skip to the next") << 1 << "vc_name=a" << 1 << false << 3;
    // 10.5 matches the stored 10.50. It stands at the positions 2 and 5, and the one met first
    // counts.
    QTest::newRow("decimal") << 1 << "en_je=#10.5#" << 0 << false << 2;
    QTest::newRow("Null") << 2 << "l_xgbz=NULL" << 0 << true << 1;
}

void tst_Recordset::find()
{
    QFETCH(int, startPos);
    QFETCH(QString, criterion);
    QFETCH(int, skip);
    QFETCH(bool, backward);
    QFETCH(int, expectedPos);
    // Each row runs twice, since an index may change the speed of a search but not its result.
    for (const bool indexed : {false, true}) {
        TRecordsetPtr rs = sample();
        QVERIFY(rs->setSort(QStringLiteral("l_id")));
        if (indexed) {
            for (int c = 0; c < rs->fieldCount(); ++c)
                rs->setFieldProperty(c, QStringLiteral("Optimize"), true);
        }
        rs->setAbsolutePosition(startPos);
        // Finding nothing is still a success: find() returns true and the record set stands at EOF
        // or BOF. false means that the criterion was not understood.
        QVERIFY2(rs->find(criterion, skip,
                          backward ? SearchDirection::Backward : SearchDirection::Forward),
                 qPrintable(rs->errorString()));
        if (expectedPos == -1)
            QVERIFY(rs->bof());
        else if (expectedPos == -2)
            QVERIFY(rs->eof());
        else
            QCOMPARE(rs->absolutePosition(), expectedPos);
    }
}

void tst_Recordset::findWithIndexEqualsWalk()
{
    // Many records per value: the index must give the same answer as walking, from every start.
    QRandomGenerator rng(3);
    QList<int> keys;
    // The first 200 keys are 0 to 2 and give long runs of equal values; the others spread over 0
    // to 99.
    for (int r = 0; r < 400; ++r)
        keys << int(rng.bounded(r < 200 ? 3 : 100));
    // Each call makes a record set with its own store from the same keys, so the index added to
    // one of them does not reach the other.
    const auto build = [&] {
        TRecordsetBuilder b({field("k", FieldType::Integer)});
        for (int k : keys) {
            b.addRow();
            b.setInt(0, k);
        }
        TRecordsetPtr rs = b.finish();
        rs->setSort(QStringLiteral("k DESC"));
        return rs;
    };
    TRecordsetPtr walked = build();
    TRecordsetPtr indexed = build();
    indexed->setFieldProperty(0, QStringLiteral("Optimize"), true);
    // Without these two checks the test would still pass if both sides searched in the same way.
    QVERIFY(indexed->store().hasKeyIndex(0));
    QVERIFY(!walked->store().hasKeyIndex(0));
    // Starts at 0, which is before the first record, and goes up to 399 in steps of 7, so the
    // starts fall at different places within the runs.
    for (int start = 0; start <= 401; start += 7) {
        // 1 lies in the dense half, 50 and 99 can come from the sparse half only, and 1000 is
        // absent.
        for (const int key : {1, 50, 99, 1000}) {
            for (const auto dir : {SearchDirection::Forward, SearchDirection::Backward}) {
                walked->setAbsolutePosition(start);
                indexed->setAbsolutePosition(start);
                const QString crit = QStringLiteral("k=#%1#").arg(key);
                QVERIFY(walked->find(crit, 0, dir));
                QVERIFY(indexed->find(crit, 0, dir));
                QCOMPARE(indexed->absolutePosition(), walked->absolutePosition());
                // The position is -1 at both ends, so the flags are needed to tell a miss forward
                // from a miss backward.
                QCOMPARE(indexed->eof(), walked->eof());
                QCOMPARE(indexed->bof(), walked->bof());
            }
        }
    }
}

void tst_Recordset::badCriteria()
{
    TRecordsetPtr rs = sample();
    // In turn: an unknown field, a text that is no number for an integer field, no operator, and
    // two conditions where find() takes one.
    for (const QString &crit : {QStringLiteral("nosuch=1"), QStringLiteral("l_id=#abc#"),
                                QStringLiteral("l_id"), QStringLiteral("l_id=1 AND l_id=2")}) {
        // Set again for each criterion, so the check below speaks for this one alone.
        rs->setAbsolutePosition(2);
        QVERIFY2(!rs->find(crit), qPrintable(crit));
        QVERIFY(!rs->errorString().isEmpty());
        QCOMPARE(rs->absolutePosition(), 2);
    }
}

void tst_Recordset::findEqualMatchesCriterion_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<Variant>("key");
    const qint64 big = qint64(1) << 62;
    // Several keys are near misses that a careless conversion would turn into hits. 7 + 2^32 has 7
    // in its low 32 bits, 2^62 - 1 becomes 2^62 as a double, and 2.2501 would match 2.25 if
    // rounded to the two decimals of the column.
    const struct
    {
        const char *tag;
        const char *field;
        Variant key;
    } cases[] = {
        {"integer, repeated", "l_id", Variant(7)},
        {"integer, once", "l_id", Variant(5)},
        {"integer, smallest", "l_id", Variant(3)},
        {"integer, largest", "l_id", Variant(12)},
        {"integer, absent", "l_id", Variant(6)},
        {"integer, negative", "l_id", Variant(-7)},
        {"integer, beyond 32 bits", "l_id", Variant(qint64(7) + (qint64(1) << 32))},
        {"integer field, Null key", "l_id", Variant::null()},
        {"integer field, unassigned key", "l_id", Variant()},
        {"integer field, whole double", "l_id", Variant(7.0)},
        {"integer field, fraction", "l_id", Variant(7.5)},
        {"integer field, decimal", "l_id", Variant(Decimal{700, 2})},
        {"integer field, text", "l_id", Variant(QStringLiteral("9"))},
        {"integer field, text no number", "l_id", Variant(QStringLiteral("abc"))},
        {"integer field, boolean", "l_id", Variant(true)},
        {"64-bit, present", "l_big", Variant(big)},
        {"64-bit, next to one present", "l_big", Variant(big - 1)},
        {"64-bit, repeated", "l_big", Variant(7)},
        {"text, repeated", "vc_name", Variant(QStringLiteral("a"))},
        {"text, other case", "vc_name", Variant(QStringLiteral("A"))},
        {"text, empty", "vc_name", Variant(QString())},
        {"text field, Null key", "vc_name", Variant::null()},
        {"text field, number", "vc_name", Variant(5)},
        {"decimal, exact", "en_je", Variant(Decimal{1050, 2})},
        {"decimal field, double", "en_je", Variant(10.5)},
        {"decimal field, integer", "en_je", Variant(7)},
        {"decimal field, more decimals", "en_je", Variant(Decimal{22501, 4})},
        {"decimal field, text no number", "en_je", Variant(QStringLiteral("x"))},
        {"double, repeated", "r8", Variant(0.1)},
        {"double field, integer", "r8", Variant(7)},
        {"double field, huge", "r8", Variant(1e300)},
        {"date", "d_rq", Variant(QDate(2026, 3, 1))},
        {"date, leap day", "d_rq", Variant(QDate(2024, 2, 29))},
        {"date field, text", "d_rq", Variant(QStringLiteral("2026-01-31"))},
        {"date field, number", "d_rq", Variant(46023)},
    };
    for (const auto &c : cases)
        QTest::newRow(c.tag) << QString::fromUtf8(c.field) << c.key;
}

void tst_Recordset::findEqualMatchesCriterion()
{
    // The typed look-up against the text it stands for, from every position, both ways, with
    // and without skip, indexed or walked, in store order, sorted by the field either way and
    // sorted under a filter.
    QFETCH(QString, fieldName);
    QFETCH(Variant, key);
    // The text form of the same search. It is what findEqual() is measured against, so the test
    // needs no expected positions of its own.
    const QString criterion = TRecordset::equalityCriterion(fieldName, key);
    // An empty entry means store order. The last one has a second sort field and is also the one
    // that gets the filter.
    const QString orders[] = {QString(), fieldName, fieldName + QStringLiteral(" DESC"),
                              fieldName + QStringLiteral(", r8 DESC")};
    for (const bool indexed : {false, true}) {
        for (const QString &order : orders) {
            const bool sorted = !order.isEmpty();
            TRecordsetPtr typed = typedSample();
            const int column = typed->fieldIndex(fieldName);
            QVERIFY(column >= 0);
            // The comma picks out the last order. The filter drops the one record with 99.99, a
            // duplicate of l_id 7, and leaves seven, so store rows and positions differ further.
            if (order.contains(u','))
                QVERIFY(typed->setFilter(QStringLiteral("en_je<>99.99")));
            if (indexed)
                typed->setFieldProperty(column, QStringLiteral("Optimize"), true);
            if (sorted)
                QVERIFY(typed->setSort(order));
            // The clone works on the same rows but has a current record of its own, so the two
            // searches cannot disturb each other.
            TRecordsetPtr text = typed->clone();
            const int n = typed->recordCount();
            // Includes 0 and n + 1, the places before the first and after the last record.
            for (int start = 0; start <= n + 1; ++start) {
                for (const auto dir : {SearchDirection::Forward, SearchDirection::Backward}) {
                    for (const int skip : {0, 1}) {
                        // Names the combination that failed. The row's tag gives just the key, and
                        // these loops run many searches for it.
                        const QByteArray where
                            = QStringLiteral("%1 from %2 %3 skip %4%5%6")
                                  .arg(criterion)
                                  .arg(start)
                                  .arg(dir == SearchDirection::Forward ? u"forward" : u"backward")
                                  .arg(skip)
                                  .arg(indexed ? u", indexed" : u"")
                                  .arg(sorted ? QStringLiteral(", by ") + order : QString())
                                  .toUtf8();
                        typed->setAbsolutePosition(start);
                        text->setAbsolutePosition(start);
                        const bool ok = typed->findEqual(column, key, skip, dir);
                        // Both have to accept or both refuse: a key that does not suit the field,
                        // such as "abc" for an integer, is an error either way.
                        QCOMPARE(ok, text->find(criterion, skip, dir));
                        QVERIFY2(typed->absolutePosition() == text->absolutePosition()
                                     && typed->bof() == text->bof() && typed->eof() == text->eof(),
                                 where.constData());
                        // The same bookmark means the same store row, so among equal keys both
                        // have stopped at the same duplicate.
                        QCOMPARE(typed->bookmark(), text->bookmark());
                        // A refusal must also read the same, whichever of the two calls was used.
                        if (!ok)
                            QCOMPARE(typed->errorString(), text->errorString());
                    }
                }
            }
        }
    }
}

void tst_Recordset::findEqualTakesHashesAsTheyStand()
{
    TRecordsetPtr rs = typedSample();
    const Variant key(QStringLiteral("a#b"));
    // The text cannot carry the '#': its criterion is refused ...
    rs->moveFirst();
    // equalityCriterion() still returns a text here; it is find() that refuses it.
    QVERIFY(!rs->find(TRecordset::equalityCriterion(QStringLiteral("vc_name"), key)));
    // ... while the typed look-up finds the record, indexed or not.
    for (const bool indexed : {false, true}) {
        // The first pass searches without an index. It is added for the second pass and stays.
        if (indexed)
            rs->setFieldProperty(1, QStringLiteral("Optimize"), true);
        rs->moveFirst();
        QVERIFY(rs->findEqual(1, key));
        QCOMPARE(rs->absolutePosition(), 4);
        // With skip 1 the search begins behind the only match, so it succeeds with nothing found
        // and ends at EOF.
        QVERIFY(rs->findEqual(1, key, 1));
        QVERIFY(rs->eof());
    }
    // There is no column 99. The call must report an error instead of reading outside the columns.
    QVERIFY(!rs->findEqual(99, key));
    QVERIFY(!rs->errorString().isEmpty());
    rs->close();
    QVERIFY(!rs->findEqual(1, key));
}

void tst_Recordset::clones()
{
    TRecordsetPtr rs = sample();
    // Leaves l_id 5 and 8. The descending sort puts 8 first, so moveLast() stands on 5 at position
    // 2.
    QVERIFY(rs->setFilter(QStringLiteral("l_xgbz=0 AND l_id>0")));
    QVERIFY(rs->setSort(QStringLiteral("l_id DESC")));
    rs->moveLast();
    // The argument decides whether the sort is taken over. The filter is taken over either way, so
    // plain has the same two records in store order.
    TRecordsetPtr sorted = rs->clone(true);
    TRecordsetPtr plain = rs->clone(false);
    // Compares addresses: the clone refers to the very same store and not to an equal copy.
    QCOMPARE(&sorted->store(), &rs->store()); // the rows are shared
    QCOMPARE(ids(*sorted), (QList<qint64>{8, 5}));
    QCOMPARE(ids(*plain), (QList<qint64>{5, 8}));
    QCOMPARE(plain->filter(), rs->filter());
    // The clone begins at its first record, although the original stands on its last.
    QCOMPARE(sorted->absolutePosition(), 1);
    QVERIFY(plain->sort().isEmpty());
    // Moving and sorting a clone leaves the original where it was.
    QVERIFY(sorted->setSort(QStringLiteral("l_id")));
    sorted->moveNext();
    QCOMPARE(rs->absolutePosition(), 2);
    QCOMPARE(ids(*rs), (QList<qint64>{8, 5}));
    QCOMPARE(rs->value(0), Variant(5));
}

void tst_Recordset::closedRecordset()
{
    TRecordsetPtr rs = sample();
    // Cloned before the close, to show that closing one record set does not take the shared rows
    // from the other.
    TRecordsetPtr copy = rs->clone();
    rs->close();
    QCOMPARE(rs->state(), RecordsetState::Closed);
    QCOMPARE(rs->recordCount(), 0);
    // A closed record set looks like an empty one: no records, both flags set. Sorting and
    // searching are refused, however, rather than finding nothing.
    QVERIFY(rs->bof() && rs->eof());
    QVERIFY(!rs->setSort(QStringLiteral("l_id")));
    QVERIFY(!rs->find(QStringLiteral("l_id=5")));
    // The field definitions outlive the close; only the records are gone.
    QCOMPARE(rs->fieldCount(), 5);
    QCOMPARE(copy->recordCount(), 5); // a clone keeps its rows
}

QTEST_GUILESS_MAIN(tst_Recordset)
#include "tst_recordset.moc"
