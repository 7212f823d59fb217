#include "framework/ui/tbatchprogressdialog.h"
#include "platform/testing/scriptedservice.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// The progress of a long batch: what it shows and how Cancel stops the batch.

class tst_BatchProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void cancelStopsBeforeTheNextRecord();
    void closingAsksFirst();
};

void tst_BatchProgressDialog::cancelStopsBeforeTheNextRecord()
{
    const TBatchProgressFactory factory = TBatchProgressDialog::Factory(nullptr);
    std::unique_ptr<TBatchProgress> progress = factory(30, u"批量确认"_qs);
    auto *dialog = dynamic_cast<TBatchProgressDialog *>(progress.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"批量确认"_qs);
    QVERIFY(dialog->isModal());
    QVERIFY(progress->Step(0, u"510001"_qs));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>()->text(), u"已处理 0 / 30 条\n当前证券代码：510001"_qs);
    QVERIFY(progress->Step(1, u"510002"_qs));

    auto *cancel = dialog->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), u"取消"_qs);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!progress->Step(2, u"510003"_qs));
    QVERIFY(!progress->Step(3, u"510004"_qs));
}

void tst_BatchProgressDialog::closingAsksFirst()
{
    MsgBoxScript boxes;
    boxes.addAnswer(MsgBox::IdCancel);
    TBatchProgressDialog dialog(30, u"批量复核"_qs);
    QVERIFY(dialog.Step(4, u"510005"_qs));
    // Closed during the batch: asked, and "取消" keeps the batch going.
    QVERIFY(!dialog.close());
    QVERIFY(dialog.Step(5, u"510006"_qs));
    QCOMPARE(boxes.texts(),
             QStringList{u"批量复核正在进行（已处理 4 / 30 条）。是否取消其余的记录？\r\n"
                         u"已处理的记录保持不变。|批量复核|289"_qs});
    // Escape asks too; OK ends the batch before the next record.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(boxes.boxes().size(), 2);
    QVERIFY(!dialog.Step(6, u"510007"_qs));
}

QTEST_MAIN(tst_BatchProgressDialog)
#include "tst_batchprogressdialog.moc"
