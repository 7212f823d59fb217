/*
 * Tests how GetSysParam reads a parameter from a scripted service and deciphers it where needed. A
 * successful read is followed by a request for the list of enciphered codes, unless that list is
 * already loaded, and a listed code by a request for its method; only method 1 with a decipherable
 * value changes the result. The list is state of the whole process and the user's number is the
 * key, so init resets both. Tests check the value returned, the order of service calls and the
 * message boxes shown.
 */
#include "service/core/sysparam.h"

#include "platform/testing/scriptedservice.h"
#include "rowsetfixture.h"
#include "servicefixture.h"
#include "sm4fixture.h"

#include <QTest>

#include <optional>

namespace {

const QString kVerify = QStringLiteral("FHSZ_XNJZSJWHSFFH");
const QString kEncrypt = QStringLiteral("Get_SysParam_Encrypt");
const QString kByParam = QStringLiteral("Get_SysParam_Encrypt_ByParam");

// The default arguments make an untouched Reply a successful, empty answer. In these tests code 0
// means success and -1 failure, with the message saying why.
struct Reply
{
    Reply(int c = 0, const QVariant &r = {}, const QString &m = {}) : code(c), result(r), message(m)
    {}
    int code;
    QVariant result;
    QString message;
};

// Each row holds a parameter code and its method, in the order of the two columns.
QString encryptedList(const QList<QStringList> &rows)
{
    return rowsetXml({{QStringLiteral("VC_CSDM"), QStringLiteral("string")},
                      {QStringLiteral("L_JMFS"), QStringLiteral("int")}},
                     rows);
}

// The column type can be changed so that a method that is no number can be delivered as a string
// field.
QString methodRecord(const QString &method, const QString &type = QStringLiteral("int"))
{
    return rowsetXml({{QStringLiteral("L_JMFS"), type}}, {{method}});
}

/** One read of a parameter: what the service answers and what the caller gets and sees. */
struct SysParamCase
{
    QString code = kVerify;
    QString defaultValue = QStringLiteral("0");
    int userId = 7;
    Reply get;
    // Left empty, no answer is scripted, and the expected methods of the case leave the request
    // out as well.
    std::optional<Reply> encrypt; // nothing: the list must not be asked for
    std::optional<Reply> byParam;
    QString expected;
    // The complete sequence of service calls in order, so an extra request fails the case just as
    // a missing one does.
    QStringList methods;
    QStringList boxes; // "text|caption|flags"
};

} // namespace

// QTest stores data columns by meta type, so the struct has to be declared to it, at global scope,
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(SysParamCase)

class tst_SysParam : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void getSysParam_data();
    void getSysParam();
    void encryptedListLoadsOncePerProcess();
    void failedListLoadStaysEmpty();
    void requestTextCannotBeRestructured();
};

// Runs before each data row as well as each test function. Without the reset, the list loaded by
// one row would serve the following rows and their expected request for it would never come.
void tst_SysParam::init()
{
    ResetEncryptedParamsForTesting();
    SetCurrentUserID(0);
}

void tst_SysParam::getSysParam_data()
{
    QTest::addColumn<SysParamCase>("c");

    const QString secret = QStringLiteral("1");
    // Enciphered with "7" because that is the default userId of a case; another number there would
    // leave the text undeciphered.
    const QString enciphered = sm4EncipheredText(secret, QStringLiteral("7"));
    const QString listed = encryptedList({{kVerify, QStringLiteral("1")}});
    const QStringList allThree = {QStringLiteral("Get_SysParam"), kEncrypt, kByParam};

    // One case object is reused. Each row stores a copy, so later changes do not reach back, while
    // rows that do not start with c = {} inherit what the row before them set.
    SysParamCase c;
    c.get = {0, QStringLiteral("1")};
    // The list names another code, so the value is plain and the method is not asked for.
    c.encrypt = Reply{0, encryptedList({{QStringLiteral("OTHER"), QStringLiteral("1")}})};
    c.expected = QStringLiteral("1");
    c.methods = QStringList{QStringLiteral("Get_SysParam"), kEncrypt};
    QTest::newRow("not listed: value as delivered") << c;

    c = {};
    c.get = {-1, {}, QStringLiteral("数据库连接已断开")};
    c.expected = QStringLiteral("0");
    c.methods = QStringList{QStringLiteral("Get_SysParam")};
    c.boxes = QStringList{QStringLiteral("数据库连接已断开|获取参数|48")};
    QTest::newRow("failed read gives the default, verification off") << c;

    // Keeps the failed read of the previous row but takes its message away: the default is still
    // returned, and no box appears.
    c.get.message.clear();
    c.boxes.clear();
    QTest::newRow("failed read without message shows nothing") << c;

    c = {};
    c.get = {0, enciphered};
    c.encrypt = Reply{0, listed};
    c.byParam = Reply{0, methodRecord(QStringLiteral("1"))};
    c.expected = secret;
    c.methods = allThree;
    QTest::newRow("listed, method 1: deciphered with the user's number") << c;

    c = {};
    c.code = kVerify.toLower();
    c.get = {0, enciphered};
    // Code and list entry differ in case from each other, so the lookup in the list has to ignore
    // case.
    c.encrypt
        = Reply{0, encryptedList({{QStringLiteral("fhsz_XNJZSJWHSFFH"), QStringLiteral("1")}})};
    c.byParam = Reply{0, methodRecord(QStringLiteral("1"))};
    c.expected = secret;
    c.methods = allThree;
    QTest::newRow("code in lower case, listed in mixed case") << c;

    c = {};
    c.get = {0, enciphered};
    c.encrypt = Reply{0, listed};
    // When the method cannot be learned the caller gets the enciphered text, not the default
    // value, and sees the service's message.
    c.byParam = Reply{-1, {}, QStringLiteral("无加密方式")};
    c.expected = enciphered;
    c.methods = allThree;
    c.boxes = QStringList{QStringLiteral("无加密方式|获取参数值加密方式|48")};
    QTest::newRow("method lookup fails: as delivered") << c;

    c.byParam = Reply{0, rowsetXml({{QStringLiteral("L_JMFS"), QStringLiteral("int")}}, {})};
    c.boxes.clear();
    QTest::newRow("method lookup without records: as delivered") << c;

    // The text is a numeral in Chinese writing, but not one that converts to an integer, so it
    // must not pass for method 1.
    c.byParam = Reply{0, methodRecord(QStringLiteral("一"), QStringLiteral("string"))};
    QTest::newRow("non-numeric method: as delivered") << c;

    c.byParam = Reply{0, rowsetXml({{QStringLiteral("VC_OTHER"), QStringLiteral("int")}}, {{"1"}})};
    QTest::newRow("method record without L_JMFS: as delivered") << c;

    c.byParam = Reply{0, QStringLiteral("<not a record set")};
    QTest::newRow("method answer not XML: as delivered") << c;

    c.byParam = Reply{0, methodRecord(QStringLiteral("3"))};
    QTest::newRow("method 3: as delivered") << c;

    c.get = {0, QStringLiteral("plain!")};
    c.byParam = Reply{0, methodRecord(QStringLiteral("1"))};
    c.expected = QStringLiteral("plain!");
    QTest::newRow("garbage enciphered value: as delivered") << c;

    // The default stands in only for a failed read. A successful but empty answer is returned
    // empty, although defaultValue is "0".
    c.get = {0, QString()};
    c.expected = QString();
    QTest::newRow("empty enciphered value: as delivered") << c;

    c = {};
    c.get = {0, enciphered};
    // Unlike a failed read, a failed list request shows its box even when the message is empty.
    // The code cannot be found in the list, so no method is requested.
    c.encrypt = Reply{-1, {}, QString()};
    c.expected = enciphered;
    c.methods = QStringList{QStringLiteral("Get_SysParam"), kEncrypt};
    c.boxes = QStringList{QStringLiteral("||0")};
    QTest::newRow("list load fails: empty message still shown, nothing deciphered") << c;

    c.encrypt = Reply{0, rowsetXml({{QStringLiteral("L_JMFS"), QStringLiteral("int")}}, {{"1"}})};
    c.boxes.clear();
    QTest::newRow("list without VC_CSDM: nothing deciphered") << c;

    c = {};
    c.code = QStringLiteral("QYGMSF");
    c.get = {0, enciphered};
    c.expected = enciphered;
    c.methods = QStringList{QStringLiteral("Get_SysParam")};
    QTest::newRow("QYGMSF is never deciphered and loads no list") << c;

    // The exemption holds only for the exact upper-case spelling. In lower case the code goes
    // through list and method like any other, and the enciphered value carried over from the row
    // above is deciphered.
    c.code = QStringLiteral("qygmsf");
    c.encrypt = Reply{0, encryptedList({{QStringLiteral("QYGMSF"), QStringLiteral("1")}})};
    c.byParam = Reply{0, methodRecord(QStringLiteral("1"))};
    c.expected = secret;
    c.methods = allThree;
    QTest::newRow("qygmsf in lower case is deciphered") << c;
}

void tst_SysParam::getSysParam()
{
    QFETCH(SysParamCase, c);

    ScriptedBusinessService service;
    MsgBoxScript boxes;
    SetCurrentUserID(c.userId);
    // The answers must be in place before GetSysParam runs; optional ones are added only where the
    // case provides them.
    service.addAnswer(QStringLiteral("Get_SysParam"), c.get.code, c.get.result, c.get.message);
    if (c.encrypt)
        service.addAnswer(kEncrypt, c.encrypt->code, c.encrypt->result, c.encrypt->message);
    if (c.byParam)
        service.addAnswer(kByParam, c.byParam->code, c.byParam->result, c.byParam->message);

    QCOMPARE(GetSysParam(0, c.code, c.defaultValue), c.expected);

    QCOMPARE(service.methods(), c.methods);
    // The code is sent in upper case however the caller wrote it, and the method request carries
    // the same text as the read.
    const QString request
        = QStringLiteral("<Param FundID=\"0\" Param=\"%1\"/>").arg(c.code.toUpper());
    QCOMPARE(service.calls().first().params, request);
    if (c.methods.contains(kEncrypt))
        QCOMPARE(service.callsOf(kEncrypt).first().params, QString());
    if (c.methods.contains(kByParam))
        QCOMPARE(service.callsOf(kByParam).first().params, request);
    QCOMPARE(boxTexts(boxes), c.boxes);
}

void tst_SysParam::encryptedListLoadsOncePerProcess()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    SetCurrentUserID(21);
    service.setDefaultAnswer(QStringLiteral("Get_SysParam"), 0,
                             sm4EncipheredText(QStringLiteral("on"), QStringLiteral("21")));
    service.setDefaultAnswer(kEncrypt, 0,
                             encryptedList({{kVerify, QStringLiteral("1")},
                                            {QStringLiteral("JZ_URL"), QStringLiteral("2")}}));
    service.setDefaultAnswer(kByParam, 0, methodRecord(QStringLiteral("1")));

    // A null pointer means that no load has been tried yet, which differs from a list that is
    // loaded but empty.
    QCOMPARE(EncryptedParams(), nullptr);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(GetSysParam(0, kVerify, QStringLiteral("0")), QStringLiteral("on"));
    QVERIFY(LoadEncryptedParams(QStringLiteral("JZ_URL")));
    QVERIFY(!LoadEncryptedParams(QStringLiteral("QYGMSF")));

    // Three reads share one list request, but the method is asked for again on each read. The two
    // direct lookups above add no request either.
    QCOMPARE(service.callsOf(kEncrypt).size(), 1);
    QCOMPARE(service.callsOf(kByParam).size(), 3);
    QVERIFY(EncryptedParams());
    // Entries are kept as code=method, in the order delivered.
    QCOMPARE(*EncryptedParams(),
             QStringList({kVerify + QStringLiteral("=1"), QStringLiteral("JZ_URL=2")}));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_SysParam::failedListLoadStaysEmpty()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    SetCurrentUserID(21);
    const QString enciphered = sm4EncipheredText(QStringLiteral("on"), QStringLiteral("21"));
    service.setDefaultAnswer(QStringLiteral("Get_SysParam"), 0, enciphered);
    // The single answer serves the first request and the default would serve a second one with a
    // list that names the code. Asking again would therefore show up as a deciphered value.
    service.addAnswer(kEncrypt, -1, {}, QStringLiteral("服务忙"));
    service.setDefaultAnswer(kEncrypt, 0, encryptedList({{kVerify, QStringLiteral("1")}}));
    service.setDefaultAnswer(kByParam, 0, methodRecord(QStringLiteral("1")));

    QCOMPARE(GetSysParam(0, kVerify, QStringLiteral("0")), enciphered);
    QCOMPARE(GetSysParam(0, kVerify, QStringLiteral("0")), enciphered);

    QCOMPARE(service.callsOf(kEncrypt).size(), 1);
    QCOMPARE(service.callsOf(kByParam).size(), 0);
    // The failed load leaves an empty list, not a null pointer. That marks the load as done, so
    // the second read neither asks again nor shows a second box.
    QVERIFY(EncryptedParams());
    QVERIFY(EncryptedParams()->isEmpty());
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("服务忙"));
}

void tst_SysParam::requestTextCannotBeRestructured()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.setDefaultAnswer(QStringLiteral("Get_SysParam"), 0, QStringLiteral("v"));
    service.setDefaultAnswer(kEncrypt, 0, encryptedList({{QStringLiteral("A\"B"), "1"}}));
    service.setDefaultAnswer(kByParam, 0, methodRecord(QStringLiteral("0")));

    // Quotes, angle brackets and a ready-made &amp; would end the attribute or add an element if
    // pasted in as they are. The &amp; must come back as those five characters, not as a single
    // ampersand.
    const QString hostile = QStringLiteral("a\" Param=\"x\"/><Injected b=\"&amp;<>");
    QCOMPARE(GetSysParam(0, hostile, QString()), QStringLiteral("v"));

    const ParsedRequest request = parseRequest(service.calls().first().params);
    QVERIFY(request.singleElement);
    QCOMPARE(request.tag, QStringLiteral("Param"));
    // Upper-casing has to come before escaping: &quot; turned into &QUOT; would not be an entity
    // XML knows, and the request could not be parsed back to this text.
    QCOMPARE(request.attributes, (RequestAttributes{{QStringLiteral("FundID"), QStringLiteral("0")},
                                                    {QStringLiteral("Param"), hostile.toUpper()}}));
}

QTEST_GUILESS_MAIN(tst_SysParam)
#include "tst_sysparam.moc"
