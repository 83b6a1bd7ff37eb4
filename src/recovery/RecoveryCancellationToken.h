#pragma once

#include <QMutex>

namespace sorvane {

// Shared between the interface thread (which cancels) and one running engine
// operation (which polls). Once cancelled it stays cancelled.
class RecoveryCancellationToken {
public:
    RecoveryCancellationToken() = default;
    RecoveryCancellationToken(const RecoveryCancellationToken&) = delete;
    RecoveryCancellationToken& operator=(const RecoveryCancellationToken&) = delete;

    void cancel();
    bool isCancelled() const;

private:
    mutable QMutex lock;
    bool cancelled = false;
};

} // namespace sorvane
