#pragma once

#include "removal/FileEntryIdentity.h"

#include <QString>
#include <optional>

namespace sorvane {

// A bundle that was moved to the Trash, remembered so the result sheet can show it
// there for as long as the entry in the Trash is still the same one.
class AppTrashRecovery {
public:
    // None when the entry at `trashURL` cannot be examined.
    static std::optional<AppTrashRecovery> make(const QString& originalPath, const QString& trashURL);

    const QString& originalPath() const { return m_originalPath; }
    const QString& trashURL() const { return m_trashURL; }

    // True while the entry at trashURL has exactly the identity it had when the
    // record was made: false once it was put back, emptied or replaced.
    bool canReveal() const;

private:
    AppTrashRecovery(QString originalPath, QString trashURL, FileEntryIdentity identity);

    QString m_originalPath;
    QString m_trashURL;
    FileEntryIdentity m_identity;
};

} // namespace sorvane
