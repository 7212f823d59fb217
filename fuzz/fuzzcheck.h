#pragma once

// What the fuzz targets share: a check that ends the run with a message libFuzzer keeps with
// the input that broke it, and the comparison of two record sets value by value.

#include "platform/core/recordset.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, message)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s: %s\n", #condition,                        \
                         qUtf8Printable(QString(message)));                                        \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

/** Same kind and value; NaN equals NaN (the document has one spelling for it). */
inline bool sameValue(const Variant &a, const Variant &b)
{
    if (a.type() == Variant::Double && b.type() == Variant::Double && std::isnan(a.toDouble())
        && std::isnan(b.toDouble()))
        return true;
    return a.type() == b.type() && a == b;
}

/** Empty when both record sets hold the same fields and values in the same order; else
    where they differ. */
inline QString difference(TRecordset &a, TRecordset &b)
{
    if (a.fieldCount() != b.fieldCount())
        return QStringLiteral("field count %1 / %2").arg(a.fieldCount()).arg(b.fieldCount());
    if (a.recordCount() != b.recordCount())
        return QStringLiteral("record count %1 / %2").arg(a.recordCount()).arg(b.recordCount());
    for (int f = 0; f < a.fieldCount(); ++f) {
        const FieldDef &x = a.fieldDef(f);
        const FieldDef &y = b.fieldDef(f);
        if (x.name != y.name || x.type != y.type)
            return QStringLiteral("field %1: %2 / %3").arg(f).arg(x.name, y.name);
    }
    a.moveFirst();
    b.moveFirst();
    for (int r = 0; !a.eof(); ++r, a.moveNext(), b.moveNext()) {
        for (int f = 0; f < a.fieldCount(); ++f) {
            if (!sameValue(a.value(f), b.value(f)))
                return QStringLiteral("record %1 field %2: \"%3\" / \"%4\"")
                    .arg(r)
                    .arg(a.fieldDef(f).name, a.value(f).toString(), b.value(f).toString());
        }
    }
    return {};
}

} // namespace fuzz
