#pragma once

#include "platform/SystemTools.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace sorvane {

struct CleanupCandidate;

// Unloads a user launch agent before its definition moves to the Trash. On Linux
// the user's service manager stands in for the launch agent domain: when a user
// systemd unit named after the agent's label ("<label>.service" in the user's
// unit folders) exists, it is stopped and disabled with `systemctl --user`;
// otherwise the agent is not loaded and nothing is started. When a run fails,
// the service manager is asked what is really left: a unit it reports stopped
// or disabled (or a user service manager that does not run at all, so nothing
// of it runs) counts as done. The definition goes to the Trash either way, so a
// failure here never fails a removal.
namespace LaunchAgentController {

enum class BootoutOutcome {
    notALaunchAgent, // any other kind: nothing to do
    notLoaded,       // no user unit of the agent's label
    unloaded,        // stopped and disabled
    leftEnabled,     // stopped, but still enabled: it may start at the next login
    leftRunning,     // disabled, but it may still be running
    failed,          // neither: the service manager refused, could not start, or took too long
};

// Never throws; waits at most twice the bound.
BootoutOutcome bootout(const CleanupCandidate& item);

namespace detail {
// The program and the longest wait for each of its runs; tests point them at a
// stand-in.
struct Settings {
    QString program = platform::SystemTools::systemctl;
    int waitMilliseconds = 10000;
};
Settings settings();
class ScopedSettings {
public:
    explicit ScopedSettings(Settings settings);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;
private:
    Settings m_previous;
};

// The agent's "Label" (the file name without ".plist" when it has none); none
// when it cannot name a unit (empty, too long, or other than letters, digits and
// ":-_.\@").
std::optional<QString> unitLabel(const QString& definitionPath);
// $XDG_CONFIG_HOME/systemd/user and $XDG_DATA_HOME/systemd/user (with their
// defaults under the home folder).
QStringList userUnitFolders();
// Whether the user's service manager runs: its private socket in the runtime
// folder ($XDG_RUNTIME_DIR, else /run/user/<uid>) exists.
bool userServiceManagerRuns();
} // namespace detail

} // namespace LaunchAgentController
} // namespace sorvane
