#pragma once

#include "core/AdaptiveColor.h"
#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// Where one queued file stands.
enum class RepairTaskPhase { queued, diagnosing, ready, repairing, verifying, repaired, partial, failed, cancelled };

QString rawValue(RepairTaskPhase phase);
template <>
const QList<RepairTaskPhase>& allCases<RepairTaskPhase>();
inline size_t qHash(RepairTaskPhase phase, size_t seed = 0) { return ::qHash(rawValue(phase), seed); }
// The phase's name in the interface language (through the repair text table).
QString title(RepairTaskPhase phase, const QString& language);
AdaptiveColor tint(RepairTaskPhase phase);

} // namespace sorvane
