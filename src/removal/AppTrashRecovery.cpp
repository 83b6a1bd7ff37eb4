/*
 * Remembers a trashed item by its path and the identity found there at creation, then looks the
 * identity up again to tell whether it is still the same entry.
 */
#include "removal/AppTrashRecovery.h"

namespace sorvane {

AppTrashRecovery::AppTrashRecovery(QString originalPath, QString trashURL, FileEntryIdentity identity)
    : m_originalPath(std::move(originalPath))
    , m_trashURL(std::move(trashURL))
    , m_identity(identity)
{
}

std::optional<AppTrashRecovery> AppTrashRecovery::make(const QString& originalPath, const QString& trashURL)
{
    const auto identity = FileEntryIdentity::of(trashURL);
    if (!identity)
        return std::nullopt;
    return AppTrashRecovery(originalPath, trashURL, *identity);
}

bool AppTrashRecovery::canReveal() const
{
    // An empty lookup result never equals a stored identity, so a vanished entry gives false.
    return FileEntryIdentity::of(m_trashURL) == m_identity;
}

} // namespace sorvane
