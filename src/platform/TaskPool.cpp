#include "platform/TaskPool.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace sorvane::platform::TaskPool {

namespace {
// Tasks mostly wait on disks, children and the network; a few run side by side
// even on one CPU so that a long one does not hold up the rest.
constexpr int minimumTaskThreads = 4;
} // namespace

QThreadPool* instance()
{
    // Destroyed at exit after waiting for the tasks still running, as Qt's own.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setObjectName(QStringLiteral("Sorvane tasks"));
        pool.setMaxThreadCount(std::max(minimumTaskThreads, QThread::idealThreadCount()));
        return true;
    }();
    static_cast<void>(configured);
    return &pool;
}

namespace {
// Set on the threads running a forEachIndex body: a nested call there runs on
// that thread alone, as the outer one already keeps every CPU busy.
thread_local bool insideForEachIndex = false;
} // namespace

void forEachIndex(size_t count, const std::function<void(size_t)>& body)
{
    std::atomic<size_t> next {0};
    const auto drain = [&next, count, &body] {
        const bool outer = insideForEachIndex;
        insideForEachIndex = true;
        for (size_t index = next++; index < count; index = next++)
            body(index);
        insideForEachIndex = outer;
    };
    // The caller is one of the workers, so the helpers number one fewer than the CPUs.
    const int helpers = insideForEachIndex
        ? 0
        : int(std::min<size_t>(count > 0 ? count - 1 : 0, size_t(std::max(0, QThread::idealThreadCount() - 1))));
    if (helpers == 0) {
        drain();
        return;
    }
    QThreadPool helpersPool;
    helpersPool.setMaxThreadCount(helpers);
    for (int i = 0; i < helpers; ++i)
        helpersPool.start(drain);
    drain();
    helpersPool.waitForDone();
}

} // namespace sorvane::platform::TaskPool
