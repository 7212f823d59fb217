/*
 * Runs a store of default account-set selections against a scripted service and a temporary
 * settings file. A test queues the service's answers, calls the store and compares the returned
 * text, the recorded requests in their order, and the message boxes. The read tests cover when the
 * settings file stands in for the service. The save tests cover the order of the calls, the stop
 * at the first failure and the writing back of the earlier selection. Sorting id lists and cutting
 * them into pieces are also checked on their own, since a save's requests show both.
 */
#include "accountsets/core/defaultstore.h"

#include "platform/core/business.h"
#include "platform/core/commalist.h"
#include "platform/core/inifile.h"
#include "platform/testing/scriptedservice.h"
#include "service/tests/rowsetfixture.h"
#include "service/tests/servicefixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Answers are queued under these names, while the expected request texts repeat them literally. A
// renamed service method therefore has to be changed in both places.
const QString kGet = QStringLiteral("UserDefaultGet");
const QString kSetPub = QStringLiteral("UserDefaultSetPub");
const QString kSetEx = QStringLiteral("UserDefaultSetEx");
const QString kDel = QStringLiteral("UserDefaultDel");

// Each row gives l_id first and vc_value second. A null QString as the second item stands for a
// Null value in the record.
QString values(const QList<QStringList> &rows)
{
    return rowsetXml({{QStringLiteral("l_id"), QStringLiteral("int")},
                      {QStringLiteral("vc_value"), QStringLiteral("string")}},
                     rows);
}

// One text per call, method and parameters together, so a single list comparison checks the
// number, the order and the content of the requests.
QStringList callTexts(const ScriptedBusinessService &service)
{
    QStringList out;
    for (const ScriptedBusinessService::CallRecord &call : service.calls())
        out << call.method + u' ' + call.params;
    return out;
}

/** The attributes of a request after parsing it back; empty when it is not one element. */
RequestAttributes attributesOf(const QString &text)
{
    const ParsedRequest request = parseRequest(text);
    // A wrong tag also gives the empty list, so a malformed request fails the comparison with the
    // expected attributes instead of slipping through.
    return request.singleElement && request.tag == u"Param" ? request.attributes
                                                            : RequestAttributes();
}

QList<qint32> idRange(qint32 first, int count)
{
    QList<qint32> ids;
    for (int i = 0; i < count; ++i)
        ids << first + i;
    return ids;
}

// Gives the value text of one piece: joinedIds(551, 550) runs from "551" to "1100".
QString joinedIds(qint32 first, int count)
{
    QStringList texts;
    for (const qint32 id : idRange(first, count))
        texts << QString::number(id);
    return texts.join(u',');
}

// One row of read(). The defaults describe a call that succeeds but brings no record set, with no
// fallback and no message box expected.
struct ReadCase
{
    bool all = false;
    QString key = QStringLiteral("DefaultFund");
    // Without a place, a reply that has no records reads as empty text.
    std::optional<IniPlace> fallback;
    ReadFailure failure = ReadFailure::ShowMessage;
    int code = 0;
    // An invalid QVariant means that no record set came back at all, whereas values({}) is a
    // record set without rows. Both must lead to the fallback.
    QVariant result;
    QString message;
    QString expected;
    // Each expected box is its message, its caption and a number joined by bars. An empty list
    // means that no box may appear.
    QStringList boxes;
};

} // namespace

// Qt Test carries the row through a QVariant, which needs the type registered. The macro has to
// stand at global scope, after the complete definition of ReadCase.
Q_DECLARE_METATYPE(ReadCase)

// The store of the window's picker facility.
static const DefaultSelectionStore &windowStore()
{
    // Built at the first call and then shared. Its argument comes back as the module attribute in
    // the expected requests.
    static const DefaultSelectionStore store(QStringLiteral("ckyw_1"));
    return store;
}

class tst_DefaultStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void read_data();
    void read();
    void sortIdList_data();
    void sortIdList();
    void chunkIdList_data();
    void chunkIdList();
    void fullSave();
    void saveWithNothingTicked();
    void saveStopsAtFirstFailure_data();
    void saveStopsAtFirstFailure();
    void failedSaveWritesBackWhatItReplaced();
    void valuesCannotRestructureRequests();
    void groupOrderReadsBack_data();
    void groupOrderReadsBack();

private:
    // The directory is removed together with the test object, so the settings file lasts through
    // all tests.
    QTemporaryDir m_dir;
};

// Qt Test runs this before the other tests and skips them if it fails, so none of them reads a
// settings file that was not prepared.
void tst_DefaultStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString ini = m_dir.filePath(QStringLiteral("shared.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The ids 3,1,2 are out of order, so a read that sorted them would be noticed. The category 货币
    // has its members under its own name, in the section that also holds GroupOrder.
    f.write("[UserDefaultSet]\r\nDefaultSelectFund=3,1,2\r\n"
            "[UserGroup]\r\nGroupOrder=\"债券 组\",货币\r\n货币=7,8\r\n");
    // Closing flushes the buffered text. The store finds the file by its name and could otherwise
    // read it incomplete.
    f.close();
    SetIniFilename(ini);
}

// The variable c carries over from row to row: a row changes just what differs, and assigning {}
// goes back to the defaults. Moving or inserting a row can therefore change the meaning of the
// rows after it.
void tst_DefaultStore::read_data()
{
    QTest::addColumn<ReadCase>("c");

    ReadCase c;
    c.result = values({{"1", "1,2,3"}, {"2", "4"}});
    c.expected = QStringLiteral("1,2,3");
    QTest::newRow("first record only") << c;

    // The same two records now give "1,2,3" and "4", joined with a comma to "1,2,3,4".
    c.all = true;
    c.expected = QStringLiteral("1,2,3,4");
    QTest::newRow("all records joined in order") << c;

    // The Null record adds no text but keeps its place, so the comma before the 4 remains.
    c.result = values({{"1", QString()}, {"2", "4"}});
    c.expected = QStringLiteral(",4");
    QTest::newRow("all records, a Null value is empty") << c;

    // A record exists, so its empty value counts as the answer. If the fallback were used here,
    // the text would be "3,1,2".
    c = {};
    c.result = values({{"1", QString()}});
    c.fallback = defaultFundPlace();
    c.expected = QString();
    QTest::newRow("Null value of a record: empty, no fallback") << c;

    c.result = rowsetXml({{QStringLiteral("vc_other"), QStringLiteral("string")}}, {{"9"}});
    QTest::newRow("record without vc_value: empty") << c;

    c = {};
    c.result = values({});
    c.fallback = defaultFundPlace();
    c.expected = QStringLiteral("3,1,2");
    QTest::newRow("no records: the settings file") << c;

    // The text comes back raw, with its quotes. Splitting it into names is left to
    // ReadDelimitedText, which needs the quotes to keep 债券 组 as one name.
    c.key = QStringLiteral("GroupOrder");
    c.fallback = groupOrderPlace();
    c.expected = QStringLiteral("\"债券 组\",货币");
    QTest::newRow("no records: quotes and blanks from the settings file") << c;

    c.all = true;
    c.key = QStringLiteral("货币");
    c.fallback = categoryPlace(c.key);
    c.result = QVariant();
    c.expected = QStringLiteral("7,8");
    QTest::newRow("no record set: a category from the settings file") << c;

    c.fallback = categoryPlace(QStringLiteral("不存在"));
    c.expected = QString();
    QTest::newRow("no records, key not in the settings file") << c;

    c = {};
    c.result = values({});
    c.expected = QString();
    QTest::newRow("no records, no fallback") << c;

    // The fallback is set but must not be used: the settings file stands in for missing records,
    // not for a failed call. Otherwise the result would be "3,1,2" as if the read had worked.
    c = {};
    c.fallback = defaultFundPlace();
    c.code = -1;
    c.message = QStringLiteral("读取失败");
    c.expected = QString();
    c.boxes = QStringList{QStringLiteral("读取失败|获取默认设置账套|48")};
    QTest::newRow("failed call: message, no fallback") << c;

    c.all = true;
    QTest::newRow("failed call of all records: message, no fallback") << c;

    // The message text is still set from the rows above, so it is the Silent mode alone that keeps
    // the box away.
    c.failure = ReadFailure::Silent;
    c.boxes.clear();
    QTest::newRow("failed silent read") << c;

    c.failure = ReadFailure::ShowMessage;
    c.message.clear();
    QTest::newRow("failed call without message") << c;
}

void tst_DefaultStore::read()
{
    QFETCH(ReadCase, c);

    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(kGet, c.code, c.result, c.message);
    const QString text = c.all ? windowStore().ReadUserDefaultAll(c.key, c.fallback, c.failure)
                               : windowStore().ReadUserDefault(c.key, c.fallback, c.failure);
    QCOMPARE(text, c.expected);
    // The request is the same for both read methods and for every row. Reading one record or all
    // of them differs just in how the reply is used, and the fallback causes no second call.
    QCOMPARE(
        callTexts(service),
        QStringList{
            QStringLiteral("UserDefaultGet <Param module=\"ckyw_1\" key=\"%1\"/>").arg(c.key)});
    QCOMPARE(boxTexts(boxes), c.boxes);
}

// Rows that fail expect "kept", the content of the list before the call: a failed sort must leave
// the caller's list untouched.
void tst_DefaultStore::sortIdList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("ascending by value")
        << "10,9,100,-1" << true << QStringList{"-1", "9", "10", "100"};
    // The items 2, 02 and 2 have equal values and stay in the order of the input behind the 1.
    // They also keep their spelling, so 02 is not rewritten as 2.
    QTest::newRow("equal values kept, in their order")
        << "2,1,02,2" << true << QStringList{"1", "2", "02", "2"};
    QTest::newRow("32-bit limits")
        << "2147483647,-2147483648,0" << true << QStringList{"-2147483648", "0", "2147483647"};
    QTest::newRow("blanks separate items") << " 3 1,2" << true << QStringList{"1", "2", "3"};
    QTest::newRow("single id") << "5" << true << QStringList{"5"};
    QTest::newRow("empty text") << "" << false << QStringList{"kept"};
    QTest::newRow("not an integer") << "1,x,2" << false << QStringList{"kept"};
    QTest::newRow("trailing comma gives an empty item") << "1,2," << false << QStringList{"kept"};
    // 2147483648 is one above the largest qint32, so the whole text is refused instead of the id
    // wrapping to a negative number.
    QTest::newRow("beyond 32 bits") << "1,2147483648" << false << QStringList{"kept"};
    QTest::newRow("hexadecimal") << "0x10" << false << QStringList{"kept"};
}

void tst_DefaultStore::sortIdList()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QStringList, sorted);

    QStringList ids{QStringLiteral("kept")};
    QCOMPARE(SortIdList(text, ids), ok);
    QCOMPARE(ids, sorted);
    const Result<QStringList> again = sortedIdList(text);
    QCOMPARE(again.ok(), ok);
    // Empty text fails without an error text, malformed text fails with one. For "" the right side
    // is false || true, so the error must be empty; for "1,x,2" it is false, so there must be one.
    QCOMPARE(again.error().isEmpty(), ok || text.isEmpty());
}

// A piece holds at most 550 ids, so 1,101 ids make pieces of 550, 550 and 1.
void tst_DefaultStore::chunkIdList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("pieceSizes");

    QTest::newRow("empty") << 0 << QList<int>();
    QTest::newRow("one") << 1 << QList<int>{1};
    QTest::newRow("exactly 550") << 550 << QList<int>{550};
    QTest::newRow("551") << 551 << QList<int>{550, 1};
    QTest::newRow("twice 550 plus one") << 1101 << QList<int>{550, 550, 1};
}

void tst_DefaultStore::chunkIdList()
{
    QFETCH(int, count);
    QFETCH(QList<int>, pieceSizes);

    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QString::number(1000 + i);
    const QStringList original = ids;
    // The list is changed in place: single ids go in, comma-joined pieces come out. The result is
    // false when there is nothing to write.
    QCOMPARE(ChunkIdList(ids), count > 0);
    if (count == 0) {
        QVERIFY(ids.isEmpty());
        return;
    }
    QCOMPARE(ids.size(), pieceSizes.size());
    QStringList rejoined;
    for (int p = 0; p < ids.size(); ++p) {
        QCOMPARE(ids.at(p).split(u',').size(), pieceSizes.at(p));
        rejoined << ids.at(p);
    }
    // Joining the pieces again must give the original sequence, which shows that no id is lost,
    // repeated or moved where two pieces meet.
    QCOMPARE(rejoined.join(u','), original.join(u','));
}

void tst_DefaultStore::fullSave()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    for (const QString &method : {kSetPub, kSetEx, kDel})
        service.setDefaultAnswer(method, 0);

    // 1,101 ticked account sets, ticked in reverse: written ascending in three pieces.
    QList<qint32> ticked = idRange(1, 1101);
    std::reverse(ticked.begin(), ticked.end());
    // The empty category causes no UserDefaultSetEx call and survives just by its name in
    // GroupOrder. The last one has the ids 5000 to 5550, one more than a piece holds.
    const QList<CategoryMembers> categories = {
        {QStringLiteral("债券 组"), {30, -4, 12}},
        {QStringLiteral("空分类"), {}},
        {QStringLiteral("大"), idRange(5000, 551)},
    };

    QVERIFY(windowStore().SaveDefaultSelection(ticked, categories));

    const QString pub = QStringLiteral("UserDefaultSetPub <Param module=\"ckyw_1\" "
                                       "key=\"DefaultFund\" value=\"%1\"/>");
    const QString ex = QStringLiteral("UserDefaultSetEx <Param module=\"ckyw_1\" key=\"%1\" "
                                      "value=\"%2\" id=\"%3\"/>");
    // The removal comes before the category pieces, since it would delete them if it came later.
    // Category pieces are numbered from 1 anew for each category, while the DefaultFund pieces
    // carry no id.
    QCOMPARE(callTexts(service),
             QStringList({
                 pub.arg(joinedIds(1, 550)),
                 pub.arg(joinedIds(551, 550)),
                 pub.arg(QStringLiteral("1101")),
                 QStringLiteral("UserDefaultDel <Param module=\"ckyw_1\"/>"),
                 ex.arg(QStringLiteral("债券 组"), QStringLiteral("-4,12,30"), QStringLiteral("1")),
                 ex.arg(QStringLiteral("大"), joinedIds(5000, 550), QStringLiteral("1")),
                 ex.arg(QStringLiteral("大"), QStringLiteral("5550"), QStringLiteral("2")),
                 QStringLiteral("UserDefaultSetPub <Param module=\"ckyw_1\" key=\"GroupOrder\" "
                                "value=\"&quot;债券 组&quot;,空分类,大\" id=\"1\"/>"),
             }));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_DefaultStore::saveWithNothingTicked()
{
    ScriptedBusinessService service;
    service.setDefaultAnswer(kDel, 0);
    service.setDefaultAnswer(kSetPub, 0);
    QVERIFY(windowStore().SaveDefaultSelection({}, {}));
    // No "DefaultFund" write; an empty "GroupOrder", so that deleted categories stay deleted.
    QCOMPARE(callTexts(service),
             QStringList({"UserDefaultDel <Param module=\"ckyw_1\"/>",
                          "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"GroupOrder\" "
                          "value=\"\" id=\"1\"/>"}));
}

void tst_DefaultStore::saveStopsAtFirstFailure_data()
{
    QTest::addColumn<int>("failingCall"); // 0-based, in the order of the save
    // The caption tells the user which step failed: the removal has its own, the writing steps
    // share one.
    QTest::addColumn<QString>("caption");

    // The save below makes: DefaultFund 1, DefaultFund 2, Del, category piece, GroupOrder.
    QTest::newRow("second DefaultFund piece") << 1 << "设置默认选择账套";
    QTest::newRow("removing the categories") << 2 << "删除默认选择账套分类";
    QTest::newRow("a category piece") << 3 << "设置默认选择账套";
    QTest::newRow("GroupOrder") << 4 << "设置默认选择账套";
}

void tst_DefaultStore::saveStopsAtFirstFailure()
{
    QFETCH(int, failingCall);
    QFETCH(QString, caption);

    const QStringList order = {kSetPub, kSetPub, kDel, kSetEx, kSetPub};
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    // Answers are queued up to the failing call and no further. For failingCall 2 these are two
    // successes for UserDefaultSetPub and a failure for UserDefaultDel.
    for (int i = 0; i < order.size(); ++i) {
        if (i == failingCall) {
            service.addAnswer(order[i], -1, {}, QStringLiteral("写入失败"));
            break;
        }
        service.addAnswer(order[i], 0);
    }

    // The 551 ids make two DefaultFund pieces and 甲 makes one category piece, which gives the five
    // calls of the list above. No earlier selection is passed, so nothing is written back and the
    // failing call is the last.
    QVERIFY(!windowStore().SaveDefaultSelection(idRange(1, 551), {{QStringLiteral("甲"), {1}}}));
    QCOMPARE(service.methods(), order.mid(0, failingCall + 1));
    QCOMPARE(boxTexts(boxes), QStringList{QStringLiteral("写入失败|%1|48").arg(caption)});
}

void tst_DefaultStore::failedSaveWritesBackWhatItReplaced()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(kSetPub, 0); // DefaultFund
    service.addAnswer(kDel, 0);
    service.addAnswer(kSetEx, -1, {}, QStringLiteral("写入失败")); // the new category
    // The queued answers are used up first. These defaults then serve the calls that write the
    // earlier selection back.
    service.setDefaultAnswer(kSetPub, 0);
    service.setDefaultAnswer(kDel, 0);
    service.setDefaultAnswer(kSetEx, 0);
    // The earlier selection is held as stored texts, not as id lists. The members "3,1" are
    // written back sorted as "1,3", and the category without members returns just in GroupOrder.
    const StoredSelection previous{
        QStringLiteral("7,8"),
        {{QStringLiteral("旧 组"), QStringLiteral("3,1")}, {QStringLiteral("空"), QString()}}};

    QVERIFY(!windowStore().SaveDefaultSelection({5}, {{QStringLiteral("新"), {9}}}, &previous));
    QCOMPARE(callTexts(service),
             QStringList({
                 "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"DefaultFund\" value=\"5\"/>",
                 "UserDefaultDel <Param module=\"ckyw_1\"/>",
                 "UserDefaultSetEx <Param module=\"ckyw_1\" key=\"新\" value=\"9\" id=\"1\"/>",
                 // written back, without further messages
                 "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"DefaultFund\" value=\"7,8\"/>",
                 "UserDefaultDel <Param module=\"ckyw_1\"/>",
                 "UserDefaultSetEx <Param module=\"ckyw_1\" key=\"旧 组\" value=\"1,3\" id=\"1\"/>",
                 "UserDefaultSetPub <Param module=\"ckyw_1\" key=\"GroupOrder\" "
                 "value=\"&quot;旧 组&quot;,空\" id=\"1\"/>",
             }));
    QCOMPARE(boxTexts(boxes), QStringList{QStringLiteral("写入失败|设置默认选择账套|48")});

    // A failure before anything was replaced writes nothing back.
    service.clearCalls();
    // This queued answer takes precedence over the default 0 set above for the same method. With
    // nothing ticked, the removal is the first call of the save.
    service.addAnswer(kDel, -1, {}, QStringLiteral("删除失败"));
    QVERIFY(!windowStore().SaveDefaultSelection({}, {}, &previous));
    QCOMPARE(service.methods(), QStringList{kDel});
}

void tst_DefaultStore::valuesCannotRestructureRequests()
{
    ScriptedBusinessService service;
    for (const QString &method : {kGet, kSetPub, kSetEx, kDel})
        service.setDefaultAnswer(method, 0);
    // Mixes both kinds of quotes, the end of one element and the start of another, text that looks
    // like an escape, and a tab. It serves as module, key and category name, and each must read
    // back unchanged.
    const QString hostile = QStringLiteral("a\"b' key=\"x\"/><Param <&amp;>\tz");
    const DefaultSelectionStore hostileStore(hostile);

    hostileStore.ReadUserDefault(hostile);
    QVERIFY(hostileStore.SaveDefaultSelection({1}, {{hostile, {2}}}));

    const QList<RequestAttributes> expected = {
        {{"module", hostile}, {"key", hostile}},
        {{"module", hostile}, {"key", "DefaultFund"}, {"value", "1"}},
        {{"module", hostile}},
        {{"module", hostile}, {"key", hostile}, {"value", "2"}, {"id", "1"}},
        {{"module", hostile},
         {"key", "GroupOrder"},
         {"value", WriteDelimitedText({hostile})},
         {"id", "1"}},
    };
    QCOMPARE(service.calls().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(attributesOf(service.calls().at(i).params), expected.at(i));
    // The name was quoted for the list first and then escaped for the request, so the two steps
    // are undone in reverse. Position 2 is the value attribute, after module and key.
    QCOMPARE(ReadDelimitedText(attributesOf(service.calls().last().params).at(2).second),
             QStringList{hostile});
}

void tst_DefaultStore::groupOrderReadsBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("quoted name with a blank is one name")
        << WriteDelimitedText({"债券 组", "货币"}) << QStringList{"债券 组", "货币"};
    // Without quotes the blank acts as a separator like the comma, so two names turn into three.
    QTest::newRow("unquoted blank separates names")
        << "债券 组,货币" << QStringList{"债券", "组", "货币"};
    QTest::newRow("trailing comma gives a final empty name")
        << "甲,乙," << QStringList{"甲", "乙", ""};
    QTest::newRow("a single empty name") << WriteDelimitedText({""}) << QStringList{""};
}

// The fallback is given as well, but a record exists, so the different order in the settings file
// must not appear.
void tst_DefaultStore::groupOrderReadsBack()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, names);

    ScriptedBusinessService service;
    service.addAnswer(kGet, 0, values({{"1", stored}}));
    QCOMPARE(ReadDelimitedText(
                 windowStore().ReadUserDefault(QStringLiteral("GroupOrder"), groupOrderPlace())),
             names);
}

QTEST_GUILESS_MAIN(tst_DefaultStore)
#include "tst_defaultstore.moc"
