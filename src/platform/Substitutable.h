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

} // namespace sorvane::platform
