#pragma once

#include <QString>

namespace sorvane {

struct CleanupCandidate;

// Unloads a user launch agent before its definition moves to the Trash. The
// service manager's bootout command does not exist on Linux; it is started when
// present, waited for within a bound, and its failure never fails a removal.
namespace LaunchAgentController {

// Does nothing for any kind but a launch agent; never throws.
void bootout(const CleanupCandidate& item);

namespace detail {
// The program and the longest wait; tests point them at a stand-in.
struct Settings {
    QString program = QStringLiteral("/bin/launchctl");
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
} // namespace detail

} // namespace LaunchAgentController
} // namespace sorvane
