#pragma once

#include <QThreadPool>

#include <cstddef>
#include <functional>

namespace sorvane::platform {

// Where the application's background work runs, so that no thread ever waits
// for work queued behind itself on the pool it occupies.
namespace TaskPool {

// The pool of the application's background tasks. Never Qt's global pool: Qt
// scales images on that one while the GUI thread waits, so a task holding all
// of its threads would freeze the window.
QThreadPool* instance();

// Runs `body` for every index below `count`, on the calling thread and on the
// threads of a bounded pool of its own (none when the process has one CPU),
// and returns when all are done. Its helpers wait for nothing, so this is safe
// from any thread, a pool thread included. Called again from inside `body`, it
// runs on that thread alone. Exceptions must not leave `body`.
void forEachIndex(size_t count, const std::function<void(size_t)>& body);

} // namespace TaskPool
} // namespace sorvane::platform
