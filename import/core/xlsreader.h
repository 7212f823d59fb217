#pragma once

#include "csvreader.h"
#include "importsheet.h"
#include "platform/core/result.h"

#include <QByteArray>

#include <vector>

/**
 * The sheets of an .xls workbook (BIFF5 and BIFF8) by libfreexl: texts, numbers, and dates
 * as the cells' formats say. Fails on a file that is not an .xls workbook, a damaged one and
 * one with a password.
 */
Result<std::vector<TImportSheet>> readXls(const QByteArray &bytes,
                                          const TReadProgress &progress = {});
