/*
 * Turns the parameter text of a business call into named texts, and converts such texts into
 * integers, dates, integer lists and scaled decimals. parse fills the table from the root's
 * attributes and then from its child elements that hold no elements, and empties it again on a
 * refusal. has and text look names up in lower case, the form parse stores them in. The converters
 * are free functions without shared state, and an empty optional is their one sign of failure.
 */
#include "serviceparams.h"

#include "platform/core/xmlescape.h"

#include <pugixml.hpp>

#include <limits>

// The name is compared exactly, case included, so another spelling gets the smaller limit.
qsizetype ServiceParams::maxTextChars(const QString &method)
{
    return method == u"Tavrel_Import" || method == u"Wbjysj_Import" ? MaxImportTextChars
                                                                    : MaxTextChars;
}

Result<void> ServiceParams::parse(const QString &text, qsizetype maxChars)
{
    // Cleared first, so that a second parse cannot mix its values with those of the first.
    m_values.clear();
    auto refuse = [&](const QString &why) {
        m_values.clear();
        return Result<void>::failure(QStringLiteral("参数格式错误：%1").arg(why));
    };
    // A text this long is no parameter document of the module: refused before any copy of
    // it is made.
    if (text.size() > maxChars)
        return refuse(QStringLiteral("参数文本超过 %1 个字符的上限").arg(maxChars));
    if (text.trimmed().isEmpty())
        return success();

    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document doc;
    // parse_doctype keeps a DOCTYPE as a node, so that it can be seen and refused.
    const pugi::xml_parse_result parsed
        = doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                          pugi::parse_default | pugi::parse_doctype | pugi::parse_declaration
                              | pugi::parse_ws_pcdata_single,
                          pugi::encoding_utf8);
    // The offset in the message counts bytes of the UTF-8 text, so after Chinese characters it is
    // larger than the character position.
    if (!parsed)
        return refuse(QStringLiteral("%1（位置 %2）")
                          .arg(QString::fromUtf8(parsed.description()))
                          .arg(parsed.offset));
    int elements = 0;
    for (pugi::xml_node node : doc.children()) {
        if (node.type() == pugi::node_doctype)
            return refuse(QStringLiteral("不接受 DOCTYPE"));
        if (node.type() == pugi::node_element)
            ++elements;
    }
    // pugixml takes several top-level elements as a fragment; a document has one.
    if (elements != 1)
        return refuse(QStringLiteral("应有且只有一个根元素"));
    const pugi::xml_node root = doc.document_element();

    // A character reference can give a character XML cannot hold (&#1;): such a text would
    // be kept and then spoil every answer that holds it, so it is refused here.
    bool badText = false;
    // Attributes and child elements share one table: FundID as an attribute and fundid as a child
    // count as the same name given twice. badText is set as a side effect, so the callers test it
    // right after each add.
    auto add = [&](const char *name, const char *value) {
        const QString key = QString::fromUtf8(name).toLower();
        if (m_values.contains(key))
            return false;
        const QString text = QString::fromUtf8(value);
        badText = firstNonXmlChar(text) >= 0;
        m_values.insert(key, text);
        return true;
    };
    auto controlRefused = [&](const char *name) {
        return refuse(QStringLiteral("参数 %1 含有不能保存的控制字符（只允许制表符、换行和回车）")
                          .arg(QString::fromUtf8(name)));
    };
    for (pugi::xml_attribute a : root.attributes()) {
        if (!add(a.name(), a.value()))
            return refuse(QStringLiteral("参数 %1 重复").arg(QString::fromUtf8(a.name())));
        if (badText)
            return controlRefused(a.name());
    }
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // An element holding elements is structure, not a value (record-set XML passed on
        // as a parameter text has such children).
        if (child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
            continue;
        // An element without text, such as <l_id/>, is stored as an empty text: has then answers
        // true, while text reads the same as for an absent name.
        if (!add(child.name(), child.text().get()))
            return refuse(QStringLiteral("参数 %1 重复").arg(QString::fromUtf8(child.name())));
        if (badText)
            return controlRefused(child.name());
    }
    return success();
}

bool ServiceParams::has(const QString &name) const
{
    return m_values.contains(name.toLower());
}

QString ServiceParams::text(const QString &name) const
{
    return m_values.value(name.toLower());
}

std::optional<qint64> parseInteger(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A number outside the qint64 range clears ok as well, so it is refused and not clipped.
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QDate> parseDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 10)
        return std::nullopt;
    // Whatever follows the separator goes unchecked, but "2024-01-315" is refused because its
    // eleventh character is neither T nor a blank.
    if (t.size() > 10 && t[10] != u'T' && t[10] != u' ')
        return std::nullopt;
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QList<qint64>> parseIntegerList(const QString &text)
{
    QList<qint64> list;
    if (text.trimmed().isEmpty())
        return list;
    // Empty items are kept by the split, so "12,,15" and "12," give nothing, not a shorter list.
    for (const QString &item : text.split(u',')) {
        const auto v = parseInteger(item);
        if (!v)
            return std::nullopt;
        list.append(*v);
    }
    return list;
}

// Works on the decimal digits without a double, so no binary rounding enters. "-0.25" at scale 1
// gives digits "25" and pointPosition 0, so one digit is kept; the 5 after it raises 2 to 3, and
// the result is -3.
std::optional<qint64> parseScaledDecimal(const QString &text, int scale)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    QByteArray digits;        // significant digits of the mantissa
    qint64 pointPosition = 0; // digits before the decimal point
    bool sawDigit = false, sawPoint = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            sawDigit = true;
            // Leading zeros are not stored, so the first stored digit is never zero: "0.05" leaves
            // "5" with pointPosition -1.
            if (digits.isEmpty() && c == u'0') {
                if (sawPoint)
                    --pointPosition; // a leading zero after the point moves the point
                continue;
            }
            digits.append(char(c.unicode()));
            if (!sawPoint)
                ++pointPosition;
        } else if (c == u'.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit)
        return std::nullopt;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
            expNegative = t[i] == u'-';
            ++i;
        }
        qint64 exponent = 0;
        bool sawExpDigit = false;
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
            sawExpDigit = true;
            // The value stops growing once it has six digits, which prevents overflow, while the
            // loop still consumes the remaining digits for the end check below.
            if (exponent < 100000)
                exponent = exponent * 10 + (t[i].unicode() - '0');
        }
        if (!sawExpDigit)
            return std::nullopt;
        pointPosition += expNegative ? -exponent : exponent;
    }
    if (i != t.size())
        return std::nullopt;
    // Zero is answered before the size check, so "0e99" is 0 and not too large.
    if (digits.isEmpty())
        return qint64(0);

    // units = the digits before position pointPosition + scale, rounded at the next digit.
    const qint64 keep = pointPosition + scale;
    // With a nonzero first digit, 20 kept digits mean at least 10^19, more than a qint64 holds.
    // This also bounds the loop below.
    if (keep > 19)
        return std::nullopt;
    quint64 units = 0;
    for (qint64 k = 0; k < keep; ++k) {
        // Positions past the last digit count as zero: "12" at scale 2 keeps four digits and gives
        // 1200.
        const int d = k < digits.size() ? digits[k] - '0' : 0;
        if (units > (std::numeric_limits<quint64>::max() - quint64(d)) / 10)
            return std::nullopt;
        units = units * 10 + quint64(d);
    }
    // When keep is 0 the first digit alone decides: "0.005" at scale 2 gives 1. A negative keep
    // means less than a tenth of a unit, which stays 0.
    if (keep >= 0 && keep < digits.size() && digits[keep] >= '5')
        ++units;
    // Tested after rounding, which can itself pass the limit. The sign is applied last, so halves
    // round away from zero on both sides, and the lowest qint64 counts as not fitting.
    if (units > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return negative ? -qint64(units) : qint64(units);
}
