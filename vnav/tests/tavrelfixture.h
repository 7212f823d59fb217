/*
 * Turns a list of test records into the recordset, or its XML text, that the tests script as the
 * service's answer. tavrelRecordset writes columns by number in the order tavrelFields gives them,
 * so a field inserted there shifts the indexes of those after it. The version and check fields are
 * appended behind the 24 fixed ones when some record in the list asks for them, and then the whole
 * list has these columns. Columns 16, 18, 21 and 22 are never written.
 */
#pragma once

// Virtual NAV records as the list service sends them, for the tests of the list.

#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <algorithm>

/** One record; the fields not named here get plain values derived from the number. */
struct TavrelRecord
{
    qint64 id = 1;
    // Account set 12 and security 5 are entries of the lists the dialog tests script, so a default
    // record finds its choices there.
    qint64 book = 12;
    int confirmState = 1;
    int changeFlag = 0;
    QString maker = QStringLiteral("1001");
    QString security = QStringLiteral("5"); // l_zqnm; a null text leaves it Null
    QString value = QStringLiteral("1.2345");
    qint64 version = 0; // l_version; the list carries the field when a record has one
    /** l_jcjb; the list carries the check fields when a record has a level (not -1). */
    int checkLevel = -1;
    QString checkRules = QString();              // vc_jcjg
    // A null text also leaves out the previous date and the change, which are written in the same
    // branch.
    QString previous = QStringLiteral("1.0000"); // en_sqz; a null text leaves it Null
    QString change = QStringLiteral("23.45");    // en_bdl
};

/** The fields of the list in the service's order. */
inline std::vector<FieldDef> tavrelFields()
{
    const auto f = [](const char *name, FieldType type, int scale = 0) {
        FieldDef d;
        d.name = QString::fromLatin1(name);
        d.type = type;
        d.scale = scale;
        // A scaled field gets precision 18, so en_xnjz becomes 18 digits with 4 decimals; the
        // unscaled ones keep 0 for both.
        d.precision = scale ? 18 : 0;
        return d;
    };
    return {f("l_id", FieldType::Integer),      f("l_ztbh", FieldType::Integer),
            f("vc_name", FieldType::String),    f("d_hqrq", FieldType::DateTime),
            f("l_zqnm", FieldType::Integer),    f("vc_zqdm", FieldType::String),
            f("vc_zqjc", FieldType::String),    f("en_xnjz", FieldType::Decimal, 4),
            f("l_qrzt", FieldType::Integer),    f("vc_wbjjzh", FieldType::String),
            f("vc_wbkhmc", FieldType::String),  f("vc_wbjjdm", FieldType::String),
            f("vc_wbjjmc", FieldType::String),  f("en_feye", FieldType::Decimal, 2),
            f("vc_glyjbh", FieldType::String),  f("vc_wjmc", FieldType::String),
            f("d_qrsj", FieldType::DateTime),   f("vc_qrr", FieldType::String),
            f("d_modify", FieldType::DateTime), f("vc_maker", FieldType::String),
            f("vc_maker0", FieldType::String),  f("d_check", FieldType::DateTime),
            f("vc_fhr", FieldType::String),     f("l_xgbz", FieldType::Integer)};
}

// An empty list makes both any_of tests false, so the result has the 24 fixed fields and no rows.
inline TRecordsetPtr tavrelRecordset(const QList<TavrelRecord> &records)
{
    std::vector<FieldDef> fields = tavrelFields();
    const bool versions = std::any_of(records.begin(), records.end(),
                                      [](const TavrelRecord &r) { return r.version > 0; });
    if (versions)
        fields.push_back({QStringLiteral("l_version"), FieldType::Integer});
    const bool checks = std::any_of(records.begin(), records.end(),
                                    [](const TavrelRecord &r) { return r.checkLevel >= 0; });
    // Taken before the check fields are appended: 24 without l_version, 25 with it. The offsets 0
    // to 4 used below follow the push order here.
    const int checkField = int(fields.size());
    if (checks) {
        fields.push_back({QStringLiteral("en_sqz"), FieldType::Decimal, 18, 9});
        fields.push_back({QStringLiteral("d_sqzrq"), FieldType::DateTime});
        fields.push_back({QStringLiteral("en_bdl"), FieldType::Decimal, 18, 2});
        fields.push_back({QStringLiteral("vc_jcjg"), FieldType::String});
        fields.push_back({QStringLiteral("l_jcjb"), FieldType::Integer});
    }
    TRecordsetBuilder b(fields);
    for (const TavrelRecord &r : records) {
        b.addRow();
        const QString n = QString::number(r.id);
        b.setInt(0, r.id);
        b.setInt(1, r.book);
        b.setText(2, QStringLiteral("账套%1").arg(r.book));
        // Derived from the number so that tests can predict it: id 7 gives 2026-12-08, and ids 20
        // apart share a date.
        b.setValue(3, Variant(QDate(2026, 12, 1).addDays(r.id % 20)));
        if (!r.security.isNull())
            b.setValue(4, Variant(r.security));
        // Padded to four digits: id 7 gives 510007.
        b.setText(5, QStringLiteral("51%1").arg(r.id, 4, 10, QChar(u'0')));
        b.setText(6, QStringLiteral("证券") + n);
        // The parse result is dereferenced directly, so the record's value must be valid decimal
        // text.
        b.setDecimal(7, *Decimal::parse(r.value));
        b.setInt(8, r.confirmState);
        b.setText(9, QStringLiteral("WB") + n);
        b.setText(10, QStringLiteral("客户") + n);
        b.setText(11, QStringLiteral("OF") + n);
        b.setText(12, QStringLiteral("外部基金") + n);
        b.setDecimal(13, *Decimal::parse(QStringLiteral("1000.50")));
        b.setText(14, QStringLiteral("ML") + n);
        b.setText(15, QStringLiteral("虚拟净值_%1.xlsx").arg(n));
        b.setText(17, r.confirmState == 2 ? QStringLiteral("1002") : QString());
        b.setText(19, r.maker);
        b.setText(20, QStringLiteral("1001"));
        b.setInt(23, r.changeFlag);
        // The column exists for the whole list, so a record without a version sends 0 beside one
        // that has it.
        if (versions)
            b.setInt(24, r.version);
        if (checks) {
            if (!r.previous.isNull()) {
                b.setDecimal(checkField, *Decimal::parse(r.previous));
                b.setValue(checkField + 1, Variant(QDate(2026, 11, 30)));
                b.setDecimal(checkField + 2, *Decimal::parse(r.change));
            }
            b.setText(checkField + 3, r.checkRules);
            // A record left at -1 in a list where another has a level is sent as level 0.
            b.setInt(checkField + 4, std::max(r.checkLevel, 0));
        }
    }
    return b.finish();
}

inline QString tavrelXml(const QList<TavrelRecord> &records)
{
    return RecordSetToXml(*tavrelRecordset(records));
}
