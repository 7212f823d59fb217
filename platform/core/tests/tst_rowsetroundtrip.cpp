// Whatever the record-set writer writes, the reader reads back equal (texts with the
// characters XML cannot hold as U+FFFD), and pugixml reads the same texts; what no reader could
// take back the writer refuses.

#include "platform/core/xmlescape.h"
#include "platform/core/xmlrecordset.h"
#include "platform/testing/testresult.h"

#include <QRandomGenerator>
#include <QTest>

#include <pugixml.hpp>

#include <cmath>
#include <limits>

namespace {

// Builds random record sets, sends them through the XML writer and the reader, and compares what
// comes back with values noted down while building. The generator fills a record set and a
// parallel table of expected values from one random stream, and flags a set holding a date outside
// the supported years. The main test expects a refusal for flagged sets; the others are checked
// through the project's reader and, for attribute presence and text, through pugixml. Two smaller
// tests feed the reader altered XML and the writer raw bytes.
FieldDef field(const QString &name, FieldType type, int scale = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.scale = scale;
    return f;
}

constexpr qint64 kMSecsPerDay = 86400000;
// 0000-01-01T00:00 and 9999-12-31T23:59:59.999 as wall-clock msecs since 1970.
constexpr qint64 kFirstMSecs = -719528 * kMSecsPerDay;
// Day 2932897 is 10000-01-01, so one millisecond less is the last instant of year 9999. Both
// limits are inclusive; the date check in randomRecordSet() relies on that.
constexpr qint64 kLastMSecs = 2932897 * kMSecsPerDay - 1;

/** A text of characters that steer the writer: controls, markup, surrogates (paired and
    alone), U+FFFE/U+FFFF, Chinese. */
QString randomText(QRandomGenerator &rng)
{
    // A valid surrogate pair arises when 0xD800 or 0xDBFF happens to be drawn right before 0xDC00;
    // in other orders the halves stay alone.
    static const char16_t pool[]
        = {0x01,   0x08,   0x09,   0x0A,   0x0B,   0x0D, 0x1F,   u'&',   u'<',
           u'>',   u'"',   u'\'',  u' ',   u'a',   u'Z', 0x57FA, 0x91D1, 0xD800,
           0xDBFF, 0xDC00, 0xFFFE, 0xFFFF, 0xFFFD, 0x7F, 0x85,   0x2028};
    QString s;
    // The bound is exclusive, so lengths run from 0 to 11 and the empty text is among them.
    const int n = int(rng.bounded(12));
    for (int i = 0; i < n; ++i)
        s += QChar(pool[rng.bounded(int(std::size(pool)))]);
    return s;
}

// Picks field names that cannot serve as attribute names as they stand, or that collide, so the
// writer has to find others while the schema still carries the original. Column 0 can be named
// "c1" and column 1 "a", next to another "a". The random text may also be empty.
QString randomName(QRandomGenerator &rng, int column)
{
    switch (rng.bounded(6)) {
    case 0:
        return QStringLiteral("净值 %1").arg(column); // a blank: no XML name
    case 1:
        return QStringLiteral("a"); // repeats
    case 2:
        return QStringLiteral("c%1").arg(column + 1); // what a made-up name could be
    case 3:
        return QStringLiteral("xmlns:x"); // would declare a namespace
    case 4:
        return randomText(rng);
    default:
        return QStringLiteral("f%1").arg(column);
    }
}

// One generated case. rows runs parallel to rs by row and column. A null Variant there means the
// field was never set; an unassigned one marks a binary field, whose bytes are compared with rs
// itself.
struct Built
{
    TRecordsetPtr rs;
    QList<QList<Variant>> rows; // the values as read back: texts through xmlCharsOnly
    bool outOfRange = false;    // a date no reader takes
};

// Sets each value in the builder and appends its expected counterpart in the same step, so every
// branch must append exactly once or the later columns of that row shift. Gives 1 to 8 columns and
// 0 to 5 rows, so a record set without rows is covered too.
Built randomRecordSet(QRandomGenerator &rng)
{
    static const FieldType types[]
        = {FieldType::Integer, FieldType::BigInt, FieldType::Boolean,  FieldType::Double,
           FieldType::Decimal, FieldType::String, FieldType::DateTime, FieldType::LongBinary};
    std::vector<FieldDef> fields;
    const int columns = 1 + int(rng.bounded(8));
    for (int c = 0; c < columns; ++c) {
        const FieldType t = types[rng.bounded(int(std::size(types)))];
        fields.push_back(
            field(randomName(rng, c), t, t == FieldType::Decimal ? int(rng.bounded(29)) : 0));
    }
    Built out;
    TRecordsetBuilder b(fields);
    const int rows = int(rng.bounded(6));
    for (int r = 0; r < rows; ++r) {
        b.addRow();
        QList<Variant> expected;
        for (int c = 0; c < columns; ++c) {
            const FieldDef &f = fields[size_t(c)];
            // About one value in five is left unset after addRow(), and the test expects such a
            // field to read back as null.
            if (rng.bounded(5) == 0) {
                expected.append(Variant::null());
                continue;
            }
            switch (f.type) {
            case FieldType::Integer: {
                const qint64 v = rng.bounded(2) ? std::numeric_limits<qint32>::min()
                                                : qint64(qint32(rng.generate()));
                b.setInt(c, v);
                expected.append(Variant(v));
                break;
            }
            case FieldType::BigInt: {
                // With the top bit forced on, these values start at 9223372036854775808, which
                // qint64 cannot hold, so they go in as an unsigned Variant through setValue().
                if (rng.bounded(3) == 0) {
                    // A ui8 beyond the signed range.
                    const Variant v = Variant::fromUnsigned(rng.generate64() | (1ULL << 63));
                    b.setValue(c, v);
                    expected.append(v);
                    break;
                }
                const qint64 v = rng.bounded(2) ? std::numeric_limits<qint64>::min()
                                                : qint64(rng.generate64());
                b.setInt(c, v);
                expected.append(Variant(v));
                break;
            }
            case FieldType::Boolean: {
                const bool v = rng.bounded(2);
                b.setBool(c, v);
                expected.append(Variant(v));
                break;
            }
            case FieldType::Double: {
                // Negative zero and NaN are the values plain == cannot judge; same() handles them.
                static const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                                  std::numeric_limits<double>::infinity(),
                                                  -std::numeric_limits<double>::infinity(),
                                                  -0.0,
                                                  std::numeric_limits<double>::denorm_min(),
                                                  std::numeric_limits<double>::max(),
                                                  0.1};
                double v;
                if (rng.bounded(2)) {
                    v = specials[rng.bounded(int(std::size(specials)))];
                } else {
                    // Copying 64 random bits into the double reaches any exponent, including
                    // denormals and further NaN patterns, which a random number from a range would
                    // hardly hit.
                    const quint64 bits = rng.generate64();
                    std::memcpy(&v, &bits, sizeof v);
                }
                b.setDouble(c, v);
                expected.append(Variant(v));
                break;
            }
            case FieldType::Decimal: {
                // 64-bit units, the limits of 96 bits, or anything between.
                Decimal::Units units = qint64(rng.generate64());
                switch (rng.bounded(4)) {
                case 0:
                    units = std::numeric_limits<qint64>::min() + 1;
                    break;
                case 1:
                    units = rng.bounded(2) ? Decimal::maxUnits() : -Decimal::maxUnits();
                    break;
                case 2:
                    // A signed 64-bit value shifted up by 32 bits, plus 32 fresh low bits: 1 and 5
                    // give 4294967301. The result lies between -2^95 and 2^95 - 1, so it stays
                    // within 96 bits.
                    units = Decimal::Units(qint64(rng.generate64())) * (Decimal::Units(1) << 32)
                            + rng.generate();
                    break;
                default:
                    break;
                }
                // The value takes the scale of its field, 0 to 28, so units and scale can be
                // expected back unchanged.
                b.setDecimal(c, Decimal{units, f.scale});
                expected.append(Variant(Decimal{units, f.scale}));
                break;
            }
            case FieldType::String: {
                const QString v = randomText(rng);
                b.setText(c, v);
                expected.append(Variant(xmlCharsOnly(v)));
                break;
            }
            case FieldType::DateTime: {
                // Both limits, one millisecond beyond each, and the two sides of 1970: -1 is
                // 1969-12-31T23:59:59.999, which catches rounding towards zero.
                static const qint64 ends[]
                    = {kFirstMSecs, kLastMSecs, kFirstMSecs - 1, kLastMSecs + 1, 0, -1};
                const qint64 v = ends[rng.bounded(int(std::size(ends)))];
                b.setDateTime(c, v);
                // Stays set once any date is out of range: a single such value must make the
                // writer refuse the whole record set.
                out.outOfRange = out.outOfRange || v < kFirstMSecs || v > kLastMSecs;
                expected.append(Variant::fromMSecs(v));
                break;
            }
            case FieldType::LongBinary: {
                // Lengths run from 0 to 19. An empty array is still a set value, so its attribute
                // must be present.
                QByteArray v(int(rng.bounded(20)), Qt::Uninitialized);
                for (char &ch : v)
                    ch = char(rng.bounded(256));
                b.setBinary(c, v);
                // Unassigned rather than null: the comparison loop still requires the attribute,
                // then leaves the value to the byte pass.
                expected.append(Variant());
                break;
            }
            }
        }
        out.rows.append(expected);
    }
    out.rs = b.finish();
    return out;
}

// Equality as strict as a round trip needs. NaN matches NaN although == denies it, and 0.0 differs
// from -0.0 although == accepts it. Types must agree, so an integer 1 does not pass for a double
// 1.
bool same(const Variant &a, const Variant &b)
{
    if (a.type() == Variant::Double && b.type() == Variant::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    return a.type() == b.type() && a == b;
}

/** Field name -> attribute name the rows use, from the schema, read with pugixml. */
QHash<int, QString> attributeNames(const pugi::xml_node &root)
{
    // Keys are the zero-based positions of the s:AttributeType elements, which the caller uses as
    // field indexes. Positions are needed because field names can repeat.
    QHash<int, QString> names;
    int i = 0;
    for (pugi::xml_node t :
         root.child("s:Schema").child("s:ElementType").children("s:AttributeType"))
        names.insert(i++, QString::fromUtf8(t.attribute("name").value()));
    return names;
}

} // namespace

class tst_RowsetRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void randomRecordSetsReadBackEqual();
    void storedBytesThatAreNoUtf8();
    void readerRefusesNoncharacters();
};

// What the writer turns into U+FFFD the reader refuses when it meets it raw: the two agree.
void tst_RowsetRoundTrip::readerRefusesNoncharacters()
{
    // The field name "v" is expected to serve directly as the attribute name; the replacement
    // below searches for it.
    RowsetXmlWriter writer({field(QStringLiteral("v"), FieldType::String)});
    writer.beginRow();
    writer.setText(0, QStringLiteral("ab"));
    const QString good = writer.finish();
    for (const QChar c : {QChar(0xFFFE), QChar(0xFFFF)}) {
        QString bad = good;
        bad.replace(QStringLiteral("v=\"ab\""), QStringLiteral("v=\"a") + c + u'b' + u'"');
        // Without this check a replacement that found nothing would hand the reader the good
        // document, and the failure would point at the wrong place.
        QVERIFY(bad != good);
        TRecordsetPtr rs;
        QString error;
        QVERIFY(!XmlToRecordSet(bad, rs, error));
        QVERIFY2(error.contains(QStringLiteral("U+FFFF")), qPrintable(error));
    }
}

// Each round takes one of two paths: a refusal with a message, or a document that must survive
// both parsers. Counts and field definitions are compared before any value, so the row loops can
// step through both record sets together.
void tst_RowsetRoundTrip::randomRecordSetsReadBackEqual()
{
    // The fixed seed repeats the same rounds on every run of a build, so the round number in a
    // failure message leads back to its record set.
    QRandomGenerator rng(20261224);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const Built built = randomRecordSet(rng);
        const Result<QString> written = recordSetXml(*built.rs);
        const QByteArray where = QByteArray("round ") + QByteArray::number(round);
        if (built.outOfRange) {
            QVERIFY2(!written && !written.error().isEmpty(), where.constData());
            ++refused;
            continue;
        }
        QVERIFY_RESULT(written);
        const QString &xml = written.value();
        QString error;

        TRecordsetPtr back;
        QVERIFY2(XmlToRecordSet(xml, back, error), qPrintable(where + ": " + error.toUtf8()));
        QCOMPARE(back->fieldCount(), built.rs->fieldCount());
        QCOMPARE(back->recordCount(), built.rows.size());
        for (int c = 0; c < back->fieldCount(); ++c) {
            QCOMPARE(back->fieldDef(c).name, xmlCharsOnly(built.rs->fieldDef(c).name));
            QCOMPARE(back->fieldDef(c).type, built.rs->fieldDef(c).type);
        }

        const QByteArray utf8 = xml.toUtf8();
        pugi::xml_document doc;
        QVERIFY2(doc.load_buffer(utf8.constData(), size_t(utf8.size())), where.constData());
        const pugi::xml_node root = doc.child("xml");
        const QHash<int, QString> attrs = attributeNames(root);
        pugi::xml_node row = root.child("rs:data").child("z:row");
        // Three cursors move in step from here: the record set read back, the original and the
        // pugixml row. The loop header advances all of them, so a continue in the field loop
        // cannot put them out of step.
        back->moveFirst();
        built.rs->moveFirst();
        for (int r = 0; r < built.rows.size();
             ++r, back->moveNext(), built.rs->moveNext(), row = row.next_sibling("z:row")) {
            QVERIFY(row);
            for (int c = 0; c < back->fieldCount(); ++c) {
                // A text as the record set holds it (its own conversion of a lone surrogate
                // included), with what XML cannot hold as U+FFFD.
                const Variant expected
                    = built.rs->fieldDef(c).type == FieldType::String && !built.rows[r][c].isNull()
                          ? Variant(xmlCharsOnly(built.rs->value(c).toString()))
                          : built.rows[r][c];
                const pugi::xml_attribute a = row.attribute(attrs.value(c).toUtf8().constData());
                // A null is written as a missing attribute, while an empty text is an attribute
                // with an empty value; this keeps the two apart.
                QCOMPARE(bool(a), !expected.isNull());
                if (expected.isUnassigned()) { // binary: bytes compared below
                    continue;
                }
                QVERIFY2(same(back->value(c), expected),
                         qPrintable(where
                                    + QStringLiteral(": row %1 field %2: %3 / %4")
                                          .arg(r)
                                          .arg(c)
                                          .arg(back->value(c).toString(), expected.toString())
                                          .toUtf8()));
                // By default pugixml turns a raw tab or line break in an attribute into a space,
                // so this holds only if the writer emits them as character references.
                if (built.rs->fieldDef(c).type == FieldType::String)
                    QCOMPARE(QString::fromUtf8(a.value()), expected.toString());
            }
        }
        // No row may be left over after the expected ones.
        QVERIFY(!row);
        // Binary fields compare by their bytes.
        built.rs->moveFirst();
        back->moveFirst();
        for (; !back->eof(); back->moveNext(), built.rs->moveNext()) {
            for (int c = 0; c < back->fieldCount(); ++c) {
                if (built.rs->fieldDef(c).type == FieldType::LongBinary)
                    QVERIFY(back->value(c) == built.rs->value(c));
            }
        }
    }
    // Guards against a generator change that stops producing out-of-range dates and leaves the
    // refusal check unused.
    QVERIFY(refused > 0); // the refusal path was taken
}

// Texts a database returns as bytes that are no UTF-8 (or encode what XML cannot hold) still
// make a document the reader takes.
void tst_RowsetRoundTrip::storedBytesThatAreNoUtf8()
{
    const std::string_view cases[]
        = {"\xFF",     "a\xC3",           "\xED\xA0\x80", "\xEF\xBF\xBE", "\xF4\x90\x80\x80",
           "\xC0\xAF", "\x0B\xE5\x9F\xBA"};
    RowsetXmlWriter writer({field(QStringLiteral("vc_name"), FieldType::String)});
    for (std::string_view bytes : cases) {
        writer.beginRow();
        // Hands over the bytes undecoded, so making them fit for XML is left to the writer.
        writer.setTextUtf8(0, bytes);
    }
    const QString xml = writer.finish();
    TRecordsetPtr rs;
    QString error;
    QVERIFY2(XmlToRecordSet(xml, rs, error), qPrintable(error));
    // Bad bytes may change a text but must not cost a row.
    QCOMPARE(rs->recordCount(), int(std::size(cases)));
    // Positions count from 1, so 7 is the last case: its control character becomes U+FFFD while
    // the valid character after it survives.
    rs->setAbsolutePosition(7);
    QCOMPARE(rs->value(0).toString(), QStringLiteral("\uFFFD基"));
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_RowsetRoundTrip)
#include "tst_rowsetroundtrip.moc"
