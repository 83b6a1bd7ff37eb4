#pragma once

#include <QtGlobal>
#include <limits>

namespace sorvane {

// Sums of byte counts from measurements saturate at the 64-bit limits instead of
// overflowing, so an absurd measurement cannot wrap a total around or crash.
namespace ByteTotals {
inline qint64 add(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The saturating sum of the items' `sizeBytes`.
template <typename Items>
qint64 sizeOf(const Items& items)
{
    qint64 total = 0;
    for (const auto& item : items)
        total = add(total, item.sizeBytes);
    return total;
}
} // namespace ByteTotals

} // namespace sorvane
