#pragma once

#include "core/AdaptiveColor.h"
#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// How a diagnostic check came out; the raw value is the label shown beside it.
enum class RepairFindingLevel { ok, warning, failed, info };

QString rawValue(RepairFindingLevel value);
template <>
const QList<RepairFindingLevel>& allCases<RepairFindingLevel>();
inline size_t qHash(RepairFindingLevel value, size_t seed = 0) { return ::qHash(rawValue(value), seed); }
QString systemImage(RepairFindingLevel level);
AdaptiveColor tint(RepairFindingLevel level);

} // namespace sorvane
