/*
 * Checks ReadIniValue and WriteIniValue against a real file in a temporary folder. The _data slots
 * supply rows of file content and expected results, and the slot of the same name runs once per
 * row. Before each run init() points m_file at a path with no file behind it; writeFile() then
 * puts bytes there and fileBytes() fetches them back, so a write is judged by the exact bytes on
 * disk as well as by what a read returns. The last slots work without tables: a missing file and
 * folder, a line of 8 MiB, and random bytes.
 */
#include "platform/core/inifile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {
/** The bytes of a literal, NULs included. */
template <size_t N>
QByteArray bytes(const char (&literal)[N])
{
    // N counts the literal's terminating NUL, so N - 1 drops just that one. Passing the length
    // explicitly keeps the inner NULs; built from the pointer alone, the array would end at the
    // first of them.
    return QByteArray(literal, qsizetype(N - 1));
}
} // namespace

class tst_IniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readText_data();
    void readText();
    void readNumbersAndTruth_data();
    void readNumbersAndTruth();
    void write_data();
    void write();
    void writeReadsBackExactly_data();
    void writeReadsBackExactly();
    void refusedWriteLeavesFile_data();
    void refusedWriteLeavesFile();
    void missingFileAndFolder();
    void hugeLine();
    void randomBytes();

private:
    QString writeFile(const QByteArray &bytes);
    QByteArray fileBytes() const;

    QTemporaryDir m_dir;
    QString m_file;
};

void tst_IniFile::init()
{
    // A failed check in init() keeps Qt Test from running the test function, so no test works on a
    // folder that could not be created.
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("host.ini"));
    // Rows share one path, so the file of the row before has to go: the "new file" row and
    // missingFileAndFolder() need it absent. The result is ignored because there is nothing to
    // remove the first time.
    QFile::remove(m_file);
}

// Replaces the whole file and returns its path, so the call can stand inside a read. The file
// closes when f goes out of scope, before the caller uses the path. Failure ends the program
// through qFatal, since QVERIFY contains a plain return and cannot be used in a function that
// returns a value.
QString tst_IniFile::writeFile(const QByteArray &bytes)
{
    QFile f(m_file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return m_file;
}

QByteArray tst_IniFile::fileBytes() const
{
    QFile f(m_file);
    // The marker makes a file that cannot be opened differ from an empty one when the bytes are
    // compared.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void tst_IniFile::readText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    // The quotes, the comma and the blank of GroupOrder are expected back as they stand: the
    // reader does not unquote or split a value.
    const QByteArray group = "[UserGroup]\r\nGroupOrder=\"a b\",基金,x\r\n基金=1,2,3\r\n";
    QTest::newRow("comma list with quotes, CRLF") << group << "UserGroup"
                                                  << "GroupOrder" << true << "\"a b\",基金,x";
    QTest::newRow("Chinese key") << group << "UserGroup"
                                 << "基金" << true << "1,2,3";
    QTest::newRow("section and key ignore ASCII case") << group << "usergroup"
                                                       << "grouporder" << true << "\"a b\",基金,x";
    QTest::newRow("missing key") << group << "UserGroup"
                                 << "Other" << false << "";
    QTest::newRow("missing section") << group << "SysInfo"
                                     << "GroupOrder" << false << "";
    QTest::newRow("blanks inside and around the value kept") << QByteArray("[s]\nk= a  b \n") << "s"
                                                             << "k" << true << " a  b ";
    QTest::newRow("blanks around key and section name") << QByteArray("[ s ]\n  k  =v\n") << "s"
                                                        << "k" << true << "v";
    QTest::newRow("value holds '='") << QByteArray("[s]\nk=a=b\n") << "s"
                                     << "k" << true << "a=b";
    QTest::newRow("empty value is found") << QByteArray("[s]\nk=\n") << "s"
                                          << "k" << true << "";
    QTest::newRow("key of another section") << QByteArray("[a]\nk=1\n[b]\nj=2\n") << "b"
                                            << "k" << false << "";
    QTest::newRow("key before any section") << QByteArray("k=1\n[s]\nj=2\n") << "s"
                                            << "k" << false << "";
    // Three candidates match: k, then K by ignoring case, then k in [S], which is the same section
    // again. The answer must be the 1 from the first.
    QTest::newRow("first occurrence wins") << QByteArray("[s]\nk=1\nK=2\n[S]\nk=3\n") << "s"
                                           << "k" << true << "1";
    // The first [s] has no k, so the search may not stop at the end of that block but has to go on
    // to the second [s].
    QTest::newRow("key in a repeated section") << QByteArray("[s]\na=1\n[t]\n[s]\nk=3\n") << "s"
                                               << "k" << true << "3";
    QTest::newRow("comment lines") << QByteArray("[s]\n;k=1\n#k=2\nk=3\n") << "s"
                                   << "k" << true << "3";
    QTest::newRow("byte-order mark before the first section")
        << QByteArray("\xEF\xBB\xBF[s]\nk=1\n") << "s"
        << "k" << true << "1";
    QTest::newRow("no final line break") << QByteArray("[s]\r\nk=last") << "s"
                                         << "k" << true << "last";
    // Only LF, or CR directly before LF, ends a line. A CR followed by other text belongs to the
    // value.
    QTest::newRow("lone CR stays in the value") << QByteArray("[s]\nk=a\rb\n") << "s"
                                                << "k" << true << "a\rb";
    // Needs bytes(), because the content has a NUL in the middle. The damaged line must neither
    // end the reading nor hide the key after it.
    QTest::newRow("NUL and invalid UTF-8 on other lines")
        << bytes("[s]\nbad=\xFF\xFE\x00x\nk=ok\n") << "s"
        << "k" << true << "ok";
    // \xC3 opens a two-byte sequence that "(" cannot complete. The expected text goes through
    // QString::fromUtf8 too, so the row asks for the same replacement that Qt makes, whichever
    // that is.
    QTest::newRow("invalid UTF-8 in the value") << QByteArray("[s]\nk=a\xC3(\n") << "s"
                                                << "k" << true << QString::fromUtf8("a\xC3(");
    QTest::newRow("unclosed section header is no section") << QByteArray("[s\nk=1\n") << "s"
                                                           << "k" << false << "";
}

void tst_IniFile::readText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);

    // A marker that no row expects, to show that a failed read leaves the caller's variable alone.
    QString read = QStringLiteral("untouched");
    QCOMPARE(ReadIniValue(writeFile(content), section, key, read), found);
    QCOMPARE(read, found ? value : QStringLiteral("untouched"));
}

void tst_IniFile::readNumbersAndTruth_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("isInt");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<bool>("isTruth");
    QTest::addColumn<bool>("truth");

    QTest::newRow("1") << QByteArray("1") << true << 1 << true << true;
    QTest::newRow("0") << QByteArray("0") << true << 0 << true << false;
    // Blanks around a number are skipped, although a text read would keep them. -3 is a number but
    // no truth value: of the numbers here only 1 and 0 are.
    QTest::newRow("negative, blanks around") << QByteArray(" -3 ") << true << -3 << false << false;
    QTest::newRow("true") << QByteArray("True") << false << 0 << true << true;
    QTest::newRow("false") << QByteArray("FALSE") << false << 0 << true << false;
    QTest::newRow("text") << QByteArray("abc") << false << 0 << false << false;
    QTest::newRow("empty") << QByteArray("") << false << 0 << false << false;
    // 99999999999 is above 2147483647, the largest int, and must be refused rather than cut down
    // to 32 bits.
    QTest::newRow("too large") << QByteArray("99999999999") << false << 0 << false << false;
}

void tst_IniFile::readNumbersAndTruth()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, isInt);
    QFETCH(int, intValue);
    QFETCH(bool, isTruth);
    QFETCH(bool, truth);

    writeFile("[SysInfo]\nAccountDateStep=" + value + "\n");
    // No row expects 42, so finding it afterwards proves that a refused read did not assign.
    int number = 42;
    QCOMPARE(
        ReadIniValue(m_file, QStringLiteral("SysInfo"), QStringLiteral("AccountDateStep"), number),
        isInt);
    QCOMPARE(number, isInt ? intValue : 42);
    // Starts as the opposite of the expected value, so a read that returns true without assigning
    // is caught.
    bool flag = !truth;
    QCOMPARE(
        ReadIniValue(m_file, QStringLiteral("SysInfo"), QStringLiteral("AccountDateStep"), flag),
        isTruth);
    if (isTruth)
        QCOMPARE(flag, truth);
}

void tst_IniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A null array, not an empty one: write() then creates no file, and WriteIniValue has to make
    // it.
    QTest::newRow("new file") << QByteArray() << "pzTavrel"
                              << "SelectOption"
                              << "1" << QByteArray("[pzTavrel]\nSelectOption=1\n");
    // Everything up to and including "=" is kept and everything after it replaced, so " x = 1"
    // becomes " x =9" without the blank before the 1. The x of [B] has the same name and must stay
    // 3.
    QTest::newRow("replace keeps CRLF, the key's spelling and other lines")
        << QByteArray("; host\r\n[A]\r\n x = 1\r\ny=2\r\n[B]\r\nx=3\r\n") << "a"
        << "X"
        << "9" << QByteArray("; host\r\n[A]\r\n x =9\r\ny=2\r\n[B]\r\nx=3\r\n");
    QTest::newRow("new key goes after the section's last line, before the blank")
        << QByteArray("[A]\nx=1\n\n[B]\ny=2\n") << "A"
        << "z"
        << "3" << QByteArray("[A]\nx=1\nz=3\n\n[B]\ny=2\n");
    QTest::newRow("new key in a section ending the file without a break")
        << QByteArray("[A]\nx=1") << "A"
        << "z"
        << "3" << QByteArray("[A]\nx=1\nz=3\n");
    // The added lines take their CRLF from the first line of the file. The break missing after x=1
    // is added as well, or the header would run into that value.
    QTest::newRow("new section after a file without a final break")
        << QByteArray("[A]\r\nx=1") << "B"
        << "k"
        << "v" << QByteArray("[A]\r\nx=1\r\n[B]\r\nk=v\r\n");
    // Just an LF is added behind the CR, so the two form one line break. No line here ends in CRLF
    // beforehand, and the new line ends in a plain LF.
    QTest::newRow("new key in a section whose last line ends in a bare CR")
        << QByteArray("[A]\r") << "A"
        << "ParamKey2"
        << "k" << QByteArray("[A]\r\nParamKey2=k\n");
    QTest::newRow("new key after a value line ending the file in a bare CR")
        << QByteArray("[A]\nx=1\r") << "A"
        << "z"
        << "3" << QByteArray("[A]\nx=1\r\nz=3\n");
    // Adding a full CRLF would give "x=1\r\r\n", and x would then read back as "1\r". Completing
    // the CR with an LF keeps its value at 1.
    QTest::newRow("bare CR ending a CRLF file stays out of the value before it")
        << QByteArray("[A]\r\nx=1\r") << "A"
        << "z"
        << "3" << QByteArray("[A]\r\nx=1\r\nz=3\r\n");
    QTest::newRow("new section after a bare CR ending a CRLF file")
        << QByteArray("[A]\r\nx=1\r") << "B"
        << "k"
        << "v" << QByteArray("[A]\r\nx=1\r\n[B]\r\nk=v\r\n");
    // Lines that are not the target have to be copied as bytes. Decoding and encoding them again
    // would change \xFF and \x80, which are not valid UTF-8.
    QTest::newRow("odd bytes on other lines are kept")
        << bytes("[A]\nbin=\xFF\x00\r\x80\nx=1\n") << "A"
        << "x"
        << "2" << bytes("[A]\nbin=\xFF\x00\r\x80\nx=2\n");
    // The value is stored as UTF-8: 基 is E5 9F BA and 金 is E9 87 91.
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF[A]\nx=1\n") << "A"
        << "x"
        << "基金" << QByteArray("\xEF\xBB\xBF[A]\nx=\xE5\x9F\xBA\xE9\x87\x91\n");
}

void tst_IniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    // isNull() tells "no file" from "empty file"; isEmpty() would treat both alike.
    if (!before.isNull())
        writeFile(before);
    QVERIFY(WriteIniValue(m_file, section, key, value));
    QCOMPARE(fileBytes(), after);
    QString read;
    // Reads back with the section and key as passed in, which in the replace row differ in case
    // from those in the file.
    QVERIFY(ReadIniValue(m_file, section, key, read));
    QCOMPARE(read, value);
}

void tst_IniFile::writeReadsBackExactly_data()
{
    QTest::addColumn<QString>("value");

    // The doubled quotes have to come back doubled, since quotes have no special meaning to either
    // function.
    QTest::newRow("comma list with quoted blank") << QStringLiteral("\"a b\",基金,\"x\"\"y\"");
    QTest::newRow("blanks at both ends") << QStringLiteral("  padded  ");
    QTest::newRow("equals and semicolon") << QStringLiteral("a=b;c");
    // A bracket opens a section only at the start of a line; here it follows "GroupOrder=".
    QTest::newRow("section-like text") << QStringLiteral("[other]");
    QTest::newRow("empty") << QString();
}

void tst_IniFile::writeReadsBackExactly()
{
    QFETCH(QString, value);

    // One key exists and the other does not, so each value goes through both ways of writing:
    // replacing a line and inserting one. The keep line in between shows whether a neighbour
    // suffers.
    writeFile("[UserGroup]\nGroupOrder=old\nkeep=1\n");
    QVERIFY(
        WriteIniValue(m_file, QStringLiteral("UserGroup"), QStringLiteral("GroupOrder"), value));
    QVERIFY(WriteIniValue(m_file, QStringLiteral("UserGroup"), QStringLiteral("新分类"), value));
    for (const QString &key : {QStringLiteral("GroupOrder"), QStringLiteral("新分类")}) {
        QString read;
        QVERIFY(ReadIniValue(m_file, QStringLiteral("UserGroup"), key, read));
        QCOMPARE(read, value);
    }
    QString kept;
    QVERIFY(ReadIniValue(m_file, QStringLiteral("UserGroup"), QStringLiteral("keep"), kept));
    QCOMPARE(kept, QStringLiteral("1"));
}

void tst_IniFile::refusedWriteLeavesFile_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Written as it is, this value would change x and also add a section B with a key y.
    QTest::newRow("line break in value") << "A"
                                         << "x"
                                         << "1\n[B]\ny=2";
    // In front of the line's LF the CR would become part of the break, and the value would read
    // back as "1".
    QTest::newRow("CR in value") << "A"
                                 << "x"
                                 << "1\r";
    QTest::newRow("NUL in value") << "A"
                                  << "x" << QString(QChar(0));
    // The line would be "x=y=1", which reads as key x with the value "y=1".
    QTest::newRow("'=' in key") << "A"
                                << "x=y"
                                << "1";
    // The line ";x=1" would be a comment, so the value could not be read back.
    QTest::newRow("comment mark starts key") << "A"
                                             << ";x"
                                             << "1";
    QTest::newRow("empty key") << "A"
                               << ""
                               << "1";
    // The reader drops blanks around a key, so this line would be taken for the key x.
    QTest::newRow("blank around key") << "A"
                                      << " x"
                                      << "1";
    QTest::newRow("']' in section") << "A]"
                                    << "x"
                                    << "1";
    QTest::newRow("empty section") << ""
                                   << "x"
                                   << "1";
}

void tst_IniFile::refusedWriteLeavesFile()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // Holds x=0 in [A], so a row that wrongly got through to that key would show in the bytes.
    const QByteArray before("[A]\nx=0\n");
    writeFile(before);
    QVERIFY(!WriteIniValue(m_file, section, key, value));
    QCOMPARE(fileBytes(), before);
}

void tst_IniFile::missingFileAndFolder()
{
    QString value = QStringLiteral("untouched");
    QVERIFY(!ReadIniValue(m_file, QStringLiteral("A"), QStringLiteral("x"), value));
    // An empty path has to fail like a missing file, again without assigning.
    QVERIFY(!ReadIniValue(QString(), QStringLiteral("A"), QStringLiteral("x"), value));
    QCOMPARE(value, QStringLiteral("untouched"));

    const QString inMissingFolder = m_dir.filePath(QStringLiteral("no/such/host.ini"));
    // The folders are not created on demand: the write reports failure and leaves no file. The
    // value is passed as an int here, not as a QString.
    QVERIFY(!WriteIniValue(inMissingFolder, QStringLiteral("A"), QStringLiteral("x"), 1));
    QVERIFY(!QFile::exists(inMissingFolder));
}

void tst_IniFile::hugeLine()
{
    // 8 * 1024 * 1024 is 8388608 bytes on one line, placed before the section that is read and
    // written, so both have to get past it.
    const QByteArray huge(8 * 1024 * 1024, 'h');
    writeFile("[A]\nbig=" + huge + "\n[B]\nx=1\n");
    QString value;
    QVERIFY(ReadIniValue(m_file, QStringLiteral("B"), QStringLiteral("x"), value));
    QCOMPARE(value, QStringLiteral("1"));
    QVERIFY(WriteIniValue(m_file, QStringLiteral("B"), QStringLiteral("x"), 2));
    QCOMPARE(fileBytes(), "[A]\nbig=" + huge + "\n[B]\nx=2\n");
    QVERIFY(ReadIniValue(m_file, QStringLiteral("A"), QStringLiteral("big"), value));
    // Comparing sizes is enough: the line is plain ASCII, so each byte becomes one character, and
    // a cut-off line would be shorter.
    QCOMPARE(value.size(), huge.size());
}

void tst_IniFile::randomBytes()
{
    // Noise mixed with the bytes that steer the reader: brackets, "=", line breaks, NULs.
    static const char steering[] = "[]=\r\n\0;# AaBb";
    // The fixed seed makes the 300 files the same in every run, so a failure can be repeated.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 300; ++round) {
        // Between 1 and 399 bytes, as the upper bound is exclusive. The array may start
        // uninitialized because the loop below fills each byte.
        QByteArray bytes(int(rng.bounded(1, 400)), Qt::Uninitialized);
        for (char &c : bytes) {
            // About one byte in three steers the reader. sizeof counts the NUL inside the literal,
            // which strlen would stop at, and - 1 leaves out the terminating one.
            c = rng.bounded(3) == 0 ? steering[rng.bounded(int(sizeof steering - 1))]
                                    : char(rng.bounded(256));
        }
        writeFile(bytes);
        QString value;
        // The results of these two reads are not checked, since the noise may or may not hold the
        // key. They have to return without crashing.
        ReadIniValue(m_file, QStringLiteral("A"), QStringLiteral("b"), value);
        int number = 0;
        ReadIniValue(m_file, QStringLiteral("a"), QStringLiteral("B"), number);

        // The round number makes each value different, so a value left from an earlier round
        // cannot pass for this one.
        const QString written = QStringLiteral("值 %1,\"q\"").arg(round);
        QVERIFY(WriteIniValue(m_file, QStringLiteral("A"), QStringLiteral("b"), written));
        QVERIFY(ReadIniValue(m_file, QStringLiteral("A"), QStringLiteral("b"), value));
        QCOMPARE(value, written);
    }
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
