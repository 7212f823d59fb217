// Parameter documents: what the module writes (TXMLOperator elements, escaped attributes) the
// service's parser reads back as sent, characters XML cannot hold becoming U+FFFD; any root
// text or request text is handled without harm. Input: the first line is a root text, then
// "name=value" items separated by U+001E (so that values may hold line breaks).

#include "fuzzcheck.h"
#include "host/backend/serviceparams.h"
#include "platform/core/xmlescape.h"
#include "platform/core/xmloperator.h"

#include <QSet>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    ServiceParams parsed;
    // Any text as a request: refused with a message or read.
    if (const Result<void> read = parsed.parse(input); !read)
        FUZZ_CHECK(!read.error().isEmpty(), QStringLiteral("refused without a reason"));

    const qsizetype firstBreak = input.indexOf(u'\n');
    const QString root = firstBreak < 0 ? input : input.left(firstBreak);
    // Any root text: an element set in it is read back (unless the root's own attributes
    // repeat a name, which the service refuses).
    TXMLOperator any(root);
    any.SetElement(QStringLiteral("l_id"), Variant(QStringLiteral("1")));
    ServiceParams fromAnyRoot;
    if (const Result<void> read = fromAnyRoot.parse(any.xml()); read)
        FUZZ_CHECK(fromAnyRoot.text(QStringLiteral("l_id")) == QStringLiteral("1"), any.xml());
    else
        FUZZ_CHECK(read.error().contains(QStringLiteral("重复")), read.error() + u'\n' + any.xml());

    TXMLOperator op;
    QString attributes;
    QList<std::pair<QString, QString>> sent;
    QSet<QString> names;
    const QStringList lines
        = firstBreak < 0 ? QStringList() : input.mid(firstBreak + 1).split(u'\x1e');
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (names.contains(name.toLower()) || !op.SetElement(name, Variant(value)))
            continue;
        names.insert(name.toLower());
        sent.append({name, value});
    }
    ServiceParams elements;
    const Result<void> fromElements = elements.parse(op.xml());
    FUZZ_CHECK(fromElements.ok(), fromElements.error() + u'\n' + op.xml());
    int n = 0;
    for (const auto &[name, value] : sent) {
        FUZZ_CHECK(elements.text(name) == xmlCharsOnly(value),
                   QStringLiteral("element %1 arrived as \"%2\"").arg(name, elements.text(name)));
        attributes += QStringLiteral(" a%1=\"%2\"").arg(n++).arg(xmlAttributeEscaped(value));
    }
    ServiceParams attrs;
    const Result<void> fromAttributes
        = attrs.parse(QStringLiteral("<Param") + attributes + QStringLiteral("/>"));
    FUZZ_CHECK(fromAttributes.ok(), fromAttributes.error());
    n = 0;
    for (const auto &[name, value] : sent) {
        const QString arrived = attrs.text(QStringLiteral("a%1").arg(n++));
        FUZZ_CHECK(arrived == xmlCharsOnly(value),
                   QStringLiteral("attribute for %1 arrived as \"%2\"").arg(name, arrived));
    }
    return 0;
}
