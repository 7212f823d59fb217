/*
 * Packs a workbook's rows as compact JSON inside a short XML parameter text, sends it in one
 * business call and turns the call's status into a Result.
 */
#include "referenceload.h"

#include "platform/core/xmlescape.h"

#include <QJsonDocument>

QString referenceLoadParams(const QJsonObject &rows, bool checkOnly)
{
    const QString json = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    // The JSON is escaped so that quotes or < in a cell cannot break the XML. Both values go into
    // one arg() call, so a "%2" inside the data is left as it is.
    return QStringLiteral("<Params><rows>%1</rows><l_check>%2</l_check></Params>")
        .arg(xmlAttributeEscaped(json), checkOnly ? QStringLiteral("1") : QStringLiteral("0"));
}

Result<QString> loadReference(IBusinessService &service, const QJsonObject &rows, bool checkOnly)
{
    QVariant result;
    QString message;
    if (service.Call(QStringLiteral("Sys_ReferenceLoad"), referenceLoadParams(rows, checkOnly),
                     result, message)
        < 0)
        return Result<QString>::failure(message);
    return result.toString();
}
