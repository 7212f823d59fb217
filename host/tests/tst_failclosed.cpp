// Every writing method under database faults: a table it cannot read, another connection that
// holds the write lock. The call fails with a message and the database is as it was, or the
// call did exactly what it does without the fault.

#include "backendfixture.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <functional>

namespace {

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;

QString tavrelEdit(int id, const QString &nav)
{
    return paramsDoc({{"l_ztbh", "101"},
                      {"l_zqnm", "1"},
                      {"Verify", "1"},
                      {"d_hqrq", "2026-12-21"},
                      {"en_xnjz", nav},
                      {"en_feye", "0"},
                      {"l_id", QString::number(id)}});
}

QString tradeEdit(int id, const QString &amount)
{
    return paramsDoc({{"l_ztbh", "101"},
                      {"l_zqnm", "2"},
                      {"d_qrrq", "2026-12-20"},
                      {"l_jylx", "2"},
                      {"en_je", amount},
                      {"l_sl", "3"},
                      {"l_id", QString::number(id)}});
}

QString confirmParams(int id)
{
    return paramsDoc({{"vc_id", QString::number(id)}, {"l_id", QString::number(id)}});
}

QString verifyParams(int id)
{
    return paramsDoc(
        {{"vc_id", QString::number(id)}, {"l_id", QString::number(id)}, {"l_qrbfg", "1"}});
}

QString storeParams(const QString &id)
{
    QString p = QStringLiteral("<Param module=\"ckyw_1\" key=\"组 A\" value=\"101,102\"");
    if (!id.isEmpty())
        p += QStringLiteral(" id=\"%1\"").arg(id);
    return p + QStringLiteral("/>");
}

/** A writing call and the state it needs: `prepare` sets the state up and gives the params. */
struct WriteCase
{
    const char *method;
    int user;
    std::function<QString(ServiceFixture &)> prepare;
};

// A pending modification of a virtual NAV record by the maker.
int pendingTavrel(ServiceFixture &f)
{
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    if (f.call(Maker, "Tavrel_Edit", tavrelEdit(id, "1.25")).rc != 0)
        return -1;
    return id;
}

int pendingTrade(ServiceFixture &f)
{
    const int id = f.addTrade(101, "2026-12-21", 1);
    if (f.call(Maker, "Wbjysj_Edit", tradeEdit(id, "10")).rc != 0)
        return -1;
    return id;
}

const QList<WriteCase> &writeCases()
{
    static const QList<WriteCase> cases = {
        {"Tavrel_Edit", Maker,
         [](ServiceFixture &f) {
             return tavrelEdit(f.addTavrel(101, "2026-12-21", 1, "1000000000"), "1.25");
         }},
        {"Tavrel_Del", Maker,
         [](ServiceFixture &f) { return idParams(f.addTavrel(101, "2026-12-21", 1, "1")); }},
        {"Tavrel_Verify", Checker,
         [](ServiceFixture &f) { return verifyParams(pendingTavrel(f)); }},
        {"Tavrel_Undo", Maker, [](ServiceFixture &f) { return undoParams(pendingTavrel(f)); }},
        {"Tavrel_fgqr", Checker,
         [](ServiceFixture &f) { return confirmParams(f.addTavrel(101, "2026-12-21", 1, "1")); }},
        {"Tavrel_qyqr", Checker,
         [](ServiceFixture &f) { return confirmParams(f.addTavrel(101, "2026-12-21", 1, "1")); }},
        {"Wbjysj_Edit", Maker,
         [](ServiceFixture &f) { return tradeEdit(f.addTrade(101, "2026-12-21", 1), "10"); }},
        {"Wbjysj_Del", Maker,
         [](ServiceFixture &f) { return idParams(f.addTrade(101, "2026-12-21", 1)); }},
        {"Wbjysj_Verify", Checker, [](ServiceFixture &f) { return idParams(pendingTrade(f)); }},
        {"Wbjysj_Undo", Maker, [](ServiceFixture &f) { return undoParams(pendingTrade(f)); }},
        {"Wbjysj_lsqr", Maker,
         [](ServiceFixture &f) { return idParams(f.addTrade(101, "2026-12-21", 1)); }},
        {"UserDefaultSetPub", Maker, [](ServiceFixture &) { return storeParams({}); }},
        {"UserDefaultSetEx", Maker, [](ServiceFixture &) { return storeParams("2"); }},
        {"UserDefaultDel", Maker,
         [](ServiceFixture &f) {
             f.call(Maker, "UserDefaultSetEx", storeParams("1"));
             return QStringLiteral("<Param module=\"ckyw_1\"/>");
         }},
    };
    return cases;
}

const WriteCase &writeCase(const QByteArray &method)
{
    for (const WriteCase &c : writeCases()) {
        if (method == c.method)
            return c;
    }
    qFatal("no such case");
}

/** A database with verification on, the maker and the checker holding rights on 101. */
bool openPrepared(ServiceFixture &f)
{
    // One parameter key for every database, so that their enciphered parameters compare.
    QFile ini(f.iniPath());
    if (!ini.open(QIODevice::WriteOnly)
        || ini.write("[pzTavrel]\nParamKey2=0123456789ABCDEF\n") < 0)
        return false;
    ini.close();
    return f.open() && f.setVerification(true)
           && f.setGrant(Maker, 101,
                         AccountSetRight::Edit | AccountSetRight::Delete | AccountSetRight::Confirm)
           && f.setGrant(Checker, 101, 15);
}

QStringList tableNames(ServiceFixture &f)
{
    QStringList names;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(f.raw,
                       "SELECT name FROM sqlite_schema WHERE type = 'table' "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    return names;
}

/** Every row of every table, in a fixed order; the times of this run ("now") masked, and the
    log's hashes, which are made from those times, so that two databases changed by the same
    calls compare equal. */
QStringList contents(ServiceFixture &f)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate) + u'T';
    QStringList all;
    for (const QString &table : tableNames(f)) {
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + '"';
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(f.raw, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            all.append(table + QStringLiteral(": unreadable"));
            continue;
        }
        QStringList rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    cells.append(QStringLiteral("<null>"));
                    continue;
                }
                const QString v = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
                if (qstrcmp(sqlite3_column_name(stmt, c), "vc_hash") == 0)
                    cells.append(QStringLiteral("<hash of %1 characters>").arg(v.size()));
                else
                    cells.append(v.startsWith(today) ? QStringLiteral("<now>") : v);
            }
            rows.append(table + u':' + cells.join(u'|'));
        }
        sqlite3_finalize(stmt);
        rows.sort();
        all.append(rows);
    }
    return all;
}

} // namespace

class tst_FailClosed : public QObject
{
    Q_OBJECT

private slots:
    void unreadableTableWritesNothing_data();
    void unreadableTableWritesNothing();
    void busyWriterChangesNothing_data();
    void busyWriterChangesNothing();
    void unreadableTableAnswersNothingMadeUp_data();
    void unreadableTableAnswersNothingMadeUp();
};

void tst_FailClosed::unreadableTableWritesNothing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("table");
    ServiceFixture f;
    QVERIFY(f.open());
    const QStringList tables = tableNames(f);
    QVERIFY(tables.contains(QStringLiteral("sys_params")));
    for (const WriteCase &c : writeCases()) {
        for (const QString &table : tables) {
            QTest::addRow("%s, %s hidden", c.method, qPrintable(table))
                << QByteArray(c.method) << table;
        }
    }
}

// Another connection renames a table away for one call, so that every read of it fails. The
// call either fails, telling why, with nothing written, or it did not need the table and did
// exactly what the same call does on a database without the fault.
void tst_FailClosed::unreadableTableWritesNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, table);
    const WriteCase &c = writeCase(method);

    ServiceFixture clean;
    QVERIFY(openPrepared(clean));
    const QString cleanParams = c.prepare(clean);
    const Answer expected = clean.call(c.user, c.method, cleanParams);
    QVERIFY2(expected.rc >= 0, qPrintable(expected.message));
    const QStringList afterClean = contents(clean);

    ServiceFixture f;
    QVERIFY(openPrepared(f));
    const QString params = c.prepare(f);
    QCOMPARE(params, cleanParams);
    const QStringList before = contents(f);
    QVERIFY(before != afterClean); // the call writes something when nothing fails

    const QByteArray hide = "ALTER TABLE \"" + table.toUtf8() + "\" RENAME TO hidden_table";
    const QByteArray show = "ALTER TABLE hidden_table RENAME TO \"" + table.toUtf8() + '"';
    QVERIFY(f.exec(hide.constData()));
    const Answer a = f.call(c.user, c.method, params);
    QVERIFY(f.exec(show.constData()));

    if (a.rc < 0) {
        // The only difference from the clean call is the fault: the caller is told of it, not
        // of a rule the fault made up ("记录不存在", "没有权限").
        QVERIFY2(a.message.startsWith(QStringLiteral("数据库错误")), qPrintable(a.message));
        QCOMPARE(contents(f), before);
    } else {
        QCOMPARE(contents(f), afterClean);
    }
}

void tst_FailClosed::busyWriterChangesNothing_data()
{
    QTest::addColumn<QByteArray>("method");
    for (const WriteCase &c : writeCases())
        QTest::newRow(c.method) << QByteArray(c.method);
}

void tst_FailClosed::busyWriterChangesNothing()
{
    QFETCH(QByteArray, method);
    const WriteCase &c = writeCase(method);
    ServiceFixture f;
    f.busyTimeoutMSecs = 100;
    QVERIFY(openPrepared(f));
    const QString params = c.prepare(f);
    const QStringList before = contents(f);

    // A second connection holds the write lock past the service's wait.
    QVERIFY(f.exec("BEGIN IMMEDIATE"));
    const Answer a = f.call(c.user, c.method, params);
    QVERIFY(f.exec("ROLLBACK"));
    QVERIFY(a.rc < 0);
    QVERIFY2(a.message.startsWith(QStringLiteral("数据库正忙")), qPrintable(a.message));
    QCOMPARE(contents(f), before);

    // Once the lock is free the same call goes through.
    const Answer again = f.call(c.user, c.method, params);
    QVERIFY2(again.rc >= 0, qPrintable(again.message));
    QVERIFY(contents(f) != before);
}

namespace {

struct ReadCase
{
    const char *method;
    int user;
    const char *params;
};

// Reading calls of both record kinds, their checks and the look-ups, on records of account sets
// 101 (the maker sees it) and 102; "%1" is a record of 101 with a pending change.
const ReadCase ReadCases[] = {
    {"Tavrel_list", Maker, "<Param FundID=\"101,102\" Verify=\"1\"/>"},
    {"Tavrel_Item", Maker, "<Param l_id=\"%1\" Verify=\"1\"/>"},
    {"Tavrel_CheckHqtx", Maker, "<Param vc_id=\"%1\"/>"},
    {"Tavrel_CheckHqczFH", Checker, "<Param vc_id=\"%1\"/>"},
    {"Wbjysj_list", Checker, "<Param FundID=\"101,102\"/>"},
    {"Get_SysParam", Maker, "<Param FundID=\"101\" Param=\"FHSZ_XNJZSJWHSFFH\"/>"},
    {"Book_List", Maker, "<Param/>"},
    {"Account_List_Valuate", Maker, "<Param/>"},
    {"UserDefaultGet", Maker, "<Param module=\"ckyw_1\" key=\"组 A\"/>"},
    {"Dict_Items", Maker, "<Param Name=\"用户账套\"/>"},
    {"Module_Info", Maker, "<Param/>"},
};

} // namespace

void tst_FailClosed::unreadableTableAnswersNothingMadeUp_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("table");
    ServiceFixture f;
    QVERIFY(f.open());
    const QStringList tables = tableNames(f);
    for (int i = 0; i < int(std::size(ReadCases)); ++i) {
        for (const QString &table : tables)
            QTest::addRow("%s, %s hidden", ReadCases[i].method, qPrintable(table)) << i << table;
    }
}

// A read that meets a database error tells it; it never answers what the rules would make of a
// table it could not read (an empty list, "记录不存在", a right not granted or granted).
void tst_FailClosed::unreadableTableAnswersNothingMadeUp()
{
    QFETCH(int, index);
    QFETCH(QString, table);
    const ReadCase &c = ReadCases[index];
    ServiceFixture f;
    QVERIFY(openPrepared(f));
    QVERIFY(f.setGrant(Maker, 102, -1));
    QVERIFY(f.call(Maker, "UserDefaultSetEx", storeParams("1")).rc >= 0);
    f.addTavrel(102, "2026-12-21", 1, "1");
    const QString params = QString::fromUtf8(c.params).arg(pendingTavrel(f));
    const Answer expected = f.call(c.user, c.method, params);
    QVERIFY2(expected.rc >= 0, qPrintable(expected.message));

    const QByteArray hide = "ALTER TABLE \"" + table.toUtf8() + "\" RENAME TO hidden_table";
    const QByteArray show = "ALTER TABLE hidden_table RENAME TO \"" + table.toUtf8() + '"';
    QVERIFY(f.exec(hide.constData()));
    const Answer a = f.call(c.user, c.method, params);
    QVERIFY(f.exec(show.constData()));
    if (a.rc < 0) {
        QVERIFY2(a.message.startsWith(QStringLiteral("数据库错误")), qPrintable(a.message));
        QVERIFY(a.result.toString().isEmpty());
    } else {
        QCOMPARE(a.rc, expected.rc);
        QCOMPARE(a.message, expected.message);
        QCOMPARE(a.result, expected.result);
    }
}

QTEST_GUILESS_MAIN(tst_FailClosed)
#include "tst_failclosed.moc"
