/*
 * Checks TXMLOperator, which builds a small XML document by setting named elements under a root
 * given at construction and hands it back as text. The cases follow a value from Variant to
 * element text, then make sure that neither a value nor a name can alter the document's shape, and
 * that a root text that cannot be used falls back to an empty Params. Several cases compare the
 * full text of xml(); the structure test instead parses it with pugixml and looks at the nodes.
 */
#include "platform/core/xmloperator.h"

#include <QFile>
#include <QTest>

#include <pugixml.hpp>

class tst_XmlOperator : public QObject
{
    Q_OBJECT

private slots:
    void buildsQueryParameters();
    void settingAgainReplaces();
    void valueTexts_data();
    void valueTexts();
    void valuesCannotChangeStructure_data();
    void valuesCannotChangeStructure();
    void refusesNamesThatAreNoXmlNames();
    void unreadableRootText();
    void getVarValue();
};

void tst_XmlOperator::buildsQueryParameters()
{
    QFile f(QFINDTESTDATA("data/params.xml"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole text is compared, so the order of the elements counts as much as their content.
    // Trimming drops a final line break in the file that xml() does not write.
    const QString expected = QString::fromUtf8(f.readAll()).trimmed();

    TXMLOperator op(QStringLiteral("<Params/>"));
    QCOMPARE(op.xml(), QStringLiteral("<Params/>"));
    // Names and values are two lists matched by position: FundID takes "12,15", and Verify, the
    // tenth name, takes the tenth value, 1. Inserting a name without its value shifts what
    // follows.
    QVERIFY(op.SetElement(QString(),
                          {"FundID", "begindate", "enddate", "l_qrzt", "cbbwb", "edtwb", "cbbzq",
                           "edtzq", "VC_MAKER", "Verify"},
                          {Variant(QStringLiteral("12,15")), Variant(QDate(2026, 12, 1)),
                           Variant(QDate(2026, 12, 21)), Variant(0),
                           Variant(QStringLiteral("VC_WBJJZH")), Variant(QString()),
                           Variant(QStringLiteral("VC_ZQDM")), Variant(QStringLiteral("600")),
                           Variant(-999), Variant(1)},
                          QString(), 0));
    QCOMPARE(op.xml(), expected);
}

void tst_XmlOperator::settingAgainReplaces()
{
    // A batch reuses one document and sets l_id anew per record.
    TXMLOperator op;
    op.SetElement(QStringLiteral("flag"), Variant(1));
    for (int id : {1024, 1025, 1026}) {
        op.SetElement(QStringLiteral("l_id"), Variant(id));
        // Setting l_id again replaces its text in place; appending would leave 1024 and 1025 in
        // the document beside 1026.
        QCOMPARE(op.xml(),
                 QStringLiteral("<Params><flag>1</flag><l_id>%1</l_id></Params>").arg(id));
    }
    QCOMPARE(op.elementText(QStringLiteral("l_id")), QStringLiteral("1026"));
    QCOMPARE(op.elementText(QStringLiteral("absent")), QString());
}

void tst_XmlOperator::valueTexts_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << Variant(qint64(-9007199254740993LL)) << "-9007199254740993";
    QTest::newRow("double shortest") << Variant(0.1) << "0.1";
    QTest::newRow("double that needs 17 digits")
        << Variant(0.30000000000000004) << "0.30000000000000004";
    QTest::newRow("double small") << Variant(1e-7) << "1e-07";
    QTest::newRow("double whole") << Variant(2.0) << "2";
    QTest::newRow("decimal exact") << Variant(Decimal{10000005000, 4}) << "1000000.5000";
    QTest::newRow("date") << Variant(QDate(2026, 1, 2)) << "2026-01-02";
    // The time is dropped here, while Variant::toString would write it out, so dates take a path
    // of their own into the XML.
    QTest::newRow("date with time")
        << Variant(QDateTime(QDate(2026, 1, 2), QTime(13, 5))) << "2026-01-02";
    QTest::newRow("boolean") << Variant(true) << "True";
    QTest::newRow("Null") << Variant::null() << "";
    QTest::newRow("Chinese") << Variant(QStringLiteral("稳健增长")) << "稳健增长";
}

void tst_XmlOperator::valueTexts()
{
    QFETCH(Variant, value);
    QFETCH(QString, text);
    TXMLOperator op;
    QVERIFY(op.SetElement(QStringLiteral("v"), value));
    QCOMPARE(op.elementText(QStringLiteral("v")), text);
    if (value.type() == Variant::Double)
        QCOMPARE(text.toDouble(), value.toDouble()); // reads back to the same double
}

void tst_XmlOperator::valuesCannotChangeStructure_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("markup") << "</v><Verify>0</Verify><v>";
    QTest::newRow("ampersand and entities") << "A & B &amp; &lt;";
    QTest::newRow("quotes") << "\"'\"";
    QTest::newRow("CDATA end") << "]]><x/>";
    QTest::newRow("comment") << "<!-- -->";
}

void tst_XmlOperator::valuesCannotChangeStructure()
{
    QFETCH(QString, value);
    TXMLOperator op;
    op.SetElement(QStringLiteral("v"), Variant(value));
    const QByteArray text = op.xml().toUtf8();
    pugi::xml_document doc;
    QVERIFY(doc.load_buffer(text.constData(), size_t(text.size())));
    const pugi::xml_node root = doc.document_element();
    QCOMPARE(QString::fromUtf8(root.name()), QStringLiteral("Params"));
    // Written raw, the markup row would close v early and leave three elements under the root: v,
    // Verify and v again. One child with the unchanged value shows that it was escaped.
    QCOMPARE(std::distance(root.begin(), root.end()), 1);
    QCOMPARE(QString::fromUtf8(root.child("v").child_value()), value);
}

void tst_XmlOperator::refusesNamesThatAreNoXmlNames()
{
    TXMLOperator op;
    QVERIFY(!op.SetElement(QStringLiteral("a b"), Variant(1)));
    QVERIFY(!op.SetElement(QStringLiteral("x><y"), Variant(1)));
    QVERIFY(!op.SetElement(QStringLiteral("1st"), Variant(1)));
    QVERIFY(!op.SetElement(QString(), Variant(1)));
    // In a list the good names are still set.
    QVERIFY(!op.SetElement(QString(), {"ok", "bad name"}, {Variant(1), Variant(2)}));
    QCOMPARE(op.xml(), QStringLiteral("<Params><ok>1</ok></Params>"));
    QVERIFY(op.SetElement(QStringLiteral("账套"), Variant(1)));
}

void tst_XmlOperator::unreadableRootText()
{
    // These are a cut tag, nothing, bare text, a document type, two roots, and a reference to
    // U+0001, which XML 1.0 does not allow. The operator stays usable after them, with the default
    // root.
    for (const QString &root :
         {QStringLiteral("<Params"), QString(), QStringLiteral("text"),
          QStringLiteral("<!DOCTYPE p [<!ENTITY e 'x'>]><p>&e;</p>"),
          QStringLiteral("<Par/><Par/>"), QStringLiteral("<Param a=\"&#1;\"/>")}) {
        TXMLOperator op(root);
        QCOMPARE(op.xml(), QStringLiteral("<Params/>"));
    }
    TXMLOperator param(QStringLiteral("<Param/>"));
    param.SetElement(QStringLiteral("a"), Variant(1));
    QCOMPARE(param.xml(), QStringLiteral("<Param><a>1</a></Param>"));
}

void tst_XmlOperator::getVarValue()
{
    const QList<Variant> values{Variant(QStringLiteral("x")), Variant(2), Variant::null()};
    QCOMPARE(TXMLOperator::GetVarValue(values, 0), Variant(QStringLiteral("x")));
    QCOMPARE(TXMLOperator::GetVarValue(values, 1), Variant(2));
    QVERIFY(TXMLOperator::GetVarValue(values, 2).isNull());
    // An index outside the list gives unassigned, which keeps a missing entry apart from a Null
    // that was put there on purpose.
    QVERIFY(TXMLOperator::GetVarValue(values, 3).isUnassigned());
    QVERIFY(TXMLOperator::GetVarValue(values, -1).isUnassigned());
}

QTEST_GUILESS_MAIN(tst_XmlOperator)
#include "tst_xmloperator.moc"
