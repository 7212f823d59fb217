/*
 * Tests the search in a list frame: which columns it offers to search in, and which record each
 * press of the search button reaches. For the search, a row gives a scope, a text and a starting
 * record; the frame is built anew, filled, placed on that record and asked for the next match as
 * often as the row has stops. A numeric scope is an index into the frame's columns.
 */
#include "listfixture.h"

#include <QTest>

namespace {

TListColumn column(const char *field, const char *title, bool visible = true)
{
    return {QString::fromUtf8(field), QString::fromUtf8(title), visible, {}};
}

// Joins value and caption, as in "1=证券代码", so that one comparison covers both of them and the
// order of the scopes.
QStringList captions(const std::vector<TFindScope> &scopes)
{
    QStringList out;
    for (const TFindScope &s : scopes)
        out << s.value + u'=' + s.caption;
    return out;
}

} // namespace

class tst_ListFind : public QObject
{
    Q_OBJECT

private slots:
    void scopes_data();
    void scopes();
    void findSequence_data();
    void findSequence();
    void rememberedState();
};

void tst_ListFind::scopes_data()
{
    QTest::addColumn<QList<TListColumn>>("columns");
    QTest::addColumn<QStringList>("offered");
    // The values are indexes into the full column list, so vc_code stays 1 although _Select before
    // it is left out. L_XGBZ and the invisible en_amount are left out too, and with a single
    // column remaining no all-item is expected.
    QTest::newRow("one searchable column, no all-item")
        << QList<TListColumn>{column("_Select", "选择"), column("vc_code", "证券代码"),
                              column("L_XGBZ", "状态"), column("en_amount", "金额", false)}
        << QStringList{"1=证券代码"};
    QTest::newRow("two columns: all-item first")
        << QList<TListColumn>{column("l_id", "编号"), column("l_xgbz", "状态"),
                              column("vc_code", "证券代码")}
        << QStringList{"All=<全部>", "0=编号", "2=证券代码"};
}

void tst_ListFind::scopes()
{
    QFETCH(QList<TListColumn>, columns);
    QFETCH(QStringList, offered);
    TestListFrame frame;
    frame.columns = columns;
    QCOMPARE(captions(frame.FindScopes()), offered);
}

void tst_ListFind::findSequence_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("stops"); // the record after each press of "查找"
    // Records: 1 «600001», 2 «000600», 3 «123», 4 «ABC» amount 1234.5 shown as «1,234.50».
    QTest::newRow("wraps around and skips the current record") << "All"
                                                               << "600" << 1 << QList<int>{2, 1, 2};
    QTest::newRow("case matters") << "All"
                                  << "abc" << 1 << QList<int>{1};
    // The second press stays on 4: the current record is left out of the search and no other one
    // matches.
    QTest::newRow("plain number form of a numeric field") << "All"
                                                          << "1234.5" << 1 << QList<int>{4, 4};
    QTest::newRow("display text of a numeric field") << "All"
                                                     << "1,234" << 2 << QList<int>{4};
    QTest::newRow("blanks only do nothing") << "All"
                                            << "   " << 2 << QList<int>{2};
    QTest::newRow("nowhere leaves the cursor") << "All"
                                               << "zzz" << 3 << QList<int>{3};
    // Scope 2 is en_amount, where no value contains 600, although two of the codes do.
    QTest::newRow("one column only") << "2"
                                     << "600" << 1 << QList<int>{1};
    QTest::newRow("scope of the code column") << "1"
                                              << "600" << 1 << QList<int>{2};
    QTest::newRow("surrounding blanks are trimmed") << "All"
                                                    << " ABC " << 1 << QList<int>{4};
}

void tst_ListFind::findSequence()
{
    QFETCH(QString, scope);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QList<int>, stops);
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.dataSet.setDisplayFormat(QStringLiteral("en_amount"), QStringLiteral(",##0.00"));
    frame.load(makeRows({{1, "600001", 0}, {2, "000600", 7}, {3, "123", 0}, {4, "ABC", 1234.5}}));
    frame.columns
        = {column("l_id", "编号"), column("vc_code", "代码"), column("en_amount", "金额")};
    // Guards the setup: if the format were not in force, the display text row would fail for a
    // reason other than the search.
    QCOMPARE(frame.dataSet.displayText(2, 4), QStringLiteral("1,234.50"));
    frame.dataSet.setRecNo(start);
    QList<int> got;
    // Each press starts where the last one stopped, so the stops form a chain: 600 from record 1
    // goes to 2, then past 3 and 4 round to 1, then to 2 again.
    for (int i = 0; i < stops.size(); ++i) {
        frame.FindNextMatch(scope, text);
        got << frame.dataSet.recNo();
    }
    QCOMPARE(got, stops);
}

void tst_ListFind::rememberedState()
{
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    frame.load(makeIds({1}));
    QVERIFY(!frame.FindNextMatch(QStringLiteral("0"), QStringLiteral("  c1 ")));
    // A single record is never tested against itself, but the scope and text are kept.
    QCOMPARE(frame.dataSet.recNo(), 1);
    QCOMPARE(frame.FindScope(), QStringLiteral("0"));
    QCOMPARE(frame.FindText(), QStringLiteral("c1"));
}

QTEST_GUILESS_MAIN(tst_ListFind)
#include "tst_listfind.moc"
