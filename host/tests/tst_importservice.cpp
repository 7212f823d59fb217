// The import methods of the business service; the same suite runs against the PostgreSQL
// service, built with TAVREL_PG_CONTRACT.
#ifdef TAVREL_PG_CONTRACT
#include "host/pgservice/tests/pgservicefixture.h"
#else
#include "backendfixture.h"

#include "host/backend/schema.h"
#endif

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using Params = QList<std::pair<QString, QString>>;

// The service records the importing user as the maker of each record and refuses that user's own
// verification, so the tests need two different users.
constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;
constexpr int Editable = 101;  // account sets the tests give the maker rights on
constexpr int Forbidden = 102; // and none on
// Id of a security the database already holds. Its code is read back from the securities table
// where a test needs it, so the code itself is not repeated here.
constexpr int Security = 1;

// Four characters repeated 16 times give the 64 hex digits a vc_sha256 parameter must have. No
// file is hashed: the service takes the value as the identity of the file.
const QString FileHash = QStringLiteral("ab12").repeated(16);

// Builds one row as the import methods receive it: the field values are strings, also for numbers,
// and l_line alone is a JSON number. The defaults form a row that imports, so a test changes just
// the field it is about.
QJsonObject navRow(int line, const QString &date, const QString &nav, int accountSet = Editable)
{
    return QJsonObject{{"l_ztbh", QString::number(accountSet)},
                       {"d_hqrq", date},
                       {"l_zqnm", QString::number(Security)},
                       {"en_xnjz", nav},
                       {"en_feye", "1000000.5"},
                       {"vc_wbjjzh", "WB900"},
                       {"vc_wbjjdm", "OF900"},
                       {"vc_sheet", "净值"},
                       {"l_line", line}};
}

// The rows travel as compact JSON text inside one parameter, so they are JSON nested in the
// parameter document. An empty array becomes "[]", which batchLongerThanOtherCallsTake looks for
// and replaces.
QString importParams(const QJsonArray &rows, const QString &hash = FileHash,
                     const QString &mailId = QStringLiteral("nav-1@ta.example.com"))
{
    return paramsDoc(
        {{"vc_wjmc", "净值20261231.xlsx"},
         {"vc_glyjbh", mailId},
         {"vc_sha256", hash},
         {"rows", QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))}});
}

} // namespace

// Every test that runs opens a fixture of its own through prepare(). The exact counts of
// import_rows and of import log entries rest on that: entries left by another test would shift
// them.
class tst_ImportService : public QObject
{
    Q_OBJECT

private:
    // Stops at the first step that fails, so a false result means the tests' starting state is not
    // there. The grant is a sum of bits: 15 gives all four rights and 0 gives none. With
    // verification on, an imported record waits with l_xgbz 1; with it off, the record is stored
    // with 0.
    bool prepare(ServiceFixture &f, bool verification)
    {
        return f.open() && f.setVerification(verification) && f.setGrant(Maker, Editable, 15)
               && f.setGrant(Maker, Forbidden, 0) && f.setGrant(Checker, Editable, 15);
    }
    // The condition is pasted into the statement as it stands, so it must be a complete SQL
    // expression; "1 = 1" counts the whole table. The temporary string lives until scalar() has
    // returned, which keeps the c_str() pointer valid for the call.
    static QString count(ServiceFixture &f, const char *where)
    {
        return f.scalar((std::string("SELECT count(*) FROM tavrel WHERE ") + where).c_str());
    }

private slots:
#ifdef TAVREL_PG_CONTRACT
    // A skip in initTestCase makes Qt Test skip all test functions, so a machine without a server
    // reports a skipped suite and not a row of failures.
    void initTestCase()
    {
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
    }
#endif
    void databaseOfTheSecondLayoutGetsTheImportTables();
    void importsOnceWithItsSource();
    void pendingAdditionsWaitForTheChecker();
    void refusedBatchAddsNothing_data();
    void refusedBatchAddsNothing();
    void trades();
    void mappingsPerUser();
    void fundResolutionForEveryUser();
    void importedLinesOfAFile();
    void batchLongerThanOtherCallsTake();
};

// A database of the layout before the import gets its tables on its first open and imports.
void tst_ImportService::databaseOfTheSecondLayoutGetsTheImportTables()
{
#ifdef TAVREL_PG_CONTRACT
    QSKIP("files of the embedded database");
#else
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    // Takes the layout back by hand: the import tables, the later columns of the log and of users,
    // and the log's triggers go, and the recorded version becomes 2. The version row has to agree
    // with the tables, since the test expects the next open to raise it to SchemaVersion again.
    for (const char *sql :
         {"DROP TABLE import_rows", "DROP TABLE import_mappings", "DROP TABLE fund_maps",
          "ALTER TABLE oper_log DROP COLUMN vc_reason",
          "ALTER TABLE oper_log DROP COLUMN vc_values", "DROP TRIGGER oper_log_no_update",
          "DROP TRIGGER oper_log_no_delete", "ALTER TABLE oper_log DROP COLUMN vc_hash",
          "ALTER TABLE users DROP COLUMN l_active",
          "UPDATE meta SET vc_value = '2' WHERE vc_key = 'schema_version'"})
        QVERIFY2(f.exec(sql), sql);
    // Only the service is closed. The fixture stays, so the open() that follows meets the database
    // as the statements above left it.
    f.service.close();
    QVERIFY(f.open());
    QCOMPARE(f.scalar("SELECT vc_value FROM meta WHERE vc_key = 'schema_version'"),
             QString::number(SchemaVersion));
    Answer a = f.call(Maker, "Tavrel_Import", importParams({navRow(2, "2026-12-31", "1.0123")}));
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    // The result reads "added,skipped": one row stored, none known from an earlier import.
    QCOMPARE(a.result.toString(), QString("1,0"));
#endif
}

void tst_ImportService::importsOnceWithItsSource()
{
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    // Taken first and compared later, so the test does not depend on how many records the database
    // starts with.
    const QString before = count(f, "1 = 1");
    const QJsonArray rows{navRow(2, "2026-12-31", "1.0123"), navRow(3, "2026-12-30", "(sic)1.5")};
    // A value that does not read refuses the whole batch.
    Answer bad = f.call(Maker, "Tavrel_Import", importParams(rows));
    QCOMPARE(bad.rc, -1);
    QCOMPARE(bad.message, QString("工作表“净值”第 3 行：虚拟净值“(sic)1.5”不是数值"));
    QCOMPARE(count(f, "1 = 1"), before);

    const QJsonArray good{navRow(2, "2026-12-31", "1.0123"), navRow(3, "2026-12-30", "0.9999")};
    Answer a = f.call(Maker, "Tavrel_Import", importParams(good));
    QCOMPARE(a.rc, 0);
    QCOMPARE(a.result.toString(), QString("2,0"));
    // Amounts are stored as scaled integers: the NAV 1.0123 times 10^9 is 1012300000, and
    // 1000000.5 times 10^8 is 100000050000000. The row sent no vc_zqdm; the service fills it in
    // from the security's id.
    QCOMPARE(
        f.scalar("SELECT l_qrzt || ',' || l_xgbz || ',' || vc_maker || ',' || en_xnjz || ',' || "
                 "en_feye || ',' || vc_wjmc || ',' || vc_glyjbh || ',' || vc_zqdm FROM tavrel "
                 "WHERE vc_wbjjzh = 'WB900' AND d_hqrq = '2026-12-31'"),
        QString("1,0,%1,1012300000,100000050000000,净值20261231.xlsx,nav-1@ta.example.com,%2")
            .arg(Maker)
            .arg(f.scalar("SELECT vc_zqdm FROM securities WHERE l_zqnm = 1")));
    // Each imported line is remembered here under its file hash, sheet and line number. This is
    // what lets a later import of the same file recognise it.
    QCOMPARE(f.scalar("SELECT count(*) FROM import_rows WHERE vc_sha256 = ?1 AND vc_sheet = '净值' "
                      "AND l_line IN (2, 3) AND vc_wjmc = '净值20261231.xlsx'",
                      {FileHash}),
             QString("2"));

    // The same file again adds nothing; a new row of it is added.
    Answer again = f.call(Maker, "Tavrel_Import", importParams(good));
    // A file whose lines are all known is not an error: the call succeeds and reports them as
    // skipped.
    QCOMPARE(again.rc, 0);
    QCOMPARE(again.result.toString(), QString("0,2"));
    QJsonArray more = good;
    more.append(navRow(4, "2026-12-29", "1.1"));
    QCOMPARE(f.call(Maker, "Tavrel_Import", importParams(more)).result.toString(), QString("1,2"));
    QCOMPARE(count(f, "vc_wbjjzh = 'WB900'"), QString("3"));
    // The log holds each import as one operation with its source and count, and an entry of
    // each record added with the sheet and line it came from.
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log WHERE vc_action = 'import' AND l_record = 0"),
             QString("3"));
    // The three successful calls added 2, 0 and 1 records; skipped lines get no entry of their
    // own.
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log WHERE vc_action = 'import' AND l_record <> 0"),
             QString("3"));
    QCOMPARE(f.scalar("SELECT vc_note FROM oper_log WHERE vc_action = 'import' AND l_record <> 0 "
                      "ORDER BY l_id LIMIT 1"),
             QString("文件 净值20261231.xlsx，工作表“净值”第 2 行"));
    QCOMPARE(f.scalar("SELECT vc_note FROM oper_log WHERE vc_action = 'import' AND l_record = 0 "
                      "ORDER BY l_id LIMIT 1"),
             QString("文件 净值20261231.xlsx（SHA-256 %1，邮件 nav-1@ta.example.com）：新增 2 条，"
                     "跳过已导入的 0 条")
                 .arg(FileHash));
}

void tst_ImportService::pendingAdditionsWaitForTheChecker()
{
    ServiceFixture f;
    QVERIFY(prepare(f, true));
    Answer a = f.call(Maker, "Tavrel_Import", importParams({navRow(2, "2026-12-31", "1.0123")}));
    QCOMPARE(a.rc, 0);
    const QString id = f.scalar("SELECT l_id FROM tavrel WHERE vc_wbjjzh = 'WB900'");
    // The second value is l_xgbz: 1 marks the addition as pending, where importsOnceWithItsSource,
    // with verification off, finds 0.
    QCOMPARE(
        f.scalar("SELECT l_qrzt || ',' || l_xgbz || ',' || vc_maker FROM tavrel WHERE l_id = ?1",
                 {id}),
        QString("1,1,%1").arg(Maker));
    // The importer made the addition and cannot verify it; another user can.
    const QString verify = paramsDoc({{"vc_id", id}, {"l_id", id}, {"l_qrbfg", "0"}});
    Answer own = f.call(Maker, "Tavrel_Verify", verify);
    // The maker holds all four rights on this account set, so the refusal comes from having made
    // the record and not from a missing right.
    QCOMPARE(own.rc, -1);
    Answer other = f.call(Checker, "Tavrel_Verify", verify);
    QVERIFY2(other.rc >= 0, qPrintable(other.message));
    // The same parameters sent by the checker clear the pending mark.
    QCOMPARE(f.scalar("SELECT l_xgbz FROM tavrel WHERE l_id = ?1", {id}), QString("0"));
}

void tst_ImportService::refusedBatchAddsNothing_data()
{
    // The column holds the whole parameter text and not only the rows, because some cases break
    // the hash or the JSON itself.
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("message");
    const auto rows = [](QJsonObject second) {
        return QJsonArray{navRow(2, "2026-12-31", "1.0123"), second};
    };
    QTest::newRow("an account set the maker may not edit")
        << importParams(rows(navRow(3, "2026-12-31", "1.2", Forbidden)))
        << QString("工作表“净值”第 3 行：您没有账套 %1 的修改权限").arg(Forbidden);
    // Zero reads as a number, so this case reaches the rule that a NAV must be greater than zero.
    QJsonObject zero = navRow(3, "2026-12-30", "0");
    QTest::newRow("zero NAV") << importParams(rows(zero))
                              << "工作表“净值”第 3 行：虚拟净值应大于零";
    QTest::newRow("negative NAV") << importParams(rows(navRow(3, "2026-12-30", "-1")))
                                  << "工作表“净值”第 3 行：虚拟净值应大于零";
    // The text has the form of a date, but February has no 30th day, so checking the pattern alone
    // would let it through.
    QTest::newRow("impossible date") << importParams(rows(navRow(3, "2026-02-30", "1")))
                                     << "工作表“净值”第 3 行：行情日期“2026-02-30”不是日期";
    QJsonObject noSecurity = navRow(3, "2026-12-30", "1");
    noSecurity["l_zqnm"] = "987654";
    QTest::newRow("unknown security")
        << importParams(rows(noSecurity)) << "工作表“净值”第 3 行：证券 987654 不存在";
    QJsonObject empty = navRow(3, "2026-12-30", "1");
    // The key is taken out altogether; a missing field is reported in the same words as an empty
    // one.
    empty.remove("d_hqrq");
    QTest::newRow("required field empty")
        << importParams(rows(empty)) << "工作表“净值”第 3 行：行情日期不能为空";
    QJsonObject control = navRow(3, "2026-12-30", "1");
    // JSON can carry this character as an escape, so it arrives intact and the service has to
    // refuse it. The message names the column itself.
    control["vc_wbjjzh"] = QString("WB\u0001");
    QTest::newRow("control character") << importParams(rows(control))
                                       << "工作表“净值”第 3 行：vc_wbjjzh含有不能保存的控制字符"
                                          "（只允许制表符、换行和回车）";
    // The three characters are valid hex digits; it is the length that fails. The rows are good,
    // so nothing else can be the cause.
    QTest::newRow("not a hash") << importParams(rows(navRow(3, "2026-12-30", "1")), "abc")
                                << "参数 vc_sha256 应为文件的 SHA-256（64 位十六进制）";
    // Built with paramsDoc directly, because importParams serialises a QJsonArray and could not
    // produce broken JSON.
    QTest::newRow("rows not JSON")
        << paramsDoc({{"vc_wjmc", "a.csv"}, {"vc_sha256", FileHash}, {"rows", "[{"}})
        << "参数 rows 应为行的 JSON 数组";
    // The braces make an empty QJsonArray, so the text "[]" is valid JSON and is refused for
    // holding nothing to import.
    QTest::newRow("no rows") << importParams({}) << "没有要导入的行";
    QJsonObject noLine = navRow(3, "2026-12-30", "1");
    // Without l_line there is no number to print, which is why the expected message has two blanks
    // where the line number would stand.
    noLine.remove("l_line");
    QTest::newRow("no line") << importParams(rows(noLine))
                             << "工作表“净值”第  行：行号或工作表名无效";
}

void tst_ImportService::refusedBatchAddsNothing()
{
    QFETCH(QString, params);
    QFETCH(QString, message);
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    const QString records = count(f, "1 = 1");
    Answer a = f.call(Maker, "Tavrel_Import", params);
    QCOMPARE(a.rc, -1);
    QCOMPARE(a.message, message);
    QCOMPARE(count(f, "1 = 1"), records);
    // A line remembered from a refused batch would count as already imported, and the corrected
    // file would then have it skipped.
    QCOMPARE(f.scalar("SELECT count(*) FROM import_rows"), QString("0"));
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log WHERE vc_action = 'import'"), QString("0"));
}

void tst_ImportService::trades()
{
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    // The amount has a thousands separator, which the service does not read as a number. With an
    // empty vc_sheet, as for a file without sheets, the messages name only the line.
    const QJsonObject trade{{"l_ztbh", QString::number(Editable)},
                            {"d_qrrq", "2026-12-31"},
                            {"l_zqnm", "1"},
                            {"l_jylx", "2"},
                            {"en_je", "1,000.5"},
                            {"l_sl", "10.25"},
                            {"d_sqrq", "2026-12-29"},
                            {"vc_wbjjzh", "WB901"},
                            {"vc_sheet", ""},
                            {"l_line", 5}};
    Answer bad = f.call(Maker, "Wbjysj_Import", importParams({trade}));
    QCOMPARE(bad.message, QString("第 5 行：金额“1,000.5”不是数值"));
    QJsonObject fixed = trade;
    fixed["en_je"] = "1000.5";
    Answer a = f.call(Maker, "Wbjysj_Import", importParams({fixed}));
    QCOMPARE(a.rc, 0);
    QCOMPARE(a.result.toString(), QString("1,0"));
    // The amount 1000.5 is stored times 10^8 as 100050000000, and the quantity 10.25 times 10^4 as
    // 102500.
    QCOMPARE(f.scalar("SELECT l_jylx || ',' || en_je || ',' || l_sl || ',' || d_sqrq FROM wbjysj "
                      "WHERE vc_wbjjzh = 'WB901'"),
             QString("2,100050000000,102500,2026-12-29"));
    // The same file's row imported as a virtual NAV is another record kind's row.
    QCOMPARE(f.scalar("SELECT count(*) FROM import_rows WHERE vc_kind = 'wbjysj'"), QString("1"));
    QJsonObject badType = fixed;
    badType["l_jylx"] = "4";
    badType["l_line"] = 6;
    QCOMPARE(f.call(Maker, "Wbjysj_Import", importParams({badType})).message,
             QString("第 6 行：交易类型应为 1 申购、2 赎回或 3 分红"));
}

void tst_ImportService::mappingsPerUser()
{
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    // The header is one text with the column names separated by tabs, and it must come back from
    // the list unchanged.
    const QString save = paramsDoc({{"vc_kind", "tavrel"},
                                    {"vc_source", "甲基金管理人"},
                                    {"vc_header", "基金代码\t净值日期\t单位净值"},
                                    {"vc_mapping", "{\"单位净值\":\"en_xnjz\"}"}});
    QCOMPARE(f.call(Maker, "Sys_ImportMappingSave", save).rc, 0);
    Answer mine = f.call(Maker, "Sys_ImportMappingList", paramsDoc({{"vc_kind", "tavrel"}}));
    QCOMPARE(mine.rc, 0);
    QCOMPARE(mine.column("vc_source"), QStringList{"甲基金管理人"});
    QCOMPARE(mine.column("vc_header"), QStringList{"基金代码\t净值日期\t单位净值"});
    // Another user's list and the other kind's are apart.
    QCOMPARE(
        f.call(Checker, "Sys_ImportMappingList", paramsDoc({{"vc_kind", "tavrel"}})).rows.size(),
        0);
    QCOMPARE(f.call(Maker, "Sys_ImportMappingList", paramsDoc({{"vc_kind", "wbjysj"}})).rows.size(),
             0);
    // Saving again replaces; an empty mapping removes.
    QCOMPARE(f.call(Maker, "Sys_ImportMappingSave",
                    paramsDoc({{"vc_kind", "tavrel"},
                               {"vc_source", "甲基金管理人"},
                               {"vc_header", "h"},
                               {"vc_mapping", "{}"}}))
                 .rc,
             0);
    // One value and not two: an entry is found by user, kind and source. The header is not part of
    // that key, so saving a different header replaces the old entry.
    QCOMPARE(f.call(Maker, "Sys_ImportMappingList", paramsDoc({{"vc_kind", "tavrel"}}))
                 .column("vc_header"),
             QStringList{"h"});
    // Removal needs only the key and the empty mapping; the header is left out. An empty JSON
    // object, as saved above, is still a mapping and is kept.
    QCOMPARE(f.call(Maker, "Sys_ImportMappingSave",
                    paramsDoc(
                        {{"vc_kind", "tavrel"}, {"vc_source", "甲基金管理人"}, {"vc_mapping", ""}}))
                 .rc,
             0);
    QCOMPARE(f.call(Maker, "Sys_ImportMappingList", paramsDoc({{"vc_kind", "tavrel"}})).rows.size(),
             0);
    Answer badKind = f.call(Maker, "Sys_ImportMappingList", paramsDoc({{"vc_kind", "users"}}));
    QCOMPARE(badKind.rc, -1);
    QCOMPARE(badKind.message, QString("参数 vc_kind 应为 tavrel 或 wbjysj"));
}

void tst_ImportService::fundResolutionForEveryUser()
{
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    // The same fund is saved in each call; only the caller and the account set vary, so the right
    // on the account set decides the outcome.
    const auto save = [&](int user, int accountSet) {
        return f.call(user, "Sys_FundMapSave",
                      paramsDoc({{"vc_wbjjzh", "WB900"},
                                 {"vc_wbjjdm", "OF900"},
                                 {"l_ztbh", QString::number(accountSet)},
                                 {"l_zqnm", "1"}}));
    };
    // Tried before the save that succeeds, so the single entry listed afterwards also shows that
    // the refused save left nothing.
    Answer refused = save(Maker, Forbidden);
    QCOMPARE(refused.rc, -1);
    QCOMPARE(refused.message, QString("您没有账套 %1 的修改权限").arg(Forbidden));
    QCOMPARE(save(Maker, Editable).rc, 0);
    // Kept for every user who sees the account set.
    Answer list = f.call(Checker, "Sys_FundMapList");
    QCOMPARE(list.rc, 0);
    QCOMPARE(list.column("vc_wbjjdm"), QStringList{"OF900"});
    QCOMPARE(list.column("l_ztbh"), QStringList{QString::number(Editable)});
    // After this the checker no longer sees the account set, and the entry drops out of its list:
    // what is listed depends on the caller's account sets.
    QVERIFY(f.setGrant(Checker, Editable, -1));
    QCOMPARE(f.call(Checker, "Sys_FundMapList").rows.size(), 0);
}

// The lines of a file that came in before, by kind and hash, for every user; what the import
// skips, so that the preview can say so first.
void tst_ImportService::importedLinesOfAFile()
{
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    const auto lines = [&](int user, const QString &kind, const QString &hash) {
        return f.call(user, "Sys_ImportedLines",
                      paramsDoc({{"vc_kind", kind}, {"vc_sha256", hash}}));
    };
    Answer none = lines(Maker, "tavrel", FileHash);
    QCOMPARE(none.rc, 0);
    QCOMPARE(none.rows.size(), 0);

    // insert() replaces the sheet name navRow has set. The same line number 2 may then occur in
    // another sheet without a clash.
    QJsonObject other = navRow(2, "2026-12-29", "1.2");
    other.insert("vc_sheet", "A");
    // Sent out of order on purpose. As text "12" sorts before "3", so the order expected below can
    // come only from comparing the lines as numbers.
    const QJsonArray rows{navRow(12, "2026-12-31", "1.0123"), navRow(3, "2026-12-30", "0.9"),
                          other};
    QCOMPARE(f.call(Maker, "Tavrel_Import", importParams(rows)).result.toString(), QString("3,0"));
    const QString otherHash = QStringLiteral("cd34").repeated(16);
    QCOMPARE(
        f.call(Maker, "Tavrel_Import", importParams({navRow(5, "2026-12-28", "1.1")}, otherHash))
            .result.toString(),
        QString("1,0"));

    // Another user sees them too; the hash reads in any case; the sheets in byte order, then
    // the lines in number order.
    Answer seen = lines(Checker, " TAVREL ", FileHash.toUpper());
    QVERIFY2(seen.rc == 0, qPrintable(seen.message));
    // "A" is a single byte below 0x80, while the Chinese name starts with a higher byte in UTF-8,
    // so "A" comes first.
    QCOMPARE(seen.column("vc_sheet"), (QStringList{"A", "净值", "净值"}));
    QCOMPARE(seen.column("l_line"), (QStringList{"2", "3", "12"}));
    QCOMPARE(lines(Maker, "tavrel", otherHash).column("l_line"), QStringList{"5"});
    // The lines of a kind are that kind's only.
    QCOMPARE(lines(Maker, "wbjysj", FileHash).rows.size(), 0);

    Answer badKind = lines(Maker, "users", FileHash);
    QCOMPARE(badKind.rc, -1);
    QCOMPARE(badKind.message, QString("参数 vc_kind 应为 tavrel 或 wbjysj"));
    // An empty hash is refused instead of being answered with an empty list, which would read as a
    // file never imported.
    Answer noHash = lines(Maker, "tavrel", "");
    QCOMPARE(noHash.rc, -1);
    QCOMPARE(noHash.message, QString("参数 vc_sha256 应为文件的 SHA-256（64 位十六进制）"));
}

// A batch's rows travel in one parameter text, which may be four times as long as any other
// call's (a hundred thousand rows); past that limit it is refused too.
void tst_ImportService::batchLongerThanOtherCallsTake()
{
    ServiceFixture f;
    QVERIFY(prepare(f, false));
    const QString before = count(f, "1 = 1");
    const QString row
        = QString::fromUtf8(QJsonDocument(QJsonArray{navRow(2, "2026-12-31", "1.0123")})
                                .toJson(QJsonDocument::Compact));
    // Blanks inside the array pad the text past the other calls' limit (16 Mi characters).
    const auto padded = [&](qsizetype chars) {
        QString rows = row;
        rows.insert(1, QString(chars - row.size(), u' '));
        // Depends on how paramsDoc writes the element. The row goes in without escaping, which
        // works because its JSON contains neither "<" nor "&".
        return importParams(QJsonArray())
            .replace(QStringLiteral("<rows>[]</rows>"),
                     QStringLiteral("<rows>%1</rows>").arg(rows));
    };
    const QString longer = padded(qsizetype(17) << 20);
    // 17 Mi is 17825792 characters against the limit of 16777216. If the replacement in padded()
    // found nothing, the text would stay short and this check would fail.
    QVERIFY(longer.size() > (qsizetype(1) << 24));
    Answer a = f.call(Maker, "Tavrel_Import", longer);
    QVERIFY2(a.rc == 0, qPrintable(a.message));
    QCOMPARE(a.result.toString(), QString("1,0"));
    QCOMPARE(count(f, "1 = 1").toInt(), before.toInt() + 1);
    // The same text is refused by a call of another kind.
    a = f.call(Maker, "Sys_ImportMappingSave", longer);
    // The text is no mapping at all, yet the message is about its length: the limit is checked
    // before the content.
    QCOMPARE(a.rc, -1);
    QCOMPARE(a.message, QString("参数格式错误：参数文本超过 16777216 个字符的上限"));
    // Past the import's own limit, nothing is added.
    a = f.call(Maker, "Tavrel_Import", padded(qsizetype(1) << 26));
    QCOMPARE(a.rc, -1);
    QCOMPARE(a.message, QString("参数格式错误：参数文本超过 67108864 个字符的上限"));
    QCOMPARE(count(f, "1 = 1").toInt(), before.toInt() + 1);
}

QTEST_GUILESS_MAIN(tst_ImportService)
#include "tst_importservice.moc"
