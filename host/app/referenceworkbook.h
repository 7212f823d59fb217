#pragma once

#include "platform/core/result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

/** A reference workbook as read for "Sys_ReferenceLoad": the rows of each kind it holds. */
struct ReferenceWorkbook
{
    /** Kind name → array of row objects (the kind's fields by name, vc_sheet, l_line). */
    QJsonObject rows;
    /** Per sheet read: "用户：3 行" and the like, in the file's order. */
    QStringList sheets;
    /** What was left out: sheets of no kind, columns of no field. */
    QStringList notes;
    int rowCount = 0;
};

/**
 * Reads an .xlsx workbook (one sheet per kind, named by the kind's caption: 用户, 账套, 证券,
 * 权限, 行情缺失提醒, 系统参数) or a CSV file of one kind (told by its name, else by its
 * headers) with the import's readers. The first non-empty row of a sheet holds the headers, as
 * the maintenance window shows them (or the field names); blank rows are skipped. Fails with a
 * message naming the file when it cannot be read, a sheet's headers lack a required field, or
 * nothing in it is reference data.
 */
Result<ReferenceWorkbook> readReferenceWorkbook(const QString &path);
