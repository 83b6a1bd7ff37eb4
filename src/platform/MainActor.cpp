#include "platform/MainActor.h"

#include "platform/TaskPool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace sorvane::platform::MainActor {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void run(const std::function<void()>& work)
{
    if (isMainThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void awaitDetached(const std::function<void()>& work)
{
    // Off the main thread the caller is a worker already; it does the work
    // itself instead of waiting for a pool it may be occupying.
    if (!isMainThread()) {
        work();
        return;
    }
    std::exception_ptr error;
    QFuture<void> future = QtConcurrent::run(TaskPool::instance(), [&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    // Main-bound work (hops of `work` included) keeps running meanwhile.
    awaitFuture(future);
    future.waitForFinished();
    if (error)
        std::rethrow_exception(error);
}

void awaitFuture(const QFuture<void>& future)
{
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

} // namespace sorvane::platform::MainActor
