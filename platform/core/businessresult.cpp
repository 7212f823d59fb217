/*
 * Turns the QVariant a business call answered with into a record set, choosing the reader by the
 * exact type stored in it.
 */
#include "businessresult.h"

#include "xmlrecordset.h"

bool resultRecordSet(const QVariant &result, TRecordsetPtr &rs, QString &error)
{
    // Cleared first, so a failure below does not leave the caller's earlier record set in place.
    rs.reset();
    const QMetaType type = result.metaType();
    if (type == QMetaType::fromType<TRecordsetPtr>()) {
        rs = result.value<TRecordsetPtr>();
        if (!rs)
            error = QStringLiteral("服务没有返回记录集");
        return bool(rs);
    }
    // The answer's own bytes or text are read where they lie (constData does not detach).
    if (type == QMetaType::fromType<QByteArray>())
        return XmlToRecordSetUtf8(*static_cast<const QByteArray *>(result.constData()), rs, error);
    if (type == QMetaType::fromType<QString>())
        return XmlToRecordSet(*static_cast<const QString *>(result.constData()), rs, error);
    // Tested after the typed branches, so a null QByteArray or QString still goes to its XML
    // reader.
    if (!result.isValid() || result.isNull()) {
        error = QStringLiteral("服务没有返回记录集");
        return false;
    }
    return XmlToRecordSet(Variant::fromQVariant(result).toString(), rs, error);
}

TRecordsetPtr resultRecordSet(const QVariant &result)
{
    TRecordsetPtr rs;
    QString error;
    resultRecordSet(result, rs, error);
    return rs;
}
