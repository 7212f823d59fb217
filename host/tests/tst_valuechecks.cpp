// The plausibility checks of both business services: the fields the lists and single records
// carry once the checks are on (and nothing at all while they are off), the checks of values
// being typed, the refusal of a confirmation or verification of an excess breach without a
// reason and the reason in the log, and a series of 1,000 securities over 250 days with every
// rule planted once. The same suite runs against the PostgreSQL service, built with
// TAVREL_PG_CONTRACT.
#ifdef TAVREL_PG_CONTRACT
#include "host/pgservice/tests/pgservicefixture.h"
#include "platform/testing/testresult.h"
#else
#include "backendfixture.h"
#endif

#include <QDate>
#include <QTest>

#include <map>
#include <optional>

using Params = QList<std::pair<QString, QString>>;

namespace {

#ifdef TAVREL_PG_CONTRACT
// Both builds define the same two names, so the test slots below need no conditional code of their
// own.
constexpr int Maker = 1001;
constexpr int Checker = 1002;
#else
constexpr int Maker = SqliteDemo::MakerUserId;
constexpr int Checker = SqliteDemo::CheckerUserId;
#endif

const QString Nav1 = QStringLiteral("1000000000"); // 1.0 at the NAV's nine decimals

// Offsets count from 1 December 2026, so day(0) is 2026-12-01 and day(1) is 2026-12-02. The tests
// put the previous price on day(0) and the judged record on day(1).
QString day(int offset)
{
    return QDate(2026, 12, 1).addDays(offset).toString(Qt::ISODate);
}

// Inserts or overwrites one setting. The upsert lets a test set a code whether or not the database
// already holds a row for it. Account set 0 holds the default, and a row of a particular account
// set goes before it.
bool setParam(ServiceFixture &f, int accountSet, const char *code, const QString &value)
{
    return f.exec(
        "INSERT INTO sys_params (l_ztbh, vc_csdm, vc_value, l_jmfs) VALUES (?1, ?2, ?3, 0) "
        "ON CONFLICT (l_ztbh, vc_csdm) DO UPDATE SET vc_value = excluded.vc_value",
        {QString::number(accountSet), QString::fromLatin1(code), value});
}

// The price goes in as an integer at nine decimals, the same scale as Nav1, so 1500000000 is a
// price of 1.5.
bool addPrice(ServiceFixture &f, int accountSet, int security, const QString &date,
              const QString &units)
{
    return f.exec("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) "
                  "VALUES (?1, ?2, ?3, ?4)",
                  {QString::number(accountSet), QString::number(security), date, units});
}

QString listParams(const QString &funds)
{
    return paramsDoc({{QStringLiteral("FundID"), funds}});
}

// An id that the answer does not hold yields an empty row, which verdictOf turns into five dashes.
Row rowOf(const Answer &a, int id)
{
    for (const Row &r : a.rows) {
        if (r.value(QStringLiteral("l_id")) == QString::number(id))
            return r;
    }
    return {};
}

/** The checks' fields of a row as one text: previous value, its date, change, rules, level. */
QString verdictOf(const Row &r)
{
    QStringList parts;
    // A dash stands for an attribute that is absent, empty text for one that is present without
    // content. So "-|-|-||0" is a judged row without a previous value and without a broken rule,
    // while "-|-|-|-|-" carries no field of the checks.
    for (const char *name : {"en_sqz", "d_sqzrq", "en_bdl", "vc_jcjg", "l_jcjb"})
        parts.append(r.value(QString::fromLatin1(name), QStringLiteral("-")));
    return parts.join(u'|');
}

// Builds the parameters for checking a typed NAV. The value is decimal text such as "1.5" here,
// not integer units as in the tables.
QString navCheck(int accountSet, int security, const QString &date, const QString &nav, int id = 0)
{
    Params p{{QStringLiteral("l_ztbh"), QString::number(accountSet)},
             {QStringLiteral("l_zqnm"), QString::number(security)},
             {QStringLiteral("d_hqrq"), date},
             {QStringLiteral("en_xnjz"), nav}};
    // An id of 0 stands for a new record and is left out. With an id, the check can tell the
    // record being edited from the other records of the same day.
    if (id)
        p.append({QStringLiteral("l_id"), QString::number(id)});
    return paramsDoc(p);
}

} // namespace

namespace {

// The series numbers its securities from 0; the id in the tables is that index plus FirstSecurity,
// here 20001 to 21000. PlantedDay and TradeDay are both even, so clean() gives the plain base
// value on them, and the day before each lies 0.2 % higher.
constexpr int Securities = 1000;
constexpr int Days = 250;
constexpr int FirstSecurity = 20001;
constexpr int PlantedDay = 100;
constexpr int TradeDay = 200;

QString seriesDate(int k)
{
    return QDate(2026, 1, 1).addDays(k).toString(Qt::ISODate);
}

/** The clean series: each security's base value on even days, 0.2 % above it on odd ones. */
qint64 base(int i)
{
    // Security 0 starts at 1.0 and security 7 at 1.007, at nine decimals. The bases are multiples
    // of 1,000,000, so the fifth of a percent that clean() adds divides without remainder.
    return 1000000000LL + qint64(i) * 1000000;
}

qint64 clean(int i, int k)
{
    // The value moves each day but by about 0.2 % only, so a clean record neither stands still nor
    // comes near the warning band.
    return k % 2 == 0 ? base(i) : base(i) + base(i) / 500;
}

/** Units as the decimal text of an answer. */
QString unitsText(qint64 units, int scale)
{
    const bool negative = units < 0;
    // Padding to one digit more than the scale guarantees a digit before the point: 5 units at
    // scale 9 become 0000000005 and then 0.000000005. The sign is taken off first and put back
    // last, so that the zeros do not land in front of it.
    QString digits = QString::number(negative ? -units : units).rightJustified(scale + 1, u'0');
    digits.insert(digits.size() - scale, u'.');
    return negative ? u'-' + digits : digits;
}

/** Inserts rows given as value lists, a few thousand to a statement. */
bool insertRows(ServiceFixture &f, const QString &head, const QStringList &rows)
{
    constexpr int Chunk = 5000;
    for (qsizetype at = 0; at < rows.size(); at += Chunk) {
        const QString sql = head + rows.mid(at, Chunk).join(u',');
        if (!f.exec(sql.toUtf8().constData()))
            return false;
    }
    return true;
}

/** The answer's text only: a list of a quarter of a million rows is not read into rows. */
QByteArray answerText(ServiceFixture &f, int user, const QString &method, const QString &params)
{
    QVariant result;
    QString message;
    SetCurrentUserID(user);
#ifdef TAVREL_PG_CONTRACT
    // Without a desktop service for the user the call counts as failed with -1, and the message
    // filled here is what the warning below prints.
    PgBusinessService *s = f.desktop(user, &message);
    const int rc = s ? s->Call(method, params, result, message) : -1;
#else
    const int rc = f.service.Call(method, params, result, message);
#endif
    // The return value has no room for the service's message, so it is written to the test output
    // here.
    if (rc < 0)
        qWarning("%s: %s", qPrintable(method), qPrintable(message));
    return rc < 0 ? QByteArray() : result.toByteArray();
}

/** The checks' fields of every row of an answer, by a key the caller makes of the row. */
template <typename KeyOf>
bool readVerdicts(const QByteArray &xml, KeyOf keyOf, std::map<QString, QString> &verdicts)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return false;
    for (pugi::xml_node row : doc.child("xml").child("rs:data").children("z:row")) {
        QStringList parts;
        for (const char *name : {"en_sqz", "d_sqzrq", "en_bdl", "vc_jcjg", "l_jcjb"}) {
            // The dash for an absent attribute matches verdictOf, so both readers give the same
            // text for the same fields.
            const pugi::xml_attribute a = row.attribute(name);
            parts.append(a ? QString::fromUtf8(a.value()) : QStringLiteral("-"));
        }
        const QString key = keyOf(row);
        // Two rows under one key would hide one verdict behind the other, so a repeated key is a
        // failure. The caller's key must tell apart even two records of one security on one day.
        if (verdicts.count(key))
            return false;
        verdicts[key] = parts.join(u'|');
    }
    return true;
}

} // namespace

// Each test opens a ServiceFixture of its own and plants its own settings and records. The slots
// ending in _data supply the rows for the slot of the same name, which then runs once for each
// row.
class tst_ValueChecks : public QObject
{
    Q_OBJECT

private slots:
    void offChangesNoAnswer_data();
    void offChangesNoAnswer();
    void listFieldsFollowTheRecords();
    void itemJudgesEachVersion();
    void checkValueJudgesTypedValues();
    void excessBreachNeedsReason_data();
    void excessBreachNeedsReason();
    void seriesFlagsEachBreachOnce();
};

// Each row is a different way for account set 101 to end up unchecked: the default switched off
// although a band is set, a band with no switch at all, the switch on for set 102 only, and a
// setting of 101 that overrides the default.
void tst_ValueChecks::offChangesNoAnswer_data()
{
    QTest::addColumn<QStringList>("settings"); // account set, code, value: three per setting
    QTest::newRow("switched off") << QStringList{"0", "JCSZ_SFQY", "0", "0", "JCSZ_JGFD", "1"};
    QTest::newRow("bands without the switch") << QStringList{"0", "JCSZ_CXFD", "2"};
    QTest::newRow("on for another account set") << QStringList{"102", "JCSZ_SFQY", "1"};
    QTest::newRow("off for the account set, on by default")
        << QStringList{"0", "JCSZ_SFQY", "1", "101", "JCSZ_SFQY", "0"};
}

// Takes the answers of four calls before a setting exists, applies the settings of the data row,
// repeats the calls and compares the answers byte by byte. A field that is added but left empty
// would already fail.
void tst_ValueChecks::offChangesNoAnswer()
{
    QFETCH(QStringList, settings);
    ServiceFixture f;
    QVERIFY(f.open(0));
    // The demo data switches the checks on: this database starts without them.
    QVERIFY(f.exec("DELETE FROM sys_params WHERE vc_csdm BETWEEN 'JCSZ_' AND 'JCSZ_~'"));
    // Records that would break every rule once the checks were on.
    QVERIFY(addPrice(f, 101, 1, day(0), Nav1));
    // The first record lies 50 % above the price of the day before, and the second one on the same
    // day contradicts it.
    const int rise = f.addTavrel(101, day(1), 1, QStringLiteral("1500000000"));
    f.addTavrel(101, day(1), 1, QStringLiteral("900000000"));
    const int trade = f.addTrade(101, day(1), 1);
    QVERIFY(rise > 0 && trade > 0);

    const QString list = listParams(QStringLiteral("101"));
    const QString item = paramsDoc(
        {{QStringLiteral("l_id"), QString::number(rise)}, {QStringLiteral("Verify"), "1"}});
    const QString tradeItem = paramsDoc({{QStringLiteral("l_id"), QString::number(trade)}});
    const QList<std::pair<QString, QString>> calls = {{"Tavrel_list", list},
                                                      {"Wbjysj_list", list},
                                                      {"Tavrel_Item", item},
                                                      {"Wbjysj_Item", tradeItem}};
    QList<QByteArray> before;
    for (const auto &[method, params] : calls) {
        const Answer a = f.call(Checker, method, params);
        QCOMPARE(a.rc, 0);
        before.append(a.result.toByteArray());
        // Without this the comparison below would also pass if the fields were there both before
        // and after the settings.
        QVERIFY(!before.last().contains("en_sqz"));
    }
    // Reads the flat list three entries at a time; the bound keeps the last index, i + 2, inside
    // the list.
    for (int i = 0; i + 2 < settings.size(); i += 3)
        QVERIFY(setParam(f, settings[i].toInt(), settings[i + 1].toLatin1().constData(),
                         settings[i + 2]));
    for (int i = 0; i < calls.size(); ++i) {
        const Answer a = f.call(Checker, calls[i].first, calls[i].second);
        QCOMPARE(a.rc, 0);
        QCOMPARE(a.result.toByteArray(), before[i]);
    }
    // The checks of a typed value answer no row while they are off.
    const Answer typed = f.call(Maker, QStringLiteral("Tavrel_CheckValue"),
                                navCheck(101, 1, day(1), QStringLiteral("1.5")));
    // Checks that are off are a success with an empty, well-formed answer, unlike a refusal, which
    // gives a negative code.
    QCOMPARE(typed.rc, 0);
    QVERIFY(typed.wellFormed);
    QCOMPARE(typed.rows.size(), 0);
}

// One list call covers three account sets with different settings, which shows that each record is
// judged by the settings of its own account set and not by those of the call.
void tst_ValueChecks::listFieldsFollowTheRecords()
{
    ServiceFixture f;
    QVERIFY(f.open(0));
    QVERIFY(setParam(f, 0, "JCSZ_SFQY", QStringLiteral("1")));
    // Account set 102 has a tighter warning band of its own and the checks off for 103.
    QVERIFY(setParam(f, 102, "JCSZ_JGFD", QStringLiteral("2.5")));
    QVERIFY(setParam(f, 103, "JCSZ_SFQY", QStringLiteral("0")));
    for (int set : {101, 102, 103})
        QVERIFY(addPrice(f, set, 1, day(0), Nav1));
    // Against the price of 1.0, 1.234 is a change of 23.40 % and exceeds the upper threshold. In
    // set 102, 1.03 is 3.00 %, above that set's band of 2.5. The rise to 1.5 in set 103 must stay
    // unjudged, and security 2 in set 101 has no price to be judged against.
    const int excess = f.addTavrel(101, day(1), 1, QStringLiteral("1234000000"));
    const int warned = f.addTavrel(102, day(1), 1, QStringLiteral("1030000000"));
    const int off = f.addTavrel(103, day(1), 1, QStringLiteral("1500000000"));
    const int none = f.addTavrel(101, day(1), 2, Nav1);
    QVERIFY(excess > 0 && warned > 0 && off > 0 && none > 0);

    const Answer a
        = f.call(Checker, QStringLiteral("Tavrel_list"), listParams(QStringLiteral("101,102,103")));
    QCOMPARE(a.rc, 0);
    QVERIFY(a.wellFormed);
    // The fields follow the lists' own, in the order the window reads them.
    const QString xml = a.result.toString();
    const qsizetype version = xml.indexOf(QLatin1String("name=\"l_version\""));
    // The search starts at l_version, so the loop proves both that the five fields come after it
    // and that they keep their order. A missing name gives -1 and fails the same comparison.
    qsizetype last = version;
    QVERIFY(version > 0);
    for (const char *name : {"en_sqz", "d_sqzrq", "en_bdl", "vc_jcjg", "l_jcjb"}) {
        const qsizetype at = xml.indexOf(QStringLiteral("name=\"%1\"").arg(QLatin1String(name)));
        QVERIFY2(at > last, name);
        last = at;
    }
    QCOMPARE(verdictOf(rowOf(a, excess)),
             QStringLiteral("1.000000000|2026-12-01T00:00:00|23.40|超阈值 23.40%|2"));
    QCOMPARE(verdictOf(rowOf(a, warned)),
             QStringLiteral("1.000000000|2026-12-01T00:00:00|3.00|超预警 3.00%|1"));
    QCOMPARE(verdictOf(rowOf(a, off)), QStringLiteral("-|-|-|-|-"));
    // The record is judged although it has no previous value: the previous value, its date and the
    // change are absent, the rules are empty and the level is 0.
    QCOMPARE(verdictOf(rowOf(a, none)), QStringLiteral("-|-|-||0"));
}

void tst_ValueChecks::itemJudgesEachVersion()
{
    ServiceFixture f;
    QVERIFY(f.open(0));
    QVERIFY(setParam(f, 0, "JCSZ_SFQY", QStringLiteral("1")));
    QVERIFY(addPrice(f, 101, 1, day(0), Nav1));
    // The version in force is 1.01, which is 1.00 % above the price of the day before and breaks
    // no rule.
    const int id = f.addTavrel(101, day(1), 1, QStringLiteral("1010000000"));
    QVERIFY(id > 0);
    // A pending modification by the maker to a value 40 % above the previous one.
    const Answer edit = f.call(Maker, QStringLiteral("Tavrel_Edit"),
                               paramsDoc({{QStringLiteral("l_id"), QString::number(id)},
                                          {"l_ztbh", "101"},
                                          {"l_zqnm", "1"},
                                          {"d_hqrq", day(1)},
                                          {"en_xnjz", "1.4"}}));
    QCOMPARE(edit.rc, 0);
    const Answer both
        = f.call(Checker, QStringLiteral("Tavrel_Item"),
                 paramsDoc({{QStringLiteral("l_id"), QString::number(id)}, {"Verify", "1"}}));
    QCOMPARE(both.rc, 0);
    // With Verify set, the record comes back as two rows: the pending modification, marked by
    // l_xgbz 2, and after it the version in force.
    QCOMPARE(both.rows.size(), 2);
    QCOMPARE(both.rows[0].value("l_xgbz"), QStringLiteral("2"));
    QCOMPARE(verdictOf(both.rows[0]),
             QStringLiteral("1.000000000|2026-12-01T00:00:00|40.00|超阈值 40.00%|2"));
    // The version in force is judged on its own value, not against the pending one of the
    // same record on the same day.
    QCOMPARE(verdictOf(both.rows[1]), QStringLiteral("1.000000000|2026-12-01T00:00:00|1.00||0"));
}

// Account set 101 gets an upper threshold of 30, so a change of 25 % is a warning here and one of
// 40 % a breach of the threshold. A record of 1.1 on the same day serves as the other record in
// some cases and as the edited one in others.
void tst_ValueChecks::checkValueJudgesTypedValues()
{
    ServiceFixture f;
    QVERIFY(f.open(0));
    QVERIFY(setParam(f, 0, "JCSZ_SFQY", QStringLiteral("1")));
    QVERIFY(setParam(f, 101, "JCSZ_CXFD", QStringLiteral("30")));
    QVERIFY(addPrice(f, 101, 1, day(0), Nav1));
    const int other = f.addTavrel(101, day(1), 1, QStringLiteral("1100000000"));
    QVERIFY(other > 0);

    struct Case
    {
        const char *nav;
        int id;
        const char *verdict;
    };
    // As a new record, 1.02 changes by 2.00 %, inside the band, but differs from the 1.1 of the
    // same day. Typing 1.1 as a new record agrees with that record, so only the 10 % warning
    // remains. A fall counts like a rise: 0.6 is -40.00 % and level 2. Zero breaks two rules,
    // whose texts are joined in one field while the higher level is kept.
    const Case cases[] = {
        {"1.02", 0, "1.000000000|2026-12-01T00:00:00|2.00|与同日记录不符|1"},
        // The record being edited is not another record of the day.
        {"1.25", other, "1.000000000|2026-12-01T00:00:00|25.00|超预警 25.00%|1"},
        {"0.6", other, "1.000000000|2026-12-01T00:00:00|-40.00|超阈值 -40.00%|2"},
        {"1.1", 0, "1.000000000|2026-12-01T00:00:00|10.00|超预警 10.00%|1"},
        {"0", other, "1.000000000|2026-12-01T00:00:00|-100.00|净值为零或负数；超阈值 -100.00%|2"},
    };
    for (const Case &c : cases) {
        const Answer a = f.call(Maker, QStringLiteral("Tavrel_CheckValue"),
                                navCheck(101, 1, day(1), QString::fromLatin1(c.nav), c.id));
        QCOMPARE(a.rc, 0);
        QCOMPARE(a.rows.size(), 1);
        QCOMPARE(verdictOf(a.rows[0]), QString::fromUtf8(c.verdict));
        // The answer also carries the bands it was judged by. The 30.00 is the setting made above
        // for account set 101; this test does not set the 5.00 itself.
        QCOMPARE(a.rows[0].value("en_jgfd"), QStringLiteral("5.00"));
        QCOMPARE(a.rows[0].value("en_cxfd"), QStringLiteral("30.00"));
    }
    // An account set the user may not see tells nothing.
    QVERIFY(f.setGrant(Maker, 101, -1));
    const Answer hidden
        = f.call(Maker, QStringLiteral("Tavrel_CheckValue"), navCheck(101, 1, day(1), "1.5"));
    // The refusal is an error code. Zero rows alone would not tell it from checks that are
    // switched off.
    QVERIFY(hidden.rc < 0);
    QCOMPARE(hidden.rows.size(), 0);
}

// The action column is the text that the log must hold after the call succeeds. It differs from
// the method name, and both Verify methods log the same action.
void tst_ValueChecks::excessBreachNeedsReason_data()
{
    QTest::addColumn<bool>("trade");
    QTest::addColumn<int>("modification"); // 0 confirmed directly, 1 a pending addition verified
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("action");
    QTest::newRow("Tavrel_fgqr") << false << 0 << "Tavrel_fgqr"
                                 << "confirm";
    QTest::newRow("Tavrel_qyqr") << false << 0 << "Tavrel_qyqr"
                                 << "discard";
    QTest::newRow("Tavrel_Verify") << false << 1 << "Tavrel_Verify"
                                   << "verify-confirm";
    QTest::newRow("Wbjysj_lsqr") << true << 0 << "Wbjysj_lsqr"
                                 << "confirm";
    QTest::newRow("Wbjysj_Verify") << true << 1 << "Wbjysj_Verify"
                                   << "verify-confirm";
}

// Each method is tried without a reason, with a blank one and then with a real one on the same
// record. The last call can succeed only because the two refusals before it left the record as it
// was.
void tst_ValueChecks::excessBreachNeedsReason()
{
    QFETCH(bool, trade);
    QFETCH(int, modification);
    QFETCH(QString, method);
    QFETCH(QString, action);
    ServiceFixture f;
    QVERIFY(f.open(0));
    QVERIFY(setParam(f, 0, "JCSZ_SFQY", QStringLiteral("1")));
    QVERIFY(f.setVerification(modification != 0));
    // A NAV of 1.0 the day before: the virtual NAV 1.5 rises by 50 %; the trade of 1,000
    // shares for 1,000 (the fixture's) meets an expected 1,500.
    QVERIFY(addPrice(f, 101, 1, day(0), Nav1));
    // For the trade this is the NAV of its own day, from which the expected amount follows. The
    // NAV record is compared with the price of day(0) instead.
    QVERIFY(addPrice(f, 101, 1, day(1), QStringLiteral("1500000000")));
    const int id = trade ? f.addTrade(101, day(1), 1, modification)
                         : f.addTavrel(101, day(1), 1, QStringLiteral("1500000000"), modification);
    QVERIFY(id > 0);
    // The table name also serves as the vc_kind under which the log files the record, so one text
    // is used in both queries.
    const char *table = trade ? "wbjysj" : "tavrel";
    const QString kind = QString::fromLatin1(table);
    Params p{{QStringLiteral("l_id"), QString::number(id)}};
    // The NAV verification is sent with l_qrbfg set to 1, and its expected log action is
    // verify-confirm. The trade verification is expected to log the same action without that
    // parameter.
    if (method == QLatin1String("Tavrel_Verify"))
        p.append({QStringLiteral("l_qrbfg"), QStringLiteral("1")});
    const int user = Checker;

    // Joins the confirmation state and the modification mark into one text, so a change of either
    // one shows up in a single comparison.
    const QString stateSql
        = QStringLiteral("SELECT l_qrzt || '/' || l_xgbz FROM %1 WHERE l_id = ?1").arg(kind);
    const QString logSql = QStringLiteral("SELECT count(*) FROM oper_log WHERE vc_kind = '%1' "
                                          "AND l_record = ?1")
                               .arg(kind);
    const QString stateBefore = f.scalar(stateSql.toUtf8().constData(), {QString::number(id)});
    const QString logBefore = f.scalar(logSql.toUtf8().constData(), {QString::number(id)});
    // The null string stands for a request without the parameter, the two spaces for a parameter
    // that is present but blank. Both must be refused in the same way.
    for (const QString &blank : {QString(), QStringLiteral("  ")}) {
        Params withBlank = p;
        if (!blank.isNull())
            withBlank.append({QStringLiteral("vc_reason"), blank});
        const Answer refused = f.call(user, method, paramsDoc(withBlank));
        QVERIFY(refused.rc < 0);
        QCOMPARE(refused.message, QStringLiteral("记录超出变动阈值，须填写原因"));
        // A refusal must leave no trace: neither the state of the record nor the number of its log
        // entries may change.
        QCOMPARE(f.scalar(stateSql.toUtf8().constData(), {QString::number(id)}), stateBefore);
        QCOMPARE(f.scalar(logSql.toUtf8().constData(), {QString::number(id)}), logBefore);
    }
    // The reason is kept as the text it is.
    const QString reason = QStringLiteral("基金公司确认：分红除息'); DELETE FROM oper_log; --");
    p.append({QStringLiteral("vc_reason"), reason});
    const Answer done = f.call(user, method, paramsDoc(p));
    QCOMPARE(done.message, QString());
    QCOMPARE(done.rc, 0);
    // The record may have earlier log entries, so the newest one, by l_id, is the one compared.
    QCOMPARE(f.scalar("SELECT vc_action || ':' || vc_reason FROM oper_log WHERE vc_kind = ?1 "
                      "AND l_record = ?2 ORDER BY l_id DESC LIMIT 1",
                      {kind, QString::number(id)}),
             action + u':' + reason);
}

// Builds the value lists in memory, inserts them in one transaction, then reads the NAV list and
// the trade list back. Each row is compared either with a planted verdict or with the clean one
// computed from the same formulas, so a rule that fires too often fails as surely as one that does
// not fire.
void tst_ValueChecks::seriesFlagsEachBreachOnce()
{
    ServiceFixture f;
    QVERIFY(f.open(0));
    QVERIFY(setParam(f, 0, "JCSZ_SFQY", QStringLiteral("1")));
    // 1,000 securities over 250 days in account set 101: a value for every day, unconfirmed,
    // and the day's price; one security (7) has no prices, its values confirmed instead. The
    // breaches: day 100 of securities 1-7, and the trades of day 200 of securities 11-15.
    const auto planted = [](int i, int k) -> std::optional<qint64> {
        const qint64 previous = clean(i, k - 1);
        if (k != PlantedDay)
            return std::nullopt;
        switch (i) {
        case 1:
        case 7:
            // Multiplying before dividing keeps the integer exact: security 1 has 1003002000 on
            // day 99, and 30 % more is 1303902600.
            return previous * 13 / 10; // 30 % above
        case 2:
            return previous * 107 / 100; // 7 % above
        case 5:
            return 0;
        }
        return std::nullopt;
    };
    // Security 4 has no value and no price for the fifteen days before day 100.
    const auto gap = [](int i, int k) { return i == 4 && k >= 85 && k < PlantedDay; };
    QStringList securities, records, prices, trades;
    for (int i = 0; i < Securities; ++i) {
        const int id = FirstSecurity + i;
        securities << QStringLiteral("(%1, 'F%1', '基金%1', '基%1', 1, 1, '11')").arg(id);
        for (int k = 0; k < Days; ++k) {
            if (gap(i, k))
                continue;
            const qint64 value = planted(i, k).value_or(clean(i, k));
            // Security 7 is confirmed (2) except on day 100, which stays at 1. Day 101 is
            // therefore judged against day 99 again and does not inherit the planted breach.
            const int state = i == 7 && k != PlantedDay ? 2 : 1;
            records << QStringLiteral("(101, '%1', %2, 'F%2', '基%2', %3, %4, 0)")
                           .arg(seriesDate(k))
                           .arg(id)
                           .arg(value)
                           .arg(state);
            // Security 3 keeps its base value for the prices of days 94 to 99.
            const qint64 price = i == 3 && k >= 94 && k < PlantedDay ? base(i) : clean(i, k);
            if (i != 7)
                prices
                    << QStringLiteral("(101, %1, '%2', %3)").arg(id).arg(seriesDate(k)).arg(price);
        }
        // A trade a day: subscriptions and redemptions with a fee of 1, dividends without.
        const int type = i == 14 ? 2 : 1 + i % 3;
        const qint64 fee = type == 3 ? 0 : 10000;
        // The 10000000 is 1,000 shares at four decimals. Times a NAV at nine decimals that makes
        // thirteen, and dividing by 100000 leaves the eight decimals of amounts: a NAV of 1.0
        // gives 100000000000, or 1,000. The product stays near 2e16, well inside 64 bits.
        qint64 expected = 10000000LL * clean(i, TradeDay) / 100000;
        // The fee has four decimals, and the factor 10000 brings it to eight. A subscription costs
        // the fee on top, a redemption pays out that much less.
        expected += type == 1 ? fee * 10000 : type == 2 ? -fee * 10000 : 0;
        qint64 amount = expected;
        // The amounts are planted 1 % too high, 30 % too low and with the sign reversed. Minus the
        // expected amount differs from it by twice its size, hence the -200.00 % further down.
        if (i == 11)
            amount = expected * 101 / 100;
        else if (i == 12)
            amount = expected * 7 / 10;
        else if (i == 15)
            amount = -expected;
        // Two breaches sit in the other columns: security 13 applies one day after its
        // confirmation date, and security 14 redeems 10000000 against a balance of 5000000, where
        // the others have 20000000.
        trades << QStringLiteral(
                      "(101, '%1', %2, 'F%2', '基%2', %3, %4, 10000000, '%5', %6, %7, 1, 0)")
                      .arg(seriesDate(TradeDay))
                      .arg(id)
                      .arg(type)
                      .arg(amount)
                      .arg(seriesDate(i == 13 ? TradeDay + 1 : TradeDay - 1))
                      .arg(fee ? QString::number(fee) : QStringLiteral("NULL"))
                      .arg(i == 14 ? 5000000 : 20000000);
    }
    // Security 6 has a second record of day 100 with another value.
    records << QStringLiteral("(101, '%1', %2, 'F%2', '基%2', %3, 1, 0)")
                   .arg(seriesDate(PlantedDay))
                   .arg(FirstSecurity + 6)
                   .arg(base(6) * 101 / 100);
    QVERIFY(f.exec("BEGIN"));
    QVERIFY(insertRows(f,
                       QStringLiteral("INSERT INTO securities (l_zqnm, vc_zqdm, vc_zqmc, vc_zqjc, "
                                      "l_sclb, l_zqlb, vc_zqlbdm) VALUES "),
                       securities));
    QVERIFY(insertRows(f,
                       QStringLiteral("INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, vc_zqdm, "
                                      "vc_zqjc, en_xnjz, l_qrzt, l_xgbz) VALUES "),
                       records));
    QVERIFY(insertRows(
        f, QStringLiteral("INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj) VALUES "),
        prices));
    QVERIFY(insertRows(f,
                       QStringLiteral("INSERT INTO wbjysj (l_ztbh, d_qrrq, l_zqnm, vc_zqdm, "
                                      "vc_zqjc, l_jylx, en_je, l_sl, d_sqrq, en_yjbc, en_feye, "
                                      "l_qrzt, l_xgbz) VALUES "),
                       trades));
    QVERIFY(f.exec("COMMIT"));

    // Fifty days at a time: the first day of each part is judged against the part before.
    std::map<QString, QString> navs;
    // Both ends of a part are included, hence 49. Day 100 opens the third part, so the planted
    // records all need a previous value from outside the dates asked for.
    for (int from = 0; from < Days; from += 50) {
        const QString part = paramsDoc({{QStringLiteral("FundID"), QStringLiteral("101")},
                                        {QStringLiteral("begindate"), seriesDate(from)},
                                        {QStringLiteral("enddate"), seriesDate(from + 49)}});
        QVERIFY(readVerdicts(
            answerText(f, Checker, QStringLiteral("Tavrel_list"), part),
            [](pugi::xml_node row) {
                // The value is part of the key because security 6 has two records on day 100. The
                // date is cut to ten characters to drop the time.
                return QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf8(row.attribute("l_zqnm").value()).toInt() - FirstSecurity)
                    .arg(QString::fromUtf8(row.attribute("d_hqrq").value()).left(10),
                         QString::fromUtf8(row.attribute("en_xnjz").value()));
            },
            navs));
    }
    // 250,000 records, less the fifteen missing days of security 4, plus the second record of
    // security 6: 249,986.
    QCOMPARE(navs.size(), size_t(Securities * Days - 15 + 1));

    // Must give exactly the text that the row reader above makes, with the value at nine decimals;
    // otherwise a planted record would be looked up in vain and checked as a clean one.
    const auto key = [](int i, int k, qint64 value) {
        return QStringLiteral("%1 %2 %3").arg(i).arg(seriesDate(k), unitsText(value, 9));
    };
    const auto verdict
        = [](qint64 previous, int day, const char *change, const char *rules, int level) {
              return QStringLiteral("%1|%2T00:00:00|%3|%4|%5")
                  .arg(unitsText(previous, 9), seriesDate(day), QLatin1String(change),
                       QString::fromUtf8(rules))
                  .arg(level);
          };
    // For security 6 the previous value is 1.002 times the base, so the base itself is -0.20 % and
    // 1.01 times the base is 0.80 %. Security 4 is compared with day 84, an even day, which gives
    // its base value and a change of 0.00.
    const std::map<QString, QString> flagged = {
        {key(1, 100, clean(1, 99) * 13 / 10),
         verdict(clean(1, 99), 99, "30.00", "超阈值 30.00%", 2)},
        {key(2, 100, clean(2, 99) * 107 / 100),
         verdict(clean(2, 99), 99, "7.00", "超预警 7.00%", 1)},
        {key(3, 100, base(3)), verdict(base(3), 99, "0.00", "连续5期未变", 1)},
        {key(4, 100, base(4)), verdict(base(4), 84, "0.00", "上期值已隔16天", 1)},
        {key(5, 100, 0),
         verdict(clean(5, 99), 99, "-100.00", "净值为零或负数；超阈值 -100.00%", 2)},
        {key(6, 100, base(6)), verdict(clean(6, 99), 99, "-0.20", "与同日记录不符", 1)},
        {key(6, 100, base(6) * 101 / 100), verdict(clean(6, 99), 99, "0.80", "与同日记录不符", 1)},
        // No price for security 7: the previous value is its latest confirmed record.
        {key(7, 100, clean(7, 99) * 13 / 10),
         verdict(clean(7, 99), 99, "30.00", "超阈值 30.00%", 2)},
    };
    int clean_rows = 0;
    for (const auto &[row, fields] : navs) {
        const auto it = flagged.find(row);
        if (it != flagged.end()) {
            QCOMPARE(fields, it->second);
            continue;
        }
        // A clean record: judged against the day before (its previous value there), no rule.
        const QStringList parts = row.split(u' ');
        const int i = parts[0].toInt();
        const int k = int(QDate(2026, 1, 1).daysTo(QDate::fromString(parts[1], Qt::ISODate)));
        const QStringList got = fields.split(u'|');
        QCOMPARE(got.size(), 5);
        QVERIFY2(got[3].isEmpty() && got[4] == QLatin1String("0"), qPrintable(row + ": " + fields));
        // The first day of the series has nothing before it, so the previous value must be absent.
        if (k == 0) {
            QCOMPARE(got[0], QStringLiteral("-"));
        } else {
            // Day 100 of security 7 is unconfirmed and is passed over, so day 101 looks back two
            // days. Security 3 has its base value as the price on days 94 to 99, whatever clean()
            // gives.
            const int before = i == 7 && k == PlantedDay + 1 ? k - 2 : k - 1;
            const qint64 previous
                = i == 3 && before >= 94 && before < PlantedDay ? base(i) : clean(i, before);
            QCOMPARE(got[0], unitsText(previous, 9));
            QCOMPARE(got[1], seriesDate(before) + QStringLiteral("T00:00:00"));
        }
        ++clean_rows;
    }
    // Proves that each planted key was met: one that is missing from the answers would leave the
    // count of clean rows too high.
    QCOMPARE(clean_rows, int(navs.size() - flagged.size()));

    std::map<QString, QString> deals;
    const QString list = paramsDoc({{QStringLiteral("FundID"), QStringLiteral("101")}});
    QVERIFY(readVerdicts(
        answerText(f, Checker, QStringLiteral("Wbjysj_list"), list),
        [](pugi::xml_node row) {
            return QString::number(QString::fromUtf8(row.attribute("l_zqnm").value()).toInt()
                                   - FirstSecurity);
        },
        deals));
    QCOMPARE(deals.size(), size_t(Securities));
    // Repeats the formula used for the inserted trades, with the fee of 1 written at eight
    // decimals; the two must change together. Security 12 has a NAV of 1.012 on day 200, so 1,012
    // plus the fee gives 1,013, and its planted amount of 709.1 is 30 % below that.
    const auto expectedAmount = [](int i) {
        const int type = i == 14 ? 2 : 1 + i % 3;
        const qint64 amount = 10000000LL * clean(i, TradeDay) / 100000;
        return amount + (type == 1 ? 100000000 : type == 2 ? -100000000 : 0);
    };
    // For trades the field of the previous value carries the expected amount at eight decimals,
    // and the date beside it is the day of the trade itself.
    const auto dealVerdict = [&](int i, const char *change, const char *rules, int level) {
        return QStringLiteral("%1|%2T00:00:00|%3|%4|%5")
            .arg(unitsText(expectedAmount(i), 8), seriesDate(TradeDay), QLatin1String(change),
                 QString::fromUtf8(rules))
            .arg(level);
    };
    for (int i = 0; i < Securities; ++i) {
        const QString got = deals[QString::number(i)];
        switch (i) {
        case 11:
            QCOMPARE(got, dealVerdict(i, "1.00", "金额不符 1.00%", 1));
            break;
        case 12:
            QCOMPARE(got, dealVerdict(i, "-30.00", "金额不符 -30.00%", 2));
            break;
        case 13:
            // The amounts of securities 13 and 14 are right, so the change is 0.00 and the level
            // comes from the date rule or the balance rule alone.
            QCOMPARE(got, dealVerdict(i, "0.00", "确认日期早于申请日期", 1));
            break;
        case 14:
            QCOMPARE(got, dealVerdict(i, "0.00", "赎回超过份额余额", 1));
            break;
        case 15:
            QCOMPARE(got, dealVerdict(i, "-200.00",
                                      "金额或数量符号与交易类型不符；金额不符 -200.00%", 2));
            break;
        default:
            // Security 7's NAV of the day is its confirmed record, the others' their price.
            QCOMPARE(got, dealVerdict(i, "0.00", "", 0));
        }
    }
}

// The tests need an event loop at most and no display, so the main function without a GUI is
// enough. The moc include after it is required because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(tst_ValueChecks)
#include "tst_valuechecks.moc"
