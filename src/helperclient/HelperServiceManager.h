#pragma once

#include "helperclient/RecoveryHelperServiceState.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The service manager's side of the helper: its status, registration and
// removal. On Linux registration runs the bundled helper's root installer
// through pkexec ("install" / "uninstall", nothing else on its command line) and
// the status is read from the installed systemd units. Tests substitute the
// whole backend.
namespace sorvane::HelperServiceManager {

struct Backend {
    std::function<RecoveryHelperServiceState()> status;
    // Nothing on success, else the error's description.
    std::function<std::optional<QString>()> registerService;
    std::function<std::optional<QString>()> unregisterService;
    std::function<void(std::chrono::milliseconds)> sleep;
    // A daemon that tests or fixtures started by hand ($SORVANE_HELPER_SOCKET):
    // it counts as the enabled current build, and registration leaves it alone.
    std::function<bool()> startedByHand;
};

void setBackend(std::optional<Backend> backend);

RecoveryHelperServiceState status();
std::optional<QString> registerService();
std::optional<QString> unregisterService();
void sleep(std::chrono::milliseconds duration);
bool startedByHand();

// Forgets a dismissed administrator prompt, so the next registration asks again.
void clearDismissal();

namespace detail {
// The Linux backend's pieces, for tests.
RecoveryHelperServiceState systemStatus();
// "" when the application and its bundled helper are root-controlled, else the
// message telling the user to install Sorvane first.
QString installationProblem(const QString& bundle);
} // namespace detail

} // namespace sorvane::HelperServiceManager
