#pragma once

#include "platform/core/xmlrecordset.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>

/** The log of the business services ("tavrel.service"): what the person running a service
    should know of that no caller is told. */
Q_DECLARE_LOGGING_CATEGORY(serviceLog)

/**
 * Reports the stored date texts that named no date and that list answers carried as Null: each
 * field and text once for the life of the service, however often the list is read again.
 */
class StoredDateLog
{
public:
    void report(const RowsetXmlWriter::BadDates &bad);

private:
    QSet<QString> m_reported; // field and text
};
