// The same suite runs against the PostgreSQL service, built with TAVREL_PG_CONTRACT.
#ifdef TAVREL_PG_CONTRACT
#include "host/pgservice/tests/pgservicefixture.h"
#include "platform/testing/testresult.h"
#else
#include "backendfixture.h"
#include "host/backend/logchain.h"
#include "platform/testing/testresult.h"
#endif

#include "host/backend/schema.h"
#include "platform/core/inifile.h"
#include "platform/core/xmlrecordset.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <openssl/evp.h>

#include <sstream>

using Params = QList<std::pair<QString, QString>>;

namespace {

// Deciphers a parameter value as the module does: Base64, SM4-ECB without padding, the text up
// to the first zero byte.
QString decipher(const QString &value, const QString &keyText)
{
    // SM4 takes exactly 16 bytes: a longer key text is cut and a shorter one filled with zero
    // bytes. The user number 1001 thus becomes four characters and twelve zeros, while the 16
    // characters of ParamKey2 fit as they are.
    QByteArray key = keyText.toUtf8().left(16);
    key.append(QByteArray(16 - key.size(), '\0'));
    const QByteArray data = QByteArray::fromBase64(value.toLatin1());
    // One block more than the input, since the cipher functions may write up to a block beyond
    // what they were given.
    QByteArray out(data.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_sm4_ecb(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.constData()), nullptr);
    // With padding left on, the last block would be held back and checked for padding bytes that
    // these values do not have. Switched off, the ciphertext has to be a whole number of 16-byte
    // blocks. The call comes after the initialisation and before the first data.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                      reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n + tail);
    return QString::fromUtf8(out.left(out.indexOf('\0')));
}

QString listParams(const QString &funds, const Params &more = {})
{
    // FundID is sent even when `funds` is empty, which is how a test asks for no account set at
    // all. The further parameters must not name it again, because a name given twice is refused.
    Params p{{QStringLiteral("FundID"), funds}};
    p.append(more);
    return paramsDoc(p);
}

QStringList ids(const Answer &a)
{
    // Comparing this list checks the order of the rows along with their numbers.
    return a.column(QStringLiteral("l_id"));
}

QString tavrelEdit(int id, int accountSet, int security, const QString &date, const QString &nav,
                   const QString &shares = QStringLiteral("0"))
{
    // Verify goes along as 1 whatever the switch says; lifeCycleWithoutVerification sends it too
    // and the edit still acts at once, so the service decides from its own parameter and not from
    // the caller's.
    return paramsDoc({{QStringLiteral("l_ztbh"), QString::number(accountSet)},
                      {QStringLiteral("l_zqnm"), QString::number(security)},
                      {QStringLiteral("Verify"), QStringLiteral("1")},
                      {QStringLiteral("d_hqrq"), date},
                      {QStringLiteral("en_xnjz"), nav},
                      {QStringLiteral("en_feye"), shares},
                      {QStringLiteral("l_id"), QString::number(id)}});
}

QString verifyParams(int id, int takePrice)
{
    // takePrice 1 confirms the record and puts its value into the valuation prices; 0 puts the
    // change in force but marks the record discarded and writes no price.
    return paramsDoc({{QStringLiteral("vc_id"), QString::number(id)},
                      {QStringLiteral("l_id"), QString::number(id)},
                      {QStringLiteral("l_qrbfg"), QString::number(takePrice)}});
}

constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;
// The sum of four rights, one bit each. The refusal table below takes them out one at a time: 14
// lacks edit (1), 13 lacks delete (2), 11 lacks verify (4) and 7 lacks confirm (8).
constexpr int AllRights = 15;

constexpr int SecondChecker = SqliteDemo::SecondCheckerUserId;

/** The record as the list shows it to the checker (who sees every account set). */
Row listed(ServiceFixture &f, int id, const QString &method = QStringLiteral("Tavrel_list"))
{
    // Asks as the checker, so the result does not depend on the grants a test gives the maker. A
    // record in an account set outside these three would not be found.
    const Answer a = f.call(Checker, method, listParams(QStringLiteral("101,102,203")));
    for (const Row &r : a.rows) {
        if (r.value(QStringLiteral("l_id")) == QString::number(id))
            return r;
    }
    // An empty row means that the record is not listed. Tests use this for deleted records, and
    // value() on it gives an empty text, which verificationSwitch compares with.
    return {};
}

/** An edit of a record of either kind in account set 101 and security 1, `value` its virtual
    NAV or trade amount, with more parameters (a version) added. */
QString kindEdit(bool trade, int id, const QString &value, const Params &more = {})
{
    // The kinds share the account set, the security and the record number and differ in date and
    // value: d_qrrq with en_je for a trade, which also needs a type and a number of shares, d_hqrq
    // with en_xnjz for a virtual NAV.
    Params p{{QStringLiteral("l_ztbh"), QStringLiteral("101")},
             {QStringLiteral("l_zqnm"), QStringLiteral("1")}};
    if (trade) {
        p += Params{{QStringLiteral("d_qrrq"), QStringLiteral("2026-12-21")},
                    {QStringLiteral("l_jylx"), QStringLiteral("1")},
                    {QStringLiteral("en_je"), value},
                    {QStringLiteral("l_sl"), QStringLiteral("1")}};
    } else {
        p += Params{{QStringLiteral("d_hqrq"), QStringLiteral("2026-12-21")},
                    {QStringLiteral("en_xnjz"), value}};
    }
    p.append({QStringLiteral("l_id"), QString::number(id)});
    p.append(more);
    return paramsDoc(p);
}

/** A record of either kind in account set 101, unconfirmed, made by `maker`. */
int addRecord(ServiceFixture &f, bool trade, int modification, const QString &maker)
{
    // The value 1000000000 is the stored form of 1.000000000, a virtual NAV being kept as an
    // integer with nine decimals. The trade gets the fixture's own amount, which the list shows as
    // 1000.00000000.
    return trade ? f.addTrade(101, "2026-12-21", 1, modification, maker)
                 : f.addTavrel(101, "2026-12-21", 1, "1000000000", modification, maker);
}

QString kindMethod(bool trade, const char *verb)
{
    return QLatin1String(trade ? "Wbjysj_" : "Tavrel_") + QLatin1String(verb);
}

/** The verification of a record of either kind (virtual NAVs into the prices). */
QString kindVerify(bool trade, int id, const Params &more = {})
{
    // A trade has no price to take over, so only a virtual NAV sends l_qrbfg; for that kind the
    // service refuses a verification without it.
    Params p{{QStringLiteral("l_id"), QString::number(id)}};
    if (!trade)
        p.append({QStringLiteral("l_qrbfg"), QStringLiteral("1")});
    p.append(more);
    return paramsDoc(p);
}

// One change that must be refused: the state the record is put into, who asks with which rights,
// and a part of the expected message. The table fills it by position, so a new member belongs at
// the end with a default, as the last one has.
struct RefusalCase
{
    bool verification;
    // Goes into l_qrzt: 1 unconfirmed, 2 confirmed, 3 discarded.
    int confirmation;
    // Goes into l_xgbz: 0 nothing pending, 1 a pending addition, 2 a modification, 3 a deletion.
    // From 2 on the test also adds a row to the pending table.
    int modification;
    QString maker;
    int user;
    // The grant in account set 101 as a sum of right bits, or -1 for a user who does not see the
    // account set.
    int rights;
    QString method;
    Params params; // sent with l_id
    QString expected;
    // Differs from 101 in the rows where the modification moves the record, since verifying then
    // needs the right in the target account set too.
    int pendingAccountSet = 101; // of a pending modification
};

} // namespace

// Lets the struct travel through a Qt Test data column, which stores its values by meta type. The
// macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(RefusalCase)

class tst_SqliteBusinessService : public QObject
{
    Q_OBJECT

private slots:
#ifdef TAVREL_PG_CONTRACT
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a machine without a server reports the
        // suite as skipped and not as failed.
        if (!PgTestServer::instance().available())
            QSKIP("no PostgreSQL server for the tests");
    }
#endif
    void firstOpenCreatesTheDemoData();
    void deploymentKeyIsKept();
    void dutiesReportFindsAChangeVerifiedByItsMaker();
    void databaseOfAnEarlierBuildOpens();
    void databaseOfTheFirstLayoutUpgrades();
    void openRefuses_data();
    void openRefuses();
    void refusedCalls_data();
    void refusedCalls();
    void listFilters_data();
    void listFilters();
    void listRowCarriesEveryField();
    void storedTextsXmlCannotHoldStillLoad();
    void storedDateNoDateTravelsAsNull_data();
    void storedDateNoDateTravelsAsNull();
    void largeNegativeAmountsReadBack();
    void answersHeldAreNeverWrittenOver();
    void largeListsReadTheSameOnTwoThreads();
    void lifeCycleWithoutVerification();
    void lifeCycleWithVerification();
    void refusals_data();
    void refusals();
    void verificationSwitch_data();
    void verificationSwitch();
    void everyMakerOfAPendingChange_data();
    void everyMakerOfAPendingChange();
    void changesOverANewerChange_data();
    void changesOverANewerChange();
    void checksOfRemindersAndPrices();
    void externalTrades();
    void decimalTexts_data();
    void decimalTexts();
    void systemParameters();
    void securities();
    void usersAndDictionaries();
    void accountSets();
    void defaultSelectionStore();
};

void tst_SqliteBusinessService::firstOpenCreatesTheDemoData()
{
    ServiceFixture f;
    // Asks for 120 demo records; the two counts below show that each kind gets that many.
    QVERIFY(f.open(120));
    QVERIFY(f.service.createdOnOpen());

    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel"), QStringLiteral("120"));
    QCOMPARE(f.scalar("SELECT count(*) FROM wbjysj"), QStringLiteral("120"));
    QCOMPARE(f.scalar("SELECT group_concat(k) FROM (SELECT DISTINCT l_ztlx AS k FROM account_sets "
                      "ORDER BY k) AS q"),
             QStringLiteral("1,2,3"));
    QVERIFY(f.scalar("SELECT count(*) FROM account_sets WHERE l_sjzt <> 0").toInt() > 10);
    QCOMPARE(f.scalar("SELECT group_concat(k) FROM (SELECT DISTINCT l_sclb AS k FROM securities "
                      "ORDER BY k) AS q"),
             QStringLiteral("1,2,3"));
    QVERIFY(f.scalar("SELECT count(*) FROM securities").toInt() >= 200);
    // Every confirmation and modification state the life cycle can reach, in both kinds.
    for (const char *sql :
         {"SELECT group_concat(k) FROM (SELECT DISTINCT l_qrzt || '-' || l_xgbz AS k FROM tavrel "
          "ORDER BY k) AS q",
          "SELECT group_concat(k) FROM (SELECT DISTINCT l_qrzt || '-' || l_xgbz AS k FROM wbjysj "
          "ORDER BY k) AS q"})
        QCOMPARE(f.scalar(sql), QStringLiteral("1-0,1-1,1-2,1-3,2-0,3-0,3-3"));
    // A pending modification or deletion has a row of its own in the pending table. A pending
    // addition, l_xgbz 1, has none, since its values stand on the record itself.
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel WHERE l_xgbz IN (2, 3)"),
             f.scalar("SELECT count(*) FROM tavrel_pending"));
    // The demo needs unconfirmed records whose price already exists, and below it records without
    // a quote reminder, or the checks made before a confirmation would have nothing to show.
    QVERIFY(f.scalar("SELECT count(*) FROM tavrel t WHERE l_qrzt = 1 AND EXISTS (SELECT 1 FROM "
                     "valuation_prices v WHERE v.l_ztbh = t.l_ztbh AND v.l_zqnm = t.l_zqnm "
                     "AND v.d_hqrq = t.d_hqrq)")
                .toInt()
            > 0);
    QVERIFY(f.scalar("SELECT count(*) FROM tavrel t WHERE NOT EXISTS (SELECT 1 FROM "
                     "quote_reminders r WHERE r.l_ztbh = t.l_ztbh AND r.l_zqnm = t.l_zqnm)")
                .toInt()
            > 0);

    const Answer users = f.call(Maker, QStringLiteral("SysMngUserList_AJS"),
                                QStringLiteral("<Param JSDM=\"jjkj\"/>"));
    QVERIFY(users.rows.size() >= 3);
    // Verification is on in the demo data. Tests that need it off have to switch it off, and
    // several of those that need it on rely on this value.
    QCOMPARE(f.call(Maker, QStringLiteral("Get_SysParam"),
                    QStringLiteral("<Param FundID=\"0\" Param=\"FHSZ_XNJZSJWHSFFH\"/>"))
                 .result.toString(),
             QStringLiteral("1"));

    // The parameter key went into the settings file; the enciphered values decipher with it
    // (method 2) and with the maker's number (method 1).
    QString key;
    QVERIFY(
        ReadIniValue(f.iniPath(), QStringLiteral("pzTavrel"), QStringLiteral("ParamKey2"), key));
    // The key is used as text: sixteen hexadecimal digits are the sixteen key bytes, not eight
    // decoded ones.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(key).hasMatch());
    const Answer secret = f.call(Maker, QStringLiteral("Get_SysParam"),
                                 QStringLiteral("<Param FundID=\"0\" Param=\"XNJZ_WBSJMY\"/>"));
    QCOMPARE(decipher(secret.result.toString(), key), QStringLiteral("wbsj-2026-接口"));
    const Answer own = f.call(Maker, QStringLiteral("Get_SysParam"),
                              QStringLiteral("<Param FundID=\"0\" Param=\"XNJZ_ZDYMY\"/>"));
    // This value was enciphered for one user: the key text is the number of the maker, 1001, so
    // the settings file plays no part in reading it.
    QCOMPARE(decipher(own.result.toString(), QStringLiteral("1001")), QStringLiteral("maker-only"));

    // A second open finds the database and creates nothing.
    QVERIFY(f.exec("DELETE FROM tavrel WHERE l_id = 1"));
    // One record was deleted just before, and the next open asks for 500. The count of 119 at the
    // end shows that an existing database is neither refilled nor extended.
    f.service.close();
    QVERIFY(f.open(500));
    QVERIFY(!f.service.createdOnOpen());
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel"), QStringLiteral("119"));
}

void tst_SqliteBusinessService::deploymentKeyIsKept()
{
    ServiceFixture f;
    const QString key = QStringLiteral("00112233445566AA");
    // The key has to be in the file before the first open, because that is when a missing key is
    // made and the demo values are enciphered.
    QVERIFY(
        WriteIniValue(f.iniPath(), QStringLiteral("pzTavrel"), QStringLiteral("ParamKey2"), key));
    QVERIFY(f.open());
    QString stored;
    QVERIFY(
        ReadIniValue(f.iniPath(), QStringLiteral("pzTavrel"), QStringLiteral("ParamKey2"), stored));
    QCOMPARE(stored, key);
    const Answer secret = f.call(Maker, QStringLiteral("Get_SysParam"),
                                 QStringLiteral("<Param FundID=\"0\" Param=\"XNJZ_WBSJMY\"/>"));
    // Keeping the key in the file is not enough: the demo values must have been enciphered with it
    // too, which only deciphering shows.
    QCOMPARE(decipher(secret.result.toString(), key), QStringLiteral("wbsj-2026-接口"));
}

void tst_SqliteBusinessService::databaseOfAnEarlierBuildOpens()
{
#ifdef TAVREL_PG_CONTRACT
    QSKIP("files of the embedded database");
#endif
    // Files made before the lists read from their own index carry the plain date index only.
    ServiceFixture f;
    QVERIFY(f.open());
    // The older file is imitated by taking a current one back: the list indexes go and the plain
    // date indexes of that time are made in their place.
    QVERIFY(f.exec("DROP INDEX tavrel_list"));
    QVERIFY(f.exec("DROP INDEX wbjysj_list"));
    QVERIFY(f.exec("CREATE INDEX tavrel_by_date ON tavrel (l_ztbh, d_hqrq)"));
    QVERIFY(f.exec("CREATE INDEX wbjysj_by_date ON wbjysj (l_ztbh, d_qrrq)"));
    const QString records = f.scalar("SELECT count(*) FROM tavrel");
    f.service.close();
    QVERIFY(f.open());
    QVERIFY(!f.service.createdOnOpen());
    // The open has to do both halves, create the missing list index and drop the two superseded
    // ones, while the records stay as they were.
    QCOMPARE(f.scalar("SELECT count(*) FROM sqlite_schema WHERE name = 'tavrel_list'"),
             QStringLiteral("1"));
    QCOMPARE(f.scalar("SELECT count(*) FROM sqlite_schema WHERE name LIKE '%_by_date'"),
             QStringLiteral("0"));
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel"), records);
}

// A database of the first layout (no makers of pending changes, no versions) is brought up to
// date on its first open: the changes pending then keep every maker the log knows of.
void tst_SqliteBusinessService::databaseOfTheFirstLayoutUpgrades()
{
#ifdef TAVREL_PG_CONTRACT
    QSKIP("files of the embedded database");
#endif
    ServiceFixture f;
    // The database starts out current, with 24 demo records of each kind, and is then taken back
    // step by step to the first layout.
    QVERIFY(f.open(24));
    for (int user : {Maker, Checker, SecondChecker})
        QVERIFY(f.setGrant(user, 101, AllRights));
    // The order matters: SQLite refuses to drop a column that an index or trigger still uses, so
    // triggers and indexes go first. The triggers that forbid changes to the log go as well. The
    // version number is set back last, and it is what tells the next open to upgrade.
    for (const char *sql : {"DROP TRIGGER tavrel_maker_added",
                            "DROP TRIGGER tavrel_maker_changed",
                            "DROP TRIGGER tavrel_makers_gone",
                            "DROP TRIGGER tavrel_version",
                            "DROP TRIGGER wbjysj_maker_added",
                            "DROP TRIGGER wbjysj_maker_changed",
                            "DROP TRIGGER wbjysj_makers_gone",
                            "DROP TRIGGER wbjysj_version",
                            "DROP TABLE pending_makers",
                            "DROP INDEX tavrel_list",
                            "DROP INDEX wbjysj_list",
                            "ALTER TABLE tavrel DROP COLUMN l_version",
                            "ALTER TABLE wbjysj DROP COLUMN l_version",
                            "DROP TABLE import_rows",
                            "DROP TABLE import_mappings",
                            "DROP TABLE fund_maps",
                            "ALTER TABLE oper_log DROP COLUMN vc_reason",
                            "ALTER TABLE oper_log DROP COLUMN vc_values",
                            "DROP TRIGGER oper_log_no_update",
                            "DROP TRIGGER oper_log_no_delete",
                            "ALTER TABLE oper_log DROP COLUMN vc_hash",
                            "ALTER TABLE users DROP COLUMN l_active",
                            "UPDATE meta SET vc_value = '1' WHERE vc_key = 'schema_version'"})
        QVERIFY2(f.exec(sql), sql);
    // A modification by the maker, edited again by the checker, as the first layout kept it:
    // the latest maker on the record, the earlier one in the log only.
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000", 2, "1002");
    // The eighth value, 1500000000, is the pending virtual NAV 1.5, which the verification at the
    // end has to bring into force. The '1004' stored here does not make that user a maker of the
    // change, as the same user verifies it below.
    QVERIFY(f.exec("INSERT INTO tavrel_pending SELECT l_id, l_xgbz, l_ztbh, d_hqrq, l_zqnm, "
                   "vc_zqdm, vc_zqjc, 1500000000, en_feye, '1004', d_modify FROM tavrel "
                   "WHERE l_id = ?1",
                   {QString::number(id)}));
    // The makers have to be worked out from this sequence. The edit by 1004 lies between two undos
    // and is over; after the last undo come the edits by 1001 and 1002, who are therefore the
    // makers of the change now pending. Starting from the first undo would wrongly bar 1004.
    QVERIFY(f.exec("INSERT INTO oper_log (vc_kind, l_record, vc_action, vc_user, d_time) VALUES "
                   "('tavrel', ?1, 'undo', '1001', '2026-12-20T09:00:00'), "
                   "('tavrel', ?1, 'edit-pending', '1004', '2026-12-20T09:30:00'), "
                   "('tavrel', ?1, 'undo', '1001', '2026-12-20T10:00:00'), "
                   "('tavrel', ?1, 'edit-pending', '1001', '2026-12-21T09:00:00'), "
                   "('tavrel', ?1, 'edit-pending', '1002', '2026-12-21T09:05:00')",
                   {QString::number(id)}));
    const QString records = f.scalar("SELECT count(*) FROM tavrel");
    f.service.close();

    QVERIFY(f.open());
    QVERIFY(!f.service.createdOnOpen());
    QCOMPARE(f.scalar("SELECT vc_value FROM meta WHERE vc_key = 'schema_version'"),
             QString::number(SchemaVersion));
    // Every user of an earlier layout stays able to log in.
    QCOMPARE(f.scalar("SELECT count(*) FROM users WHERE l_active <> 1"), "0");
    // A plain call shows that the users table still works with its new column.
    QCOMPARE(f.call(Maker, "Get_DatabaseDate").rc, 0);
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel"), records);
    QCOMPARE(f.scalar("SELECT count(*) FROM sqlite_schema WHERE name = 'tavrel_list'"), "1");
    QCOMPARE(f.scalar("SELECT group_concat(name) FROM pragma_table_info('oper_log') "
                      "WHERE name IN ('vc_reason', 'vc_values')"),
             "vc_reason,vc_values");
#ifndef TAVREL_PG_CONTRACT
    // The entries written before the chain existed are its first links.
    {
        QString error;
        // Walks the log directly on the fixture's database connection, without going through the
        // service.
        const Result<LogChain::Report> walked = LogChain::verifySqlite(f.raw);
        QVERIFY_RESULT(walked);
        QVERIFY(walked.value().intact);
        // The five entries inserted above: the demo data has logged nothing of its own, and the
        // upgrade adds no entry.
        QCOMPARE(walked.value().entries, 5);
        // The statement must fail, which shows that the upgrade has put back the trigger that
        // protects the log.
        QVERIFY(!f.exec("DELETE FROM oper_log WHERE l_id = 1"));
    }
#endif
    // Records from before there were versions start at 1; the verification below has to raise the
    // number.
    QCOMPARE(listed(f, id).value("l_version"), "1");
    for (int user : {Maker, Checker}) {
        const Answer a = f.call(user, "Tavrel_Verify", verifyParams(id, 1));
        QVERIFY(a.rc < 0);
        QVERIFY2(a.message.contains("不能复核自己"), qPrintable(a.message));
    }
    // 1004's edit was undone before this change began.
    QCOMPARE(f.call(SecondChecker, "Tavrel_Verify", verifyParams(id, 1)).rc, 0);
    // The pending value 1.5 has replaced the 1.0 of the record, so the change survived the upgrade
    // together with its makers.
    const Row r = listed(f, id);
    QCOMPARE(r.value("en_xnjz"), "1.500000000");
    QVERIFY(r.value("l_version").toInt() > 1);
    // The demo's changes pending at the upgrade keep their makers.
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel WHERE l_xgbz <> 0 AND vc_maker IS NOT NULL "
                      "AND NOT EXISTS (SELECT 1 FROM pending_makers m WHERE m.vc_kind = 'tavrel' "
                      "AND m.l_id = tavrel.l_id AND m.vc_user = tavrel.vc_maker)"),
             "0");
}

void tst_SqliteBusinessService::openRefuses_data()
{
    // Two contents are markers and not file contents: "-" leaves the file out and "other" makes a
    // real SQLite database with a foreign table.
    QTest::addColumn<QByteArray>("content"); // written to the file first; "-" no file
    QTest::addColumn<bool>("create");
    QTest::newRow("not a database") << QByteArray("plain text, not a database file") << true;
    QTest::newRow("missing file, no creating") << QByteArray("-") << false;
    QTest::newRow("another program's database") << QByteArray("other") << true;
}

void tst_SqliteBusinessService::openRefuses()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
#ifdef TAVREL_PG_CONTRACT
    QSKIP("files of the embedded database");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.db"));
    if (content == "other") {
        sqlite3 *db = nullptr;
        // This file is a valid database, so opening it succeeds at SQLite's level. The service has
        // to look at the tables to see that it is not its own, and may not add its schema even
        // though creating is allowed.
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE invoices (id INTEGER)", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Closed before the service opens the path, so that a lock of this connection cannot be
        // the cause of the refusal.
        sqlite3_close(db);
    } else if (content != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    SqliteBusinessService service;
    SqliteOpenOptions options;
    options.createIfMissing = create;
    QString error;
    const Result<void> opened = service.open(path, options);
    QVERIFY(!opened);
    QVERIFY(!opened.error().isEmpty());
    QVERIFY(!service.isOpen());
    QVariant result;
    QString message;
    // A service that failed to open can still be called: it answers with a negative code and a
    // message instead of touching a database it does not have.
    QVERIFY(service.Call(QStringLiteral("Tavrel_list"), {}, result, message) < 0);
    QVERIFY(!message.isEmpty());
}

void tst_SqliteBusinessService::refusedCalls_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    // A part of the message, chosen so that the refusal is known to come from the intended rule
    // and not from an earlier one.
    QTest::addColumn<QString>("expected");
    const QString item = QStringLiteral("Tavrel_Item");
    QTest::newRow("unknown method") << Maker << "Tavrel_lst" << QString() << "未知的业务方法";
    QTest::newRow("not well formed") << Maker << item << "<Params><l_id>1</Params>"
                                     << "参数格式错误";
    QTest::newRow("DOCTYPE") << Maker << item
                             << "<!DOCTYPE p [<!ENTITY x \"1\">]><Params><l_id>&x;</l_id></Params>"
                             << "参数格式错误";
    // The two names differ in case only and still count as the same name, so neither of the values
    // wins.
    QTest::newRow("a name twice") << Maker << "Get_SysParam"
                                  << "<Param FundID=\"0\" fundid=\"1\" Param=\"QYGMSF\"/>"
                                  << "重复";
    QTest::newRow("element inside a value") << Maker << item << "<Params><l_id><a/></l_id></Params>"
                                            << "l_id";
    // The record asked for is an ordinary number; what fails is the user number 777, which the
    // users table does not have.
    QTest::newRow("unknown user") << 777 << item << idParams(1) << "不是本系统的用户";
    QTest::newRow("no record number") << Maker << item << "<Params/>"
                                      << "l_id";
    // The text begins with a valid number. It is refused as a whole and by field name, so nothing
    // after the 1 is dropped silently or passed on.
    QTest::newRow("record number no integer")
        << Maker << item << "<Params><l_id>1 OR 1=1</l_id></Params>"
        << "l_id";
    QTest::newRow("no such record") << Maker << item << idParams(99999) << "不存在";
}

void tst_SqliteBusinessService::refusedCalls()
{
    QFETCH(int, user);
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(QString, expected);
    ServiceFixture f;
    QVERIFY(f.open(24));
    const Answer a = f.call(user, method, params);
    QVERIFY(a.rc < 0);
    QVERIFY2(a.message.contains(expected), qPrintable(a.message));
    // A refused call leaves the result unset, so a caller cannot mistake old or partial content
    // for an answer.
    QVERIFY(!a.result.isValid());
}

void tst_SqliteBusinessService::listFilters_data()
{
    QTest::addColumn<QString>("funds");
    QTest::addColumn<Params>("filter");
    QTest::addColumn<QStringList>("expected"); // record names, in list order; "!text" a refusal
    // The typed parameters let the braces below become Params and string lists; streamed directly
    // into a row, they would have no type.
    auto row
        = [](const char *name, const QString &funds, const Params &filter,
             const QStringList &expected) { QTest::newRow(name) << funds << filter << expected; };
    // Account set 104 is asked for along with the others although the maker does not see it, so
    // rows using this list also show that its record is left out and does not cause a refusal.
    const QString all = QStringLiteral("101,102,203,104");
    using S = QStringList;
    // The order is part of the expectation: account sets first, dates within them. Record d has
    // the earliest date, 2026-12-19, and still comes last because it lies in 203.
    row("every account set the user sees", all, {}, S{"a", "b", "c", "d"});
    row("one account set", QStringLiteral("102"), {}, S{"c"});
    // An empty choice of account sets means none, not all of them.
    row("none chosen", QString(), {}, S{});
    // Both ends of the range count: with the same day at either end the records of that day are
    // found.
    row("date range", all, {{"begindate", "2026-12-21"}, {"enddate", "2026-12-21"}}, S{"b", "c"});
    row("from a date", all, {{"begindate", "2026-12-20"}}, S{"a", "b", "c"});
    row("all states", all, {{"l_qrzt", "0"}}, S{"a", "b", "c", "d"});
    // As a filter l_qrzt has one more value than as a field, 0 for all states; 1 and 2 pick the
    // unconfirmed and the confirmed records.
    row("unconfirmed", all, {{"l_qrzt", "1"}}, S{"a", "b", "c"});
    row("confirmed", all, {{"l_qrzt", "2"}}, S{"d"});
    row("fund account", all, {{"cbbwb", "VC_WBJJZH"}, {"edtwb", "WB2"}}, S{"b"});
    row("field name in lower case", all, {{"cbbwb", "vc_wbjjzh"}, {"edtwb", "WB2"}}, S{"b"});
    row("quotes in the text", all, {{"cbbwb", "VC_WBKHMC"}, {"edtwb", "\"联合\""}}, S{"b"});
    // Taken as a wildcard, % would find all four records. Only the customer name of b holds the
    // character itself; the next row does the same for the underscore in OF_200.
    row("percent is no wildcard", all, {{"cbbwb", "VC_WBKHMC"}, {"edtwb", "%"}}, S{"b"});
    row("underscore is no wildcard", all, {{"cbbwb", "VC_WBJJDM"}, {"edtwb", "_"}}, S{"b"});
    row("quote and percent", all, {{"cbbwb", "VC_WBKHMC"}, {"edtwb", "\" 50%"}}, S{"b"});
    row("apostrophe", all, {{"cbbwb", "VC_WBJJMC"}, {"edtwb", "O'Neil"}}, S{"c"});
    row("fund name", all, {{"cbbwb", "VC_WBJJMC"}, {"edtwb", "基金"}}, S{"a", "b", "c", "d"});
    row("blank text filters nothing", all, {{"cbbwb", "VC_WBJJMC"}, {"edtwb", "  "}},
        S{"a", "b", "c", "d"});
    // The text may stand anywhere in the code, but as a whole: 160002, the security of b, has just
    // three zeros in a row and does not match.
    row("security code", all, {{"cbbzq", "VC_ZQDM"}, {"edtzq", "0000"}}, S{"c"});
    row("security name", all, {{"cbbzq", "VC_ZQJC"}, {"edtzq", "诚信"}}, S{"b"});
    // Both conditions must hold. WB alone fits all four records, and the security text then leaves
    // the two with security 1.
    row("both pairs", all,
        {{"cbbwb", "VC_WBJJZH"}, {"edtwb", "WB"}, {"cbbzq", "VC_ZQDM"}, {"edtzq", "5100"}},
        S{"a", "d"});
    // Two numbers here are no users: -999 switches the filter off, and -99 stands for records
    // without a maker. The latter can be combined with real users, as two rows further down.
    row("no maker filter", all, {{"VC_MAKER", "-999"}}, S{"a", "b", "c", "d"});
    row("one maker", all, {{"VC_MAKER", "1002"}}, S{"b"});
    row("no maker", all, {{"VC_MAKER", "-99"}}, S{"c"});
    row("a maker or none", all, {{"VC_MAKER", "1002,-99"}}, S{"b", "c"});
    // Field names cannot be bound like values, so the service accepts a fixed set. The rows after
    // it show that each pair has its own set and that other text in this place is refused.
    row("field outside the six", all, {{"cbbwb", "VC_NAME"}, {"edtwb", "x"}},
        S{"!不是可查询的字段"});
    row("security field in the fund pair", all, {{"cbbwb", "VC_ZQDM"}, {"edtwb", "1"}},
        S{"!不是可查询的字段"});
    row("SQL as a field name", all, {{"cbbzq", "VC_ZQDM) OR 1=1 --"}, {"edtzq", "1"}},
        S{"!不是可查询的字段"});
    // A search text without a field is refused, where leaving the condition out would show more
    // records than were asked for.
    row("text without a field", all, {{"edtzq", "1"}}, S{"!未指定查询字段"});
    row("no real day", all, {{"begindate", "2026-02-30"}}, S{"!不是日期"});
    row("unknown state", all, {{"l_qrzt", "4"}}, S{"!l_qrzt"});
    row("account sets no numbers", QStringLiteral("101,x"), {}, S{"!FundID"});
    row("makers no numbers", all, {{"VC_MAKER", "1001;x"}}, S{"!VC_MAKER"});
}

void tst_SqliteBusinessService::listFilters()
{
    QFETCH(QString, funds);
    QFETCH(Params, filter);
    QFETCH(QStringList, expected);
    ServiceFixture f;
    QVERIFY(f.open());
    for (int set : {101, 102, 203})
        QVERIFY(f.setGrant(Maker, set, AllRights));
    // The other grants are given after opening, so this one is set explicitly as well and does not
    // depend on what the demo data granted.
    QVERIFY(f.setGrant(Maker, 104, -1)); // the maker does not see 104

    QHash<QString, QString> names; // record number -> name in the table above
    // The four texts are, in order, the fund account, the customer name, the fund code and the
    // fund name, which is where the rows above look for them.
    names.insert(QString::number(f.addTavrel(101, "2026-12-20", 1, "1000000000", 0, "1001",
                                             {"WB100", "客户甲", "OF100", "基金甲"})),
                 "a");
    names.insert(
        QString::number(f.addTavrel(101, "2026-12-21", 2, "1000000000", 0, "1002",
                                    {"WB200", "A&B \"联合\" 50%专户", "OF_200", "基金乙"})),
        "b");
    // The maker is given as the word NULL and ends up as no maker at all, which is what the filter
    // value -99 finds.
    names.insert(QString::number(f.addTavrel(102, "2026-12-21", 3, "1000000000", 0, "NULL",
                                             {"WB300", "客户丙", "OF300", "O'Neil 基金丙"})),
                 "c");
    const int d = f.addTavrel(203, "2026-12-19", 1, "1000000000", 0, "1001",
                              {"WB400", "客户丁", "OF400", "基金丁"});
    names.insert(QString::number(d), "d");
    QVERIFY(f.exec("UPDATE tavrel SET l_qrzt = 2 WHERE l_id = ?1", {QString::number(d)}));
    // This record is not entered in the names, so if it were listed it would show up in the
    // comparison under its bare number.
    QVERIFY(f.addTavrel(104, "2026-12-21", 1, "1000000000") > 0);
    QCOMPARE(names.size(), 4);

    const Answer a = f.call(Maker, QStringLiteral("Tavrel_list"), listParams(funds, filter));
    // An expectation that starts with an exclamation mark is a part of a refusal message; the rest
    // of the function is for lists.
    if (!expected.isEmpty() && expected.first().startsWith(u'!')) {
        QVERIFY(a.rc < 0);
        QVERIFY2(a.message.contains(expected.first().mid(1)), qPrintable(a.message));
        return;
    }
    QCOMPARE(a.rc, 0);
    QVERIFY(a.wellFormed);
    QStringList got;
    // A number without a name is kept as it is, so an unexpected record appears in the failure
    // text instead of vanishing.
    for (const QString &id : ids(a))
        got.append(names.value(id, id));
    QCOMPARE(got, expected);
}

void tst_SqliteBusinessService::listRowCarriesEveryField()
{
    ServiceFixture f;
    QVERIFY(f.open());
    // The list's own fields: without the plausibility checks the demo switches on.
    QVERIFY(f.exec("DELETE FROM sys_params WHERE vc_csdm BETWEEN 'JCSZ_' AND 'JCSZ_~'"));
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    // The stored 1234567891 uses all nine decimals and has to be listed as 1.234567891. The texts
    // hold a tab, a line break, quotes and markup characters to test the escaping.
    const int id = f.addTavrel(101, "2026-12-21", 2, "1234567891", 0, "1001",
                               {"WB\t1", "A&B \"联合\" <专户>", "OF1", "基金\n甲"});
    const Answer a = f.call(Maker, QStringLiteral("Tavrel_list"),
                            listParams(QStringLiteral("101"), {{"Verify", "1"}}));
    QCOMPARE(a.rows.size(), 1);
    const Row r = a.rows.first();
    const Row expected{
        {"l_id", QString::number(id)},
        {"l_ztbh", "101"},
        {"vc_name", "稳健增长一号"},
        {"d_hqrq", "2026-12-21T00:00:00"},
        {"l_zqnm", "2"},
        {"vc_zqdm", "160002"},
        {"vc_zqjc", "诚信成长"},
        {"en_xnjz", "1.234567891"},
        {"l_qrzt", "1"},
        {"vc_wbjjzh", "WB\t1"},
        {"vc_wbkhmc", "A&B \"联合\" <专户>"},
        {"vc_wbjjdm", "OF1"},
        {"vc_wbjjmc", "基金\n甲"},
        {"en_feye", "1.00000000"},
        {"d_modify", "2026-12-21T09:00:00"},
        {"vc_maker", "1001"},
        {"vc_maker0", "1001"},
        {"l_xgbz", "0"},
        {"l_version", "1"},
    };
    // The whole row is compared, so a field too many fails as well as one missing. Fields without
    // a value, such as the confirming user of an unconfirmed record, are absent and not empty.
    QCOMPARE(r, expected);
    // Control characters travel as character references, never raw inside a value.
    QVERIFY(a.result.toString().contains(QLatin1String("WB&#x9;1")));
    // Written raw, the tab and the line break would each be read back as a blank, because XML
    // normalises white space in attribute values.
    QVERIFY(a.result.toString().contains(QStringLiteral("基金&#xA;甲")));
}

// The service writes a list's answer into the memory of its last one once the caller has let
// that go: an answer still held keeps its bytes whatever is answered after it.
void tst_SqliteBusinessService::answersHeldAreNeverWrittenOver()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    for (int i = 0; i < 200; ++i)
        QVERIFY(f.addTavrel(101, "2026-12-21", 2, "1", 0, "1001", {"WB", "客户", "OF1", "基金"}));
    // Hands back the bytes of the answer without converting them, since the test is about the
    // memory behind them.
    const auto list = [&](const QString &securityText) {
        return f
            .call(Maker, QStringLiteral("Tavrel_list"),
                  listParams(QStringLiteral("101"), {{"edtzq", securityText}}))
            .result.toByteArray();
    };
    const auto rows = [](const QByteArray &answer) { return answer.count("<z:row"); };

    const QByteArray whole = list({});
    // Copies the bytes. A plain assignment would share the buffer with `whole`, and an overwritten
    // answer would then still equal its supposed copy.
    const QByteArray wholeCopy(whole.constData(), whole.size());
    QVERIFY(rows(whole) >= 200);
    QByteArray held = list({});
    const QByteArray heldCopy(held.constData(), held.size());
    // Answers of the same list, of a shorter one and of the whole list again, with one, then
    // both earlier answers held, then one of them let go.
    for (const QString &text : {QString(), QStringLiteral("no such code"), QString()}) {
        const QByteArray next = list(text);
        QCOMPARE(rows(next), text.isEmpty() ? rows(whole) : 0);
        // Equal content would not prove enough: the answer must also lie elsewhere in memory for
        // as long as the earlier one is held.
        QVERIFY(next.constData() != whole.constData());
        QCOMPARE(whole, wholeCopy);
        if (!held.isNull()) {
            QVERIFY(next.constData() != held.constData());
            QCOMPARE(held, heldCopy);
        }
        // From the second round on only `whole` is held, so the memory of answers let go may be
        // used again while this one must still keep its bytes.
        held = QByteArray();
    }
    QCOMPARE(list({}), wholeCopy);
}

// A large list's answer is written on a second thread while the statement steps on: it is the
// same document, byte for byte, as when one thread does both (the first answer of a list, whose
// size is not known yet).
void tst_SqliteBusinessService::largeListsReadTheSameOnTwoThreads()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    QVERIFY(f.setGrant(Maker, 102, AllRights));
    // One transaction around the inserts, since several thousand single commits would make the
    // test slow.
    QVERIFY(f.exec("BEGIN"));
    // Rows in batches and a part batch, with Null cells, texts to escape and Chinese texts.
    for (int i = 0; i < 3001; ++i) {
        const QString n = QString::number(i);
        // The remainders spread the cases: each third record goes to 102, dates run over 28 days,
        // the security over 1 to 3 and the modification state over 0 to 3. The number i in the
        // texts makes a row out of place or written twice visible.
        QVERIFY(f.addTavrel(i % 3 ? 101 : 102,
                            QStringLiteral("2026-12-%1").arg(1 + i % 28, 2, 10, QChar(u'0')),
                            1 + i % 3, QString::number(1000000000 + i), i % 4, u"1001"_qs,
                            {"WB<" + n + ">", "客户&" + n, "OF\t" + n, "基金\"" + n + "\""})
                > 0);
    }
    // Null cells are left out of a row, so rows differ in the number of their fields as well as in
    // length.
    QVERIFY(f.exec("UPDATE tavrel SET vc_wbjjdm = NULL, en_feye = NULL WHERE l_id % 5 = 0"));
    QVERIFY(f.exec("COMMIT"));
    const auto list = [&] {
        return f.call(Maker, QStringLiteral("Tavrel_list"), listParams(QStringLiteral("101,102")))
            .result.toByteArray();
    };
    const QByteArray first = list();
    // The size in bytes is tested first, because a list that stayed small would pass the
    // comparison below without ever having used a second thread.
    QVERIFY2(first.size() > 1 << 20, "the list must be large enough for a second thread");
    QCOMPARE(first.count("<z:row"), 3001);
    // One spot check of the escaping, taken from the record with i = 7; the comparisons below
    // would not notice a mistake made the same way each time.
    QVERIFY(first.contains("vc_wbjjzh=\"WB&lt;7&gt;\""));
    // By now the size of the list is known from the first answer. Several repeats give a
    // difference in the timing of the two threads more chances to show.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(list(), first);
}

// Texts stored by other programs (a vertical tab pasted into a name, bytes that are no UTF-8)
// never make an answer the module refuses: such characters arrive as U+FFFD, the rest as stored.
void tst_SqliteBusinessService::storedTextsXmlCannotHoldStillLoad()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    // Each text holds one character that XML 1.0 does not allow: a vertical tab, U+0001 and
    // U+FFFE. The fourth is replaced below for the embedded database.
    const int id = f.addTavrel(101, "2026-12-21", 2, "1", 0, "1001",
                               {u"WB\v1"_qs, u"客户\x01甲"_qs, u"O\uFFFEF1"_qs, u"基金甲"_qs});
#ifndef TAVREL_PG_CONTRACT
    // Bytes that are no UTF-8, which only the embedded database keeps.
    QVERIFY(f.exec("UPDATE tavrel SET vc_wbjjmc = CAST(x'e59fba' || x'ff' || x'e98791' AS TEXT) "
                   "WHERE l_id = ?1",
                   {QString::number(id)}));
    // The byte 0xFF occurs in no UTF-8 text. It alone turns into U+FFFD, and the characters on
    // both sides of it come through.
    const QString lastText = u"基\uFFFD金"_qs;
#else
    const QString lastText = u"基金甲"_qs;
#endif
    const Answer a = f.call(Maker, QStringLiteral("Tavrel_list"),
                            listParams(QStringLiteral("101"), {{"Verify", "1"}}));
    QVERIFY2(a.rc >= 0, qPrintable(a.message));
    TRecordsetPtr rs;
    QString error;
    // Reads the answer with the module's own reader and not just the fixture's, because that is
    // the reader which would refuse the document.
    QVERIFY2(XmlToRecordSet(a.result.toString(), rs, error), qPrintable(error));
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->value(QStringLiteral("vc_wbjjzh")).toString(), u"WB\uFFFD1"_qs);
    QCOMPARE(rs->value(QStringLiteral("vc_wbkhmc")).toString(), u"客户\uFFFD甲"_qs);
    QCOMPARE(rs->value(QStringLiteral("vc_wbjjdm")).toString(), u"O\uFFFDF1"_qs);
    QCOMPARE(rs->value(QStringLiteral("vc_wbjjmc")).toString(), lastText);
}

namespace {

// The service's log as a test sees it: the messages of its category since install().
struct ServiceLogCapture
{
    // Static, because a Qt message handler is a plain function without an object. One capture can
    // therefore exist at a time, and the constructor has to empty the list that an earlier one
    // left.
    static inline QStringList messages;
    static inline QtMessageHandler previous = nullptr;
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // The category alone decides: the service's messages are collected and not printed, while
        // the rest go on to the handler that was there before, so Qt Test still sees them.
        if (context.category && qstrcmp(context.category, "tavrel.service") == 0)
            messages.append(text);
        else if (previous)
            previous(type, context, text);
    }
    ServiceLogCapture()
    {
        messages.clear();
        previous = qInstallMessageHandler(handle);
    }
    // Puts the earlier handler back when the test function ends, also when a failed check leaves
    // it early.
    ~ServiceLogCapture() { qInstallMessageHandler(previous); }
};

} // namespace

void tst_SqliteBusinessService::storedDateNoDateTravelsAsNull_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty change time") << "d_modify"
                                       << "";
    QTest::newRow("30 February") << "d_modify"
                                 << "2026-02-30T10:00:00";
    QTest::newRow("hour 25") << "d_check"
                             << "2026-12-21T25:00:00";
    QTest::newRow("a word") << "d_qrsj"
                            << "yesterday";
    QTest::newRow("markup") << "d_modify"
                            << "<2026-12-21>&\"";
    // The quote date is a field the list also orders and filters by, unlike the times above, and
    // it is still expected to travel as Null.
    QTest::newRow("month 13 of the quote date") << "d_hqrq"
                                                << "2026-13-01";
}

void tst_SqliteBusinessService::storedDateNoDateTravelsAsNull()
{
    QFETCH(QString, field);
    QFETCH(QString, stored);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    const int bad = f.addTavrel(101, "2026-12-20", 2, "1000000000");
    const int good = f.addTavrel(101, "2026-12-21", 3, "2000000000");
    // A column name cannot be bound as a parameter, so it is put into the statement; it comes from
    // the table above. The stored text is bound and may hold quotes and markup.
    const QByteArray sql = "UPDATE tavrel SET " + field.toLatin1() + " = ?1 WHERE l_id = ?2";
    QVERIFY(f.exec(sql.constData(), {stored, QString::number(bad)}));

    // Installed after the set-up, so that it counts just the messages caused by reading.
    const ServiceLogCapture log;
    // The second reading is there for the log: the same bad date must not be reported again.
    for (int reload = 0; reload < 2; ++reload) {
        const Answer a = f.call(Maker, QStringLiteral("Tavrel_list"), listParams("101"));
        QVERIFY2(a.rc >= 0, qPrintable(a.message));
        // The list reads whole, through the module's own reader, with the bad date as Null.
        TRecordsetPtr rs;
        QString error;
        QVERIFY2(XmlToRecordSet(a.result.toString(), rs, error), qPrintable(error));
        QCOMPARE(rs->recordCount(), 2);
        QHash<QString, Row> byId;
        for (const Row &r : a.rows)
            byId.insert(r.value("l_id"), r);
        QCOMPARE(byId.size(), 2);
        // The default text tells an absent field from one that is present and empty, since the two
        // would look alike through value() alone.
        QCOMPARE(byId[QString::number(bad)].value(field, QStringLiteral("<null>")), "<null>");
        // One bad date costs only its own field: the value of the same record, and both dates of
        // its neighbour below, stay as stored.
        QCOMPARE(byId[QString::number(bad)].value("en_xnjz"), "1.000000000");
        QCOMPARE(byId[QString::number(good)].value("d_modify"), "2026-12-21T09:00:00");
        QCOMPARE(byId[QString::number(good)].value("d_hqrq"), "2026-12-21T00:00:00");
    }
    // The record opens too.
    const Answer item = f.call(Maker, QStringLiteral("Tavrel_Item"), idParams(bad));
    QVERIFY2(item.rc >= 0, qPrintable(item.message));
    QCOMPARE(item.rows.size(), 1);
    QCOMPARE(item.rows[0].value(field, QStringLiteral("<null>")), "<null>");
    // Told once to the service's log, with the field, however often it is read.
    QCOMPARE(log.messages.size(), 1);
    QVERIFY2(log.messages[0].contains(field), qPrintable(log.messages[0]));
}

void tst_SqliteBusinessService::largeNegativeAmountsReadBack()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    const int trade = f.addTrade(101, "2026-12-21", 2);
    // Amounts no dialog gives, stored by another program: a list still reads them exactly.
    QVERIFY(f.exec("UPDATE wbjysj SET en_je = -200000000000000, l_sl = -9000000000000000000, "
                   "en_feye = -1 WHERE l_id = ?1",
                   {QString::number(trade)}));
    const Answer a = f.call(Maker, QStringLiteral("Wbjysj_list"), listParams("101"));
    QVERIFY2(a.rc >= 0, qPrintable(a.message));
    QCOMPARE(a.rows.size(), 1);
    // The amount is stored with eight decimals and the shares with four: -200000000000000 is two
    // million and -9000000000000000000 is nine hundred million million, close to the lower end of
    // a 64-bit integer.
    QCOMPARE(a.rows[0].value("en_je"), "-2000000.00000000");
    QCOMPARE(a.rows[0].value("l_sl"), "-900000000000000.0000");
    // Here the whole part is zero, so the sign is lost if whole part and decimals are printed
    // separately and the sign is taken from the first.
    QCOMPARE(a.rows[0].value("en_feye"), "-0.0001");
}

void tst_SqliteBusinessService::lifeCycleWithoutVerification()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    // The two users have separate rights here: the maker may edit and delete but not confirm, the
    // checker may confirm only.
    QVERIFY(f.setGrant(Maker, 101, AccountSetRight::Edit | AccountSetRight::Delete));
    QVERIFY(f.setGrant(Checker, 101, AccountSetRight::Confirm));
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000", 0, "1004");

    // An edit acts at once, on the record itself.
    Answer a = f.call(Maker, QStringLiteral("Tavrel_Edit"),
                      tavrelEdit(id, 101, 2, "2026-12-20", "1.5", "1234.5"));
    QCOMPARE(a.rc, 0);
    Row r = listed(f, id);
    QCOMPARE(r.value("l_zqnm"), "2");
    // The edit sends the number of the security and nothing more; code and short name are looked
    // up by the service and stored with the record.
    QCOMPARE(r.value("vc_zqdm"), "160002");
    QCOMPARE(r.value("d_hqrq"), "2026-12-20T00:00:00");
    QCOMPARE(r.value("en_xnjz"), "1.500000000");
    QCOMPARE(r.value("en_feye"), "1234.50000000");
    QCOMPARE(r.value("l_xgbz"), "0");
    // The record was made by 1004. With no verification the editing user takes that place at once,
    // in both maker fields.
    QCOMPARE(r.value("vc_maker"), "1001");
    QCOMPARE(r.value("vc_maker0"), "1001");
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel_pending"), "0");

    // Confirming with "take over" replaces a price already there and records who confirmed.
    QVERIFY(f.exec("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) "
                   "VALUES (101, 2, '2026-12-20', 999)"));
    a = f.call(Checker, QStringLiteral("Tavrel_fgqr"),
               paramsDoc({{"vc_id", QString::number(id)}, {"l_id", QString::number(id)}}));
    QCOMPARE(a.rc, 0);
    // The price 999 was there before. It is replaced by 1.5 in its stored form, together with the
    // record it came from and the confirming user.
    QCOMPARE(f.scalar("SELECT en_spj || '/' || l_tavrel || '/' || vc_user FROM valuation_prices "
                      "WHERE l_ztbh = 101 AND l_zqnm = 2 AND d_hqrq = '2026-12-20'"),
             QStringLiteral("1500000000/%1/1002").arg(id));
    r = listed(f, id);
    QCOMPARE(r.value("l_qrzt"), "2");
    QCOMPARE(r.value("vc_qrr"), "1002");
    QVERIFY(r.contains("d_qrsj"));

    // Confirming with "discard" keeps the prices; a discarded record may still be deleted.
    const int other = f.addTavrel(101, "2026-12-19", 1, "1000000000");
    // The other way to confirm: the record ends as discarded, state 3, and the missing price below
    // shows that nothing was taken over.
    QCOMPARE(f.call(Checker, QStringLiteral("Tavrel_qyqr"), idParams(other)).rc, 0);
    QCOMPARE(listed(f, other).value("l_qrzt"), "3");
    QCOMPARE(f.scalar("SELECT count(*) FROM valuation_prices WHERE d_hqrq = '2026-12-19'"), "0");
    QCOMPARE(f.call(Maker, QStringLiteral("Tavrel_Del"), idParams(other)).rc, 0);
    QVERIFY(listed(f, other).isEmpty());
    // One entry for each step, in the order of the calls and with the user who made it.
    QCOMPARE(f.scalar("SELECT group_concat(vc_action || ':' || vc_user) FROM oper_log"),
             "edit:1001,confirm:1002,discard:1002,delete:1001");
}

void tst_SqliteBusinessService::lifeCycleWithVerification()
{
    ServiceFixture f;
    QVERIFY(f.open());
    // The maker lacks the verify right, and the switch is not touched, because the demo data has
    // verification on.
    QVERIFY(f.setGrant(Maker, 101,
                       AccountSetRight::Edit | AccountSetRight::Delete | AccountSetRight::Confirm));
    QVERIFY(f.setGrant(Checker, 101, AllRights));

    // A modification waits apart from the version in force.
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(id, 101, 1, "2026-12-21", "1.25")).rc, 0);
    // A second edit replaces the pending value and does not add another version.
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(id, 101, 1, "2026-12-21", "1.3")).rc, 0);
    Row r = listed(f, id);
    // The list goes on showing the value in force, 1.0, but already marks the pending modification
    // and names its maker.
    QCOMPARE(r.value("en_xnjz"), "1.000000000");
    QCOMPARE(r.value("l_xgbz"), "2");
    QCOMPARE(r.value("vc_maker"), "1001");
    Answer item
        = f.call(Checker, "Tavrel_Item",
                 paramsDoc({{"l_id", QString::number(id)}, {"Verify", "1"}, {"Action", "View"}}));
    // With Verify 1 the pending version comes first and the one in force second; with Verify 0,
    // further down, one row is left.
    QCOMPARE(item.column("l_xgbz"), (QStringList{"2", "0"}));
    QCOMPARE(item.column("en_xnjz"), (QStringList{"1.300000000", "1.000000000"}));
    QCOMPARE(item.column("d_modify").last(), "2026-12-21T09:00:00");
    item = f.call(Checker, "Tavrel_Item",
                  paramsDoc({{"l_id", QString::number(id)}, {"Verify", "0"}}));
    QCOMPARE(item.rows.size(), 1);

    // The checker's verification takes the pending value into force and into the prices.
    QCOMPARE(f.call(Checker, "Tavrel_Verify", verifyParams(id, 1)).rc, 0);
    // Verifying does two things in one call: the pending value comes into force and the record is
    // confirmed, so the same user appears as verifier and as confirmer.
    r = listed(f, id);
    QCOMPARE(r.value("en_xnjz"), "1.300000000");
    QCOMPARE(r.value("l_xgbz"), "0");
    QCOMPARE(r.value("l_qrzt"), "2");
    QCOMPARE(r.value("vc_fhr"), "1002");
    QCOMPARE(r.value("vc_qrr"), "1002");
    QCOMPARE(r.value("vc_maker0"), "1001");
    QVERIFY(r.contains("d_check"));
    QCOMPARE(f.scalar("SELECT en_spj FROM valuation_prices WHERE l_ztbh = 101 AND l_zqnm = 1"),
             "1300000000");
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel_pending"), "0");

    // Verified with "discard": the change is in force, the record discarded, no price.
    const int discarded = f.addTavrel(101, "2026-12-18", 2, "1000000000");
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(discarded, 101, 2, "2026-12-18", "2")).rc, 0);
    // The choice 0 still puts the edited value 2 into force. It concerns the price only, and it
    // ends the record as discarded, state 3.
    QCOMPARE(f.call(Checker, "Tavrel_Verify", verifyParams(discarded, 0)).rc, 0);
    r = listed(f, discarded);
    QCOMPARE(r.value("en_xnjz"), "2.000000000");
    QCOMPARE(r.value("l_qrzt"), "3");
    QCOMPARE(f.scalar("SELECT count(*) FROM valuation_prices WHERE d_hqrq = '2026-12-18'"), "0");

    // A deletion waits, listed, until verified.
    const int deleted = f.addTavrel(101, "2026-12-17", 1, "1000000000");
    QCOMPARE(f.call(Maker, "Tavrel_Del", idParams(deleted)).rc, 0);
    // Until then the record stays visible with l_xgbz 3, so the checker can see what is to go.
    QCOMPARE(listed(f, deleted).value("l_xgbz"), "3");
    QCOMPARE(f.call(Checker, "Tavrel_Verify", verifyParams(deleted, 1)).rc, 0);
    QVERIFY(listed(f, deleted).isEmpty());

    // Undo brings back the maker and time in force before the change.
    const int undone = f.addTavrel(101, "2026-12-16", 1, "1000000000", 0, "1004");
    QCOMPARE(f.call(Maker, "Tavrel_Del", idParams(undone)).rc, 0);
    // While the deletion waits, the maker shown is the one who asked for it. Undo therefore needs
    // the earlier maker, 1004, kept somewhere and cannot simply clear the mark.
    QCOMPARE(listed(f, undone).value("vc_maker"), "1001");
    QCOMPARE(f.call(Maker, "Tavrel_Undo", undoParams(undone)).rc, 0);
    r = listed(f, undone);
    QCOMPARE(r.value("l_xgbz"), "0");
    QCOMPARE(r.value("vc_maker"), "1004");
    QCOMPARE(r.value("d_modify"), "2026-12-21T09:00:00");
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(undone, 101, 2, "2026-12-15", "3")).rc, 0);
    // The undo comes from the checker and not from the maker of the change: the edit right is
    // enough, unlike for a verification, which must come from somebody else.
    QCOMPARE(f.call(Checker, "Tavrel_Undo", undoParams(undone)).rc, 0);
    r = listed(f, undone);
    QCOMPARE(r.value("en_xnjz"), "1.000000000");
    QCOMPARE(r.value("d_hqrq"), "2026-12-16T00:00:00");
    QCOMPARE(r.value("vc_maker"), "1004");

    // A pending addition has no version in force: edits change it in place; undo removes it.
    const int added = f.addTavrel(101, "2026-12-14", 1, "1000000000", 1, "1001");
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(added, 101, 1, "2026-12-14", "1.1")).rc, 0);
    // l_xgbz stays 1 after the edit. Turned into a modification, the record would need a version
    // in force to fall back on, and there is none.
    r = listed(f, added);
    QCOMPARE(r.value("l_xgbz"), "1");
    QCOMPARE(r.value("en_xnjz"), "1.100000000");
    QCOMPARE(f.call(Checker, "Tavrel_Item",
                    paramsDoc({{"l_id", QString::number(added)}, {"Verify", "1"}}))
                 .rows.size(),
             1);
    QCOMPARE(f.call(Checker, "Tavrel_Verify", verifyParams(added, 1)).rc, 0);
    QCOMPARE(listed(f, added).value("l_qrzt"), "2");
    const int withdrawn = f.addTavrel(101, "2026-12-13", 1, "1000000000", 1, "1001");
    // With nothing to go back to, undoing an addition removes the record itself.
    QCOMPARE(f.call(Maker, "Tavrel_Undo", undoParams(withdrawn)).rc, 0);
    QVERIFY(listed(f, withdrawn).isEmpty());
    QCOMPARE(f.scalar("SELECT count(*) FROM tavrel_pending"), "0");
}

void tst_SqliteBusinessService::refusals_data()
{
    QTest::addColumn<RefusalCase>("c");
    const QString edit = QStringLiteral("Tavrel_Edit");
    // A complete and valid edit, so that a row which changes one value or one right is refused for
    // that reason alone.
    const Params editValues{
        {"l_ztbh", "101"}, {"l_zqnm", "1"}, {"d_hqrq", "2026-12-21"}, {"en_xnjz", "1.1"}};
    // Replaces a value in place and appends only names that are new. Appending blindly would send
    // a name twice, and the service would refuse that before it came to the rule under test.
    auto with = [](Params p, const Params &extra) {
        for (const auto &[name, value] : extra) {
            bool replaced = false;
            for (auto &pv : p) {
                if (pv.first == name) {
                    pv.second = value;
                    replaced = true;
                }
            }
            if (!replaced)
                p.append({name, value});
        }
        return p;
    };
    // Takes the struct by type, so that the braces of the rows can be written without naming it.
    auto row = [](const char *name, const RefusalCase &c) { QTest::newRow(name) << c; };
    // verification, l_qrzt, l_xgbz, maker, user, rights, method, params, message
    row("edit without the edit right",
        {false, 1, 0, "1001", Maker, 14, edit, editValues, "修改权限"});
    row("delete without the delete right",
        {false, 1, 0, "1001", Maker, 13, "Tavrel_Del", {}, "删除权限"});
    row("confirm without the confirm right",
        {false, 1, 0, "1001", Maker, 7, "Tavrel_fgqr", {}, "确认权限"});
    row("discard without the confirm right",
        {false, 1, 0, "1001", Maker, 7, "Tavrel_qyqr", {}, "确认权限"});
    // 11 is 15 without the verify bit 4. The pending addition was made by another user, so the
    // missing right is the only obstacle.
    row("verify without the verify right",
        {true, 1, 1, "1001", Checker, 11, "Tavrel_Verify", {{"l_qrbfg", "1"}}, "复核权限"});
    row("undo without the edit right",
        {true, 1, 1, "1001", Checker, 14, "Tavrel_Undo", {}, "修改权限"});
    // The checker, 1002, holds all rights here and is also the maker, so rights do not get round
    // the rule. The two rows below repeat it for an addition and for a trade.
    row("maker verifies their own change",
        {true, 1, 2, "1002", Checker, 15, "Tavrel_Verify", {{"l_qrbfg", "1"}}, "不能复核自己"});
    row("maker verifies their own addition",
        {true, 1, 1, "1002", Checker, 15, "Tavrel_Verify", {{"l_qrbfg", "1"}}, "不能复核自己"});
    row("maker verifies their own trade",
        {true, 1, 1, "1002", Checker, 15, "Wbjysj_Verify", {}, "不能复核自己"});
    row("verify with nothing pending",
        {true, 1, 0, "1001", Checker, 15, "Tavrel_Verify", {{"l_qrbfg", "1"}}, "没有待复核"});
    // The checker has all rights in 101, but the modification moves the record into 102, where
    // this user has the delete right only. The message has to name the account set that is
    // lacking.
    row("verify a move into an account set without the verify right", {true,
                                                                       1,
                                                                       2,
                                                                       "1001",
                                                                       Checker,
                                                                       15,
                                                                       "Tavrel_Verify",
                                                                       {{"l_qrbfg", "1"}},
                                                                       "账套 102 的复核权限",
                                                                       102});
    row("verify a trade's move into an account set without the verify right",
        {true, 1, 2, "1001", Checker, 15, "Wbjysj_Verify", {}, "账套 102 的复核权限", 102});
    row("verify without the price choice",
        {true, 1, 2, "1001", Checker, 15, "Tavrel_Verify", {}, "l_qrbfg"});
    row("undo with nothing pending",
        {true, 1, 0, "1001", Maker, 15, "Tavrel_Undo", {}, "没有可撤销"});
    row("edit a confirmed record",
        {false, 2, 0, "1001", Maker, 15, edit, editValues, "只能修改未确认"});
    row("edit a discarded record",
        {true, 3, 0, "1001", Maker, 15, edit, editValues, "只能修改未确认"});
    row("edit a pending deletion", {true, 1, 3, "1001", Maker, 15, edit, editValues, "申请删除"});
    // A modification left over from a time when verification was on: with the switch off the edit
    // must not act at once over a change that is still waiting.
    row("edit a leftover change without verification",
        {false, 1, 2, "1001", Maker, 15, edit, editValues, "待复核"});
    row("delete a confirmed record",
        {false, 2, 0, "1001", Maker, 15, "Tavrel_Del", {}, "不能删除"});
    row("delete a pending change", {true, 1, 2, "1001", Maker, 15, "Tavrel_Del", {}, "待复核"});
    row("confirm a discarded record",
        {false, 3, 0, "1001", Maker, 15, "Tavrel_fgqr", {}, "只能确认未确认"});
    row("confirm a pending addition",
        {true, 1, 1, "1001", Maker, 15, "Tavrel_fgqr", {}, "复核后才能确认"});
    row("confirm a trade with a pending change",
        {true, 1, 2, "1001", Maker, 15, "Wbjysj_lsqr", {}, "复核后才能确认"});
    // The grant -1 hides the account set, so the refusal speaks of a record that does not exist
    // and not of a missing right.
    row("record the user does not see",
        {false, 1, 0, "1001", Maker, -1, edit, editValues, "不存在"});
    row("edit into an account set without the right",
        {false, 1, 0, "1001", Maker, 15, edit, with(editValues, {{"l_ztbh", "102"}}), "修改权限"});
    // Account set 1 is a container that groups others, and a record cannot belong to it.
    row("edit into a container",
        {false, 1, 0, "1001", Maker, 15, edit, with(editValues, {{"l_ztbh", "1"}}), "账套组"});
    row("edit without an account set",
        {false, 1, 0, "1001", Maker, 15, edit, with(editValues, {{"l_ztbh", ""}}), "请选择账套"});
    row("unknown security", {false, 1, 0, "1001", Maker, 15, edit,
                             with(editValues, {{"l_zqnm", "9999"}}), "证券 9999 不存在"});
    // Month 13 has the form of a date and is still refused, under the name of the field.
    row("no real day", {false, 1, 0, "1001", Maker, 15, edit,
                        with(editValues, {{"d_hqrq", "2026-13-01"}}), "行情日期"});
    row("a value of 0",
        {false, 1, 0, "1001", Maker, 15, edit, with(editValues, {{"en_xnjz", "0"}}), "大于 0"});
    // Zero is allowed for the share balance and not for the value, so the two rows have different
    // limits.
    row("a negative share balance",
        {false, 1, 0, "1001", Maker, 15, edit, with(editValues, {{"en_feye", "-1"}}), "不小于 0"});
    const Params tradeValues{{"l_ztbh", "101"}, {"l_zqnm", "1"}, {"d_qrrq", "2026-12-21"},
                             {"l_jylx", "1"},   {"en_je", "1"},  {"l_sl", "1"}};
    const QString tradeEdit = QStringLiteral("Wbjysj_Edit");
    row("trade type outside 1 to 3", {false, 1, 0, "1001", Maker, 15, tradeEdit,
                                      with(tradeValues, {{"l_jylx", "4"}}), "交易类型"});
    row("a trade amount of 0",
        {false, 1, 0, "1001", Maker, 15, tradeEdit, with(tradeValues, {{"en_je", "0"}}), "金额"});
}

void tst_SqliteBusinessService::refusals()
{
    QFETCH(RefusalCase, c);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(c.verification));
    QVERIFY(f.setGrant(c.user, 101, c.rights));
    // The delete right makes 102 visible without allowing an edit or a verification there, which
    // the rows that move a record depend on.
    QVERIFY(f.setGrant(c.user, 102, AccountSetRight::Delete)); // visible, but no edit right
    const bool trade = c.method.startsWith(QLatin1String("Wbjysj"));
    const int id = trade ? f.addTrade(101, "2026-12-21", 1, c.modification, c.maker)
                         : f.addTavrel(101, "2026-12-21", 1, "1000000000", c.modification, c.maker);
    // The state is set directly, since the service itself offers no way into some of these
    // combinations.
    QVERIFY(f.exec(trade ? "UPDATE wbjysj SET l_qrzt = ?1 WHERE l_id = ?2"
                         : "UPDATE tavrel SET l_qrzt = ?1 WHERE l_id = ?2",
                   {QString::number(c.confirmation), QString::number(id)}));
    // Modifications and deletions need their row in the pending table; an addition has its values
    // on the record and gets none.
    if (c.modification >= 2) {
        QVERIFY(f.exec(trade ? "INSERT INTO wbjysj_pending SELECT l_id, l_xgbz, l_ztbh, d_qrrq, "
                               "l_zqnm, vc_zqdm, vc_zqjc, l_jylx, en_je, l_sl, en_feye, '1004', "
                               "d_modify FROM wbjysj"
                             : "INSERT INTO tavrel_pending SELECT l_id, l_xgbz, l_ztbh, d_hqrq, "
                               "l_zqnm, vc_zqdm, vc_zqjc, en_xnjz, en_feye, '1004', d_modify "
                               "FROM tavrel"));
        QVERIFY(f.exec(trade ? "UPDATE wbjysj_pending SET l_ztbh = ?1"
                             : "UPDATE tavrel_pending SET l_ztbh = ?1",
                       {QString::number(c.pendingAccountSet)}));
    }
    // Joins the fields that a change could touch with the number of rows in the tables around
    // them. quote() writes Null as a word, so Null and an empty text differ and one Null does not
    // blank out the whole line.
    auto snapshot = [&] {
        return f.scalar(trade ? "SELECT (SELECT group_concat(quote(l_ztbh) || quote(d_qrrq) || "
                                "quote(l_qrzt) || quote(l_xgbz) || quote(vc_maker) || "
                                "quote(en_je)) FROM wbjysj) || '|' || (SELECT count(*) FROM "
                                "wbjysj_pending) || '|' || (SELECT count(*) FROM oper_log)"
                              : "SELECT (SELECT group_concat(quote(l_ztbh) || quote(d_hqrq) || "
                                "quote(l_qrzt) || quote(l_xgbz) || quote(vc_maker) || "
                                "quote(en_xnjz)) FROM tavrel) || '|' || (SELECT count(*) FROM "
                                "tavrel_pending) || '|' || (SELECT count(*) FROM "
                                "valuation_prices) || '|' || (SELECT count(*) FROM oper_log)");
    };
    const QString before = snapshot();
    Params params = c.params;
    params.append({QStringLiteral("l_id"), QString::number(id)});
    const Answer a = f.call(c.user, c.method, paramsDoc(params));
    QVERIFY(a.rc < 0);
    QVERIFY2(a.message.contains(c.expected), qPrintable(a.message));
    // A refusal must come before the first write or be rolled back whole: record, pending change,
    // prices and log are as they were.
    QCOMPARE(snapshot(), before);
}

void tst_SqliteBusinessService::verificationSwitch_data()
{
    QTest::addColumn<QString>("value"); // of FHSZ_XNJZSJWHSFFH for account set 0; "-" no row
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("missing") << "-" << false;
    // Only the exact text 1 switches verification on. The word for yes, and in the next row a 1
    // after a blank, leave it off.
    QTest::newRow("another text") << "是" << false;
    QTest::newRow("1 after a blank") << " 1" << false;
}

// The window and the service read the switch alike: an edit waits for a checker exactly when
// the window offers verification and undo, so nothing is left pending that the window cannot
// verify or undo.
void tst_SqliteBusinessService::verificationSwitch()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(value == "-" ? f.exec("DELETE FROM sys_params WHERE vc_csdm = 'FHSZ_XNJZSJWHSFFH'")
                         : f.exec("UPDATE sys_params SET vc_value = ?1 WHERE l_ztbh = 0 "
                                  "AND vc_csdm = 'FHSZ_XNJZSJWHSFFH'",
                                  {value}));
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    QVERIFY(f.setGrant(Checker, 101, AllRights));

    // The window asks Get_SysParam for account set 0 and takes verification as on for the
    // text "1" only; a call that fails reads as "0".
    const Answer param = f.call(
        Maker, "Get_SysParam", QStringLiteral("<Param FundID=\"0\" Param=\"FHSZ_XNJZSJWHSFFH\"/>"));
    // The rule the window applies, written out: the call has to succeed and the text has to be 1.
    // With the parameter missing the call fails and the window reads that as off.
    QCOMPARE(param.rc >= 0 && param.result.toString() == QLatin1String("1"), on);

    for (const bool trade : {false, true}) {
        const QString list = kindMethod(trade, "list");
        // Made by 1004, so the maker's edit below is the only part of the change and the checker
        // is free to verify it.
        const int id = addRecord(f, trade, 0, "1004");
        QCOMPARE(f.call(Maker, kindMethod(trade, "Edit"), kindEdit(trade, id, "1.5")).rc, 0);
        const Row r = listed(f, id, list);
        // The same edit either waits as a modification, with the old value still listed, or is
        // already in force with nothing pending.
        QCOMPARE(r.value("l_xgbz"), on ? "2" : "0");
        QCOMPARE(r.value(trade ? "en_je" : "en_xnjz"),
                 on ? (trade ? "1000.00000000" : "1.000000000")
                    : (trade ? "1.50000000" : "1.500000000"));
        const int deleted = addRecord(f, trade, 0, "1004");
        QCOMPARE(f.call(Maker, kindMethod(trade, "Del"), idParams(deleted)).rc, 0);
        // With the switch off the record is gone at once; `listed` then returns an empty row and
        // the value is an empty text.
        QCOMPARE(listed(f, deleted, list).value("l_xgbz"), on ? "3" : QString());
        // What waits can be verified from the window, which offers that only when on.
        const Answer verified = f.call(Checker, kindMethod(trade, "Verify"), kindVerify(trade, id));
        // With the switch off nothing was left waiting, so the verification has to be refused;
        // with it on it has to succeed.
        QCOMPARE(verified.rc >= 0, on);
    }
}

void tst_SqliteBusinessService::everyMakerOfAPendingChange_data()
{
    QTest::addColumn<bool>("trade");
    QTest::addColumn<bool>("addition"); // a pending addition, else a record in force
    QTest::newRow("virtual NAV in force") << false << false;
    QTest::newRow("virtual NAV pending addition") << false << true;
    QTest::newRow("trade in force") << true << false;
    QTest::newRow("trade pending addition") << true << true;
}

// Four eyes: everyone who made a part of a pending change, the addition itself included, is
// barred from verifying it once another user has edited it (an addition is edited in place).
void tst_SqliteBusinessService::everyMakerOfAPendingChange()
{
    QFETCH(bool, trade);
    QFETCH(bool, addition);
    ServiceFixture f;
    QVERIFY(f.open());
    for (int user : {Maker, Checker, SecondChecker})
        QVERIFY(f.setGrant(user, 101, AllRights));
    const QString list = kindMethod(trade, "list");
    const QString edit = kindMethod(trade, "Edit");
    const QString verify = kindMethod(trade, "Verify");
    // The maker's part: the addition, or a modification of the record in force.
    const int id = addRecord(f, trade, addition ? 1 : 0, addition ? "1001" : "1004");
    if (!addition)
        QCOMPARE(f.call(Maker, edit, kindEdit(trade, id, "1.5")).rc, 0);
    QCOMPARE(f.call(Checker, edit, kindEdit(trade, id, "2.5")).rc, 0);
    Row r = listed(f, id, list);
    // The checker's edit of an addition leaves it an addition, so the record itself keeps no trace
    // that 1001 made it.
    QCOMPARE(r.value("l_xgbz"), addition ? "1" : "2");
    // The record names only the latest maker. That 1001 is refused below therefore has to come
    // from a separate list of makers.
    QCOMPARE(r.value("vc_maker"), "1002");

    const Row before = r;
    const QString logged = f.scalar("SELECT count(*) FROM oper_log");
    for (int user : {Maker, Checker}) {
        const Answer a = f.call(user, verify, kindVerify(trade, id));
        QVERIFY2(a.rc < 0, qPrintable(QString::number(user)));
        // The whole message is compared, to make sure that a missing right or a missing record is
        // not the cause.
        QCOMPARE(a.message, QStringLiteral("不能复核自己的修改，请由其他用户复核"));
    }
    // Two refused attempts leave the record, its version number and the log as they were.
    QCOMPARE(listed(f, id, list), before);
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log"), logged);

    // A user who made no part of it verifies it: the latest edit comes into force.
    QCOMPARE(f.call(SecondChecker, verify, kindVerify(trade, id)).rc, 0);
    r = listed(f, id, list);
    QCOMPARE(r.value("l_xgbz"), "0");
    QCOMPARE(r.value("l_qrzt"), "2");
    // The checker's 2.5 and not the maker's 1.5 comes into force, since each edit replaces the one
    // before it.
    QCOMPARE(r.value(trade ? "en_je" : "en_xnjz"), trade ? "2.50000000" : "2.500000000");
    QCOMPARE(r.value("vc_fhr"), "1004");
}

void tst_SqliteBusinessService::changesOverANewerChange_data()
{
    QTest::addColumn<bool>("trade");
    QTest::addColumn<QString>("operation"); // Edit, Verify or Undo
    for (const bool trade : {false, true}) {
        for (const char *operation : {"Edit", "Verify", "Undo"}) {
            // addRow formats the row's name, which newRow cannot do; the two loops give six rows.
            QTest::addRow("%s %s", trade ? "trade" : "virtual NAV", operation)
                << trade << QString::fromLatin1(operation);
        }
    }
}

// A change made from what a dialog or list showed carries the record's version; once another
// user has changed the record since, it is refused and changes nothing.
void tst_SqliteBusinessService::changesOverANewerChange()
{
    QFETCH(bool, trade);
    QFETCH(QString, operation);
    ServiceFixture f;
    QVERIFY(f.open());
    for (int user : {Maker, Checker})
        QVERIFY(f.setGrant(user, 101, AllRights));
    const QString list = kindMethod(trade, "list");
    const QString edit = kindMethod(trade, "Edit");
    const int id = addRecord(f, trade, 0, "1004");
    QCOMPARE(f.call(Maker, edit, kindEdit(trade, id, "1.5")).rc, 0);

    // What the checker's dialog and list show: both versions of the record carry its version.
    const Answer item = f.call(Checker, kindMethod(trade, "Item"),
                               paramsDoc({{"l_id", QString::number(id)}, {"Verify", "1"}}));
    // The pending version and the one in force. Both have to carry the same version number,
    // because the dialog may send back either.
    QCOMPARE(item.rows.size(), 2);
    const QString shown = item.rows.first().value("l_version");
    QVERIFY(!shown.isEmpty());
    QCOMPARE(item.rows.last().value("l_version"), shown);
    QCOMPARE(listed(f, id, list).value("l_version"), shown);

    // The maker edits again meanwhile.
    QCOMPARE(f.call(Maker, edit, kindEdit(trade, id, "2.5")).rc, 0);
    const QString current = listed(f, id, list).value("l_version");
    // An edit of a change that is already pending raises the number too, although the values in
    // force have not moved.
    QVERIFY(current.toLongLong() > shown.toLongLong());

    // Sends the operation of this row as the checker, with the version given. The values are valid
    // and the maker made both earlier edits, so the version is the only thing that can stand in
    // the way.
    auto send = [&](const QString &version) {
        const Params v{{QStringLiteral("l_version"), version}};
        if (operation == QLatin1String("Edit"))
            return f.call(Checker, edit, kindEdit(trade, id, "3.5", v));
        if (operation == QLatin1String("Verify"))
            return f.call(Checker, kindMethod(trade, "Verify"), kindVerify(trade, id, v));
        return f.call(Checker, kindMethod(trade, "Undo"),
                      paramsDoc({{"l_id", QString::number(id)},
                                 {"l_version", version},
                                 {"vc_reason", "数据错误"}}));
    };
    const Row before = listed(f, id, list);
    const QString logged = f.scalar("SELECT count(*) FROM oper_log");
    const QString pending = f.scalar(trade ? "SELECT quote(en_je) FROM wbjysj_pending"
                                           : "SELECT quote(en_xnjz) FROM tavrel_pending");
    // One number that is too old and one that does not exist yet: the version has to be equal, so
    // a higher one is refused as well.
    for (const QString &stale : {shown, QString::number(current.toLongLong() + 1)}) {
        const Answer a = send(stale);
        QVERIFY(a.rc < 0);
        QCOMPARE(a.message, QStringLiteral("此记录已被他人修改，请刷新后重新编辑"));
    }
    // Text that is no number is refused as a bad parameter that names the field, and not with the
    // message about a newer change.
    const Answer bad = send(QStringLiteral("1 OR 1=1"));
    QVERIFY(bad.rc < 0);
    QVERIFY2(bad.message.contains("l_version"), qPrintable(bad.message));
    QCOMPARE(listed(f, id, list), before);
    QCOMPARE(f.scalar("SELECT count(*) FROM oper_log"), logged);
    QCOMPARE(f.scalar(trade ? "SELECT quote(en_je) FROM wbjysj_pending"
                            : "SELECT quote(en_xnjz) FROM tavrel_pending"),
             pending);

    // Made from what is there now, it goes through.
    const Answer a = send(current);
    QVERIFY2(a.rc >= 0, qPrintable(a.message));
    const Row after = listed(f, id, list);
    QVERIFY(after.value("l_version").toLongLong() > current.toLongLong());
    // The checker's edit leaves a modification pending; a verification and an undo both close it.
    QCOMPARE(after.value("l_xgbz"), operation == QLatin1String("Edit") ? "2" : "0");
}

void tst_SqliteBusinessService::checksOfRemindersAndPrices()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    QVERIFY(f.setGrant(Maker, 102, AllRights));
    // Three records with different security or account set, so that each can be given its own
    // reminder and price below.
    const int a = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    const int b = f.addTavrel(101, "2026-12-21", 2, "1234500000");
    const int c = f.addTavrel(102, "2026-12-20", 1, "1000000000");
    QVERIFY(f.exec("DELETE FROM quote_reminders"));
    // (101, 2) has a reminder of another net-value type only.
    QVERIFY(f.exec("INSERT INTO quote_reminders VALUES (101, 1, 2), (102, 1, 2), (101, 2, 1)"));
    QVERIFY(f.exec("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) "
                   "VALUES (101, 2, '2026-12-21', 5), (102, 1, '2026-12-19', 5)"));
    const QString abc = QStringLiteral("%1,%2,%3").arg(a).arg(b).arg(c);
    auto check = [&](const char *method, const QString &idsText) {
        return f.call(Maker, QString::fromLatin1(method), paramsDoc({{"vc_id", idsText}}));
    };

    // Reports records without a reminder of the type needed. The reminders of a and c have type 2,
    // and the one for b has type 1 and does not count, so b alone comes back.
    Answer r = check("Tavrel_CheckHqtx", abc);
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.rows.size(), 1);
    QCOMPARE(r.rows.first(), (Row{{"l_id", QString::number(b)},
                                  {"l_ztbh", "101"},
                                  {"d_hqrq", "2026-12-21T00:00:00"},
                                  {"vc_zqdm", "160002"},
                                  {"en_spj", "1.234500000"}}));
    // Reports records whose price is already there. The price for account set 102 is dated a day
    // before record c, so only b has one for its own day.
    r = check("Tavrel_CheckHqcz", abc);
    QCOMPARE(r.rc, 1);
    QCOMPARE(ids(r), QStringList{QString::number(b)});
    // Nothing found is still an answer: rc 1 and a well-formed document without rows, not a
    // failure.
    r = check("Tavrel_CheckHqtx", QString::number(c));
    QCOMPARE(r.rc, 1);
    QVERIFY(r.wellFormed);
    QCOMPARE(r.rows.size(), 0);

    // The verification checks look at the version a verification would put in force.
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(c, 101, 2, "2026-12-21", "1.2")).rc, 0);
    // A pending addition has no other version: it is checked as it stands.
    const int added = f.addTavrel(101, "2026-12-21", 2, "1000000000", 1);
    const QString pending = QStringLiteral("%1,%2,%3").arg(added).arg(a).arg(c);
    const QStringList ac{QString::number(added), QString::number(c)};
    // Record a has nothing pending and a suitable reminder, so it stays out; the other two are
    // judged by what a verification would put in force.
    QCOMPARE(ids(check("Tavrel_CheckHqtxFH", pending)), ac);
    QCOMPARE(ids(check("Tavrel_CheckHqczFH", pending)), ac);
    // The plain checks go on looking at the version in force, in 102 and without a finding.
    QCOMPARE(check("Tavrel_CheckHqtx", QString::number(c)).rows.size(), 0);
    QCOMPARE(check("Tavrel_CheckHqcz", QString::number(c)).rows.size(), 0);

    // An empty list, a text and a list with one unknown number. The last is refused as a whole,
    // without an answer for the record that does exist.
    for (const QString &bad : {QString(), QStringLiteral("x"), QStringLiteral("%1,99999").arg(a)}) {
        r = check("Tavrel_CheckHqtx", bad);
        QVERIFY(r.rc < 0);
        QVERIFY(!r.message.isEmpty());
    }
}

void tst_SqliteBusinessService::externalTrades()
{
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    QVERIFY(f.setGrant(Checker, 101, AllRights));
    QVERIFY(f.setVerification(false));
    const int t = f.addTrade(101, "2026-12-21", 1);
    const int other = f.addTrade(101, "2026-12-19", 1);
    // Changes each value the list shows for a trade, so that the row read back proves that they
    // all went through.
    const QString edit = paramsDoc({{"l_ztbh", "101"},
                                    {"l_zqnm", "2"},
                                    {"Verify", "0"},
                                    {"d_qrrq", "2026-12-20"},
                                    {"l_jylx", "2"},
                                    {"en_je", "1234.5"},
                                    {"l_sl", "1234.5"},
                                    {"en_feye", "0.0001"},
                                    {"l_id", QString::number(t)}});
    QCOMPARE(f.call(Maker, "Wbjysj_Edit", edit).rc, 0);
    // `listed` asks for more account sets than this test uses, so a lookup in 101 alone takes its
    // place here.
    auto tradeRow = [&](int id) {
        const Answer a = f.call(Checker, "Wbjysj_list", listParams("101"));
        for (const Row &r : a.rows) {
            if (r.value("l_id") == QString::number(id))
                return r;
        }
        return Row();
    };
    Row r = tradeRow(t);
    QCOMPARE(r.value("d_qrrq"), "2026-12-20T00:00:00");
    QCOMPARE(r.value("l_jylx"), "2");
    // The three numbers have different scales: eight decimals for the amount, four for the shares
    // and four for the balance.
    QCOMPARE(r.value("en_je"), "1234.50000000");
    QCOMPARE(r.value("l_sl"), "1234.5000");
    QCOMPARE(r.value("en_feye"), "0.0001");
    QCOMPARE(r.value("vc_zqjc"), "诚信成长");
    // For a trade the date range applies to d_qrrq, and it uses the edited date: the other trade,
    // on the 19th, stays out.
    QCOMPARE(
        ids(f.call(Maker, "Wbjysj_list",
                   listParams("101", {{"begindate", "2026-12-20"}, {"enddate", "2026-12-20"}}))),
        QStringList{QString::number(t)});

    // Confirming a trade touches no valuation price.
    const QString prices = f.scalar("SELECT count(*) FROM valuation_prices");
    // Confirms at once, since verification is off and nothing is pending.
    QCOMPARE(f.call(Maker, "Wbjysj_lsqr", idParams(t)).rc, 0);
    QCOMPARE(tradeRow(t).value("l_qrzt"), "2");
    QCOMPARE(tradeRow(t).value("vc_qrr"), "1001");
    QCOMPARE(f.scalar("SELECT count(*) FROM valuation_prices"), prices);

    // With verification: a pending modification, both versions, the checker's verification.
    QVERIFY(f.setVerification(true));
    const QString change = paramsDoc({{"l_ztbh", "101"},
                                      {"l_zqnm", "1"},
                                      {"d_qrrq", "2026-12-19"},
                                      {"l_jylx", "3"},
                                      {"en_je", "10"},
                                      {"l_sl", "1"},
                                      {"l_id", QString::number(other)}});
    QCOMPARE(f.call(Maker, "Wbjysj_Edit", change).rc, 0);
    const Answer item = f.call(Checker, "Wbjysj_Item",
                               paramsDoc({{"l_id", QString::number(other)}, {"Verify", "1"}}));
    // The pending version comes first, as with the virtual NAVs; the second row has the type and
    // amount the fixture gave the trade.
    QCOMPARE(item.column("l_jylx"), (QStringList{"3", "1"}));
    QCOMPARE(item.column("en_je"), (QStringList{"10.00000000", "1000.00000000"}));
    // The maker has all rights and is still refused. No price choice is sent, for a trade does not
    // need one.
    QVERIFY(f.call(Maker, "Wbjysj_Verify", idParams(other)).rc < 0);
    QCOMPARE(f.call(Checker, "Wbjysj_Verify", idParams(other)).rc, 0);
    r = tradeRow(other);
    QCOMPARE(r.value("l_jylx"), "3");
    QCOMPARE(r.value("l_qrzt"), "2");
    QCOMPARE(r.value("vc_fhr"), "1002");

    const int third = f.addTrade(101, "2026-12-18", 1);
    QCOMPARE(f.call(Maker, "Wbjysj_Del", idParams(third)).rc, 0);
    QCOMPARE(tradeRow(third).value("l_xgbz"), "3");
    // The deletion was only waiting, so undoing it brings the trade back with nothing left in the
    // pending table.
    QCOMPARE(f.call(Maker, "Wbjysj_Undo", undoParams(third)).rc, 0);
    QCOMPARE(tradeRow(third).value("l_xgbz"), "0");
    QCOMPARE(f.scalar("SELECT count(*) FROM wbjysj_pending"), "0");
}

void tst_SqliteBusinessService::decimalTexts_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("stored"); // the list's text; empty: refused
    QTest::newRow("nine decimals") << "1.123456789"
                                   << "1.123456789";
    QTest::newRow("one decimal") << "0.1"
                                 << "0.100000000";
    QTest::newRow("exponent form") << "1e-05"
                                   << "0.000010000";
    QTest::newRow("positive exponent") << "1.5E+3"
                                       << "1500.000000000";
    // Nine decimals are kept. The tenth is a 5 here and rounds up, while the next row, 49 in the
    // last two places, rounds down.
    QTest::newRow("half rounds away from zero") << "1.0000000005"
                                                << "1.000000001";
    QTest::newRow("below half rounds down") << "1.00000000049"
                                            << "1.000000000";
    QTest::newRow("blanks around") << " 2 "
                                   << "2.000000000";
    // The largest 64-bit integer read with nine decimals. The next row goes just beyond it and
    // must be refused, not wrapped round to another value.
    QTest::newRow("largest that fits") << "9223372036.854775807"
                                       << "9223372036.854775807";
    QTest::newRow("too large") << "9223372037"
                               << "";
    // A proper number, but the virtual NAV has to be greater than 0, so it is the service's rule
    // and not the parser that refuses it.
    QTest::newRow("negative") << "-1"
                              << "";
    QTest::newRow("comma") << "1,5"
                           << "";
    QTest::newRow("text") << "abc"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_SqliteBusinessService::decimalTexts()
{
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    ServiceFixture f;
    QVERIFY(f.open());
    QVERIFY(f.setVerification(false));
    QVERIFY(f.setGrant(Maker, 101, AllRights));
    QVERIFY(f.setGrant(Checker, 101, AllRights));
    const int id = f.addTavrel(101, "2026-12-21", 1, "1000000000");
    const Answer a = f.call(Maker, "Tavrel_Edit", tavrelEdit(id, 101, 1, "2026-12-21", sent));
    if (stored.isEmpty()) {
        QVERIFY(a.rc < 0);
        // The message has to name the field in the user's language, because the same text could
        // have been typed into several fields.
        QVERIFY(a.message.contains(QStringLiteral("虚拟净值")));
        // Verification is off, so an accepted edit would show at once; the old value proves that
        // nothing was written.
        QCOMPARE(listed(f, id).value("en_xnjz"), "1.000000000");
        return;
    }
    QCOMPARE(a.rc, 0);
    QCOMPARE(listed(f, id).value("en_xnjz"), stored);
}

void tst_SqliteBusinessService::systemParameters()
{
    ServiceFixture f;
    QVERIFY(f.open());
    auto param = [&](const char *method, int fund, const char *code) {
        return f.call(Maker, QString::fromLatin1(method),
                      QStringLiteral("<Param FundID=\"%1\" Param=\"%2\"/>")
                          .arg(fund)
                          .arg(QString::fromLatin1(code)));
    };
    // The code is sent in lower case and stored in upper case, so the lookup does not depend on
    // case.
    QCOMPARE(param("Get_SysParam", 0, "fhsz_xnjzsjwhsffh").result.toString(), "1");
    QVERIFY(f.exec(
        "INSERT INTO sys_params (l_ztbh, vc_csdm, vc_value) VALUES (101, 'GZ_XNJZJD', '6')"));
    QCOMPARE(param("Get_SysParam", 101, "GZ_XNJZJD").result.toString(), "6");
    // The row added for 101 must not change what another account set gets.
    QCOMPARE(param("Get_SysParam", 102, "GZ_XNJZJD").result.toString(), "9");
    const Answer missing = param("Get_SysParam", 0, "NO_SUCH");
    QVERIFY(missing.rc < 0);
    QVERIFY(missing.message.contains("NO_SUCH"));

    const Answer listed = f.call(Maker, "Get_SysParam_Encrypt", QString());
    QCOMPARE(listed.column("vc_csdm"), (QStringList{"XNJZ_WBSJMY", "XNJZ_ZDYMY"}));
    // How a value is enciphered: 2 with the key of the settings file, 1 with the number of the
    // user. A plain parameter, three lines further down, has 0.
    QCOMPARE(listed.column("l_jmfs"), (QStringList{"2", "1"}));
    QCOMPARE(param("Get_SysParam_Encrypt_ByParam", 0, "XNJZ_WBSJMY").column("l_jmfs"),
             QStringList{"2"});
    QCOMPARE(param("Get_SysParam_Encrypt_ByParam", 0, "FHSZ_XNJZSJWHSFFH").column("l_jmfs"),
             QStringList{"0"});
    // Here an unknown code gives an answer without rows, whereas Get_SysParam refuses it above.
    // Callers have to handle the two differently.
    QCOMPARE(param("Get_SysParam_Encrypt_ByParam", 0, "NO_SUCH").rows.size(), 0);
}

void tst_SqliteBusinessService::securities()
{
    ServiceFixture f;
    QVERIFY(f.open());
    Answer a = f.call(Maker, "Stock_List", QStringLiteral("<param ZQLB=\"11\" SCLB=\"\"/>"));
    QCOMPARE(a.rc, 0);
    QCOMPARE(a.rows.size(), 200);
    for (const Row &r : a.rows) {
        for (const char *field : {"l_zqnm", "l_sclb", "l_zqlb", "vc_zqdm", "vc_zqmc"})
            QVERIFY2(r.contains(field), field);
        // Interbank bonds carry the ISIN the pickers show for them.
        QCOMPARE(r.contains("vc_isin"), r.value("l_sclb") == "3" && r.value("l_zqlb") == "2");
    }
    a = f.call(Maker, "Stock_List", QStringLiteral("<param ZQLB=\"\" SCLB=\"3\"/>"));
    QVERIFY(!a.rows.isEmpty());
    const QStringList markets = a.column("l_sclb");
    // As a set the markets have to shrink to a single value, so one row of another market is
    // enough to fail.
    QCOMPARE(QSet<QString>(markets.begin(), markets.end()), QSet<QString>{"3"});
    a = f.call(Maker, "Stock_List", QStringLiteral("<param ZQLB=\"12\" SCLB=\"\"/>"));
    QCOMPARE(a.rows.size(), 100);
    QVERIFY(a.column("vc_scbm").contains("SHB"));

    QCOMPARE(
        f.call(Maker, "Stock_Info_Item", QStringLiteral("<param ItemID=\"2\"/>")).column("vc_zqjc"),
        QStringList{"诚信成长"});
    // An unknown number is a valid question with an empty answer; text that is no number, below,
    // is a refusal.
    a = f.call(Maker, "Stock_Info_Item", QStringLiteral("<param ItemID=\"9999\"/>"));
    QCOMPARE(a.rc, 0);
    QCOMPARE(a.rows.size(), 0);
    QVERIFY(f.call(Maker, "Stock_Info_Item", QStringLiteral("<param ItemID=\"x\"/>")).rc < 0);
    QVERIFY(f.call(Maker, "Stock_List", QStringLiteral("<param ZQLB=\"11\" SCLB=\"SH\"/>")).rc < 0);
}

void tst_SqliteBusinessService::usersAndDictionaries()
{
    ServiceFixture f;
    QVERIFY(f.open());
    Answer a = f.call(Maker, "SysMngUserList_AJS", QStringLiteral("<Param JSDM=\"jjkj\"/>"));
    QCOMPARE(a.column("l_id"), (QStringList{"1001", "1002", "1003", "1004"}));
    QCOMPARE(a.column("vc_name").first(), "演示制单员");
    a = f.call(Maker, "Dict_Items", QStringLiteral("<Param Name=\"用户列表\"/>"));
    // The dictionary has one user more than the role's list above: number 1, which does not belong
    // to it.
    QCOMPARE(a.column("vc_key"), (QStringList{"1", "1001", "1002", "1003", "1004"}));

    for (int set = 1; set <= 3; ++set)
        QVERIFY(f.setGrant(Maker, set, -1));
    // Leaves the maker just the two account sets 101 and 203, whatever the demo data had granted;
    // container 2 is added next without any right.
    QVERIFY(f.exec("DELETE FROM grants WHERE l_user = 1001 AND l_ztbh NOT IN (101, 203)"));
    QVERIFY(f.setGrant(Maker, 2, 0));
    a = f.call(Maker, "Dict_Items", QStringLiteral("<Param Name=\"用户账套\"/>"));
    // Visibility is enough to be listed, so the container with the grant 0 is there. It comes
    // after the account sets although its number is smaller.
    QCOMPARE(a.column("vc_key"), (QStringList{"101", "203", "2"}));
    QCOMPARE(a.column("vc_name").first(), "稳健增长一号");
    // The same grants split by type: this dictionary has the account sets, and the next one the
    // containers.
    QCOMPARE(
        f.call(Maker, "Dict_Items", QStringLiteral("<Param Name=\"基金账套\"/>")).column("vc_key"),
        (QStringList{"101", "203"}));
    QCOMPARE(
        f.call(Maker, "Dict_Items", QStringLiteral("<Param Name=\"管理账套\"/>")).column("vc_key"),
        QStringList{"2"});
    QVERIFY(f.call(Maker, "Dict_Items", QStringLiteral("<Param Name=\"其他\"/>")).rc < 0);

    a = f.call(Maker, "Get_DatabaseDate", QString());
    QCOMPARE(a.rc, 0);
    QVERIFY(QDateTime::fromString(a.result.toString(), QStringLiteral("yyyy-MM-ddThh:mm:ss"))
                .isValid());
    a = f.call(Maker, "Module_Info", QStringLiteral("<Param/>"));
    QCOMPARE(a.column("vc_module"), QStringList{"pzTavrel"});
}

void tst_SqliteBusinessService::accountSets()
{
    ServiceFixture f;
    QVERIFY(f.open());
    // The maker sees container 2 (no rights), account set 102 (edit) and its sub-account set
    // 203 (confirm only), and 116, which has been closed.
    QVERIFY(f.exec("DELETE FROM grants WHERE l_user = 1001"));
    QVERIFY(f.setGrant(Maker, 2, 0));
    QVERIFY(f.setGrant(Maker, 102, AccountSetRight::Edit));
    QVERIFY(f.setGrant(Maker, 203, AccountSetRight::Confirm));
    QVERIFY(f.setGrant(Maker, 116, AllRights));

    Answer a = f.call(Maker, "Book_List",
                      QStringLiteral("<Param BookType=\"用户账套\" EntryID=\"0\"/>"));
    // A sub-account set follows its parent and the container comes last, so the order is not that
    // of the numbers.
    QCOMPARE(a.column("l_id"), (QStringList{"102", "203", "116", "2"}));
    // 102 hangs under container 1, which the maker does not get: it moves to the top.
    QCOMPARE(a.column("l_sjzt"), (QStringList{"0", "102", "0", "0"}));
    QCOMPARE(a.column("vc_ztlx"), (QStringList{"1", "2", "1", "3"}));
    // The grants exactly as given above, including the 0 of a container that is merely visible.
    QCOMPARE(a.column("l_grant"), (QStringList{"1", "8", "15", "0"}));
    // Of the grants 1, 8, 15 and 0 only 1 and 15 contain the edit bit, and those are the two
    // account sets that come back.
    a = f.call(Maker, "Book_List", QStringLiteral("<Param BookType=\"用户账套\" EntryID=\"1\"/>"));
    QCOMPARE(a.column("l_id"), (QStringList{"102", "116"}));
    a = f.call(Maker, "Book_List", QStringLiteral("<Param BookType=\"管理账套\" EntryID=\"0\"/>"));
    QCOMPARE(a.column("l_id"), QStringList{"2"});
    QVERIFY(f.call(Maker, "Book_List", QStringLiteral("<Param BookType=\"x\" EntryID=\"0\"/>")).rc
            < 0);
    QVERIFY(
        f.call(Maker, "Book_List", QStringLiteral("<Param BookType=\"用户账套\" EntryID=\"2\"/>"))
            .rc
        < 0);

    // The valuation list takes whatever text the module-information routine gave.
    const QString moduleInfo = f.call(Maker, "Module_Info", {}).result.toString();
    // The answer of one routine goes into the next unchanged, as the caller does it. A document
    // that is not acceptable XML is still refused, as the last line of the test shows.
    a = f.call(Maker, "Account_List_Valuate", moduleInfo);
    QCOMPARE(a.rc, 0);
    QCOMPARE(a.column("l_id"), (QStringList{"102", "203", "116", "2"}));
    // Row 2 is account set 116, the closed one. The closing date is there for it and absent, not
    // empty, for the open account set in row 0.
    const Row closed = a.rows.at(2);
    QVERIFY(closed.contains("d_destory"));
    QVERIFY(!a.rows.at(0).contains("d_destory"));
    for (const Row &r : a.rows) {
        for (const char *field : {"vc_name", "l_sjzt", "vc_ztlx", "d_create", "vc_accountdate"})
            QVERIFY2(r.contains(field), field);
    }
    QCOMPARE(a.rows.at(0).value("vc_fundcode"), "F10102");
    QVERIFY(f.call(Maker, "Account_List_Valuate", QStringLiteral("<!DOCTYPE x><Param/>")).rc < 0);
}

void tst_SqliteBusinessService::defaultSelectionStore()
{
    ServiceFixture f;
    QVERIFY(f.open());
    auto store = [&](int user, const char *method, const QString &params) {
        return f.call(user, QString::fromLatin1(method), params);
    };
    // Builds the request with pugixml and not by joining strings, because some keys hold quotes
    // and markup characters that need escaping.
    auto get = [&](int user, const QString &module, const QString &key) {
        pugi::xml_document doc;
        pugi::xml_node p = doc.append_child("Param");
        p.append_attribute("module") = module.toUtf8().constData();
        p.append_attribute("key") = key.toUtf8().constData();
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        return store(user, "UserDefaultGet", QString::fromStdString(out.str())).column("vc_value");
    };
    auto set = [&](int user, const char *method, const QString &key, const QString &value,
                   const QString &id = {}) {
        pugi::xml_document doc;
        pugi::xml_node p = doc.append_child("Param");
        p.append_attribute("module") = "ckyw_1";
        p.append_attribute("key") = key.toUtf8().constData();
        p.append_attribute("value") = value.toUtf8().constData();
        // The id attribute is left out when none is given, which is how the test below sends a
        // numbered entry without its number.
        if (!id.isEmpty())
            p.append_attribute("id") = id.toUtf8().constData();
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        return store(user, method, QString::fromStdString(out.str())).rc;
    };
    const QString module = QStringLiteral("ckyw_1");

    QCOMPARE(set(Maker, "UserDefaultSetPub", "DefaultFund", "101,102"), 0);
    // Stored without a number, a key has one value: the second call replaces the first, and
    // reading it back gives 103 alone.
    QCOMPARE(set(Maker, "UserDefaultSetPub", "DefaultFund", "103"), 0);
    QCOMPARE(get(Maker, module, "DefaultFund"), QStringList{"103"});
    QCOMPARE(set(Maker, "UserDefaultSetEx", "组 A", "101,102", "1"), 0);
    // The same key with another number is a second entry beside the first; both come back, in the
    // order of their numbers.
    QCOMPARE(set(Maker, "UserDefaultSetEx", "组 A", "103", "2"), 0);
    QCOMPARE(set(Maker, "UserDefaultSetEx", "B&C<\"x\">", "104", "1"), 0);
    const QString order = QStringLiteral("\"组 A\",B&C<\"x\">");
    QCOMPARE(set(Maker, "UserDefaultSetPub", "GroupOrder", order, "1"), 0);
    QCOMPARE(get(Maker, module, "组 A"), (QStringList{"101,102", "103"}));
    QCOMPARE(get(Maker, module, "B&C<\"x\">"), QStringList{"104"});
    // The order text holds quotes, a comma and markup characters and has to come back unchanged.
    QCOMPARE(get(Maker, module, "GroupOrder"), QStringList{order});
    // Another user's saved default (the demo data's) is not touched by the maker's.
    QCOMPARE(get(Checker, module, "DefaultFund"), QStringList{"101"});
    // The same key in another module is a different entry, and finding nothing gives an empty
    // list.
    QCOMPARE(get(Maker, "other", "DefaultFund"), QStringList{});

    // Removing the categories keeps the default selection and the category order.
    QCOMPARE(store(Maker, "UserDefaultDel", "<Param module=\"ckyw_1\"/>").rc, 0);
    QCOMPARE(get(Maker, module, "组 A"), QStringList{});
    QCOMPARE(get(Maker, module, "DefaultFund"), QStringList{"103"});
    QCOMPARE(get(Maker, module, "GroupOrder"), QStringList{order});

    // A numbered entry needs a number from 1 on: a missing one and 0 are refused. Requests without
    // a module or without a value fail below.
    QVERIFY(set(Maker, "UserDefaultSetEx", "组 A", "1", QString()) < 0);
    QVERIFY(set(Maker, "UserDefaultSetEx", "组 A", "1", "0") < 0);
    QVERIFY(store(Maker, "UserDefaultGet", "<Param key=\"DefaultFund\"/>").rc < 0);
    QVERIFY(store(Maker, "UserDefaultSetPub", "<Param module=\"ckyw_1\" key=\"k\"/>").rc < 0);
}

void tst_SqliteBusinessService::dutiesReportFindsAChangeVerifiedByItsMaker()
{
    ServiceFixture f;
    QVERIFY(f.open());
    for (int user : {Maker, Checker, SecondChecker})
        QVERIFY(f.setGrant(user, 101, AllRights));
    // A change made by the maker and verified by the checker, as it should be.
    const int clean = f.addTavrel(101, "2026-12-20", 1, "1000000000");
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(clean, 101, 1, "2026-12-20", "1.25")).rc, 0);
    QCOMPARE(f.call(Checker, "Tavrel_Verify", verifyParams(clean, 1)).rc, 0);
    // A change by the second checker and the maker, whose makers someone removed by hand:
    // the second checker could then verify it.
    const int planted = f.addTavrel(101, "2026-12-21", 2, "1000000000");
    QCOMPARE(
        f.call(SecondChecker, "Tavrel_Edit", tavrelEdit(planted, 101, 2, "2026-12-21", "1.5")).rc,
        0);
    QCOMPARE(f.call(Maker, "Tavrel_Edit", tavrelEdit(planted, 101, 2, "2026-12-21", "1.6")).rc, 0);
    // Done in SQL behind the service's back: with the entry of 1004 gone, the service no longer
    // knows that this user took part, and the verification that follows goes through.
    QVERIFY(f.exec("DELETE FROM pending_makers WHERE l_id = ?1 AND vc_user = '1004'",
                   {QString::number(planted)}));
    QCOMPARE(f.call(SecondChecker, "Tavrel_Verify", verifyParams(planted, 1)).rc, 0);

    // The log's times are the service's clock: the days around today hold both.
    const QString from = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const QString to = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    auto report = [&](int user, const QString &begin, const QString &end, const QString &sets) {
        return f.call(user, "Sys_SodReport",
                      paramsDoc({{"begindate", begin}, {"enddate", end}, {"FundID", sets}}));
    };
    // An empty FundID stands for all account sets the user sees here, unlike in the lists, where
    // it stands for none.
    Answer a = report(Checker, from, to, "");
    QCOMPARE(a.rc, 0);
    QVERIFY(a.wellFormed);
    QCOMPARE(a.column("l_record"), (QStringList{QString::number(clean), QString::number(planted)}));
    QCOMPARE(a.column("vc_kind"), (QStringList{"tavrel", "tavrel"}));
    QCOMPARE(a.column("l_ztbh"), (QStringList{"101", "101"}));
    QCOMPARE(a.column("vc_action"), (QStringList{"verify-confirm", "verify-confirm"}));
    QCOMPARE(a.column("vc_fhr"), (QStringList{"1002", "1004"}));
    // The makers come from the log, which still has the edit by 1004 although the list of pending
    // makers lost it. That difference is what the report exists to find.
    QCOMPARE(a.column("vc_zdr"), (QStringList{"1001", "1001,1004"}));
    // Marks a row whose verifier is among its makers: 1002 is not in the first list, while 1004 is
    // in 1001,1004.
    QCOMPARE(a.column("l_wg"), (QStringList{"0", "1"}));
    // Three days are accepted, because the test may run across midnight or the service's clock may
    // be in another time zone than the test's.
    QVERIFY(a.rows.first().value("d_fhsj").startsWith(QDate::currentDate().toString(Qt::ISODate))
            || a.rows.first().value("d_fhsj").startsWith(from)
            || a.rows.first().value("d_fhsj").startsWith(to));

    // The period, the account sets chosen and the ones the user sees bound the rows.
    QCOMPARE(report(Checker, "2026-01-01", "2026-01-31", "").rows.size(), 0);
    // Account set 102 is visible to the asking user but has no such change, so the result is
    // empty; adding 101 brings both rows back.
    QCOMPARE(report(Checker, from, to, "102").rows.size(), 0);
    QCOMPARE(report(Checker, from, to, "101,102").rows.size(), 2);
    QVERIFY(f.setGrant(SqliteDemo::ViewerUserId, 101, -1));
    // The viewer names 101 outright without seeing it. The answer is an empty report and not a
    // refusal.
    a = report(SqliteDemo::ViewerUserId, from, to, "101");
    QCOMPARE(a.rc, 0);
    QCOMPARE(a.rows.size(), 0);
    // A month that does not exist, an end before the beginning, and a list of account sets with
    // the wrong separator. Each has to give a message and not an empty report, which would read as
    // nothing found.
    for (const auto &[begin, end, sets] :
         {std::tuple{"2026-13-01", "2026-12-31", ""}, std::tuple{"2026-12-31", "2026-12-01", ""},
          std::tuple{"2026-12-01", "2026-12-31", "101;102"}}) {
        a = report(Checker, begin, end, sets);
        QVERIFY2(a.rc < 0 && !a.message.isEmpty(), begin);
    }
}

QTEST_GUILESS_MAIN(tst_SqliteBusinessService)
#include "tst_sqlitebusinessservice.moc"
