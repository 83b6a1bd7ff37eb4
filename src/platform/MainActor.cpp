#include "platform/MainActor.h"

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
    std::exception_ptr error;
    QFuture<void> future = QtConcurrent::run([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (isMainThread()) {
        // A nested loop, so main-bound work (hops of `work` included) keeps running.
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    future.waitForFinished();
    if (error)
        std::rethrow_exception(error);
}

} // namespace sorvane::platform::MainActor
