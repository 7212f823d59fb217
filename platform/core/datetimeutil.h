#pragma once

#include "pzcore_export.h"
#include "variant.h"

#include <QDateTime>
#include <QString>

/** "yyyy-MM-dd": the date text of parameters and dialogs; empty for an invalid date. */
PZCORE_EXPORT QString pzDateToStr(const QDate &date);
/** "hh:mm:ss". */
PZCORE_EXPORT QString pzTimeToStr(const QTime &time);
/** Reads "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss" or "yyyy/MM/dd ...";
    the default when the text is none of these or names no real date. */
PZCORE_EXPORT QDateTime pzStrToDateTime(const QString &text, const QDateTime &defaultValue);
/** A date value as date and time; texts are read as pzStrToDateTime; invalid otherwise. */
PZCORE_EXPORT QDateTime pzVarToDateTime(const Variant &value);
/** The whole-day part of a date and time. */
PZCORE_EXPORT QDate pzWholeDay(const QDateTime &dateTime);
