/*
 * Checks the external trade list without a window: its columns with and without verification, its
 * number formats, and what a failed load leaves behind. The loads run through LoadRecordList
 * against a scripted service that hands out prepared answers and records the calls, while a
 * message box script collects the texts of the boxes. A data-driven slot gets its rows from the
 * slot of the same name ending in _data.
 */
#include "trade/core/wbjysjlist.h"
#include "trade/tests/wbjysjfixture.h"

#include "platform/core/dataset.h"
#include "platform/testing/scriptedservice.h"

#include <QTest>

namespace {

const QString kParams
    = QStringLiteral("<Params><FundID>12</FundID><begindate>2026-12-01</begindate>"
                     "</Params>");

// Plays the caller that supplies the filter: it fills in the request text and returns true so that
// the load goes ahead. A function returning false, as at the end of failedLoadKeepsTheRows, stops
// the load before the service is asked.
TGetParamsFunc params()
{
    return [](QString &text) {
        text = kParams;
        return true;
    };
}

} // namespace

class tst_WbjysjList : public QObject
{
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void displayFormats_data();
    void displayFormats();
    void failedLoadKeepsTheRows();
};

void tst_WbjysjList::columns_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QStringList>("trailing");
    QTest::newRow("without verification")
        << false << QStringList{"d_qrsj", "vc_qrr", "d_modify", "vc_maker0"};
    QTest::newRow("with verification")
        << true << QStringList{"d_qrsj", "vc_qrr", "d_modify", "vc_maker", "d_check", "vc_fhr"};
}

void tst_WbjysjList::columns()
{
    QFETCH(bool, verify);
    QFETCH(QStringList, trailing);

    const QList<TRecordColumn> columns = WbjysjColumns(verify);
    QStringList fields;
    for (const TRecordColumn &c : columns)
        fields << c.field;
    // Comparing the whole list catches a missing, extra or misplaced column at once. The first 18
    // names are the same in both runs and only the trailing ones depend on the switch.
    QCOMPARE(fields,
             QStringList({"l_ztbh", "vc_name", "d_qrrq", "vc_zqdm", "vc_zqjc", "l_jylx", "en_je",
                          "l_sl", "l_qrzt", "vc_wbjjzh", "vc_wbkhmc", "vc_wbjjdm", "vc_wbjjmc",
                          "d_sqrq", "en_yjbc", "en_feye", "vc_glyjbh", "vc_wjmc"})
                 + trailing);

    // Looks a column up by field name. An unknown name gives an empty column, so a comparison with
    // an expected text fails normally instead of reading past the list.
    const auto spec = [&columns](const char *field) {
        for (const TRecordColumn &c : columns) {
            if (c.field == QLatin1String(field))
                return c;
        }
        return TRecordColumn{};
    };
    QCOMPARE(spec("d_qrrq").spec, QStringLiteral("width=80;title=确认日期;align=center"));
    QCOMPARE(spec("l_sl").spec, QStringLiteral("width=100;title=数量;align=right"));
    QCOMPARE(spec("en_yjbc").spec, QStringLiteral("width=100;title=业绩报酬;align=right"));
    QCOMPARE(spec("d_sqrq").spec, QStringLiteral("width=80;title=申请日期;align=center"));
    const TRecordColumn type = spec("l_jylx");
    QCOMPARE(type.spec, QStringLiteral("width=80;title=交易类型;align=center"));
    QCOMPARE(type.lookupKeys, QStringLiteral("1,2,3"));
    QCOMPARE(type.lookupTexts, QStringLiteral("申购,赎回,分红"));
    QCOMPARE(spec("l_qrzt").lookupTexts, QStringLiteral("未确认,确认成功,弃用"));
    // The switch changes the field behind the maker column, while its title, width and dictionary
    // stay the same.
    const QString maker = verify ? QStringLiteral("vc_maker") : QStringLiteral("vc_maker0");
    QCOMPARE(spec(qPrintable(maker)).spec, QStringLiteral("width=60;title=修改人;align=left"));
    QCOMPARE(spec(qPrintable(maker)).dictionary, QStringLiteral("用户列表"));
    QCOMPARE(spec("vc_qrr").dictionary, QStringLiteral("用户列表"));
    // An absent column would be empty too, but the list comparison above has already proved that
    // l_ztbh is there.
    QVERIFY(spec("l_ztbh").dictionary.isEmpty() && spec("l_ztbh").lookupKeys.isEmpty());
}

void tst_WbjysjList::displayFormats_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("quantity, one decimal") << "l_sl"
                                           << "1234.5"
                                           << "1,234.5";
    QTest::newRow("quantity, whole") << "l_sl"
                                     << "1234567"
                                     << "1,234,567";
    QTest::newRow("quantity, four decimals") << "l_sl"
                                             << "0.1234"
                                             << "0.1234";
    QTest::newRow("fee, two decimals forced") << "en_yjbc"
                                              << "1234.5"
                                              << "1,234.50";
    // The fifth decimal is rounded, not cut off: 12.34567 gives 12.3457, where cutting would give
    // 12.3456.
    QTest::newRow("fee, four at most") << "en_yjbc"
                                       << "12.34567"
                                       << "12.3457";
    QTest::newRow("balance, two decimals forced") << "en_feye"
                                                  << "2"
                                                  << "2.00";
    QTest::newRow("balance, three kept") << "en_feye"
                                         << "1000.125"
                                         << "1,000.125";
}

void tst_WbjysjList::displayFormats()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, shown);

    ScriptedBusinessService service;
    MsgBoxScript boxes;
    WbjysjRecord r;
    // Only the field under test is set. The amount is left alone, so the 5,000.00 checked below is
    // the fixture's default.
    if (field == QLatin1String("l_sl"))
        r.quantity = value;
    else if (field == QLatin1String("en_yjbc"))
        r.fee = value;
    else
        r.balance = value;
    service.addAnswer(QStringLiteral("Wbjysj_list"), 0, wbjysjXml({r}));

    TADODataSet ds;
    ds.setEnableBCD(false);
    QCOMPARE(LoadRecordList(WbjysjListKind(), params(), ds), TListLoad::Loaded);
    QCOMPARE(service.calls().size(), 1);
    QCOMPARE(service.calls().at(0).method, QStringLiteral("Wbjysj_list"));
    QCOMPARE(service.calls().at(0).params, kParams);
    // The answer holds a single record, so row 1 is the first one: rows count from 1 here.
    QCOMPARE(ds.displayText(ds.fieldIndex(field), 1), shown);
    // The amount shows its digit groups as the quantity does.
    QCOMPARE(ds.displayText(ds.fieldIndex(u"en_je"), 1), QStringLiteral("5,000.00"));
    QVERIFY(boxes.boxes().isEmpty());
}

// Loads twice over a data set that already shows two rows, failing in two ways: first the service
// refuses with -1, then it reports success but its XML breaks off. Both must end as Failed with
// one box each and leave the old recordset in place.
void tst_WbjysjList::failedLoadKeepsTheRows()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // Answers for the same method are used in the order they are added, so the refusal belongs to
    // the first load and the broken XML to the second.
    service.addAnswer(QStringLiteral("Wbjysj_list"), -1, QVariant(),
                      QStringLiteral("账套 12 无权限"));
    service.addAnswer(QStringLiteral("Wbjysj_list"), 0, QStringLiteral("<xml><rs:data>"));
    TADODataSet ds;
    const TRecordsetPtr shown = wbjysjRecordset({WbjysjRecord{}, WbjysjRecord{2}});
    ds.setRecordset(shown);

    QCOMPARE(LoadRecordList(WbjysjListKind(), params(), ds), TListLoad::Failed);
    QCOMPARE(LoadRecordList(WbjysjListKind(), params(), ds), TListLoad::Failed);
    QCOMPARE(ds.recordset(), shown);
    const QStringList texts = boxes.texts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(0), QStringLiteral("账套 12 无权限|获取数据错误|16"));
    QVERIFY2(texts.at(1).startsWith(QStringLiteral("外部交易流水列表无法读取")),
             qPrintable(texts.at(1)));
    QVERIFY(texts.at(1).endsWith(QStringLiteral("|获取数据错误|16")));
    // Nothing is fetched without an account set.
    QCOMPARE(LoadRecordList(
                 WbjysjListKind(), [](QString &) { return false; }, ds),
             TListLoad::NotAsked);
    // Still the two calls of the failed loads, so the third attempt never reached the service.
    QCOMPARE(service.calls().size(), 2);
}

// No widget is created here, so an application object without a GUI is enough. The moc include
// below is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_WbjysjList)
#include "tst_wbjysjlist.moc"
