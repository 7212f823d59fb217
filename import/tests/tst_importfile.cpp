#include "xlsxfixtures.h"

#include "import/core/importfile.h"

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
};

void tst_ImportFile::textFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("separator");
    const QString text = QString::fromUtf8("基金代码;单位净值\r\n000001;\"1,0123\"\r\n");
    QStringEncoder gb("GB18030");
    QTest::newRow("utf-8") << text.toUtf8() << "UTF-8"
                           << ";";
    QTest::newRow("utf-8 with bom") << "\xEF\xBB\xBF" + text.toUtf8() << "UTF-8"
                                    << ";";
    QTest::newRow("gb18030") << QByteArray(gb.encode(text)) << "GB18030"
                             << ";";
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
    QCOMPARE(s.sha256.size(), 64);
    QCOMPARE(s.sheets.at(0).cell(0, 0).text, u"基金代码");
    QCOMPARE(s.sheets.at(0).cell(1, 1).text, u"1,0123");
}

void tst_ImportFile::overrides()
{
    TReadOptions options;
    options.separator = u',';
    Result<TImportFile> file = readImportFile("nav.txt", "a;b,c\n1;2,3\n", options);
    QVERIFY(file.ok());
    QCOMPARE(file.value().sources[0].sheets[0].cell(0, 0).text, u"a;b");
    options.encoding = TextEncoding::Utf8;
    QStringEncoder gb("GB18030");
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
    const QByteArray xlsx = fixtures::zipOf(fixtures::bookParts("<sheetData/>"));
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
    QTest::newRow("text named .xls")
        << "nav.xls" << QByteArray("a,b\n") << "“nav.xls”：文件不是 .xls 工作簿";
    QTest::newRow("damaged xls") << "nav.xls" << compound
                                 << "“nav.xls”：.xls 工作簿已损坏，无法读取";
    QTest::newRow("unknown kind")
        << "nav.docx" << QByteArray("x")
        << "“nav.docx”：不能导入这种文件：只能导入 .xlsx、.xls、.csv、.txt 和 .eml 文件";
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
    const QString path = dir.path() + "/净值 2026.csv";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("a,b\n1,2\n");
    f.close();
    Result<TImportFile> file = readImportPath(path);
    QVERIFY2(file.ok(), qPrintable(file.error()));
    QCOMPARE(file.value().sources[0].fileName, QString("净值 2026.csv"));
    Result<TImportFile> missing = readImportPath(dir.path() + "/none.csv");
    QVERIFY(!missing.ok());
    QVERIFY(missing.error().startsWith("“none.csv”：无法打开文件"));
}

QTEST_GUILESS_MAIN(tst_ImportFile)
#include "tst_importfile.moc"
