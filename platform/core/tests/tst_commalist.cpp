/*
 * Checks the reading and writing of delimited item lists: first by tables of texts and the lists
 * they stand for, one table per direction, then by writing random lists and reading them back, and
 * last with another delimiter and quote character. The reader takes more forms than the writer
 * makes: blanks and control characters also separate items. The writer must therefore quote an
 * item that holds one, or it would come back as two.
 */
#include "platform/core/commalist.h"

#include <QRandomGenerator>
#include <QTest>

class tst_CommaList : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void write_data();
    void write();
    void writeThenReadGivesTheList();
    void otherDelimiter();
};

void tst_CommaList::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << " \t\r\n" << QStringList{};
    QTest::newRow("ids") << "12,15,3" << QStringList{"12", "15", "3"};
    QTest::newRow("blanks around items") << "  12 ,\t15 " << QStringList{"12", "15"};
    QTest::newRow("blank separates") << "a b" << QStringList{"a", "b"};
    QTest::newRow("quoted blank") << "\"a b\",c" << QStringList{"a b", "c"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
    QTest::newRow("quoted comma") << "\"1,2\",3" << QStringList{"1,2", "3"};
    QTest::newRow("unclosed quote runs to the end") << "\"a,b" << QStringList{"a,b"};
    QTest::newRow("two commas give an empty item") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("leading comma") << ",a" << QStringList{"", "a"};
    QTest::newRow("comma ending the text") << "a," << QStringList{"a", ""};
    // The blank after the comma decides: "a," gives a second, empty item, while "a, " gives one
    // item only.
    QTest::newRow("comma then blank at the end") << "a, " << QStringList{"a"};
    QTest::newRow("only a comma") << "," << QStringList{"", ""};
    QTest::newRow("quote inside an item is plain") << "a\"b,c" << QStringList{"a\"b", "c"};
    // The closing quote ends the item by itself, so b starts a new one without a comma between
    // them.
    QTest::newRow("text after a closing quote") << "\"a\"b,c" << QStringList{"a", "b", "c"};
    QTest::newRow("two quotes") << "\"\"" << QStringList{""};
    // The literal is split because a hex escape takes in the hex digits after it: \x01b would be
    // the one character 0x1b.
    QTest::newRow("control character ends an item") << "a\x01"
                                                       "b"
                                                    << QStringList{"a", "b"};
    // The length 6 counts the zero character; without it fromUtf16 would stop there and the rest
    // would not be tested.
    QTest::newRow("zero character ends the text")
        << QString::fromUtf16(u"a,b\0,c", 6) << QStringList{"a", "b"};
    QTest::newRow("Chinese names") << "稳健,\"成长 一号\"" << QStringList{"稳健", "成长 一号"};
    QTest::newRow("title item of a column text")
        << "TITLE=FUND CODE" << QStringList{"TITLE=FUND", "CODE"};
}

void tst_CommaList::read()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(ReadDelimitedText(text), items);
}

void tst_CommaList::write_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("ids") << QStringList{"1", "2", "3"} << "1,2,3";
    // Needs its quotes, since empty text reads as a list of no items.
    QTest::newRow("one empty item") << QStringList{""} << "\"\"";
    QTest::newRow("empty items among others") << QStringList{"", "a", ""} << ",a,";
    QTest::newRow("blank") << QStringList{"a b"} << "\"a b\"";
    QTest::newRow("quote") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"";
    QTest::newRow("comma") << QStringList{"1,2", "3"} << "\"1,2\",3";
    QTest::newRow("control character") << QStringList{"a\tb"} << "\"a\tb\"";
    QTest::newRow("Chinese without blanks") << QStringList{"稳健", "成长"} << "稳健,成长";
}

void tst_CommaList::write()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QCOMPARE(WriteDelimitedText(items), text);
}

void tst_CommaList::writeThenReadGivesTheList()
{
    // Category names and id lists written by the store must read back as written; lists of
    // random items from an alphabet of the troublesome characters.
    const QString alphabet = QStringLiteral("ab\",  \t稳'");
    // The fixed seed gives the same lists in each run, so a failure can be repeated.
    QRandomGenerator rng(11);
    for (int round = 0; round < 2000; ++round) {
        QStringList items;
        const int count = 1 + int(rng.bounded(4));
        for (int i = 0; i < count; ++i) {
            QString item;
            // Lengths run from 0 to 4, so empty items can occur, alone and among others.
            const int len = int(rng.bounded(5));
            for (int k = 0; k < len; ++k)
                item += alphabet.at(int(rng.bounded(quint32(alphabet.size()))));
            items << item;
        }
        const QString text = WriteDelimitedText(items);
        QCOMPARE(ReadDelimitedText(text), items);
    }
}

void tst_CommaList::otherDelimiter()
{
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(ReadDelimitedText(u"a;b c;'x;y'", u';', u'\''), (QStringList{"a", "b", "c", "x;y"}));
    QCOMPARE(WriteDelimitedText({"x;y", "z"}, u';', u'\''), QStringLiteral("'x;y';z"));
}

QTEST_GUILESS_MAIN(tst_CommaList)
#include "tst_commalist.moc"
