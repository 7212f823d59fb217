/*
 * Drives the virtual NAV list frame against a scripted business service and scripted message
 * boxes. The tests that load records follow one pattern: script the answers, construct the frame,
 * set its GetParams, call RefreshList, then compare the data set, the grid texts and the calls the
 * service received. The service and the box script are declared before the frame, so they are
 * ready when it is built and outlive it. The factory test instead checks ownership, geometry and
 * stacking of two frames under one widget.
 */
#include "framework/tests/recordframetesting.h"
#include "vnav/tests/tavrelfixture.h"
#include "vnav/ui/tpztavrelframe.h"

#include "platform/core/dataset.h"

#include <QTest>

namespace {

const QString kParams = QStringLiteral("<Params><FundID>12</FundID></Params>");

} // namespace

// Declared in a source file, so the moc output has to be included at its end. Qt Test runs the
// private slots as tests, except the one ending in _data.
class tst_TavrelFrame : public QObject
{
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void showsTheRecords();
    void noAccountSetEmptiesTheList();
    void failedFirstLoadLeavesAnEmptyList();
    void factoryFillsTheOwner();
    void checkColumnsFollowTheAnswer();
};

void tst_TavrelFrame::columns_data()
{
    // Supplies the rows for columns(), which Qt Test runs once for each of them.
    addVerificationRows();
}

void tst_TavrelFrame::columns()
{
    // The titles are in grid order and the indexes below count from zero: column 2 is 行情日期, column
    // 5 is 虚拟净值. A failing QCOMPARE in the lambda returns from the lambda only.
    checkRecordFrameColumns<TpzTavrelFrame>(
        {"账套编号", "账套名称", "行情日期", "证券代码", "证券名称", "虚拟净值", "确认状态",
         "外部基金账号", "外部客户名称", "外部基金代码", "外部基金名称", "份额余额", "关联邮件编号",
         "文件名称", "确认时间", "确认人", "修改时间", "修改人"},
        [](TpzTavrelFrame &frame) {
            const TDBGridEh *grid = frame.DBGridEh1;
            QCOMPARE(grid->Column(2)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            QCOMPARE(grid->Column(5)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            QCOMPARE(grid->Column(5)->Width(), 100);
        });
}

void tst_TavrelFrame::showsTheRecords()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptFrameCreation(service, QStringLiteral("1"));
    TavrelRecord discarded;
    discarded.id = 3;
    discarded.confirmState = 3;
    TavrelRecord confirmed;
    confirmed.id = 4;
    confirmed.confirmState = 2;
    confirmed.value = QStringLiteral("1.5000");
    // A default answer serves both refreshes of this test. The untouched TavrelRecord{} comes
    // first and has to load as id 1, unconfirmed, for the checks below to hold.
    service.setDefaultAnswer(QStringLiteral("Tavrel_list"), 0,
                             tavrelXml({TavrelRecord{}, discarded, confirmed}));

    TpzTavrelFrame frame;
    frame.ApplyVerifyEnabled(true); // as the window passes its switch on
    int asked = 0;
    frame.GetParams = [&asked](QString &text) {
        ++asked;
        text = kParams;
        return true;
    };
    frame.RefreshList();
    QCOMPARE(asked, 1);
    QCOMPARE(service.callsOf(QStringLiteral("Tavrel_list")).size(), 1);
    QCOMPARE(service.callsOf(QStringLiteral("Tavrel_list")).at(0).params, kParams);
    QCOMPARE(frame.DataSet(), frame.ADODataSet1);
    QCOMPARE(frame.DBGridEh1->DataSet(), frame.ADODataSet1);
    QCOMPARE(frame.ADODataSet1->recordCount(), 3);
    QCOMPARE(frame.CurrentNodeID(), Variant(1));

    const TDBGridEh *grid = frame.DBGridEh1;
    QCOMPARE(displayText(grid, "l_qrzt", 1), QStringLiteral("未确认"));
    QCOMPARE(displayText(grid, "l_qrzt", 2), QStringLiteral("弃用"));
    QCOMPARE(displayText(grid, "l_qrzt", 3), QStringLiteral("确认成功"));
    QCOMPARE(displayText(grid, "vc_qrr", 3), QStringLiteral("演示复核员"));
    QCOMPARE(displayText(grid, "vc_maker", 1), QStringLiteral("演示制单员"));
    // The delivered text 1.5000 has to arrive as the number 1.5, not as a string with its trailing
    // zeros.
    QCOMPARE(frame.ADODataSet1->fieldValueAt(frame.ADODataSet1->fieldIndex(u"en_xnjz"), 3),
             Variant(1.5));
    QVERIFY(boxes.boxes().isEmpty());

    // A reload keeps the record the user was on.
    frame.ADODataSet1->setRecNo(3);
    frame.RefreshList();
    // Row 3 holds id 4; falling back to the first row would give 1.
    QCOMPARE(frame.CurrentNodeID(), Variant(4));
}

void tst_TavrelFrame::noAccountSetEmptiesTheList()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptFrameCreation(service, QStringLiteral("0"));
    service.setDefaultAnswer(QStringLiteral("Tavrel_list"), 0,
                             tavrelXml({TavrelRecord{}, TavrelRecord{2}}));
    TpzTavrelFrame frame;
    bool chosen = true;
    // Captures the flag by reference, so it can be flipped between refreshes. The text is filled
    // even when false is returned, so the return value alone must stop the fetch.
    frame.GetParams = [&chosen](QString &text) {
        text = kParams;
        return chosen;
    };
    frame.RefreshList();
    QCOMPARE(frame.ADODataSet1->recordCount(), 2);

    // The picker was cleared: nothing is fetched and the list is empty.
    chosen = false;
    frame.RefreshList();
    QCOMPARE(service.callsOf(QStringLiteral("Tavrel_list")).size(), 1);
    QCOMPARE(frame.DBGridEh1->DataSet(), frame.ADODataSet1);
    QCOMPARE(frame.ADODataSet1->recordCount(), 0);
    QCOMPARE(frame.DBGridEh1->model()->rowCount(), 0);
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_TavrelFrame::failedFirstLoadLeavesAnEmptyList()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptFrameCreation(service, QStringLiteral("0"));
    // The call fails with code -1 and no data; its message comes back as the first part of the box
    // text.
    service.addAnswer(QStringLiteral("Tavrel_list"), -1, QVariant(),
                      QStringLiteral("数据库连接已断开"));
    TpzTavrelFrame frame;
    frame.GetParams = [](QString &text) {
        text = kParams;
        return true;
    };
    frame.RefreshList();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库连接已断开|获取数据错误|16")});
    QCOMPARE(frame.DBGridEh1->DataSet(), frame.ADODataSet1);
    QVERIFY(!frame.HasRecords());
    QVERIFY(frame.CurrentNodeID().isNull());
}

void tst_TavrelFrame::checkColumnsFollowTheAnswer()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptFrameCreation(service, QStringLiteral("0"));
    TavrelRecord clean{1};
    clean.checkLevel = 0;
    clean.change = QStringLiteral("1.5");
    TavrelRecord stale{2};
    stale.checkLevel = 1;
    stale.checkRules = QStringLiteral("连续5期未变");
    stale.previous = QStringLiteral("1.2345");
    stale.change = QStringLiteral("0");
    TavrelRecord excess{3};
    excess.checkLevel = 2;
    excess.checkRules = QStringLiteral("超阈值 23.40%");
    excess.previous = QStringLiteral("1234.5");
    excess.change = QStringLiteral("-23.4");
    TavrelRecord first{4};
    first.checkLevel = 0;
    first.previous = QString(); // no previous value: the cells stay empty
    const QString withChecks = tavrelXml({clean, stale, excess, first});
    const QString without = tavrelXml({TavrelRecord{1}, TavrelRecord{2}});
    // The four refreshes below take these answers in order: without checks, with them twice, then
    // without. The columns must therefore appear, survive a reload and vanish again.
    service.addAnswer(QStringLiteral("Tavrel_list"), 0, without);
    service.addAnswer(QStringLiteral("Tavrel_list"), 0, withChecks);
    service.addAnswer(QStringLiteral("Tavrel_list"), 0, withChecks);
    service.addAnswer(QStringLiteral("Tavrel_list"), 0, without);

    TpzTavrelFrame frame;
    frame.GetParams = [](QString &text) {
        text = kParams;
        return true;
    };
    frame.RefreshList();
    const QStringList plain = columnTitles(frame.DBGridEh1);
    QCOMPARE(plain.size(), 18);
    QVERIFY(!plain.contains(QStringLiteral("检查")));

    // The answer carries the checks: their columns after every other one.
    frame.RefreshList();
    const TDBGridEh *grid = frame.DBGridEh1;
    const QStringList checkTitles{QStringLiteral("上期值"), QStringLiteral("变动%"),
                                  QStringLiteral("检查")};
    QCOMPARE(columnTitles(grid), plain + checkTitles);
    QCOMPARE(displayText(grid, "en_sqz", 1), QStringLiteral("1.000000000"));
    QCOMPARE(displayText(grid, "en_sqz", 3), QStringLiteral("1,234.500000000"));
    QCOMPARE(displayText(grid, "en_bdl", 1), QStringLiteral("1.50"));
    QCOMPARE(displayText(grid, "en_bdl", 3), QStringLiteral("-23.40"));
    QCOMPARE(displayText(grid, "vc_jcjg", 2), QStringLiteral("连续5期未变"));
    QCOMPARE(displayText(grid, "en_sqz", 4), QString());
    QCOMPARE(displayText(grid, "en_bdl", 4), QString());
    // The sign only on the rules of the record beyond the excess band.
    const TColumnEh *rules = frame.FindColumn(QStringLiteral("vc_jcjg"), false);
    const TColumnEh *change = frame.FindColumn(QStringLiteral("en_bdl"), false);
    for (int recNo = 1; recNo <= 4; ++recNo) {
        // The levels are 0, 1, 2, 0 over the four records, so only record 3 with level 2 gets the
        // icon; record 2 with level 1 has a rule text but no icon.
        QCOMPARE(frame.CheckIconShown(rules, recNo), recNo == 3);
        QVERIFY(!frame.CheckIconShown(change, recNo));
    }

    // Sorted and found like any other column, and a reload keeps them once.
    frame.SortGrid(QStringLiteral("en_bdl"));
    // The sort moves rows but not the selection: record 1, with the largest change of 1.5, is
    // still current though no longer ahead of the others.
    QCOMPARE(frame.CurrentNodeID(), Variant(1));
    QList<qint64> order;
    for (int recNo = 1; recNo <= 4; ++recNo) {
        frame.ADODataSet1->setRecNo(recNo);
        if (frame.CurrentNodeID() != Variant(4)) // no change: where the empty values go
            order << frame.CurrentNodeID().toInt();
    }
    // Ascending by value: -23.4 (id 3), 0 (id 2), 1.5 (id 1).
    QCOMPARE(order, (QList<qint64>{3, 2, 1}));
    // The loop left the cursor on row 4 and record 2 sits above it, so the search has to wrap
    // round to reach it.
    QVERIFY(frame.FindNextMatch(QStringLiteral("All"), QStringLiteral("未变")));
    QCOMPARE(frame.CurrentNodeID(), Variant(2));
    frame.RefreshList();
    // 18 plain columns plus the 3 check columns; adding them again on the reload would give 24.
    QCOMPARE(columnTitles(grid).size(), 21);
    QCOMPARE(frame.CurrentNodeID(), Variant(2));

    // The checks switched off: the list is as it was.
    frame.RefreshList();
    QCOMPARE(columnTitles(grid), plain);
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_TavrelFrame::factoryFillsTheOwner()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    scriptFrameCreation(service, QStringLiteral("0"));
    QWidget owner;
    owner.resize(640, 360);
    int asked = 0;
    const TGetParamsFunc params = [&asked](QString &) {
        ++asked;
        return false;
    };
    TBaseListFrame *first = CreateTavrelFrame(&owner, 1001, params);
    TBaseListFrame *second = CreateTavrelFrame(&owner, 1001, params);
    QVERIFY(qobject_cast<TpzTavrelFrame *>(first));
    QCOMPARE(first->parent(), &owner);
    QVERIFY(first->objectName().isEmpty());
    QString text;
    QVERIFY(!static_cast<TpzTavrelFrame *>(first)->GetParams(text));
    // Counts the direct call above only, so creating the two frames did not ask for parameters.
    QCOMPARE(asked, 1);

    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    owner.resize(800, 500);
    // The new size may reach the frame through later events, hence the polling compare; the second
    // frame is then compared at once.
    QTRY_COMPARE(first->geometry(), owner.rect());
    QCOMPARE(second->geometry(), owner.rect());
    second->BringToFront();
    // Both frames cover the whole owner, so the widget at its centre (400, 250 of 800 x 500)
    // belongs to whichever frame is on top.
    QVERIFY(second->isAncestorOf(owner.childAt(400, 250)));
    first->BringToFront();
    QVERIFY(first->isAncestorOf(owner.childAt(400, 250)));
}

QTEST_MAIN(tst_TavrelFrame)
#include "tst_tavrelframe.moc"
