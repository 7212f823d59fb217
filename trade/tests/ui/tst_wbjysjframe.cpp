#include "recordframetesting.h"
#include "tpzwbjysjframe.h"
#include "wbjysjfixture.h"

#include "dataset.h"

#include <QLayout>
#include <QTest>

namespace {

const QString kParams = QStringLiteral("<Params><FundID>12</FundID></Params>");

bool chosenBook(QString &text)
{
    text = kParams;
    return true;
}

} // namespace

class tst_WbjysjFrame : public QObject
{
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void showsTheTrades();
    void factoryFillsTheOwner();
};

void tst_WbjysjFrame::columns_data()
{
    addVerificationRows();
}

void tst_WbjysjFrame::columns()
{
    // Dates and the transaction type centred, amounts and quantities to the right.
    const auto alignments = [](TpzWbjysjFrame &frame) {
        const TDBGridEh *grid = frame.DBGridEh1;
        for (int i : {2, 5, 13})
            QCOMPARE(grid->Column(i)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        for (int i : {6, 7, 14, 15})
            QCOMPARE(grid->Column(i)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(grid->Column(13)->Width(), 80);
    };
    checkRecordFrameColumns<TpzWbjysjFrame>(
        {"账套编号",     "账套名称", "确认日期", "证券代码",     "证券名称",     "交易类型",
         "金额",         "数量",     "确认状态", "外部基金账号", "外部客户名称", "外部基金代码",
         "外部基金名称", "申请日期", "业绩报酬", "份额余额",     "关联邮件编号", "文件名称",
         "确认时间",     "确认人",   "修改时间", "修改人"},
        alignments);
}

void tst_WbjysjFrame::showsTheTrades()
{
    RecordFrameScript script(QStringLiteral("1"));
    ScriptedBusinessService &service = script.service;
    WbjysjRecord redemption{2, 2, QStringLiteral("1234.5"), QStringLiteral("1234.5")};
    WbjysjRecord dividend{3, 3};
    dividend.confirmState = 3;
    service.addAnswer(QStringLiteral("Wbjysj_list"), 0,
                      wbjysjXml({WbjysjRecord{}, redemption, dividend}));

    TpzWbjysjFrame frame;
    frame.ApplyVerifyEnabled(true); // as the window passes its switch on
    bool bookChosen = true;
    frame.GetParams = [&bookChosen](QString &text) { return bookChosen && chosenBook(text); };
    frame.RefreshList();
    const TADODataSet *shown = frame.DBGridEh1->DataSet();
    QCOMPARE(shown, frame.ADODataSet1);
    QCOMPARE(shown->recordCount(), 3);
    struct Cell
    {
        const char *field;
        int recNo;
        const char *text;
    };
    for (const Cell &cell :
         {Cell{"l_jylx", 1, "申购"}, Cell{"l_jylx", 2, "赎回"}, Cell{"l_jylx", 3, "分红"},
          Cell{"l_sl", 1, "100"}, Cell{"l_sl", 2, "1,234.5"}, Cell{"en_yjbc", 1, "0.00"},
          Cell{"en_yjbc", 2, "1,234.50"}, Cell{"en_feye", 1, "1,000.50"}, Cell{"l_qrzt", 3, "弃用"},
          Cell{"vc_maker", 1, "演示制单员"}}) {
        QCOMPARE(displayText(frame.DBGridEh1, QString::fromLatin1(cell.field), cell.recNo),
                 QString::fromUtf8(cell.text));
    }
    QCOMPARE(shown->fieldValueAt(shown->fieldIndex(u"l_sl"), 2), Variant(1234.5));

    // Clearing the account-set picker fetches nothing and keeps the trades on screen.
    bookChosen = false;
    frame.RefreshList();
    const QList<ScriptedBusinessService::CallRecord> loads
        = service.callsOf(QStringLiteral("Wbjysj_list"));
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.at(0).params, kParams);
    QCOMPARE(frame.ADODataSet1->recordCount(), 3);
    QVERIFY(script.boxes.boxes().isEmpty());
}

void tst_WbjysjFrame::factoryFillsTheOwner()
{
    const RecordFrameScript script(QStringLiteral("0"));
    QWidget owner;
    auto *frame = qobject_cast<TpzWbjysjFrame *>(CreateWbjysjFrame(&owner, 1002, chosenBook));
    QVERIFY(frame);
    QCOMPARE(frame->parent(), &owner);
    QVERIFY(owner.layout() && owner.layout()->indexOf(frame) >= 0);
    QVERIFY(frame->objectName().isEmpty());
    QString text;
    QVERIFY(frame->GetParams(text));
    QCOMPARE(text, kParams);
}

QTEST_MAIN(tst_WbjysjFrame)
#include "tst_wbjysjframe.moc"
