#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/TaskPool.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace sorvane {

// One asynchronous operation of the model, written as a coroutine. Its body runs
// on the GUI thread: it starts in the caller and every await resumes it there
// through the event loop, so the model is only ever touched from one thread. Its
// future finishes when the body returns, that is after the last result was
// published. A coroutine is always given the model as its guard: when the model is
// gone by the time an await completes, the coroutine is dropped instead of resumed
// and its future finishes as cancelled.
//
// Coroutine parameters are copied into the coroutine, so they must be taken by value.
// Await named awaiters (`auto move = ModelTask::detached(...); co_await move;`):
// g++ 12 destroys temporaries of a co_await expression twice.
class ModelTask {
public:
    struct promise_type {
        QPromise<void> promise;

        ModelTask get_return_object()
        {
            promise.start();
            return ModelTask(promise.future());
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() { promise.finish(); }
        void unhandled_exception();
    };

    QFuture<void> future() const { return m_future; }

    // Awaitable: runs `work` on the application's task pool at the given priority and resumes
    // with its result (or rethrows what it threw) on the GUI thread.
    template <typename Work>
    static auto detached(QObject* guard, QThread::Priority priority, Work work);
    // The same on a pool of the caller's (one thread: a serial context of its own).
    template <typename Work>
    static auto detached(QObject* guard, QThreadPool* pool, QThread::Priority priority, Work work);

    // Awaitable: resumes on the GUI thread after the given time.
    static auto pause(QObject* guard, int milliseconds);

    // Awaitable: resumes when the future has finished.
    static auto finished(QObject* guard, QFuture<void> future);

    // Queues `resume` of the handle to the GUI thread, or drops the coroutine when
    // the guard is gone.
    static void resumeOnGuiThread(const QPointer<QObject>& guard, std::coroutine_handle<> handle);

private:
    explicit ModelTask(QFuture<void> future) : m_future(std::move(future)) {}
    QFuture<void> m_future;
};

namespace ModelTaskDetail {

// Sets the pool thread's priority for one piece of work and puts it back afterwards.
class PriorityScope {
public:
    explicit PriorityScope(QThread::Priority priority);
    ~PriorityScope();
    PriorityScope(const PriorityScope&) = delete;
    PriorityScope& operator=(const PriorityScope&) = delete;

private:
    QThread::Priority m_previous;
};

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename Work>
class DetachedAwaiter {
    using Raw = std::invoke_result_t<Work>;
    using Value = std::conditional_t<std::is_void_v<Raw>, std::monostate, Raw>;

public:
    DetachedAwaiter(QObject* guard, QThreadPool* pool, QThread::Priority priority, Work work)
        : m_guard(guard), m_pool(pool), m_priority(priority), m_work(std::move(work))
        , m_outcome(std::make_shared<Outcome<Value>>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto outcome = m_outcome;
        auto work = std::move(m_work);
        const QPointer<QObject> guard = m_guard;
        const QThread::Priority priority = m_priority;
        // The result comes back through the coroutine, not through the future.
        QThreadPool* pool = m_pool ? m_pool : platform::TaskPool::instance();
        static_cast<void>(QtConcurrent::run(pool, [outcome, work = std::move(work), guard, priority, handle]() mutable {
            {
                PriorityScope scope(priority);
                try {
                    if constexpr (std::is_void_v<Raw>) {
                        work();
                        outcome->value.emplace();
                    } else {
                        outcome->value.emplace(work());
                    }
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            }
            ModelTask::resumeOnGuiThread(guard, handle);
        }));
    }

    Raw await_resume()
    {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<Raw>)
            return std::move(*m_outcome->value);
    }

private:
    QPointer<QObject> m_guard;
    QThreadPool* m_pool;
    QThread::Priority m_priority;
    Work m_work;
    std::shared_ptr<Outcome<Value>> m_outcome;
};

class FutureAwaiter {
public:
    FutureAwaiter(QObject* guard, QFuture<void> future) : m_guard(guard), m_future(std::move(future)) {}

    bool await_ready() const { return m_future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const {}

private:
    QPointer<QObject> m_guard;
    QFuture<void> m_future;
};

class PauseAwaiter {
public:
    PauseAwaiter(QObject* guard, int milliseconds) : m_guard(guard), m_milliseconds(milliseconds) {}

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const {}

private:
    QPointer<QObject> m_guard;
    int m_milliseconds;
};

} // namespace ModelTaskDetail

template <typename Work>
auto ModelTask::detached(QObject* guard, QThread::Priority priority, Work work)
{
    return ModelTaskDetail::DetachedAwaiter<Work>(guard, nullptr, priority, std::move(work));
}

template <typename Work>
auto ModelTask::detached(QObject* guard, QThreadPool* pool, QThread::Priority priority, Work work)
{
    return ModelTaskDetail::DetachedAwaiter<Work>(guard, pool, priority, std::move(work));
}

inline auto ModelTask::pause(QObject* guard, int milliseconds)
{
    return ModelTaskDetail::PauseAwaiter(guard, milliseconds);
}

inline auto ModelTask::finished(QObject* guard, QFuture<void> future)
{
    return ModelTaskDetail::FutureAwaiter(guard, std::move(future));
}

} // namespace sorvane
