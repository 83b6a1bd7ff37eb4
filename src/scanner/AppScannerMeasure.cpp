#include "scanner/AppScanner.h"
#include "scanner/FileFacts.h"

#include <QFile>
#include <cerrno>
#include <fts.h>
#include <sys/stat.h>
#include <unordered_set>

namespace sorvane::AppScanner {

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity& id) const noexcept
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode) * 1000003ULL
                                               ^ static_cast<unsigned long long>(id.device));
    }
};

// Walks a folder without following links; hidden entries and package contents
// are part of the tree like anything else.
DiskMeasurement walk(const QString& path)
{
    QByteArray native = QFile::encodeName(path);
    char* roots[] = {native.data(), nullptr};
    FTS* fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!fts)
        return {0, false};

    DiskMeasurement result {0, true};
    std::unordered_set<FileIdentity, FileIdentityHash> seen;
    while (FTSENT* entry = ::fts_read(fts)) {
        switch (entry->fts_info) {
        case FTS_F: {
            const struct stat* st = entry->fts_statp;
            // A file with a single link cannot turn up twice; only shared ones need the set.
            if (st->st_nlink > 1 && !seen.insert({st->st_dev, st->st_ino}).second)
                break;
            result.bytes += qint64(st->st_blocks) * 512;
            break;
        }
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS:
            result.complete = false;
            break;
        default:
            // Folders add nothing themselves; links and other entries are not counted.
            break;
        }
    }
    if (errno != 0)
        result.complete = false;
    ::fts_close(fts);
    return result;
}

} // namespace

DiskMeasurement directoryMeasurement(const QString& path)
{
    const auto facts = detail::entryFacts(path);
    if (!facts)
        return {0, false};
    switch (facts->type) {
    case detail::FileFacts::Type::symlink:
        return {0, true};
    case detail::FileFacts::Type::regular:
        return {facts->allocatedBytes, true};
    case detail::FileFacts::Type::directory:
        errno = 0;
        return walk(path);
    case detail::FileFacts::Type::other:
        return {0, true};
    }
    return {0, false};
}

qint64 directorySize(const QString& path)
{
    return directoryMeasurement(path).bytes;
}

qint64 sizeIfExists(const QString& path)
{
    if (!detail::exists(path))
        return 0;
    return directorySize(path);
}

qint64 fileSize(const QString& path)
{
    const auto facts = detail::entryFacts(path);
    return facts ? facts->allocatedBytes : 0;
}

qint64 shallowSizeIfExists(const QString& path)
{
    if (!detail::exists(path))
        return 0;
    return fileSize(path);
}

} // namespace sorvane::AppScanner
