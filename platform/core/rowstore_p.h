// Inside of the row store, shared by the files it is made of.
#pragma once

#include "rowstore.h"

namespace pz {

// units * 10^exp, false when it does not fit.
inline bool mulPow10(qint64 units, int exp, qint64 &out)
{
    if (exp < 0 || exp > 18)
        return false;
    return !__builtin_mul_overflow(units, Decimal::pow10(exp), &out);
}

} // namespace pz
