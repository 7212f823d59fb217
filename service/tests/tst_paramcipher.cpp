#include "service/core/paramcipher.h"

#include "platform/core/business.h"
#include "platform/core/inifile.h"
#include "sm4fixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The well-known SM4 example, in which key and plain text are the same 16 bytes. The key has to
// stay above the plain text, which is initialised from it.
const QByteArray kStandardKey = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
const QByteArray kStandardPlain = kStandardKey;
const QByteArray kStandardCipher = QByteArray::fromHex("681edf34d206965e86b3e94f536e4246");
// The same block after a million encipherings in a row, each taking the result of the one before.
const QByteArray kStandardCipherMillion = QByteArray::fromHex("595298c7c6fd271f0402f804c33d3f66");

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class tst_ParamCipher : public QObject
{
    Q_OBJECT

private slots:
    void standardVectors();
    void standardVectorMillionRounds();
    void base64Decoding_data();
    void base64Decoding();
    void decryptText_data();
    void decryptText();
    void failuresGiveInputBack_data();
    void failuresGiveInputBack();
    void methodOneKeyIsTheUsersNumber();
    void methodTwoKeyIsTheSetting();
    void otherMethodsPassUnchanged_data();
    void otherMethodsPassUnchanged();
};

void tst_ParamCipher::standardVectors()
{
    // The helper enciphers as the standard says, so the texts made with it below are sound.
    QCOMPARE(sm4Encipher(kStandardPlain, kStandardKey), kStandardCipher);

    QByteArray plain;
    // decryptBytes() takes the Base64 text and gives raw bytes; the comparison in hex keeps a
    // failure readable.
    QVERIFY(decryptBytes(base64(kStandardCipher), kStandardKey, plain));
    QCOMPARE(plain.toHex(), kStandardPlain.toHex());
}

void tst_ParamCipher::standardVectorMillionRounds()
{
    QCOMPARE(sm4Encipher(kStandardPlain, kStandardKey, 1000000).toHex(),
             kStandardCipherMillion.toHex());

    // Intermediate blocks hold zero bytes, so the chain runs on whole blocks.
    QByteArray block = kStandardCipherMillion;
    // Walks the million rounds back. Each result is the next input, so a single wrong round spoils
    // the final block.
    for (int r = 0; r < 1000000; ++r) {
        QByteArray plain;
        if (!sm4EcbDecipher(block, kStandardKey, plain))
            QFAIL(qPrintable(QStringLiteral("round %1 failed").arg(r)));
        block = plain;
    }
    QCOMPARE(block.toHex(), kStandardPlain.toHex());
}

// Characters outside the alphabet are skipped wherever they stand, padding included, and bits that
// don't fill a byte are dropped. "QQ" gives 12 bits, of which the first eight are 0x41, "A", and
// the other four are lost.
void tst_ParamCipher::base64Decoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("padded") << "QUJD" << QByteArray("ABC");
    QTest::newRow("one pad") << "QUI=" << QByteArray("AB");
    QTest::newRow("two pads") << "QQ==" << QByteArray("A");
    QTest::newRow("no pads") << "QQ" << QByteArray("A");
    QTest::newRow("line breaks and blanks skipped") << "Q U\r\nJ\tD" << QByteArray("ABC");
    QTest::newRow("non-ASCII skipped") << "QU值JD" << QByteArray("ABC");
    // The sextets 62, 63, 62, 63 join to the bytes FB FF BF.
    QTest::newRow("both extra characters") << "+/+/" << QByteArray::fromHex("fbffbf");
    // "-" and "_" belong to the URL variant of Base64 and are skipped like any other foreign
    // character.
    QTest::newRow("nothing of the alphabet") << "!!-_ ==" << QByteArray();
    QTest::newRow("single sextet gives no byte") << "Q" << QByteArray();
}

void tst_ParamCipher::base64Decoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(decodeBase64Skipping(text).toHex(), bytes.toHex());
}

void tst_ParamCipher::decryptText_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("layout"); // how the Base64 text is broken up
    QTest::addColumn<QString>("expected");

    QTest::newRow("short value, user key") << QByteArray("1") << QByteArray("7") << ""
                                           << "1";
    // The text fills its block, so there is no zero byte to stop at and it has to end with the
    // data.
    QTest::newRow("exactly one block, no zero")
        << QByteArray("0123456789ABCDEF") << QByteArray("42") << ""
        << "0123456789ABCDEF";
    // 24 bytes, so the second block ends in eight zeros that must not show up in the text.
    QTest::newRow("two blocks") << QByteArray("http://host:8080/valuate") << QByteArray("1001")
                                << ""
                                << "http://host:8080/valuate";
    QTest::newRow("Chinese text") << QString("估值参数").toUtf8() << QByteArray("3") << ""
                                  << "估值参数";
    QTest::newRow("MIME line breaks")
        << QByteArray("a value spanning two blocks") << QByteArray("A1B2C3D4E5F60789") << "lines"
        << "a value spanning two blocks";
    QTest::newRow("key longer than 16: first 16 bytes")
        << QByteArray("v") << QByteArray("A1B2C3D4E5F60789FFFF") << ""
        << "v";
    QTest::newRow("text stops at first zero byte")
        << QByteArray("ab\0cd", 5) << QByteArray("9") << ""
        << "ab";
    // An empty plain text is a success, unlike the cases in failuresGiveInputBack(), where the
    // input comes back.
    QTest::newRow("zero first: empty plain text") << QByteArray(16, '\0') << QByteArray("9") << ""
                                                  << "";
}

void tst_ParamCipher::decryptText()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, key);
    QFETCH(QString, layout);
    QFETCH(QString, expected);

    QString text = base64(sm4Encipher(plain, key));
    if (layout == u"lines") {
        // Breaks go in from the end, so that an insertion doesn't shift the places still to come.
        // The 27 bytes of the row with "lines" become 32 when filled up, or 44 Base64 characters,
        // with breaks at 36, 28, 20, 12 and 4.
        for (qsizetype at = text.size() - 8; at > 0; at -= 8)
            text.insert(at, QStringLiteral("\r\n "));
    }
    QString answer;
    QVERIFY(DecryptText(text, QString::fromUtf8(key), answer));
    QCOMPARE(answer, expected);
}

// Each text decodes to no bytes or to a count that isn't a multiple of 16. The single "1" is one
// sextet and gives none.
void tst_ParamCipher::failuresGiveInputBack_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("no Base64 characters") << QStringLiteral("!!! ---");
    QTest::newRow("plain value as delivered") << QStringLiteral("1");
    QTest::newRow("partial block") << base64(QByteArray(15, 'x'));
    // 19 bytes: the first block alone could be deciphered, but the value must be refused as a
    // whole.
    QTest::newRow("whole block plus a partial one")
        << base64(sm4Encipher("0123456789abcdef", "1") + "xyz");
}

// On failure the answer is the input itself and not "stale" or empty, so a value delivered in
// plain text remains usable.
void tst_ParamCipher::failuresGiveInputBack()
{
    QFETCH(QString, text);
    QString answer = QStringLiteral("stale");
    QVERIFY(!DecryptText(text, QStringLiteral("1"), answer));
    QCOMPARE(answer, text);
}

void tst_ParamCipher::methodOneKeyIsTheUsersNumber()
{
    const QString secret = QStringLiteral("only-for-user-7");
    // The key is the user number as decimal text, here the one byte "7" filled up with zeros.
    const QString value = base64(sm4Encipher(secret.toUtf8(), "7"));

    SetCurrentUserID(7);
    QCOMPARE(DecryptParamValue(value, 1), secret);
    SetCurrentUserID(8);
    QVERIFY(DecryptParamValue(value, 1) != secret);
    // 77 begins with the same digit as 7, so this shows that the whole number goes into the key.
    SetCurrentUserID(77);
    QVERIFY(DecryptParamValue(value, 1) != secret);
    SetCurrentUserID(0);
}

void tst_ParamCipher::methodTwoKeyIsTheSetting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("shared.ini"));
    SetIniFilename(ini);
    const QString deploymentKey = QStringLiteral("9F3A0C7E51B2D468");
    const QString value = base64(sm4Encipher("server-password", deploymentKey.toUtf8()));

    // Without the setting nothing is deciphered: an all-zero key would only give garbage.
    QCOMPARE(DecryptParamValue(value, 2), value);

    // The setting is stored with a blank in front, which ParamKey2() has to remove. Kept, it would
    // push the last character of this key out of the 16 bytes used. The check without a setting
    // has to run before this write.
    QVERIFY(WriteIniValue(ini, QStringLiteral("pzTavrel"), QStringLiteral("ParamKey2"),
                          QStringLiteral(" ") + deploymentKey));
    QCOMPARE(ParamKey2(), deploymentKey);
    QCOMPARE(DecryptParamValue(value, 2), QStringLiteral("server-password"));

    SetCurrentUserID(1);
    // With the setting in place, method 1 must still take its key from the user number.
    QVERIFY(DecryptParamValue(value, 1) != QStringLiteral("server-password"));
    SetCurrentUserID(0);
    SetIniFilename(QString());
}

// Only methods 1 and 2 decipher; other numbers, negative ones too, hand the value back as it came.
void tst_ParamCipher::otherMethodsPassUnchanged_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("0") << 0;
    QTest::newRow("3") << 3;
    QTest::newRow("-1") << -1;
}

void tst_ParamCipher::otherMethodsPassUnchanged()
{
    QFETCH(int, method);
    SetCurrentUserID(5);
    const QString value = base64(sm4Encipher("secret", "5"));
    QCOMPARE(DecryptParamValue(value, method), value);
    // The same value does open with method 1, so the unchanged result above comes from the method
    // number and not from a wrong key.
    QCOMPARE(DecryptParamValue(value, 1), QStringLiteral("secret"));
    SetCurrentUserID(0);
}

QTEST_GUILESS_MAIN(tst_ParamCipher)
#include "tst_paramcipher.moc"
