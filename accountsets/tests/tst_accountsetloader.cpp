#include "accountsetfixture.h"
#include "accountsets/core/accountsetloader.h"
#include "accountsets/core/defaultstore.h"

#include "service/tests/servicefixture.h"

#include <QTest>

namespace {

const QString kGet = QStringLiteral("UserDefaultGet");
const QString kList = QStringLiteral("Account_List_Valuate");

// 权益 (container) holds 甲 with two share classes and 乙; 丙 and 丁 stand at the top.
const QList<FixtureAccountSet> kSets = {
    {1, "权益", 0, 3}, {101, "甲", 1, 1}, {201, "甲A", 101, 2}, {202, "甲C", 101, 2},
    {102, "乙", 1, 1}, {103, "丙", 0, 1}, {203, "丙A", 103, 2}, {104, "丁", 0, 1},
};

/** Answers the store's reads by key, in the order the loader reads them. */
void answerStore(ScriptedBusinessService &service, const QList<QStringList> &valuesInOrder)
{
    for (const QStringList &values : valuesInOrder)
        service.addAnswer(kGet, 0, storedValues(values));
}

QStringList keysRead(const ScriptedBusinessService &service)
{
    QStringList keys;
    for (const auto &call : service.callsOf(kGet))
        keys << parseRequest(call.params).attributes.value(1).second;
    return keys;
}

} // namespace

class tst_AccountSetLoader : public QObject
{
    Q_OBJECT
private slots:
    void copyMode();
    void partition();
    void serviceFailure();
    void nodeFields();
};

void tst_AccountSetLoader::copyMode()
{
    const SelectionScope scope{DefaultSelectionStore(QStringLiteral("ckyw_1")), true};
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(kList, 0, accountSetsXml(kSets));
    // GroupOrder; A names a sub-account set one level below the top (203), a top account set,
    // an account set two levels down (201: not offered), an unknown id and a text; B is empty.
    answerStore(service, {{"A,B"}, {"203,103", "201,999,x"}, {}});
    TPortTreeModel tree;
    LoadAccountSets(tree, scope);

    QCOMPARE(outline(tree),
             QStringList({"A=1", "  丙A=1", "  丙=1", "B=1", "权益=1", "  甲=1", "    甲A=1",
                          "    甲C=1", "  乙=1", "丙=1", "  丙A=1", "丁=1"}));
    QCOMPARE(keysRead(service), QStringList({"GroupOrder", "A", "B"}));
    QCOMPARE(service.callsOf(kList).at(0).params, QString()); // no module information here
    QVERIFY(boxes.boxes().isEmpty());
    const TpzPortNode *copy = tree.rootNode(0)->child(0);
    QCOMPARE(copy->PortID, 203);
    QCOMPARE(copy->PortType, quint8(2));
    QCOMPARE(copy->childCount(), 0); // copies come without their descendants
    QVERIFY(copy->DataItem);
}

void tst_AccountSetLoader::partition()
{
    const SelectionScope scope{DefaultSelectionStore(QStringLiteral("ckyw_1")), false};
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(kList, 0, accountSetsXml(kSets));
    // 103 in both categories stands in the first; 203 is no root account set; 999 is unknown.
    answerStore(service, {{"A,B"}, {"104,103"}, {"103,203,999,1"}});
    TPortTreeModel tree;
    LoadAccountSets(tree, scope);
    QCOMPARE(outline(tree), QStringList({"A=1", "  丁=1", "  丙=1", "    丙A=1", "B=1", "  权益=1",
                                         "    甲=1", "      甲A=1", "      甲C=1", "    乙=1"}));
    QVERIFY(boxes.boxes().isEmpty());

    // Grouping again dissolves the categories first.
    answerStore(service, {{"B"}, {"104"}});
    RegroupByCategories(tree, scope.store);
    // The dissolved members went to the end of the root level in order: 丁, 丙, then 权益.
    QCOMPARE(outline(tree), QStringList({"B=1", "  丁=1", "丙=1", "  丙A=1", "权益=1", "  甲=1",
                                         "    甲A=1", "    甲C=1", "  乙=1"}));
}

void tst_AccountSetLoader::serviceFailure()
{
    const SelectionScope scope{DefaultSelectionStore(QStringLiteral("ckyw_1")), true};
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(kList, -1, {}, QStringLiteral("无权访问"));
    TPortTreeModel tree;
    LoadAccountSets(tree, scope);
    QCOMPARE(tree.Count(), 0);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无权访问|获取账套信息|48")});
    QVERIFY(service.callsOf(kGet).isEmpty());

    // A failed read of the categories shows the store's message; the account sets still load.
    service.addAnswer(kList, 0, accountSetsXml(kSets.mid(5, 1)));
    service.addAnswer(kGet, -1, {}, QStringLiteral("读取失败"));
    boxes.clear();
    LoadAccountSets(tree, scope);
    QCOMPARE(outline(tree), QStringList({"丙=1"}));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("读取失败|获取默认设置账套|48")});
}

void tst_AccountSetLoader::nodeFields()
{
    const QString xml = rowsetXml({{"L_ID", "int"},
                                   {"VC_NAME", "string"},
                                   {"L_SJZT", "int"},
                                   {"VC_ZTLX", "string"},
                                   {"VC_FUNDCODE", "string"},
                                   {"D_CREATE", "dateTime"},
                                   {"D_DESTORY", "dateTime"},
                                   {"L_CPLX", "int"},
                                   {"VC_ACCOUNTDATE", "string"}},
                                  {{"101", "甲", "0", "1", "F101", "2020-03-04T15:30:00",
                                    "2024-01-02T00:00:00", "2", "2025-06-30"},
                                   {"102", "乙", "0", "2", QString(), "2021-05-06T10:00:00",
                                    QString(), QString(), "not a date"},
                                   {QString(), QString(), "0", QString(), QString(), QString(),
                                    QString(), QString(), QString()}});
    auto data = std::make_shared<XmlTreeNode>();
    QVERIFY(XmlDataToXmlTree(xml, "L_SJZT", "L_ID", Variant(qint64(0)), *data));
    QCOMPARE(data->children.size(), size_t(3));
    TPortTreeModel tree;
    for (const auto &item : data->children)
        AddAccountNode(tree, std::shared_ptr<const XmlTreeNode>(data, item.get()), nullptr);

    const TpzPortNode *a = tree.rootNode(0);
    QCOMPARE(a->PortID, 101);
    QCOMPARE(a->PortType, quint8(1));
    QCOMPARE(a->FundCode, QStringLiteral("F101"));
    QCOMPARE(a->CreateDate, QDate(2020, 3, 4));
    QCOMPARE(a->DestroyDate, QDate(2024, 1, 2));
    QCOMPARE(a->ProductType, quint8(2));
    QCOMPARE(a->AccountDate, QDate(2025, 6, 30).startOfDay());
    QCOMPARE(a->Text, QStringLiteral("甲"));

    const TpzPortNode *b = tree.rootNode(1);
    QVERIFY(b->DestroyDate.isNull()); // no destroy date
    QVERIFY(b->FundCode.isEmpty());
    QCOMPARE(b->AccountDate, QDate(2021, 5, 6).startOfDay()); // unreadable text: the creation day

    const TpzPortNode *empty = tree.rootNode(2);
    QCOMPARE(empty->PortID, 0);
    QCOMPARE(empty->PortType, quint8(0));
    QVERIFY(empty->AccountDate.isNull());

    // Assign copies everything but the data item, children stay behind.
    TpzPortNode copy;
    copy.Assign(*a);
    QCOMPARE(copy.PortID, 101);
    QCOMPARE(copy.AccountDate, a->AccountDate);
    QCOMPARE(copy.DestroyDate, a->DestroyDate);
    QVERIFY(!copy.DataItem);
}

QTEST_GUILESS_MAIN(tst_AccountSetLoader)
#include "tst_accountsetloader.moc"
