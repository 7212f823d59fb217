#include "platform/testing/scriptedservice.h"
#include "shell/navigation/imodulenavigation.h"

#include <QLibrary>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <memory>

using TavrelProc = QWidget *(*)(const char16_t *, int32_t, int32_t *);

class tst_TavrelEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createsWindow_data();
    void createsWindow();
    void exportsOnlyTavrel();

private:
    // Installed before the module loads, so that its platform keeps it: the window's start-up
    // lookups fail here without a service, and their boxes must not wait for a user.
    MsgBoxScript m_boxes;
    QLibrary m_library{QStringLiteral(PZTAVREL_FILE)};
    TavrelProc m_tavrel = nullptr;
};

void tst_TavrelEntry::initTestCase()
{
    QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
    m_tavrel = reinterpret_cast<TavrelProc>(m_library.resolve("Tavrel"));
    QVERIFY(m_tavrel);
}

void tst_TavrelEntry::createsWindow_data()
{
    QTest::addColumn<bool>("withResult");
    QTest::newRow("result pointer") << true;
    QTest::newRow("null pointer") << false;
}

void tst_TavrelEntry::createsWindow()
{
    QFETCH(bool, withResult);
    int32_t result = 77;
    std::unique_ptr<QWidget> window(m_tavrel(u"任意文字", 5, withResult ? &result : nullptr));
    QVERIFY(window);
    QCOMPARE(result, withResult ? 0 : 77);
    QCOMPARE(window->parent(), nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("pzTavrelForm"));

    auto navigation = qobject_cast<IModuleNavigation *>(window.get());
    QVERIFY(navigation);
    QWidget *panel = navigation->GetNavigationPanel();
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(panel->window(), window.get());
    navigation->BuildNavigation();
    QVERIFY(panel->findChild<QObject *>(QStringLiteral("tvYwlb")));
}

void tst_TavrelEntry::exportsOnlyTavrel()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(PZTAVREL_FILE)});
    QVERIFY2(nm.waitForFinished(60000), "nm did not finish");
    QCOMPARE(nm.exitCode(), 0);
    QStringList names;
    const QList<QByteArray> lines = nm.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Type information of standard-library types keeps default visibility whatever the
        // module says (the sanitizer builds emit some): none of it is the module's interface.
        if (fields.size() >= 2 && !fields.last().startsWith("_ZTISt")
            && !fields.last().startsWith("_ZTSSt"))
            names << QString::fromLatin1(fields.last());
    }
    QCOMPARE(names, QStringList{QStringLiteral("Tavrel")});
}

QTEST_MAIN(tst_TavrelEntry)
#include "tst_tavrelentry.moc"
