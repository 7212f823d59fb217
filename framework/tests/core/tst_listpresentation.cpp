/*
 * Checks what the user sees of a list: the sort text and title markers after a click, the colours
 * of each row, and the order of sorted codes. SortByTitle is called directly, with markers and
 * columns matched by position. Row colours go through a loaded TestListFrame, because they depend
 * on its ticks, its cursor and its verify switch together. The last test sorts a record set and
 * compares it with a stable sort by compareLocaleText, so the two ways of ordering must agree.
 */
#include "framework/core/titlesort.h"
#include "listfixture.h"

#include <QTest>

using M = TTitleMarker;

class tst_ListPresentation : public QObject
{
    Q_OBJECT

private slots:
    void titleSort_data();
    void titleSort();
    void rowColors_data();
    void rowColors();
    void codesSortAsTheyCollate_data();
    void codesSortAsTheyCollate();
};

void tst_ListPresentation::titleSort_data()
{
    QTest::addColumn<QList<M>>("markers");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("sortText");
    QTest::addColumn<QList<M>>("after");
    // Columns: d_hqrq, vc_zqdm, _Select.
    QTest::newRow("unsorted column sorts ascending")
        << QList<M>{M::None, M::None, M::None} << "d_hqrq"
        << "d_hqrq ASC" << QList<M>{M::Up, M::None, M::None};
    // The name is matched ignoring case, yet goes into the sort text as it was clicked.
    QTest::newRow("clicking it again sorts descending")
        << QList<M>{M::Up, M::None, M::None} << "D_HQRQ"
        << "D_HQRQ DESC" << QList<M>{M::Down, M::None, M::None};
    // The new column takes over the direction of the marked one, so Down moves from the first
    // column to the second. Only a click on the marked column itself turns the direction round.
    QTest::newRow("another column keeps the direction")
        << QList<M>{M::Down, M::None, M::None} << "vc_zqdm"
        << "vc_zqdm DESC" << QList<M>{M::None, M::Down, M::None};
    QTest::newRow("descending column back to ascending")
        << QList<M>{M::None, M::Down, M::None} << "vc_zqdm"
        << "vc_zqdm ASC" << QList<M>{M::None, M::Up, M::None};
    // This name is not among the columns, so no marker is set, but the sort text is still built,
    // with quotes because of the blank.
    QTest::newRow("a name with a blank is quoted")
        << QList<M>{M::None, M::None, M::None} << "my code"
        << "\"my code\" ASC" << QList<M>{M::None, M::None, M::None};
}

void tst_ListPresentation::titleSort()
{
    QFETCH(QList<M>, markers);
    QFETCH(QString, clicked);
    QFETCH(QString, sortText);
    QFETCH(QList<M>, after);
    const TTitleSort sort = SortByTitle({"d_hqrq", "vc_zqdm", "_Select"}, markers, clicked);
    QCOMPARE(sort.sortText, sortText);
    QCOMPARE(sort.markers, after);
}

void tst_ListPresentation::rowColors_data()
{
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<int>("currentRecNo");
    // Expected background and text of records 1 to 6 ($00BBGGRR).
    QTest::addColumn<QList<quint32>>("backgrounds");
    QTest::addColumn<QList<quint32>>("texts");
    const quint32 W = ListColor::White;
    const quint32 G = ListColor::PaleGreen;
    const quint32 B = ListColor::LightBlue;
    const quint32 K = ListColor::BlackText;
    const quint32 R = ListColor::RedText;
    const QList<quint32> black{K, K, K, K, K, K};
    QTest::newRow("single select: odd white, even green, current blue")
        << false << QList<int>{} << false << 3 << QList<quint32>{W, G, B, G, W, G} << black;
    // Record 3 is current but not ticked, so it keeps its white; the ticks on 2 and 5 replace
    // green and white.
    QTest::newRow("multi select: only ticked rows are blue")
        << true << QList<int>{2, 5} << false << 3 << QList<quint32>{W, B, W, G, B, G} << black;
    QTest::newRow("multi select with nothing ticked shows the current row")
        << true << QList<int>{} << false << 4 << QList<quint32>{W, G, W, B, W, G} << black;
    // Red text marks the records whose L_XGBZ is not 0: 2, 4 and 5. Record 1 is current, so its
    // background is blue, but its text stays black.
    QTest::newRow("pending changes in red while verifying")
        << false << QList<int>{} << true << 1 << QList<quint32>{B, G, W, G, W, G}
        << QList<quint32>{K, R, K, R, R, K};
}

void tst_ListPresentation::rowColors()
{
    QFETCH(bool, multiSelect);
    QFETCH(QList<int>, ticked);
    QFETCH(bool, verify);
    QFETCH(int, currentRecNo);
    QFETCH(QList<quint32>, backgrounds);
    QFETCH(QList<quint32>, texts);
    TestListFrame frame;
    frame.SetLookField(QStringLiteral("l_id"));
    // L_XGBZ: none, added, none, modified, deleted, none.
    frame.load(makeRows({{1, "a", 0, 1, 0},
                         {2, "b", 0, 1, 1},
                         {3, "c", 0, 1, 0},
                         {4, "d", 0, 1, 2},
                         {5, "e", 0, 1, 3},
                         {6, "f", 0, 1, 0}}));
    frame.ApplyVerifyEnabled(verify);
    frame.ApplyMultiSelect(multiSelect);
    if (multiSelect) {
        // Switching multi-select on can leave a tick behind, so the selection is emptied before
        // the ticks of the row are set. Ids equal record numbers here, which lets the same numbers
        // name keys and rows.
        frame.SelectedIDs()->Clear();
        for (int id : ticked)
            frame.SelectedIDs()->Add(id);
    }
    // Set last, so that loading and ticking cannot change which record is current when the colours
    // are read.
    frame.dataSet.setRecNo(currentRecNo);
    QList<quint32> gotBackgrounds;
    QList<quint32> gotTexts;
    for (int recNo = 1; recNo <= 6; ++recNo) {
        const TRowColors colors = frame.RowColors(recNo, recNo == frame.dataSet.recNo());
        gotBackgrounds << colors.background;
        gotTexts << colors.text;
    }
    QCOMPARE(gotBackgrounds, backgrounds);
    QCOMPARE(gotTexts, texts);
}

void tst_ListPresentation::codesSortAsTheyCollate_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("digits only") << QStringList{"600001", "000600", "10", "9", "", "0600", "9"};
    // Mixes upper and lower case, digits and Chinese text, where plain comparison of character
    // codes could give a different order from the locale's.
    QTest::newRow("letters and digits") << QStringList{"a1", "B2", "b1", "10", "9", "A1", "基金"};
}

void tst_ListPresentation::codesSortAsTheyCollate()
{
    QFETCH(QStringList, codes);
    QList<Row> rows;
    // The id is the original position, counted from 1, so it can be read back after sorting.
    for (int i = 0; i < codes.size(); ++i)
        rows << Row{i + 1, codes.at(i)};
    TRecordsetPtr rs = makeRows(rows);
    QVERIFY(rs->setSort(QStringLiteral("vc_code")));
    QStringList sorted;
    // valueAt takes the field and then the sorted position, which counts from 0.
    for (int p = 0; p < rs->recordCount(); ++p)
        sorted << rs->valueAt(1, p).toString();
    QStringList expected = codes;
    // Must be stable: codes that compare as equal but are spelt differently would otherwise have
    // no fixed order to compare with.
    std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return compareLocaleText(a, b) < 0;
    });
    QCOMPARE(sorted, expected);
    // Equal codes keep their order: the two «9» are records 4 and 7 in that order.
    if (codes.count(QStringLiteral("9")) == 2) {
        // The first list has "9" at indexes 3 and 6, which gives the ids 4 and 7. Comparing texts
        // alone cannot show a swap of two equal codes, so the ids are read as well.
        QList<int> nines;
        for (int p = 0; p < rs->recordCount(); ++p) {
            if (rs->valueAt(1, p).toString() == u"9")
                nines << int(rs->valueAt(0, p).toInt());
        }
        QCOMPARE(nines, (QList<int>{4, 7}));
    }
}

QTEST_GUILESS_MAIN(tst_ListPresentation)
#include "tst_listpresentation.moc"
