#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace sorvane::AppScanner::detail {

// What one lstat/statx tells about a single entry. Sizes are allocated bytes
// (st_blocks), identity is device plus inode.
struct FileFacts {
    enum class Type { regular, directory, symlink, other };
    Type type = Type::other;
    qint64 allocatedBytes = 0;
    qint64 length = 0;                  // logical size in bytes
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t linkCount = 0;
    std::optional<QDateTime> accessed;
    std::optional<QDateTime> created;   // only where the file system keeps a birth time
    std::optional<QDateTime> modified;

    bool isRegular() const { return type == Type::regular; }
    bool isDirectory() const { return type == Type::directory; }
    bool isSymlink() const { return type == Type::symlink; }
};

// Facts of the entry itself (a link is not followed); nothing when it cannot be read.
std::optional<FileFacts> entryFacts(const QString& path);
// Facts of what the path leads to (links followed); nothing when it does not exist.
std::optional<FileFacts> targetFacts(const QString& path);
// Whether anything exists at the path, following links: a dangling link is missing.
bool exists(const QString& path);
// Names of the direct, non-hidden entries of a folder in the file system's order;
// nothing when the folder cannot be listed. The error number is left in `error`.
std::optional<QStringList> listDirectory(const QString& path, int* error = nullptr);

} // namespace sorvane::AppScanner::detail
