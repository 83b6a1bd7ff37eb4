#pragma once

#include <QMutex>
#include <optional>

namespace sorvane::platform {

// The test-substitutable backend of a platform interface: none means the system.
template <typename Backend>
class Substitutable {
public:
    void set(std::optional<Backend> backend)
    {
        QMutexLocker locker(&m_lock);
        m_backend = std::move(backend);
    }
    std::optional<Backend> get() const
    {
        QMutexLocker locker(&m_lock);
        return m_backend;
    }

private:
    mutable QMutex m_lock;
    std::optional<Backend> m_backend;
};

// Replaces the backend held by `slot()` for the lifetime of the object (tests),
// then puts back whatever was there before.
template <typename Backend, Substitutable<Backend>& (*slot)()>
class ScopedSubstitute {
public:
    explicit ScopedSubstitute(Backend backend) : m_previous(slot().get()) { slot().set(std::move(backend)); }
    ~ScopedSubstitute() { slot().set(std::move(m_previous)); }
    ScopedSubstitute(const ScopedSubstitute&) = delete;
    ScopedSubstitute& operator=(const ScopedSubstitute&) = delete;

private:
    std::optional<Backend> m_previous;
};

} // namespace sorvane::platform
