/*
 * Turns a business method's answer into a record set by its exact stored type: a record set passes
 * through, bytes and text go to the XML reader, and other values become text first.
 * resultRecordSet runs the same reading and drops the reason for a failure.
 */
#include "businessresult.h"

#include "xmlrecordset.h"

Result<TRecordsetPtr> readResultRecordSet(const QVariant &result)
{
    const auto none
        = [] { return Result<TRecordsetPtr>::failure(QStringLiteral("服务没有返回记录集")); };
    const QMetaType type = result.metaType();
    if (type == QMetaType::fromType<TRecordsetPtr>()) {
        TRecordsetPtr rs = result.value<TRecordsetPtr>();
        if (!rs)
            return none();
        return rs;
    }
    // The answer's own bytes or text are read where they lie (constData does not detach).
    if (type == QMetaType::fromType<QByteArray>())
        return XmlToRecordSetUtf8(*static_cast<const QByteArray *>(result.constData()));
    if (type == QMetaType::fromType<QString>())
        return XmlToRecordSetUtf8(static_cast<const QString *>(result.constData())->toUtf8());
    // Empty bytes or text have already returned through the XML reader above.
    if (!result.isValid() || result.isNull())
        return none();
    return XmlToRecordSetUtf8(Variant::fromQVariant(result).toString().toUtf8());
}

TRecordsetPtr resultRecordSet(const QVariant &result)
{
    Result<TRecordsetPtr> read = readResultRecordSet(result);
    return read ? std::move(read).value() : TRecordsetPtr();
}
