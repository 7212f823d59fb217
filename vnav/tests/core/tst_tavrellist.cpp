/*
 * Checks the loading of the virtual NAV list into a data set, without any frame. A scripted
 * service supplies the answers and a box script records the messages. The three outcomes are
 * covered: a load replaces the rows, a missing account set empties the list without a call, and a
 * failure leaves rows and position as they were and shows one box.
 */
#include "vnav/core/tavrellist.h"
#include "vnav/tests/tavrelfixture.h"

#include "platform/core/dataset.h"
#include "platform/testing/scriptedservice.h"

#include <QTest>

namespace {

const QString kParams = QStringLiteral("<Params><FundID>12</FundID></Params>");

// Returns a query callback; with false it leaves the text alone and reports that no account set is
// chosen. The flag is copied, so the callback stays valid after this function returns.
TGetParamsFunc params(bool chosen)
{
    return [chosen](QString &text) {
        if (!chosen)
            return false;
        text = kParams;
        return true;
    };
}

} // namespace

class tst_TavrelList : public QObject
{
    Q_OBJECT

private slots:
    void loadsWithTheWindowsParameters();
    void noAccountSetFetchesNothing();
    void failureKeepsTheRows_data();
    void failureKeepsTheRows();
};

void tst_TavrelList::loadsWithTheWindowsParameters()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    TavrelRecord a;
    a.value = QStringLiteral("2.1250");
    // Queued answers are used in order, so this one serves the first load and the next one the
    // second.
    service.addAnswer(QStringLiteral("Tavrel_list"), 0, tavrelXml({a, TavrelRecord{2}}));
    // A service may hand the record set over as an object.
    service.addAnswer(QStringLiteral("Tavrel_list"), 0,
                      QVariant::fromValue(tavrelRecordset({TavrelRecord{9}})));

    TADODataSet ds;
    // The loader has to accept three forms of answer in this test: XML text, a record set object
    // and UTF-8 bytes.
    QCOMPARE(LoadRecordList(TavrelListKind(), params(true), ds), TListLoad::Loaded);
    QCOMPARE(service.calls().size(), 1);
    QCOMPARE(service.calls().at(0).method, QStringLiteral("Tavrel_list"));
    QCOMPARE(service.calls().at(0).params, kParams);
    QCOMPARE(ds.recordCount(), 2);
    // Decimals read as floating point.
    const Variant value = ds.fieldValue(u"EN_XNJZ");
    // The text 2.1250 arrives as the number 2.125, which a double holds exactly, so comparing is
    // reliable. The field is found although its name is given in capitals.
    QCOMPARE(value.type(), Variant::Double);
    QCOMPARE(value.toDouble(), 2.125);

    QCOMPARE(LoadRecordList(TavrelListKind(), params(true), ds), TListLoad::Loaded);
    // One row and not three: a load replaces the former rows instead of adding to them.
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.fieldValue(u"l_id"), Variant(9));

    // Or as UTF-8 bytes of the same XML.
    service.addAnswer(QStringLiteral("Tavrel_list"), 0,
                      tavrelXml({TavrelRecord{4}, TavrelRecord{5}, a}).toUtf8());
    QCOMPARE(LoadRecordList(TavrelListKind(), params(true), ds), TListLoad::Loaded);
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(ds.fieldValue(u"l_id"), Variant(4));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_TavrelList::noAccountSetFetchesNothing()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    TADODataSet ds;
    // Rows from an earlier load, to tell keeping them from clearing them.
    const TRecordsetPtr shown = tavrelRecordset({TavrelRecord{}});
    ds.setRecordset(shown);
    // Without a query function nothing happens; without an account set the list is empty,
    // not the records of the account sets chosen before.
    QCOMPARE(LoadRecordList(TavrelListKind(), TGetParamsFunc(), ds), TListLoad::NotAsked);
    QCOMPARE(ds.recordset(), shown);
    // The result is NotAsked in both cases, so the data set tells them apart: untouched without a
    // function, closed when the function returns false.
    QCOMPARE(LoadRecordList(TavrelListKind(), params(false), ds), TListLoad::NotAsked);
    QVERIFY(service.calls().isEmpty());
    QVERIFY(boxes.boxes().isEmpty());
    QVERIFY(!ds.active());
}

void tst_TavrelList::failureKeepsTheRows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("box");
    QTest::newRow("refused") << -1 << QString() << QStringLiteral("账套 12 无权限")
                             << QStringLiteral("账套 12 无权限|获取数据错误|16");
    // The box is shown even without a message: the user must learn the list is stale.
    QTest::newRow("refused silently")
        << -3 << QString() << QString() << QStringLiteral("|获取数据错误|16");
    // Code 0 alone is not success: XML that breaks off, or no content at all, counts as a failure
    // too.
    QTest::newRow("unreadable answer") << 0 << QStringLiteral("<xml><rs:data>") << QString()
                                       << QStringLiteral("虚拟净值列表无法读取");
    QTest::newRow("no answer") << 0 << QString() << QString()
                               << QStringLiteral("虚拟净值列表无法读取");
}

void tst_TavrelList::failureKeepsTheRows()
{
    QFETCH(int, code);
    QFETCH(QString, result);
    QFETCH(QString, message);
    QFETCH(QString, box);

    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(QStringLiteral("Tavrel_list"), code, result, message);
    TADODataSet ds;
    const TRecordsetPtr shown = tavrelRecordset({TavrelRecord{}, TavrelRecord{2}});
    ds.setRecordset(shown);
    // Moves off the first record, so that a loader resetting the position would be noticed.
    ds.setRecNo(2);

    QCOMPARE(LoadRecordList(TavrelListKind(), params(true), ds), TListLoad::Failed);
    // Compares the pointers: the same record set object must still be in place, not an equal copy.
    QCOMPARE(ds.recordset(), shown);
    QCOMPARE(ds.recNo(), 2);
    const QStringList shownBoxes = boxes.texts();
    QCOMPARE(shownBoxes.size(), 1);
    // Only the beginning is compared, since the message for an unreadable answer may go on with
    // details; the caption and flags at the end are checked separately below.
    QVERIFY2(shownBoxes.at(0).startsWith(box), qPrintable(shownBoxes.at(0)));
    QVERIFY(shownBoxes.at(0).endsWith(QStringLiteral("|获取数据错误|16")));
}

// No widgets are created here, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(tst_TavrelList)
#include "tst_tavrellist.moc"
