#pragma once

#include <mutex>

namespace sorvane {

// A cancellation flag shared by the party that cancels and the work that polls.
// It only ever goes from not cancelled to cancelled; a new operation needs a new token.
class RepairCancellationToken {
public:
    RepairCancellationToken() = default;
    RepairCancellationToken(const RepairCancellationToken&) = delete;
    RepairCancellationToken& operator=(const RepairCancellationToken&) = delete;

    void cancel();
    bool isCancelled() const;

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
};

} // namespace sorvane
