#include "framework/ui/tbatchprogressdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// The progress of a long batch: what it shows and how Cancel stops the batch.

class tst_BatchProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void cancelStopsBeforeTheNextRecord();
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

QTEST_MAIN(tst_BatchProgressDialog)
#include "tst_batchprogressdialog.moc"
