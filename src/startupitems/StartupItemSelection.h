#pragma once

#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "core/LaunchAgentInfo.h"

#include <optional>

namespace sorvane {

// A current-user startup item waiting in the disable confirmation: its
// application, the item, and the plan item of its definition file.
struct StartupItemSelection {
    AppInfo app;
    LaunchAgentInfo agent;
    CleanupCandidate candidate;

    QString id() const { return candidate.id; }
    bool operator==(const StartupItemSelection&) const = default;

    // The launch-agent plan item of `app` whose path is exactly the item's
    // definition; other kinds with the same path do not count.
    static std::optional<CleanupCandidate> definitionCandidate(const AppInfo& app, const LaunchAgentInfo& agent);
};

} // namespace sorvane
