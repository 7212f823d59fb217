#include "business.h"
#include "hostoptions.h"
#include "modulehost.h"
#include "tpzcombobook.h"

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

class tst_HostWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsOnFreshDatabase();
    void logsInTheChecker();
    void selectionModeSurvivesRestart();
    void programShowsWindow();
    void programRefusesBadStart_data();
    void programRefusesBadStart();

private:
    HostOptions freshOptions() const;
    QTemporaryDir m_dir;
};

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

void tst_HostWindow::startsOnFreshDatabase()
{
    ModuleHost host;
    QString error;
    QVERIFY2(host.start(freshOptions(), error), qPrintable(error));
    QVERIFY(host.service().createdOnOpen());
    QVERIFY(QFileInfo::exists(host.databaseFile()));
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
    QVERIFY(picker->GetBookGrant(host.startAccountSet()) & 1);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto tree = window->findChild<QTreeWidget *>(QStringLiteral("tvYwlb"));
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *group = tree->topLevelItem(0);
    QCOMPARE(group->text(0), QStringLiteral("虚拟净值及外部交易数据维护"));
    QCOMPARE(group->childCount(), 2);
    QCOMPARE(group->child(0)->text(0), QStringLiteral("虚拟净值"));
    QCOMPARE(group->child(1)->text(0), QStringLiteral("外部交易流水"));
    QCOMPARE(tree->currentItem(), group->child(0));

    // The user clicks the group, then the second leaf.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
    QCOMPARE(tree->currentItem(), group->child(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(group->child(1)).center());
    QCOMPARE(tree->currentItem(), group->child(1));

    for (const char *name :
         {"BtnOpen", "btnVerify", "btnAdd", "btnEdit", "btnDel", "btnUndo", "btnRefresh", "btnFind",
          "btnSelectOption", "btnExcel", "btnPrint", "btnClose"}) {
        auto button = window->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button && button->isVisible(), name);
    }
}

void tst_HostWindow::logsInTheChecker()
{
    HostOptions options = freshOptions();
    options.checker = true;
    ModuleHost host;
    QString error;
    QVERIFY2(host.start(options, error), qPrintable(error));
    QCOMPARE(host.userId(), SqliteDemo::CheckerUserId);
    QCOMPARE(CurrentUserID(), SqliteDemo::CheckerUserId);
}

void tst_HostWindow::selectionModeSurvivesRestart()
{
    const HostOptions options = freshOptions();
    QString error;
    {
        ModuleHost host;
        QVERIFY2(host.start(options, error), qPrintable(error));
        auto multi = host.window()->findChild<QAction *>(QStringLiteral("N_MultiSelect"));
        QVERIFY(multi);
        multi->trigger();
    }
    ModuleHost again;
    QVERIFY2(again.start(options, error), qPrintable(error));
    QVERIFY(!again.service().createdOnOpen());
    auto multi = again.window()->findChild<QAction *>(QStringLiteral("N_MultiSelect"));
    QVERIFY(multi && multi->isChecked());
    auto button = again.window()->findChild<QToolButton *>(QStringLiteral("btnSelectOption"));
    QCOMPARE(button->text(), QStringLiteral("多选"));
}

void tst_HostWindow::programShowsWindow()
{
    const QString image = m_dir.filePath(QStringLiteral("window.png"));
    QProcess host;
    host.start(QStringLiteral(TAVREL_HOST_FILE),
               {QStringLiteral("--db"), m_dir.filePath(QStringLiteral("tavrel.db")),
                QStringLiteral("--ini"), m_dir.filePath(QStringLiteral("tavrel.ini")),
                QStringLiteral("--demo-rows"), QStringLiteral("10"), QStringLiteral("--screenshot"),
                image});
    QVERIFY(host.waitForFinished(120000));
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0,
             host.readAllStandardError().constData());
    const QImage shot(image);
    QCOMPARE(shot.size(), QSize(1406, 588));
}

void tst_HostWindow::programRefusesBadStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << "colour";
    QTest::newRow("demo rows not a number")
        << QStringList{"--demo-rows", "many"} << 2 << "--demo-rows";
    QTest::newRow("user and checker")
        << QStringList{"--user", "1001", "--checker"} << 2 << "--checker";
    QTest::newRow("unknown user") << QStringList{"--user", "424242"} << 1 << "424242";
}

void tst_HostWindow::programRefusesBadStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QProcess host;
    host.start(QStringLiteral(TAVREL_HOST_FILE),
               QStringList{QStringLiteral("--db"), m_dir.filePath(QStringLiteral("tavrel.db")),
                           QStringLiteral("--ini"), m_dir.filePath(QStringLiteral("tavrel.ini")),
                           QStringLiteral("--demo-rows"), QStringLiteral("5")}
                   + arguments);
    QVERIFY(host.waitForFinished(120000));
    QCOMPARE(host.exitCode(), exitCode);
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
}

QTEST_MAIN(tst_HostWindow)
#include "tst_hostwindow.moc"
