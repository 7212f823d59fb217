#include "backendcontext.h"
#include "paramencipher.h"
#include "schema.h"
#include "sqlitebusinessservice.h"

namespace {

// One row of account_sets before it is written. Its position in the list matters too: rights,
// creation date and l_cplx are worked out from the index.
struct DemoAccountSet
{
    qint64 id;
    QString code;
    QString name;
    // The id of the entry above it, 0 at the top level.
    qint64 parent;
    // 3 for a container, 1 for an account set, 2 for a sub-account set. Containers get no fund
    // code and no records.
    int kind;
};

// demoAccountSets() indexes this with 0 to 15, so it must keep at least sixteen names.
const char *const FundNames[]
    = {"稳健增长一号", "价值精选",   "成长先锋",     "红利优选", "纯债增利",     "短债添利",
       "信用精选",     "利率债指数", "安心理财一号", "鑫享专户", "睿远资管计划", "恒盈一期",
       "量化对冲一号", "均衡配置",   "科技创新",     "消费升级"};

// Three containers holding four account sets each, four account sets at the top; every third
// account set has two sub-account sets (share classes), every third after that one.
std::vector<DemoAccountSet> demoAccountSets()
{
    std::vector<DemoAccountSet> sets;
    const char *const containers[] = {"权益类产品", "固定收益类产品", "专户及资管产品"};
    // Containers take ids 1 to 3 and codes C01 to C03; the parent formula below relies on these
    // ids.
    for (int c = 0; c < 3; ++c)
        sets.push_back({c + 1, QStringLiteral("C%1").arg(c + 1, 2, 10, QChar(u'0')),
                        QString::fromUtf8(containers[c]), 0, 3});
    for (int i = 0; i < 16; ++i) {
        const qint64 id = 101 + i;
        // Integer division puts four sets in each container: i = 0 to 3 go under 1, 4 to 7 under
        // 2, 8 to 11 under 3, and 12 to 15 stay at the top.
        const qint64 parent = i < 12 ? 1 + i / 4 : 0;
        const QString code = QStringLiteral("%1").arg(i + 1, 3, 10, QChar(u'0'));
        const QString name = QString::fromUtf8(FundNames[i]);
        sets.push_back({id, code, name, parent, 1});
        // i = 0 has no share class, i = 1 has one (A), i = 2 has two (A and C), and so on in turn.
        // That makes 15 sub-account sets and 34 entries in all.
        const int children = i % 3;
        const char *const classes[] = {"A", "C"};
        for (int k = 0; k < children; ++k) {
            // Two ids are set aside for each parent, so they cannot collide: i = 5 gives 211 and
            // 212, with codes 006A and 006C.
            sets.push_back({201 + i * 2 + k, code + QLatin1String(classes[k]),
                            name + QLatin1String(classes[k]) + QStringLiteral("类"), id, 2});
        }
    }
    return sets;
}

struct DemoUser
{
    int id;
    const char *code;
    const char *name;
    const char *role;
};

// The record SQL below names makers and checkers by the literals '1001' and '1002', which do not
// follow these constants if they change.
const DemoUser DemoUsers[] = {
    {1, "admin", "系统管理员", "admin"},
    {SqliteDemo::MakerUserId, "maker", "演示制单员", "jjkj"},
    {SqliteDemo::CheckerUserId, "checker", "演示复核员", "jjkj"},
    {SqliteDemo::ViewerUserId, "viewer", "演示查询员", "jjkj"},
    {SqliteDemo::SecondCheckerUserId, "checker2", "演示复核员二", "jjkj"},
};

// Rights of a demo user on the account set at `index` of the demo list; -1 for none at all.
int demoGrant(int userId, int index)
{
    // 0 and -1 differ: with 0 a grants row is written and the user sees the set without any right
    // on it; with -1 no row is written.
    switch (userId) {
    case 1:
    case SqliteDemo::CheckerUserId:
        return AccountSetRight::Edit | AccountSetRight::Delete | AccountSetRight::Verify
               | AccountSetRight::Confirm;
    case SqliteDemo::MakerUserId:
        // Of the 34 indexes, 5, 16 and 27 land here and leave the maker with sets that can be seen
        // but not changed.
        if (index % 11 == 5)
            return 0;
        // Indexes 3, 10, 17, 24 and 31 allow editing, but neither deletion nor confirmation.
        if (index % 7 == 3)
            return AccountSetRight::Edit;
        return AccountSetRight::Edit | AccountSetRight::Delete | AccountSetRight::Confirm;
    case SqliteDemo::ViewerUserId:
        // The viewer gets the even indexes and the second checker the odd ones, so no account set
        // is visible to both.
        return index % 2 == 0 ? 0 : -1;
    case SqliteDemo::SecondCheckerUserId:
        return index % 2 == 1 ? AccountSetRight::Edit | AccountSetRight::Verify : -1;
    }
    return -1;
}

// Picked with n % 12, and ProductWords with (n / 12) % 8, so both divisors must follow the lengths
// of these arrays.
const char *const CompanyWords[] = {"安泰", "博远", "诚信", "鼎盛", "恒丰", "嘉禾",
                                    "君安", "明德", "润和", "盛世", "泰和", "鑫元"};
const char *const ProductWords[] = {"成长混合", "价值精选", "纯债债券", "货币市场",
                                    "指数增强", "稳健配置", "科技主题", "红利指数"};

// Small tables the record generators pick from by the record number.
const char DemoTablesSql[] = R"sql(
CREATE TEMP TABLE demo_books (k INTEGER PRIMARY KEY, l_id INTEGER);
CREATE TEMP TABLE demo_days (k INTEGER PRIMARY KEY, d TEXT, confirmed TEXT, nav_file TEXT,
    trade_file TEXT);
CREATE TEMP TABLE demo_states (k INTEGER PRIMARY KEY, l_qrzt INTEGER, l_xgbz INTEGER,
    vc_qrr TEXT, vc_maker TEXT, vc_fhr TEXT);
INSERT INTO temp.demo_states VALUES
    (0, 1, 0, NULL, '1001', NULL), (1, 1, 0, NULL, '1001', NULL), (2, 1, 0, NULL, '1001', NULL),
    (3, 1, 0, NULL, '1001', NULL), (4, 1, 0, NULL, '1001', NULL),
    (5, 2, 0, '1002', '1001', '1002'), (6, 3, 0, '1002', '1001', NULL),
    (7, 1, 1, NULL, '1001', NULL), (8, 1, 2, NULL, '1001', NULL), (9, 1, 3, NULL, '1001', NULL),
    (10, 1, 2, NULL, '1002', NULL), (11, 3, 3, '1002', '1002', NULL);
CREATE TEMP TABLE demo_times (k INTEGER PRIMARY KEY, t TEXT);
WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < 599)
INSERT INTO temp.demo_times
SELECT n, 'T' || substr('0' || (8 + n % 10), -2) || ':' || substr('0' || (n % 60), -2) || ':00'
FROM seq;
CREATE TEMP TABLE demo_texts (k INTEGER PRIMARY KEY, zh TEXT, kh TEXT, dm TEXT, mc TEXT);
WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < 4999)
INSERT INTO temp.demo_texts
SELECT n, 'WB' || substr('0000000' || (n + 1), -8),
    CASE WHEN n % 97 = 0 THEN 'A&B "联合" 50%专户' ELSE '机构客户' || (n % 50 + 1) || '号' END,
    'OF' || substr('0000' || (n % 800 + 1), -5), '外部基金' || (n % 800 + 1) || '期'
FROM seq;
)sql";

// NOLINTNEXTLINE(readability-function-size): the fixed demo rows, table after table
bool insertFixedData(SqliteDb &db, const DemoOptions &demo)
{
    for (const DemoUser &u : DemoUsers) {
        if (!db.query("INSERT INTO users (l_id, vc_code, vc_name, vc_jsdm) VALUES (?1, ?2, ?3, ?4)")
                 .bind(1, u.id)
                 .bindUtf8(2, u.code)
                 .bindUtf8(3, u.name)
                 .bindUtf8(4, u.role)
                 .exec())
            return false;
    }

    const std::vector<DemoAccountSet> sets = demoAccountSets();
    for (size_t i = 0; i < sets.size(); ++i) {
        const DemoAccountSet &s = sets[i];
        const QDate created = QDate(2018, 1, 15).addDays(qint64(i) * 37);
        // One account set was closed, so that the trees show a destroy date.
        const bool closed = s.kind == 1 && i == sets.size() - 1;
        if (!db.query("INSERT INTO account_sets (l_id, vc_code, vc_name, l_sjzt, l_ztlx, "
                      "vc_fundcode, d_create, d_destory, l_cplx, vc_accountdate) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
                 .bind(1, s.id)
                 .bind(2, s.code)
                 .bind(3, s.name)
                 .bind(4, s.parent)
                 .bind(5, s.kind)
                 .bind(6, s.kind == 3 ? QString() : QStringLiteral("F%1").arg(s.id + 10000))
                 .bind(7, created.toString(Qt::ISODate))
                 .bindOptional(8,
                               closed ? demo.today.addYears(-1).toString(Qt::ISODate) : QString())
                 .bind(9, 1 + int(i % 3))
                 .bind(10, demo.today.addDays(-1).toString(Qt::ISODate))
                 .exec())
            return false;
        for (const DemoUser &u : DemoUsers) {
            const int grant = demoGrant(u.id, int(i));
            if (grant < 0)
                continue;
            if (!db.query("INSERT INTO grants (l_user, l_ztbh, l_grant) VALUES (?1, ?2, ?3)")
                     .bind(1, u.id)
                     .bind(2, s.id)
                     .bind(3, grant)
                     .exec())
                return false;
        }
    }

    // The maker's account-set categories in the window's category menu.
    const struct
    {
        const char *key;
        const char *value;
        int piece; // 0 for the order of the categories
    } categories[] = {{"GroupOrder", "权益精选,固收组合", 0},
                      {"权益精选", "101,102,103", 1},
                      {"固收组合", "105,106,107,108", 1}};
    for (const auto &c : categories) {
        if (!db.query("INSERT INTO user_defaults (l_user, vc_module, vc_key, l_id, vc_value, l_ex) "
                      "VALUES (?1, 'ckyw_1', ?2, 1, ?3, ?4)")
                 .bind(1, SqliteDemo::MakerUserId)
                 .bindUtf8(2, c.key)
                 .bindUtf8(3, c.value)
                 .bind(4, c.piece)
                 .exec())
            return false;
    }

    // Each demo user's saved default account set, which the window opens on: the first one the
    // user may edit (else the one with the most rights), as a new user would have saved it.
    if (!db.execScript(
            "INSERT INTO user_defaults (l_user, vc_module, vc_key, l_id, vc_value, l_ex) "
            "SELECT u.l_id, 'ckyw_1', 'DefaultFund', 1, CAST(("
            "  SELECT a.l_id FROM account_sets a JOIN grants g ON g.l_ztbh = a.l_id "
            "  WHERE g.l_user = u.l_id AND a.l_ztlx <> 3 "
            "  ORDER BY (g.l_grant & 1) DESC, g.l_grant DESC, a.vc_code LIMIT 1) AS TEXT), 0 "
            "FROM users u WHERE EXISTS (SELECT 1 FROM grants g WHERE g.l_user = u.l_id)"))
        return false;

    // Securities 1..200 are the funds and products (category "11") the records point at;
    // every third of them trades in the interbank market and shows its ISIN. 201..300 are
    // stocks of category "12".
    for (int n = 1; n <= 300; ++n) {
        int market, kind;
        QString code, isin, marketCode, category;
        if (n <= 200) {
            category = QStringLiteral("11");
            if (n % 3 == 0) {
                market = 3;
                kind = 2;
                code = QStringLiteral("21%1").arg(n, 5, 10, QChar(u'0')); // seven characters
                isin = QStringLiteral("CND1000%1").arg(n, 5, 10, QChar(u'0'));
            } else {
                market = n % 3;
                kind = 1;
                code = market == 1 ? QStringLiteral("51%1").arg(n, 4, 10, QChar(u'0'))
                                   : QStringLiteral("16%1").arg(n, 4, 10, QChar(u'0'));
            }
        } else {
            category = QStringLiteral("12");
            market = 1 + n % 2;
            kind = 3;
            code = market == 1 ? QStringLiteral("60%1").arg(n, 4, 10, QChar(u'0'))
                               : QStringLiteral("00%1").arg(n, 4, 10, QChar(u'0'));
            if (n % 25 == 0)
                marketCode = QStringLiteral("SHB");
        }
        const QString company = QString::fromUtf8(CompanyWords[n % 12]);
        const QString product = QString::fromUtf8(ProductWords[(n / 12) % 8]);
        const QString name = n <= 200 ? company + product : company + QStringLiteral("股份");
        const QString shortName = n <= 200 ? company + product.left(2) : name;
        if (!db.query("INSERT INTO securities (l_zqnm, vc_zqdm, vc_zqmc, vc_zqjc, l_sclb, l_zqlb, "
                      "vc_zqlbdm, vc_isin, vc_scbm) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                 .bind(1, n)
                 .bind(2, code)
                 .bind(3, name)
                 .bind(4, shortName)
                 .bind(5, market)
                 .bind(6, kind)
                 .bind(7, category)
                 .bindOptional(8, isin)
                 .bindOptional(9, marketCode)
                 .exec())
            return false;
    }

    struct Param
    {
        const char *code;
        QString value;
        int method;
    };
    const Param params[] = {
        {"FHSZ_XNJZSJWHSFFH", QStringLiteral("1"), 0},
        // An undo says why.
        {"FHSZ_CXYYBT", QStringLiteral("1"), 0},
        {"QYGMSF", QStringLiteral("0"), 0},
        {"GZ_XNJZJD", QStringLiteral("9"), 0},
        // The plausibility checks, on with their default bands and limits.
        {"JCSZ_SFQY", QStringLiteral("1"), 0},
        {"JCSZ_JGFD", QStringLiteral("5"), 0},
        {"JCSZ_CXFD", QStringLiteral("20"), 0},
        {"JCSZ_CQCS", QStringLiteral("5"), 0},
        {"JCSZ_CQTS", QStringLiteral("10"), 0},
        {"JCSZ_JYRC", QStringLiteral("0.5"), 0},
        // Interface secrets the module never shows: one under the deployment's key, one under
        // the number of the demo maker.
        {"XNJZ_WBSJMY", encipherParamValue(QStringLiteral("wbsj-2026-接口"), demo.paramKey), 2},
        {"XNJZ_ZDYMY",
         encipherParamValue(QStringLiteral("maker-only"), QString::number(SqliteDemo::MakerUserId)),
         1},
    };
    for (const Param &p : params) {
        if (!demo.valueChecks && qstrncmp(p.code, "JCSZ_", 5) == 0)
            continue;
        if (p.value.isEmpty()) {
            db.recordError(QStringLiteral("无法加密系统参数 %1").arg(QLatin1String(p.code)));
            return false;
        }
        if (!db.query("INSERT INTO sys_params (l_ztbh, vc_csdm, vc_value, l_jmfs) "
                      "VALUES (0, ?1, ?2, ?3)")
                 .bindUtf8(1, p.code)
                 .bind(2, p.value)
                 .bind(3, p.method)
                 .exec())
            return false;
    }

    // What the generators below pick from by the record number: the account sets records
    // belong to, the days, the times of day, the states, and the external fund texts.
    if (!db.execScript(DemoTablesSql))
        return false;
    int k = 0;
    for (const DemoAccountSet &s : sets) {
        if (s.kind == 3)
            continue;
        if (!db.query("INSERT INTO temp.demo_books (k, l_id) VALUES (?1, ?2)")
                 .bind(1, k++)
                 .bind(2, s.id)
                 .exec())
            return false;
    }
    for (int day = 0; day < 14; ++day) {
        const QDate d = demo.today.addDays(-day);
        const QString file = d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
        if (!db.query("INSERT INTO temp.demo_days (k, d, confirmed, nav_file, trade_file) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)")
                 .bind(1, day)
                 .bind(2, d.toString(Qt::ISODate))
                 .bind(3, d.toString(Qt::ISODate) + QStringLiteral("T17:30:00"))
                 .bind(4, QStringLiteral("虚拟净值_") + file)
                 .bind(5, QStringLiteral("交易流水_") + file)
                 .exec())
            return false;
    }
    return true;
}

// What both kinds' demo records share: number, account set, security, external account,
// state and makers (the columns and their values in the same order), and the tables drawn from.
#define DEMO_RECORD_COLUMNS                                                                        \
    "l_id, l_ztbh, l_zqnm, vc_zqdm, vc_zqjc, vc_wbjjzh, vc_wbkhmc, vc_wbjjdm, vc_wbjjmc, "         \
    "vc_glyjbh, l_qrzt, l_xgbz, vc_qrr, d_qrsj, vc_maker, d_modify, vc_maker0, vc_fhr, d_check"
#define DEMO_RECORD_VALUES                                                                         \
    "n, b.l_id, CASE WHEN n % 20 = 7 THEN NULL ELSE s.l_zqnm END, s.vc_zqdm, s.vc_zqjc,\n"         \
    "    x.zh, x.kh, x.dm, x.mc, 'ML' || (1000000 + n / 5),\n"                                     \
    "    st.l_qrzt, st.l_xgbz, st.vc_qrr, CASE WHEN st.vc_qrr IS NOT NULL THEN d.confirmed END,\n" \
    "    st.vc_maker, d.d || m.t, '1001', st.vc_fhr, CASE WHEN st.vc_fhr IS NOT NULL THEN "        \
    "d.confirmed END\n"
#define DEMO_RECORD_SOURCES                                                                        \
    "\n"                                                                                           \
    "FROM seq\n"                                                                                   \
    "JOIN temp.demo_books b ON b.k = CASE WHEN n % 5 IN (0, 3) THEN n / 10 % 2 ELSE n % ?2 END\n"  \
    "JOIN temp.demo_days d ON d.k = CASE WHEN n % 10 < 4 THEN 0 ELSE n % 10 - 3 END\n"             \
    "JOIN temp.demo_states st ON st.k = n % 12\n"                                                  \
    "JOIN temp.demo_times m ON m.k = n % 600\n"                                                    \
    "JOIN temp.demo_texts x ON x.k = n % 5000\n"                                                   \
    "JOIN securities s ON s.l_zqnm = 1 + (n * 7) % 200\n"
#define DEMO_SEQUENCE                                                                              \
    "WITH RECURSIVE seq(n) AS (SELECT 1 WHERE ?1 > 0 UNION ALL SELECT n + 1 FROM seq WHERE n < "   \
    "?1)\n"

// Records cycle through the states by l_id % 12: 0-4 unconfirmed, 5 confirmed, 6 discarded,
// 7 a pending addition, 8 a pending modification, 9 a pending deletion (all by the maker),
// 10 a pending modification and 11 a pending deletion of a discarded record by the checker.
// Every twentieth record (l_id % 20 = 7) came without a known security. Two records in five
// belong to the first two account sets and four in ten fall on the newest day, so that the
// window, which starts on one account set and one day, has records in every state to show.
const char TavrelSql[]
    = DEMO_SEQUENCE "INSERT INTO tavrel (" DEMO_RECORD_COLUMNS
                    ", d_hqrq, en_xnjz, en_feye, vc_wjmc)\nSELECT " DEMO_RECORD_VALUES R"sql(,
    d.d, 1000000000 + (n * 7919) % 900000000, ((n * 104729) % 1000000000) * 10000, d.nav_file)sql" DEMO_RECORD_SOURCES;

// The extra join sets d_sqrq one to three days before d_qrrq. For n = 1, l_jylx is 2, en_je is
// (7919 + 10000) * 1000000 = 17919000000, l_sl is (104729 + 10000) * 10 = 1147290 and en_yjbc is
// 31 * 100 = 3100. en_yjbc is NULL unless n % 3 is 1, and the added 10000 keeps en_je and l_sl
// above zero.
const char WbjysjSql[]
    = DEMO_SEQUENCE "INSERT INTO wbjysj (" DEMO_RECORD_COLUMNS
                    ", d_qrrq, l_jylx, en_je, l_sl, d_sqrq, en_yjbc, en_feye, vc_wjmc)\n"
                    "SELECT " DEMO_RECORD_VALUES R"sql(,
    d.d, 1 + n % 3,
    ((n * 7919) % 100000000 + 10000) * 1000000,
    ((n * 104729) % 10000000 + 10000) * 10,
    a.d,
    CASE WHEN n % 3 = 1 THEN ((n * 31) % 1000000) * 100 END,
    ((n * 104729) % 1000000000) * 10,
    d.trade_file)sql" DEMO_RECORD_SOURCES "JOIN temp.demo_days a ON a.k = d.k + 1 + n % 3\n";

// The pending versions: a modification changes the value (and every third the share balance);
// a deletion keeps the values.
// Earlier prices that make some unconfirmed records break a plausibility check.
const char PlantedSql[] = R"sql(
-- Earlier prices that make some unconfirmed records break a check, so that the lists show
-- each kind: a rise of 30 % (beyond the excess band), one of 6 % (the warning band), five
-- days of the same value, and a previous value three weeks old.
INSERT OR IGNORE INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj, l_tavrel, vc_user, d_time)
SELECT t.l_ztbh, t.l_zqnm, date(t.d_hqrq, '-' || g.k || ' day'),
    CASE t.l_id % 50 WHEN 3 THEN t.en_xnjz * 10 / 13 WHEN 13 THEN t.en_xnjz * 100 / 106
                     ELSE t.en_xnjz END,
    NULL, '1', date(t.d_hqrq, '-' || g.k || ' day') || 'T07:00:00'
FROM tavrel t JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
                    UNION ALL SELECT 5 UNION ALL SELECT 21) g
  ON CASE t.l_id % 50 WHEN 33 THEN g.k = 21 WHEN 23 THEN g.k <= 5 ELSE g.k = 1 END
WHERE t.l_qrzt = 1 AND t.l_xgbz = 0 AND t.l_zqnm IS NOT NULL AND t.l_id % 50 IN (3, 13, 23, 33)
  AND NOT EXISTS (SELECT 1 FROM valuation_prices v WHERE v.l_ztbh = t.l_ztbh
                  AND v.l_zqnm = t.l_zqnm AND v.d_hqrq < t.d_hqrq);
)sql";

// The pending versions: a modification changes the value (and every third the share balance);
// a deletion keeps the values.
const char DerivedSql[] = R"sql(
INSERT INTO tavrel_pending (l_id, l_xgbz, l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc, en_xnjz,
    en_feye, vc_maker_prev, d_modify_prev)
SELECT l_id, l_xgbz, l_ztbh, d_hqrq, l_zqnm, vc_zqdm, vc_zqjc,
    CASE WHEN l_xgbz = 2 THEN en_xnjz + 12345678 ELSE en_xnjz END,
    CASE WHEN l_xgbz = 2 AND l_id % 3 = 0 THEN en_feye + 100000000 ELSE en_feye END,
    vc_maker0, d_hqrq || 'T08:00:00'
FROM tavrel WHERE l_xgbz IN (2, 3);

INSERT INTO wbjysj_pending (l_id, l_xgbz, l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc, l_jylx,
    en_je, l_sl, en_feye, vc_maker_prev, d_modify_prev)
SELECT l_id, l_xgbz, l_ztbh, d_qrrq, l_zqnm, vc_zqdm, vc_zqjc,
    CASE WHEN l_xgbz = 2 AND l_id % 2 = 0 THEN 1 + l_jylx % 3 ELSE l_jylx END,
    CASE WHEN l_xgbz = 2 THEN en_je + 50000000000 ELSE en_je END,
    l_sl, en_feye, vc_maker0, d_qrrq || 'T08:00:00'
FROM wbjysj WHERE l_xgbz IN (2, 3);

-- Prices of the confirmed records, and prices already there for some unconfirmed ones.
INSERT OR IGNORE INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj, l_tavrel, vc_user, d_time)
SELECT l_ztbh, l_zqnm, d_hqrq, en_xnjz, l_id, vc_qrr, d_qrsj
FROM tavrel WHERE l_qrzt = 2 AND l_zqnm IS NOT NULL;
INSERT OR IGNORE INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj, l_tavrel, vc_user, d_time)
SELECT l_ztbh, l_zqnm, d_hqrq, en_xnjz - 5000000, NULL, '1', d_hqrq || 'T07:00:00'
FROM tavrel WHERE l_qrzt = 1 AND l_id % 24 = 1 AND l_zqnm IS NOT NULL;

-- Reminders for the virtual NAV type, missing for every tenth account set and security.
INSERT INTO quote_reminders (l_ztbh, l_zqnm, l_jzlx)
SELECT b.l_id, s.l_zqnm, 2 FROM temp.demo_books b JOIN securities s
WHERE s.vc_zqlbdm = '11' AND (b.l_id + s.l_zqnm) % 10 <> 0;

DROP TABLE temp.demo_books;
DROP TABLE temp.demo_days;
DROP TABLE temp.demo_states;
DROP TABLE temp.demo_times;
DROP TABLE temp.demo_texts;
)sql";

} // namespace

bool createDemoData(SqliteDb &db, const DemoOptions &demo)
{
    if (!insertFixedData(db, demo))
        return false;
    qint64 books = 0;
    {
        SqliteQuery q = db.query("SELECT count(*) FROM temp.demo_books");
        if (!q.next())
            return false;
        books = q.int64(0);
    }
    const int records = qMax(0, demo.records);
    if (!db.query(TavrelSql).bind(1, records).bind(2, books).exec())
        return false;
    if (!db.query(WbjysjSql).bind(1, records).bind(2, books).exec())
        return false;
    if (!db.execScript(DerivedSql))
        return false;
    return !demo.valueChecks || db.execScript(PlantedSql);
}
