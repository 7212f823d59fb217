// The operation log's hash chain in the embedded database: kept by every entry the service
// writes, walked by LogChain::verifySqlite, and broken where an entry is changed, removed or
// moved with sqlite3.
#include "backendfixture.h"
#include "host/backend/logchain.h"
#include "platform/testing/testresult.h"

#include <QSet>
#include <QTest>

namespace {

constexpr int Checker = SqliteDemo::CheckerUserId;
constexpr int Entries = 6;

/** A database with `Entries` log entries: as many records confirmed by the checker. */
bool logSomeChanges(ServiceFixture &f)
{
    if (!f.open(0) || !f.exec("UPDATE grants SET l_grant = 15 WHERE l_user = 1002"))
        return false;
    for (int i = 0; i < Entries; ++i) {
        const int id = f.addTavrel(101, QStringLiteral("2026-12-%1").arg(10 + i), 1, "1000000000");
        const Answer a
            = f.call(Checker, QStringLiteral("Tavrel_fgqr"),
                     paramsDoc({{"vc_id", QString::number(id)}, {"l_id", QString::number(id)}}));
        if (a.rc != 0) {
            qWarning() << "confirm refused:" << a.message;
            return false;
        }
    }
    return f.scalar("SELECT count(*) FROM oper_log") == QString::number(Entries);
}

} // namespace

class tst_LogChain : public QObject
{
    Q_OBJECT

private slots:
    void serviceKeepsTheChain();
    void tamperingIsFoundAtItsEntry_data();
    void tamperingIsFoundAtItsEntry();
    void logIsAppendOnly();
    void canonicalContentHasEveryColumn();
};

void tst_LogChain::serviceKeepsTheChain()
{
    ServiceFixture f;
    QVERIFY(logSomeChanges(f));
    QString error;
    const Result<LogChain::Report> walked = LogChain::verifySqlite(f.raw);
    QVERIFY_RESULT(walked);
    QVERIFY(walked.value().intact);
    QCOMPARE(walked.value().entries, Entries);
    QCOMPARE(walked.value().headHash,
             f.scalar("SELECT vc_hash FROM oper_log ORDER BY l_id DESC LIMIT 1"));
    // Every entry has a hash of its own, and no two are alike.
    QCOMPARE(f.scalar("SELECT count(DISTINCT vc_hash) FROM oper_log WHERE length(vc_hash) = 64"),
             QString::number(Entries));
    const QString line = LogChain::describe(walked.value());
    QVERIFY2(line.contains(QString::number(Entries)) && line.contains(walked.value().headHash),
             qPrintable(line));
}

void tst_LogChain::tamperingIsFoundAtItsEntry_data()
{
    // Entries are numbered 1..6; the first entry that no longer matches, and the one read
    // before it.
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<int>("badEntry");
    QTest::addColumn<int>("entryBefore");
    QTest::newRow("a user changed") << QStringList{"UPDATE oper_log SET vc_user = '1003' "
                                                   "WHERE l_id = 3"}
                                    << 3 << 2;
    QTest::newRow("a reason added")
        << QStringList{"UPDATE oper_log SET vc_reason = '补录' WHERE l_id = 4"} << 4 << 3;
    QTest::newRow("the first entry's time")
        << QStringList{"UPDATE oper_log SET d_time = '2020-01-01T00:00:00' WHERE l_id = 1"} << 1
        << 0;
    QTest::newRow("a hash replaced")
        << QStringList{"UPDATE oper_log SET vc_hash = (SELECT vc_hash FROM oper_log "
                       "WHERE l_id = 2) WHERE l_id = 5"}
        << 5 << 4;
    QTest::newRow("an entry deleted")
        << QStringList{"DELETE FROM oper_log WHERE l_id = 3"} << 4 << 2;
    QTest::newRow("the last entry's action")
        << QStringList{"UPDATE oper_log SET vc_action = 'undo' WHERE l_id = 6"} << 6 << 5;
    QTest::newRow("two entries swapped")
        << QStringList{"UPDATE oper_log SET l_id = 100 WHERE l_id = 2",
                       "UPDATE oper_log SET l_id = 2 WHERE l_id = 3",
                       "UPDATE oper_log SET l_id = 3 WHERE l_id = 100"}
        << 2 << 1;
    QTest::newRow("an entry added by hand")
        << QStringList{"INSERT INTO oper_log (vc_kind, l_record, vc_action, vc_user, d_time) "
                       "VALUES ('tavrel', 1, 'verify', '1002', '2026-12-21T10:00:00')"}
        << 7 << 6;
}

void tst_LogChain::tamperingIsFoundAtItsEntry()
{
    QFETCH(QStringList, sql);
    QFETCH(int, badEntry);
    QFETCH(int, entryBefore);
    ServiceFixture f;
    QVERIFY(logSomeChanges(f));
    // With sqlite3 on the file, as someone holding it may: the triggers go first.
    QVERIFY(f.exec("DROP TRIGGER oper_log_no_update"));
    QVERIFY(f.exec("DROP TRIGGER oper_log_no_delete"));
    for (const QString &statement : sql)
        QVERIFY2(f.exec(statement.toUtf8().constData()), qPrintable(statement));
    QString error;
    const Result<LogChain::Report> walked = LogChain::verifySqlite(f.raw);
    QVERIFY_RESULT(walked);
    QVERIFY(!walked.value().intact);
    QCOMPARE(walked.value().badEntry, badEntry);
    QCOMPARE(walked.value().entryBefore, entryBefore);
    QCOMPARE(walked.value().entries, entryBefore); // the entries before it still match
    const QString line = LogChain::describe(walked.value());
    QVERIFY2(line.contains(QStringLiteral("l_id %1").arg(badEntry)), qPrintable(line));
}

void tst_LogChain::logIsAppendOnly()
{
    ServiceFixture f;
    QVERIFY(logSomeChanges(f));
    for (const char *sql : {"UPDATE oper_log SET vc_user = '1003' WHERE l_id = 2",
                            "UPDATE oper_log SET vc_hash = NULL", "DELETE FROM oper_log",
                            "DELETE FROM oper_log WHERE l_id = 6"}) {
        QVERIFY2(!f.exec(sql), sql);
        QVERIFY2(QString::fromUtf8(sqlite3_errmsg(f.raw)).contains(QStringLiteral("只能追加")),
                 sqlite3_errmsg(f.raw));
    }
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log"), QString::number(Entries));
    QString error;
    const Result<LogChain::Report> walked = LogChain::verifySqlite(f.raw);
    QVERIFY_RESULT(walked);
    QVERIFY(walked.value().intact);
}

void tst_LogChain::canonicalContentHasEveryColumn()
{
    // A column added to the log without a place in the canonical content would not be
    // covered by the chain.
    ServiceFixture f;
    QVERIFY(f.open(0));
    QStringList expected;
    for (const char *column : LogChain::Columns)
        expected << QString::fromLatin1(column);
    QCOMPARE(f.scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                      "pragma_table_info('oper_log') WHERE name <> 'vc_hash' ORDER BY cid)"),
             expected.join(u','));
}

QTEST_GUILESS_MAIN(tst_LogChain)
#include "tst_logchain.moc"
