#include "scanner/AppScanner.h"

#include "platform/FileNames.h"
#include "platform/TaskPool.h"
#include "scanner/FileFacts.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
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

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// An open folder, closed once its last waiting subfolder has been opened.
struct OpenFolder {
    int fd;
    explicit OpenFolder(int descriptor) : fd(descriptor) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() { ::close(fd); }
};

// A folder listed but not yet opened: its name inside its open parent.
struct Waiting {
    std::shared_ptr<OpenFolder> parent;
    std::string name;
};

// What one thread of the walk counted.
struct Tally {
    qint64 bytes = 0;
    bool complete = true;
    // Files with more than one link: counted once over the whole walk, at the end.
    std::vector<std::pair<FileIdentity, qint64>> shared;
};

// The folders of one measurement, shared by the threads that walk them. Each
// folder is read once through its own descriptor, opened from its parent's;
// links are never followed: subfolders open with O_NOFOLLOW, so one swapped for
// a link is not entered. Folders are taken last in, first out, so that open
// descriptors stay few (about the depth of the tree per thread).
class Walk {
public:
    explicit Walk(int root) { m_waiting.push_back({std::make_shared<OpenFolder>(root), {}}); }

    // Takes folders until none waits and none is being read.
    void run(Tally& tally)
    {
        std::vector<char> buffer(64 * 1024);
        std::vector<std::string> subfolders;
        std::unique_lock locker(m_lock);
        while (true) {
            m_changed.wait(locker, [this] { return !m_waiting.empty() || m_reading == 0; });
            if (m_waiting.empty())
                return;
            Waiting next = std::move(m_waiting.back());
            m_waiting.pop_back();
            ++m_reading;
            locker.unlock();
            std::shared_ptr<OpenFolder> folder = open(next, tally);
            next.parent.reset();
            subfolders.clear();
            if (folder)
                list(folder->fd, buffer, subfolders, tally);
            locker.lock();
            for (std::string& name : subfolders)
                m_waiting.push_back({folder, std::move(name)});
            --m_reading;
            m_changed.notify_all();
        }
    }

private:
    static std::shared_ptr<OpenFolder> open(const Waiting& waiting, Tally& tally)
    {
        if (waiting.name.empty())
            return waiting.parent; // the root, opened by the caller
        const int fd = ::openat(waiting.parent->fd, waiting.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Gone since it was listed, or replaced by a link: nothing to count.
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
                tally.complete = false;
            return nullptr;
        }
        return std::make_shared<OpenFolder>(fd);
    }

    static void list(int folder, std::vector<char>& buffer, std::vector<std::string>& subfolders, Tally& tally)
    {
        while (true) {
            const long got = ::syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                tally.complete = false;
                return;
            }
            if (got == 0)
                return;
            for (long offset = 0; offset < got;) {
                const auto* entry = reinterpret_cast<const linux_dirent64*>(buffer.data() + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                const unsigned char type = entry->d_type;
                if (type == DT_DIR) {
                    subfolders.emplace_back(name);
                    continue;
                }
                if (type != DT_REG && type != DT_UNKNOWN)
                    continue; // links, devices, sockets add nothing
                struct stat st {};
                if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT) // one removed during the walk is simply gone
                        tally.complete = false;
                    continue;
                }
                if (S_ISDIR(st.st_mode)) {
                    subfolders.emplace_back(name);
                } else if (S_ISREG(st.st_mode)) {
                    const qint64 bytes = qint64(st.st_blocks) * 512;
                    // A file with a single link cannot turn up twice; only shared ones wait for the end.
                    if (st.st_nlink > 1)
                        tally.shared.push_back({FileIdentity{st.st_dev, st.st_ino}, bytes});
                    else
                        tally.bytes += bytes;
                }
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Waiting> m_waiting; // guarded by m_lock
    int m_reading = 0;              // guarded by m_lock
};

// Large trees are measured on every CPU this process may use: the kernel's
// work for each file's status is most of the cost.
DiskMeasurement walk(const QString& path)
{
    const int root = ::open(platform::FileNames::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0)
        return {0, false};
    Walk walk(root);
    std::vector<Tally> tallies(size_t(std::max(1, QThread::idealThreadCount())));
    platform::TaskPool::forEachIndex(tallies.size(), [&](size_t index) { walk.run(tallies[index]); });
    DiskMeasurement result {0, true};
    std::unordered_set<FileIdentity, FileIdentityHash> seen;
    for (const Tally& tally : tallies) {
        result.bytes += tally.bytes;
        result.complete = result.complete && tally.complete;
        for (const auto& [identity, bytes] : tally.shared) {
            if (seen.insert(identity).second)
                result.bytes += bytes;
        }
    }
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
