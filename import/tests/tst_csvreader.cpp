/*
 * Checks the reading of CSV text: splitting bytes into rows and fields, guessing the separator,
 * and decoding other encodings to UTF-8 beforehand. Most cases are tables: a slot ending in _data
 * fills rows, and QtTest runs the slot of the matching name once per row, which fetches columns by
 * name, so the names on both sides must agree. Parsed sheets are flattened to strings, so one
 * comparison covers fields, row widths and source lines together. The other slots build their own
 * input, some of it large, and no state passes between slots.
 */
#include "import/core/csvreader.h"
#include "import/core/textdecoding.h"

#include <QStringEncoder>
#include <QTest>

class tst_CsvReader : public QObject
{
    Q_OBJECT

private:
    /** The rows of a sheet as texts, each row's fields joined by "|", with its line first. */
    static QStringList rowsOf(const TImportSheet &sheet)
    {
        // The number in front is the line in the file where the row starts, not the row index, so
        // skipped empty lines and line ends inside quotes show up in the comparison.
        QStringList out;
        for (int r = 0; r < sheet.rowCount(); ++r) {
            QStringList fields;
            for (int c = 0; c < sheet.rowWidth(r); ++c)
                fields.append(sheet.cell(r, c).text.toString());
            out.append(QString::number(sheet.line(r)) + ":" + fields.join('|'));
        }
        return out;
    }

private slots:
    void records_data();
    void records();
    void refused_data();
    void refused();
    void separators_data();
    void separators();
    void encodings();
    void cancel();
    void millionRows();
    void wideRow();
};

void tst_CsvReader::records_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("plain") << QByteArray("a,b\n1,2\n") << QStringList{"1:a|b", "2:1|2"};
    QTest::newRow("no final line end") << QByteArray("a,b\n1,2") << QStringList{"1:a|b", "2:1|2"};
    QTest::newRow("quoted separator") << QByteArray("name,amount\n\"Fund, A\",\"1,234.50\"\n")
                                      << QStringList{"1:name|amount", "2:Fund, A|1,234.50"};
    // Of the three quotes that end the field, the first two stand for one literal quote and the
    // third closes it.
    QTest::newRow("doubled quote")
        << QByteArray("\"say \"\"hi\"\"\",x\n") << QStringList{"1:say \"hi\"|x"};
    QTest::newRow("line end in a field, next line counted")
        << QByteArray("a,\"two\nlines\"\nb,c\n") << QStringList{"1:a|two\nlines", "3:b|c"};
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\rc\nd") << QStringList{"1:a", "2:b", "3:c", "4:d"};
    QTest::newRow("empty lines left out, lines kept")
        << QByteArray("a,b\n\n\r\n1,2\n\n") << QStringList{"1:a|b", "4:1|2"};
    QTest::newRow("blanks kept for the field rules")
        << QByteArray(" a , b \n") << QStringList{"1: a | b "};
    // A line of separators alone is not an empty line. Two commas make three empty fields, which
    // join to two bars.
    QTest::newRow("empty fields") << QByteArray("a,,c\n,,\n") << QStringList{"1:a||c", "2:||"};
    // Rows keep their own width: they are neither padded to the header's three fields nor cut to
    // them.
    QTest::newRow("more and fewer fields")
        << QByteArray("a,b,c\n1,2\n1,2,3,4\n") << QStringList{"1:a|b|c", "2:1|2", "3:1|2|3|4"};
    QTest::newRow("header repeated inside")
        << QByteArray("a,b\n1,2\na,b\n3,4\n") << QStringList{"1:a|b", "2:1|2", "3:a|b", "4:3|4"};
    QTest::newRow("chinese") << QByteArray("基金代码,单位净值\n000001,1.0123\n")
                             << QStringList{"1:基金代码|单位净值", "2:000001|1.0123"};
}

void tst_CsvReader::records()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, rows);
    Result<TImportSheet> sheet = readCsv(input, u',');
    QVERIFY2(sheet.ok(), qPrintable(sheet.error()));
    QCOMPARE(rowsOf(sheet.value()), rows);
    // Expected for each input of the table, even the one whose rows have 3, 2 and 4 fields, so it
    // does not mean that rows are equally wide.
    QVERIFY(sheet.value().fixedWidth());
}

void tst_CsvReader::refused_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("unclosed quote") << QByteArray("a,b\n1,\"2\n3,4\n") << "第 2 行的引号没有结束";
    QTest::newRow("quote inside a field")
        << QByteArray("a,b\n1,2\"3\n")
        << "第 2 行引号不配对：引号只能括住整个字段，字段内的引号要写两次";
    QTest::newRow("text after closing quote")
        << QByteArray("a\n\"x\"y,1\n")
        << "第 2 行引号不配对：引号只能括住整个字段，字段内的引号要写两次";
}

void tst_CsvReader::refused()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    Result<TImportSheet> sheet = readCsv(input, u',');
    QVERIFY(!sheet.ok());
    QCOMPARE(sheet.error(), message);
}

void tst_CsvReader::separators_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("separator");
    QTest::newRow("comma") << QByteArray("a,b,c\n1,2,3\n") << ",";
    // Outside quotes there is one semicolon on each line, but a comma only on the second, so the
    // steady character is expected to win.
    QTest::newRow("semicolon with decimal commas") << QByteArray("a;b\n\"1,5\";2,5\n3;4\n") << ";";
    QTest::newRow("tab") << QByteArray("a\tb\tc\n1,5\t2\t3\n") << "\t";
    // Counting quoted commas would give two on each data line against a single semicolon, and the
    // wrong answer.
    QTest::newRow("commas inside quotes do not count")
        << QByteArray("a;b\n\"x,y,z\";1\n\"p,q,r\";2\n") << ";";
    // With no candidate in the text the comma is the fallback, which leaves each line as one
    // field.
    QTest::newRow("one column") << QByteArray("a\nb\n") << ",";
}

void tst_CsvReader::separators()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, separator);
    QCOMPARE(QString(detectSeparator(input)), separator);
}

void tst_CsvReader::encodings()
{
    const QString text = QString::fromUtf8("基金代码,单位净值\n000001,1.0123\n");
    QStringEncoder gb("GB18030");
    QVERIFY(gb.isValid());
    const QByteArray gbBytes = gb.encode(text);
    // Guards the test itself: if both encodings gave the same bytes, the detection checks below
    // would prove nothing.
    QVERIFY(gbBytes != text.toUtf8());

    Result<TDecodedText> fromGb = decodeText(gbBytes, TextEncoding::Auto);
    QVERIFY2(fromGb.ok(), qPrintable(fromGb.error()));
    QCOMPARE(fromGb.value().encoding, QString("GB18030"));
    QCOMPARE(QString::fromUtf8(fromGb.value().utf8), text);

    Result<TDecodedText> withBom = decodeText("\xEF\xBB\xBF" + text.toUtf8(), TextEncoding::Auto);
    QVERIFY(withBom.ok());
    QCOMPARE(withBom.value().encoding, QString("UTF-8"));
    QCOMPARE(QString::fromUtf8(withBom.value().utf8), text); // the mark is gone

    Result<TDecodedText> plain = decodeText(text.toUtf8(), TextEncoding::Auto);
    QCOMPARE(plain.value().encoding, QString("UTF-8"));

    // The user's choice wins over what the bytes suggest, and a wrong one is said.
    Result<TDecodedText> forced = decodeText(gbBytes, TextEncoding::Utf8);
    QVERIFY(!forced.ok());
    QCOMPARE(forced.error(), QString("文件不是 UTF-8 编码的文本"));
    Result<TDecodedText> asGb = decodeText(gbBytes, TextEncoding::Gb18030);
    QVERIFY(asGb.ok());
    QCOMPARE(QString::fromUtf8(asGb.value().utf8), text);
    Result<TDecodedText> utf8AsGb = decodeText(text.toUtf8(), TextEncoding::Gb18030);
    QVERIFY(!utf8AsGb.ok());
    QCOMPARE(utf8AsGb.error(), QString("文件不是 GB18030 编码的文本"));

    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one.
    Result<TDecodedText> binary = decodeText(QByteArray("PK\x03\x04\0\0", 6), TextEncoding::Auto);
    QVERIFY(!binary.ok());

    // The encoder writes a byte order mark only when asked by this flag.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    Result<TDecodedText> wide = decodeText(utf16.encode(text), TextEncoding::Auto);
    QVERIFY2(wide.ok(), qPrintable(wide.error()));
    QCOMPARE(QString::fromUtf8(wide.value().utf8), text);
}

void tst_CsvReader::cancel()
{
    QByteArray big;
    // Each line is 25 bytes, so the input is 5,000,000 bytes, enough for the reader to report
    // progress at least twice.
    for (int i = 0; i < 200000; ++i)
        big += "000001,2026-12-31,1.0123\n";
    int calls = 0;
    Result<TImportSheet> sheet = readCsv(big, u',', [&](qint64 done, qint64 total) {
        // QVERIFY expands to a plain return on failure, which does not compile in a lambda
        // returning bool, hence the inner one returning nothing.
        [&] { QVERIFY(done <= total); }();
        // Returning false cancels. The first call gives 1 < 2 and goes on, the second 2 < 2 and
        // stops; the count checked below shows that no further call follows.
        return ++calls < 2;
    });
    QVERIFY(!sheet.ok());
    QCOMPARE(sheet.error(), QString("已取消"));
    QCOMPARE(calls, 2);
}

void tst_CsvReader::millionRows()
{
    QByteArray big = "基金代码,净值日期,单位净值\n";
    // Room for 30 bytes a line, while data lines take 25 and the header 39, so appending does not
    // reallocate.
    big.reserve(30 * 1000001);
    for (int i = 0; i < 1000000; ++i)
        big += "000001,2026-12-31,1.0123\n";
    Result<TImportSheet> sheet = readCsv(big, u',');
    QVERIFY(sheet.ok());
    QCOMPARE(sheet.value().rowCount(), 1000001);
    QCOMPARE(sheet.value().line(1000000), 1000001);
    QCOMPARE(sheet.value().cell(1000000, 2).text, u"1.0123");
}

void tst_CsvReader::wideRow()
{
    QByteArray line;
    // The comma goes before each number but the first, so the line has exactly 10000 fields and no
    // empty one at its end.
    for (int c = 0; c < 10000; ++c)
        line += (c ? "," : "") + QByteArray::number(c);
    Result<TImportSheet> sheet = readCsv(line + "\n" + line + "\n", u',');
    QVERIFY(sheet.ok());
    QCOMPARE(sheet.value().columnCount(), 10000);
    QCOMPARE(sheet.value().cell(1, 9999).text, u"9999");
}

QTEST_GUILESS_MAIN(tst_CsvReader)
#include "tst_csvreader.moc"
