#pragma once

// Routines of the shared service library pzCommon, reached by name at run time through
// GetLibProcAddress("pzCommon.dll", "<routine>"). The library itself answers them from the
// business service; callers treat a missing library or routine as "not available".

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

extern "C" {
/** Fills parallel key and name lists of a named dictionary ("用户列表", "用户账套", "基金账套",
    "管理账套"); returns the number of entries. The lists are cleared first. */
using FillDictionaryToItemsProc
    = int (*)(const char16_t *dictionary, QStringList *keys, QStringList *names);
/** The database's current date and time, as wall-clock msecs since 1970-01-01T00:00. */
using GetDatabaseDateProc = int64_t (*)();
/** Information on the calling module, asked with a parameter text and flags 0; the result
    holds record-set XML text, the message the service's text. On failure the result stays
    unassigned and the message says why (it may be empty when the service gave no text). */
using CurrentModuleInfoProc
    = void (*)(const char16_t *params, int32_t flags, QVariant *result, QString *message);
}

inline constexpr const char *kPzCommonLibrary = "pzCommon.dll";
