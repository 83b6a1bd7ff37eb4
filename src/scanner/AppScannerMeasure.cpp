#include "scanner/AppScanner.h"

#include "platform/FileNames.h"
#include "scanner/FileFacts.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#include <dirent.h>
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

struct Walk {
    DiskMeasurement result {0, true};
    std::unordered_set<FileIdentity, FileIdentityHash> seen;
    std::vector<char> buffer = std::vector<char>(64 * 1024);
};

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

void count(Walk& walk, const struct stat& st)
{
    // A file with a single link cannot turn up twice; only shared ones need the set.
    if (st.st_nlink > 1 && !walk.seen.insert({st.st_dev, st.st_ino}).second)
        return;
    walk.result.bytes += qint64(st.st_blocks) * 512;
}

// Walks one open folder and everything below it, each folder read once through
// its own descriptor; takes ownership of `folder`. Links are never followed:
// subfolders open with O_NOFOLLOW, so one swapped for a link is not entered.
void walkFolder(Walk& walk, int folder)
{
    std::vector<std::string> subfolders;
    while (true) {
        const long got = ::syscall(SYS_getdents64, folder, walk.buffer.data(), walk.buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            walk.result.complete = false;
            break;
        }
        if (got == 0)
            break;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const linux_dirent64*>(walk.buffer.data() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_DIR) {
                subfolders.emplace_back(name);
                continue;
            }
            if (type != DT_REG && type != DT_UNKNOWN)
                continue; // links, devices, sockets add nothing
            struct stat st {};
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) // one removed during the walk is simply gone
                    walk.result.complete = false;
                continue;
            }
            if (S_ISREG(st.st_mode))
                count(walk, st);
            else if (S_ISDIR(st.st_mode))
                subfolders.emplace_back(name);
        }
    }
    for (const std::string& name : subfolders) {
        const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            // Gone since it was listed, or replaced by a link: nothing to count.
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
                walk.result.complete = false;
            continue;
        }
        walkFolder(walk, child);
    }
    ::close(folder);
}

DiskMeasurement walk(const QString& path)
{
    const int root = ::open(platform::FileNames::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0)
        return {0, false};
    Walk walk;
    walkFolder(walk, root);
    return walk.result;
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
