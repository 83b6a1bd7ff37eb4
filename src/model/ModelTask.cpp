#include "model/ModelTask.h"

#include <QTimer>

#include <QDebug>

namespace sorvane {

void ModelTask::promise_type::unhandled_exception()
{
    // The model's operations catch what their services throw; anything that still
    // escapes ends the operation, never the event loop that resumed it.
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& error) {
        qWarning("Sorvane model task ended by an error: %s", error.what());
    } catch (...) {
        qWarning("Sorvane model task ended by an unknown error");
    }
    promise.finish();
}

void ModelTask::resumeOnGuiThread(const QPointer<QObject>& guard, std::coroutine_handle<> handle)
{
    QObject* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [guard, handle] {
            if (guard)
                handle.resume();
            else
                handle.destroy();
        },
        Qt::QueuedConnection);
}

namespace ModelTaskDetail {

PriorityScope::PriorityScope(QThread::Priority priority) : m_previous(QThread::currentThread()->priority())
{
    QThread::currentThread()->setPriority(priority);
}

PriorityScope::~PriorityScope()
{
    // A pool thread started without a priority of its own reports InheritPriority,
    // which cannot be set back; normal is what it ran at.
    QThread::currentThread()->setPriority(m_previous == QThread::InheritPriority ? QThread::NormalPriority
                                                                                  : m_previous);
}

void FutureAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    auto* watcher = new QFutureWatcher<void>();
    const QPointer<QObject> guard = m_guard;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, guard, handle] {
        watcher->deleteLater();
        if (guard)
            handle.resume();
        else
            handle.destroy();
    });
    watcher->setFuture(m_future);
}

} // namespace ModelTaskDetail
void ModelTaskDetail::PauseAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    const QPointer<QObject> guard = m_guard;
    // No context object: the timer fires even when the guard is gone, so the
    // coroutine is dropped rather than left suspended for ever.
    QTimer::singleShot(m_milliseconds, [guard, handle] { ModelTask::resumeOnGuiThread(guard, handle); });
}

} // namespace sorvane
