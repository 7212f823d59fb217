/*
 * Checks the reader that turns a request document into named values, and the two number parsers,
 * without a GUI application. Each table-driven test pairs a _data slot, which fills the rows, with
 * the slot of the same name, which Qt Test runs once per row, so a row starts with a fresh
 * ServiceParams. The round-trip test sends a text through the element writer and through the
 * attribute escaping and reads both back. The refusal test asks for the error's opening words and
 * also that the failed parse left no values behind.
 */
#include "host/backend/serviceparams.h"
#include "platform/core/xmlescape.h"
#include "platform/core/xmloperator.h"
#include "platform/testing/testresult.h"

#include <QTest>

class tst_ServiceParams : public QObject
{
    Q_OBJECT

private slots:
    void readsBothForms_data();
    void readsBothForms();
    void refuses_data();
    void refuses();
    void scaledDecimals_data();
    void scaledDecimals();
    void integerLists();
    void textsArriveAsSent_data();
    void textsArriveAsSent();
};

void tst_ServiceParams::textsArriveAsSent_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("arrives");
    // An XML reader turns a raw CR LF or CR into LF, and a raw tab or line break inside an
    // attribute into a blank. The rows with such characters therefore pass only if the writing
    // side sends them in a form that survives this, such as character references.
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\r\nb";
    QTest::newRow("bare CR") << "a\rb"
                             << "a\rb";
    QTest::newRow("CR at the end") << "a\r"
                                   << "a\r";
    // Text made of blanks alone is easily dropped as layout between elements; here it is a value
    // and has to arrive as three blanks.
    QTest::newRow("blanks only") << "   "
                                 << "   ";
    QTest::newRow("lone line break") << "\n"
                                     << "\n";
    QTest::newRow("tab only") << "\t"
                              << "\t";
    QTest::newRow("blanks around") << " a b "
                                   << " a b ";
    // QString compares null and empty as equal, so this row does not tell an empty value from a
    // missing one. The "empty element" row of readsBothForms does, through has().
    QTest::newRow("empty") << ""
                           << "";
    // XML 1.0 has no way to carry U+0001 or U+000B, not even as a reference. Each is replaced by
    // one U+FFFD, so the text keeps its five characters.
    QTest::newRow("control character")
        << QStringLiteral("a\u0001b\u000Bc") << QStringLiteral("a\uFFFDb\uFFFDc");
    // Half a surrogate pair is no character and becomes U+FFFD. It is built from a QChar because a
    // string literal cannot name it; the next row shows that a whole pair, two UTF-16 units, is
    // left alone.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QStringLiteral("\uFFFD");
    QTest::newRow("pair kept") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
}

// What the module sends, as an element (TXMLOperator) or as an attribute (the escaping of the
// request texts), is what the service reads.
void tst_ServiceParams::textsArriveAsSent()
{
    QFETCH(QString, sent);
    QFETCH(QString, arrives);
    TXMLOperator op;
    QVERIFY(op.SetElement(QStringLiteral("edtwb"), Variant(sent)));
    ServiceParams p;
    QVERIFY_RESULT(p.parse(op.xml()));
    QCOMPARE(p.text(QStringLiteral("edtwb")), arrives);

    const QString attribute = QStringLiteral("<Param v=\"%1\"/>").arg(xmlAttributeEscaped(sent));
    QVERIFY_RESULT(p.parse(attribute));
    QCOMPARE(p.text(QStringLiteral("v")), arrives);
}

void tst_ServiceParams::readsBothForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("present");
    // Names are looked up without regard to case, here FundID by fundid, and an attribute called
    // Param does not clash with the root of that name.
    QTest::newRow("attribute") << "<Param FundID=\"12\" Param=\"X\"/>"
                               << "fundid"
                               << "12" << true;
    QTest::newRow("lower-case root") << "<param ItemID=\"7\"/>"
                                     << "ITEMID"
                                     << "7" << true;
    QTest::newRow("element") << "<Params><l_id>5</l_id></Params>"
                             << "L_ID"
                             << "5" << true;
    QTest::newRow("escaped attribute") << "<Param value=\"&quot;a b&quot;,&amp;&lt;\"/>"
                                       << "value"
                                       << "\"a b\",&<" << true;
    QTest::newRow("escaped element") << "<Params><edtwb>50% &amp; 'x'</edtwb></Params>"
                                     << "edtwb"
                                     << "50% & 'x'" << true;
    QTest::newRow("empty element") << "<Params><edtwb/></Params>"
                                   << "edtwb"
                                   << "" << true;
    QTest::newRow("declaration") << "<?xml version=\"1.0\"?><Params><a>1</a></Params>"
                                 << "a"
                                 << "1" << true;
    QTest::newRow("Chinese") << "<Param Name=\"用户列表\"/>"
                             << "Name"
                             << "用户列表" << true;
    // An element with child elements has no text of its own to offer: it reads as empty and has()
    // denies it, yet it does not make the document fail.
    QTest::newRow("structure is no value") << "<xml><s:Schema><x/></s:Schema><v>1</v></xml>"
                                           << "s:Schema"
                                           << "" << false;
}

void tst_ServiceParams::readsBothForms()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, present);
    ServiceParams p;
    QVERIFY_RESULT(p.parse(text));
    QCOMPARE(p.text(name), value);
    QCOMPARE(p.has(name), present);
}

void tst_ServiceParams::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("DOCTYPE") << "<!DOCTYPE Params><Params/>";
    QTest::newRow("entity declaration")
        << "<!DOCTYPE p [<!ENTITY big \"xxxxxxxx\">]><Params><a>&big;</a></Params>";
    QTest::newRow("not closed") << "<Params><a>1</a>";
    QTest::newRow("two roots") << "<a/><b/>";
    QTest::newRow("plain text") << "l_id=5";
    // Since lookup ignores case, a and A are one name, and a second value for it is refused rather
    // than one of the two chosen. The next two rows apply this to elements and across both forms.
    QTest::newRow("attribute twice") << "<Param a=\"1\" A=\"2\"/>";
    QTest::newRow("element twice") << "<Params><l_id>1</l_id><L_ID>2</L_ID></Params>";
    QTest::newRow("attribute and element") << "<Params l_id=\"1\"><l_id>2</l_id></Params>";
    // On reading, a reference to a character XML cannot hold is an error; the U+FFFD replacement
    // of textsArriveAsSent happens on the writing side.
    QTest::newRow("control character by reference") << "<Param value=\"a&#1;b\"/>";
    QTest::newRow("vertical tab in an element") << "<Params><a>x&#xB;</a></Params>";
    QTest::newRow("U+FFFF by reference") << "<Params><a>&#xFFFF;</a></Params>";
}

void tst_ServiceParams::refuses()
{
    QFETCH(QString, text);
    ServiceParams p;
    const Result<void> read = p.parse(text);
    QVERIFY(!read);
    QVERIFY(read.error().startsWith(QStringLiteral("参数格式错误")));
    // In the row "not closed" a complete a=1 stands before the error, so this holds only if values
    // read before a failure are not kept.
    QVERIFY(!p.has(QStringLiteral("a")) && !p.has(QStringLiteral("l_id")));
}

void tst_ServiceParams::scaledDecimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("units"); // -1 with ok false: refused
    QTest::addColumn<bool>("ok");
    QTest::newRow("integer") << "12" << 2 << qint64(1200) << true;
    // The result is the number times ten to the scale, as an integer: 1234.5 with scale 4 gives
    // 12345000, and 1e-05 with scale 9 gives 10000.
    QTest::newRow("decimals") << "1234.5" << 4 << qint64(12345000) << true;
    QTest::newRow("leading zeros") << "0.0001" << 4 << qint64(1) << true;
    QTest::newRow("no digit before the point") << ".5" << 1 << qint64(5) << true;
    QTest::newRow("negative") << "-0.25" << 2 << qint64(-25) << true;
    QTest::newRow("exponent") << "1e-05" << 9 << qint64(10000) << true;
    QTest::newRow("exponent upper case") << "2.5E+2" << 0 << qint64(250) << true;
    // 0.125 with scale 2 is 12.5 units and becomes 13; the negative twin becomes -13, not -12.
    QTest::newRow("rounds half away from zero") << "0.125" << 2 << qint64(13) << true;
    QTest::newRow("negative rounds away from zero") << "-0.125" << 2 << qint64(-13) << true;
    QTest::newRow("tiny rounds to zero") << "4e-10" << 9 << qint64(0) << true;
    QTest::newRow("tiny rounds up") << "5e-10" << 9 << qint64(1) << true;
    QTest::newRow("zero") << "0" << 9 << qint64(0) << true;
    // Nineteen digits are more than a double holds exactly, so this row and the next, one unit
    // higher, fail if the parser goes through floating point or wraps around.
    QTest::newRow("int64 limit") << "9223372036854775807" << 0 << qint64(9223372036854775807LL)
                                 << true;
    QTest::newRow("beyond int64") << "9223372036854775808" << 0 << qint64(-1) << false;
    QTest::newRow("huge exponent") << "1e400" << 0 << qint64(-1) << false;
    QTest::newRow("comma") << "1,5" << 1 << qint64(-1) << false;
    QTest::newRow("two points") << "1.2.3" << 1 << qint64(-1) << false;
    QTest::newRow("exponent without digits") << "1e" << 1 << qint64(-1) << false;
    QTest::newRow("sign only") << "-" << 1 << qint64(-1) << false;
    QTest::newRow("infinity") << "inf" << 1 << qint64(-1) << false;
    QTest::newRow("trailing text") << "1.5x" << 1 << qint64(-1) << false;
}

void tst_ServiceParams::scaledDecimals()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(qint64, units);
    QFETCH(bool, ok);
    const auto v = parseScaledDecimal(text, scale);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, units);
}

// Blanks after a comma and a sign are accepted, and an empty text is an empty list, not a failure.
// One bad part refuses the whole text, so "1) OR (1=1" does not yield the leading 1.
void tst_ServiceParams::integerLists()
{
    QCOMPARE(parseIntegerList(QStringLiteral("12, 15,-99")), (QList<qint64>{12, 15, -99}));
    QCOMPARE(parseIntegerList(QString()), QList<qint64>{});
    QVERIFY(!parseIntegerList(QStringLiteral("12,,15")));
    QVERIFY(!parseIntegerList(QStringLiteral("12;15")));
    QVERIFY(!parseIntegerList(QStringLiteral("1) OR (1=1")));
}

// The class is declared in this source file, so the output of moc has to be included after it for
// the slots to be found.
QTEST_GUILESS_MAIN(tst_ServiceParams)
#include "tst_serviceparams.moc"
