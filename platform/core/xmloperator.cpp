#include "xmloperator.h"

#include "datetimeutil.h"
#include "xmlescape.h"

#include <pugixml.hpp>

#include <sstream>

namespace {

// An element name the document can hold as it stands (letters, digits, "_", "-", ".", ":"; not
// starting with a digit, "-" or "."). A name cannot be escaped, so any other name is refused.
bool isElementName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool start = c.isLetter() || c == u'_' || c == u':';
        if (i == 0 ? !start : !(start || c.isDigit() || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

QString valueText(const Variant &v)
{
    switch (v.type()) {
    case Variant::DateTime:
        return pzDateToStr(v.toDate());
    default:
        // Integers in decimal, doubles shortest round-trip, decimals exact; a character the
        // document cannot hold becomes U+FFFD.
        return xmlCharsOnly(v.toString());
    }
}

} // namespace

struct TXMLOperator::Private
{
    pugi::xml_document doc;
    pugi::xml_node root;
};

TXMLOperator::TXMLOperator(const QString &rootText) : d(std::make_unique<Private>())
{
    const QByteArray utf8 = rootText.toUtf8();
    // No DOCTYPE and no entities: the root text comes from code, but nothing outside is trusted.
    const pugi::xml_parse_result r = d->doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                        pugi::parse_default | pugi::parse_doctype);
    // One root element: pugixml also reads fragments (several elements, text beside them),
    // which no reader of the document would take.
    bool good = bool(r);
    int elements = 0;
    for (pugi::xml_node n = d->doc.first_child(); good && n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            ++elements;
        else if (n.type() != pugi::node_comment && n.type() != pugi::node_pi
                 && n.type() != pugi::node_declaration)
            good = false;
    }
    good = good && elements == 1;
    // pugixml takes references to characters XML cannot hold (&#1;) and would write them raw.
    struct XmlCharsOnly : pugi::xml_tree_walker
    {
        bool ok = true;
        bool for_each(pugi::xml_node &node) override
        {
            auto holds
                = [](const char *text) { return firstNonXmlChar(QString::fromUtf8(text)) >= 0; };
            if (holds(node.value()))
                ok = false;
            for (pugi::xml_attribute a : node.attributes())
                ok = ok && !holds(a.value());
            return ok;
        }
    } check;
    if (good) {
        d->doc.traverse(check);
        good = check.ok;
    }
    if (!good) {
        d->doc.reset();
        d->doc.append_child("Params");
    }
    d->root = d->doc.document_element();
}

TXMLOperator::~TXMLOperator() = default;

bool TXMLOperator::SetElement(const QString &path, const QStringList &names,
                              const QList<Variant> &values, const QString &text, int number)
{
    Q_UNUSED(path);
    Q_UNUSED(text);
    Q_UNUSED(number);
    bool all = true;
    for (qsizetype i = 0; i < names.size(); ++i)
        all = SetElement(names.at(i), GetVarValue(values, int(i))) && all;
    return all;
}

bool TXMLOperator::SetElement(const QString &name, const Variant &value)
{
    if (!isElementName(name))
        return false;
    const QByteArray tag = name.toUtf8();
    pugi::xml_node element = d->root.child(tag.constData());
    if (!element)
        element = d->root.append_child(tag.constData());
    while (element.first_child())
        element.remove_child(element.first_child());
    const QByteArray content = valueText(value).toUtf8();
    // An empty text still gets its text node, so the element reads "<name></name>".
    element.append_child(pugi::node_pcdata).set_value(content.constData(), size_t(content.size()));
    return true;
}

void TXMLOperator::RemoveElement(const QString &name)
{
    const QByteArray tag = name.toUtf8();
    d->root.remove_child(tag.constData());
}

QString TXMLOperator::elementText(const QString &name) const
{
    const QByteArray tag = name.toUtf8();
    return QString::fromUtf8(d->root.child(tag.constData()).text().get());
}

QString TXMLOperator::xml() const
{
    std::ostringstream out;
    d->doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // A raw CR in a text would reach the reader as a line feed (line ends are normalised on
    // reading): it goes out as a reference. Names cannot hold one, so every raw CR is in a
    // text or an attribute value, where the reference keeps it.
    const std::string text = out.str();
    QString xml = QString::fromStdString(text);
    if (text.find('\r') != std::string::npos)
        xml.replace(u'\r', QStringLiteral("&#13;"));
    return xml;
}

Variant TXMLOperator::GetVarValue(const QList<Variant> &values, int index)
{
    if (index < 0 || index >= values.size())
        return {};
    return values.at(index);
}
