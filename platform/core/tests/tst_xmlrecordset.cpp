/*
 * Checks the reader that turns record-set XML, a schema followed by rows, into a TRecordset. The
 * cases build small documents from templates, or take a fixture and alter one spot, and then look
 * at the record set and the error text. Input goes in as text, as UTF-8 bytes, or as a QVariant
 * answer that may hold either of them or a finished record set; the tree builder takes the same
 * XML text. A read gives a whole record set, or none and a reason. A left-out attribute gives a
 * Null, an empty one an empty text.
 */
#include "platform/core/businessresult.h"
#include "platform/core/xmlrecordset.h"

#include <QFile>
#include <QTest>

namespace {

QString fixture(const char *name)
{
    // An unopened file gives an empty text; the fixture tests then fail at their first check
    // instead of passing over nothing.
    QFile f(QFINDTESTDATA(QString::fromUtf8("data/") + QString::fromUtf8(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A record set with one field of the given type and rows holding the given attribute texts.
QString oneField(const QString &datatype, const QStringList &rowAttributes)
{
    QString rows;
    // An empty attribute text still makes a row, one without attributes, which is how a test gets
    // a Null cell.
    for (const QString &a : rowAttributes)
        rows += QStringLiteral("<z:row %1/>").arg(a);
    // Other tests cut into this text by exact spelling, such as the start of the row section or
    // name='v'. Changing quotes or spacing here would turn their replacements into no-ops. Both
    // places are filled in by one arg call, so a percent sign inside a row text is not taken for a
    // place to fill.
    return QStringLiteral(
               "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
               "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
               "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
               "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
               "<s:AttributeType name='v' rs:number='1'><s:datatype %1/></s:AttributeType>"
               "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema>"
               "<rs:data>%2</rs:data></xml>")
        .arg(datatype, rows);
}

// Four fields (an int, a text, a date-time and a decimal) and one row with the given attributes.
QString fourFields(const QString &rowAttributes)
{
    // The fields come in the order a, b, c, d, so their column numbers are 0 to 3; the tests read
    // them by number. A row text may itself contain %1, which is left standing for a later
    // replacement.
    return QStringLiteral(
               "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
               "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
               "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
               "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\">"
               "<s:AttributeType name=\"a\"><s:datatype dt:type=\"int\"/></s:AttributeType>"
               "<s:AttributeType name=\"b\"><s:datatype dt:type=\"string\"/></s:AttributeType>"
               "<s:AttributeType name=\"c\"><s:datatype dt:type=\"dateTime\"/></s:AttributeType>"
               "<s:AttributeType name=\"d\"><s:datatype dt:type=\"number\" rs:dbtype=\"numeric\" "
               "rs:scale=\"2\"/></s:AttributeType>"
               "<s:extends type=\"rs:rowbase\"/></s:ElementType></s:Schema>"
               "<rs:data><z:row %1/></rs:data></xml>")
        .arg(rowAttributes);
}

} // namespace

// The record set a read gave, and its reason, for tables of cases that look at both.
static bool taken(Result<TRecordsetPtr> read, TRecordsetPtr &rs, QString &error)
{
    // The error is copied first, since the next line moves the value out of read. A failed read
    // also resets rs, so nothing from an earlier call is left in it.
    error = read.error();
    rs = read ? std::move(read).value() : TRecordsetPtr();
    return bool(rs);
}

class tst_XmlRecordset : public QObject
{
    Q_OBJECT

private slots:
    void readsServiceFixture();
    void fieldTypes_data();
    void fieldTypes();
    void realNamesAndBlanks();
    void refusesBadInput_data();
    void refusesBadInput();
    void refusesEveryPrefix();
    void acceptsWellFormedVariants_data();
    void acceptsWellFormedVariants();
    void utf8Entry();
    void badUtf8RefusedWherever_data();
    void badUtf8RefusedWherever();
    void rowSpellings_data();
    void rowSpellings();
    void valuesAcrossBlocks();
    void tree();
    void businessAnswers_data();
    void businessAnswers();
};

void tst_XmlRecordset::readsServiceFixture()
{
    const QString xml = fixture("rowset.xml");
    QVERIFY(!xml.isEmpty());
    TRecordsetPtr rs;
    QString error;
    QVERIFY2(XmlToRecordSet(xml, rs, error), qPrintable(error));
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 3);
    QCOMPARE(rs->fieldCount(), 8);
    // The order of this list is the order of the columns, as the loop below pairs them by index.
    // vc_rowguid is the one hidden field and is still readable by name further down.
    const struct
    {
        const char *name;
        FieldType type;
        int precision;
        int scale;
        bool hidden;
    } fields[] = {{"l_id", FieldType::Integer, 10, 0, false},
                  {"l_ztbh", FieldType::Integer, 10, 0, false},
                  {"vc_name", FieldType::String, 0, 0, false},
                  {"d_hqrq", FieldType::DateTime, 19, 0, false},
                  {"en_xnjz", FieldType::Decimal, 19, 9, false},
                  {"en_feye", FieldType::Decimal, 19, 4, false},
                  {"l_qrzt", FieldType::Integer, 10, 0, false},
                  {"vc_rowguid", FieldType::String, 0, 0, true}};
    for (int c = 0; c < 8; ++c) {
        const FieldDef &def = rs->fieldDef(c);
        QCOMPARE(def.name, QString::fromUtf8(fields[c].name));
        QCOMPARE(def.type, fields[c].type);
        QCOMPARE(def.precision, fields[c].precision);
        QCOMPARE(def.scale, fields[c].scale);
        QCOMPARE(def.hidden, fields[c].hidden);
    }
    QCOMPARE(rs->fieldDef(2).maxLength, 200);
    // No move is needed before the first read: after loading, the record set stands on its first
    // row, and value(name) reads the current one.
    QCOMPARE(rs->value(u"l_id"), Variant(1024));
    QCOMPARE(rs->value(u"vc_name"), Variant(QStringLiteral("稳健增长一号")));
    QCOMPARE(rs->value(u"d_hqrq").toDateTime(), QDateTime(QDate(2026, 12, 21), QTime(0, 0)));
    QCOMPARE(rs->value(u"en_xnjz").type(), Variant::DecimalNumber);
    QCOMPARE(rs->value(u"en_xnjz").toDecimal().units, 1234567891);
    QCOMPARE(rs->value(u"en_feye").toString(), QStringLiteral("1000000.5000"));
    QCOMPARE(rs->value(u"vc_rowguid"),
             Variant(QStringLiteral("8f0c2a52-3b1d-4c55-9a55-0d5f1b1c2d3e")));
    rs->moveNext();
    QVERIFY(rs->value(u"en_feye").isNull());
    QVERIFY(rs->value(u"vc_rowguid").isNull());
    QCOMPARE(rs->value(u"en_xnjz").toString(), QStringLiteral("0.998000000"));
    rs->moveNext();
    QCOMPARE(rs->value(u"l_id"), Variant(1026));
    for (const char16_t *absent : {u"l_ztbh", u"d_hqrq", u"en_xnjz", u"en_feye"})
        QVERIFY(rs->value(absent).isNull());
    QCOMPARE(rs->value(u"vc_name"), Variant(QStringLiteral("A & B \"联合\" 专户")));
}

void tst_XmlRecordset::fieldTypes_data()
{
    QTest::addColumn<QString>("datatype");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<Variant>("expected");
    // The lower end of the 32-bit range. The constant is written as a 64-bit one because
    // 2147483648 does not fit an int before the minus applies.
    QTest::newRow("int negative") << "dt:type='int'"
                                  << "-2147483648" << int(FieldType::Integer)
                                  << Variant(qint64(-2147483648LL));
    QTest::newRow("i8") << "dt:type='i8'"
                        << "9007199254740993" << int(FieldType::BigInt)
                        << Variant(qint64(9007199254740993LL));
    QTest::newRow("boolean True") << "dt:type='boolean'"
                                  << "True" << int(FieldType::Boolean) << Variant(true);
    QTest::newRow("boolean 0") << "dt:type='boolean'"
                               << "0" << int(FieldType::Boolean) << Variant(false);
    QTest::newRow("r8 exponent") << "dt:type='r8'"
                                 << "1.5E-3" << int(FieldType::Double) << Variant(0.0015);
    QTest::newRow("number keeps digits")
        << "dt:type='number' rs:dbtype='numeric' rs:scale='4'"
        << "-0.0001" << int(FieldType::Decimal) << Variant(Decimal{-1, 4});
    QTest::newRow("string escapes") << "dt:type='string'"
                                    << "&lt;a&gt; &#x4E2D;&#25991; &apos;" << int(FieldType::String)
                                    << Variant(QStringLiteral("<a> 中文 '"));
    QTest::newRow("string empty is not Null") << "dt:type='string'"
                                              << "" << int(FieldType::String) << Variant(QString());
    QTest::newRow("dateTime with fraction")
        << "dt:type='dateTime'"
        << "2024-02-29T23:59:58.250" << int(FieldType::DateTime)
        << Variant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 250)));
    // QUI= holds the bits 010000 010100 001000, which regroup to the bytes 0x41 and 0x42; binary
    // data arrives as an array of numbers.
    QTest::newRow("bin.base64") << "dt:type='bin.base64'"
                                << "QUI=" << int(FieldType::LongBinary)
                                << Variant::array({Variant(0x41), Variant(0x42)});
}

void tst_XmlRecordset::fieldTypes()
{
    QFETCH(QString, datatype);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(Variant, expected);
    TRecordsetPtr rs;
    QString error;
    // The second row has no attributes, so one document tests both the value and the Null that a
    // left-out attribute gives.
    QVERIFY2(
        XmlToRecordSet(oneField(datatype, {QStringLiteral("v=\"%1\"").arg(text), {}}), rs, error),
        qPrintable(error));
    QCOMPARE(int(rs->fieldDef(0).type), type);
    QCOMPARE(rs->recordCount(), 2);
    QCOMPARE(rs->valueAt(0, 0).type(), expected.type());
    QCOMPARE(rs->valueAt(0, 0), expected);
    // valueAt takes the column first and the row second: this is column 0 of row 1.
    QVERIFY(rs->valueAt(0, 1).isNull());
}

void tst_XmlRecordset::realNamesAndBlanks()
{
    // A field whose name is no XML name travels under another attribute name; blanks and line
    // breaks in attribute values read as spaces, character references keep them.
    const QString xml = QStringLiteral(
        "<?xml version='1.0' encoding='UTF-8'?>\n<!-- export -->\n"
        "<xml xmlns:s='s' xmlns:dt='dt' xmlns:rs='rs' xmlns:z='z'><s:Schema id='RowsetSchema'>"
        "<s:ElementType name='row'><s:AttributeType name='c0' rs:name='Fund name'>"
        "<s:datatype dt:type='string'/></s:AttributeType></s:ElementType></s:Schema>"
        "<rs:data>\n<z:row c0='a\tb\nc&#10;d\r\ne'></z:row>\n</rs:data></xml>\n<?done?>\n");
    TRecordsetPtr rs;
    QString error;
    QVERIFY2(XmlToRecordSet(xml, rs, error), qPrintable(error));
    QCOMPARE(rs->fieldDef(0).name, QStringLiteral("Fund name"));
    // Lookup goes by the real name from rs:name and ignores case; the attribute name c0 serves to
    // match the cells in the rows.
    QCOMPARE(rs->fieldIndex(u"fund NAME"), 0);
    // XML turns \r\n into a single line feed before blanks are replaced, so the pair gives one
    // space and not two. The line feed written as a reference is spared.
    QCOMPARE(rs->valueAt(0, 0), Variant(QStringLiteral("a b c\nd e")));
}

void tst_XmlRecordset::refusesBadInput_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("problem"); // a part of the error text
    const auto field = [](const char *datatype, const char *row) {
        return oneField(QString::fromUtf8(datatype), {QString::fromUtf8(row)});
    };
    QTest::newRow("empty") << QString() << "no root element";
    QTest::newRow("not XML") << "hello"
                             << "text before the root";
    QTest::newRow("DOCTYPE") << "<!DOCTYPE xml [<!ENTITY e 'x'>]>" + field("dt:type='int'", "v='1'")
                             << "document type";
    QTest::newRow("entity declaration in content")
        << field("dt:type='int'", "v='1'").replace("<rs:data>", "<rs:data><!ENTITY e 'x'>")
        << "entity declarations";
    QTest::newRow("undefined entity") << field("dt:type='string'", "v='&e;'") << "undefined entity";
    QTest::newRow("bare ampersand") << field("dt:type='string'", "v='a & b'") << "not closed by";
    QTest::newRow("less-than in a value")
        << field("dt:type='string'", "v='a<b'") << "\"<\" in the value";
    QTest::newRow("reference to no character")
        << field("dt:type='string'", "v='&#0;'") << "names no XML character";
    QTest::newRow("control character")
        << field("dt:type='string'", "v='a\x01'") << "control character";
    QTest::newRow("duplicate row attribute")
        << field("dt:type='int'", "v='1' v='2'") << "given twice";
    QTest::newRow("duplicate schema attribute")
        << field("dt:type='int' dt:type='int'", "v='1'") << "given twice";
    QTest::newRow("undeclared field") << field("dt:type='int'", "v='1' w='2'") << "no field";
    QTest::newRow("unknown type") << field("dt:type='i16'", "v='1'") << "unknown type";
    QTest::newRow("unknown number kind")
        << field("dt:type='number' rs:dbtype='varnumeric'", "v='1'") << "unknown type";
    QTest::newRow("integer abc") << field("dt:type='int'", "v='abc'") << "\"abc\" is no int";
    // 2147483647 is the last int, so this is one too many. The message tells a number out of range
    // from text that is no number at all, as in the row above.
    QTest::newRow("integer beyond 32 bits")
        << field("dt:type='int'", "v='2147483648'") << "too large for its type int";
    QTest::newRow("integer with blanks") << field("dt:type='int'", "v=' 1'") << "is no int";
    QTest::newRow("i8 overflow") << field("dt:type='i8'", "v='9223372036854775808'")
                                 << "too large for its type i8";
    QTest::newRow("date 2026-02-30")
        << field("dt:type='dateTime'", "v='2026-02-30T00:00:00'") << "is no dateTime";
    QTest::newRow("hour 24") << field("dt:type='dateTime'", "v='2026-02-03T24:00:00'")
                             << "is no dateTime";
    QTest::newRow("decimal comma")
        << field("dt:type='number' rs:dbtype='numeric'", "v='1,5'") << "is no number";
    QTest::newRow("decimal beyond 96 bits")
        << field("dt:type='number' rs:dbtype='numeric'", "v='79228162514264337593543950336'")
        << "too large for its type number";
    // The number itself is one unit and small; what breaks the limit is 29 decimals, so the
    // message differs from the one for too many digits above.
    QTest::newRow("decimal of 29 decimals") << field(
        "dt:type='number' rs:dbtype='numeric' rs:scale='28'", "v='0.00000000000000000000000000001'")
                                            << "has more than 28 decimals";
    QTest::newRow("i8 beyond 64 bits")
        << field("dt:type='i8'", "v='9223372036854775808'") << "too large for its type i8";
    // 2^64 is one past the largest ui8. The negative row below is one past the smallest signed
    // 64-bit value and is likewise reported as too large rather than as no number.
    QTest::newRow("ui8 beyond 2^64 - 1")
        << field("dt:type='ui8'", "v='18446744073709551616'") << "too large for its type ui8";
    QTest::newRow("ui8 negative beyond 64 bits")
        << field("dt:type='ui8'", "v='-9223372036854775809'") << "too large for its type ui8";
    QTest::newRow("r8 nan") << field("dt:type='r8'", "v='nan'") << "is no r8";
    QTest::newRow("boolean yes") << field("dt:type='boolean'", "v='yes'") << "is no boolean";
    QTest::newRow("bad base64") << field("dt:type='bin.base64'", "v='QU*='") << "is no bin.base64";
    QTest::newRow("scale above 28")
        << field("dt:type='number' rs:dbtype='numeric' rs:scale='29'", "v='1'") << "above 28";
    QTest::newRow("bad scale") << field("dt:type='number' rs:scale='x'", "v='1'") << "no count";
    QTest::newRow("mismatched end tag")
        << field("dt:type='int'", "v='1'").replace("</rs:data>", "</rs:dat>") << "does not match";
    QTest::newRow("unquoted value") << field("dt:type='int'", "v=1") << "not quoted";
    QTest::newRow("no blank between attributes")
        << field("dt:type='int'", "v='1'w='2'") << "blank is needed";
    QTest::newRow("second root") << field("dt:type='int'", "v='1'") + "<xml/>"
                                 << "after the end";
    // Values get their types from the schema, so the order in the document matters: rows that come
    // before it cannot be read and are refused.
    QTest::newRow("rows before the schema") << "<xml><rs:data><z:row v='1'/></rs:data></xml>"
                                            << "rows before the schema";
    QTest::newRow("no schema") << "<xml/>"
                               << "no schema";
    QTest::newRow("foreign element among rows")
        << field("dt:type='int'", "v='1'").replace("</rs:data>", "<x/></rs:data>")
        << "among the rows";
    QTest::newRow("element inside a row")
        << field("dt:type='int'", "v='1'").replace("<z:row v='1'/>", "<z:row v='1'><a/></z:row>")
        << "inside a row";
    QTest::newRow("field declared twice")
        << field("dt:type='int'", "v='1'")
               .replace("<s:extends", "<s:AttributeType name='v'><s:datatype dt:type='int'/>"
                                      "</s:AttributeType><s:extends")
        << "declared twice";
    QTest::newRow("comment with --")
        << "<!-- a -- b -->" + field("dt:type='int'", "v='1'") << "\"--\"";
    QTest::newRow("late declaration")
        << " <?xml version='1.0'?>" + field("dt:type='int'", "v='1'") << "very start";
    QTest::newRow("control character in an instruction")
        << QStringLiteral("<?m \u0001?>") + field("dt:type='int'", "v='1'") << "control character";
    QTest::newRow("control character in a comment")
        << QStringLiteral("<!-- \u0008 -->") + field("dt:type='int'", "v='1'")
        << "control character";
    QTest::newRow("instruction target run into its text")
        << "<?m?m ?>" + field("dt:type='int'", "v='1'") << "processing instruction's target";
}

void tst_XmlRecordset::refusesBadInput()
{
    QFETCH(QString, xml);
    QFETCH(QString, problem);
    // rs starts out holding a record set so that the check after the failed read proves it was
    // cleared, and not that it was empty from the start.
    TRecordsetPtr rs = std::make_shared<TRecordset>(std::vector<FieldDef>{});
    QString error;
    QVERIFY(!XmlToRecordSet(xml, rs, error));
    QVERIFY(!rs); // nothing half-loaded, nothing left from before
    QVERIFY2(error.contains(problem), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("line ")), qPrintable(error));
}

void tst_XmlRecordset::refusesEveryPrefix()
{
    // The fixture without its final line break ends with the root's end tag, so every shorter
    // prefix is a truncated document.
    const QString xml = fixture("rowset.xml").trimmed();
    // The premise of the loop: if anything stood behind the closing tag, the text cut before it
    // would be a complete document and would rightly be read.
    QVERIFY(xml.endsWith(u"</xml>"));
    TRecordsetPtr rs;
    QString error;
    // Reading the whole text first shows that the refusals below come from the cutting and not
    // from a fixture that does not read anyway.
    QVERIFY(XmlToRecordSet(xml, rs, error));
    // The text is read again from the start for each length, so the time grows with the square of
    // its size; that argues for a small fixture.
    for (qsizetype n = 0; n < xml.size(); ++n) {
        QVERIFY2(!XmlToRecordSet(xml.left(n), rs, error), qPrintable(QString::number(n)));
        QVERIFY(!rs);
        QVERIFY(!error.isEmpty());
    }
}

void tst_XmlRecordset::acceptsWellFormedVariants_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("rows");
    const QString base = oneField(QStringLiteral("dt:type='int'"), {QStringLiteral("v='1'")});
    QTest::newRow("byte order mark") << QChar(0xFEFF) + base << 1;
    // What looks like a tag inside the CDATA section is text and must not be taken for a foreign
    // element among the rows.
    QTest::newRow("comment, CDATA and PI among rows")
        << QString(base).replace("<rs:data>", "<rs:data><!-- x --><![CDATA[<no>]]><?pi x?>") << 1;
    QTest::newRow("blanks around =, end tag with blank")
        << QString(base).replace("v='1'/>", "v = \"1\" ></z:row >") << 1;
    // A missing row section is no error and gives zero rows like an empty one, whereas a missing
    // schema is refused. The pattern does not cross line breaks by default, which works because
    // the template is one line.
    QTest::newRow("no row section")
        << QString(base).remove(QRegularExpression("<rs:data>.*</rs:data>")) << 0;
    QTest::newRow("empty row section") << QString(base).replace("<z:row v='1'/>", "") << 0;
}

void tst_XmlRecordset::acceptsWellFormedVariants()
{
    QFETCH(QString, xml);
    QFETCH(int, rows);
    TRecordsetPtr rs;
    QString error;
    QVERIFY2(XmlToRecordSet(xml, rs, error), qPrintable(error));
    QCOMPARE(rs->recordCount(), rows);
    QCOMPARE(rs->fieldCount(), 1);
}

void tst_XmlRecordset::utf8Entry()
{
    const QByteArray utf8 = fixture("rowset.xml").toUtf8();
    TRecordsetPtr rs;
    QString error;
    QVERIFY2(taken(XmlToRecordSetUtf8(utf8), rs, error), qPrintable(error));
    QCOMPARE(rs->recordCount(), 3);
    // A cut sequence, an overlong "/", a surrogate, beyond U+10FFFF, a stray continuation byte.
    for (const char *bad : {"\xE7\xA8", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"}) {
        // Bad bytes go into a fresh copy of the good document, so each sequence is tested alone. A
        // decoder that puts U+FFFD in place of bad bytes would let them pass as changed text; here
        // they have to be refused.
        QByteArray broken = utf8;
        broken.replace("稳健", bad);
        QVERIFY(!taken(XmlToRecordSetUtf8(broken), rs, error));
        QVERIFY(!rs);
        QVERIFY(error.contains(u"UTF-8"));
    }
    QByteArray fourBytes = utf8;
    fourBytes.replace("稳健", "\xF0\x9F\x98\x80"); // U+1F600 is fine
    QVERIFY2(taken(XmlToRecordSetUtf8(fourBytes), rs, error), qPrintable(error));
}

void tst_XmlRecordset::badUtf8RefusedWherever_data()
{
    // from is a spot in the fixture and to is what replaces it. The spelling, including line
    // breaks and indentation, has to match the fixture, and the test checks that from occurs.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    const QByteArray bad = "\xE7\xA8"; // a cut sequence
    QTest::newRow("a value read as it is scanned") << QByteArray("一号") << "一" + bad;
    QTest::newRow("a value with references") << QByteArray("联合") << bad;
    QTest::newRow("a value in single quotes")
        << QByteArray("l_qrzt=\"3\"") << "l_qrzt=\"3\" vc_rowguid='" + bad + "'";
    QTest::newRow("the schema") << QByteArray("<s:extends") << "<!--" + bad + "--><s:extends";
    QTest::newRow("between rows") << QByteArray("\n    <z:row l_id=\"1026\"")
                                  << "\n<!--" + bad + "--><z:row l_id=\"1026\"";
    QTest::newRow("after the root") << QByteArray("</xml>") << "</xml><!--" + bad + "-->";
    // The tag is also broken by an extra quote behind the bad bytes, so two problems compete for
    // the message. The word refuses in the row's name tells the test so.
    QTest::newRow("before a tag the reader refuses")
        << QByteArray("增长一号\" d_hqrq=\"2026-12-21T00:00:00\" en_xnjz=\"0.998")
        << bad + "\" d_hqrq=\"2026-12-21T00:00:00\" en_xnjz=\"0.998\"\"";
    QTest::newRow("after a tag the reader refuses")
        << QByteArray("</xml>") << "</xmm><!--" + bad + "-->";
    QTest::newRow("a chapter's row")
        << QByteArray("<z:row l_id=\"1026\"")
        << "<z:row l_id=\"1026\"><rsNotes note=\"" + bad + "\"/></z:row><z:row l_id=\"1027\"";
}

// Bytes that are no UTF-8 are refused with the same message wherever they stand, whether the
// reader meets them in a value it scans, in text it reads otherwise, or after something else it
// refuses.
void tst_XmlRecordset::badUtf8RefusedWherever()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QByteArray document = fixture("rowset.xml").toUtf8();
    // A chapter of notes for the rows that have some.
    document.replace("<s:extends type=\"rs:rowbase\"/>\n    </s:ElementType>",
                     "<s:ElementType name=\"rsNotes\" content=\"eltOnly\" "
                     "rs:relation=\"010000000100000000000000\"><s:AttributeType name=\"note\" "
                     "rs:number=\"1\"><s:datatype dt:type=\"string\"/></s:AttributeType>"
                     "<s:extends type=\"rs:rowbase\"/></s:ElementType>"
                     "<s:extends type=\"rs:rowbase\"/>\n    </s:ElementType>");
    TRecordsetPtr rs;
    QString error;
    QVERIFY2(taken(XmlToRecordSetUtf8(document), rs, error), qPrintable(error));
    // A replacement that finds nothing would leave the document good and test nothing, so the spot
    // must exist.
    QVERIFY(document.contains(from));
    QByteArray good = document;
    // The cut sequence is completed by the byte 0xB3, which makes a valid Chinese character. This
    // control document differs from the bad one in that byte alone, so reading it shows whether
    // the surroundings are accepted. The copy of to is needed because replace alters it in place
    // and the original is used below.
    good.replace(from, QByteArray(to).replace("\xE7\xA8", "\xE7\xA8\xB3"));
    // Row names are part of the logic: those that contain the word refuses are broken apart from
    // their bytes and must fail, for another reason, even with good UTF-8.
    const bool refusedAnyway = QByteArray(QTest::currentDataTag()).contains("refuses");
    QCOMPARE(taken(XmlToRecordSetUtf8(good), rs, error), !refusedAnyway);
    if (refusedAnyway)
        QVERIFY2(!error.contains(u"UTF-8"), qPrintable(error));
    document.replace(from, to);
    QVERIFY(!taken(XmlToRecordSetUtf8(document), rs, error));
    QVERIFY(!rs);
    // The full message is compared, so bad bytes win over a mismatched tag or a broken attribute,
    // whichever of them stands first in the document.
    QCOMPARE(error, QStringLiteral("Record-set XML: the text is not valid UTF-8 or holds U+FFFE "
                                   "or U+FFFF, which XML cannot hold"));
}

void tst_XmlRecordset::tree()
{
    // 1 and 2 at the top (parent 0), 3 under 1, 4 under 3, 5 with an unknown parent at the top,
    // 6 and 7 point at each other: both hang somewhere reachable, not lost in a cycle.
    const QStringList rows = {"L_ID='1' L_SJZT='0'", "L_ID='2' L_SJZT='0'",  "L_ID='3' L_SJZT='1'",
                              "L_ID='4' L_SJZT='3'", "L_ID='5' L_SJZT='99'", "L_ID='6' L_SJZT='7'",
                              "L_ID='7' L_SJZT='6'"};
    QString xml = oneField(QStringLiteral("dt:type='int'"), rows);
    xml.replace("name='v'", "name='L_ID'");
    xml.replace("<s:extends", "<s:AttributeType name='L_SJZT'><s:datatype dt:type='int'/>"
                              "</s:AttributeType><s:extends");
    XmlTreeNode root;
    // The columns are given as parent first and key second, and 0 is the parent value that marks a
    // top node.
    QVERIFY(
        XmlDataToXmlTree(xml, QStringLiteral("L_SJZT"), QStringLiteral("L_ID"), Variant(0), root));
    QList<qint64> top;
    // l_id is found although the field is L_ID: nodes look up names without regard to case.
    for (const auto &n : root.children)
        top << n->value(u"l_id").toInt();
    // Of the pair 6 and 7, the link from 7 to 6 is the one given up, so 7 stands at the top and 6
    // does not.
    QCOMPARE(top, (QList<qint64>{1, 2, 5, 7}));
    const XmlTreeNode &one = *root.children[0];
    QCOMPARE(one.children.size(), size_t(1));
    QCOMPARE(one.children[0]->value(u"L_ID"), Variant(3));
    // Nodes point back at their parent, and the top ones point at root itself, here a local
    // variable. root therefore has to outlive any use of those pointers.
    QCOMPARE(one.children[0]->parent, &one);
    QCOMPARE(one.children[0]->children[0]->value(u"l_id"), Variant(4));
    QCOMPARE(root.children[3]->children.size(), size_t(1)); // 6 under 7, the link back dropped
    QCOMPARE(root.children[3]->children[0]->value(u"l_id"), Variant(6));
    QCOMPARE(root.children[3]->parent, &root);

    QVERIFY(
        !XmlDataToXmlTree(xml, QStringLiteral("nosuch"), QStringLiteral("L_ID"), Variant(0), root));
    // The bool form hides the reason; xmlDataTree returns it, and it must name the missing column.
    const Result<void> noField
        = xmlDataTree(xml, QStringLiteral("nosuch"), QStringLiteral("L_ID"), Variant(0), root);
    QVERIFY(!noField);
    QVERIFY(noField.error().contains(u"nosuch"));
    QVERIFY(!XmlDataToXmlTree(QStringLiteral("<xml>"), QStringLiteral("L_SJZT"),
                              QStringLiteral("L_ID"), Variant(0), root));
}

void tst_XmlRecordset::businessAnswers_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<int>("records"); // -1: no record set
    const QString xml = oneField(QStringLiteral("dt:type='string'"),
                                 {QStringLiteral("v='账套一'"), QStringLiteral("v='b'")});
    QTest::newRow("text") << QVariant(xml) << 2;
    QTest::newRow("UTF-8 bytes") << QVariant(xml.toUtf8()) << 2;
    // One row needs a finished record set, so the text is read here already; if that fails, the
    // QVERIFY ends this function before the rows after it are added.
    TRecordsetPtr built;
    QString error;
    QVERIFY(XmlToRecordSet(xml, built, error));
    QTest::newRow("record set") << QVariant::fromValue(built) << 2;
    QTest::newRow("no answer") << QVariant() << -1;
    // This QVariant is valid but holds a null pointer, so testing the QVariant alone would not be
    // enough.
    QTest::newRow("no record set") << QVariant::fromValue(TRecordsetPtr()) << -1;
    // Dropping 8 bytes takes the closing root tag and leaves the row section's end tag cut short.
    QTest::newRow("bytes cut short") << QVariant(xml.toUtf8().left(xml.toUtf8().size() - 8)) << -1;
    QTest::newRow("bytes not UTF-8") << QVariant(xml.toUtf8().replace("b'", "\xff'")) << -1;
    QTest::newRow("text cut short") << QVariant(xml.left(40)) << -1;
}

void tst_XmlRecordset::businessAnswers()
{
    QFETCH(QVariant, answer);
    QFETCH(int, records);
    TRecordsetPtr rs;
    QString error;
    const bool read = taken(readResultRecordSet(answer), rs, error);
    QCOMPARE(read, records >= 0);
    QCOMPARE(bool(rs), read);
    // The two entry points have to agree on what counts as an answer: one gives the reason for a
    // failure, the other a bare null.
    QCOMPARE(resultRecordSet(answer) != nullptr, read);
    if (!read) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(rs->recordCount(), records);
    QCOMPARE(rs->valueAt(0, 0), Variant(QStringLiteral("账套一")));
}

void tst_XmlRecordset::rowSpellings_data()
{
    // The row as it is written, what its four cells read as ("" a Null), or a part of the error.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("problem");
    // One expected result serves the rows that spell the same content differently, so quotes,
    // blanks, order and references must not show in the cells.
    const QStringList all{"7", "x y", "2026-01-02T03:04:05", "1.50"};
    const auto row = [](const char *text) { return QString::fromUtf8(text); };
    QTest::newRow("as written") << row("a=\"7\" b=\"x y\" c=\"2026-01-02T03:04:05\" d=\"1.50\"")
                                << all << QString();
    QTest::newRow("single quotes")
        << row("a='7' b='x y' c='2026-01-02T03:04:05' d='1.50'") << all << QString();
    QTest::newRow("quotes mixed") << row("a=\"7\" b='x y' c=\"2026-01-02T03:04:05\" d='1.50'")
                                  << all << QString();
    QTest::newRow("other blanks") << row(
        "a=\"7\"\tb = \"x y\"\n c=\"2026-01-02T03:04:05\"  d=\"1.50\" ")
                                  << all << QString();
    QTest::newRow("out of order") << row("d=\"1.50\" c=\"2026-01-02T03:04:05\" a=\"7\" b=\"x y\"")
                                  << all << QString();
    QTest::newRow("references") << row(
        "a=\"7\" b=\"x&#x20;y\" c=\"2026-01-02T03:04:05\" d=\"1.50\"")
                                << all << QString();
    QTest::newRow("a line feed in a text reads as a blank")
        << row("a=\"7\" b=\"x\ny\" c=\"2026-01-02T03:04:05\" d=\"1.50\"") << all << QString();
    // An empty expected text means Null here. a and c are missing from the row, and the cells that
    // follow must still land in their own columns.
    QTest::newRow("Nulls left out")
        << row("b=\"x y\" d=\"1.50\"") << QStringList{"", "x y", "", "1.50"} << QString();
    // The repeat comes with another field in between, so looking at the attribute just before
    // would not catch it. The rows after it cover a repeat side by side and one out of schema
    // order.
    QTest::newRow("repeat after the next")
        << row("a=\"7\" b=\"x y\" a=\"8\"") << QStringList() << "given twice";
    QTest::newRow("repeat at once") << row("a=\"7\" a=\"7\"") << QStringList() << "given twice";
    QTest::newRow("repeat out of order")
        << row("b=\"x\" a=\"7\" b=\"x\"") << QStringList() << "given twice";
    // bb begins with the field name b; a match that stops at the end of b would take it for that
    // field.
    QTest::newRow("a field's name and more")
        << row("a=\"7\" bb=\"x\"") << QStringList() << "no field";
    QTest::newRow("less-than") << row("a=\"7\" b=\"x<y\"") << QStringList() << "\"<\" in the value";
    QTest::newRow("control character")
        << row("a=\"7\" b=\"x\u0001y\"") << QStringList() << "control character";
    QTest::newRow("no blank between")
        << row("a=\"7\"b=\"x\"") << QStringList() << "blank is needed";
    QTest::newRow("bad value") << row("a=\"7\" c=\"2026-02-30T00:00:00\"") << QStringList()
                               << "is no dateTime";
}

void tst_XmlRecordset::rowSpellings()
{
    QFETCH(QString, row);
    QFETCH(QStringList, cells);
    QFETCH(QString, problem);
    TRecordsetPtr rs;
    QString error;
    const bool read = taken(XmlToRecordSetUtf8(fourFields(row).toUtf8()), rs, error);
    if (!problem.isEmpty()) {
        QVERIFY(!read);
        QVERIFY2(error.contains(problem), qPrintable(error));
        return;
    }
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(rs->recordCount(), 1);
    QStringList shown;
    for (int c = 0; c < 4; ++c) {
        const Variant v = rs->valueAt(c, 0);
        // A date-time is written in ISO form with a T between date and time, as the table has it;
        // Variant's own text would put a blank there.
        shown << (v.isNull() ? QString()
                  : c == 2   ? v.toDateTime().toString(Qt::ISODate)
                             : v.toString());
    }
    QCOMPARE(shown, cells);
}

void tst_XmlRecordset::valuesAcrossBlocks()
{
    // Texts of every length up to past two blocks of sixteen bytes, plain or with a markup
    // character, a character XML cannot hold, a bad UTF-8 byte or a Chinese character at every
    // place in turn: what is read or refused does not depend on where a block of sixteen bytes
    // falls.
    for (int length = 0; length <= 40; ++length) {
        // Position -1 leaves the text plain. The loops make 41 * 42 / 2 = 861 pairs of length and
        // place, times five insertions, or 4305 documents.
        for (int at = -1; at < length; ++at) {
            for (const char *inserted : {"&amp;", "<", "\x01", "\xFF", "\xE7\xA8\xB3"}) {
                QByteArray text(length, 'x');
                if (at >= 0)
                    text.replace(at, 1, inserted);
                // The template's own place is filled with a text that holds another %1, and this
                // one is replaced at byte level. A lone 0xFF is not valid UTF-8 and would not
                // survive the way through a QString.
                const QByteArray document
                    = fourFields(QStringLiteral("b=\"%1\"")).toUtf8().replace("%1", text);
                TRecordsetPtr rs;
                QString error;
                const bool read = taken(XmlToRecordSetUtf8(document), rs, error);
                const QByteArray what = QByteArray::number(length) + " at " + QByteArray::number(at)
                                        + " " + QByteArray(inserted).toHex();
                // The first byte is enough to tell the good insertions, the reference and the
                // Chinese character, from the three that must be refused. It is compared with a
                // char literal so that both sides have the same signedness.
                const bool good = at < 0 || inserted[0] == '&' || inserted[0] == '\xE7';
                QVERIFY2(read == good, what.constData());
                if (!good)
                    continue;
                QByteArray expected = text;
                expected.replace("&amp;", "&");
                QCOMPARE(rs->valueAt(1, 0).toString().toUtf8(), expected);
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_XmlRecordset)
#include "tst_xmlrecordset.moc"
