#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// The result state of an export; the engine itself only returns repaired or partial.
enum class RepairOutcomeState { repaired, partial, failed };

QString rawValue(RepairOutcomeState value);
template <>
const QList<RepairOutcomeState>& allCases<RepairOutcomeState>();
inline size_t qHash(RepairOutcomeState value, size_t seed = 0) { return ::qHash(rawValue(value), seed); }

} // namespace sorvane
