#pragma once

#include <functional>

class QObject;

namespace sorvane::platform {

// The signals that ask a desktop application to end: SIGTERM (a session ending,
// `kill`), SIGINT (Ctrl+C in the terminal it was started from) and SIGHUP (that
// terminal closing). Their default ends the process at once, leaving behind what
// it would have removed on the way out (its single-instance socket file).
namespace TerminationSignals {

// From now on each of them calls `quit` on the thread of `context` (once per
// signal, from its event loop) for as long as `context` lives; the handlers it
// replaced come back with it. A second signal of the same kind, before `quit`
// has ended the process, ends it as the default does: a program that does not
// get back to its event loop can still be ended.
void quitOn(QObject* context, std::function<void()> quit);

} // namespace TerminationSignals
} // namespace sorvane::platform
