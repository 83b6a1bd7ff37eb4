/*
 * Gives each runtime state its raw value and lists the states, which is what lets fromRawValue
 * turn text back into a state; one missing from the list would never be matched.
 */
#include "core/LaunchItemRuntimeState.h"

namespace sorvane {

QString rawValue(LaunchItemRuntimeState state)
{
    switch (state) {
    case LaunchItemRuntimeState::running: return QStringLiteral("running");
    case LaunchItemRuntimeState::notDetected: return QStringLiteral("notDetected");
    case LaunchItemRuntimeState::unknown: return QStringLiteral("unknown");
    }
    return {};
}

template <>
const QList<LaunchItemRuntimeState>& allCases<LaunchItemRuntimeState>()
{
    static const QList<LaunchItemRuntimeState> cases = {
        LaunchItemRuntimeState::running, LaunchItemRuntimeState::notDetected, LaunchItemRuntimeState::unknown};
    return cases;
}

} // namespace sorvane
