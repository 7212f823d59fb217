#pragma once

#include "pzcore_export.h"
#include "recordset.h"
#include "result.h"

#include <QString>
#include <QVariant>

/**
 * Reads a business method's record-set answer: a record set (TRecordsetPtr) as it stands, a
 * QByteArray of UTF-8 record-set XML (read where it lies, without a copy), or a text of
 * record-set XML. Fails with the reason when the answer is none of these or its XML is refused.
 */
PZCORE_EXPORT Result<TRecordsetPtr> readResultRecordSet(const QVariant &result);
/** As above without the reason: nullptr when the answer holds no record set. */
PZCORE_EXPORT TRecordsetPtr resultRecordSet(const QVariant &result);
