/*
 * Fills in TReasonDialog as a user would and checks when OK is enabled and which reasons come out,
 * keyed by record id. Most tests set the widgets directly on a dialog that is never shown and read
 * Reasons(). The last one goes through the function that Asker returns, which blocks while its
 * dialog is open, so a timer queued beforehand does the typing and clicking.
 */
#include "framework/ui/treasondialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

// The reasons asked for records beyond the excess band: one for the batch or one per record,
// OK only when none is missing, Cancel giving nothing.

namespace {

// The id ends the security code in the text, so id 8 gives "518".
QList<TFlaggedRecord> excess(const QList<qint64> &ids)
{
    QList<TFlaggedRecord> records;
    for (qint64 id : ids)
        records << TFlaggedRecord{
            id, TCheckLevel::Excess,
            QStringLiteral("账套编号:12，证券代码:51%1，检查:超阈值 30.00%").arg(id)};
    return records;
}

QPushButton *okButton(const TReasonDialog &dialog)
{
    return dialog.Buttons->button(QDialogButtonBox::Ok);
}

} // namespace

class tst_ReasonDialog : public QObject
{
    Q_OBJECT

private slots:
    void oneReasonForTheBatch();
    void aReasonPerRecord();
    void oneRecordAsksOneReason();
    void askerGivesWhatTheUserTyped_data();
    void askerGivesWhatTheUserTyped();
};

void tst_ReasonDialog::oneReasonForTheBatch()
{
    TReasonDialog dialog(excess({3, 8}), QStringLiteral("批量确认"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("批量确认"));
    QCOMPARE(dialog.lblHead->text(), QStringLiteral("以下记录超出变动阈值，须填写原因："));
    QCOMPARE(dialog.tblReasons->rowCount(), 2);
    QCOMPARE(dialog.tblReasons->item(1, 0)->text(),
             QStringLiteral("账套编号:12，证券代码:518，检查:超阈值 30.00%"));
    // isVisibleTo asks whether the box would show along with the dialog; isVisible would be false
    // for a dialog not yet shown.
    QVERIFY(dialog.cbPerRecord->isVisibleTo(&dialog));
    QVERIFY(!okButton(dialog)->isEnabled());

    // Blanks are no reason.
    dialog.edtReason->setText(QStringLiteral("   "));
    QVERIFY(!okButton(dialog)->isEnabled());
    dialog.edtReason->clear();
    dialog.edtReason->setText(QStringLiteral(" 分红除权 "));
    QVERIFY(okButton(dialog)->isEnabled());
    // The table shows the batch's reason beside each record.
    QCOMPARE(dialog.tblReasons->item(0, 1)->text(), QStringLiteral(" 分红除权 "));
    // The blanks around the reason are still in the table but are trimmed from the result.
    const QHash<qint64, QString> expected{{3, QStringLiteral("分红除权")},
                                          {8, QStringLiteral("分红除权")}};
    QCOMPARE(dialog.Reasons(), expected);
}

void tst_ReasonDialog::aReasonPerRecord()
{
    TReasonDialog dialog(excess({3, 8, 9}), QStringLiteral("批量复核"));
    dialog.edtReason->setText(QStringLiteral("共同原因"));
    dialog.cbPerRecord->setChecked(true);
    QVERIFY(!dialog.edtReason->isEnabled());
    // Each record starts from the batch's reason; one emptied blocks OK.
    dialog.tblReasons->item(1, 1)->setText(QString());
    QVERIFY(!okButton(dialog)->isEnabled());
    // Row 0 is left alone, so it keeps the batch's reason and shows that the three rows are
    // independent.
    dialog.tblReasons->item(1, 1)->setText(QStringLiteral("拆分"));
    dialog.tblReasons->item(2, 1)->setText(QStringLiteral("合并"));
    QVERIFY(okButton(dialog)->isEnabled());
    const QHash<qint64, QString> expected{
        {3, QStringLiteral("共同原因")}, {8, QStringLiteral("拆分")}, {9, QStringLiteral("合并")}};
    QCOMPARE(dialog.Reasons(), expected);
    // Back to one reason: it is the batch's again.
    dialog.cbPerRecord->setChecked(false);
    // Record 8 had "拆分" of its own; without the tick that no longer counts.
    QCOMPARE(dialog.Reasons().value(8), QStringLiteral("共同原因"));
}

// With a single record, one reason per record and one for the batch are the same, so the choice
// isn't offered.
void tst_ReasonDialog::oneRecordAsksOneReason()
{
    TReasonDialog dialog(excess({5}), QStringLiteral("复核"));
    QVERIFY(!dialog.cbPerRecord->isVisibleTo(&dialog));
    dialog.edtReason->setText(QStringLiteral("已电话核实"));
    QCOMPARE(dialog.Reasons(), (QHash<qint64, QString>{{5, QStringLiteral("已电话核实")}}));
}

void tst_ReasonDialog::askerGivesWhatTheUserTyped_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK") << true;
    QTest::newRow("cancel") << false;
}

void tst_ReasonDialog::askerGivesWhatTheUserTyped()
{
    QFETCH(bool, accept);
    QWidget owner;
    const auto ask = TReasonDialog::Asker(&owner);
    QString shownTitle;
    // Queued before ask() is called, because that call returns only after the dialog has closed.
    // The captured locals outlive the timer for the same reason.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TReasonDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Copied while the dialog is open; the test has no hold on the dialog once ask() has
        // returned.
        shownTitle = dialog->windowTitle();
        dialog->edtReason->setText(QStringLiteral("核对无误"));
        // OK pressed without a reason in between would not close it: the button decides.
        (accept ? okButton(*dialog) : dialog->Buttons->button(QDialogButtonBox::Cancel))->click();
    });
    const std::optional<QHash<qint64, QString>> given = ask(excess({3, 8}), u"批量确认"_qs);
    QCOMPARE(shownTitle, QStringLiteral("批量确认"));
    // A reason is typed in both cases, so an empty optional after Cancel shows that the input was
    // discarded.
    QCOMPARE(given.has_value(), accept);
    if (accept)
        QCOMPARE(*given, (QHash<qint64, QString>{{3, QStringLiteral("核对无误")},
                                                 {8, QStringLiteral("核对无误")}}));
}

QTEST_MAIN(tst_ReasonDialog)
#include "tst_reasondialog.moc"
