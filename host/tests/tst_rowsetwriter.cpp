/*
 * Tests the writer that turns typed cell values into an XML rowset, with a schema part followed by
 * one z:row element per row. Columns are described with field(), a row is opened with beginRow()
 * before its setters are called by column index, and finish() or finishUtf8() hands over the
 * document. The output is checked through pugixml, through the project's own record set reader, or
 * as raw bytes where parsing would hide how a character was escaped. A cell is an attribute named
 * after its column, so Null shows as a missing attribute. The tests share no state, since each
 * builds its own writer or record set.
 */
#include "platform/core/xmlrecordset.h"
#include "platform/testing/testresult.h"

#include <QTest>

#include <pugixml.hpp>

namespace {

FieldDef field(const char *name, FieldType type, int scale = 0)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.scale = scale;
    // Only decimals get a precision here; other types keep the FieldDef default. A test that needs
    // another value sets it afterwards, as the schema test does with 18.
    if (type == FieldType::Decimal)
        f.precision = 19;
    return f;
}

// Holds a parsed document together with its load result. Nodes returned by data() and row() are
// handles into doc, so they must not outlive this object. A missing element gives a null node,
// whose attributes read as empty strings, so lookups can be chained without checks.
struct Parsed
{
    pugi::xml_document doc;
    bool ok = false;
    pugi::xml_node data() const { return doc.child("xml").child("rs:data"); }
    pugi::xml_node row(int i) const
    {
        pugi::xml_node r = data().child("z:row");
        // Steps i siblings on from the first row: row(0) is the first, row(2) the third. Going
        // past the last row gives a null node, which the tests use to show that there are no
        // further rows.
        while (i-- > 0)
            r = r.next_sibling("z:row");
        return r;
    }
};

// Fills an object owned by the caller because a pugixml document cannot be copied. load_buffer
// takes its own copy of the bytes, so xml may be a temporary.
void parse(const QByteArray &xml, Parsed &p)
{
    p.ok = bool(p.doc.load_buffer(xml.constData(), size_t(xml.size())));
}

// The text between the quotes of attribute `name` in the raw document.
QByteArray rawValue(const QByteArray &xml, const QByteArray &name)
{
    // The leading space keeps a short name from matching the end of a longer one: looking for a
    // does not stop at ` ba="`. The first match in the whole document counts, so with several rows
    // this is the first row that has the attribute.
    const QByteArray start = ' ' + name + "=\"";
    const qsizetype at = xml.indexOf(start);
    // An absent attribute gives the same empty result as an empty value, so callers check the
    // parsed value as well.
    if (at < 0)
        return {};
    const qsizetype from = at + start.size();
    return xml.mid(from, xml.indexOf('"', from) - from);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// table row.
class tst_RowsetWriter : public QObject
{
    Q_OBJECT

private slots:
    void textIsEscaped_data();
    void textIsEscaped();
    void escapesAtEveryPlace();
    void typedValues_data();
    void typedValues();
    void nullAndRepeatedValues();
    void schemaDescribesTheFields();
    void finishStartsANewDocument();
    void readsBackThroughTheRecordSetReader();
    void writesAWholeRecordSet();
};

// Each row pairs an input with the text expected after parsing. The two differ only where the
// input holds something XML cannot carry. The control character literals are split because \x
// takes in all hex digits that follow: in "a\x01b" the b would become part of the number.
void tst_RowsetWriter::textIsEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << "abc"
                           << "abc";
    QTest::newRow("markup") << "A&B \"x\" <y> 'z'"
                            << "A&B \"x\" <y> 'z'";
    QTest::newRow("line breaks and tabs") << "a\tb\nc\r\nd"
                                          << "a\tb\nc\r\nd";
    // XML cannot hold them, not even as references: they become U+FFFD.
    QTest::newRow("other control characters") << QString::fromUtf16(u"a\x01"
                                                                    u"b\x1f")
                                              << QString::fromUtf16(u"a\xfffd"
                                                                    u"b\xfffd");
    // U+FFFE and U+FFFF are valid UTF-16 units but lie outside the characters XML allows, so each
    // is replaced one for one.
    QTest::newRow("noncharacters")
        << QString(QChar(0xFFFE)) + QChar(0xFFFF) << QString(QChar(0xFFFD)) + QChar(0xFFFD);
    QTest::newRow("Chinese") << "稳健增长一号"
                             << "稳健增长一号";
    // This character takes two UTF-16 units. The pair has to come out as one character, unlike the
    // lone halves in the next two rows, which have no UTF-8 form and become U+FFFD.
    QTest::newRow("outside the basic plane")
        << QString::fromUtf16(u"\U0001F600x") << QString::fromUtf16(u"\U0001F600x");
    QTest::newRow("lone high surrogate")
        << QString(QChar(0xD800)) + "x" << QString(QChar(0xFFFD)) + "x";
    QTest::newRow("lone low surrogate")
        << "x" + QString(QChar(0xDC00)) << "x" + QString(QChar(0xFFFD));
    QTest::newRow("empty") << ""
                           << "";
}

void tst_RowsetWriter::textIsEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    RowsetXmlWriter writer({field("a", FieldType::String), field("b", FieldType::String)});
    writer.beginRow();
    writer.setText(0, text);
    // Column b takes the expected text, not the input, through the UTF-8 setter. Both columns must
    // therefore read back the same, which also shows that U+FFFD itself passes through unchanged.
    writer.setTextUtf8(1, readBack.toUtf8().toStdString());
    const QByteArray xml = writer.finishUtf8();

    Parsed p;
    parse(xml, p);
    QVERIFY(p.ok);
    QCOMPARE(QString::fromUtf8(p.row(0).attribute("a").value()), readBack);
    QCOMPARE(QString::fromUtf8(p.row(0).attribute("b").value()), readBack);
    for (const QByteArray &name : {QByteArray("a"), QByteArray("b")}) {
        const QByteArray raw = rawValue(xml, name);
        // An XML parser turns a literal tab or line break in an attribute into a space, so these
        // must be written as character references and no raw byte may be below 0x20. The cast
        // matters where char is signed: the first byte of 稳, 0xE7, would otherwise compare as -25.
        for (char c : raw)
            QVERIFY2(static_cast<unsigned char>(c) >= 0x20, raw.constData());
        QVERIFY(!raw.contains('<') && !raw.contains('>'));
    }
}

void tst_RowsetWriter::escapesAtEveryPlace()
{
    // The writer passes runs of plain ASCII eight bytes at a time: a character that needs
    // care is found wherever it stands in such a run, and at its ends.
    const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    // Each pair is the character put in and the one expected back. \x7f is legal in XML 1.0 and
    // stays as it is, while \x01 and \x1f are replaced.
    const std::pair<QString, QString> specials[] = {
        {u"&"_qs, u"&"_qs},         {u"<"_qs, u"<"_qs},         {u">"_qs, u">"_qs},
        {u"\""_qs, u"\""_qs},       {u"\t"_qs, u"\t"_qs},       {u"\n"_qs, u"\n"_qs},
        {u"\x01"_qs, u"\xfffd"_qs}, {u"\x1f"_qs, u"\xfffd"_qs}, {u"\x7f"_qs, u"\x7f"_qs},
        {u"稳"_qs, u"稳"_qs},       {u" "_qs, u" "_qs},
    };
    for (const auto &[special, readBack] : specials) {
        // The bound is inclusive so that the special character also stands after the last plain
        // one. Counted from the start, a one-byte special makes a text of 31 bytes, three runs of
        // eight and a tail of seven: positions 0 to 23 fall in the runs and 24 to 30 in the tail.
        for (qsizetype at = 0; at <= plain.size(); ++at) {
            const QString text = plain.left(at) + special + plain.mid(at);
            RowsetXmlWriter writer({field("a", FieldType::String)});
            writer.beginRow();
            writer.setTextUtf8(0, text.toUtf8().toStdString());
            const QByteArray xml = writer.finishUtf8();
            const Result<TRecordsetPtr> rs = XmlToRecordSetUtf8(xml);
            // Checked before value() is used. A failing check returns from the whole test, so the
            // first bad position ends both loops.
            QVERIFY_RESULT(rs);
            QCOMPARE(rs.value()->valueAt(0, 0).toString(),
                     plain.left(at) + readBack + plain.mid(at));
            const QByteArray raw = rawValue(xml, "a");
            QVERIFY2(!raw.contains('<') && !raw.contains('>') && !raw.contains('"'),
                     raw.constData());
        }
    }
}

void tst_RowsetWriter::typedValues_data()
{
    // The setters take different argument types, so the table carries a number and the switch in
    // typedValues() makes the call. A new row needs a case with the same number there.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");
    // kind selects the value written below
    QTest::newRow("smallest integer") << 0 << QByteArray("-9223372036854775808");
    QTest::newRow("decimal at the field's scale") << 1 << QByteArray("123.4500");
    QTest::newRow("decimal with more decimals than the field") << 2 << QByteArray("-0.0125");
    QTest::newRow("decimal below one") << 3 << QByteArray("0.0005");
    QTest::newRow("decimal of the smallest units") << 4 << QByteArray("-92233720368547.75808");
    QTest::newRow("decimal text") << 5 << QByteArray("1000000.5000");
    QTest::newRow("double shortest") << 6 << QByteArray("0.1");
    QTest::newRow("small double") << 7 << QByteArray("1e-05");
    QTest::newRow("true") << 8 << QByteArray("True");
    QTest::newRow("epoch") << 9 << QByteArray("1970-01-01T00:00:00");
    QTest::newRow("milliseconds") << 10 << QByteArray("2026-12-21T09:30:05.123");
    QTest::newRow("before the epoch") << 11 << QByteArray("1969-12-31T23:59:59");
    QTest::newRow("leap day") << 12 << QByteArray("2024-02-29T00:00:00");
    QTest::newRow("date text") << 13 << QByteArray("2026-12-21T00:00:00");
    QTest::newRow("date and time text") << 14 << QByteArray("2026-12-21T17:30:00");
    QTest::newRow("binary") << 15 << QByteArray("AP8=");
}

void tst_RowsetWriter::typedValues()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    const std::vector<FieldDef> fields
        = {field("i", FieldType::BigInt),      field("d4", FieldType::Decimal, 4),
           field("d3", FieldType::Decimal, 3), field("d5", FieldType::Decimal, 5),
           field("r", FieldType::Double),      field("b", FieldType::Boolean),
           field("t", FieldType::DateTime),    field("x", FieldType::LongBinary)};
    // One writer has a column for every case, but each run sets a single cell. The scale in a
    // column name such as d4 is the field's scale, and name remembers which attribute to read
    // back.
    RowsetXmlWriter writer(fields);
    writer.beginRow();
    const char *name = "";
    // Built in UTC so that the expected text does not depend on the time zone of the machine.
    const qint64 msecs2026
        = QDateTime(QDate(2026, 12, 21), QTime(9, 30, 5, 123), Qt::UTC).toMSecsSinceEpoch();
    switch (kind) {
    case 0:
        writer.setInt(0, std::numeric_limits<qint64>::min());
        name = "i";
        break;
    case 1:
        // A Decimal is whole units and a scale: 12345 with scale 2 is 123.45, padded to the
        // field's four decimals as 123.4500.
        writer.setDecimal(1, Decimal{12345, 2});
        name = "d4";
        break;
    case 2:
        // -125 with scale 4 is -0.0125, one decimal more than the field's three. The extra digit
        // is kept, not rounded away.
        writer.setDecimal(2, Decimal{-125, 4});
        name = "d3";
        break;
    case 3:
        writer.setDecimal(1, Decimal{5, 4});
        name = "d4";
        break;
    case 4:
        // The smallest qint64 has no positive counterpart, so its digits cannot be had by simply
        // negating it.
        writer.setDecimal(3, Decimal{std::numeric_limits<qint64>::min(), 5});
        name = "d5";
        break;
    case 5:
        writer.setDecimalText(1, "1000000.5000");
        name = "d4";
        break;
    case 6:
        writer.setDouble(4, 0.1);
        name = "r";
        break;
    case 7:
        writer.setDouble(4, 0.00001);
        name = "r";
        break;
    case 8:
        writer.setBool(5, true);
        name = "b";
        break;
    case 9:
        writer.setDateTime(6, 0);
        name = "t";
        break;
    case 10:
        writer.setDateTime(6, msecs2026);
        name = "t";
        break;
    case 11:
        // One second before the epoch belongs to the previous day. Division that rounds toward
        // zero would give day 0 here instead of day -1 at 23:59:59.
        writer.setDateTime(6, -1000);
        name = "t";
        break;
    case 12:
        writer.setDateTime(6,
                           QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
        name = "t";
        break;
    case 13:
        writer.setDateTimeText(6, "2026-12-21");
        name = "t";
        break;
    case 14:
        writer.setDateTimeText(6, "2026-12-21T17:30:00");
        name = "t";
        break;
    case 15:
        // The length is given because the data starts with a zero byte, which would otherwise end
        // the string. The bytes 00 FF are AP8= in base64.
        writer.setBinary(7, QByteArray("\x00\xff", 2));
        name = "x";
        break;
    }
    const QByteArray xml = writer.finishUtf8();
    Parsed p;
    parse(xml, p);
    QVERIFY(p.ok);
    QCOMPARE(QByteArray(p.row(0).attribute(name).value()), expected);
}

void tst_RowsetWriter::nullAndRepeatedValues()
{
    RowsetXmlWriter writer({field("a", FieldType::Integer), field("b", FieldType::Integer),
                            field("c", FieldType::Double)});
    writer.beginRow();
    writer.setInt(0, 1);
    writer.setInt(0, 2); // a second value for a column is dropped, the document stays sound
    writer.setNull(1);
    writer.setDouble(2, std::numeric_limits<double>::quiet_NaN());
    writer.beginRow(); // ends the row before
    writer.setInt(1, 3);
    const QByteArray xml = writer.finishUtf8();
    Parsed p;
    parse(xml, p);
    QVERIFY(p.ok);
    QCOMPARE(QByteArray(p.row(0).attribute("a").value()), QByteArray("1"));
    QVERIFY(!p.row(0).attribute("b"));
    // NaN is a value, not Null.
    QCOMPARE(QByteArray(p.row(0).attribute("c").value()), QByteArray("NaN"));
    // Column a was never set in this row. It counts as Null, and the value from the row before
    // does not carry over.
    QVERIFY(!p.row(1).attribute("a"));
    QCOMPARE(QByteArray(p.row(1).attribute("b").value()), QByteArray("3"));
    QVERIFY(!p.row(2));
    // pugixml accepts a repeated attribute and returns the first, so the parsed value alone would
    // not reveal a second one. Counting in the raw text does.
    QCOMPARE(xml.count(" a=\""), 1);
}

void tst_RowsetWriter::schemaDescribesTheFields()
{
    FieldDef id = field("l_id", FieldType::Integer);
    id.nullable = false;
    FieldDef name = field("vc_name", FieldType::String);
    name.maxLength = 200;
    FieldDef guid = field("vc_rowguid", FieldType::String);
    guid.hidden = true;
    FieldDef nav = field("en_xnjz", FieldType::Decimal, 9);
    nav.precision = 18;
    RowsetXmlWriter writer({id, name, guid, nav, field("d_hqrq", FieldType::DateTime),
                            field("f", FieldType::Double), field("k", FieldType::BigInt),
                            field("b", FieldType::Boolean), field("x", FieldType::LongBinary)});
    // No row is begun: the document must still be well formed, with its schema and an rs:data
    // element.
    Parsed p;
    parse(writer.finishUtf8(), p);
    QVERIFY(p.ok);
    QVERIFY(p.data());
    const pugi::xml_node row = p.doc.child("xml").child("s:Schema").child("s:ElementType");
    QStringList got;
    for (pugi::xml_node a : row.children("s:AttributeType")) {
        const pugi::xml_node t = a.child("s:datatype");
        // One line per column: name, number, type, dbtype, scale, precision, maxLength, then
        // nullable, hidden and maybenull run together. simplified() closes the gaps left by
        // missing attributes, so en_xnjz shows scale 9, precision 18 and length 19, while 200 for
        // vc_name is its length alone. The hidden column reads truetrue because hidden adds a
        // second true.
        got.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                       .arg(QString::fromUtf8(a.attribute("name").value()),
                            QString::fromUtf8(a.attribute("rs:number").value()),
                            QString::fromUtf8(t.attribute("dt:type").value()),
                            QString::fromUtf8(t.attribute("rs:dbtype").value()),
                            QString::fromUtf8(t.attribute("rs:scale").value()),
                            QString::fromUtf8(t.attribute("rs:precision").value()),
                            QString::fromUtf8(t.attribute("dt:maxLength").value()),
                            QStringLiteral("%1%2%3")
                                .arg(a.attribute("rs:nullable").value())
                                .arg(a.attribute("rs:hidden").value())
                                .arg(t.attribute("rs:maybenull").value()))
                       .simplified());
    }
    QCOMPARE(got,
             (QStringList{"l_id 1 int 10 4 false", "vc_name 2 string 200 true",
                          "vc_rowguid 3 string truetrue", "en_xnjz 4 number numeric 9 18 19 true",
                          "d_hqrq 5 dateTime timestamp 0 19 16 true", "f 6 r8 15 8 true",
                          "k 7 i8 19 8 true", "b 8 boolean 2 true", "x 9 bin.base64 true"}));
    QVERIFY(row.child("s:extends"));
}

void tst_RowsetWriter::finishStartsANewDocument()
{
    RowsetXmlWriter writer({field("a", FieldType::Integer)});
    writer.beginRow();
    writer.setInt(0, 1);
    const QByteArray first = writer.finishUtf8();
    writer.beginRow();
    writer.setInt(0, 2);
    const QByteArray second = writer.finishUtf8();
    Parsed p1, p2;
    parse(first, p1);
    parse(second, p2);
    QVERIFY(p1.ok && p2.ok);
    QCOMPARE(QByteArray(p2.row(0).attribute("a").value()), QByteArray("2"));
    QVERIFY(!p2.row(1));
    // The documents differ in one digit only, so equal sizes show that the second has its full
    // schema and nothing left over from the first.
    QCOMPARE(first.size(), second.size());
}

void tst_RowsetWriter::readsBackThroughTheRecordSetReader()
{
    FieldDef guid = field("vc_rowguid", FieldType::String);
    guid.hidden = true;
    const std::vector<FieldDef> fields = {field("l_id", FieldType::Integer),
                                          field("vc_name", FieldType::String),
                                          field("en_xnjz", FieldType::Decimal, 9),
                                          field("d_hqrq", FieldType::DateTime),
                                          field("r", FieldType::Double),
                                          field("b", FieldType::Boolean),
                                          guid};
    RowsetXmlWriter writer(fields);
    writer.beginRow();
    writer.setInt(0, 1024);
    writer.setText(1, QStringLiteral("A & B \"联合\"\t专户"));
    // 1234567891 units at scale 9 is 1.234567891, which uses all the decimals of the field.
    writer.setDecimal(2, Decimal{1234567891, 9});
    writer.setDateTimeText(3, "2026-12-21");
    writer.setDouble(4, 0.1);
    writer.setBool(5, false);
    writer.setText(6, QStringLiteral("8f0c2a52"));
    writer.beginRow();
    // Only l_id is set in this row, so the other columns must read back as Null, not as empty text
    // or zero.
    writer.setInt(0, 1025);
    const QString xml = writer.finish();

    TRecordsetPtr rs;
    QString error;
    QVERIFY2(XmlToRecordSet(xml, rs, error), qPrintable(error));
    QCOMPARE(rs->recordCount(), 2);
    QVERIFY(rs->fieldDef(6).hidden);
    QCOMPARE(rs->fieldDef(2).scale, 9);
    rs->moveFirst();
    QCOMPARE(rs->value(u"vc_name").toString(), QStringLiteral("A & B \"联合\"\t专户"));
    QCOMPARE(rs->value(u"en_xnjz").toDecimal().toString(), QStringLiteral("1.234567891"));
    QCOMPARE(rs->value(u"d_hqrq").toDate(), QDate(2026, 12, 21));
    QCOMPARE(rs->value(u"r").toDouble(), 0.1);
    QCOMPARE(rs->value(u"b").toBool(), false);
    rs->moveNext();
    QCOMPARE(rs->value(u"l_id").toInt(), 1025);
    QVERIFY(rs->value(u"vc_name").isNull());
    QVERIFY(rs->value(u"en_xnjz").isNull());
}

void tst_RowsetWriter::writesAWholeRecordSet()
{
    TRecordsetBuilder builder({field("l_id", FieldType::Integer),
                               field("vc_name", FieldType::String),
                               field("en_feye", FieldType::Decimal, 4)});
    builder.addRow();
    builder.setInt(0, 2);
    builder.setText(1, QStringLiteral("乙 <2>"));
    builder.addRow();
    builder.setInt(0, 1);
    builder.setDecimal(2, Decimal{10000005, 4});
    TRecordsetPtr source = builder.finish();
    // The rows were added with l_id 2 first. Sorting makes the record set's order differ from the
    // order of adding, so the copy shows which of the two was written.
    QVERIFY(source->setSort(QStringLiteral("l_id")));

    TRecordsetPtr copy;
    QString error;
    QVERIFY2(XmlToRecordSet(RecordSetToXml(*source), copy, error), qPrintable(error));
    QCOMPARE(copy->recordCount(), 2);
    copy->moveFirst();
    QCOMPARE(copy->value(u"l_id").toInt(), 1); // written in the record set's order
    QCOMPARE(copy->value(u"en_feye").toDecimal().toString(), QStringLiteral("1000.0005"));
    QVERIFY(copy->value(u"vc_name").isNull());
    copy->moveNext();
    QCOMPARE(copy->value(u"vc_name").toString(), QStringLiteral("乙 <2>"));
    QVERIFY(copy->value(u"en_feye").isNull());
}

// Runs the tests without a GUI application, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_RowsetWriter)
#include "tst_rowsetwriter.moc"
