#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace sorvane::platform {

// Stand-in for the workspace's list of running applications. Linux has no
// registry of launched application bundles, so a running application is a
// process of the current user whose executable lies directly in the
// "Contents/MacOS" folder of a folder named "*.app":
//   <bundle>.app/Contents/MacOS/<executable>
// A process started by another process of the same executable (a forked worker)
// is part of that application, not an application of its own.
// Identifier and name come from the bundle's Contents/Info.plist
// ("CFBundleIdentifier"; "CFBundleDisplayName", else "CFBundleName").
// The launch date is the process's start time. "Active" is the application whose
// process (or a descendant of it) owns the focused X11 window (see ActiveWindow);
// without an X server only this application itself can be known to be active
// (Qt's application state).
namespace RunningApplications {

struct RunningApplication {
    pid_t processIdentifier = 0;
    QString bundlePath;        // the *.app folder
    QString executablePath;    // the process's executable
    QString localizedName;     // empty when the bundle names none
    QString bundleIdentifier;  // empty when the bundle has none
    std::optional<QDateTime> launchDate;
    // Start time in microseconds since the epoch: with the identifier it names
    // this one process, so a signal never reaches a later process of the same id.
    std::uint64_t startMicroseconds = 0;
    bool active = false;
    bool operator==(const RunningApplication&) const = default;
};

// The running applications in process-identifier order.
QList<RunningApplication> list();
// The same, with how many of the user's processes could not be read (stuck in
// an exec, or their reads refused): an application may run among those, so a
// bundle missing from a listing with unread processes is not known to be
// stopped.
// The user's processes whose executable the kernel would not name (not
// dumpable) are not counted there: each is named in unreadNames by its kernel
// name (see ProcessTable::Refused), and may be an application whose
// executable has that name.
struct Listing {
    QList<RunningApplication> applications;
    qsizetype unreadProcesses = 0;
    QList<QByteArray> unreadNames;
};
Listing listing();

// The running application of this process identifier, by the same rules as
// list(); absent when the process is none (cheap: reads only that process).
std::optional<RunningApplication> application(pid_t pid);

// The bundle a process's executable belongs to, by the rule above; empty when none.
QString bundleForExecutable(const QString& executablePath);

// Ask the application to quit (SIGTERM), or force it (SIGKILL). Only a process
// of the current user that is still the same process (identifier and start time)
// is signalled; false otherwise or when the signal could not be sent.
bool terminate(const RunningApplication& application);
bool forceTerminate(const RunningApplication& application);
// The process has ended (or is a zombie), or its identifier now names another
// process; false while its start cannot be read but its status says it runs.
bool isTerminated(const RunningApplication& application);
// Brings the application's windows to the front where the window manager allows it.
bool activate(const RunningApplication& application);

// A regular application (one with a window and a menu, as the user sees it): the
// bundle's Info.plist does not set "LSUIElement" or "LSBackgroundOnly" to true.
bool isRegular(const QString& bundlePath);

// The very process the record names (identifier and start time) still runs.
bool isRunning(const RunningApplication& application);

// Opens the application: starts "Contents/MacOS/<CFBundleExecutable>" of the
// bundle with an empty argument vector, detached, no shell. Refuses an executable
// name that is empty or holds "/" or "..", and one that is not an executable file
// inside the bundle. False with a reason when it did not start.
bool launch(const QString& bundlePath, QString* error = nullptr);

} // namespace RunningApplications
} // namespace sorvane::platform
