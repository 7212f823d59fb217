/*
 * Checks the host's window in two ways: inside the test process, where a ModuleHost is started
 * from HostOptions and its widgets are looked up by object name, and as the real program, judged
 * by its exit code, error text and screenshot. Both work on one database and one ini file in a
 * shared temporary directory, which init() removes before each test. The first in-process start of
 * a test therefore creates the database, and later starts in that test find what the earlier ones
 * saved. The tests that run the program create the database first with initDatabase().
 */
#include "host/app/hostlanguage.h"
#include "host/app/hostoptions.h"
#include "host/app/modulehost.h"
#include "platform/core/business.h"
#include "platform/core/msgbox.h"
#include "platform/testing/testresult.h"
#include "platform/ui/pzmsgboxui.h"
#include "platform/ui/tpzcombobook.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

class tst_HostWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsOnFreshDatabase();
    void logsInTheChecker();
    void opensOnTheSavedDefaultsUnlessAsked();
    void selectionModeSurvivesRestart();
    void titleTellsUsersApart();
    void demoRowsOnlyForANewDatabase();
    void qtTextsInChinese();
    void programShowsWindow_data();
    void programShowsWindow();
    void programRefusesBadStart_data();
    void programRefusesBadStart();

private:
    // Sets only the two files and the number of demo rows. The user, the account set and the other
    // choices keep their defaults until a test changes its own copy.
    HostOptions freshOptions() const;
    /** Creates the demo database of `rows` records with the program's --init-db. */
    bool initDatabase(int rows) const;
    QTemporaryDir m_dir;
};

// Runs before each test function and each data row, so no row sees records or settings of the one
// before. Other files in the directory, such as the screenshot, are left to the test that writes
// them.
void tst_HostWindow::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(m_dir.filePath(QStringLiteral("tavrel.db")));
    QFile::remove(m_dir.filePath(QStringLiteral("tavrel.ini")));
}

HostOptions tst_HostWindow::freshOptions() const
{
    HostOptions options;
    options.databaseFile = m_dir.filePath(QStringLiteral("tavrel.db"));
    options.iniFile = m_dir.filePath(QStringLiteral("tavrel.ini"));
    options.demoRows = 20;
    return options;
}

// Returns a bool because QVERIFY leaves only the function it stands in; the caller wraps the call
// in its own QVERIFY to stop the test.
bool tst_HostWindow::initDatabase(int rows) const
{
    QProcess init;
    init.start(QStringLiteral(TAVREL_HOST_FILE),
               QStringList{QStringLiteral("--init-db"), QStringLiteral("--db"),
                           m_dir.filePath(QStringLiteral("tavrel.db")), QStringLiteral("--ini"),
                           m_dir.filePath(QStringLiteral("tavrel.ini")),
                           QStringLiteral("--demo-rows"), QString::number(rows)});
    // The order of the conditions matters: exit status and code mean something only once the
    // process has ended, and the code only after a normal exit.
    const bool done = init.waitForFinished(120000) && init.exitStatus() == QProcess::NormalExit
                      && init.exitCode() == 0;
    if (!done)
        qWarning("--init-db failed: %s", init.readAllStandardError().constData());
    return done;
}

void tst_HostWindow::startsOnFreshDatabase()
{
    ModuleHost host;
    QString error;
    HostOptions options = freshOptions();
    // With this set the host picks an account set itself and startAccountSet() is above 0. Without
    // it the value is 0, as opensOnTheSavedDefaultsUnlessAsked() shows.
    options.selectAccountSet = true;
    QVERIFY_RESULT(host.start(options));
    QVERIFY(host.service().createdOnOpen());
    QVERIFY(QFileInfo::exists(host.databaseFile()));
    // No user was asked for, so the maker is logged in. The free functions CurrentUserID() and
    // IniFilename() must agree with what the host object reports.
    QCOMPARE(host.userId(), SqliteDemo::MakerUserId);
    QCOMPARE(CurrentUserID(), SqliteDemo::MakerUserId);
    QCOMPARE(IniFilename(), host.iniFile());

    QWidget *window = host.window();
    QVERIFY(window);
    QString text;
    QString section;
    QVERIFY(GetFormModuleInfo(window, text, section));
    QCOMPARE(section, QStringLiteral("pzTavrelForm"));
    // The demo database asks for a second user's verification of every change.
    QCOMPARE(window->property("VerifyEnabled").toBool(), true);
    // The host chose the maker's first account set with its message; the picker names it.
    QVERIFY(host.startAccountSet() > 0);
    auto picker = window->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"));
    QVERIFY(picker);
    QCOMPARE(picker->Value(), QString::number(host.startAccountSet()));
    QVERIFY(picker->FindBook(host.startAccountSet()));
    // Being listed is not enough: the lowest bit of the user's grant on the chosen account set
    // must be set too.
    QVERIFY(picker->GetBookGrant(host.startAccountSet()) & 1);
    window->show();
    // The window has to be on screen before the checks that follow: isVisible() is false for every
    // child of a hidden window, and the clicks need laid out tree items.
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto tree = window->findChild<QTreeWidget *>(QStringLiteral("tvYwlb"));
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *group = tree->topLevelItem(0);
    QCOMPARE(group->text(0), QStringLiteral("虚拟净值及外部交易数据维护"));
    QCOMPARE(group->childCount(), 2);
    QCOMPARE(group->child(0)->text(0), QStringLiteral("虚拟净值"));
    QCOMPARE(group->child(1)->text(0), QStringLiteral("外部交易流水"));
    // The first leaf is current before anything is clicked, so the window opens on a list and not
    // on the group.
    QCOMPARE(tree->currentItem(), group->child(0));

    // Each button shows exactly while the action it runs is visible; the list's own buttons
    // and the window's are there.
    QCoreApplication::sendPostedEvents();
    for (const char *name :
         {"BtnOpen", "btnVerify", "btnAdd", "btnEdit", "btnDel", "btnUndo", "btnRefresh", "btnFind",
          "btnSelectOption", "btnExcel", "btnPrint", "btnClose"}) {
        auto button = window->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        const QAction *action = button->defaultAction();
        // A button without a default action has nothing to follow and must simply be visible. With
        // an action the two states must match, so a hidden button passes only if its action is
        // hidden too.
        QVERIFY2(button->isVisible() == (!action || action->isVisible()), name);
    }
    // The loop above would also pass if every button and its action were hidden, so these are
    // required to be visible outright. BtnOpen, btnFind and btnSelectOption are left out, as they
    // are held only to the match with their action.
    for (const char *name : {"btnVerify", "btnAdd", "btnEdit", "btnDel", "btnUndo", "btnRefresh",
                             "btnExcel", "btnPrint", "btnClose"})
        QVERIFY2(window->findChild<QToolButton *>(QLatin1String(name))->isVisible(), name);

    // The user clicks the group, then the second leaf.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
    // A click on the group does not move the selection off the leaf; only the click on the other
    // leaf does.
    QCOMPARE(tree->currentItem(), group->child(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(group->child(1)).center());
    QCOMPARE(tree->currentItem(), group->child(1));
}

// The checker option alone changes the login; everything else is as in a default start.
void tst_HostWindow::logsInTheChecker()
{
    HostOptions options = freshOptions();
    options.checker = true;
    ModuleHost host;
    QString error;
    QVERIFY_RESULT(host.start(options));
    QCOMPARE(host.userId(), SqliteDemo::CheckerUserId);
    QCOMPARE(CurrentUserID(), SqliteDemo::CheckerUserId);
}

void tst_HostWindow::opensOnTheSavedDefaultsUnlessAsked()
{
    HostOptions options = freshOptions();
    QString error;
    // The picker's value is the chosen account set ids as text, joined by commas when there are
    // several, as in "102,105".
    const auto picked = [](const ModuleHost &host) {
        return host.window()->findChild<TpzComboBook *>(QStringLiteral("cb_ztbh"))->Value();
    };
    {
        // Nothing asked: the window opens on the demo maker's saved default, the first
        // account set he may edit.
        ModuleHost first;
        QVERIFY_RESULT(first.start(options));
        // 0 means the host sent no choice of its own, so the 102 in the picker comes from the
        // saved default.
        QCOMPARE(first.startAccountSet(), 0);
        QCOMPARE(picked(first), QStringLiteral("102"));
        // The maker saves 102 and 105 as the default account sets.
        QVariant result;
        QString message;
        // The call names no user, so it has to be made while this host is running with the maker
        // logged in. The 0 it returns shows that the defaults were accepted.
        QCOMPARE(BussinessMethod(QStringLiteral("UserDefaultSetPub"),
                                 QStringLiteral("<Param module=\"ckyw_1\" key=\"DefaultFund\" "
                                                "value=\"102,105\"/>"),
                                 result, message),
                 0);
    }
    // A user without a workspace of the window: its saved defaults, whatever the host's own
    // first account set would be.
    QFile::remove(options.iniFile);
    {
        // Each host lives in a block of its own, so it is gone before the next one starts on the
        // same files.
        ModuleHost second;
        QVERIFY_RESULT(second.start(options));
        QCOMPARE(second.startAccountSet(), 0);
        QCOMPARE(picked(second), QStringLiteral("102,105"));
    }
    // Asked for, the host's message chooses its account set over them.
    options.selectAccountSet = true;
    ModuleHost asked;
    QVERIFY_RESULT(asked.start(options));
    // The saved 102,105 is still in the database at this point, so a single account set in the
    // picker shows that the host's choice wins.
    QVERIFY(asked.startAccountSet() > 0);
    QCOMPARE(picked(asked), QString::number(asked.startAccountSet()));
}

void tst_HostWindow::selectionModeSurvivesRestart()
{
    const HostOptions options = freshOptions();
    QString error;
    {
        // The block ends the first host before the second starts, so the second can learn the mode
        // only from what was saved.
        ModuleHost host;
        QVERIFY_RESULT(host.start(options));
        auto multi = host.window()->findChild<QAction *>(QStringLiteral("N_MultiSelect"));
        QVERIFY(multi);
        multi->trigger();
    }
    ModuleHost again;
    QVERIFY_RESULT(again.start(options));
    // Shows that the second start really opened the existing database and is not a fresh one that
    // happens to begin in this mode.
    QVERIFY(!again.service().createdOnOpen());
    auto multi = again.window()->findChild<QAction *>(QStringLiteral("N_MultiSelect"));
    QVERIFY(multi && multi->isChecked());
    auto button = again.window()->findChild<QToolButton *>(QStringLiteral("btnSelectOption"));
    // The button has to follow the restored action: besides the action being checked, its text
    // must read 多选.
    QCOMPARE(button->text(), QStringLiteral("多选"));
}

// Both titles carry the window's name, the user's name with his number, and the database file.
// Only the user part differs, which tells two windows on one file apart.
void tst_HostWindow::titleTellsUsersApart()
{
    HostOptions options = freshOptions();
    QString error;
    QString makerTitle;
    {
        ModuleHost maker;
        QVERIFY_RESULT(maker.start(options));
        makerTitle = maker.window()->windowTitle();
    }
    options.checker = true;
    ModuleHost checker;
    QVERIFY_RESULT(checker.start(options));
    const QString checkerTitle = checker.window()->windowTitle();
    // The title shows the absolute path with the platform's separators, so the expected text is
    // built in the same way.
    const QString file
        = QDir::toNativeSeparators(QFileInfo(options.databaseFile).absoluteFilePath());
    QCOMPARE(makerTitle,
             QStringLiteral("虚拟净值及外部交易数据维护 - 演示制单员（1001） - ") + file);
    QCOMPARE(checkerTitle,
             QStringLiteral("虚拟净值及外部交易数据维护 - 演示复核员（1002） - ") + file);
}

void tst_HostWindow::demoRowsOnlyForANewDatabase()
{
    HostOptions options = freshOptions();
    // Says that the number of rows was asked for, and not merely left at a default. Only then is
    // there something to tell the user when the rows are not created.
    options.demoRowsGiven = true;
    QString error;
    {
        ModuleHost first;
        QVERIFY_RESULT(first.start(options));
        QVERIFY(first.service().createdOnOpen());
        QVERIFY(first.notices().isEmpty());
    }
    ModuleHost again;
    QVERIFY_RESULT(again.start(options));
    // The database exists by now, so the request has no effect and exactly one notice says so,
    // naming both the option and the file.
    QCOMPARE(again.notices().size(), 1);
    QVERIFY(again.notices().first().contains(QStringLiteral("--demo-rows")));
    QVERIFY(again.notices().first().contains(QDir::toNativeSeparators(options.databaseFile)));
    options.demoRowsGiven = false;
    ModuleHost plain;
    QVERIFY_RESULT(plain.start(options));
    // The same existing database, but no rows were asked for, so nothing is reported.
    QVERIFY(plain.notices().isEmpty());
}

namespace {

// The texts of the buttons and labels of the modal dialog open at the moment, without their
// mnemonics ("是(&Y)" reads "是").
QStringList modalTexts()
{
    // The first alternative removes a whole bracketed mnemonic and the second a bare ampersand, so
    // "保存(&S)" reads "保存" and "&Save" reads "Save".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&?[A-Za-z]\\)|&"));
    QStringList texts;
    // Without a modal dialog the list stays empty. A check that a text is absent would then pass
    // for no reason, so the callers first check that the expected texts are present.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        for (const QAbstractButton *button : modal->findChildren<QAbstractButton *>())
            texts << button->text().remove(mnemonic);
        for (const QLabel *label : modal->findChildren<QLabel *>())
            texts << label->text().remove(mnemonic);
    }
    return texts;
}

} // namespace

void tst_HostWindow::qtTextsInChinese()
{
    QString error;
    // Installed before any dialog is built, because Qt's standard buttons take their texts when
    // they are created.
    QVERIFY_RESULT(HostLanguage::installQtTranslation(*qApp));
    InstallDefaultMsgBoxHandler();

    QStringList seen;
    // Replaces the texts seen at the previous dialog, then rejects the dialog so that the blocking
    // call that opened it returns.
    const auto closeModal = [&] {
        seen = modalTexts();
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject();
        else if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    };
    // Set before the dialog opens, since pzMsgBox() does not return until the box is closed. The
    // timer fires inside the box's own event loop, and without it the test would hang.
    QTimer::singleShot(0, this, closeModal);
    pzMsgBox(QStringLiteral("确认所选记录？"), QStringLiteral("确认"), 289);
    QVERIFY2(seen.contains(QStringLiteral("确定")) && seen.contains(QStringLiteral("取消")),
             qPrintable(seen.join(u',')));
    QTimer::singleShot(0, this, closeModal);
    // The other set of flags: 547 must give 是 and 否 where 289 gave 确定 and 取消.
    pzMsgBox(QStringLiteral("覆盖已有的估值价格？"), QStringLiteral("确认"), 547);
    QVERIFY2(seen.contains(QStringLiteral("是")) && seen.contains(QStringLiteral("否")),
             qPrintable(seen.join(u',')));
    QVERIFY(!seen.contains(QStringLiteral("Yes")));

    QTimer::singleShot(0, this, closeModal);
    // Qt's own dialog is forced because a native one has no child widgets that modalTexts() could
    // read.
    QFileDialog::getSaveFileName(nullptr, QStringLiteral("导出到Excel文件"), m_dir.path(),
                                 QStringLiteral("Excel 文件 (*.xlsx)"), nullptr,
                                 QFileDialog::DontUseNativeDialog);
    QVERIFY2(seen.contains(QStringLiteral("保存")) && seen.contains(QStringLiteral("取消")),
             qPrintable(seen.join(u',')));
    for (const char *english : {"Save", "Cancel", "Look in:", "File name:"})
        QVERIFY2(!seen.contains(QLatin1String(english)), english);
}

void tst_HostWindow::programShowsWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QSize>("size");
    QTest::newRow("the window") << QStringList{} << QSize(1406, 588);
    // Both lists have an edit action; the one of the leaf chosen opens its own dialog, which
    // is taller than the virtual NAV dialog by its extra rows, and by the rows of the checks,
    // which the demo database has on. Its list has records only on an account set: the host
    // selects one when asked.
    QTest::newRow("the dialog of the leaf chosen")
        << QStringList{"--select-account-set", "--leaf", "外部交易流水", "--trigger", "编辑"}
        << QSize(632, 351);
}

void tst_HostWindow::programShowsWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QSize, size);
    const QString image = m_dir.filePath(QStringLiteral("window.png"));
    // A picture left by an earlier row must not be measured in place of the one this run should
    // write.
    QFile::remove(image);
    // The program refuses a --db file that does not exist, so the database is made first, and anew
    // for each row since init() has removed it.
    QVERIFY(initDatabase(10));
    QProcess host;
    host.start(QStringLiteral(TAVREL_HOST_FILE),
               QStringList{QStringLiteral("--db"), m_dir.filePath(QStringLiteral("tavrel.db")),
                           QStringLiteral("--ini"), m_dir.filePath(QStringLiteral("tavrel.ini")),
                           QStringLiteral("--screenshot"), image}
                   + arguments);
    QVERIFY(host.waitForFinished(120000));
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0,
             host.readAllStandardError().constData());
    // An image that is missing or cannot be read loads as a null QImage of size 0 by 0, so this
    // also fails when no screenshot was written.
    QCOMPARE(QImage(image).size(), size);
}

void tst_HostWindow::programRefusesBadStart_data()
{
    // Code 2 is expected where the arguments themselves are wrong, and 1 where they are well
    // formed but name something that is not there, such as user 424242.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << "colour";
    QTest::newRow("demo rows not a number")
        << QStringList{"--demo-rows", "many"} << 2 << "--demo-rows";
    QTest::newRow("user and checker")
        << QStringList{"--user", "1001", "--checker"} << 2 << "--checker";
    QTest::newRow("unknown user") << QStringList{"--user", "424242"} << 1 << "424242";
    // The text is the beginning of the group's name, 虚拟净值及外部交易数据维护, so it also shows that a
    // partial match with an entry of the tree is not accepted.
    QTest::newRow("not a leaf") << QStringList{"--leaf", "虚拟净值及外部交易数据"} << 1
                                << "虚拟净值及外部交易数据";
}

void tst_HostWindow::programRefusesBadStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // With a valid database in place the refusal has to come from the arguments of the row and not
    // from a missing file.
    QVERIFY(initDatabase(5));
    QProcess host;
    host.start(QStringLiteral(TAVREL_HOST_FILE),
               QStringList{QStringLiteral("--db"), m_dir.filePath(QStringLiteral("tavrel.db")),
                           QStringLiteral("--ini"), m_dir.filePath(QStringLiteral("tavrel.ini"))}
                   + arguments);
    QVERIFY(host.waitForFinished(120000));
    QCOMPARE(host.exitCode(), exitCode);
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
}

// This main creates a full QApplication, which the widgets of the in-process tests need.
QTEST_MAIN(tst_HostWindow)
#include "tst_hostwindow.moc"
