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
    // unreadable: some of the user's processes could not be read, so whether
    // the app runs is not known.
    enum class Case { stillRunning, unreadable };
    static ProcessError stillRunning() { return ProcessError(Case::stillRunning); }
    static ProcessError unreadable() { return ProcessError(Case::unreadable); }
    Case errorCase() const { return m_case; }
    QString description() const override;
    bool operator==(const ProcessError&) const = default;

private:
    explicit ProcessError(Case errorCase) : m_case(errorCase) {}
    Case m_case;
};

// Whether an application runs: `unknown` when it was not seen running but some
// of the user's processes could not be read, among which it may run: one stuck
// in an exec, or one whose executable the kernel would not name (not dumpable)
// and whose kernel name is that of one of the app's executables.
enum class RunningState { notRunning, running, unknown };

// A running application matches by bundle location or bundle identifier; failing
// that, any process of the user whose executable lies inside the bundle counts.
RunningState runningState(const AppInfo& app);
// Running, or not known not to run: an app whose state is unknown is never
// taken for stopped.
bool isAppRunning(const AppInfo& app);

// Asks every matching application to quit (SIGTERM) and waits up to 30 polls of
// 100 ms; with allowForceQuit, forces the same applications (SIGKILL) and waits up
// to 20 more polls. Throws ProcessError::stillRunning when a match remains,
// ProcessError::unreadable when whether one runs cannot be read, or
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
