#pragma once

#include <QString>

namespace sorvane {

// The order the file browser uses for names: letters without regard to case,
// runs of decimal digits by their numeric value. compare() is a total preorder,
// so lessThan() is a strict weak ordering fit for sorting.
namespace FinderOrder {
// Negative, zero or positive as a sorts before, with or after b.
int compare(const QString& a, const QString& b);
bool lessThan(const QString& a, const QString& b);
} // namespace FinderOrder

} // namespace sorvane
