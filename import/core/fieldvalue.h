#pragma once

#include "importsheet.h"

#include <QDate>
#include <QString>

#include <optional>

/** How a date with the year last is to be read; only a saved mapping says so. */
enum class DayMonthOrder { Unknown, DayFirst, MonthFirst };

/** The date of a spreadsheet's serial day number (the 1900 system with its 29 February 1900,
    which never was, or the 1904 system); none for a day before the first or past 9999. */
std::optional<QDate> serialToDate(double serial, bool date1904);

/** A field's value read from a cell: empty, a value, or the reason it does not read. */
struct TFieldValue
{
    enum State { Empty, Value, Invalid };
    State state = Empty;
    QString text;   // a number as decimal digits ("-1234.5"); a date as yyyy-MM-dd
    QString reason; // when Invalid: why, for the user
    QDate date;     // a date's value
};

/**
 * A number from a cell: blanks around it, thousands separators (groups of three), full-width
 * digits and signs, a trailing "%" (divided by 100), accounting negatives "(1,234.50)" and
 * leading signs are read; "—", "-", "--", "N/A" and blank cells are empty. The value comes back
 * as exact decimal text, never through a binary float.
 */
TFieldValue readNumber(const TImportCell &cell);

/**
 * A date from a cell: date cells, spreadsheet serials, yyyy-MM-dd, yyyy/MM/dd, yyyy.MM.dd,
 * yyyyMMdd and yyyy年M月d日 (a time after it is ignored); dd/MM/yyyy and MM/dd/yyyy only with
 * the order given. An impossible date is invalid.
 */
TFieldValue readDate(const TImportCell &cell, bool date1904, DayMonthOrder order);

/** A text from a cell: blanks around it trimmed; "—", "-", "N/A" are empty. Numbers keep the
    digits as written, error cells are invalid. */
TFieldValue readText(const TImportCell &cell);
