/*
 * Takes whole files through the entry points of the import, by name and bytes or by path, and
 * checks the sources that come out or the error shown to the user. Name and content must agree: a
 * suffix that promises one kind over bytes of another is refused, with the file's name in front of
 * the message. Text files also report the encoding and separator found, which options can
 * override. The last test goes further and carries a workbook through header detection, column
 * mapping and row building, each step using the result of the one before.
 */
#include "xlsfixture.h"
#include "xlsxfixtures.h"

#include "import/core/importfile.h"
#include "import/core/importmapping.h"
#include "import/core/importrows.h"

#include <QStringEncoder>
#include <QTest>

class tst_ImportFile : public QObject
{
    Q_OBJECT

private slots:
    void textFiles_data();
    void textFiles();
    void overrides();
    void misnamed_data();
    void misnamed();
    void fromPath();
    void xlsWorkbook();
};

void tst_ImportFile::textFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("separator");
    // The comma stands inside quotes so that it does not compete with the semicolon when the
    // separator is guessed.
    const QString text = QString::fromUtf8("基金代码;单位净值\r\n000001;\"1,0123\"\r\n");
    QStringEncoder gb("GB18030");
    QTest::newRow("utf-8") << text.toUtf8() << "UTF-8"
                           << ";";
    QTest::newRow("utf-8 with bom") << "\xEF\xBB\xBF" + text.toUtf8() << "UTF-8"
                                    << ";";
    QTest::newRow("gb18030") << QByteArray(gb.encode(text)) << "GB18030"
                             << ";";
    // QString::replace changes the string it is called on, so a copy is taken to keep the shared
    // text as it is.
    QTest::newRow("tabs") << QString(text).replace(';', '\t').toUtf8() << "UTF-8"
                          << "\t";
}

void tst_ImportFile::textFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, separator);
    Result<TImportFile> file = readImportFile("nav.csv", bytes);
    QVERIFY2(file.ok(), qPrintable(file.error()));
    const TImportSource &s = file.value().sources.at(0);
    QCOMPARE(s.fileName, QString("nav.csv"));
    QVERIFY(s.mailId.isEmpty());
    QCOMPARE(s.encoding, encoding);
    QCOMPARE(QString(s.separator), separator);
    // SHA-256 has 32 bytes, written as 64 hexadecimal digits.
    QCOMPARE(s.sha256.size(), 64);
    QCOMPARE(s.sheets.at(0).cell(0, 0).text, u"基金代码");
    // The quotes are gone but the comma stays: reading a file does not interpret numbers.
    QCOMPARE(s.sheets.at(0).cell(1, 1).text, u"1,0123");
}

void tst_ImportFile::overrides()
{
    TReadOptions options;
    options.separator = u',';
    // Each line has one semicolon and one comma, so the text alone does not settle the separator.
    // A first cell of a;b shows that the chosen comma was used.
    Result<TImportFile> file = readImportFile("nav.txt", "a;b,c\n1;2,3\n", options);
    QVERIFY(file.ok());
    QCOMPARE(file.value().sources[0].sheets[0].cell(0, 0).text, u"a;b");
    options.encoding = TextEncoding::Utf8;
    QStringEncoder gb("GB18030");
    // The options still hold the comma from above. A forced encoding that does not fit the bytes
    // is an error, with no fallback to detection.
    Result<TImportFile> wrong
        = readImportFile("nav.csv", gb.encode(QString("基金,净值\n")), options);
    QVERIFY(!wrong.ok());
    QCOMPARE(wrong.error(), QString("“nav.csv”：文件不是 UTF-8 编码的文本"));
}

void tst_ImportFile::misnamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // A real workbook with an empty sheet, so that the cases using it fail because of the name and
    // not because of damage.
    const QByteArray xlsx = fixtures::zipOf(fixtures::bookParts("<sheetData/>"));
    // The signature of a compound file followed by zeros: enough to be recognised by its first
    // bytes, but with no structure to read. It therefore serves both as a wrong kind under .xlsx
    // and as a damaged file under .xls.
    const QByteArray compound
        = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(600, '\0');
    QTest::newRow("workbook named .csv")
        << "nav.csv" << xlsx << "“nav.csv”：文件名是 .csv，内容却是zip 压缩文件（如 .xlsx 工作簿）";
    QTest::newRow("xls named .xlsx")
        << "nav.xlsx" << compound
        << "“nav.xlsx”：文件名是 .xlsx，内容却是.xls 工作簿或其他 Office 文件";
    QTest::newRow("xlsx named .xls")
        << "nav.xls" << xlsx << "“nav.xls”：文件名是 .xls，内容却是zip 压缩文件（如 .xlsx 工作簿）";
    QTest::newRow("pdf named .xlsx")
        << "nav.xlsx" << QByteArray("%PDF-1.4\n") << "“nav.xlsx”：文件名是 .xlsx，内容却是PDF 文件";
    // Plain text has no signature to name, so the message says just that this is no .xls workbook,
    // not what it is instead.
    QTest::newRow("text named .xls")
        << "nav.xls" << QByteArray("a,b\n") << "“nav.xls”：文件不是 .xls 工作簿";
    QTest::newRow("damaged xls") << "nav.xls" << compound
                                 << "“nav.xls”：.xls 工作簿已损坏，无法读取";
    // The suffix alone decides here; the content would pass as text.
    QTest::newRow("unknown kind")
        << "nav.docx" << QByteArray("x")
        << "“nav.docx”：不能导入这种文件：只能导入 .xlsx、.xls、.csv、.txt 和 .eml 文件";
    // The length keeps the zero and what follows it in the array; without it the bytes would be a
    // plain ab, which is valid text.
    QTest::newRow("binary named .txt")
        << "nav.txt" << QByteArray("ab\0cd", 5) << "“nav.txt”：文件不是文本文件（含有空字符）";
}

void tst_ImportFile::misnamed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Result<TImportFile> file = readImportFile(name, bytes);
    QVERIFY(!file.ok());
    QCOMPARE(file.error(), message);
}

void tst_ImportFile::fromPath()
{
    QTemporaryDir dir;
    // The name has Chinese characters and a blank, both of which must survive in the source's file
    // name. The directory is removed when dir goes out of scope.
    const QString path = dir.path() + "/净值 2026.csv";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("a,b\n1,2\n");
    // Closing writes out what is still buffered; reading before that could find an empty file.
    f.close();
    Result<TImportFile> file = readImportPath(path);
    QVERIFY2(file.ok(), qPrintable(file.error()));
    QCOMPARE(file.value().sources[0].fileName, QString("净值 2026.csv"));
    Result<TImportFile> missing = readImportPath(dir.path() + "/none.csv");
    QVERIFY(!missing.ok());
    // Only the start is compared, up to the fixed wording. The message shows the bare file name,
    // not the directory.
    QVERIFY(missing.error().startsWith("“none.csv”：无法打开文件"));
}

// An .xls workbook (BIFF8 in a compound file, as the test support writes it) read through the
// product's entry: shared strings in Chinese, numbers, dates by their cell format, and a sheet
// of some hundred rows; then judged by the preview.
void tst_ImportFile::xlsWorkbook()
{
    std::vector<fixtures::XlsCell> cells;
    const QStringList headers = {QStringLiteral("账套"), QStringLiteral("证券代码"),
                                 QStringLiteral("净值日期"), QStringLiteral("单位净值")};
    for (int c = 0; c < int(headers.size()); ++c)
        cells.push_back({0, c, headers[c]});
    constexpr int Rows = 300;
    for (int r = 1; r <= Rows; ++r) {
        // Account set and security code are stored as strings; as a number, 000001 would lose its
        // zeros and no longer match the lookup below.
        cells.push_back({r, 0, QStringLiteral("101")});
        cells.push_back({r, 1, QStringLiteral("000001")});
        // The serial rises by one a day: row 300 has 46387, which is 2026-12-31, and row 1 has
        // 46088, which is 2026-03-07. The last argument marks the cell as a date.
        cells.push_back({r, 2, 46387.0 - Rows + r, true}); // up to 2026-12-31
        cells.push_back({r, 3, 1.0 + r / 10000.0});
    }
    Result<TImportFile> file = readImportFile(QStringLiteral("净值.xls"),
                                              fixtures::xlsBook(QStringLiteral("净值"), cells));
    QVERIFY2(file.ok(), qPrintable(file.error()));
    const TImportSource &source = file.value().sources[0];
    QCOMPARE(source.fileName, QString("净值.xls"));
    QCOMPARE(source.sha256.size(), 64);
    QCOMPARE(source.sheets.size(), size_t(1));
    const TImportSheet &s = source.sheets[0];
    QCOMPARE(s.name(), QString("净值"));
    QCOMPARE(s.rowCount(), Rows + 1);
    QCOMPARE(s.cell(0, 2).text.toString(), QString("净值日期"));
    QCOMPARE(s.cell(Rows, 1).text.toString(), QString("000001"));
    // The file stores a plain number here. The cell's format makes it a date, and its text is then
    // the ISO form.
    QCOMPARE(s.cell(Rows, 2).kind, CellKind::Date);
    QCOMPARE(s.cell(Rows, 2).text.toString(), QString("2026-12-31"));
    QCOMPARE(s.cell(1, 2).text.toString(), QString("2026-03-07"));
    QCOMPARE(s.cell(Rows, 3).kind, CellKind::Number);
    // 1.0 + 300 / 10000.0 gives 1.03. QCOMPARE allows doubles a tiny relative difference, so
    // rounding does no harm.
    QCOMPARE(s.cell(Rows, 3).number, 1.03);

    TImportLookups lookups;
    // All rows share one account set and one security, so these few entries cover the whole sheet.
    // The set is entered twice: once to translate its code, once as editable.
    lookups.accountSets.insert(QStringLiteral("101"), 101);
    lookups.editable.insert(101);
    lookups.securities.insert(QStringLiteral("000001"), 1);
    // The header row found here tells the mapping where the column titles are; the mapping then
    // tells the row builder which column feeds which field.
    const int header = detectHeaderRow(s, TImportKind::Tavrel);
    const QList<TImportRow> rows = buildImportRows(
        s, proposeMapping(s, header, TImportKind::Tavrel), TImportKind::Tavrel, lookups);
    // The sheet has 301 rows, and the header must not come out as a data row.
    QCOMPARE(rows.size(), Rows);
    // On failure this prints the reason of the first row that was not accepted.
    for (const TImportRow &r : rows)
        QVERIFY2(r.state == TImportRowState::Ready, qPrintable(r.reason));
    QCOMPARE(rows.last().value(QStringLiteral("d_hqrq")), QString("2026-12-31"));
    QCOMPARE(rows.last().value(QStringLiteral("en_xnjz")), QString("1.03"));
}

QTEST_GUILESS_MAIN(tst_ImportFile)
#include "tst_importfile.moc"
