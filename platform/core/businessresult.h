#pragma once

#include "pzcore_export.h"
#include "recordset.h"

#include <QString>
#include <QVariant>

/**
 * Reads a business method's record-set answer: a record set (TRecordsetPtr) as it stands, a
 * QByteArray of UTF-8 record-set XML (read where it lies, without a copy), or a text of
 * record-set XML. Returns false with no record set and the reason in `error` when the answer is
 * none of these or its XML is refused.
 */
PZCORE_EXPORT bool resultRecordSet(const QVariant &result, TRecordsetPtr &rs, QString &error);
/** As above without the reason: nullptr when the answer holds no record set. */
PZCORE_EXPORT TRecordsetPtr resultRecordSet(const QVariant &result);
