// Loading a virtual NAV list of record-set XML: XmlToRecordSet against a bare pugixml parse of the
// same text and against QDomDocument, and the loaded record set's memory against the text; the
// same list again with its two amounts as 28-digit decimals (precision 28, scale 10), beside it.

#include "benchutil.h"

#include "platform/core/rowstore.h"
#include "platform/core/xmlrecordset.h"

#include <QRandomGenerator>
#include <QString>

#ifdef TAVREL_BENCH_QTXML
#include <QDomDocument>
#endif

#include <pugixml.hpp>

#include <cstdio>

namespace {

// Builds a record-set XML list in memory and times how fast it loads, first with ordinary amounts
// and then with 28-digit ones. The field table supplies only the schema part of the text; the row
// attributes are spelled out by hand in virtualNavXml, so a changed field name has to be changed
// in both places. Each text goes to measure, which loads it once untimed to check the record
// count, then times the loaders and the bare parsers and compares memory. The random generator has
// a constant seed, so repeated runs work on the same text. A missed goal is only printed; the exit
// code is 1 only when the first, untimed load fails or gives the wrong number of records.
struct FieldSpec
{
    const char *name;
    // Pasted unescaped into the s:datatype element, so it has to be well-formed XML attributes as
    // it stands.
    const char *datatype;
};

// The 23 fields of the list, as the service declares them.
const FieldSpec kFields[] = {
    {"l_id", "dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\""},
    {"l_ztbh", "dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\""},
    {"vc_name", "dt:type=\"string\" dt:maxLength=\"200\""},
    {"d_hqrq", "dt:type=\"dateTime\" rs:dbtype=\"timestamp\" dt:maxLength=\"16\" rs:scale=\"0\" "
               "rs:precision=\"19\" rs:fixedlength=\"true\""},
    {"l_zqnm", "dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\""},
    {"vc_zqdm", "dt:type=\"string\" dt:maxLength=\"20\""},
    {"vc_zqjc", "dt:type=\"string\" dt:maxLength=\"100\""},
    {"en_xnjz", "dt:type=\"number\" rs:dbtype=\"numeric\" dt:maxLength=\"19\" rs:scale=\"9\" "
                "rs:precision=\"19\" rs:fixedlength=\"true\""},
    {"l_qrzt", "dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\""},
    {"vc_wbjjzh", "dt:type=\"string\" dt:maxLength=\"50\""},
    {"vc_wbkhmc", "dt:type=\"string\" dt:maxLength=\"200\""},
    {"vc_wbjjdm", "dt:type=\"string\" dt:maxLength=\"20\""},
    {"vc_wbjjmc", "dt:type=\"string\" dt:maxLength=\"200\""},
    {"en_feye", "dt:type=\"number\" rs:dbtype=\"numeric\" dt:maxLength=\"19\" rs:scale=\"4\" "
                "rs:precision=\"19\" rs:fixedlength=\"true\""},
    {"vc_glyjbh", "dt:type=\"string\" dt:maxLength=\"50\""},
    {"vc_wjmc", "dt:type=\"string\" dt:maxLength=\"200\""},
    {"d_qrsj", "dt:type=\"dateTime\" rs:dbtype=\"timestamp\" dt:maxLength=\"16\" rs:scale=\"0\" "
               "rs:precision=\"19\" rs:fixedlength=\"true\""},
    {"vc_qrr", "dt:type=\"string\" dt:maxLength=\"20\""},
    {"d_modify", "dt:type=\"dateTime\" rs:dbtype=\"timestamp\" dt:maxLength=\"16\" rs:scale=\"0\" "
                 "rs:precision=\"19\" rs:fixedlength=\"true\""},
    {"vc_maker", "dt:type=\"string\" dt:maxLength=\"20\""},
    {"d_check", "dt:type=\"dateTime\" rs:dbtype=\"timestamp\" dt:maxLength=\"16\" rs:scale=\"0\" "
                "rs:precision=\"19\" rs:fixedlength=\"true\""},
    {"vc_fhr", "dt:type=\"string\" dt:maxLength=\"20\""},
    {"l_xgbz", "dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\""},
};

// The list must not be empty: index 0 would then be read from nothing.
QString pick(QRandomGenerator &rng, const QStringList &items)
{
    return items.at(int(rng.bounded(quint32(items.size()))));
}

// Days stop at 28 so that the date exists in every month. Draws of 1, 4, 9, 5 and 7 give
// 2026-02-05T09:05:07.
QString stamp(QRandomGenerator &rng)
{
    return QStringLiteral("2026-%1-%2T%3:%4:%5")
        .arg(1 + rng.bounded(12), 2, 10, QChar(u'0'))
        .arg(1 + rng.bounded(28), 2, 10, QChar(u'0'))
        .arg(rng.bounded(24), 2, 10, QChar(u'0'))
        .arg(rng.bounded(60), 2, 10, QChar(u'0'))
        .arg(rng.bounded(60), 2, 10, QChar(u'0'));
}

// Takes the place of the datatype of both amount fields in the wide list. Its precision and scale
// have to agree with the digits wideAmount writes: 18 before the point and 10 after it.
const char kWideAmount[] = "dt:type=\"number\" rs:dbtype=\"numeric\" dt:maxLength=\"19\" "
                           "rs:scale=\"10\" rs:precision=\"28\" rs:fixedlength=\"true\"";

// An amount of 28 digits, ten of them decimals.
QString wideAmount(QRandomGenerator &rng)
{
    // Put together from pieces because 28 digits fit no built-in integer. The first piece starts
    // at 100000000, so there is never a leading zero, and the padded ones keep their zeros: draws
    // of 5, 42, 7 and 3 give 100000005000000042.0000000073.
    return QStringLiteral("%1%2.%3%4")
        .arg(100000000 + rng.bounded(900000000))
        .arg(rng.bounded(1000000000), 9, 10, QChar(u'0'))
        .arg(rng.bounded(1000000000), 9, 10, QChar(u'0'))
        .arg(rng.bounded(10));
}

// A list as the service sends it: account sets, securities and outside funds repeat, numbers
// and times vary; some records are unconfirmed (no confirmation time), few are verified. With
// `wide`, the NAV and the share balance are 28-digit decimals.
QString virtualNavXml(int rows, bool wide)
{
    // Wide amounts take extra draws from the same sequence, so after the first amount the two
    // lists differ in their other values too, while the way those values are spread stays the
    // same.
    QRandomGenerator rng(20261221);
    // One name holds an ampersand and quotes, so the loaders also have to resolve entities.
    const QStringList books = {"稳健增长一号",    "恒信价值精选", "A & B \"联合\" 专户",
                               "中证500指数增强", "安泰债券三号", "Global Macro Fund"};
    // These names and the two lists below go into the text without escaping, so they must stay
    // free of ampersands, quotes and less-than signs.
    const QStringList stocks = {"平安银行", "万科Ａ",   "贵州茅台", "招商银行",
                                "宁德时代", "中国平安", "伊利股份", "格力电器"};
    const QStringList customers
        = {"上海某某资产管理有限公司", "北京远景投资", "深圳前海基金", "Zhang San", "杭州西湖私募"};
    const QStringList outsideFunds = {"远景稳健一期私募证券投资基金", "前海价值成长",
                                      "西湖量化对冲二号", "Alpha Partners Fund"};
    QString xml;
    // Room for 700 UTF-16 units a row, 70 million for 100,000 rows, spares repeated copying as the
    // text grows. It is no limit: longer text still fits.
    xml.reserve(qsizetype(rows) * 700);
    xml += QStringLiteral("<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
                          "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
                          "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
                          "xmlns:z=\"#RowsetSchema\">\n<s:Schema id=\"RowsetSchema\">\n"
                          "<s:ElementType name=\"row\" content=\"eltOnly\">\n");
    int number = 1;
    for (const FieldSpec &f : kFields) {
        // Testing the first letter is enough to find the two amounts, as no other field name
        // starts with an e. A new field that did would get the wide datatype as well.
        xml += QStringLiteral("<s:AttributeType name=\"%1\" rs:number=\"%2\" rs:nullable=\"true\">"
                              "<s:datatype %3/></s:AttributeType>\n")
                   .arg(QString::fromUtf8(f.name))
                   .arg(number++)
                   .arg(QString::fromUtf8(wide && f.name[0] == 'e' ? kWideAmount : f.datatype));
    }
    xml += QStringLiteral("<s:extends type=\"rs:rowbase\"/>\n</s:ElementType>\n</s:Schema>\n"
                          "<rs:data>\n");
    // Ampersands go first: the other two replacements bring in ampersands of their own, which a
    // later pass would escape again.
    const auto escape = [](QString s) {
        return s.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'"', QStringLiteral("&quot;"))
            .replace(u'<', QStringLiteral("&lt;"));
    };
    for (int r = 0; r < rows; ++r) {
        const int book = int(rng.bounded(quint32(books.size())));
        const int state = 1 + int(rng.bounded(3));
        const bool verified = rng.bounded(4) == 0;
        // The name is filled in before the day, so a percent sign followed by a digit in a book
        // name would be taken for a placeholder. The number and name of a book stay paired: index
        // 2 is always 12 with the third name.
        xml += QStringLiteral(
                   "<z:row l_id=\"%1\" l_ztbh=\"%2\" vc_name=\"%3\" d_hqrq=\"2026-12-%4T00:00:00\"")
                   .arg(100000 + r)
                   .arg(10 + book)
                   .arg(escape(books.at(book)))
                   .arg(1 + rng.bounded(28), 2, 10, QChar(u'0'));
        // About one row in ten has no such attribute at all, which is how this format expresses a
        // null.
        if (rng.bounded(10) != 0)
            xml += QStringLiteral(" l_zqnm=\"%1\"").arg(2000000 + rng.bounded(5000));
        // Nine padded decimals match the declared scale of 9: draws of 1 and 23 give 1.000000023.
        // The draws are made for the wide list too, where the result goes unused.
        const QString nav = QStringLiteral("%1.%2")
                                .arg(rng.bounded(5))
                                .arg(rng.bounded(1000000000), 9, 10, QChar(u'0'));
        xml += QStringLiteral(" vc_zqdm=\"%1\" vc_zqjc=\"%2\" en_xnjz=\"%3\" l_qrzt=\"%4\"")
                   .arg(600000 + rng.bounded(4000))
                   .arg(pick(rng, stocks))
                   .arg(wide ? wideAmount(rng) : nav)
                   .arg(state);
        // The largest account number, 2026899999, still fits a 32-bit int; a noticeably larger
        // base would overflow the sum.
        xml += QStringLiteral(
                   " vc_wbjjzh=\"WB%1\" vc_wbkhmc=\"%2\" vc_wbjjdm=\"SX%3\" vc_wbjjmc=\"%4\"")
                   .arg(2026000000 + rng.bounded(900000))
                   .arg(pick(rng, customers))
                   .arg(rng.bounded(9000) + 1000)
                   .arg(pick(rng, outsideFunds));
        const QString shares = QStringLiteral("%1.%2")
                                   .arg(rng.bounded(100000000))
                                   .arg(rng.bounded(10000), 4, 10, QChar(u'0'));
        xml += QStringLiteral(" en_feye=\"%1\" vc_glyjbh=\"MAIL-20261221-%2\" "
                              "vc_wjmc=\"虚拟净值_20261221_%3.xlsx\"")
                   .arg(wide ? wideAmount(rng) : shares)
                   .arg(rng.bounded(100000), 6, 10, QChar(u'0'))
                   .arg(rng.bounded(1000));
        // State 1 is the unconfirmed one: both confirmation attributes are left out together.
        if (state != 1)
            xml += QStringLiteral(" d_qrsj=\"%1\" vc_qrr=\"%2\"")
                       .arg(stamp(rng))
                       .arg(rng.bounded(40));
        xml += QStringLiteral(" d_modify=\"%1\" vc_maker=\"%2\"")
                   .arg(stamp(rng))
                   .arg(rng.bounded(40));
        if (verified)
            xml += QStringLiteral(" d_check=\"%1\" vc_fhr=\"%2\"")
                       .arg(stamp(rng))
                       .arg(rng.bounded(40));
        // Verified rows always carry 0, but 0 does not mark a row as verified, since the others
        // draw from 0 to 3.
        xml += QStringLiteral(" l_xgbz=\"%1\"/>\n").arg(verified ? 0 : rng.bounded(4));
    }
    xml += QStringLiteral("</rs:data>\n</xml>");
    return xml;
}

// Loads the list's text as UTF-8 and as a QString, each against pugixml's parse of it, and
// prints the ratios and the record set's bytes against the text's; false when it does not load.
bool measure(const char *label, const QString &xml, int rows, int runs, bool smoke)
{
    const QByteArray utf8 = xml.toUtf8();
    // The field count is written into the message, not taken from the table.
    std::printf("%s: %d rows, 23 fields; XML text %.1f MB as UTF-8 (%.1f MB as UTF-16)\n", label,
                rows, utf8.size() / 1e6, xml.size() * 2 / 1e6);
    TRecordsetPtr rs;
    QString error;
    // The test for failure comes first, so value() is only reached on a successful load. This
    // record set is gone before the timing starts.
    if (const Result<TRecordsetPtr> read = XmlToRecordSetUtf8(utf8);
        !read || read.value()->recordCount() != rows) {
        std::printf("load failed: %s\n", qPrintable(read.error()));
        return false;
    }

    const double ours8 = bench::best(runs, [&] { (void)XmlToRecordSetUtf8(utf8); });
    // The document is destroyed inside the timed function, so freeing the tree counts towards the
    // baseline.
    const double pugi8 = bench::best(runs, [&] {
        pugi::xml_document doc;
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                        pugi::encoding_utf8);
    });
    // Unlike the UTF-8 run, this one leaves its result in rs, which the memory figures below read.
    // With fewer than one run rs would still be null there.
    const double ours16 = bench::best(runs, [&] { XmlToRecordSet(xml, rs, error); });
    const double pugi16 = bench::best(runs, [&] {
        pugi::xml_document doc;
        // The length is in bytes, hence twice the number of UTF-16 units. QString keeps them in
        // the machine's byte order, so naming little-endian holds on little-endian machines only.
        doc.load_buffer(xml.utf16(), size_t(xml.size()) * 2, pugi::parse_default,
                        pugi::encoding_utf16_le);
    });
    std::printf("XmlToRecordSetUtf8 %.1f ms, pugixml %.1f ms; XmlToRecordSet %.1f ms, pugixml "
                "(UTF-16 text) %.1f ms\n",
                ours8 * 1e3, pugi8 * 1e3, ours16 * 1e3, pugi16 * 1e3);
    bench::report("load UTF-8 text / bare pugixml parse of it", ours8 / pugi8, 2.5, true);
    bench::report("load QString text / bare pugixml parse of it", ours16 / pugi16, 2.5, true);
#ifdef TAVREL_BENCH_QTXML
    const double dom = bench::best(smoke ? 1 : 2, [&] {
        QDomDocument doc;
        doc.setContent(xml);
    });
    std::printf("QDomDocument %.1f ms\n", dom * 1e3);
    // Here the ratio is turned round and larger is better: 1000 ms against 80 ms gives 12.5 and
    // meets the goal of at least 10.
    bench::report("QDomDocument parse / load QString text", dom / ours16, 10, false);
#else
    // Only the QDomDocument branch reads this parameter; without it the compiler could warn of an
    // unused one.
    Q_UNUSED(smoke);
    std::printf("QDomDocument: QtXml not found, comparison skipped\n");
#endif
    const pz::RowStore &store = rs->store();
    std::printf("record set: %.1f MB in columns, %.1f MB with indexes and caches\n",
                store.columnBytes() / 1e6, store.allocatedBytes() / 1e6);
    // The cast makes this a floating-point division; a whole-number one would drop the fraction
    // that the goal of 0.6 is about.
    bench::report("record set bytes / UTF-8 XML bytes",
                  double(store.allocatedBytes()) / utf8.size(), 0.6, true);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = bench::smoke(argc, argv);
    const int rows = smoke ? 500 : 100000;
    const int runs = smoke ? 1 : 5;
    // The text is a temporary that lives until measure returns, so the two lists are never in
    // memory together, and building them is not timed.
    if (!measure("virtual NAV list", virtualNavXml(rows, false), rows, runs, smoke))
        return 1;
    std::printf("\n");
    if (!measure("the same list, its amounts 28-digit decimals", virtualNavXml(rows, true), rows,
                 runs, smoke))
        return 1;
    return 0;
}
