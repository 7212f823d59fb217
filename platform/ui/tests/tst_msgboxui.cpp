/*
 * Checks pzMsgBox() with real message boxes: which icon, buttons and default button a flags value
 * gives, and which number comes back for the button or key pressed. The call blocks until its box
 * is closed, so showAndAnswer() queues its work beforehand and does it from inside the box's own
 * event loop. The handler that shows the boxes is state shared by the whole process, which is why
 * init() installs the host's one before each test. The last test runs this program again as a
 * child, because there the box is expected to end the process.
 */
#include "platform/core/msgbox.h"
#include "platform/testing/scriptedservice.h"
#include "platform/ui/pzmsgboxui.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using Buttons = QList<QMessageBox::StandardButton>;
// Lets the values travel as columns of test data. A QList of a declared type needs no declaration
// of its own, so Buttons has none.
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Filled in from the timer while the box is open. If shown is still false afterwards, no box was
// found and the other fields are mere defaults, so the tests check it first.
struct SeenBox
{
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Buttons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Calls pzMsgBox and, once its box is open, records what it shows and lets `answer` close it.
int showAndAnswer(int flags, SeenBox &seen, const std::function<void(QMessageBox *)> &answer)
{
    // Queued before the blocking call below; it fires once the box runs its event loop.
    QTimer::singleShot(0, [&seen, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.shown = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << box->standardButton(b);
        // QMessageBox lists its buttons in an order that depends on the platform's layout. Sorted
        // by enum value they come as Ok, Yes, No, Cancel, the order the expected lists are written
        // in.
        std::sort(seen.buttons.begin(), seen.buttons.end());
        if (box->defaultButton())
            seen.defaultButton = box->standardButton(box->defaultButton());
        answer(box);
    });
    return pzMsgBox(QStringLiteral("记录已变更"), QStringLiteral("复核"), flags);
}

} // namespace

class tst_MsgBoxUi : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void flagsAndResults_data();
    void flagsAndResults();
    void keysPressDefaultAndEscapeButtons_data();
    void keysPressDefaultAndEscapeButtons();
    void hostHandlerIsKept();
    void unscriptedBoxEndsTheTestAtOnce();
};

void tst_MsgBoxUi::init()
{
    // The boxes under test are real: the host's handler, not the one for unscripted tests.
    InstallDefaultMsgBoxHandler();
}

void tst_MsgBoxUi::flagsAndResults_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
    QTest::addColumn<QMessageBox::StandardButton>("press");
    QTest::addColumn<int>("result");

    using B = QMessageBox;
    const Buttons ok{B::Ok};
    const Buttons okCancel{B::Ok, B::Cancel};
    const Buttons yesNoCancel{B::Yes, B::No, B::Cancel};
    QTest::newRow("0 plain") << 0 << B::NoIcon << ok << B::Ok << B::Ok << 1;
    QTest::newRow("16 error") << 16 << B::Critical << ok << B::Ok << B::Ok << 1;
    QTest::newRow("48 warning") << 48 << B::Warning << ok << B::Ok << B::Ok << 1;
    QTest::newRow("64 information") << 64 << B::Information << ok << B::Ok << B::Ok << 1;
    // 289 is 0x121: 0x1 for OK and Cancel, 0x20 for the question icon, 0x100 for the second button
    // as default, hence Cancel.
    QTest::newRow("289 ok") << 289 << B::Question << okCancel << B::Cancel << B::Ok << 1;
    QTest::newRow("289 cancel") << 289 << B::Question << okCancel << B::Cancel << B::Cancel << 2;
    // 547 is 0x223: 0x3 for Yes, No and Cancel, 0x20 for the question icon, 0x200 for the third
    // button as default, again Cancel.
    QTest::newRow("547 yes") << 547 << B::Question << yesNoCancel << B::Cancel << B::Yes << 6;
    QTest::newRow("547 no") << 547 << B::Question << yesNoCancel << B::Cancel << B::No << 7;
    QTest::newRow("547 cancel") << 547 << B::Question << yesNoCancel << B::Cancel << B::Cancel << 2;
    QTest::newRow("yes/no, first default")
        << 0x24 << B::Question << Buttons{B::Yes, B::No} << B::Yes << B::No << 7;
    // 0x200 asks for a third button where there is only OK, so the default falls back to the
    // first.
    QTest::newRow("default beyond the buttons") << 0x200 << B::NoIcon << ok << B::Ok << B::Ok << 1;
}

void tst_MsgBoxUi::flagsAndResults()
{
    QFETCH(int, flags);
    QFETCH(QMessageBox::StandardButton, press);

    SeenBox seen;
    // A button that is not there must not leave pzMsgBox() waiting, so the box is closed anyway.
    const int result = showAndAnswer(flags, seen, [press](QMessageBox *box) {
        if (QAbstractButton *b = box->button(press))
            b->click();
        else
            box->done(0);
    });

    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("记录已变更"));
    QCOMPARE(seen.title, QStringLiteral("复核"));
    QTEST(seen.icon, "icon");
    QTEST(seen.buttons, "buttons");
    QTEST(seen.defaultButton, "defaultButton");
    QTEST(result, "result");
}

void tst_MsgBoxUi::keysPressDefaultAndEscapeButtons_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");

    QTest::newRow("ok: enter") << 48 << int(Qt::Key_Return) << 1;
    // Escape on a box with OK alone counts as OK, since its only button also serves as the escape
    // button.
    QTest::newRow("ok: escape") << 48 << int(Qt::Key_Escape) << 1;
    QTest::newRow("ok/cancel: enter takes the second") << 289 << int(Qt::Key_Return) << 2;
    QTest::newRow("ok/cancel: escape") << 289 << int(Qt::Key_Escape) << 2;
    QTest::newRow("yes/no/cancel: enter takes the third") << 547 << int(Qt::Key_Return) << 2;
    QTest::newRow("yes/no/cancel: escape") << 547 << int(Qt::Key_Escape) << 2;
}

void tst_MsgBoxUi::keysPressDefaultAndEscapeButtons()
{
    QFETCH(int, flags);
    QFETCH(int, key);

    SeenBox seen;
    const int result = showAndAnswer(flags, seen, [key](QMessageBox *box) {
        QTest::keyClick(box, Qt::Key(key));
        if (box->isVisible()) // the key did nothing: close so that the test goes on
            box->done(0);
    });

    QVERIFY(seen.shown);
    QTEST(result, "result");
}

void tst_MsgBoxUi::hostHandlerIsKept()
{
    {
        // While the script lives it answers the boxes itself and records them, so no window opens
        // in this block.
        MsgBoxScript script(MsgBox::IdNo);
        QVERIFY(!InstallDefaultMsgBoxHandlerIfNone());
        QCOMPARE(pzMsgBox(QStringLiteral("t"), QStringLiteral("c"), 547), int(MsgBox::IdNo));
        QCOMPARE(script.boxes().size(), 1);
    }
    // The script put back the handler installed before it.
    SeenBox seen;
    showAndAnswer(0, seen, [](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    QVERIFY(seen.shown);

    // An empty handler counts as none: the first call then installs one and says so, the second
    // finds it and leaves it.
    SetMsgBoxHandler({});
    QVERIFY(InstallDefaultMsgBoxHandlerIfNone());
    QVERIFY(!InstallDefaultMsgBoxHandlerIfNone());
}

// Parent and child both run this function; the environment variable tells them apart and also
// keeps the child from starting a child of its own.
void tst_MsgBoxUi::unscriptedBoxEndsTheTestAtOnce()
{
    if (qEnvironmentVariableIsSet("TAVREL_UNSCRIPTED_BOX_CHILD")) {
        // The child: the handler installed when the library was loaded, no script.
        SetMsgBoxHandler({});
        QVERIFY(InstallDefaultMsgBoxHandlerIfNone());
        pzMsgBox(QStringLiteral("记录已被他人修改"), QStringLiteral("复核冲突"), MsgBox::YesNo);
        // Reached only if the box came back; the parent looks for these words in the output.
        QFAIL("the box returned");
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVREL_UNSCRIPTED_BOX_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Both output streams are read as one, so it does not matter which of them the message goes
    // to.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("unscriptedBoxEndsTheTestAtOnce")});
    QVERIFY(child.waitForStarted());
    // A box that waits for a user would never end, so the wait stops after two minutes and the
    // child is killed.
    const bool ended = child.waitForFinished(120000);
    if (!ended)
        child.kill();
    QVERIFY2(ended, "an unscripted box kept the test waiting");
    const QString output = QString::fromUtf8(child.readAll());
    // Either a crash or a non-zero exit code will do, as an aborted process is not reported alike
    // on each platform.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
             qPrintable(output));
    // The text and the title have to be in the output, so that whoever reads a failed run can tell
    // which box it was.
    QVERIFY2(output.contains(QStringLiteral("记录已被他人修改")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("复核冲突")), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("the box returned")), qPrintable(output));
}

QTEST_MAIN(tst_MsgBoxUi)
#include "tst_msgboxui.moc"
