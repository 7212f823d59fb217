// Calls refused before they can do harm: memory running out while a call reads its parameters,
// a parameter text beyond the limit, a search text longer than the database takes.

#include "backendfixture.h"
#include "host/backend/serviceparams.h"
#include "platform/testing/testresult.h"

#include <QProcess>
#include <QTest>

namespace {

// Three tests send oversized input through a business service call and check how it is refused.
// The memory test runs the call in a separate process, because starving the test's own process
// would take the test down too, and then reads the database to see that nothing was written. The
// two length tests work in-process and probe both sides of a limit, so a limit that moves by one
// character fails them.
constexpr int Maker = SqliteDemo::MakerUserId;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with this macro, Clang through __has_feature. The feature test is
// nested because a preprocessor without __has_feature could not parse it in the same condition.
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

} // namespace

class tst_CallGuards : public QObject
{
    Q_OBJECT

private slots:
    void outOfMemoryRefusesTheCall();
    void parameterTextOverTheLimitIsRefused();
    void searchTextOverTheLimitIsRefused_data();
    void searchTextOverTheLimitIsRefused();
};

void tst_CallGuards::outOfMemoryRefusesTheCall()
{
    if (AddressSanitizer)
        QSKIP("AddressSanitizer ends the process on an allocation that fails");
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(Maker, 101, 15));
    const int id = f.addTavrel(101, "2026-12-21", 2, "1000000000");
    // The peer's result is checked below on l_id = 1, so the record must have that number.
    QCOMPARE(id, 1);
    f.service.close();

    // A peer whose address space ends 4 MB past what it holds, given a value of 8 Mi
    // characters: the call is refused, the process lives, the record is as it was, and the
    // next call, with memory again, is answered.
    QProcess peer;
    // 8 << 20 is 8388608 characters, about 16 MB as UTF-16: far more than the 4 MB left, yet below
    // the 16777216 character limit, so memory and not length causes the refusal.
    peer.start(QStringLiteral(BACKENDPEER_PATH),
               {QStringLiteral("starved"), f.dbPath(), QString::number(Maker),
                QStringLiteral("Tavrel_Edit"), QString::number(8 << 20), QStringLiteral("4")});
    QVERIFY(peer.waitForFinished(60000));
    const QByteArray errors = peer.readAllStandardError();
    QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(peer.exitCode() == 0, errors.constData());
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split(u'\n');
    // Guards the three indexed reads that follow.
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines[0], "-1");
    QCOMPARE(lines[1], QStringLiteral("内存不足，操作没有执行，数据没有改变"));
    QCOMPARE(lines[2], "after 0");
    QCOMPARE(f.scalar("SELECT en_xnjz FROM tavrel WHERE l_id = 1"), "1000000000");
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log"), "0");
}

void tst_CallGuards::parameterTextOverTheLimitIsRefused()
{
    ServiceFixture f;
    QVERIFY(f.open());
    const QString head = QStringLiteral("<Params><FundID>101</FundID><edtzq>");
    const QString tail = QStringLiteral("</edtzq></Params>");
    // The markup takes 35 + 17 = 52 characters, so 16777164 letters bring the text to exactly the
    // limit.
    QString text
        = head + QString(ServiceParams::MaxTextChars - head.size() - tail.size(), u'a') + tail;
    ServiceParams p;
    QVERIFY_RESULT(p.parse(text));
    // The extra letter goes inside the value, so the XML stays well-formed and only the length can
    // be refused.
    text.insert(head.size(), u'a');
    const Result<void> refused = p.parse(text);
    QVERIFY(!refused);
    QCOMPARE(refused.error(), QStringLiteral("参数格式错误：参数文本超过 16777216 个字符的上限"));
    const Answer a = f.call(Maker, QStringLiteral("Tavrel_list"), text);
    QCOMPARE(a.rc, -1);
    QCOMPARE(a.message, refused.error());
}

void tst_CallGuards::searchTextOverTheLimitIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("49,998 bytes") << QString(49998, u'x') << false;
    QTest::newRow("49,999 bytes") << QString(49999, u'x') << true;
    // The limit counts UTF-8 bytes: 16666 × 3 = 49998 passes, 16667 × 3 = 50001 does not. A
    // percent sign counts as two, so 24999 of them also make 49998.
    QTest::newRow("16,666 Chinese characters") << QString(16666, u'基') << false;
    QTest::newRow("16,667 Chinese characters") << QString(16667, u'基') << true;
    QTest::newRow("24,999 percent signs") << QString(24999, u'%') << false;
    QTest::newRow("25,000 percent signs") << QString(25000, u'%') << true;
}

void tst_CallGuards::searchTextOverTheLimitIsRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, refused);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, 15));
    // With a record present, an empty answer does not merely mean an empty table.
    f.addTavrel(101, "2026-12-21", 2, "1000000000");
    const Answer a = f.call(Maker, QStringLiteral("Tavrel_list"),
                            paramsDoc({{"FundID", "101"}, {"cbbzq", "VC_ZQDM"}, {"edtzq", text}}));
    if (!refused) {
        QVERIFY2(a.rc == 0, qPrintable(a.message));
        QCOMPARE(a.rows.size(), 0);
        return;
    }
    QCOMPARE(a.rc, -1);
    QVERIFY2(a.message.startsWith(QStringLiteral("参数 edtzq 的查询文本过长：最多 49998 字节")),
             qPrintable(a.message));
}

QTEST_GUILESS_MAIN(tst_CallGuards)
#include "tst_callguards.moc"
