/*
 * Checks how the users of a role are fetched from the business service and appended to two
 * parallel lists, values and names. A scripted service supplies the answer and a message box
 * script records the boxes, so nothing waits for a user. Both must exist before LoadUserList is
 * called. The success case also checks the request sent; the failure table checks that the lists
 * stay empty and which box appears.
 */
#include "shell/core/userlist.h"

#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/scriptedservice.h"

#include <QTest>

using namespace Shell;

namespace {

// Builds the service's answer for the given users. The code is made from the number, so 1002 gets
// "u1002". An empty list gives a readable record set without rows, which is a different case from
// unreadable text.
QString usersXml(const QList<std::pair<int, QString>> &users)
{
    // The setters below address the fields by position, so their numbers must follow this order.
    TRecordsetBuilder b({{QStringLiteral("L_ID"), FieldType::Integer},
                         {QStringLiteral("VC_CODE"), FieldType::String},
                         {QStringLiteral("VC_NAME"), FieldType::String}});
    for (const auto &[id, name] : users) {
        b.addRow();
        b.setInt(0, id);
        b.setText(1, QStringLiteral("u%1").arg(id));
        b.setText(2, name);
    }
    return RecordSetToXml(*b.finish());
}

} // namespace

class tst_UserList : public QObject
{
    Q_OBJECT

private slots:
    void listsTheUsersOfTheRole();
    void failures_data();
    void failures();
};

void tst_UserList::listsTheUsersOfTheRole()
{
    ScriptedBusinessService service;
    MsgBoxScript boxes;
    service.addAnswer(
        QStringLiteral("SysMngUserList_AJS"), 0,
        usersXml({{1002, QStringLiteral("演示制单员")}, {1003, QStringLiteral("演示复核员")}}));
    // The lists start with an entry each to show that loading appends and keeps what is there.
    QStringList values{QStringLiteral("7")};
    QStringList names{QStringLiteral("已有")};
    // Success is 1, also when several users arrive; it is not their count. The failures below give
    // -1.
    QCOMPARE(LoadUserList(QString::fromUtf16(kMakerRole), values, names), 1);
    QCOMPARE(service.calls().size(), 1);
    QCOMPARE(service.calls().at(0).params, QStringLiteral(R"(<Param JSDM="jjkj"/>)"));
    QCOMPARE(values, (QStringList{"7", "1002", "1003"}));
    QCOMPARE(names, (QStringList{"已有", "演示制单员", "演示复核员"}));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_UserList::failures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("boxes");
    // A box is written as text, title and flags joined by bars. Only a refusal that brings a
    // message shows one; the other rows fail silently.
    QTest::newRow("refused") << -1 << QString() << QStringLiteral("角色不存在")
                             << QStringList{QStringLiteral("角色不存在|获取用户名称|48")};
    QTest::newRow("refused without message") << -1 << QString() << QString() << QStringList();
    QTest::newRow("no users") << 0 << usersXml({}) << QString() << QStringList();
    // The service reports success here, but the text is cut off inside a tag, so the failure comes
    // from parsing it.
    QTest::newRow("unreadable") << 0 << QStringLiteral("<xml") << QString() << QStringList();
}

void tst_UserList::failures()
{
    QFETCH(int, code);
    QFETCH(QString, result);
    QFETCH(QString, message);
    QFETCH(QStringList, boxes);
    ScriptedBusinessService service;
    MsgBoxScript shown;
    service.addAnswer(QStringLiteral("SysMngUserList_AJS"), code, result, message);
    QStringList values;
    QStringList names;
    QCOMPARE(LoadUserList(QStringLiteral("jjkj"), values, names), -1);
    QVERIFY(values.isEmpty());
    QVERIFY(names.isEmpty());
    QCOMPARE(shown.texts(), boxes);
}

QTEST_GUILESS_MAIN(tst_UserList)
#include "tst_userlist.moc"
