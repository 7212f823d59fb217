/*
 * Composes MIME messages in memory and reads them at two levels: as a mail, giving attachments,
 * skipped names and an id, and as an import file, where each usable attachment becomes a source of
 * its own. Two helpers supply the outer multipart frame, so a test spells out only the headers and
 * contents it is about. The frame and the parts share one fixed boundary, and a part must come
 * from the helper to be seen as one. Refusals are checked at the import level, where messages
 * carry the file's name.
 */
#include "import/core/emlreader.h"
#include "import/core/importfile.h"

#include <QCryptographicHash>
#include <QTest>

class tst_EmlReader : public QObject
{
    Q_OBJECT

private:
    // Puts the given headers into the middle of the header block, so each must end with its own
    // CRLF. The body is a run of results of part(), or empty. A plain text part without a file
    // name always comes first; it stands for the letter itself and must not turn up as an
    // attachment.
    static QByteArray message(const QByteArray &headers, const QByteArray &body)
    {
        QByteArray m
            = "From: =?UTF-8?B?5Z+66YeR566h55CG5Lq6?= <ta@example.com>\r\n"
              "To: ops@example.com\r\n"
              + headers
              + "MIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n\r\n"
                "--XYZ\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n附件是今日净值。\r\n"
              + body + "--XYZ--\r\n";
        return m;
    }
    // The headers must end with CRLF, as the one added after them forms the blank line that closes
    // the header block. By MIME rules the CRLF after the content belongs to the next boundary, so
    // it is not part of the attachment's bytes.
    static QByteArray part(const QByteArray &headers, const QByteArray &content)
    {
        return "--XYZ\r\n" + headers + "\r\n" + content + "\r\n";
    }

private slots:
    void twoAttachments();
    void nestedAndSkipped();
    void withoutId();
    void refused_data();
    void refused();
};

void tst_EmlReader::twoAttachments()
{
    const QByteArray csv = "基金代码,净值日期,单位净值\r\n000001,2026-12-31,1.0123\r\n";
    // The two parts name their files in different ways, a percent-encoded filename* and an encoded
    // word inside quotes, and use different transfer encodings. Both must come out as readable
    // names and decoded bytes.
    const QByteArray body
        = part("Content-Type: text/csv\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: attachment; filename*=UTF-8''%E5%87%80%E5%80%BC.csv\r\n",
               csv.toBase64())
          + part("Content-Type: text/plain; charset=utf-8\r\n"
                 "Content-Transfer-Encoding: quoted-printable\r\n"
                 "Content-Disposition: attachment; "
                 "filename=\"=?UTF-8?B?5Lqk5piT56Gu6K6kLnR4dA==?=\"\r\n",
                 "a;b=3D\r\n1;2\r\n");
    const QByteArray bytes = message("Subject: 净值\r\nDate: Thu, 31 Dec 2026 18:00:00 +0800\r\n"
                                     "Message-ID: <nav-20261231@ta.example.com>\r\n",
                                     body);
    Result<TMailMessage> mail = readEml(bytes);
    QVERIFY2(mail.ok(), qPrintable(mail.error()));
    // The angle brackets around the Message-ID are not part of the id.
    QCOMPARE(mail.value().mailId, QString("nav-20261231@ta.example.com"));
    QCOMPARE(mail.value().attachments.size(), size_t(2));
    QCOMPARE(mail.value().attachments[0].fileName, QString("净值.csv"));
    QCOMPARE(mail.value().attachments[0].bytes, csv);
    QCOMPARE(mail.value().attachments[1].fileName, QString("交易确认.txt"));
    // The =3D has become a plain equals sign. The content's own final CRLF stays, while the one
    // added by part() is gone.
    QCOMPARE(mail.value().attachments[1].bytes, QByteArray("a;b=\r\n1;2\r\n"));
    // The opening text part is not reported as skipped either, so users see no note about the
    // letter's own text.
    QVERIFY(mail.value().skipped.isEmpty());

    // Read as a file for import: each attachment is a source carrying the message's id.
    Result<TImportFile> file = readImportFile("/tmp/mail.eml", bytes);
    QVERIFY2(file.ok(), qPrintable(file.error()));
    QCOMPARE(file.value().sources.size(), size_t(2));
    const TImportSource &first = file.value().sources[0];
    QCOMPARE(first.fileName, QString("净值.csv"));
    QCOMPARE(first.mailId, QString("nav-20261231@ta.example.com"));
    // The hash is taken over the decoded attachment, not over the mail or its base64 text, so it
    // equals that of the same file saved to disk.
    QCOMPARE(first.sha256, QString("%1").arg(QString::fromLatin1(
                               QCryptographicHash::hash(csv, QCryptographicHash::Sha256).toHex())));
    QCOMPARE(first.sheets[0].cell(1, 2).text, u"1.0123");
    // The separator is found for each attachment by itself: this one has semicolons although the
    // first has commas.
    QCOMPARE(file.value().sources[1].separator, QChar(u';'));
}

void tst_EmlReader::nestedAndSkipped()
{
    // A complete mail with a boundary of its own, which must differ from the outer one, or its
    // closing line would end the outer parts too.
    const QByteArray inner = "From: a@example.com\r\nSubject: fwd\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"IN\"\r\n\r\n"
                             "--IN\r\nContent-Type: text/csv\r\n"
                             "Content-Disposition: attachment; filename=\"inner.csv\"\r\n\r\n"
                             "a,b\r\n1,2\r\n--IN--\r\n";
    const QByteArray body
        = part("Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: attachment; filename=\"statement.pdf\"\r\n",
               QByteArray("%PDF-1.4").toBase64())
          + part("Content-Type: message/rfc822\r\nContent-Disposition: attachment; "
                 "filename=\"fwd.eml\"\r\n",
                 inner);
    const QByteArray bytes = message("Subject: x\r\nMessage-ID: <n@x>\r\n", body);
    Result<TMailMessage> mail = readEml(bytes);
    QVERIFY2(mail.ok(), qPrintable(mail.error()));
    QCOMPARE(mail.value().attachments.size(), size_t(1));
    // The forwarded mail is opened and its attachment taken in its place; fwd.eml itself appears
    // neither here nor among the skipped names.
    QCOMPARE(mail.value().attachments[0].fileName, QString("inner.csv"));
    QCOMPARE(mail.value().skipped, QStringList{"statement.pdf"});

    Result<TImportFile> file = readImportFile("mail.eml", bytes);
    QVERIFY(file.ok());
    // One usable attachment is enough for the import to succeed, so the PDF leads to a note and
    // not to an error.
    QCOMPARE(file.value().notes,
             QStringList{"“mail.eml”的附件“statement.pdf”不是可导入的文件，已跳过"});
}

void tst_EmlReader::withoutId()
{
    const QByteArray bytes
        = message("Subject: =?GB2312?B?vrvWtQ==?=\r\nDate: Thu, 31 Dec 2026 18:00:00 +0800\r\n",
                  part("Content-Type: text/csv\r\n"
                       "Content-Disposition: attachment; filename=\"a.csv\"\r\n",
                       "a,b\r\n"));
    Result<TMailMessage> mail = readEml(bytes);
    QVERIFY2(mail.ok(), qPrintable(mail.error()));
    // Without a Message-ID the id is made of the decoded subject, a blank and the date in ISO
    // form. The date keeps the sender's offset: 18:00 +0800 is not turned into 10:00 UTC.
    QCOMPARE(mail.value().mailId, QString("净值 2026-12-31T18:00:00+08:00"));
}

void tst_EmlReader::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no attachments") << message("Subject: x\r\nMessage-ID: <n@x>\r\n", {})
                                    << "“m.eml”：邮件没有可导入的附件（.xlsx、.xls、.csv、.txt）";
    // Differs from the case above in its message, which also lists what was skipped, so the user
    // can tell an empty mail from one with unsuitable files.
    QTest::newRow("only other kinds") << message(
        "Subject: x\r\nMessage-ID: <n@x>\r\n",
        part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=\"a.png\"\r\n",
             "x")) << "“m.eml”：邮件没有可导入的附件（.xlsx、.xls、.csv、.txt）；跳过的附件：a.png";
    QTest::newRow("not a message")
        << QByteArray("基金代码,净值\n1,2\n") << "“m.eml”：文件不是电子邮件（.eml）";
    // Seven bytes, counted by hand because the zeros would otherwise end the array early.
    QTest::newRow("binary") << QByteArray("PK\x03\x04\0\0\0", 7)
                            << "“m.eml”：文件不是电子邮件（.eml）";
    // An .xlsx that cannot be read fails the whole mail, unlike a file of another kind, which is
    // skipped. The error names both the mail and the attachment. In the literal, the g ends the
    // hex escape; a digit or a letter from a to f there would be taken into it.
    QTest::newRow("a damaged attachment")
        << message(
               "Subject: x\r\nMessage-ID: <n@x>\r\n",
               part(
                   "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"a.xlsx\"\r\n",
                   QByteArray("PK\x03\x04garbage").toBase64()))
        << "“m.eml”的附件“a.xlsx”：工作簿已损坏或不完整（zip 结构无效）";
}

void tst_EmlReader::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Result<TImportFile> file = readImportFile("m.eml", bytes);
    QVERIFY(!file.ok());
    QCOMPARE(file.error(), message);
}

QTEST_GUILESS_MAIN(tst_EmlReader)
#include "tst_emlreader.moc"
