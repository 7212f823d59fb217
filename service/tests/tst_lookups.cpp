#include "platform/core/pzcommonapi.h"
#include "service/core/lookups.h"

#include "platform/core/inifile.h"
#include "platform/core/recordset.h"
#include "platform/testing/scriptedservice.h"
#include "rowsetfixture.h"
#include "servicefixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The order matters: rows for rowsetXml() are matched to these fields by position, and
// stockListFromRecordSetObject() sets its values by the same column numbers. A new field goes at
// the end, or every row and index has to move with it.
const QList<FixtureField> kStockFields = {
    {QStringLiteral("l_zqnm"), QStringLiteral("int")},
    {QStringLiteral("l_sclb"), QStringLiteral("int")},
    {QStringLiteral("l_zqlb"), QStringLiteral("int")},
    {QStringLiteral("vc_isin"), QStringLiteral("string")},
    {QStringLiteral("vc_zqdm"), QStringLiteral("string")},
    {QStringLiteral("vc_zqmc"), QStringLiteral("string")},
    {QStringLiteral("vc_scbm"), QStringLiteral("string")},
};

// The service method that dictionary lookups are expected to call, used both to queue the answer
// and to check the recorded call.
const QString kDictItems = QStringLiteral("Dict_Items");

// Each entry is key first, then name. With no entries the text still declares both fields, so it
// stands for an empty record set and not for a broken one.
QString dictionaryRows(const QList<QStringList> &entries)
{
    return rowsetXml({{QStringLiteral("VC_KEY"), QStringLiteral("string")},
                      {QStringLiteral("VC_NAME"), QStringLiteral("string")}},
                     entries);
}

/** pzCommon as deployed, beside the program, or unreachable. */
void findPzCommon(bool reachable)
{
    // The path list is empty in both cases, so the flag alone decides whether the library is
    // found.
    SetLibrarySearchPaths({}, reachable);
}

} // namespace

// Qt Test pairs a slot with its _data slot by name and runs it once per row, with cleanup() after
// each run. Renaming one of a pair without the other separates the test from its rows.
class tst_Lookups : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void stockList();
    void stockListFromRecordSetObject();
    void stockListFailures_data();
    void stockListFailures();
    void stockInfo_data();
    void stockInfo();
    void dictionaryWithoutPzCommon();
    void dictionary_data();
    void dictionary();
    void dictionaryNameCannotRestructureRequest();
    void businessDate_data();
    void businessDate();
    void businessDateWithoutPzCommon();
    void libraryRoutine();
    void libraryRoutineRefused();
    void libraryRoutineMissing_data();
    void libraryRoutineMissing();

private:
    // Shared by the business date tests and removed with the test object. They use different file
    // names in it, so one test's step setting can't reach the other.
    QTemporaryDir m_dir;
};

// A failed check leaves a test function early, so the settings are put back here and not at the
// end of the tests that change them.
void tst_Lookups::cleanup()
{
    findPzCommon(true);
    SetHostProgramIniFilename(QString());
}

void tst_Lookups::stockList()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // A null QString makes rowsetXml() leave the attribute out, while "" would write an empty
    // attribute. The two give different labels when the market code is concerned.
    const QString N; // Null
    // Each row tries one rule of the label. 101 and 102 give markets 1 and 2, and 102 and 103 have
    // codes of seven and eight characters. 104 is labelled with its vc_isin, while 105, also in
    // market 3 but with another type and number, keeps its vc_zqdm. 106 has a market without a
    // short name, 107 a market code that overrides market number 1, and 108 no market at all.
    service.addAnswer(
        QStringLiteral("Stock_List"), 0,
        rowsetXml(kStockFields, {
                                    {"101", "1", "11", N, "600000", "浦发银行", N},
                                    {"102", "2", "11", N, "1234567", "长代码", N},
                                    {"103", "2", "11", N, "12345678", "更长代码", N},
                                    {"104", "3", "2", "CND10000ABCD", "1980001", "国债", N},
                                    {"105", "3", "1", "CND10000XXXX", "1980002", "银行间", N},
                                    {"106", "4", "11", N, "A1", "其他市场", N},
                                    {"107", "1", "11", N, "00700", "港股通", "HK"},
                                    {"108", N, "11", N, "X", "无市场", N},
                                }));
    // The lists start with unequal lengths, so neither appending to them nor overwriting them in
    // place would pass.
    QStringList values{QStringLiteral("stale")};
    QStringList items{QStringLiteral("stale"), QStringLiteral("stale")};

    QCOMPARE(StockList(QStringLiteral("11"), QString(), values, items), 8);

    QCOMPARE(service.calls().size(), 1);
    QCOMPARE(service.calls().first().method, QStringLiteral("Stock_List"));
    // An empty market argument is still sent, as an empty SCLB attribute; it isn't dropped from
    // the request.
    QCOMPARE(service.calls().first().params, QStringLiteral("<param ZQLB=\"11\" SCLB=\"\"/>"));
    QCOMPARE(values, QStringList({"101", "102", "103", "104", "105", "106", "107", "108"}));
    // The code is filled with blanks to seven characters and one more blank follows. "A1"
    // therefore gets six blanks, "1234567" gets one, and "12345678" is not cut but still gets its
    // separating blank. Market 4 is shown as its number, and a Null market leaves the brackets
    // empty.
    QCOMPARE(items, QStringList({
                        "600000  浦发银行(SH)",
                        "1234567 长代码(SZ)",
                        "12345678 更长代码(SZ)",
                        "CND10000ABCD 国债(YH)",
                        "1980002 银行间(YH)",
                        "A1      其他市场(4)",
                        "00700   港股通(HK)",
                        "X       无市场()",
                    }));
    QVERIFY(boxes.boxes().isEmpty());
}

// The service may answer with a record set object in place of XML text; the lookup has to produce
// the same kind of values and labels from it.
void tst_Lookups::stockListFromRecordSetObject()
{
    std::vector<FieldDef> fields;
    // Only "int" becomes an integer column here; every other type name becomes a string column.
    for (const FixtureField &f : kStockFields)
        fields.push_back({f.name, f.type == u"int" ? FieldType::Integer : FieldType::String});
    TRecordsetBuilder builder(fields);
    // A row has to be opened before its values are set. Column 3, vc_isin, is left unset, so the
    // label must come from vc_zqdm in column 4.
    builder.addRow();
    builder.setInt(0, 9);
    builder.setInt(1, 2);
    builder.setInt(2, 11);
    builder.setText(4, u"000001");
    builder.setText(5, u"平安银行");
    builder.setText(6, u""); // an empty market code still wins over the market number
    ScriptedBusinessService service;
    service.addAnswer(QStringLiteral("Stock_List"), 0, QVariant::fromValue(builder.finish()));
    QStringList values;
    QStringList items;

    QCOMPARE(StockList(QStringLiteral("11"), QStringLiteral("2"), values, items), 1);
    QCOMPARE(service.calls().first().params, QStringLiteral("<param ZQLB=\"11\" SCLB=\"2\"/>"));
    QCOMPARE(values, QStringList{QStringLiteral("9")});
    // Market number 2 with a Null market code would end in "(SZ)", as row 102 does in stockList().
    // The empty but present code gives "()" instead.
    QCOMPARE(items, QStringList{QStringLiteral("000001  平安银行()")});
}

// All rows expect a count of 0 and empty lists; they differ in whether a box appears. Only a
// failure code that comes with a message shows one.
void tst_Lookups::stockListFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("failure with message") << -1 << QVariant() << QStringLiteral("无权限")
                                          << QStringList{QStringLiteral("无权限|获取证券列表|48")};
    QTest::newRow("failure without message") << -2 << QVariant() << QString() << QStringList();
    QTest::newRow("no records") << 0 << QVariant(rowsetXml(kStockFields, {})) << QString()
                                << QStringList();
    // The code reports success but the text can't be parsed. That counts as no records and is not
    // reported to the user.
    QTest::newRow("not a record set")
        << 0 << QVariant(QStringLiteral("<xml><oops")) << QString() << QStringList();
    QTest::newRow("no result") << 0 << QVariant() << QString() << QStringList();
}

// The lists must come back empty and not keep "old", so a caller never shows entries of an earlier
// query after a failure.
void tst_Lookups::stockListFailures()
{
    QFETCH(int, code);
    QFETCH(QVariant, result);
    QFETCH(QString, message);
    QFETCH(QStringList, boxes);

    ScriptedBusinessService service;
    MsgBoxScript script;
    service.addAnswer(QStringLiteral("Stock_List"), code, result, message);
    QStringList values{QStringLiteral("old")};
    QStringList items{QStringLiteral("old")};
    QCOMPARE(StockList(QStringLiteral("11"), QString(), values, items), 0);
    QVERIFY(values.isEmpty());
    QVERIFY(items.isEmpty());
    QCOMPARE(boxTexts(script), boxes);
}

void tst_Lookups::stockInfo_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("boxes");

    // Two records are delivered and the expected name is that of the first, so later records must
    // be ignored.
    const QString one = rowsetXml({{QStringLiteral("vc_zqjc"), QStringLiteral("string")}},
                                  {{QStringLiteral("浦发银行")}, {QStringLiteral("第二条")}});
    QTest::newRow("found") << "101" << 0 << QVariant(one) << QString() << "<param ItemID=\"101\"/>"
                           << "浦发银行" << QStringList();
    // A text that is no number doesn't stop the lookup: the service is asked for item 0 and its
    // answer is used as usual.
    QTest::newRow("not a number asks for 0")
        << "abc" << 0 << QVariant(one) << QString() << "<param ItemID=\"0\"/>"
        << "浦发银行" << QStringList();
    // 99999999999 doesn't fit in 32 bits. It must turn into 0 and not wrap round to 1215752191,
    // which could be the number of another stock.
    QTest::newRow("too large asks for 0")
        << "99999999999" << 0 << QVariant(one) << QString() << "<param ItemID=\"0\"/>"
        << "浦发银行" << QStringList();
    QTest::newRow("no record") << "7" << 0
                               << QVariant(rowsetXml(
                                      {{QStringLiteral("vc_zqjc"), QStringLiteral("string")}}, {}))
                               << QString() << "<param ItemID=\"7\"/>"
                               << "" << QStringList();
    // A record that lacks the field gives the same empty name as no record, again without a box.
    QTest::newRow("record without vc_zqjc")
        << "7" << 0
        << QVariant(rowsetXml({{QStringLiteral("vc_other"), QStringLiteral("string")}},
                              {{QStringLiteral("x")}}))
        << QString() << "<param ItemID=\"7\"/>"
        << "" << QStringList();
    QTest::newRow("failure") << "7" << -1 << QVariant() << QStringLiteral("证券不存在")
                             << "<param ItemID=\"7\"/>"
                             << "" << QStringList{QStringLiteral("证券不存在|获取证券信息|48")};
}

// The whole list of methods is compared, so a second request or a retry would fail the test even
// if the name were right.
void tst_Lookups::stockInfo()
{
    QFETCH(QString, number);
    QFETCH(int, code);
    QFETCH(QVariant, result);
    QFETCH(QString, message);
    QFETCH(QString, request);
    QFETCH(QString, name);
    QFETCH(QStringList, boxes);

    ScriptedBusinessService service;
    MsgBoxScript script;
    service.addAnswer(QStringLiteral("Stock_Info_Item"), code, result, message);
    QCOMPARE(GetStockInfo(number), name);
    QCOMPARE(service.methods(), QStringList{QStringLiteral("Stock_Info_Item")});
    QCOMPARE(service.calls().first().params, request);
    QCOMPARE(boxTexts(script), boxes);
}

// When the library can't be found the lists keep their content. This differs from a refusal by the
// service, where dictionary() expects them to be emptied.
void tst_Lookups::dictionaryWithoutPzCommon()
{
    findPzCommon(false);
    ScriptedBusinessService service;
    // A usable answer stands ready, so a request that reached the service would change the lists
    // as well as the call record.
    service.setDefaultAnswer(kDictItems, 0, dictionaryRows({{"1", "张三"}}));
    MsgBoxScript script;
    QStringList keys{QStringLiteral("kept")};
    QStringList names{QStringLiteral("kept")};

    QCOMPARE(FillDictionary(QStringLiteral("用户列表"), keys, names), 0);
    QCOMPARE(keys, QStringList{QStringLiteral("kept")});
    QCOMPARE(names, QStringList{QStringLiteral("kept")});
    QVERIFY(service.calls().isEmpty());
    QVERIFY(script.boxes().isEmpty());
}

// The expected names depend on the dictionary asked for: the three in the loop below join key and
// name with an underscore, and the user list gives the name alone.
void tst_Lookups::dictionary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("names");

    const QVariant users = dictionaryRows({{"1", "张三"}, {"2", "李四"}});
    // The empty second name shows that the underscore stays even with nothing after it: "1002"
    // becomes "1002_".
    const QVariant sets = dictionaryRows({{"1001", "稳健一号"}, {"1002", ""}});
    QTest::newRow("user list keeps plain names")
        << "用户列表" << 0 << users << 2 << QStringList{"1", "2"} << QStringList{"张三", "李四"};
    for (const char *setDictionary : {"用户账套", "基金账套", "管理账套"}) {
        QTest::addRow("%s: key_name", setDictionary)
            << QString::fromUtf8(setDictionary) << 0 << sets << 2 << QStringList{"1001", "1002"}
            << QStringList{"1001_稳健一号", "1002_"};
    }
    QTest::newRow("failure: nothing, no message")
        << "用户列表" << -1 << QVariant() << 0 << QStringList() << QStringList();
    // One row arrives, but without VC_KEY and VC_NAME. The count must be 0 and not 1, so rows are
    // not counted unless they can be read.
    QTest::newRow("record set without the fields")
        << "用户列表" << 0
        << QVariant(rowsetXml({{QStringLiteral("L_ID"), QStringLiteral("int")}}, {{"1"}})) << 0
        << QStringList() << QStringList();
    QTest::newRow("not a record set") << "用户账套" << 0 << QVariant(QStringLiteral("garbage")) << 0
                                      << QStringList() << QStringList();
}

void tst_Lookups::dictionary()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QVariant, result);
    QFETCH(int, count);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, names);

    ScriptedBusinessService service;
    MsgBoxScript script;
    // Every row gets this message, failures included, and no box may appear. The stock lookups
    // differ here: they show the service's message.
    service.addAnswer(kDictItems, code, result, QStringLiteral("字典不存在"));
    QStringList gotKeys{QStringLiteral("old")};
    QStringList gotNames{QStringLiteral("old")};

    QCOMPARE(FillDictionary(name, gotKeys, gotNames), count);
    QCOMPARE(gotKeys, keys);
    QCOMPARE(gotNames, names);
    QCOMPARE(service.methods(), QStringList{kDictItems});
    // Comparing the exact text works because none of the names in the rows holds a character that
    // XML escapes. For names that do, see dictionaryNameCannotRestructureRequest().
    QCOMPARE(service.calls().first().params, QStringLiteral("<Param Name=\"%1\"/>").arg(name));
    QVERIFY(script.boxes().isEmpty());
}

void tst_Lookups::dictionaryNameCannotRestructureRequest()
{
    ScriptedBusinessService service;
    service.addAnswer(kDictItems, 0, dictionaryRows({}));
    // The quote and "/>" would end the attribute and the element and start a second Param. The
    // "&amp;" has to come back as these five characters, which needs its ampersand escaped again.
    // A raw tab would be read back as a blank, so it has to be written as a character reference.
    const QString hostile = QStringLiteral("x\"/><Param Name=\"用户列表\" a='&amp;'<>\t");
    QStringList keys;
    QStringList names;
    FillDictionary(hostile, keys, names);

    const ParsedRequest request = parseRequest(service.calls().first().params);
    QVERIFY(request.singleElement);
    QCOMPARE(request.tag, QStringLiteral("Param"));
    // Comparing the full list shows both that the name survived unchanged and that no further
    // attribute, such as "a", came into being.
    QCOMPARE(request.attributes, (RequestAttributes{{QStringLiteral("Name"), hostile}}));
}

// The expected date is the day of the database time plus AccountDateStep from the SysInfo section.
// The time of day is dropped before the step is added.
void tst_Lookups::businessDate_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("databaseDate");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("step 1 is the next day, 23:30 does not carry")
        << QByteArray("[SysInfo]\r\nAccountDateStep=1\r\n") << "2026-12-21T23:30:00"
        << QDate(2026, 12, 22);
    // The step of 5 is in another section and must not count, so the date stays the 21st.
    QTest::newRow("no step: the database day") << QByteArray("[Other]\nAccountDateStep=5\n")
                                               << "2026-12-21T00:00:00" << QDate(2026, 12, 21);
    // Two days back from 1 January 2027 is 30 December 2026.
    QTest::newRow("negative step across a year") << QByteArray("[SysInfo]\nAccountDateStep=-2\n")
                                                 << "2027-01-01T08:00:00" << QDate(2026, 12, 30);
    QTest::newRow("step that is no number counts as 0")
        << QByteArray("[SysInfo]\nAccountDateStep=one\n") << "2026-02-28T12:00:00"
        << QDate(2026, 2, 28);
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    // The first section header is never closed, and the step of 3 must still be found under the
    // second one: from 27 February 2026 that leads to 2 March.
    QTest::newRow("odd bytes in the settings file")
        << QByteArray::fromRawData("\xFF\xFE[SysInfo\n\0\r\n[SysInfo]\nAccountDateStep=3", 41)
        << "2026-02-27T12:00:00" << QDate(2026, 3, 2);
}

// The file is written as raw bytes because some rows hold content that isn't a regular settings
// file. Opening it for writing empties it, so nothing of the previous row remains, and closing it
// puts the bytes on disk before the lookup reads them.
void tst_Lookups::businessDate()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, databaseDate);
    QFETCH(QDate, expected);

    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("tavrel-host.ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    SetHostProgramIniFilename(file);
    ScriptedBusinessService service;
    service.addAnswer(QStringLiteral("Get_DatabaseDate"), 0, databaseDate);

    QCOMPARE(GetBusinessDate(), expected);
    QCOMPARE(service.methods(), QStringList{QStringLiteral("Get_DatabaseDate")});
    QCOMPARE(service.calls().first().params, QString());
}

// The fallback replaces only the database date: the step of 1 is still added, now to the
// computer's date.
void tst_Lookups::businessDateWithoutPzCommon()
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("step.ini"));
    QVERIFY(WriteIniValue(file, QStringLiteral("SysInfo"), QStringLiteral("AccountDateStep"), 1));
    SetHostProgramIniFilename(file);
    ScriptedBusinessService service;
    // A date far in the past, so an answer taken from here by mistake can't be confused with
    // today.
    service.setDefaultAnswer(QStringLiteral("Get_DatabaseDate"), 0,
                             QStringLiteral("2000-01-01T00:00:00"));

    // Without pzCommon, and with pzCommon when the service cannot tell: the computer's date.
    for (const bool reachable : {false, true}) {
        findPzCommon(reachable);
        // This one failing answer is meant for the second turn, in which the library is found and
        // the service is asked but refuses.
        if (reachable)
            service.addAnswer(QStringLiteral("Get_DatabaseDate"), -1, {}, QStringLiteral("x"));
        // The date is read before and after the call, because midnight may pass in between; a
        // result that fits either reading is right.
        const QDate before = QDate::currentDate();
        const QDate date = GetBusinessDate();
        const QDate after = QDate::currentDate();
        QVERIFY2(date == before.addDays(1) || date == after.addDays(1),
                 qPrintable(date.toString(Qt::ISODate)));
    }
    // The one call belongs to the turn with the library in reach. Without it the service must not
    // be asked at all.
    QCOMPARE(service.calls().size(), 1);
}

// The call goes by library and routine name, and the routine passes the parameters on to the
// service's Module_Info unchanged.
void tst_Lookups::libraryRoutine()
{
    ScriptedBusinessService service;
    const QString info = rowsetXml({{QStringLiteral("VC_MODULE"), QStringLiteral("string")}},
                                   {{QStringLiteral("pzTavrel")}});
    // The code is 1 and not 0, which shows that a positive code counts as success and that its
    // message is handed on along with the result.
    service.addAnswer(QStringLiteral("Module_Info"), 1, info, QStringLiteral("说明"));
    QVariant result = 5;
    QString message = QStringLiteral("old");

    QVERIFY(CallLibraryRoutine(QStringLiteral("pzCommon.dll"), QStringLiteral("CurrentModuleInfo"),
                               QStringLiteral("<Param a=\"1\"/>"), result, message));
    QCOMPARE(service.methods(), QStringList{QStringLiteral("Module_Info")});
    QCOMPARE(service.calls().first().params, QStringLiteral("<Param a=\"1\"/>"));
    QCOMPARE(result.toString(), info);
    QCOMPARE(message, QStringLiteral("说明"));
}

void tst_Lookups::libraryRoutineRefused()
{
    // The service refuses: no result, its message.
    ScriptedBusinessService service;
    // The refusal carries a partial result on purpose: it must be dropped, so that the caller gets
    // an invalid result and the message only.
    service.addAnswer(QStringLiteral("Module_Info"), -1, QStringLiteral("<partial/>"),
                      QStringLiteral("没有模块"));
    QVariant result = 5;
    QString message;
    // The call returns true although the service refused. A caller has to look at the result and
    // message to learn the outcome.
    QVERIFY(CallLibraryRoutine(QStringLiteral("pzCommon.dll"), QStringLiteral("CurrentModuleInfo"),
                               QString(), result, message));
    QVERIFY(!result.isValid());
    QCOMPARE(message, QStringLiteral("没有模块"));

    // Flags other than 0 are refused without asking the service.
    const auto call = reinterpret_cast<CurrentModuleInfoProc>(
        GetLibProcAddress(QStringLiteral("pzCommon.dll"), "CurrentModuleInfo"));
    QVERIFY(call);
    // The call made above is still on record; without clearing it the count of 0 below could not
    // hold.
    service.clearCalls();
    call(u"", 1, &result, &message);
    QVERIFY(!result.isValid());
    QVERIFY(!message.isEmpty());
    QCOMPARE(service.calls().size(), 0);
}

// Three ways to miss the routine: the library is out of reach, the name fits no library, or the
// library has no such routine. All must look the same to the caller.
void tst_Lookups::libraryRoutineMissing_data()
{
    QTest::addColumn<bool>("libraryReachable");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("routine");

    QTest::newRow("library not found") << false << "pzCommon.dll"
                                       << "CurrentModuleInfo";
    QTest::newRow("no such library") << true << "noSuchLibrary.dll"
                                     << "CurrentModuleInfo";
    QTest::newRow("no such routine") << true << "pzCommon.dll"
                                     << "NoSuchRoutine";
}

// A missing routine still returns true, with the result made invalid and the old message emptied.
// The default answer would give a valid result if the service were reached.
void tst_Lookups::libraryRoutineMissing()
{
    QFETCH(bool, libraryReachable);
    QFETCH(QString, library);
    QFETCH(QString, routine);

    findPzCommon(libraryReachable);
    ScriptedBusinessService service;
    service.setDefaultAnswer(QStringLiteral("Module_Info"), 0, QStringLiteral("x"));
    QVariant result = 5;
    QString message = QStringLiteral("old");
    QVERIFY(CallLibraryRoutine(library, routine, QString(), result, message));
    QVERIFY(!result.isValid());
    QVERIFY(message.isEmpty());
    QVERIFY(service.calls().isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code is included
// after it; without that the test doesn't link.
QTEST_GUILESS_MAIN(tst_Lookups)
#include "tst_lookups.moc"
