#pragma once

#include "core/LaunchItemRuntimeState.h"

#include <QString>
#include <optional>

namespace sorvane {

// One launchd definition matched to an application, with what the scan saw of
// it at run time and the texts the screens show for it.
struct LaunchAgentInfo {
    QString id;
    QString label;
    QString path;
    QString program;
    bool keepAlive = false;
    bool runAtLoad = false;
    bool requiresAdmin = false;
    std::optional<QString> helperPath;
    LaunchItemRuntimeState runtimeState = LaunchItemRuntimeState::unknown;

    // Why the item starts, in English.
    QString reason() const;
    QString localizedReason(const QString& language) const;
    QString scopeText(const QString& language) const;
    QString runtimeText(const QString& language) const;
    QString displayName(const QString& language) const;
    // What disabling the item may interrupt, by the service role of the item.
    QString functionalImpact(const QString& appName, const QString& language) const;

    bool operator==(const LaunchAgentInfo&) const = default;
};

size_t qHash(const LaunchAgentInfo& info, size_t seed = 0);

} // namespace sorvane
