/*
 * Checks how the list of account sets is loaded from the business service and what is reported
 * when that fails. A scripted service stands in for the real one and answers "Book_List" with XML
 * that bookListXml builds from plain rows. The service has to exist before TBookList::Load runs,
 * because Load is not handed one. The tests then look at the entries, the rights and the exact
 * request, or at the error text.
 */
#include "platform/core/booklist.h"
#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/scriptedservice.h"

#include <QTest>

namespace {

struct Row
{
    // A Variant and not an int, so that a row can carry a Null number.
    Variant id;
    const char *code;
    int parent;
    int kind;
    int grant;
};

// A "Book_List" answer; fields named in `without` are left out of it.
QString bookListXml(const QList<Row> &rows, const QString &without = {})
{
    // The order here is the order of the values array below; the two must be changed together,
    // since they are matched by index.
    const std::vector<FieldDef> all = {{QStringLiteral("L_ID"), FieldType::Integer},
                                       {QStringLiteral("VC_CODE"), FieldType::String},
                                       {QStringLiteral("VC_NAME"), FieldType::String},
                                       {QStringLiteral("L_SJZT"), FieldType::Integer},
                                       {QStringLiteral("VC_ZTLX"), FieldType::String},
                                       {QStringLiteral("L_GRANT"), FieldType::Integer}};
    std::vector<FieldDef> fields;
    for (const FieldDef &f : all) {
        if (f.name != without)
            fields.push_back(f);
    }
    TRecordsetBuilder b(fields);
    for (const Row &r : rows) {
        b.addRow();
        const Variant values[] = {r.id,
                                  Variant(QString::fromLatin1(r.code)),
                                  Variant(QStringLiteral("账套 ") + QString::fromLatin1(r.code)),
                                  Variant(r.parent),
                                  Variant(QString::number(r.kind)),
                                  Variant(r.grant)};
        int column = 0;
        // i runs over all the fields, while column counts only those kept. Without L_ID, values[0]
        // is skipped and VC_CODE, at i = 1, goes into column 0.
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].name != without && !b.setValue(column++, values[i]))
                qFatal("a fixture value its field does not take");
        }
    }
    return RecordSetToXml(*b.finish());
}

} // namespace

class tst_BookList : public QObject
{
    Q_OBJECT
private slots:
    void loadsTheAccountSetsOnce();
    void failures_data();
    void failures();
};

void tst_BookList::loadsTheAccountSetsOnce()
{
    ScriptedBusinessService service;
    service.setDefaultAnswer(QStringLiteral("Book_List"), 0,
                             bookListXml({{Variant(10), "G01", 0, 3, 15},
                                          {Variant(12), "F012", 10, 1, AccountSetRight::Edit},
                                          {Variant(), "NONE", 0, 1, 15},
                                          {Variant(12), "AGAIN", 0, 1, 15},
                                          {Variant(30), "F030", 99, 2, 0}}));
    const Result<TBookList> list = TBookList::Load(QStringLiteral("基金\"账套"), 1);
    QVERIFY(list);
    QCOMPARE(service.callsOf(QStringLiteral("Book_List")).size(), 1);
    // The quotation mark in the book type has to arrive as &quot;, or it would end the attribute
    // early.
    QCOMPARE(service.callsOf(QStringLiteral("Book_List")).at(0).params,
             QStringLiteral("<Param BookType=\"基金&quot;账套\" EntryID=\"1\"/>"));
    const QList<TBookListEntry> &entries = list.value().entries();
    QCOMPARE(entries.size(), 3); // no record without a number, the first of a number twice
    QCOMPARE(entries.at(0).id, 10);
    QCOMPARE(entries.at(1).code, QStringLiteral("F012"));
    QCOMPARE(entries.at(1).parentId, 10);
    QCOMPARE(entries.at(2).kind, 2);
    QVERIFY(list.value().find(12));
    QCOMPARE(list.value().find(12)->name, QStringLiteral("账套 F012"));
    QVERIFY(list.value().find(12)->hasRight(AccountSetRight::Edit));
    QVERIFY(!list.value().find(12)->hasRight(AccountSetRight::Verify));
    QCOMPARE(list.value().grantOf(10), 15);
    QCOMPARE(list.value().grantOf(30), 0);
    // A grant of 0 can mean a listed set without rights, like 30, or an unlisted one, like 77;
    // only find() tells them apart.
    QCOMPARE(list.value().grantOf(77), 0); // not listed
    QVERIFY(!list.value().find(77));
}

// A code of -1 is a refusal by the service, whose message becomes the error unchanged, even when
// it is empty. With code 0 the call succeeds, but the answer lacks the field that identifies an
// account set.
void tst_BookList::failures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused with a message")
        << -1 << QString() << QStringLiteral("没有权限") << QStringLiteral("没有权限");
    QTest::newRow("refused silently") << -1 << QString() << QString() << QString();
    QTest::newRow("no account-set number")
        << 0 << bookListXml({{Variant(10), "G01", 0, 3, 15}}, QStringLiteral("L_ID")) << QString()
        << QStringLiteral("账套列表无法读取：没有字段 L_ID");
}

void tst_BookList::failures()
{
    QFETCH(int, code);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, error);
    ScriptedBusinessService service;
    service.setDefaultAnswer(QStringLiteral("Book_List"), code, answer, message);
    const Result<TBookList> list = TBookList::Load(QStringLiteral("基金账套"), 0);
    QVERIFY(!list);
    // The whole text is compared, so an empty error must stay empty and not be filled with a
    // general message.
    QCOMPARE(list.error(), error);
}

QTEST_GUILESS_MAIN(tst_BookList)
#include "tst_booklist.moc"
