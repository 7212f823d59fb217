/*
 * Checks small rules of the shell without a window: splitting a navigation path, deciding whether
 * a tree node may be selected, the date caption of a business type, reading an account set out of
 * two message numbers, and keeping the selection mode in an ini file. The table-driven tests pass
 * their rows straight to free functions and share no state. The option tests share one temporary
 * directory: init removes the ini file and names it to the platform before each run, and cleanup
 * takes the name back. In between, a test registers a window or a class under a section name,
 * writes or reads the option, and withdraws the registration.
 */
#include "platform/core/business.h"
#include "platform/core/inifile.h"
#include "shell/core/navigationrules.h"
#include "shell/core/selectoption.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Shell;

class tst_ShellRules : public QObject
{
    Q_OBJECT

private slots:
    void pathParts_data();
    void pathParts();
    void nodeSelection_data();
    void nodeSelection();
    void dateLabel_data();
    void dateLabel();
    void selectBook_data();
    void selectBook();

    void init();
    void cleanup();
    void selectOptionRoundTrip_data();
    void selectOptionRoundTrip();
    void selectOptionUnknownWindow();
    void selectOptionMissingKey();
    void selectOptionKnownByClass();

private:
    // Builds just the path; the file itself comes into being with the first write of a test.
    QString iniFile() const { return m_dir.filePath(QStringLiteral("host.ini")); }
    // One directory serves the whole test object and is deleted with it, so the tests must start
    // from a removed file, not from a new directory.
    QTemporaryDir m_dir;
};

void tst_ShellRules::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList();
    QTest::newRow("one group") << QStringLiteral("虚拟净值及外部交易数据维护")
                               << QStringList{QStringLiteral("虚拟净值及外部交易数据维护")};
    // The blanks around the whole path go before it is split at each bar, so "  甲|乙 " gives
    // exactly 甲 and 乙.
    QTest::newRow("trimmed, nested")
        << QStringLiteral("  甲|乙 ") << QStringList{QStringLiteral("甲"), QStringLiteral("乙")};
    // Inner parts are not trimmed, and an empty part is a group without caption.
    QTest::newRow("inner blanks and empty part")
        << QStringLiteral("a | b||c") << QStringList{"a ", " b", "", "c"};
}

void tst_ShellRules::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QStringList, parts);
    QCOMPARE(navigationPathParts(path), parts);
}

void tst_ShellRules::nodeSelection_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("hasFactory");
    QTest::addColumn<bool>("hasFrame");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no node") << false << false << false << false;
    QTest::newRow("group") << true << false << false << false;
    QTest::newRow("leaf before its frame") << true << true << false << true;
    QTest::newRow("leaf with its frame") << true << true << true << true;
    // A factory or an existing frame is enough by itself: this row has the frame alone, "leaf
    // before its frame" the factory alone.
    QTest::newRow("frame without factory") << true << false << true << true;
}

void tst_ShellRules::nodeSelection()
{
    QFETCH(bool, exists);
    QFETCH(bool, hasFactory);
    QFETCH(bool, hasFrame);
    QFETCH(bool, allowed);
    QCOMPARE(canSelectNavigationNode(exists, hasFactory, hasFrame), allowed);
}

void tst_ShellRules::dateLabel_data()
{
    QTest::addColumn<int>("ywlbId");
    QTest::addColumn<QString>("caption");
    QTest::newRow("virtual NAV") << int(YwlbVirtualNav) << QStringLiteral("行情日期");
    QTest::newRow("external trades") << int(YwlbExternalTrades) << QStringLiteral("确认日期");
    // A group has no caption of its own and gets the same one as the virtual NAV list.
    QTest::newRow("group") << int(YwlbGroup) << QStringLiteral("行情日期");
}

void tst_ShellRules::dateLabel()
{
    QFETCH(int, ywlbId);
    QFETCH(QString, caption);
    QCOMPARE(dateLabelCaption(ywlbId), caption);
}

void tst_ShellRules::selectBook_data()
{
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<qint64>("lParam");
    QTest::addColumn<bool>("selects");
    QTest::addColumn<QString>("value");
    QTest::newRow("9999 selects") << qint64(9999) << qint64(12) << true << QStringLiteral("12");
    // 2147483647 is the largest signed 32-bit number; it must come out digit for digit, without a
    // sign or separators.
    QTest::newRow("large number") << qint64(9999) << qint64(2147483647) << true
                                  << QStringLiteral("2147483647");
    // Zero is a value like others here. The result is an optional so that "selects 0" and "does
    // not select" stay apart.
    QTest::newRow("zero") << qint64(9999) << qint64(0) << true << QStringLiteral("0");
    QTest::newRow("other first parameter") << qint64(1) << qint64(12) << false << QString();
    QTest::newRow("9998") << qint64(9998) << qint64(12) << false << QString();
}

void tst_ShellRules::selectBook()
{
    QFETCH(qint64, wParam);
    QFETCH(qint64, lParam);
    QFETCH(bool, selects);
    QFETCH(QString, value);
    const std::optional<QString> got = selectBookValue(intptr_t(wParam), intptr_t(lParam));
    // A failed comparison leaves the function, so the value below is read only when the optional
    // holds one.
    QCOMPARE(got.has_value(), selects);
    if (selects)
        QCOMPARE(*got, value);
}

// Qt Test calls this before each test function and again before each data row. The result of the
// removal is ignored because on the first run there is no file yet.
void tst_ShellRules::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(iniFile());
    SetIniFilename(iniFile());
}

// Runs after failed tests too, so the file name set by init does not outlive the test that used
// it.
void tst_ShellRules::cleanup()
{
    SetIniFilename(QString());
}

void tst_ShellRules::selectOptionRoundTrip_data()
{
    QTest::addColumn<bool>("singleSelect");
    QTest::newRow("single") << true;
    QTest::newRow("multi") << false;
}

void tst_ShellRules::selectOptionRoundTrip()
{
    QFETCH(bool, singleSelect);
    QObject window;
    // The third argument is the ini section the option goes to: the raw reads below find it under
    // "pzTavrelForm".
    RegisterFormModuleInfo(&window, QStringLiteral("虚拟净值"), QStringLiteral("pzTavrelForm"));
    // Other keys of the host's file stay as they are.
    QVERIFY(WriteIniValue(iniFile(), QStringLiteral("pzTavrelForm"), QStringLiteral("Other"),
                          QStringLiteral("a,\"b\"")));

    QVERIFY(writeSelectOption(&window, singleSelect));
    // Starts as the opposite of what was written, so a read that reports success without setting
    // the variable fails the comparison.
    bool read = !singleSelect;
    QVERIFY(readSelectOption(&window, read));
    QCOMPARE(read, singleSelect);
    QString raw;
    QVERIFY(ReadIniValue(iniFile(), QStringLiteral("pzTavrelForm"), QStringLiteral("SelectOption"),
                         raw));
    // The raw text is checked as well as the round trip: single selection is stored as "1",
    // multiple selection as "0".
    QCOMPARE(raw, singleSelect ? QStringLiteral("1") : QStringLiteral("0"));
    // The comma and the quotes in this neighbouring value would show a write that splits or
    // requotes lines it does not own.
    QVERIFY(ReadIniValue(iniFile(), QStringLiteral("pzTavrelForm"), QStringLiteral("Other"), raw));
    QCOMPARE(raw, QStringLiteral("a,\"b\""));
    UnregisterFormModuleInfo(&window);
}

void tst_ShellRules::selectOptionUnknownWindow()
{
    QObject known;
    RegisterFormModuleInfo(&known, QString(), QStringLiteral("pzTavrelForm"));
    // Creates the file with the key in it, so that the refusals below have something they could
    // wrongly read or change.
    QVERIFY(writeSelectOption(&known, false));
    UnregisterFormModuleInfo(&known);
    QFile file(iniFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The key is there, but a window the host does not know neither reads nor writes it.
    QObject unknown;
    // The stored value is false, so a read that wrongly succeeded would flip this variable.
    bool singleSelect = true;
    QVERIFY(!readSelectOption(&unknown, singleSelect));
    QCOMPARE(singleSelect, true);
    QVERIFY(!writeSelectOption(&unknown, true));
    QVERIFY(!writeSelectOption(nullptr, true));
    // Reopening starts at the beginning again, so the whole content is compared byte for byte with
    // what stood there before.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void tst_ShellRules::selectOptionMissingKey()
{
    QObject window;
    RegisterFormModuleInfo(&window, QString(), QStringLiteral("pzTavrelForm"));
    // Two near misses: the right key in another section, and a longer key in the right section.
    // Both hold false, so matching either one would turn the variable below to false.
    QVERIFY(WriteIniValue(iniFile(), QStringLiteral("OtherForm"), QStringLiteral("SelectOption"),
                          false));
    QVERIFY(WriteIniValue(iniFile(), QStringLiteral("pzTavrelForm"),
                          QStringLiteral("SelectOptions"), false));
    bool singleSelect = true;
    QVERIFY(!readSelectOption(&window, singleSelect));
    QCOMPARE(singleSelect, true);
    UnregisterFormModuleInfo(&window);
}

void tst_ShellRules::selectOptionKnownByClass()
{
    // A host that knows the window's class knows the window from its construction on.
    RegisterFormClassModuleInfo(QStringLiteral("QObject"), QString(),
                                QStringLiteral("pzTavrelForm"));
    // This window is not registered itself; it is found through its class name "QObject".
    QObject window;
    QVERIFY(writeSelectOption(&window, false));
    bool singleSelect = true;
    QVERIFY(readSelectOption(&window, singleSelect));
    QCOMPARE(singleSelect, false);

    // The window's own registration wins over its class.
    RegisterFormModuleInfo(&window, QString(), QStringLiteral("Elsewhere"));
    // Set back to true, because the class's section still holds false. The read must fail, as the
    // section "Elsewhere" has no such key, and must leave the variable alone.
    singleSelect = true;
    QVERIFY(!readSelectOption(&window, singleSelect));
    UnregisterFormModuleInfo(&window);
    UnregisterFormClassModuleInfo(QStringLiteral("QObject"));
    // With both registrations withdrawn the window is unknown again, although the key is still in
    // the file.
    QVERIFY(!readSelectOption(&window, singleSelect));
}

QTEST_GUILESS_MAIN(tst_ShellRules)
#include "tst_shellrules.moc"
