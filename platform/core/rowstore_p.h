// Inside of the row store, shared by the files it is made of.
#pragma once

#include "rowstore.h"

namespace pz {

// units * 10^exp, false when it does not fit.
inline bool mulPow10(qint64 units, int exp, qint64 &out)
{
    // Entry n is 10^n, up to 10^18, the largest power of ten that a qint64 holds.
    static constexpr qint64 pow10[19] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000};
    // Comes before the table is read, as such an exponent would index outside it. The answer is
    // false even for 0 units, and out stays untouched.
    if (exp < 0 || exp > 18)
        return false;
    // The builtin returns true on overflow and still stores the wrapped product, so out counts
    // only when this returns true. Units 125 with exp 2 give 12500.
    return !__builtin_mul_overflow(units, pow10[exp], &out);
}

} // namespace pz
