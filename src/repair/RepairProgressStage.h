#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// The stage named in a progress report.
enum class RepairProgressStage { diagnosing, repairing, verifying };

QString rawValue(RepairProgressStage value);
template <>
const QList<RepairProgressStage>& allCases<RepairProgressStage>();
inline size_t qHash(RepairProgressStage value, size_t seed = 0) { return ::qHash(rawValue(value), seed); }

} // namespace sorvane
