/*
 * Drives TBaseDialogForm through a small subclass that lays out four labelled inputs in two rows.
 * The tests press keys, load and compare records made by record(), and read back focus, text,
 * palette colours and the scripted message boxes. Labels and inputs are tied together by position,
 * and the tab order follows the layout as well, so the geometry in TestDialog is part of what is
 * tested. Tests that depend on focus first show the dialog and wait until its window is active.
 */
#include "framework/ui/base_dlgform.h"
#include "framework/ui/tdatetimepicker.h"

#include "platform/core/recordset.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/tcurrencyedit.h"
#include "platform/ui/tpzcalendar.h"
#include "platform/ui/tpzcomboboxvalue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The base of the record dialogs on the offscreen platform: its keys, tab order, read-only
// state, required checks, loading and marking of records.

namespace {

/** Two rows of inputs as the record dialogs lay them out, a label left of each. */
class TestDialog : public TBaseDialogForm
{
public:
    TestDialog()
    {
        setFixedSize(632, 200);
        PlaceButtons(441, 521);
        // Created out of order: the tab order must follow the layout.
        value = add<TCurrencyEdit>("value", u"虚拟净值＊"_qs, 16, 96);
        code = add<QLineEdit>("code", u"证券代码＊"_qs, 16, 64);
        date = add<TDateTimePicker>("date", u"行情日期＊"_qs, 336, 64);
        combo = add<TpzComboBoxValue>("combo", u"类型"_qs, 336, 96);
        combo->SetItemsValues({u"申购"_qs, u"赎回"_qs}, {u"1"_qs, u"2"_qs});
        // A second label further left on the date's row names nothing.
        auto *far = new QLabel(u"远处"_qs, this);
        // This label ends at x 290 and the date's own label starts at 336. Both stand left of the
        // picker, which starts at 416, so the nearer one has to win.
        far->setGeometry(250, 67, 40, 14);
        // This comes last because the tab order can follow the layout only once the inputs exist
        // and have their places.
        FormCreate();
    }
    template <typename T>
    T *add(const char *name, const QString &caption, int labelLeft, int top)
    {
        auto *label = new QLabel(caption, this);
        label->setObjectName(QLatin1String(name) + u"Label"_qs);
        // For the code input, placed with 16 and 64, the label spans x 16 to 92 and the edit
        // starts at 96. The label is 14 high and sits 3 lower, which centres it on the input's
        // height of 20.
        label->setGeometry(labelLeft, top + 3, 76, 14);
        auto *input = new T(this);
        input->setObjectName(QLatin1String(name));
        input->setGeometry(labelLeft + 80, top, 200, 20);
        return input;
    }
    QLabel *label(QWidget *input) { return findChild<QLabel *>(input->objectName() + u"Label"_qs); }

    QLineEdit *code;
    TDateTimePicker *date;
    TCurrencyEdit *value;
    TpzComboBoxValue *combo;
};

/** A record with the fields the test dialog shows. */
TRecordsetPtr record(const QString &code, const Variant &date, double value)
{
    std::vector<FieldDef> f(3);
    f[0] = {u"vc_zqdm"_qs, FieldType::String};
    f[1] = {u"d_hqrq"_qs, FieldType::DateTime};
    f[2] = {u"en_xnjz"_qs, FieldType::Decimal, 18, 9};
    TRecordsetBuilder b(f);
    b.addRow();
    b.setText(0, code);
    // An empty date is not written, so the field stays null in the record.
    if (!date.isEmpty())
        b.setValue(1, date);
    b.setValue(2, Variant(value));
    return b.finish();
}

bool painted(QWidget *w)
{
    // Edits draw their text with the Text role and labels with WindowText, so the changed colour
    // in either role counts.
    return w->palette().color(QPalette::Text) == TBaseDialogForm::ChangedColor()
           || w->palette().color(QPalette::WindowText) == TBaseDialogForm::ChangedColor();
}

} // namespace

class tst_BaseDialogForm : public QObject
{
    Q_OBJECT

private slots:
    void keysFollowTheLayout();
    void plainEditsRefuseMarkup();
    void requiredInputs_data();
    void requiredInputs();
    void readOnlyKeepsTheButtons();
    void nullDateOnAPickerWithCheckBox();
    void marksOnlyWhatDiffers();
};

void tst_BaseDialogForm::keysFollowTheLayout()
{
    TestDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // The buttons stay where the enlarged dialog placed them.
    QCOMPARE(d.BBtnOK->pos(), QPoint(441, 8));
    QCOMPARE(d.BBtnCancel->pos(), QPoint(521, 8));
    QCOMPARE(d.PanelFoot->geometry(), QRect(0, 159, 632, 41));
    d.code->setFocus();
    // Enter in the last input of a row moves to the first of the next, as Tab would.
    QTest::keyClick(d.code, Qt::Key_Return);
    // The focus goes to a field inside the picker, not to the picker itself, so the parent is
    // compared. The next key is sent to that inner field for the same reason.
    QCOMPARE(QApplication::focusWidget()->parentWidget(), d.date);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), d.value);
    QTest::keyClick(d.value, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), d.combo);
    QVERIFY(d.isVisible()); // Enter never closed the dialog
    QTest::keyClick(d.combo, Qt::Key_Escape);
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void tst_BaseDialogForm::plainEditsRefuseMarkup()
{
    TestDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.code->setFocus();
    QTest::keyClicks(d.code, u"a<b>&\"'c"_qs);
    QCOMPARE(d.code->text(), u"abc"_qs);
    // The dialog does not filter numeric edits and combo boxes.
    for (QWidget *w : {static_cast<QWidget *>(d.value), static_cast<QWidget *>(d.combo)}) {
        w->setFocus();
        QChar key(u'<');
        // The key is passed by reference: a refused character comes back as null, an accepted one
        // unchanged. The outcome depends on the focused input, so the focus is set before each
        // call.
        d.FormKeyPress(key);
        QCOMPARE(key, QChar(u'<'));
    }
    d.code->setFocus();
    QChar key(u'<');
    d.FormKeyPress(key);
    QVERIFY(key.isNull());
}

void tst_BaseDialogForm::requiredInputs_data()
{
    // A comma-separated list of words the test looks for. "value" and "code" empty those inputs;
    // the other words change how the value input is named or whether it can be filled in at all.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected"); // empty: no box
    // The label reads 虚拟净值＊, and the box names the input without the closing mark. A numeric 0
    // counts as not filled in.
    QTest::newRow("numeric 0 named by its label") << u"value"_qs << u"请输入『虚拟净值』"_qs;
    QTest::newRow("hint when no label") << u"value,nolabel"_qs << u"请输入『净值提示』"_qs;
    QTest::newRow("neither label nor hint") << u"value,nolabel,nohint"_qs << u"请输入『』"_qs;
    QTest::newRow("read-only is never reported") << u"value,readonly"_qs << QString();
    QTest::newRow("hidden is passed over, the next examined")
        << u"value,hidden,code"_qs << u"请输入『证券代码』"_qs;
    QTest::newRow("all filled") << QString() << QString();
}

void tst_BaseDialogForm::requiredInputs()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    // The empty setup of the last row splits into one empty string, which matches none of the
    // words, so both inputs stay filled.
    const QStringList s = setup.split(u',');
    MsgBoxScript boxes;
    TestDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.code->setText(s.contains(u"code"_qs) ? QString() : u"510001"_qs);
    d.value->SetValue(s.contains(u"value"_qs) ? 0 : 1.5);
    d.value->setToolTip(s.contains(u"nohint"_qs) ? QString() : u"净值提示"_qs);
    // The new place lies outside the dialog of 632 by 200 and off the input's row, so the label no
    // longer names the input and the tool tip takes its place.
    if (s.contains(u"nolabel"_qs))
        d.label(d.value)->move(700, 300);
    if (s.contains(u"readonly"_qs))
        d.SetControlReadOnly(d.value, true);
    if (s.contains(u"hidden"_qs))
        d.value->hide();
    // The focus starts on the OK button, so finding it on an input afterwards shows that the check
    // moved it there.
    d.BBtnOK->setFocus();

    // The inputs are examined in the order of this list, and one box reports the first that fails.
    // With the value hidden and the code empty, the code is reported.
    const bool ok = d.CheckRequired({d.value, d.code, d.date});
    QCOMPARE(ok, expected.isEmpty());
    QCOMPARE(boxes.texts(),
             expected.isEmpty() ? QStringList() : QStringList{expected + u"|提示|48"_qs});
    if (!ok) {
        QWidget *reported = s.contains(u"hidden"_qs) ? static_cast<QWidget *>(d.code) : d.value;
        QCOMPARE(QApplication::focusWidget(), reported);
    }
}

void tst_BaseDialogForm::readOnlyKeepsTheButtons()
{
    TestDialog d;
    const QColor panelColor = d.PanelFoot->palette().color(QPalette::Window);
    d.SetAllReadOnly();
    QVERIFY(d.code->isReadOnly());
    QVERIFY(d.value->isReadOnly());
    QVERIFY(d.date->IsReadOnly());
    QVERIFY(d.combo->IsReadOnly());
    QCOMPARE(d.code->palette().color(QPalette::Base), TBaseDialogForm::ReadOnlyColor());
    QVERIFY(!(d.code->focusPolicy() & Qt::TabFocus));
    // The date's own edit field leaves the tab order with it.
    auto *dateField = d.date->findChild<QLineEdit *>();
    QVERIFY(dateField);
    QVERIFY(!(dateField->focusPolicy() & Qt::TabFocus));
    QVERIFY(d.BBtnOK->isEnabled());
    QVERIFY(d.BBtnCancel->isEnabled());
    QCOMPARE(d.PanelFoot->palette().color(QPalette::Window), panelColor);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QTest::mouseClick(d.BBtnCancel, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));

    // Unlocking the picker must give its inner field the tab focus back. Unlocking the code edit
    // restores its white background along with the editing.
    d.SetControlReadOnly(d.date, false);
    QVERIFY(dateField->focusPolicy() & Qt::TabFocus);
    d.SetControlReadOnly(d.code, false);
    QVERIFY(!d.code->isReadOnly());
    QCOMPARE(d.code->palette().color(QPalette::Base), QColor(Qt::white));
}

void tst_BaseDialogForm::nullDateOnAPickerWithCheckBox()
{
    MsgBoxScript boxes;
    TestDialog d;
    // With its check box the picker has a way to show that there is no date: loading a null
    // unticks it and raises no box.
    d.date->SetShowCheckbox(true);
    d.LoadFieldValues(*record(u"510001"_qs, Variant::null(), 1.5), {d.code, d.date, d.value},
                      {u"vc_zqdm"_qs, u"d_hqrq"_qs, u"en_xnjz"_qs});
    QCOMPARE(d.code->text(), u"510001"_qs);
    QCOMPARE(d.value->Value(), 1.5);
    QVERIFY(!d.date->Checked());
    QVERIFY(!d.date->ShowsDate());
    // Ticking it shows the date again.
    d.date->SetChecked(true);
    QVERIFY(d.date->ShowsDate());
    d.LoadFieldValues(*record(u"1"_qs, Variant(QDate(2026, 12, 1)), 1), {d.date}, {u"d_hqrq"_qs});
    QVERIFY(d.date->Checked());
    QCOMPARE(d.date->DateTime().date(), QDate(2026, 12, 1));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_BaseDialogForm::marksOnlyWhatDiffers()
{
    MsgBoxScript boxes;
    TestDialog d;
    // Inputs and fields belong together by index, so both lists must keep the same order: d.value
    // is filled from and compared with en_xnjz.
    const QList<QWidget *> inputs{d.code, d.date, d.value};
    const QStringList fields{u"vc_zqdm"_qs, u"d_hqrq"_qs, u"en_xnjz"_qs};
    const TRecordsetPtr shownRecord = record(u"510001"_qs, Variant(QDate(2026, 12, 1)), 1.5);
    d.LoadFieldValues(*shownRecord, inputs, fields);
    d.MarkChangedFields(*shownRecord, inputs, fields);
    for (QWidget *w : inputs) {
        QVERIFY(!painted(w));
        QVERIFY(!painted(d.label(w)));
    }
    // Only en_xnjz differs, 2 against the 1.5 shown, so the value input and its label are painted
    // and the others keep their colour.
    d.MarkChangedFields(*record(u"510001"_qs, Variant(QDate(2026, 12, 1)), 2), inputs, fields);
    QVERIFY(painted(d.value));
    QVERIFY(painted(d.label(d.value)));
    QVERIFY(!painted(d.code));
    QVERIFY(!painted(d.label(d.date)));
    QVERIFY(boxes.boxes().isEmpty());

    // A field the record lacks is reported once per call; the other pairs go on.
    d.LoadFieldValues(*shownRecord, {d.code, d.value}, {u"vc_none"_qs, u"en_xnjz"_qs});
    QCOMPARE(boxes.texts(), QStringList{u"未找到字段『vc_none』|错误|16"_qs});
}

QTEST_MAIN(tst_BaseDialogForm)
#include "tst_basedialogform.moc"
