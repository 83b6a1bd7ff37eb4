/*
 * Finds an item's plan entry by linear search, returning a copy of the first match, or nullopt
 * when none fits.
 */
#include "startupitems/StartupItemSelection.h"

namespace sorvane {

std::optional<CleanupCandidate> StartupItemSelection::definitionCandidate(const AppInfo& app, const LaunchAgentInfo& agent)
{
    for (const CleanupCandidate& candidate : app.cleanupCandidates) {
        if (candidate.kind == CleanupCandidate::Kind::launchAgent && candidate.path == agent.path)
            return candidate;
    }
    return std::nullopt;
}

} // namespace sorvane
