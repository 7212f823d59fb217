/*
 * Drives the find dialog of a list frame: which scopes it offers, how repeated searches move the
 * current record, what it remembers between openings, and how it is laid out. As the dialog is
 * modal, whenOpen queues a step before the action is triggered; the step runs inside the dialog's
 * event loop and copies what it sees into locals that the test checks afterwards. The last test
 * needs no dialog: it calls FindNextMatch over mixedRows and compares each stop with a search
 * worked out here from the cell texts.
 */
#include "framefixture.h"
#include "framework/ui/tpzfinddialog.h"
#include "platform/ui/tpzcomboboxvalue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `step` on the find dialog once it is open, then lets the test go on.
void whenOpen(std::function<void(QDialog *)> step, bool *opened)
{
    // Must be queued before the dialog is triggered, since the trigger returns only once the
    // dialog has closed. The zero timer then fires in the dialog's own event loop. Whatever
    // `opened` and the step refer to must live until then.
    QTimer::singleShot(0, qApp, [step = std::move(step), opened] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        *opened = dialog != nullptr;
        // With no modal dialog the step is skipped and `opened` is false, which nothingToSearch
        // relies on.
        if (!dialog)
            return;
        step(dialog);
        // A step may leave the dialog open; without this reject the triggering call would never
        // return and the test would hang.
        if (dialog->isVisible())
            dialog->reject();
    });
}

QLineEdit *textBox(QDialog *d)
{
    return d->findChild<QLineEdit *>(QStringLiteral("FindText"));
}

TpzComboBoxValue *scopeList(QDialog *d)
{
    return d->findChild<TpzComboBoxValue *>(QStringLiteral("FindScope"));
}

// Records of every kind a list shows: codes, exact amounts under a display format, dates with
// and without a time, state codes and user numbers shown through lookup lists (codes outside
// the lists and Null cells among them).
TRecordsetPtr mixedRows()
{
    // The three fields appended below are filled by the indexes 5, 6 and 7, so listFields() has to
    // give exactly five.
    std::vector<FieldDef> fields = listFields();
    FieldDef date;
    date.name = QStringLiteral("d_qrsj");
    date.type = FieldType::DateTime;
    FieldDef maker;
    maker.name = QStringLiteral("vc_maker");
    maker.type = FieldType::String;
    FieldDef count;
    count.name = QStringLiteral("l_sl");
    count.type = FieldType::BigInt;
    fields.insert(fields.end(), {date, maker, count});
    TRecordsetBuilder b(fields);
    // A nullptr leaves the cell unset, hence Null, while "" stores an empty text: the fourth
    // record has an empty code, the last one an empty maker.
    const struct
    {
        const char *code;
        const char *amount;
        const char *date;
        int qrzt; // 0: Null
        const char *maker;
        qint64 count;
    } rows[] = {
        {"600001", "1234.50", "2024-03-10T02:30:00", 1, "1001", 100000},
        {"000600", "-0.05", "2024-03-10", 2, "1002", -7},
        {"中文代码", nullptr, nullptr, 3, "9999", 0},
        {"", "100000.00", "1999-12-31T23:59:59", 4, nullptr, 1234},
        {"c1,2", "12.00", "2026-01-05T09:05:00", 0, "1001", 1000000},
        {"ABC", "0.00", "2024-03-10T12:00:00", 1, "", 30},
    };
    // The ids run from 1 to 6 in row order, so a record's id equals its record number.
    int id = 0;
    for (const auto &r : rows) {
        b.addRow();
        b.setInt(0, ++id);
        b.setText(1, QString::fromUtf8(r.code));
        if (r.amount)
            b.setValue(2, Variant(QString::fromUtf8(r.amount)));
        if (r.qrzt)
            b.setInt(3, r.qrzt);
        b.setInt(4, 0);
        if (r.date)
            b.setValue(5, Variant(QString::fromUtf8(r.date)));
        if (r.maker)
            b.setText(6, QString::fromUtf8(r.maker));
        b.setInt(7, r.count);
    }
    return b.finish();
}

} // namespace

// Each test gets a fresh window and frame from init, so no remembered search text or scope passes
// from one test to the next.
class tst_FindDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scopesOffered();
    void oneColumnNoAllItem();
    void findingThroughTheDialog();
    void forgottenScopeClearsTheText();
    void nothingToSearch();
    void layout();
    void findsWhatTheGridShows_data();
    void findsWhatTheGridShows();

private:
    QMainWindow *window = nullptr;
    SampleFrame *frame = nullptr;
};

void tst_FindDialog::init()
{
    window = new QMainWindow;
    frame = showFrame(window);
    QVERIFY(frame);
    // "600" occurs in the codes of records 1 and 2 but not of 3, and the amount 7 belongs to
    // record 3 alone; the searches below count on this.
    frame->load(makeRows({{1, "600001", 5}, {2, "000600", 6}, {3, "123", 7}}));
}

void tst_FindDialog::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_FindDialog::scopesOffered()
{
    bool opened = false;
    QStringList items;
    QString scope;
    // A starting value the dialog wouldn't give, so that an empty text afterwards proves that the
    // step has read the box.
    QString text = QStringLiteral("unset");
    whenOpen(
        [&](QDialog *d) {
            items = scopeList(d)->Items();
            scope = scopeList(d)->Value();
            text = textBox(d)->text();
            QCOMPARE(d->windowTitle(), QStringLiteral("查找"));
        },
        &opened);
    frame->acFind->trigger();
    QVERIFY(opened);
    QCOMPARE(items, (QStringList{"<全部>", "证券代码", "金额", "确认状态"}));
    // The item "<全部>" carries the value "All"; a single column carries its column number as text.
    QCOMPARE(scope, QStringLiteral("All"));
    QCOMPARE(text, QString());
}

// Leaves one searchable column and expects the scope list to hold just that one, because "<全部>"
// would mean the same thing.
void tst_FindDialog::oneColumnNoAllItem()
{
    frame->FindColumn(QStringLiteral("en_amount"), false)->setVisible(false);
    frame->ApplyMultiSelect(true);   // the tick column is never searched
    frame->ApplyVerifyEnabled(true); // nor the state column; the user columns are
    frame->DBGridEh1->RemoveColumn(frame->FindColumn(QStringLiteral("vc_maker"), false));
    frame->DBGridEh1->RemoveColumn(frame->FindColumn(QStringLiteral("vc_fhr"), false));
    frame->DBGridEh1->RemoveColumn(frame->FindColumn(QStringLiteral("l_qrzt"), false));
    bool opened = false;
    QStringList items;
    QStringList values;
    whenOpen(
        [&](QDialog *d) {
            items = scopeList(d)->Items();
            values = scopeList(d)->Values();
        },
        &opened);
    frame->acFind->trigger();
    QVERIFY(opened);
    QCOMPARE(items, QStringList{"证券代码"});
    QCOMPARE(values, QStringList{QString::number(columnOf(*frame, QStringLiteral("vc_code")))});
}

// From record 1, the first press goes on to 2, the second finds nothing in 3 and wraps round to 1,
// the third stops at 2 again. The blanks typed around "600" are dropped before the search.
void tst_FindDialog::findingThroughTheDialog()
{
    bool opened = false;
    QList<int> stops;
    whenOpen(
        [&](QDialog *d) {
            QTest::keyClicks(textBox(d), QStringLiteral(" 600 "));
            QTest::keyClick(textBox(d), Qt::Key_Return); // Enter presses "查找"
            stops << frame->currentId();
            QVERIFY(d->isVisible());
            QPushButton *find = d->findChild<QPushButton *>(QStringLiteral("FindButton"));
            QTest::mouseClick(find, Qt::LeftButton);
            stops << frame->currentId();
            QTest::mouseClick(find, Qt::LeftButton);
            stops << frame->currentId();
            // Finding keeps the dialog open, so it takes Escape to end it; the record found last
            // stays current.
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        },
        &opened);
    frame->acFind->trigger();
    QVERIFY(opened);
    QCOMPARE(stops, (QList<int>{2, 1, 2}));
    QCOMPARE(frame->currentId(), 2);
    QCOMPARE(frame->FindText(), QStringLiteral("600"));

    // The dialog comes back with the last text and scope.
    QString text;
    QString scope;
    whenOpen(
        [&](QDialog *d) {
            text = textBox(d)->text();
            scope = scopeList(d)->Value();
            // The remembered text comes up selected, so that typing replaces it.
            QVERIFY(textBox(d)->hasSelectedText());
            d->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
        },
        &opened);
    frame->acFind->trigger();
    QCOMPARE(text, QStringLiteral("600"));
    QCOMPARE(scope, QStringLiteral("All"));
    QCOMPARE(frame->currentId(), 2);
}

// A remembered scope can vanish between two openings, here because its column is hidden. The
// dialog then falls back to "All" and drops the text too, since it was meant for the lost column.
void tst_FindDialog::forgottenScopeClearsTheText()
{
    bool opened = false;
    const QString amount = QString::number(columnOf(*frame, QStringLiteral("en_amount")));
    whenOpen(
        [&](QDialog *d) {
            scopeList(d)->SetValue(amount);
            textBox(d)->setText(QStringLiteral("7"));
            d->findChild<QPushButton *>(QStringLiteral("FindButton"))->click();
        },
        &opened);
    frame->acFind->trigger();
    // Only record 3 has a 7 in its amount, which shows that the search kept to the chosen column.
    QCOMPARE(frame->currentId(), 3);
    QCOMPARE(frame->FindScope(), amount);

    frame->FindColumn(QStringLiteral("en_amount"), false)->setVisible(false);
    QString text = QStringLiteral("unset");
    QString scope;
    whenOpen(
        [&](QDialog *d) {
            text = textBox(d)->text();
            scope = scopeList(d)->Value();
        },
        &opened);
    frame->acFind->trigger();
    QVERIFY(opened);
    QCOMPARE(scope, QStringLiteral("All"));
    QCOMPARE(text, QString());
}

void tst_FindDialog::nothingToSearch()
{
    frame->load(makeIds({}));
    // Starts as true, so the false checked at the end can only have been written by the timer that
    // found no dialog.
    bool opened = true;
    whenOpen([](QDialog *) {}, &opened);
    frame->acFindExecute();
    // No dialog ran an event loop, so the queued timer is still pending; it has to run here, while
    // `opened` exists.
    QCoreApplication::processEvents();
    QVERIFY(!opened);
}

// Checks the positions against font-based units and against each other, so the test holds for any
// font the platform picks. The dialog is built directly and not shown, and it starts without
// scopes.
void tst_FindDialog::layout()
{
    TpzFindDialog dialog(frame);
    QDialog *form = dialog.Form();
    const QFontMetrics fm(form->font());
    // The average letter width, rounded down: the width of the 52 letters divided by 52.
    const int cw = fm.horizontalAdvance(
                       QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                   / 52;
    // 180 horizontal units of a quarter letter width each. With cw = 6 this is (2160 + 4) / 8 =
    // 270 in whole numbers; the added 4 is for rounding.
    QCOMPARE(form->width(), (180 * cw * 2 + 4) / 8);
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const QRect find = dialog.FindButton()->geometry();
    const QRect cancel = dialog.CancelButton()->geometry();
    QCOMPARE(find.top(), cancel.top());
    QCOMPARE(find.size(), cancel.size());
    QVERIFY(find.right() < cancel.left());
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the edge, from which the
    // margin of 13 is counted.
    QCOMPARE(form->height(), cancel.bottom() + 1 + 13);
    QCOMPARE(dialog.ScopeList()->geometry().top(), dialog.TextBox()->geometry().bottom() + 1 + 12);
    QCOMPARE(dialog.TextBox()->geometry().left(), dialog.ScopeList()->geometry().left());
    QCOMPARE(dialog.TextBox()->width(), dialog.ScopeList()->width());
    QVERIFY(find.top() > dialog.ScopeList()->geometry().bottom());
    QCOMPARE(dialog.TextBox()->maxLength(), 255);
    QCOMPARE(dialog.ScopeList()->maxVisibleItems(), 24);
    QVERIFY(dialog.FindButton()->isDefault());
    // SetScope with a value no item carries falls back to the first item and clears the text.
    dialog.AddScope(QStringLiteral("0"), QStringLiteral("证券代码"));
    dialog.AddScope(QStringLiteral("2"), QStringLiteral("金额"));
    dialog.SetText(QStringLiteral("abc"));
    dialog.SetScope(QStringLiteral("2"));
    QCOMPARE(dialog.GetScope(), QStringLiteral("2"));
    QCOMPARE(dialog.GetText(), QStringLiteral("abc"));
    // No item carries "9", so the first one added, "0", is chosen and the text "abc" is lost.
    dialog.SetScope(QStringLiteral("9"));
    QCOMPARE(dialog.GetScope(), QStringLiteral("0"));
    QCOMPARE(dialog.GetText(), QString());
}

// The texts aim at the places where stored and shown values differ: thousands separators, signs,
// lookup names, and dates with and without a time. "C" tests case: it is in "ABC" but not in
// "c1,2".
void tst_FindDialog::findsWhatTheGridShows_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text :
         {"600",           "1",      "0",         "00",         ",",     "1,2",
          "1234.5",        "1,234",  "-0.05",     "-7",         "确认",  "未确认",
          "演示",          "别名",   "中文",      "2024-03-10", "02:30", " 12:00",
          "1999-12-31 23", "100000", "1,000,000", "C",          "999"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// Works out the expected stops independently of FindNextMatch, from DisplayText and plainText, for
// each column and for "All".
void tst_FindDialog::findsWhatTheGridShows()
{
    QFETCH(QString, text);
    // With this format the amount 1234.50 reads "1,234.50", so "1,234" matches the shown text and
    // "1234.5" can match only the plain one.
    frame->dataSet.setDisplayFormat(QStringLiteral("en_amount"), QStringLiteral(",##0.00"));
    frame->dataSet.setDisplayFormat(QStringLiteral("l_sl"), QStringLiteral(",##0"));
    frame->ApplyColumnSpec(frame->FindColumn(QStringLiteral("d_qrsj"), true),
                           QStringLiteral("width=120;title=确认时间;align=left"));
    TColumnEh *maker = frame->FindColumn(QStringLiteral("vc_maker"), true);
    frame->ApplyColumnSpec(maker, QStringLiteral("width=60;title=修改人;align=left"));
    maker->setKeyList({"1001", "1002", "1001"}); // of a repeated key the first entry counts
    maker->setPickList({"演示制单员", "演示复核员", "别名"});
    frame->ApplyColumnSpec(frame->FindColumn(QStringLiteral("l_sl"), true),
                           QStringLiteral("width=60;title=数量;align=right"));
    frame->load(mixedRows());
    TDBGridEh *grid = frame->DBGridEh1;
    const int records = frame->dataSet.recordCount();
    QCOMPARE(records, 6);
    // Each column on its own, then all together: from the first record, every press of "查找"
    // must stop at the next record whose text in the grid holds the text (or, for a number,
    // its plain text does), exactly as the cells read on screen.
    QStringList scopes;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        scopes << QString::number(c);
    scopes << QStringLiteral("All");
    for (const QString &scope : scopes) {
        // The search is case-sensitive. A column without a field has a negative index, which must
        // not reach the data set, so it is judged by its shown text alone.
        const auto holds = [&](int c, int recNo) {
            const TColumnEh *column = grid->Column(c);
            const int field = column->field();
            return column->DisplayText(recNo).contains(text)
                   || (field >= 0 && frame->dataSet.isNumericField(field)
                       && frame->dataSet.plainText(field, recNo).contains(text));
        };
        const auto recordHolds = [&](int recNo) {
            if (scope != u"All")
                return holds(scope.toInt(), recNo);
            for (int c = 0; c < grid->ColumnCount(); ++c) {
                if (holds(c, recNo))
                    return true;
            }
            return false;
        };
        // The previous scope left the frame on some other record; both searches must start from
        // record 1 again.
        frame->dataSet.setRecNo(1);
        QList<int> expected;
        QList<int> got;
        int at = 1;
        // One press more than there are records: if all six match, the sixth press is back at
        // record 1 and the seventh shows that the round goes on.
        for (int press = 0; press < records + 1; ++press) {
            for (int step = 1; step < records; ++step) {
                // Record numbers count from 1, so the sum is taken from 0 and shifted back: at
                // record 5 of 6, step 2 gives (5 - 1 + 2) % 6 + 1 = 1. The steps end before the
                // current record, so without another match `at` stays put.
                const int r = (at - 1 + step) % records + 1;
                if (recordHolds(r)) {
                    at = r;
                    break;
                }
            }
            expected << at;
            // The frame moves on from its own position, while `at` follows the expected one; a
            // single wrong stop therefore makes the lists differ.
            frame->FindNextMatch(scope, text);
            got << frame->dataSet.recNo();
        }
        // The message names the scope, because one data row runs through all of them.
        QVERIFY2(got == expected, qPrintable(QStringLiteral("scope %1").arg(scope)));
    }
}

QTEST_MAIN(tst_FindDialog)
#include "tst_finddialog.moc"
