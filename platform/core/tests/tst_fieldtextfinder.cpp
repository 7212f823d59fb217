/*
 * Checks the search for a text in one column of a data set, which can be asked in two ways:
 * markMatches() flags the matching store rows in one pass, and matches() judges a single record by
 * its number. A cell matches by the text shown for it, from a format or a pick list, or by its
 * plain text. The table runs both ways over the same cells and wants the same rows. Store rows and
 * record numbers agree there only because the data set is neither sorted nor filtered; the later
 * slots use a sorted one and flags already set.
 */
#include "platform/core/dataset.h"
#include "platform/core/fieldtextfinder.h"
#include "platform/core/recordset.h"

#include <QDateTime>
#include <QTest>

#include <limits>
#include <vector>

namespace {

// One field of cells written as text: "~" is a Null cell; dates are ISO texts, numbers plain.
TRecordsetPtr oneField(FieldType type, const QStringList &cells)
{
    FieldDef def;
    def.name = QStringLiteral("f");
    def.type = type;
    if (type == FieldType::Decimal) {
        def.precision = 18;
        def.scale = 4;
    }
    TRecordsetBuilder b({def});
    for (const QString &cell : cells) {
        b.addRow();
        // The row is added but its cell is left unset, which makes it Null; an empty text is a
        // different cell, set to "".
        if (cell == u"~")
            continue;
        switch (type) {
        case FieldType::Integer:
            b.setInt(0, cell.toLongLong());
            break;
        case FieldType::Decimal:
            b.setDecimal(0, *Decimal::parse(QStringView(cell)));
            break;
        case FieldType::Double:
            b.setDouble(0,
                        cell == u"inf" ? std::numeric_limits<double>::infinity() : cell.toDouble());
            break;
        case FieldType::DateTime:
            // The texts end in "Z": their msecs are those of the wall clock they name.
            b.setDateTime(0, QDateTime::fromString(cell, Qt::ISODate).toMSecsSinceEpoch());
            break;
        default:
            b.setText(0, cell);
            break;
        }
    }
    return b.finish();
}

// The store rows (1-based, store order) marked in one pass.
QList<int> marked(const TADODataSet &ds, const TFieldTextFinder &finder, bool *any)
{
    // One flag for each row of the record set, not of the data set, whose count a filter would
    // lower.
    std::vector<char> hits(size_t(ds.recordset()->recordCount()), 0);
    *any = finder.markMatches(hits);
    QList<int> rows;
    for (size_t r = 0; r < hits.size(); ++r) {
        if (hits[r] != 0)
            rows << int(r) + 1;
    }
    return rows;
}

} // namespace

class tst_FieldTextFinder : public QObject
{
    Q_OBJECT

private slots:
    void onePass_data();
    void onePass();
    void marksStoreRowsWhateverTheOrder();
    void keepsOtherMarks();
};

void tst_FieldTextFinder::onePass_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("pickList"); // texts of the keys "1", "2", ... when not empty
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("judgedEachRow");
    const auto text = int(FieldType::String);
    // Joined end to end the cells read abcdxbcx, where bc first appears across rows 1 and 2; that
    // one must be passed over without missing row 3.
    QTest::newRow("text across two rows' bytes is no hit")
        << text << QStringList{"ab", "cd", "xbcx"} << QString() << QStringList() << "bc"
        << QList<int>{3} << false;
    // One hit settles row 1, and the search must go on from the start of row 2, not beyond it.
    QTest::newRow("several hits in a row, the next row still searched")
        << text << QStringList{"aXaXa", "a", "b"} << QString() << QStringList() << "a"
        << QList<int>{1, 2} << false;
    QTest::newRow("a row's whole bytes, at the column's end")
        << text << QStringList{"ab", "abc"} << QString() << QStringList() << "abc" << QList<int>{2}
        << false;
    QTest::newRow("Null and empty cells hold nothing")
        << text << QStringList{"~", "", "x", "~"} << QString() << QStringList() << "x"
        << QList<int>{3} << false;
    QTest::newRow("Chinese characters, not across rows")
        << text << QStringList{"基金甲", "金基", "甲金"} << QString() << QStringList() << "甲金"
        << QList<int>{3} << false;
    QTest::newRow("case matters") << text << QStringList{"ABC", "abc"} << QString() << QStringList()
                                  << "abc" << QList<int>{2} << false;
    const auto integer = int(FieldType::Integer);
    QTest::newRow("integers by their digits")
        << integer << QStringList{"12", "1234", "~", "-23"} << QString() << QStringList() << "23"
        << QList<int>{2, 4} << true;
    // No integer is written with an x, so the whole column is ruled out without reading it, hence
    // false at the end.
    QTest::newRow("integers cannot hold letters")
        << integer << QStringList{"12", "1234"} << QString() << QStringList() << "x" << QList<int>{}
        << false;
    const auto decimal = int(FieldType::Decimal);
    QTest::newRow("decimal: its shown text") << decimal << QStringList{"1234.5", "4.5"} << ",##0.00"
                                             << QStringList() << "4.50" << QList<int>{1, 2} << true;
    // The shown text is 1,234.50, where the grouping comma breaks up 1234.5; only the plain text
    // holds it.
    QTest::newRow("decimal: its plain text too")
        << decimal << QStringList{"1234.5", "4.5"} << ",##0.00" << QStringList() << "1234.5"
        << QList<int>{1} << true;
    // The second part of the format serves negative values, so -7 is shown as 负7.0元.
    QTest::newRow("decimal: the format's own characters")
        << decimal << QStringList{"7", "-7"} << "0.0元;负0.0元" << QStringList() << "负7"
        << QList<int>{2} << true;
    QTest::newRow("decimal: a character no shown text has")
        << decimal << QStringList{"7", "-7"} << "0.0元;负0.0元" << QStringList() << "圆"
        << QList<int>{} << false;
    const auto floating = int(FieldType::Double);
    QTest::newRow("double: an infinite value's plain text")
        << floating << QStringList{"1.5", "inf"} << QString() << QStringList() << "inf"
        << QList<int>{2} << true;
    QTest::newRow("double under a format") << floating << QStringList{"2.5", "3"} << ",##0.00"
                                           << QStringList() << "2.50" << QList<int>{1} << true;
    // Under a format infinity is shown as INF in capitals, so these letters cannot be ruled out
    // for a formatted double.
    QTest::newRow("double: an infinite value's text under a format")
        << floating << QStringList{"2.5", "inf"} << ",##0.00" << QStringList() << "INF"
        << QList<int>{2} << true;
    // i and n can occur in the plain text of infinity, but x cannot, and one impossible character
    // is enough.
    QTest::newRow("double under a format: letters it cannot hold")
        << floating << QStringList{"2.5", "inf"} << ",##0.00" << QStringList() << "inx"
        << QList<int>{} << false;
    const auto date = int(FieldType::DateTime);
    QTest::newRow("date: its plain text")
        << date << QStringList{"2024-03-05T00:00:00Z", "2024-05-03T09:30:00Z"} << QString()
        << QStringList() << "03-05" << QList<int>{1} << true;
    // Only the second date has a time other than midnight, and a midnight is left out of the plain
    // text.
    QTest::newRow("date: the time of its plain text")
        << date << QStringList{"2024-03-05T00:00:00Z", "2024-05-03T09:30:00Z"} << QString()
        << QStringList() << "09:30" << QList<int>{2} << true;
    // The shown texts are 2024年03月 and 2023年03月, so 4年03 is only in the first.
    QTest::newRow("date under a format with its own characters")
        << date << QStringList{"2024-03-05T00:00:00Z", "2023-03-05T00:00:00Z"} << "yyyy年mm月"
        << QStringList() << "4年03" << QList<int>{1} << true;
    QTest::newRow("date: letters it cannot hold")
        << date << QStringList{"2024-03-05T00:00:00Z"} << QString() << QStringList() << "Mar"
        << QList<int>{} << false;
    // The pick texts belong to keys 1 and 2; 3 has none and can be matched by its number alone, as
    // the next case shows.
    QTest::newRow("lookup: the pick text")
        << integer << QStringList{"1", "2", "3", "~"} << QString()
        << QStringList{"未确认", "确认成功"} << "确认" << QList<int>{1, 2} << true;
    QTest::newRow("lookup: a number's plain text too")
        << integer << QStringList{"1", "2", "3"} << QString() << QStringList{"未确认", "确认成功"}
        << "3" << QList<int>{3} << true;
    QTest::newRow("lookup: none of its texts")
        << integer << QStringList{"1", "2"} << QString() << QStringList{"未确认", "确认成功"}
        << "弃用" << QList<int>{} << false;
}

// The rows marked in one pass are the records matches() finds one by one, and the ones the
// case names.
void tst_FieldTextFinder::onePass()
{
    QFETCH(int, type);
    QFETCH(QStringList, cells);
    QFETCH(QString, format);
    QFETCH(QStringList, pickList);
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    QFETCH(bool, judgedEachRow);
    TADODataSet ds;
    ds.setEnableBCD(true);
    ds.setRecordset(oneField(FieldType(type), cells));
    if (!format.isEmpty())
        ds.setDisplayFormat(QStringLiteral("f"), format);
    QStringList keys;
    // The table gives only the pick texts; the keys are numbered from 1 to match the cells. An
    // empty list leaves the lookup empty.
    for (int i = 1; i <= pickList.size(); ++i)
        keys << QString::number(i);
    const TFieldTextFinder finder(ds, 0, TLookupList(keys, pickList), text);
    bool any = false;
    // marked() also sets any, so this line has to come before the check of it.
    QCOMPARE(marked(ds, finder, &any), rows);
    QCOMPARE(any, !rows.isEmpty());
    // A text field is one scan and a field that cannot hold the text is not read; the others
    // are judged record by record.
    QCOMPARE(finder.judgesEachRow(), judgedEachRow);
    QList<int> oneByOne;
    for (int recNo = 1; recNo <= ds.recordCount(); ++recNo) {
        if (finder.matches(recNo))
            oneByOne << recNo;
    }
    QCOMPARE(oneByOne, rows);
}

// Marks go by store row: a sorted and filtered data set marks the same rows, hidden ones too.
void tst_FieldTextFinder::marksStoreRowsWhateverTheOrder()
{
    TADODataSet ds;
    ds.setRecordset(oneField(FieldType::String, {"b1", "a1", "c2", "a2"}));
    QVERIFY(ds.setSort(QStringLiteral("f DESC")));
    const TFieldTextFinder finder(ds, 0, {}, QStringLiteral("2"));
    bool any = false;
    // Rows 3 and 4 are c2 and a2 in the order they were stored, whatever the sort.
    QCOMPARE(marked(ds, finder, &any), (QList<int>{3, 4}));
    QVERIFY(any);
    // In the sorted order c2, b1, a2, a1 the records holding "2" are the first and the third.
    QList<int> found;
    for (int recNo = 1; recNo <= ds.recordCount(); ++recNo) {
        if (finder.matches(recNo))
            found << recNo;
    }
    QCOMPARE(found, (QList<int>{1, 3}));
}

// A second column adds its marks to those of the first; an unmatched one clears none.
void tst_FieldTextFinder::keepsOtherMarks()
{
    TADODataSet ds;
    ds.setRecordset(oneField(FieldType::String, {"x", "y", "x"}));
    std::vector<char> hits{0, 1, 0};
    QVERIFY(TFieldTextFinder(ds, 0, {}, QStringLiteral("x")).markMatches(hits));
    // The result tells only of this finder's own hits: it is false though all three flags are
    // already set.
    QVERIFY(!TFieldTextFinder(ds, 0, {}, QStringLiteral("z")).markMatches(hits));
    QCOMPARE(hits, (std::vector<char>{1, 1, 1}));
}

// The class is defined in a .cpp file, so its moc output has to be included below, after the
// class, for the test to link.
QTEST_GUILESS_MAIN(tst_FieldTextFinder)
#include "tst_fieldtextfinder.moc"
