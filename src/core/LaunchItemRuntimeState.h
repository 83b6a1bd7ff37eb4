#pragma once

#include "core/RawValue.h"

#include <QHash>

namespace sorvane {

// What the scan saw of a launch item's process.
enum class LaunchItemRuntimeState { running, notDetected, unknown };

QString rawValue(LaunchItemRuntimeState state);
template <>
const QList<LaunchItemRuntimeState>& allCases<LaunchItemRuntimeState>();
inline size_t qHash(LaunchItemRuntimeState state, size_t seed = 0) { return ::qHash(int(state), seed); }

} // namespace sorvane
