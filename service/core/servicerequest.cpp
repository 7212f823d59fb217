#include "servicerequest.h"

#include "msgbox.h"
#include "xmlrecordset.h"

QString paramElement(QStringView tag,
                     std::initializer_list<std::pair<QStringView, QString>> attributes)
{
    QString out = u'<' + tag.toString();
    for (const auto &[name, value] : attributes)
        out += u' ' + name.toString() + QStringLiteral("=\"") + xmlAttributeEscaped(value) + u'"';
    out += u"/>";
    return out;
}

TRecordsetPtr resultRecordSet(const QVariant &result)
{
    if (result.metaType() == QMetaType::fromType<TRecordsetPtr>())
        return result.value<TRecordsetPtr>();
    const QString xml = resultText(result);
    TRecordsetPtr rs;
    if (xml.isEmpty() || !XmlToRecordSet(xml, rs))
        return nullptr;
    return rs;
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
    if (column < 0)
        return Variant::null();
    return rs.valueAt(column, position);
}

QString fieldText(const TRecordset &rs, QStringView field, int position)
{
    return fieldValue(rs, field, position).toString();
}
