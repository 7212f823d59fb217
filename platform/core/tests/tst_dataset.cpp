/*
 * Checks the data set that puts a cursor, sorting, filtering and display texts over a record set,
 * and the data source that points at it. The slots build small record sets in memory, open them
 * with setRecordset() and look at the results through the cursor (recNo, from 1) or by naming a
 * record directly. Sorting and filtering change which stored row a record number means, while a
 * sort keeps the current record. Signal spies count the notices sent, including those held back
 * between disableControls() and enableControls(). Each slot has its own data set, so none relies
 * on another.
 */
#include "platform/core/dataset.h"
#include "platform/core/xmlrecordset.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

// l_id, vc_zqdm, en_xnjz (9 decimals), d_hqrq, l_xgbz
TRecordsetPtr navList()
{
    auto def = [](const char *name, FieldType type, int scale = 0) {
        FieldDef f;
        f.name = QString::fromUtf8(name);
        f.type = type;
        f.scale = scale;
        return f;
    };
    TRecordsetBuilder b({def("l_id", FieldType::Integer), def("vc_zqdm", FieldType::String),
                         def("en_xnjz", FieldType::Decimal, 9), def("d_hqrq", FieldType::DateTime),
                         def("l_xgbz", FieldType::Integer)});
    const struct
    {
        int id;
        const char *code;
        const char *nav;
        int xgbz;
    } rows[] = {{1024, "600001", "1.234567891", 0},
                {1025, "ABC", "1234.500000000", 2},
                {1026, "abc", "0.998000000", 0},
                {1027, "600001", "-2.125000000", 1}};
    for (const auto &r : rows) {
        b.addRow();
        b.setInt(0, r.id);
        b.setText(1, QString::fromUtf8(r.code));
        // The parse result is used unchecked, so each nav text must be a valid decimal; nine
        // places match the scale of the column.
        b.setDecimal(2, *Decimal::parse(std::string_view(r.nav)));
        b.setDateTime(3, Variant(QDateTime(QDate(2026, 12, 21), QTime(9, 30))).toMSecs());
        b.setInt(4, r.xgbz);
    }
    return b.finish();
}

// One field of one kind holding one value (Null when the text is empty).
TRecordsetPtr oneCell(FieldType type, int scale, const QString &value)
{
    FieldDef f;
    f.name = QStringLiteral("f");
    f.type = type;
    f.scale = scale;
    f.precision = scale ? 18 : 0;
    TRecordsetBuilder b({f});
    b.addRow();
    // An empty value skips setValue() and leaves the new row's cell Null. A text the builder
    // refuses gives a null pointer, which plainTexts() checks before use.
    if (!value.isEmpty() && !b.setValue(0, Variant(value)))
        return nullptr;
    return b.finish();
}

// Counts calendar days and adds the time of day, asking no time zone, so a local time that a clock
// change skips still gets a number. 2024-03-10 02:30 is 19792 days and 9000000 ms, giving
// 1710037800000.
qint64 wallClock(const QDate &date, const QTime &time)
{
    return QDate(1970, 1, 1).daysTo(date) * 86400000LL + time.msecsSinceStartOfDay();
}

// Runs with the process in another time zone, the zone it had restored afterwards.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const QByteArray &zone) : m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // Saved before TZ is overwritten, with m_had beside it because qgetenv gives an empty
        // array both for an unset and for an empty variable.
        m_before = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library may keep the zone it read earlier until tzset() reads TZ again.
        tzset();
    }
    // Also runs when a failed check or a skip returns early from the test, so later slots do not
    // work in the foreign zone.
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_before;
};

} // namespace

class tst_DataSet : public QObject
{
    Q_OBJECT

private slots:
    void openCloseAndMoves();
    void valuesAndTexts();
    void plainTexts_data();
    void plainTexts();
    void datesInDaylightSavingGaps_data();
    void datesInDaylightSavingGaps();
    void locate_data();
    void locate();
    void locateFollowsSortAndFilter();
    void sortAndFilterKeepOrReset();
    void suspendedDisplayUpdates();
    void dataSource();
};

void tst_DataSet::openCloseAndMoves()
{
    TADODataSet ds;
    QVERIFY(!ds.active());
    QCOMPARE(ds.recNo(), 0);
    QVERIFY(ds.isEmpty() && ds.eof() && ds.bof());
    QVERIFY(ds.fieldValue(u"l_id").isNull());
    QCOMPARE(ds.fieldIndex(u"l_id"), -1);

    ds.setRecordset(navList());
    QVERIFY(ds.active());
    QCOMPARE(ds.recordCount(), 4);
    QCOMPARE(ds.recNo(), 1);
    QVERIFY(ds.bof());
    QVERIFY(!ds.eof());
    // The usual walk: first, then next until eof; the last record stays current.
    QList<qint64> walked;
    // eof() turns true only when next() is called on the last record, not on reaching it, so 1027
    // is still collected and recNo stays 4. The name is given in capitals to show that case does
    // not count.
    for (ds.first(); !ds.eof(); ds.next())
        walked << ds.fieldValue(u"L_ID").toInt();
    QCOMPARE(walked, (QList<qint64>{1024, 1025, 1026, 1027}));
    QCOMPARE(ds.recNo(), 4);
    QList<qint64> back;
    for (ds.last(); !ds.bof(); ds.prior())
        back << ds.fieldValue(u"l_id").toInt();
    QCOMPARE(back, (QList<qint64>{1027, 1026, 1025, 1024}));
    // Numbers out of range go to the nearest record: 99 to 4 and -3 to 1.
    ds.setRecNo(99);
    QCOMPARE(ds.recNo(), 4);
    ds.setRecNo(-3);
    QCOMPARE(ds.recNo(), 1);
    ds.close();
    QVERIFY(!ds.active());
    QCOMPARE(ds.recordCount(), 0);
}

void tst_DataSet::valuesAndTexts()
{
    TADODataSet ds;
    ds.setRecordset(navList());
    const int nav = ds.fieldIndex(u"en_xnjz");
    QVERIFY(ds.isNumericField(nav));
    QVERIFY(!ds.isNumericField(ds.fieldIndex(u"vc_zqdm")));
    // Decimals read as floating point by default, exactly when asked.
    QCOMPARE(ds.fieldValue(nav).type(), Variant::Double);
    QCOMPARE(ds.fieldValue(nav).toDouble(), 1.234567891);
    // The switch acts on the open data set at once. The exact value is the digits without the
    // point and the scale: 1234567891 with 9 places is 1.234567891.
    ds.setEnableBCD(true);
    QCOMPARE(ds.fieldValue(nav), Variant(Decimal{1234567891, 9}));
    QCOMPARE(ds.plainText(nav, 2), QStringLiteral("1234.5"));
    ds.setEnableBCD(false);
    QCOMPARE(ds.fieldValueAt(nav, 4).toDouble(), -2.125);
    QCOMPARE(ds.recNo(), 1); // reading other records does not move

    QCOMPARE(ds.displayText(nav, 2), QStringLiteral("1234.5"));
    // The format asks for at least two and at most four decimals: 1234.5 becomes 1,234.50,
    // 1.234567891 is rounded to 1.2346 and -2.125 stays as it is. plainText() takes no notice of
    // it.
    ds.setDisplayFormat(QStringLiteral("EN_XNJZ"), QStringLiteral(",##0.00##"));
    QCOMPARE(ds.displayFormat(nav), QStringLiteral(",##0.00##"));
    QCOMPARE(ds.displayText(nav, 2), QStringLiteral("1,234.50"));
    QCOMPARE(ds.plainText(nav, 2), QStringLiteral("1234.5"));
    QCOMPARE(ds.displayText(nav, 1), QStringLiteral("1.2346"));
    QCOMPARE(ds.displayText(nav, 4), QStringLiteral("-2.125"));
    const int date = ds.fieldIndex(u"d_hqrq");
    QCOMPARE(ds.displayText(date, 1), QStringLiteral("2026-12-21 09:30:00"));
    ds.setDisplayFormat(QStringLiteral("d_hqrq"), QStringLiteral("yyyy-mm-dd hh:nn"));
    QCOMPARE(ds.displayText(date, 1), QStringLiteral("2026-12-21 09:30"));
    QCOMPARE(ds.displayText(ds.fieldIndex(u"l_id"), 3), QStringLiteral("1026"));
    QCOMPARE(ds.displayText(nav, 5), QString());
}

void tst_DataSet::plainTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("exactDecimals");
    QTest::addColumn<QString>("plain");
    const int decimal = int(FieldType::Decimal);
    const int real = int(FieldType::Double);
    // Numbers as digits, never with an exponent: a share balance of 100000 is not "1e+05".
    QTest::newRow("round decimal") << decimal << 4 << "100000.0000" << false << "100000";
    QTest::newRow("small decimal") << decimal << 4 << "0.0001" << false << "0.0001";
    QTest::newRow("negative decimal") << decimal << 4 << "-2.1250" << false << "-2.125";
    QTest::newRow("exact decimal") << decimal << 4 << "1234.5000" << true << "1234.5";
    QTest::newRow("exact zero") << decimal << 4 << "0.0000" << true << "0";
    // Nineteen digits are more than a double can keep, so this passes only if the value does not
    // go through one.
    QTest::newRow("exact, beyond a double")
        << decimal << 2 << "12345678901234567.89" << true << "12345678901234567.89";
    QTest::newRow("large double") << real << 0 << "1e20" << false << "100000000000000000000";
    QTest::newRow("shortest double")
        << real << 0 << "0.30000000000000004" << false << "0.30000000000000004";
    // As a double this would round to -9223372036854775808, so big integers need their own path to
    // text.
    QTest::newRow("i8") << int(FieldType::BigInt) << 0 << "-9223372036854775807" << false
                        << "-9223372036854775807";
    QTest::newRow("date at midnight")
        << int(FieldType::DateTime) << 0 << "2024-03-10" << false << "2024-03-10";
    QTest::newRow("date and time")
        << int(FieldType::DateTime) << 0 << "1999-12-31T23:59:59" << false << "1999-12-31 23:59:59";
    QTest::newRow("null") << decimal << 4 << "" << false << "";
}

void tst_DataSet::plainTexts()
{
    QFETCH(int, type);
    QFETCH(int, scale);
    QFETCH(QString, stored);
    QFETCH(bool, exactDecimals);
    QFETCH(QString, plain);
    TADODataSet ds;
    const TRecordsetPtr rs = oneCell(FieldType(type), scale, stored);
    QVERIFY(rs);
    ds.setRecordset(rs);
    ds.setEnableBCD(exactDecimals);
    QCOMPARE(ds.plainText(0, 1), plain);
    // No format is set, so the display text falls back to the plain one.
    QCOMPARE(ds.displayText(0, 1), plain);
}

void tst_DataSet::datesInDaylightSavingGaps_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("stored"); // read as its date and time parts only
    QTest::addColumn<QString>("plain");
    // Given in UTC, where this time exists; a local date-time inside the gap could be invalid
    // before the test reads its parts.
    QTest::newRow("New York, spring forward")
        << QByteArray("America/New_York") << QDateTime(QDate(2024, 3, 10), QTime(2, 30), Qt::UTC)
        << "2024-03-10 02:30:00";
    QTest::newRow("Shanghai, the summer time of 1986")
        << QByteArray("Asia/Shanghai") << QDateTime(QDate(1986, 5, 4), QTime(2, 15, 5), Qt::UTC)
        << "1986-05-04 02:15:05";
}

void tst_DataSet::datesInDaylightSavingGaps()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, stored);
    QFETCH(QString, plain);
    // Must come before the check below, which builds a local date-time to see whether the zone
    // really skips this time.
    const TimeZoneScope inZone(zone);
    if (QDateTime(stored.date(), stored.time()).isValid())
        QSKIP("the system's zone data has no gap at this time");
    FieldDef f;
    f.name = QStringLiteral("d_qrsj");
    f.type = FieldType::DateTime;
    TRecordsetBuilder b({f});
    b.addRow();
    b.setDateTime(0, wallClock(stored.date(), stored.time()));
    TADODataSet ds;
    ds.setRecordset(b.finish());
    QCOMPARE(ds.displayText(0, 1), plain);
    QCOMPARE(ds.fieldValue(0).toString(), plain);
    QCOMPARE(ds.fieldValue(0).toDate(), stored.date());
    // The date-time the date pickers and the export read keeps the parts as stored.
    const QDateTime read = ds.fieldValue(0).toDateTime();
    // The check at the start found a local date-time of these parts invalid, so this one has to
    // carry them in some other way.
    QVERIFY(read.isValid());
    QCOMPARE(read.date(), stored.date());
    QCOMPARE(read.time(), stored.time());
    ds.setDisplayFormat(QStringLiteral("d_qrsj"), QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    QCOMPARE(ds.displayText(0, 1), plain);
}

void tst_DataSet::locate_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<Variant>("key");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<int>("expectedRecNo"); // 0: not found, the cursor stays on record 2
    QTest::newRow("integer key") << "l_id" << Variant(1026) << true << 3;
    QTest::newRow("key as text") << "L_ID" << Variant(QStringLiteral("1027")) << true << 4;
    QTest::newRow("key as double") << "l_id" << Variant(1024.0) << true << 1;
    // Must not be cut to 1024, which would find record 1.
    QTest::newRow("fraction finds nothing") << "l_id" << Variant(1024.5) << true << 0;
    QTest::newRow("one-element array") << "l_id" << Variant::array({Variant(1025)}) << true << 2;
    QTest::newRow("absent") << "l_id" << Variant(1) << true << 0;
    // ABC in record 2 comes before abc in record 3; the exact search below skips it.
    QTest::newRow("text ignoring case, first in order")
        << "vc_zqdm" << Variant(QStringLiteral("abc")) << true << 2;
    QTest::newRow("text exact") << "vc_zqdm" << Variant(QStringLiteral("abc")) << false << 3;
    QTest::newRow("two fields") << "vc_zqdm;l_xgbz"
                                << Variant::array({Variant(QStringLiteral("600001")), Variant(1)})
                                << true << 4;
    QTest::newRow("two fields, comma")
        << "vc_zqdm, l_xgbz" << Variant::array({Variant(QStringLiteral("600001")), Variant(3)})
        << true << 0;
    QTest::newRow("decimal as double") << "en_xnjz" << Variant(0.998) << true << 3;
    QTest::newRow("unknown field") << "nosuch" << Variant(1) << true << 0;
}

void tst_DataSet::locate()
{
    QFETCH(QString, fields);
    QFETCH(Variant, key);
    QFETCH(bool, caseInsensitive);
    QFETCH(int, expectedRecNo);
    TADODataSet ds;
    ds.setRecordset(navList());
    // Starting on record 2 shows both that a failed search leaves the cursor alone and that a
    // search finds records before it, such as 1024 in record 1.
    ds.setRecNo(2);
    QCOMPARE(ds.locate(fields, key, caseInsensitive), expectedRecNo > 0);
    QCOMPARE(ds.recNo(), expectedRecNo > 0 ? expectedRecNo : 2);
}

void tst_DataSet::locateFollowsSortAndFilter()
{
    TADODataSet ds;
    ds.setRecordset(navList());
    QVERIFY(ds.setSort(QStringLiteral("l_id DESC")));
    QVERIFY(ds.locate(QStringLiteral("vc_zqdm"), Variant(QStringLiteral("600001"))));
    QCOMPARE(ds.fieldValue(u"l_id"), Variant(1027)); // the first such record in this order
    // Leaves 1026 and 1024 in the descending order, so 1027 can no longer be found and 1024 is
    // record 2.
    QVERIFY(ds.setFilter(QStringLiteral("l_xgbz=0")));
    QVERIFY(!ds.locate(QStringLiteral("l_id"), Variant(1027)));
    QVERIFY(ds.locate(QStringLiteral("l_id"), Variant(1024)));
    QCOMPARE(ds.recNo(), 2);
}

void tst_DataSet::sortAndFilterKeepOrReset()
{
    TADODataSet ds;
    ds.setRecordset(navList());
    ds.setRecNo(3); // 1026
    QVERIFY(ds.setSort(QStringLiteral("vc_zqdm DESC, l_id")));
    QCOMPARE(ds.sort(), QStringLiteral("vc_zqdm DESC, l_id"));
    // The sort follows the record, not the position: 1026 is still current wherever it now stands.
    QCOMPARE(ds.fieldValue(u"l_id"), Variant(1026));
    const quint64 version = ds.version();
    // A sort by an unknown field is refused whole: the order, its text and the version stay as
    // they were.
    QVERIFY(!ds.setSort(QStringLiteral("nosuch")));
    QCOMPARE(ds.version(), version);
    QCOMPARE(ds.sort(), QStringLiteral("vc_zqdm DESC, l_id"));
    QVERIFY(ds.setFilter(QStringLiteral("l_xgbz>0")));
    QCOMPARE(ds.recordCount(), 2);
    // The filter hides 1026, which was current, and the cursor is then on the first of the two
    // records left.
    QCOMPARE(ds.recNo(), 1);
    QVERIFY(ds.version() != version);
    QVERIFY(!ds.setFilter(QStringLiteral("l_xgbz>")));
    QCOMPARE(ds.recordCount(), 2);
}

void tst_DataSet::suspendedDisplayUpdates()
{
    TADODataSet ds;
    QSignalSpy reset(&ds, &TADODataSet::dataReset);
    QSignalSpy current(&ds, &TADODataSet::currentChanged);
    QSignalSpy order(&ds, &TADODataSet::orderChanged);
    ds.setRecordset(navList());
    QCOMPARE(reset.count(), 1);
    ds.next();
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.last().at(0).toInt(), 2);

    // Moves only: one currentChanged at the end.
    ds.disableControls();
    ds.disableControls();
    ds.next();
    ds.last();
    ds.enableControls();
    // The disables are counted: after two of them the first enableControls() still sends nothing.
    QCOMPARE(current.count(), 1);
    ds.enableControls();
    QCOMPARE(current.count(), 2);
    QCOMPARE(current.last().at(0).toInt(), 4);
    QCOMPARE(reset.count(), 1);

    // A sort among the moves: one orderChanged, no dataReset and no currentChanged.
    ds.disableControls();
    ds.first();
    ds.setSort(QStringLiteral("l_id DESC"));
    ds.next();
    QVERIFY(ds.controlsDisabled());
    ds.enableControls();
    QCOMPARE(order.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(current.count(), 2);
    QVERIFY(!ds.controlsDisabled());
    ds.enableControls(); // unbalanced: ignored
    QCOMPARE(order.count(), 1);

    // A sort and a filter together: the filter's dataReset alone.
    ds.disableControls();
    ds.setSort(QStringLiteral("l_id"));
    // All four ids pass this filter, yet it still counts as a reset and swallows the notice of the
    // sort.
    ds.setFilter(QStringLiteral("l_id > 1"));
    ds.enableControls();
    QCOMPARE(reset.count(), 2);
    QCOMPARE(order.count(), 1);

    // A sort with display updates on: at once, the same sort again changes nothing.
    ds.setSort(QStringLiteral("l_id DESC"));
    QCOMPARE(order.count(), 2);
    ds.setSort(QStringLiteral("l_id DESC"));
    QCOMPARE(order.count(), 2);
    QCOMPARE(reset.count(), 2);
}

void tst_DataSet::dataSource()
{
    TDataSource source;
    QSignalSpy spy(&source, &TDataSource::dataSetChanged);
    {
        // The inner block destroys the data set while the source lives on, which must then drop
        // its pointer. Setting the same data set twice sends one notice.
        TADODataSet ds;
        source.setDataSet(&ds);
        source.setDataSet(&ds);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(source.dataSet(), &ds);
    }
    QCOMPARE(source.dataSet(), nullptr); // the data set went away
}

QTEST_GUILESS_MAIN(tst_DataSet)
#include "tst_dataset.moc"
