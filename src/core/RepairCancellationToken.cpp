/*
 * Guards the flag with one mutex, so cancelling and polling may happen on different threads.
 */
#include "core/RepairCancellationToken.h"

namespace sorvane {

void RepairCancellationToken::cancel()
{
    std::lock_guard lock(m_lock);
    m_cancelled = true;
}

bool RepairCancellationToken::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

} // namespace sorvane
