#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace sorvane {

// The identity of one directory entry (device and inode) as lstat reports it,
// without following a final symbolic link. The device is the full 64-bit dev_t.
struct FileEntryIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    // None when the path is not absolute or the entry cannot be examined.
    static std::optional<FileEntryIdentity> of(const QString& path);

    // "device:inode" in decimal: what GNU `stat -c '%d:%i'` prints for the entry.
    QString token() const;

    bool operator==(const FileEntryIdentity&) const = default;
};

} // namespace sorvane
