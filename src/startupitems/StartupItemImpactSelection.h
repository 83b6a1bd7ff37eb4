#pragma once

#include "core/AppInfo.h"
#include "core/LaunchAgentInfo.h"

namespace sorvane {

// The startup item whose impact sheet is on screen, with its application.
struct StartupItemImpactSelection {
    AppInfo app;
    LaunchAgentInfo agent;

    QString id() const { return agent.id; }
    bool operator==(const StartupItemImpactSelection&) const = default;
};

} // namespace sorvane
