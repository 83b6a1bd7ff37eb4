#pragma once

#include "removal/FileEntryIdentity.h"

#include <QString>
#include <optional>

namespace sorvane {

// What a reviewed item was when its removal run began: the entry itself (not
// followed), whether it was a link, and where its folder really lies. The last
// check before its move compares the entry as it is then, so an item replaced
// by a link, or whose folder was swapped for a link, is not moved.
struct ReviewedEntry {
    QString path;
    std::optional<FileEntryIdentity> identity;
    bool wasLink = false;
    QString realLocation;

    static ReviewedEntry capture(const QString& path);

    // No entry is at the path any more (a move then reports the item as gone).
    bool isGone() const;
    // The same entry, of the same kind, in the same real folder; an entry that
    // was missing at the start must still be missing.
    bool isUnchanged() const;
};

} // namespace sorvane
