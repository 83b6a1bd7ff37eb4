#pragma once

#include <optional>
#include <sys/types.h>

namespace sorvane::platform {

// Which program has the focus, and bringing one to the front. Linux has no
// system-wide notion of an active application; where an X server answers (also
// XWayland), the window manager publishes the focused window (_NET_ACTIVE_WINDOW)
// and each window names its process (_NET_WM_PID). Without an X server nothing
// is known: available() is false and no other program counts as active.
namespace ActiveWindow {

// An X server answered and its window manager names the active window.
bool available();
// The process of the active window; absent when unknown.
std::optional<pid_t> activeProcess();
// Asks the window manager to activate the windows of this process. False when
// there is no X server or the process has no window.
bool activate(pid_t pid);

} // namespace ActiveWindow
} // namespace sorvane::platform
