// Record sets as the peers' own component saves them: the type spellings it writes, pending
// changes in the data section, the limits of its number types, long fields, shaped record sets.

#include "platform/core/xmlrecordset.h"

#include <QFile>
#include <QTest>

namespace {

QString fixture(const char *name)
{
    QFile f(QFINDTESTDATA(QStringLiteral("data/ado/") + QString::fromUtf8(name)));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QString::fromUtf8(f.readAll());
}

TRecordsetPtr load(const char *name)
{
    TRecordsetPtr rs;
    QString error;
    if (!XmlToRecordSet(fixture(name), rs, error))
        qWarning("%s: %s", name, qUtf8Printable(error));
    return rs;
}

} // namespace

class tst_AdoFiles : public QObject
{
    Q_OBJECT

private slots:
    void typeSpellings_data();
    void typeSpellings();
    void pendingChanges();
    void limitsOfTheNumberTypes();
    void refusedWithTheReason_data();
    void refusedWithTheReason();
};

void tst_AdoFiles::typeSpellings_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<Variant>("value");
    QTest::newRow("float") << "c_float" << FieldType::Double << Variant(1.5);
    QTest::newRow("r4") << "c_r4" << FieldType::Double << Variant(-0.25);
    QTest::newRow("i1") << "c_i1" << FieldType::Integer << Variant(-128);
    QTest::newRow("i2") << "c_i2" << FieldType::Integer << Variant(-32768);
    QTest::newRow("i4") << "c_i4" << FieldType::Integer << Variant(qint64(-2147483648LL));
    QTest::newRow("ui1") << "c_ui1" << FieldType::Integer << Variant(255);
    QTest::newRow("ui2") << "c_ui2" << FieldType::Integer << Variant(65535);
    QTest::newRow("ui4") << "c_ui4" << FieldType::BigInt << Variant(qint64(4294967295LL));
    QTest::newRow("ui8") << "c_ui8" << FieldType::BigInt
                         << Variant(std::numeric_limits<qint64>::max());
    QTest::newRow("date") << "c_date" << FieldType::DateTime << Variant(QDate(2026, 12, 21));
    QTest::newRow("time") << "c_time" << FieldType::DateTime
                          << Variant(QDateTime(QDate(1899, 12, 30), QTime(17, 30)));
    QTest::newRow("uuid") << "c_uuid" << FieldType::String
                          << Variant(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
}

void tst_AdoFiles::typeSpellings()
{
    QFETCH(QString, field);
    QFETCH(FieldType, type);
    QFETCH(Variant, value);
    TRecordsetPtr rs = load("types.xml");
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 2);
    const int column = rs->fieldIndex(field);
    QVERIFY(column >= 0);
    QCOMPARE(rs->fieldDef(column).type, type);
    rs->moveFirst();
    QCOMPARE(rs->value(column), value);
    // Written back and read again, the value stays.
    TRecordsetPtr again;
    QString error;
    QVERIFY2(XmlToRecordSet(RecordSetToXml(*rs), again, error), qPrintable(error));
    again->moveFirst();
    QCOMPARE(again->value(column), value);
}

void tst_AdoFiles::pendingChanges()
{
    // Rows as they stand: the row read, the one inserted, the one updated (its current values,
    // the rest from its original); the deleted row is none.
    TRecordsetPtr rs = load("pending.xml");
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 3);
    QStringList rows;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rows << QStringLiteral("%1 %2 %3")
                    .arg(rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toString());
    }
    QCOMPARE(rows, (QStringList{"1 kept 10.0000", "2 added 20.5000", "3 after 30.0000"}));
}

void tst_AdoFiles::limitsOfTheNumberTypes()
{
    TRecordsetPtr rs = load("limits.xml");
    QVERIFY(rs);
    QCOMPARE(rs->fieldDef(0).type, FieldType::String); // maxLength 4294967295: a long text
    QCOMPARE(rs->fieldDef(0).maxLength, 0);
    rs->moveFirst();
    QCOMPARE(rs->value(QStringLiteral("memo")).toString(), QStringLiteral("long text"));
    QCOMPARE(rs->value(QStringLiteral("cash")).toDecimal().toString(),
             QStringLiteral("-922337203685477.5808"));
    QCOMPARE(rs->value(QStringLiteral("whole")).toDecimal().toString(),
             QStringLiteral("-9223372036854775808"));
    rs->moveNext();
    QCOMPARE(rs->value(QStringLiteral("cash")).toDecimal().toString(),
             QStringLiteral("922337203685477.5807"));
    QCOMPARE(rs->value(QStringLiteral("whole")).toDecimal().toString(),
             QStringLiteral("9223372036854775807"));

    // rs:nullable="true" on the field wins over rs:maybenull="false" on its datatype, and
    // stays so when written back.
    const int loose = rs->fieldIndex(QStringLiteral("loose"));
    QVERIFY(rs->fieldDef(loose).nullable);
    TRecordsetPtr again;
    QString error;
    QVERIFY2(XmlToRecordSet(RecordSetToXml(*rs), again, error), qPrintable(error));
    QVERIFY(again->fieldDef(loose).nullable);
    again->moveFirst();
    QVERIFY(again->value(loose).isNull());
    QCOMPARE(again->value(QStringLiteral("cash")).toDecimal().toString(),
             QStringLiteral("-922337203685477.5808"));
}

void tst_AdoFiles::refusedWithTheReason_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("number beyond 19 digits") << "toolarge.xml"
                                             << "too large";
    QTest::newRow("ui8 beyond 64-bit signed") << "ui8toolarge.xml"
                                              << "too large";
    QTest::newRow("shaped, its chapter empty") << "shaped.xml"
                                               << "hierarchical (shaped)";
}

void tst_AdoFiles::refusedWithTheReason()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    TRecordsetPtr rs;
    QString error;
    QVERIFY(!XmlToRecordSet(fixture(file.toUtf8().constData()), rs, error));
    QVERIFY(!rs);
    QVERIFY2(error.contains(reason), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_AdoFiles)
#include "tst_adofiles.moc"
