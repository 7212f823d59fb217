#include "framefixture.h"
#include "tpzcomboboxvalue.h"
#include "tpzfinddialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <functional>

namespace {

// Runs `step` on the find dialog once it is open, then lets the test go on.
void whenOpen(std::function<void(QDialog *)> step, bool *opened)
{
    QTimer::singleShot(0, qApp, [step = std::move(step), opened] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        *opened = dialog != nullptr;
        if (!dialog)
            return;
        step(dialog);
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

} // namespace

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

private:
    QMainWindow *window = nullptr;
    SampleFrame *frame = nullptr;
};

void tst_FindDialog::init()
{
    window = new QMainWindow;
    frame = showFrame(window);
    QVERIFY(frame);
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
    QCOMPARE(scope, QStringLiteral("All"));
    QCOMPARE(text, QString());
}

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
            QVERIFY(textBox(d)->hasSelectedText());
            d->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
        },
        &opened);
    frame->acFind->trigger();
    QCOMPARE(text, QStringLiteral("600"));
    QCOMPARE(scope, QStringLiteral("All"));
    QCOMPARE(frame->currentId(), 2);
}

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
    bool opened = true;
    whenOpen([](QDialog *) {}, &opened);
    frame->acFindExecute();
    QCoreApplication::processEvents();
    QVERIFY(!opened);
}

void tst_FindDialog::layout()
{
    TpzFindDialog dialog(frame);
    QDialog *form = dialog.Form();
    const QFontMetrics fm(form->font());
    const int cw = fm.horizontalAdvance(
                       QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                   / 52;
    QCOMPARE(form->width(), (180 * cw * 2 + 4) / 8);
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const QRect find = dialog.FindButton()->geometry();
    const QRect cancel = dialog.CancelButton()->geometry();
    QCOMPARE(find.top(), cancel.top());
    QCOMPARE(find.size(), cancel.size());
    QVERIFY(find.right() < cancel.left());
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
    dialog.SetScope(QStringLiteral("9"));
    QCOMPARE(dialog.GetScope(), QStringLiteral("0"));
    QCOMPARE(dialog.GetText(), QString());
}

QTEST_MAIN(tst_FindDialog)
#include "tst_finddialog.moc"
