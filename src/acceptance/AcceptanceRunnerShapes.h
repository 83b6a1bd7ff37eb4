#pragma once

#include <QStringList>
#include <functional>
#include <optional>

// How the entry point launches an acceptance runner and turns its status into
// the process status. A synchronous runner is simply called on the main thread
// and its status returned; the two shapes here are for runners that need the
// main thread's event loop while they run. Neither creates a window or the GUI
// application object; a bare QCoreApplication is made when none exists yet.
namespace sorvane::AcceptanceRunnerShapes {

// A runner bound to the main thread: it starts as a task of the main event
// loop, which keeps serving main-thread work while the runner waits, and its
// status ends the loop.
int runInMainThreadTask(int& argc, char** argv, const std::function<int()>& runner);

// A runner that blocks while it waits for the system: it runs on a thread of its
// own (raised priority, for a user-started check) with the process arguments
// while the main thread serves its event loop. No status means 64.
int runInHelperTask(int& argc, char** argv,
                    const std::function<std::optional<int>(const QStringList& arguments)>& runner);

} // namespace sorvane::AcceptanceRunnerShapes
