#include "servicerequest.h"

#include "platform/core/msgbox.h"

QString paramElement(QStringView tag,
                     std::initializer_list<std::pair<QStringView, QString>> attributes)
{
    QString out = u'<' + tag.toString();
    // Only values are escaped; the tag and attribute names go in as given and must be valid XML
    // names.
    for (const auto &[name, value] : attributes)
        out += u' ' + name.toString() + QStringLiteral("=\"") + xmlAttributeEscaped(value) + u'"';
    out += u"/>";
    return out;
}

QString resultText(const QVariant &result)
{
    return Variant::fromQVariant(result).toString();
}

void showServiceMessage(const QString &message, const QString &caption, int flags)
{
    if (!message.isEmpty())
        pzMsgBox(message, caption, flags);
}

Variant fieldValue(const TRecordset &rs, QStringView field, int position)
{
    const int column = rs.fieldIndex(field);
    // Checked here, so valueAt never gets a negative column.
    if (column < 0)
        return Variant::null();
    return rs.valueAt(column, position);
}

QString fieldText(const TRecordset &rs, QStringView field, int position)
{
    return fieldValue(rs, field, position).toString();
}
