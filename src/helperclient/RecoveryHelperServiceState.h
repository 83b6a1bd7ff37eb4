#pragma once

#include <QString>
#include <optional>

namespace sorvane {

// The helper's registration as the service manager reports it.
enum class RecoveryHelperServiceState { notRegistered, enabled, requiresApproval, notFound };

// What installIfNeeded does for a state and the stored and current builds.
enum class RecoveryHelperRegistrationAction {
    register_,
    refresh,
    connect,
    requestApproval,
};

namespace RecoveryHelperRegistration {
RecoveryHelperRegistrationAction evaluate(RecoveryHelperServiceState state, const std::optional<QString>& registeredBuild,
                                          const QString& currentBuild);
} // namespace RecoveryHelperRegistration

} // namespace sorvane
