#include "framework/tests/recordframetesting.h"
#include "vnav/tests/tavrelfixture.h"
#include "vnav/ui/tpztavrelframe.h"

#include "platform/core/dataset.h"

#include <QTest>

namespace {

const QString kParams = QStringLiteral("<Params><FundID>12</FundID></Params>");

} // namespace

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
};

void tst_TavrelFrame::columns_data()
{
    addVerificationRows();
}

void tst_TavrelFrame::columns()
{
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
    QCOMPARE(frame.ADODataSet1->fieldValueAt(frame.ADODataSet1->fieldIndex(u"en_xnjz"), 3),
             Variant(1.5));
    QVERIFY(boxes.boxes().isEmpty());

    // A reload keeps the record the user was on.
    frame.ADODataSet1->setRecNo(3);
    frame.RefreshList();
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
    QCOMPARE(asked, 1);

    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    owner.resize(800, 500);
    QTRY_COMPARE(first->geometry(), owner.rect());
    QCOMPARE(second->geometry(), owner.rect());
    second->BringToFront();
    QVERIFY(second->isAncestorOf(owner.childAt(400, 250)));
    first->BringToFront();
    QVERIFY(first->isAncestorOf(owner.childAt(400, 250)));
}

QTEST_MAIN(tst_TavrelFrame)
#include "tst_tavrelframe.moc"
