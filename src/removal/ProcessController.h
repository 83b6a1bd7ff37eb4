#pragma once

#include "core/SorvaneError.h"

#include <QString>
#include <stop_token>

namespace sorvane {

struct AppInfo;

namespace platform::RunningApplications {
struct RunningApplication;
}

// Whether an application runs, and quitting it before its bundle moves.
namespace ProcessController {

class ProcessError : public SorvaneError {
public:
    enum class Case { stillRunning };
    static ProcessError stillRunning() { return ProcessError(); }
    Case errorCase() const { return Case::stillRunning; }
    QString description() const override;
    bool operator==(const ProcessError&) const { return true; }
};

// A running application matches by bundle location or bundle identifier; failing
// that, any process of the user whose executable lies inside the bundle counts.
bool isAppRunning(const AppInfo& app);

// Asks every matching application to quit (SIGTERM) and waits up to 30 polls of
// 100 ms; with allowForceQuit, forces the same applications (SIGKILL) and waits up
// to 20 more polls. Throws ProcessError::stillRunning when a match remains, or
// CancellationError as soon as `stop` is requested during a wait.
void quitApp(const AppInfo& app, bool allowForceQuit, std::stop_token stop = {});

namespace detail {
// The matching tests in order: bundle location, bundle identifier, and for the
// quit also the executable lying inside the bundle (the bundle path followed by
// "/", so a sibling bundle whose name merely extends this one is not included).
bool matches(const platform::RunningApplications::RunningApplication& entry, const AppInfo& app, bool includeExecutable);
} // namespace detail

} // namespace ProcessController
} // namespace sorvane
