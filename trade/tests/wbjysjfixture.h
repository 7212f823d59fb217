/*
 * Builds record sets of external trades from short descriptions, either as an object or as the XML
 * text a service would answer with. A table pairs each field definition with a function that
 * computes its value from a record; the builder takes the definitions first and then fills the
 * rows from the same table. The check columns join the table when at least one record asks for
 * them.
 */
#pragma once

// External trades as the list service sends them, for the tests of the list.

#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"

#include <QDate>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

/** One trade; the fields not named here get plain values derived from the number. */
struct WbjysjRecord
{
    // Also feeds the derived texts and dates. Tests fill the struct by position, as in {2, 2,
    // "1234.5"}, so the order of the members must stay.
    qint64 id = 1;
    int tradeType = 1; // l_jylx: 1 subscription, 2 redemption, 3 dividend
    // Amounts are held as text to keep their exact digits. The text must be a valid decimal,
    // because the parsed result is used without a test.
    QString quantity = QStringLiteral("100");
    QString fee = QStringLiteral("0");
    QString balance = QStringLiteral("1000.5");
    // Sent as l_qrzt; the list shows 3 as 弃用.
    int confirmState = 1;
    // Sent as l_xgbz.
    int changeFlag = 0;
    QString amount = QStringLiteral("5000");
    /** l_jcjb; the list carries the check fields when a record has a level (not -1). */
    int checkLevel = -1;
    // Has no effect unless the check columns are present.
    QString expected = QStringLiteral("4000"); // en_sqz: the expected amount
};

/** The trades with the fields of the list in the service's order. */
inline TRecordsetPtr wbjysjRecordset(const QList<WbjysjRecord> &records)
{
    using Value = std::function<Variant(const WbjysjRecord &)>;
    const auto number = [](const QString &text) { return Variant(*Decimal::parse(text)); };
    // Makes a value that differs per record: text("OF") gives "OF2" for record 2. The prefix is
    // captured as a pointer, so pass string literals, which outlive the returned function.
    const auto text = [](const char *prefix) {
        return Value([prefix](const WbjysjRecord &r) {
            return Variant(QString::fromUtf8(prefix) + QString::number(r.id));
        });
    };
    // Keeping definition and value together prevents a column from being filled with its
    // neighbour's value when fields are added or moved.
    struct Field
    {
        FieldDef def;
        Value value;
    };
    // Dates move with the number modulo 20, which keeps them within 20 days: records 3 and 23 get
    // the same day. The application date lies three days before the confirmation date, as both use
    // the same offset.
    const QList<Field> fields = {
        {{u"l_id"_qs, FieldType::Integer}, [](const WbjysjRecord &r) { return Variant(r.id); }},
        {{u"l_ztbh"_qs, FieldType::Integer}, [](const WbjysjRecord &) { return Variant(12); }},
        {{u"vc_name"_qs}, [](const WbjysjRecord &) { return Variant(u"账套12"); }},
        {{u"d_qrrq"_qs, FieldType::DateTime},
         [](const WbjysjRecord &r) { return Variant(QDate(2026, 12, 1).addDays(r.id % 20)); }},
        {{u"l_zqnm"_qs, FieldType::Integer}, [](const WbjysjRecord &) { return Variant(5); }},
        {{u"vc_zqdm"_qs}, text("OF")},
        {{u"vc_zqjc"_qs}, text("基金")},
        {{u"l_jylx"_qs, FieldType::Integer},
         [](const WbjysjRecord &r) { return Variant(r.tradeType); }},
        {{u"en_je"_qs, FieldType::Decimal, 18, 2},
         [number](const WbjysjRecord &r) { return number(r.amount); }},
        {{u"l_sl"_qs, FieldType::Decimal, 18, 4},
         [number](const WbjysjRecord &r) { return number(r.quantity); }},
        {{u"d_sqrq"_qs, FieldType::DateTime},
         [](const WbjysjRecord &r) { return Variant(QDate(2026, 11, 28).addDays(r.id % 20)); }},
        {{u"en_yjbc"_qs, FieldType::Decimal, 18, 4},
         [number](const WbjysjRecord &r) { return number(r.fee); }},
        {{u"en_feye"_qs, FieldType::Decimal, 18, 4},
         [number](const WbjysjRecord &r) { return number(r.balance); }},
        {{u"l_qrzt"_qs, FieldType::Integer},
         [](const WbjysjRecord &r) { return Variant(r.confirmState); }},
        {{u"vc_wbjjzh"_qs}, text("WB")},
        {{u"vc_wbkhmc"_qs}, text("客户")},
        {{u"vc_wbjjdm"_qs}, text("WD")},
        {{u"vc_wbjjmc"_qs}, text("外部基金")},
        {{u"vc_maker"_qs}, [](const WbjysjRecord &) { return Variant(u"1001"); }},
        {{u"vc_maker0"_qs}, [](const WbjysjRecord &) { return Variant(u"1002"); }},
        {{u"l_xgbz"_qs, FieldType::Integer},
         [](const WbjysjRecord &r) { return Variant(r.changeFlag); }},
    };
    QList<Field> all = fields;
    // Columns belong to the whole set, so one record with a level adds them to every row. Records
    // left at -1 then report level 0 through std::max.
    if (std::any_of(records.begin(), records.end(),
                    [](const WbjysjRecord &r) { return r.checkLevel >= 0; })) {
        // The deviation is fixed at 25 for level 2 and 0 otherwise. It agrees with the default
        // amount 5000 against the expected 4000, but does not follow when a test changes them.
        all << Field{{u"en_sqz"_qs, FieldType::Decimal, 18, 2},
                     [number](const WbjysjRecord &r) { return number(r.expected); }}
            << Field{{u"d_sqzrq"_qs, FieldType::DateTime},
                     [](const WbjysjRecord &r) {
                         return Variant(QDate(2026, 12, 1).addDays(r.id % 20));
                     }}
            << Field{{u"en_bdl"_qs, FieldType::Decimal, 18, 2},
                     [](const WbjysjRecord &r) { return Variant(r.checkLevel == 2 ? 25.0 : 0.0); }}
            << Field{{u"vc_jcjg"_qs},
                     [](const WbjysjRecord &r) {
                         // The finding repeats the fixed 25 above, so change the two together.
                         return Variant(r.checkLevel == 2 ? u"与份额净值不符 25.00%"_qs
                                                          : QString());
                     }}
            << Field{{u"l_jcjb"_qs, FieldType::Integer},
                     [](const WbjysjRecord &r) { return Variant(std::max(r.checkLevel, 0)); }};
    }
    std::vector<FieldDef> defs;
    for (const Field &f : all)
        defs.push_back(f.def);
    // The builder needs the definitions before the first row; the index i below then means the
    // same field in the definitions and in the table.
    TRecordsetBuilder b(defs);
    for (const WbjysjRecord &r : records) {
        b.addRow();
        for (int i = 0; i < all.size(); ++i)
            b.setValue(i, all.at(i).value(r));
    }
    return b.finish();
}

// For answers given as text; wbjysjRecordset() serves tests that want the object itself.
inline QString wbjysjXml(const QList<WbjysjRecord> &records)
{
    return RecordSetToXml(*wbjysjRecordset(records));
}
