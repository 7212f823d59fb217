#pragma once

#include "platform/core/business.h"
#include "platform/core/result.h"

#include <QJsonObject>
#include <QString>

/** The parameters of "Sys_ReferenceLoad" for a workbook's rows; `checkOnly` keeps nothing. */
QString referenceLoadParams(const QJsonObject &rows, bool checkOnly);

/** Sends a workbook's rows to the service in one call: its report ("用户：新增 1 条，修改 0 条"
    a line per kind), or its refusal listing every row refused. */
Result<QString> loadReference(IBusinessService &service, const QJsonObject &rows, bool checkOnly);
