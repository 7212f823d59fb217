/*
 * Checks how CSV bytes become judged import rows and then the JSON meant for the service. A test
 * typically parses a small text into a sheet, takes a column mapping proposed from the headers or
 * written by hand, and hands both to buildImportRows with a set of lookups. The state, reason,
 * line and values of the resulting rows are then compared. What counts as known, editable, stored
 * or already imported is set by hand in those lookups, so the tests share no state and do not
 * depend on their order.
 */
#include "import/core/csvreader.h"
#include "import/core/importmapping.h"
#include "import/core/importrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The meta-type system must know the enum before it can be a data column: rowStates_data declares
// one of this type and rowStates fetches it.
Q_DECLARE_METATYPE(TImportRowState)

class tst_ImportRows : public QObject
{
    Q_OBJECT

private:
    // A text that does not parse yields an empty sheet instead of a failure here, so a broken
    // fixture shows up in the caller as a wrong header index or row count.
    static TImportSheet sheetOf(const QByteArray &csv)
    {
        Result<TImportSheet> s = readCsv(csv, u',');
        return s.ok() ? std::move(s).value() : TImportSheet();
    }
    // Account sets are found by code or by number, so "A01" and "101" both give 101. Account set
    // 102 exists but is left out of the editable ones, which the permission case relies on. The
    // fund key is account, tab, code, and its value is the pair of account set 101 and security 2.
    static TImportLookups lookups()
    {
        TImportLookups l;
        l.accountSets = {{"A01", 101}, {"101", 101}, {"A02", 102}, {"102", 102}};
        l.editable = {101};
        l.securities = {{"000001", 1}, {"000002", 2}};
        l.funds = {{"WB900\tOF900", {101, 2}}};
        return l;
    }

private slots:
    void headerDetectedAndMapped();
    void savedMappingOnlyForTheSameLayout();
    void rowStates_data();
    void rowStates();
    void duplicates();
    void trades();
    void serviceRows();
    void alreadyImported();
};

void tst_ImportRows::headerDetectedAndMapped()
{
    const TImportSheet sheet = sheetOf("某基金管理人 净值报表,,,,\n"
                                       "\n"
                                       "账套,基金代码, 净值日期 ,单位净值(元),备注\n"
                                       "A01,OF900,2026-12-31,1.0123,x\n");
    const int header = detectHeaderRow(sheet, TImportKind::Tavrel);
    QCOMPARE(header, 1);
    const TColumnMapping m = proposeMapping(sheet, header, TImportKind::Tavrel);
    // The spaces around the date header and the unit after the NAV header do not prevent a match.
    // The remarks column names no field and must stay out of the mapping.
    const QHash<int, QString> expected{
        {0, "l_ztbh"}, {1, "vc_wbjjdm"}, {2, "d_hqrq"}, {3, "en_xnjz"}};
    QCOMPARE(m.columns, expected);
    QCOMPARE(detectHeaderRow(sheetOf("a,b\n1,2\n"), TImportKind::Tavrel), -1);
}

void tst_ImportRows::savedMappingOnlyForTheSameLayout()
{
    const TImportSheet sheet = sheetOf("Fund,Code,Day,Value\nA01,000001,31/12/2026,1.5\n");
    TColumnMapping m;
    m.headerRow = 0;
    m.columns = {{0, "l_ztbh"}, {1, "vc_zqdm"}, {2, "d_hqrq"}, {3, "en_xnjz"}};
    m.order = DayMonthOrder::DayFirst;
    // The JSON ties fields to header texts; the header row is passed in again when reading, since
    // a later file may have it elsewhere.
    const QString json = mappingToJson(headerTexts(sheet, 0), m);
    QCOMPARE(mappingFromJson(json, {"Fund", "Code", "Day", "Value"}, 0), m);
    // The same headers in another order map by header, not by place.
    const TColumnMapping moved = mappingFromJson(json, {"Value", "Fund", "Code", "Day"}, 0);
    QCOMPARE(moved.columns,
             (QHash<int, QString>{{1, "l_ztbh"}, {2, "vc_zqdm"}, {3, "d_hqrq"}, {0, "en_xnjz"}}));
    // A header missing: the mapping is not this file's.
    QVERIFY(mappingFromJson(json, {"Fund", "Code", "Value"}, 0).columns.isEmpty());
    QVERIFY(mappingFromJson("not json", {"Fund"}, 0).columns.isEmpty());
    // Day-first dates read as the saved order says, and not without it.
    QList<TImportRow> rows = buildImportRows(sheet, m, TImportKind::Tavrel, lookups());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].state, TImportRowState::Ready);
    QCOMPARE(rows[0].value("d_hqrq"), QString("2026-12-31"));
    // Although 31 can only be a day, an unknown order is not guessed from the value: the row
    // becomes an error that asks for the order.
    m.order = DayMonthOrder::Unknown;
    rows = buildImportRows(sheet, m, TImportKind::Tavrel, lookups());
    QCOMPARE(rows[0].state, TImportRowState::Error);
    QCOMPARE(rows[0].reason,
             QString("行情日期：日期“31/12/2026”的日和月的先后不明：请在映射中指定日月顺序"));
}

void tst_ImportRows::rowStates_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<TImportRowState>("state");
    QTest::addColumn<QString>("reason");
    const auto R = TImportRowState::Ready, E = TImportRowState::Error;
    // The quotes keep "1,000.25" one field in spite of its comma. The trailing comma supplies the
    // empty fifth field, which the field count needs and which is allowed to be empty.
    QTest::newRow("ready") << QByteArray("A01,000001,2026-12-31,\"1,000.25\",") << R << "";
    QTest::newRow("by number") << QByteArray("101,000001,20261231,1.5,100") << R << "";
    QTest::newRow("bad number") << QByteArray("A01,000001,2026-12-31,1.2.3,") << E
                                << "虚拟净值：“1.2.3”不是数值";
    // The text has the form of a date, but there is no month 13, so the reason is that the date
    // does not exist.
    QTest::newRow("bad date") << QByteArray("A01,000001,2026-13-01,1,") << E
                              << "行情日期：日期“2026-13-01”不存在";
    QTest::newRow("unknown security")
        << QByteArray("A01,999999,2026-12-31,1,") << E << "证券“999999”不存在";
    // The code A02 resolves to 102 first and the permission is checked on that number, which is
    // why the message names 102.
    QTest::newRow("account set not editable")
        << QByteArray("A02,000001,2026-12-31,1,") << E << "您没有账套 102 的修改权限";
    QTest::newRow("unknown account set")
        << QByteArray("Z9,000001,2026-12-31,1,") << E << "账套“Z9”不存在";
    // A dash stands for no value, so the reason is a missing NAV and not a malformed number.
    QTest::newRow("NAV empty") << QByteArray("A01,000001,2026-12-31,—,") << E << "虚拟净值不能为空";
    QTest::newRow("NAV zero") << QByteArray("A01,000001,2026-12-31,0,") << E << "虚拟净值应大于零";
    // Parentheses are read as a minus sign: (1.5) becomes -1.5 and fails the check against zero.
    QTest::newRow("NAV negative") << QByteArray("A01,000001,2026-12-31,(1.5),") << E
                                  << "虚拟净值应大于零";
    QTest::newRow("fewer fields") << QByteArray("A01,000001,2026-12-31") << E
                                  << "本行有 3 个字段，表头有 5 个";
    QTest::newRow("more fields") << QByteArray("A01,000001,2026-12-31,1,2,3") << E
                                 << "本行有 6 个字段，表头有 5 个";
}

void tst_ImportRows::rowStates()
{
    QFETCH(QByteArray, line);
    QFETCH(TImportRowState, state);
    QFETCH(QString, reason);
    // The tested line goes directly below a five-column header, so its line number is 2 in each
    // case.
    const TImportSheet sheet = sheetOf("账套,证券代码,净值日期,单位净值,份额\n" + line + "\n");
    const TColumnMapping m = proposeMapping(sheet, 0, TImportKind::Tavrel);
    // With all five columns mapped, a reason seen below comes from the line itself and not from an
    // unmapped field.
    QCOMPARE(m.columns.size(), 5);
    const QList<TImportRow> rows = buildImportRows(sheet, m, TImportKind::Tavrel, lookups());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].state, state);
    QCOMPARE(rows[0].reason, reason);
    QCOMPARE(rows[0].line, 2);
}

void tst_ImportRows::duplicates()
{
    TImportLookups l = lookups();
    // The stored record is found by kind, account set, security and date; its text of field values
    // decides between "same values" and "different values".
    l.stored.insert(duplicateKey(TImportKind::Tavrel, 101, 1, "2026-12-30"), "en_xnjz=1.1;");
    const TImportSheet sheet = sheetOf("账套,证券代码,净值日期,单位净值\n"
                                       "A01,000001,2026-12-31,1.5\n"
                                       "\n"
                                       "账套,证券代码,净值日期,单位净值\n" // the header again
                                       "A01,000001,2026-12-31,1.5\n"
                                       "A01,000001,2026/12/31,1.6\n"
                                       "A01,000001,2026-12-30,1.1\n"
                                       "A01,000001,2026-12-30,1.2\n"
                                       ",,,\n");
    const QList<TImportRow> rows = buildImportRows(
        sheet, proposeMapping(sheet, 0, TImportKind::Tavrel), TImportKind::Tavrel, l);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].state, TImportRowState::Ready);
    QCOMPARE(rows[1].line, 5);
    QCOMPARE(rows[1].state, TImportRowState::Duplicate);
    QCOMPARE(rows[1].reason, QString("与第 2 行重复（数值相同）"));
    QCOMPARE(rows[2].reason, QString("与第 2 行重复（数值不同）"));
    QCOMPARE(rows[3].reason, QString("已有同一账套、证券和日期的记录（数值相同）"));
    QCOMPARE(rows[4].reason, QString("已有同一账套、证券和日期的记录（数值不同）"));
}

void tst_ImportRows::trades()
{
    const TImportSheet sheet = sheetOf("基金账号,基金代码,确认日期,业务类型,确认金额,确认份额\n"
                                       "WB900,OF900,2026-12-31,申购,\"1,000.00\",990.5\n"
                                       "WB900,OF900,2026-12-31,转换,1,1\n"
                                       "WB000,OF000,2026-12-31,赎回,1,1\n");
    const QList<TImportRow> rows = buildImportRows(
        sheet, proposeMapping(sheet, 0, TImportKind::Wbjysj), TImportKind::Wbjysj, lookups());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].state, TImportRowState::Ready);
    // The account set and security come from the external fund's resolution.
    QCOMPARE(rows[0].value("l_ztbh"), QString("101"));
    QCOMPARE(rows[0].value("l_zqnm"), QString("2"));
    // The trade type is sent as a code: the word for a subscription becomes 1.
    QCOMPARE(rows[0].value("l_jylx"), QString("1"));
    // Amounts are normalised too: "1,000.00" loses its grouping comma and its trailing zeros.
    QCOMPARE(rows[0].value("en_je"), QString("1000"));
    QCOMPARE(rows[0].value("l_sl"), QString("990.5"));
    QCOMPARE(rows[1].reason, QString("交易类型“转换”应为申购、赎回或分红"));
    QCOMPARE(rows[2].reason,
             QString("不知道本行属于哪个账套：请为外部基金账号和代码选择账套和证券"));
}

void tst_ImportRows::serviceRows()
{
    const TImportSheet sheet = sheetOf("账套,证券代码,净值日期,单位净值\n"
                                       "A01,000001,2026-12-31,1.5\n"
                                       "A01,000001,bad,1.5\n");
    const QList<TImportRow> rows = buildImportRows(
        sheet, proposeMapping(sheet, 0, TImportKind::Tavrel), TImportKind::Tavrel, lookups());
    const QJsonArray array = QJsonDocument::fromJson(importRowsJson(rows).toUtf8()).array();
    QCOMPARE(array.size(), 1); // errors are never sent
    const QJsonObject o = array[0].toObject();
    QCOMPARE(o.value("l_ztbh").toString(), QString("101"));
    QCOMPARE(o.value("l_zqnm").toString(), QString("1"));
    QCOMPARE(o.value("d_hqrq").toString(), QString("2026-12-31"));
    QCOMPARE(o.value("en_xnjz").toString(), QString("1.5"));
    // The line number is a JSON number while the field values are strings; toInt on a string would
    // give 0.
    QCOMPARE(o.value("l_line").toInt(), 2);
    QVERIFY(o.contains("vc_sheet"));
}

// Rows of the file that came in before are told apart from duplicates and errors alike, and an
// error row keeps the external fund it read, for the resolution the user chooses.
void tst_ImportRows::alreadyImported()
{
    TImportLookups l = lookups();
    const TImportSheet sheet = sheetOf("账套,基金账号,基金代码,证券代码,净值日期,单位净值\n"
                                       "A01,,,000001,2026-12-31,1.5\n"
                                       "A01,,,000001,2026-12-30,bad\n"
                                       ",WB000,OF000,,2026-12-30,1.2\n"
                                       "A01,,,000001,2026-12-31,1.5\n");
    const TColumnMapping m = proposeMapping(sheet, 0, TImportKind::Tavrel);
    l.imported = {importedLineKey(sheet.name(), 2), importedLineKey(sheet.name(), 3),
                  importedLineKey(QStringLiteral("其他"), 4)};
    const QList<TImportRow> rows = buildImportRows(sheet, m, TImportKind::Tavrel, l);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].state, TImportRowState::AlreadyImported);
    QCOMPARE(rows[0].reason, QString("本文件的这一行已导入过"));
    QCOMPARE(rows[1].state, TImportRowState::AlreadyImported);
    // Another sheet's line 4 is not this sheet's.
    QCOMPARE(rows[2].state, TImportRowState::Error);
    QCOMPARE(rows[2].fund, QString("WB000\tOF000"));
    // The row imported before is no row of this file to repeat: the same values again are
    // ready (the stored record, when the lists know it, makes them a duplicate).
    QCOMPARE(rows[3].state, TImportRowState::Ready);
    l.stored.insert(rows[3].key, "en_xnjz=1.5;");
    QCOMPARE(buildImportRows(sheet, m, TImportKind::Tavrel, l)[3].state,
             TImportRowState::Duplicate);
    // Only the ready rows are sent.
    QCOMPARE(QJsonDocument::fromJson(importRowsJson(rows).toUtf8()).array().size(), 1);
}

QTEST_GUILESS_MAIN(tst_ImportRows)
#include "tst_importrows.moc"
