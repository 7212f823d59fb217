#pragma once

#include "platform/core/businessresult.h"
#include "platform/core/xmlescape.h"

#include "platform/core/recordset.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <initializer_list>
#include <utility>

/**
 * Request texts and answers of business methods: single-element parameter texts, the record
 * set or text a method returned, and the service's failure message.
 */

/** One empty element with its attributes in the given order, every value escaped:
    paramElement(u"Param", {{u"module", m}, {u"key", k}}) gives <Param module="m" key="k"/>. */
QString paramElement(QStringView tag,
                     std::initializer_list<std::pair<QStringView, QString>> attributes);

/** A plain result as text (empty for no value and Null). */
QString resultText(const QVariant &result);

/** Shows the service's failure message with pzMsgBox, unless it is empty. */
void showServiceMessage(const QString &message, const QString &caption, int flags);

/** Text of a field of the record at a 0-based position; empty when the field is missing or
    Null. */
QString fieldText(const TRecordset &rs, QStringView field, int position);
/** Value of a field of the record at a 0-based position; Null when the field is missing. */
Variant fieldValue(const TRecordset &rs, QStringView field, int position);
