// Record-set documents built to cost the reader: a million attributes on one schema element, a
// tiny first row before a long text that would size the columns for millions of rows, rows that
// name a hundred thousand fields in reverse order.

#include "platform/core/xmlrecordset.h"
#include "platform/testing/testresult.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

namespace {

const QByteArray kHead
    = "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\""
      " xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\""
      " xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
      "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\">";

QByteArray manyAttributes(int count, bool repeatLast)
{
    QByteArray xml = kHead + "<s:AttributeType name=\"a\"";
    xml.reserve(qsizetype(count) * 16 + 200);
    for (int i = 0; i < count; ++i)
        xml += " x" + QByteArray::number(i) + "=\"1\"";
    if (repeatLast)
        xml += " x" + QByteArray::number(count - 1) + "=\"2\"";
    xml += "><s:datatype dt:type=\"int\"/></s:AttributeType></s:ElementType></s:Schema>"
           "<rs:data><z:row a=\"1\"/></rs:data></xml>";
    return xml;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

} // namespace

class tst_HostileDocuments : public QObject
{
    Q_OBJECT

private slots:
    void millionAttributesOnASchemaElement();
    void tinyFirstRowBeforeALongText();
    void rowsInReverseFieldOrder();
    void chaptersNestedDeep();
};

// Repeats are found by the attributes' number, not its square: a million of them, the last one
// repeated, are refused at once (checked pairwise, the test would outlast its time limit).
void tst_HostileDocuments::millionAttributesOnASchemaElement()
{
    constexpr int count = 1000000;
    const Result<TRecordsetPtr> twice = XmlToRecordSetUtf8(manyAttributes(count, true));
    QVERIFY(!twice);
    QVERIFY2(twice.error().contains(QStringLiteral("given twice")), qPrintable(twice.error()));
    const Result<TRecordsetPtr> rs = XmlToRecordSetUtf8(manyAttributes(count, false));
    QVERIFY_RESULT(rs);
    QCOMPARE(rs.value()->recordCount(), 1);
}

// Four thousand fields, an empty first row, then 40 MB of comment: sized from the first row's
// share of the text the columns would ask for some 80 GB. Read in a child process whose address
// space is limited to 3 GB, the document loads.
void tst_HostileDocuments::tinyFirstRowBeforeALongText()
{
    constexpr int fields = 4000;
    if (qEnvironmentVariableIsSet("TAVREL_HOSTILE_CHILD")) {
        QByteArray xml = kHead;
        for (int i = 0; i < fields; ++i) {
            xml += "<s:AttributeType name=\"f" + QByteArray::number(i)
                   + "\"><s:datatype dt:type=\"int\"/></s:AttributeType>";
        }
        xml += "</s:ElementType></s:Schema><rs:data><z:row/><!--";
        xml += QByteArray(40 * 1024 * 1024, 'x');
        xml += "--><z:row f0=\"7\"/></rs:data></xml>";
        const rlimit limit{3ull << 30, 3ull << 30};
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);
        const Result<TRecordsetPtr> rs = XmlToRecordSetUtf8(xml);
        QVERIFY_RESULT(rs);
        QCOMPARE(rs.value()->recordCount(), 2);
        return;
    }
    if (kSanitized)
        QSKIP("the sanitizer's shadow memory does not fit an address-space limit");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVREL_HOSTILE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("tinyFirstRowBeforeALongText")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(300000));
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
}

// Rows name their fields in schema order as a rule, so each attribute is first looked for a
// few fields on from the last one; rows in another order must still cost no more than their
// attributes. A hundred thousand fields named last to first in forty rows, quoted both ways,
// load at once (looked for from the next field up to the end, they would take many minutes).
void tst_HostileDocuments::rowsInReverseFieldOrder()
{
    constexpr int fields = 100000;
    constexpr int rows = 40;
    QByteArray xml = kHead;
    for (int i = 0; i < fields; ++i) {
        xml += "<s:AttributeType name=\"f" + QByteArray::number(i)
               + "\"><s:datatype dt:type=\"int\"/></s:AttributeType>";
    }
    xml += "</s:ElementType></s:Schema><rs:data>";
    for (int r = 0; r < rows; ++r) {
        const char quote = r % 2 ? '\'' : '"';
        xml += "<z:row";
        for (int i = fields - 1; i >= 0; --i)
            xml += " f" + QByteArray::number(i) + '=' + quote + QByteArray::number(r) + quote;
        xml += "/>";
    }
    xml += "</rs:data></xml>";
    const Result<TRecordsetPtr> read = XmlToRecordSetUtf8(xml);
    QVERIFY_RESULT(read);
    const TRecordsetPtr &rs = read.value();
    QCOMPARE(rs->recordCount(), rows);
    QCOMPARE(rs->valueAt(0, rows - 1), Variant(rows - 1));
    QCOMPARE(rs->valueAt(fields - 1, 1), Variant(1));
}

// Chapters nested ten thousand deep, each declared inside the last, and rows nested as deep:
// refused with the reason at a depth far from the stack's limits, not read by recursion until
// the stack runs out.
void tst_HostileDocuments::chaptersNestedDeep()
{
    const auto nested = [](int depth) {
        QByteArray xml = kHead + "<s:AttributeType name=\"a\"/>";
        for (int i = 0; i < depth; ++i)
            xml += "<s:ElementType name=\"c" + QByteArray::number(i)
                   + "\"><s:AttributeType name=\"a\"/>";
        for (int i = depth - 1; i >= 0; --i)
            xml += "</s:ElementType>";
        xml += "</s:ElementType></s:Schema><rs:data><z:row a=\"x\">";
        for (int i = 0; i < depth; ++i)
            xml += "<c" + QByteArray::number(i) + " a=\"y\">";
        for (int i = depth - 1; i >= 0; --i)
            xml += "</c" + QByteArray::number(i) + ">";
        return xml + "</z:row></rs:data></xml>";
    };
    const Result<TRecordsetPtr> deep = XmlToRecordSetUtf8(nested(10000));
    QVERIFY(!deep);
    QVERIFY2(deep.error().contains(QStringLiteral("nested more than 16 deep")),
             qPrintable(deep.error()));
    // As deep as allowed, every level is reached from the one above.
    const Result<TRecordsetPtr> allowed = XmlToRecordSetUtf8(nested(16));
    QVERIFY_RESULT(allowed);
    TRecordsetPtr level = allowed.value();
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(level->recordCount(), 1);
        QCOMPARE(level->value(0).toString(), i == 0 ? QStringLiteral("x") : QStringLiteral("y"));
        QCOMPARE(level->chapterCount(), 1);
        level = level->chapter(0);
        QVERIFY(level);
    }
    QCOMPARE(level->recordCount(), 1);
    QCOMPARE(level->chapterCount(), 0);
}

QTEST_GUILESS_MAIN(tst_HostileDocuments)
#include "tst_hostiledocuments.moc"
