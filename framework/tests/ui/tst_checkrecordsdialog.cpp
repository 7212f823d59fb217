/*
 * Opens TCheckRecordsDialog on generated price records and checks three things: what the grid
 * shows, what each way of closing answers, and what the export writes. priceRecords builds the
 * input, and buttonTexts reduces the button box to a sorted list that can be compared. The answer
 * test runs from a data table and shows the dialog without blocking. The export test goes the
 * whole way round: it presses the export button, then reads the workbook back with readXlsx.
 */
#include "framework/ui/tcheckrecordsdialog.h"

#include "import/core/xlsxreader.h"

#include "platform/core/msgbox.h"
#include "platform/core/recordset.h"
#include "platform/ui/tdbgrideh.h"
#include "platform/ui/trepactions.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/testing/scriptedservice.h"
#include "platform/testing/testresult.h"

// The box of a check with more records than it lists: every record shown and exported, and
// the box's own buttons answering as the message box would.

namespace {

// The row number doubles as the day of December 2026 and as the last two digits of the code, so
// row 25 is dated the 25th and reads "510025". A count above 31 would give invalid dates.
TRecordsetPtr priceRecords(int count)
{
    std::vector<FieldDef> fields(4);
    fields[0] = {QStringLiteral("l_ztbh"), FieldType::Integer};
    fields[1] = {QStringLiteral("d_hqrq"), FieldType::DateTime};
    fields[2] = {QStringLiteral("vc_zqdm"), FieldType::String};
    fields[3] = {QStringLiteral("en_spj"), FieldType::Decimal, 18, 9};
    TRecordsetBuilder b(fields);
    for (int i = 1; i <= count; ++i) {
        b.addRow();
        b.setInt(0, 12);
        b.setValue(1, Variant(QDate(2026, 12, i)));
        b.setText(2, QStringLiteral("5100%1").arg(i, 2, 10, QChar(u'0')));
        b.setDecimal(3, *Decimal::parse(QStringLiteral("1234.5")));
    }
    return b.finish();
}

// Sorted because a button box orders its buttons by platform style; the expected lists must
// therefore stand in code point order.
QStringList buttonTexts(const TCheckRecordsDialog &dialog)
{
    QStringList texts;
    for (QAbstractButton *button : dialog.Buttons->buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

} // namespace

class tst_CheckRecordsDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsEveryRecord();
    void buttonsAnswerAsTheBox_data();
    void buttonsAnswerAsTheBox();
    void exportWritesTheRecords();
};

void tst_CheckRecordsDialog::showsEveryRecord()
{
    TCheckRecordsDialog dialog(QStringLiteral("所选记录在估值价维护表里已存在\r\n......"),
                               QStringLiteral("批量确认"), MsgBox::AskYesNoCancel,
                               priceRecords(25));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("批量确认"));
    QCOMPARE(dialog.lblText->text(), QStringLiteral("所选记录在估值价维护表里已存在\r\n......"));
    QCOMPARE(dialog.grdRecords->model()->rowCount(), 25);
    QCOMPARE(dialog.grdRecords->ColumnCount(), 4);
    // The record set carries bare field names, so this title and the two-decimal format below are
    // supplied on the dialog's side.
    QCOMPARE(dialog.grdRecords->Column(3)->TitleCaption(), QStringLiteral("虚拟净值"));
    QCOMPARE(dialog.grdRecords->Column(3)->DisplayText(25), QStringLiteral("1,234.50"));
    QCOMPARE(dialog.grdRecords->Column(2)->DisplayText(25), QStringLiteral("510025"));
}

// The two rows without a button text pin down what closing means: IdCancel for a question that
// offers Cancel, IdOk for a warning whose one answer is OK.
void tst_CheckRecordsDialog::buttonsAnswerAsTheBox_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("pressed"); // empty: closed with Escape
    QTest::addColumn<int>("answer");
    const QStringList yesNo{u"取消"_qs, u"否"_qs, u"导出"_qs, u"是"_qs};
    const QStringList ok{u"导出"_qs, u"确定"_qs};
    QTest::newRow("yes") << int(MsgBox::AskYesNoCancel) << yesNo << u"是"_qs << int(MsgBox::IdYes);
    QTest::newRow("no") << int(MsgBox::AskYesNoCancel) << yesNo << u"否"_qs << int(MsgBox::IdNo);
    QTest::newRow("cancel") << int(MsgBox::AskYesNoCancel) << yesNo << u"取消"_qs
                            << int(MsgBox::IdCancel);
    QTest::newRow("question closed")
        << int(MsgBox::AskYesNoCancel) << yesNo << QString() << int(MsgBox::IdCancel);
    QTest::newRow("warning") << int(MsgBox::IconWarning) << ok << u"确定"_qs << int(MsgBox::IdOk);
    QTest::newRow("warning closed")
        << int(MsgBox::IconWarning) << ok << QString() << int(MsgBox::IdOk);
}

void tst_CheckRecordsDialog::buttonsAnswerAsTheBox()
{
    QFETCH(int, flags);
    QFETCH(QStringList, buttons);
    QFETCH(QString, pressed);
    QFETCH(int, answer);
    TCheckRecordsDialog dialog(QStringLiteral("text"), QStringLiteral("复核"), flags,
                               priceRecords(11));
    QCOMPARE(buttonTexts(dialog), buttons);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (pressed.isEmpty()) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
        // If no button carries the text, nothing is clicked and the visibility check below fails,
        // so a renamed button can't slip through.
        for (QAbstractButton *button : dialog.Buttons->buttons()) {
            if (button->text() == pressed)
                button->click();
        }
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.Answer(), answer);
}

void tst_CheckRecordsDialog::exportWritesTheRecords()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("records.xlsx"));
    TCheckRecordsDialog dialog(QStringLiteral("text"), QStringLiteral("批量确认"),
                               MsgBox::AskYesNoCancel, priceRecords(30));
    QString suggested;
    // Stands in for the file chooser, so the test needs no user: it notes the proposed name and
    // hands back a path in the temporary directory.
    dialog.Export->ChooseFile = [&](QWidget *, const QString &name) {
        suggested = name;
        return file;
    };
    // Has to exist before the click, because the export reports its result in a message box that
    // this object records.
    MsgBoxScript boxes;
    dialog.btnExport->click();
    QVERIFY(!suggested.isEmpty());
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY(boxes.boxes().first().text.startsWith(QStringLiteral("已导出 30 条记录")));
    // Every record, not only the ten the box lists, under the column titles.
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const auto sheets = readXlsx(written.readAll());
    QVERIFY_RESULT(sheets);
    const TImportSheet &sheet = sheets.value().front();
    // One title row and 30 records: row 0 holds the titles, so record n is in sheet row n.
    QCOMPARE(sheet.rowCount(), 31);
    QCOMPARE(sheet.cell(0, 2).text.toString(), QStringLiteral("证券代码"));
    QCOMPARE(sheet.cell(30, 2).text.toString(), QStringLiteral("510030"));
    // Compared as a number: the amount must reach the sheet as a numeric cell, not as formatted
    // text such as "1,234.50".
    QCOMPARE(sheet.cell(30, 3).number, 1234.5);
    // The dialog stays for its answer.
    QCOMPARE(dialog.result(), 0);
}

QTEST_MAIN(tst_CheckRecordsDialog)
#include "tst_checkrecordsdialog.moc"
