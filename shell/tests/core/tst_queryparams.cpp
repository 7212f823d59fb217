/*
 * Checks the XML text that buildQueryParams makes from a filter. The tests start from startFilter,
 * change a few fields and compare the result with the text paramsXml assembles, so element order
 * matters as much as content. Two further tests pass in text that already exists: one expects it
 * to be merged with the filter, the other to be left alone when the filter names no account set.
 */
#include "shell/core/queryparams.h"

#include <QTest>

using namespace Shell;

namespace {

// A filter as the window starts: two account sets, one day, every state, nothing searched,
// no maker ticked.
QueryFilter startFilter()
{
    QueryFilter f;
    f.fundIds = QStringLiteral("12,15");
    f.beginDate = QDate(2026, 12, 1);
    f.endDate = QDate(2026, 12, 21);
    f.confirmState = QStringLiteral("0");
    f.externalField = QStringLiteral("VC_WBJJZH");
    f.securityField = QStringLiteral("VC_ZQDM");
    return f;
}

// Takes the values as they should stand in the XML, so a caller passes markup characters already
// escaped. The dates are fixed to those of startFilter.
QString paramsXml(const QString &fundIds, const QString &state, const QString &externalField,
                  const QString &externalText, const QString &securityField,
                  const QString &securityText, const QString &makers, int verify)
{
    // The seven texts go in with one arg call, which does not search inserted text for markers;
    // the number follows in a second call as %8.
    return QStringLiteral("<Params><FundID>%1</FundID><begindate>2026-12-01</begindate>"
                          "<enddate>2026-12-21</enddate><l_qrzt>%2</l_qrzt><cbbwb>%3</cbbwb>"
                          "<edtwb>%4</edtwb><cbbzq>%5</cbbzq><edtzq>%6</edtzq>"
                          "<VC_MAKER>%7</VC_MAKER><Verify>%8</Verify></Params>")
        .arg(fundIds, state, externalField, externalText, securityField, securityText, makers)
        .arg(verify);
}

} // namespace

Q_DECLARE_METATYPE(QueryFilter)

class tst_QueryParams : public QObject
{
    Q_OBJECT

private slots:
    void filterStates_data();
    void filterStates();
    void startsFromGivenText();
    void noAccountSetLeavesTextAlone();
};

// A filter without makers is expected to give -999, while the entry for records without a maker
// gives -99, alone or after maker numbers.
void tst_QueryParams::filterStates_data()
{
    QTest::addColumn<QueryFilter>("filter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("start") << startFilter()
                           << paramsXml("12,15", "0", "VC_WBJJZH", "", "VC_ZQDM", "", "-999", 0);
    QueryFilter f = startFilter();
    f.confirmState = QStringLiteral("2");
    f.verifyEnabled = true;
    QTest::newRow("confirmed, verification on")
        << f << paramsXml("12,15", "2", "VC_WBJJZH", "", "VC_ZQDM", "", "-999", 1);
    f = startFilter();
    f.externalField = QStringLiteral("VC_WBKHMC");
    f.externalText = QStringLiteral("  机构客户7号 ");
    f.securityField = QStringLiteral("VC_ZQJC");
    f.securityText = QStringLiteral("\t安泰 ");
    QTest::newRow("search texts trimmed")
        << f << paramsXml("12,15", "0", "VC_WBKHMC", "机构客户7号", "VC_ZQJC", "安泰", "-999", 0);
    f = startFilter();
    f.makers = QString::fromUtf16(kNoMakerValue);
    QTest::newRow("only 无 ticked")
        << f << paramsXml("12,15", "0", "VC_WBJJZH", "", "VC_ZQDM", "", "-99", 0);
    f.makers = QStringLiteral("1001,-99");
    QTest::newRow("a maker and 无")
        << f << paramsXml("12,15", "0", "VC_WBJJZH", "", "VC_ZQDM", "", "1001,-99", 0);
    // The checker's queue is asked for only while changes need verifying.
    f = startFilter();
    // pendingMine alone changes nothing; together with verifyEnabled it adds l_dwfh as the last
    // element.
    f.pendingMine = true;
    QTest::newRow("queue, verification off")
        << f << paramsXml("12,15", "0", "VC_WBJJZH", "", "VC_ZQDM", "", "-999", 0);
    f.verifyEnabled = true;
    QTest::newRow("queue, verification on")
        << f
        << paramsXml("12,15", "0", "VC_WBJJZH", "", "VC_ZQDM", "", "-999", 1)
               .replace(QStringLiteral("</Params>"), QStringLiteral("<l_dwfh>1</l_dwfh></Params>"));
    // Search texts are element text: markup in them stays text.
    f = startFilter();
    f.externalText = QStringLiteral("A&B <x/>");
    QTest::newRow("markup in a search text")
        << f
        << paramsXml("12,15", "0", "VC_WBJJZH", "A&amp;B &lt;x/&gt;", "VC_ZQDM", "", "-999", 0);
}

void tst_QueryParams::filterStates()
{
    QFETCH(QueryFilter, filter);
    QFETCH(QString, expected);
    QString text;
    QVERIFY(buildQueryParams(filter, text));
    QCOMPARE(text, expected);
}

void tst_QueryParams::startsFromGivenText()
{
    // Elements already there keep their place; the filter's elements replace their text.
    QString text = QStringLiteral("<Params><Action>View</Action><Verify>7</Verify></Params>");
    // Action is no element of the filter and survives. Verify stays second while its text goes
    // from 7 to 0, and the elements not yet present follow, FundID first.
    QVERIFY(buildQueryParams(startFilter(), text));
    QVERIFY2(text.startsWith(QStringLiteral("<Params><Action>View</Action><Verify>0</Verify>"
                                            "<FundID>12,15</FundID>")),
             qPrintable(text));
    // Guards against a second Verify being appended beside the one already there.
    QCOMPARE(text.count(QStringLiteral("<Verify>")), 1);
}

// Without account sets the call returns false before changing anything: the old FundID of 9 stays,
// and an empty text does not even gain a root element.
void tst_QueryParams::noAccountSetLeavesTextAlone()
{
    QueryFilter f = startFilter();
    f.fundIds.clear();
    QString text = QStringLiteral("<Params><FundID>9</FundID></Params>");
    QVERIFY(!buildQueryParams(f, text));
    QCOMPARE(text, QStringLiteral("<Params><FundID>9</FundID></Params>"));
    QString empty;
    QVERIFY(!buildQueryParams(f, empty));
    QVERIFY(empty.isEmpty());
}

QTEST_GUILESS_MAIN(tst_QueryParams)
#include "tst_queryparams.moc"
