#pragma once

#include <QFuture>

#include <functional>
#include <optional>

namespace sorvane::platform {

// The main thread as the one place where main-bound work runs. Work that must
// not block it is handed to a worker while the main thread keeps serving its
// event loop, so main-bound steps of that work (hops back with run()) still
// get their turn. A QCoreApplication must exist.
namespace MainActor {

// True on the thread of the application object.
bool isMainThread();

// Runs `work` on the main thread and waits for it; in place when called there.
// An exception of `work` comes back to the caller. The main thread must be
// serving its event loop (see awaitDetached).
void run(const std::function<void()>& work);

template <typename T>
T run(const std::function<T()>& work)
{
    std::optional<T> result;
    run(std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}

// Runs `work` on a worker thread and returns when it ends, serving the main
// thread's events meanwhile when called there. The exception of `work`, if any,
// is rethrown here.
void awaitDetached(const std::function<void()>& work);

// Returns when `future` has finished, serving this thread's events meanwhile
// (a nested loop), so main-bound steps of its work still get their turn.
void awaitFuture(const QFuture<void>& future);

template <typename T>
T awaitDetached(const std::function<T()>& work)
{
    std::optional<T> result;
    awaitDetached(std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}

} // namespace MainActor
} // namespace sorvane::platform
