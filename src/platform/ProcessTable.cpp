#include "platform/ProcessTable.h"

#include "platform/BoundedReads.h"
#include "platform/FileNames.h"

#include <QByteArrayList>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits>
#include <memory>
#include <mutex>
#include <csignal>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

namespace sorvane::platform::ProcessTable {

namespace {

using Text = std::string_view;

std::optional<std::uint64_t> toUnsigned(Text text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next whitespace-separated word of `text`, which is advanced past it; empty
// at the end.
Text nextWord(Text& text)
{
    size_t start = 0;
    while (start < text.size() && isSpace(text[start]))
        ++start;
    size_t end = start;
    while (end < text.size() && !isSpace(text[end]))
        ++end;
    const Text word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

// "/proc/PID/" into `buffer`, without allocating or formatting (these paths
// are built for every process at every sample); where an entry's name goes.
size_t procFolder(char (&buffer)[64], pid_t pid)
{
    std::memcpy(buffer, "/proc/", 6);
    char digits[16];
    size_t count = 0;
    for (auto value = std::uint32_t(pid); count == 0 || value != 0; value /= 10)
        digits[count++] = char('0' + value % 10);
    size_t at = 6;
    while (count > 0)
        buffer[at++] = digits[--count];
    buffer[at++] = '/';
    buffer[at] = '\0';
    return at;
}

// "/proc/PID/entry" into `buffer`, the folder written by procFolder at `at`.
const char* procEntry(char (&buffer)[64], size_t at, const char* entry)
{
    const size_t length = std::strlen(entry);
    if (at + length >= sizeof buffer)
        return "";
    std::memcpy(buffer + at, entry, length + 1);
    return buffer;
}

const char* procPath(char (&buffer)[64], pid_t pid, const char* entry)
{
    return procEntry(buffer, procFolder(buffer, pid), entry);
}

// Fills `buffer` from the descriptor until it is full or the file ends; the
// count read, absent on a read error.
std::optional<size_t> fill(int fd, char* buffer, size_t size)
{
    size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, buffer + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += size_t(n);
    }
    return used;
}

// Reads a small /proc file into `buffer`, in one read for these files (the
// kernel formats them whole on the first); absent when it cannot be opened or
// read. A file larger than the buffer is cut off: only the first lines of those
// read this way are looked at.
template<size_t N>
std::optional<Text> readInto(char (&buffer)[N], const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    const auto used = fill(fd, buffer, N);
    ::close(fd);
    return used ? std::optional<Text>(Text(buffer, *used)) : std::nullopt;
}

Text view(const QByteArray& bytes)
{
    return Text(bytes.constData(), size_t(bytes.size()));
}

std::uint64_t ticksPerSecond()
{
    static const std::uint64_t value = [] {
        const long ticks = ::sysconf(_SC_CLK_TCK);
        return ticks > 0 ? std::uint64_t(ticks) : std::uint64_t(100);
    }();
    return value;
}

// The boot time is read once: "btime" moves only when the wall clock is set, and
// a start time that moved with it would make every process look new.
std::optional<std::uint64_t> bootSeconds()
{
    static const std::optional<std::uint64_t> value = [] {
        const auto text = detail::readProcFile("/proc/stat");
        return text ? detail::parseBootTime(*text) : std::nullopt;
    }();
    return value;
}

// The rest of the line that starts with `key` (at the start of the text or of a
// line); absent when there is none. Found without splitting the whole text: these
// files are read for every process at every sample.
std::optional<Text> lineAfter(Text text, Text key)
{
    size_t at = 0;
    if (text.substr(0, key.size()) != key) {
        for (at = text.find(key, 1); at != Text::npos && text[at - 1] != '\n'; at = text.find(key, at + 1)) {
        }
        if (at == Text::npos)
            return std::nullopt;
    }
    const size_t start = at + key.size();
    const size_t end = text.find('\n', start);
    return text.substr(start, end == Text::npos ? Text::npos : end - start);
}

// A "Key:   123 kB" line of the /proc memory files, in bytes.
std::optional<std::uint64_t> kilobyteField(Text text, Text key)
{
    auto rest = lineAfter(text, key);
    if (!rest)
        return std::nullopt;
    const auto kb = toUnsigned(nextWord(*rest));
    if (!kb || *kb > std::numeric_limits<std::uint64_t>::max() / 1024)
        return std::nullopt;
    return *kb * 1024;
}

std::optional<detail::StatFields> parseStat(Text text)
{
    // "pid (comm) state ppid ..."; comm is whatever the process named itself, so
    // the fields start after the last ")".
    const size_t close = text.rfind(')');
    if (close == Text::npos)
        return std::nullopt;
    text.remove_prefix(close + 1);
    // fields[0] is field 3 (state); field N is fields[N - 3].
    Text fields[20];
    for (Text& field : fields) {
        field = nextWord(text);
        if (field.empty())
            return std::nullopt;
    }
    const auto parent = toUnsigned(fields[4 - 3]);
    const auto user = toUnsigned(fields[14 - 3]);
    const auto system = toUnsigned(fields[15 - 3]);
    const auto start = toUnsigned(fields[22 - 3]);
    if (!parent || !user || !system || !start || *parent > std::uint64_t(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    return detail::StatFields{fields[0].front(), pid_t(*parent), *user, *system, *start};
}

// The effective user of the rest of a "Uid:" line.
std::optional<uid_t> effectiveUserOf(Text rest)
{
    // Real, effective, saved, file-system.
    nextWord(rest);
    const auto effective = toUnsigned(nextWord(rest));
    if (!effective || *effective > std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return uid_t(*effective);
}

std::optional<uid_t> parseEffectiveUser(Text status)
{
    const auto rest = lineAfter(status, "Uid:");
    return rest ? effectiveUserOf(*rest) : std::nullopt;
}

std::optional<ProcessStatus> parseStatus(Text status)
{
    // One pass over the first lines, read for every process at every sample:
    // State, PPid and Uid come in that order among the first ten.
    Text stateLine, parentLine, userLine;
    const char* at = status.data();
    const char* const end = at + status.size();
    while (at < end && !(stateLine.data() && parentLine.data() && userLine.data())) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd)
            lineEnd = end;
        const size_t length = size_t(lineEnd - at);
        if (length >= 6 && std::memcmp(at, "State:", 6) == 0)
            stateLine = Text(at + 6, length - 6);
        else if (length >= 5 && std::memcmp(at, "PPid:", 5) == 0)
            parentLine = Text(at + 5, length - 5);
        else if (length >= 4 && std::memcmp(at, "Uid:", 4) == 0)
            userLine = Text(at + 4, length - 4);
        at = lineEnd + 1;
    }
    if (!stateLine.data() || !parentLine.data() || !userLine.data())
        return std::nullopt;
    const auto user = effectiveUserOf(userLine);
    const auto parent = toUnsigned(nextWord(parentLine));
    const Text state = nextWord(stateLine);
    if (!user || !parent || *parent > std::uint64_t(std::numeric_limits<pid_t>::max()) || state.empty())
        return std::nullopt;
    return ProcessStatus{pid_t(*parent), *user, state.front()};
}

std::optional<std::uint64_t> parseRollupFootprint(Text rollup)
{
    const auto pss = kilobyteField(rollup, "Pss:");
    if (!pss)
        return std::nullopt;
    // Older kernels have no SwapPss line; nothing swapped is then counted.
    return *pss + kilobyteField(rollup, "SwapPss:").value_or(0);
}

} // namespace

namespace detail {

std::optional<QByteArray> readProcFile(const QByteArray& path)
{
    return readProcFile(AT_FDCWD, path.constData());
}

std::optional<QByteArray> readProcFile(int directory, const char* name)
{
    const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const auto n = fill(fd, buffer, sizeof buffer);
        if (!n) {
            ::close(fd);
            return std::nullopt;
        }
        data.append(buffer, qsizetype(*n));
        // A short fill is the end; no file read here is anywhere near 1 MiB.
        if (*n < sizeof buffer || data.size() > (1 << 20))
            break;
    }
    ::close(fd);
    return data;
}

std::optional<StatFields> parseStat(const QByteArray& text)
{
    return ProcessTable::parseStat(view(text));
}

std::optional<uid_t> parseEffectiveUser(const QByteArray& status)
{
    return ProcessTable::parseEffectiveUser(view(status));
}

std::optional<std::uint64_t> parseRollupFootprint(const QByteArray& rollup)
{
    return ProcessTable::parseRollupFootprint(view(rollup));
}

std::optional<ProcessStatus> parseStatus(const QByteArray& status)
{
    return ProcessTable::parseStatus(view(status));
}

std::optional<std::uint64_t> parseBootTime(const QByteArray& procStat)
{
    for (const QByteArray& line : procStat.split('\n')) {
        if (line.startsWith("btime "))
            return toUnsigned(view(line.mid(6).trimmed()));
    }
    return std::nullopt;
}

std::uint64_t startMicroseconds(std::uint64_t bootSeconds, std::uint64_t startTicks, std::uint64_t ticksPerSecond)
{
    if (ticksPerSecond == 0)
        ticksPerSecond = 100;
    const std::uint64_t sinceBoot = (startTicks / ticksPerSecond) * 1000000
        + (startTicks % ticksPerSecond) * 1000000 / ticksPerSecond;
    return bootSeconds * 1000000 + sinceBoot;
}

} // namespace detail

QList<pid_t> allProcessIdentifiers()
{
    QList<pid_t> result;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return result;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        bool ok = false;
        const qlonglong value = QByteArray(name).toLongLong(&ok);
        if (ok && value > 0 && value <= std::numeric_limits<pid_t>::max())
            result.append(pid_t(value));
    }
    ::closedir(dir);
    return result;
}

namespace {

// The socket inodes of a process's descriptors ("socket:[N]" links).
QList<std::uint64_t> socketInodes(pid_t pid)
{
    QList<std::uint64_t> inodes;
    char path[64];
    const int folder = ::open(procPath(path, pid, "fd"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = folder >= 0 ? ::fdopendir(folder) : nullptr;
    if (!dir) {
        if (folder >= 0)
            ::close(folder);
        return inodes;
    }
    constexpr Text prefix = "socket:[";
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t n = ::readlinkat(folder, entry->d_name, target, sizeof target);
        if (n <= 0 || n >= ssize_t(sizeof target))
            continue;
        const Text link(target, size_t(n));
        if (link.substr(0, prefix.size()) == prefix && link.back() == ']') {
            if (const auto inode = toUnsigned(link.substr(prefix.size(), link.size() - prefix.size() - 1)))
                inodes.append(*inode);
        }
    }
    ::closedir(dir);
    return inodes;
}

// One process's slot of a batch: what was read, or whether its reads were
// refused (the shares of other accounts' reads) or its executable was.
struct Slot {
    std::optional<ProcessEntries> entries;
    bool refused = false;
    std::optional<QByteArray> refusedExecutable;
};

// What one process's entries that can wait give, of `owner`'s process only when
// one is given; run on a reader thread, so it touches nothing but its arguments
// and its own buffers.
Slot readEntries(pid_t pid, unsigned parts, std::uint64_t boot, std::optional<uid_t> owner)
{
    if (pid < 1)
        return {};
    char path[64];
    const size_t folder = procFolder(path, pid);
    std::optional<uid_t> user;
    if (owner) {
        // Only the owner is looked for: the rest of what status says is not
        // needed here, and this runs for every process at every sample.
        char buffer[4096];
        const auto status = readInto(buffer, procEntry(path, folder, "status"));
        user = status ? parseEffectiveUser(*status) : std::nullopt;
        if (user != owner)
            return {};
    } else {
        // Whose it is for the reader threads' shares, from the owner of its
        // folder, which never waits either and costs less than status: the
        // effective user, or root for a process that may not be inspected.
        struct stat owned {};
        if (::stat(path, &owned) != 0)
            return {};
        user = owned.st_uid;
    }
    if (!BoundedReads::admit(*user))
        return Slot{std::nullopt, true};
    ProcessEntries result;
    if (parts & startAndTicks) {
        char buffer[2048];
        const auto stat = readInto(buffer, procEntry(path, folder, "stat"));
        const auto fields = stat ? parseStat(*stat) : std::nullopt;
        if (!fields)
            return {};
        result.parent = fields->parent;
        result.startMicroseconds = detail::startMicroseconds(boot, fields->startTicks, ticksPerSecond());
        result.cpuTicks = fields->userTicks + fields->systemTicks;
    }
    if (parts & executable) {
        char buffer[4096];
        const ssize_t n = ::readlink(procEntry(path, folder, "exe"), buffer, sizeof buffer);
        if (n > 0 && n < ssize_t(sizeof buffer))
            result.executable = FileNames::decode(QByteArrayView(buffer, n));
        // The kernel refuses the link of a process that is not dumpable (one
        // that asked so, a setgid program) even to its owner: it runs some
        // program, which may be an application, known by the kernel name the
        // program's file gave it. A kernel thread or a zombie has no link
        // (ENOENT) and stays out.
        else if (n < 0 && (errno == EACCES || errno == EPERM)) {
            // Its kernel name, which never waits either.
            char name[64];
            const auto comm = readInto(name, procEntry(path, folder, "comm"));
            QByteArray kept = comm ? QByteArray(comm->data(), qsizetype(comm->size())) : QByteArray();
            if (kept.endsWith('\n'))
                kept.chop(1);
            return Slot{std::nullopt, false, std::move(kept)};
        }
    }
    if (parts & footprintPart) {
        // Pss and SwapPss are among the first lines of smaps_rollup.
        char buffer[4096];
        const auto rollup = readInto(buffer, procEntry(path, folder, "smaps_rollup"));
        result.footprint = rollup ? parseRollupFootprint(*rollup) : std::nullopt;
    }
    if (parts & sockets)
        result.socketInodes = socketInodes(pid);
    return Slot{std::move(result), false};
}

std::optional<ProcessEntries> entriesOf(pid_t pid, unsigned parts)
{
    return std::move(entries({pid}, parts).front());
}

} // namespace

std::optional<ProcessStatus> status(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    char path[64];
    // State, PPid and Uid are among the first lines of status.
    char buffer[4096];
    const auto text = readInto(buffer, procPath(path, pid, "status"));
    return text ? parseStatus(*text) : std::nullopt;
}

Reading read(const QList<pid_t>& pids, unsigned parts, std::optional<uid_t> owner)
{
    Reading reading;
    // /proc/stat never waits: read here, once.
    const auto boot = bootSeconds();
    if (pids.isEmpty() || ((parts & startAndTicks) && !boot)) {
        reading.entries.resize(size_t(pids.size()));
        return reading;
    }
    // Shared with the reader threads, which may still write a stuck entry's
    // slot after this returns. The refusals are counted apart, so that where
    // every read answered and none was refused the entries are taken whole.
    struct Store {
        std::vector<std::optional<ProcessEntries>> entries;
        // Per process: 1 its reads refused, 2 its executable.
        std::vector<unsigned char> refused;
        std::atomic<size_t> refusals {0};
        // The names of those whose executable was refused, by index: few.
        std::mutex mutex;
        std::vector<std::pair<size_t, QByteArray>> names;
    };
    auto store = std::make_shared<Store>();
    store->entries.resize(size_t(pids.size()));
    store->refused.resize(size_t(pids.size()));
    const std::vector<std::int64_t> keys(pids.cbegin(), pids.cend());
    const auto answered = BoundedReads::run(keys, [store, keys, parts, boot = boot.value_or(0), owner](size_t index) {
        Slot slot = readEntries(pid_t(keys[index]), parts, boot, owner);
        store->entries[index] = std::move(slot.entries);
        if (slot.refusedExecutable) {
            const std::lock_guard lock(store->mutex);
            store->names.emplace_back(index, std::move(*slot.refusedExecutable));
        }
        if (slot.refused || slot.refusedExecutable) {
            store->refused[index] = slot.refused ? 1 : 2;
            store->refusals.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto noteRefused = [&](size_t index) {
        if (store->refused[index] == 1) {
            reading.unread.append(pids[qsizetype(index)]);
        } else if (store->refused[index] == 2) {
            const std::lock_guard lock(store->mutex);
            for (const auto& [at, name] : store->names) {
                if (at == index)
                    reading.refused.append(Refused{pids[qsizetype(index)], name});
            }
        }
    };
    // Every read answered: no thread writes to the store any more.
    if (std::all_of(answered.cbegin(), answered.cend(), [](bool yes) { return yes; })) {
        reading.entries = std::move(store->entries);
        if (store->refusals.load(std::memory_order_relaxed) > 0) {
            for (size_t index = 0; index < keys.size(); ++index)
                noteRefused(index);
        }
        return reading;
    }
    reading.entries.resize(size_t(pids.size()));
    for (size_t index = 0; index < keys.size(); ++index) {
        if (answered[index]) {
            reading.entries[index] = std::move(store->entries[index]);
            noteRefused(index);
            continue;
        }
        // Left out: unread, unless its stuck read named another account than
        // the one asked for.
        const auto stuckOwner = BoundedReads::stuckOwner(keys[index]);
        if (!owner || !stuckOwner || *stuckOwner == *owner)
            reading.unread.append(pids[qsizetype(index)]);
    }
    return reading;
}

std::vector<std::optional<ProcessEntries>> entries(const QList<pid_t>& pids, unsigned parts)
{
    return read(pids, parts, std::nullopt).entries;
}

std::vector<std::optional<ProcessEntries>> entries(const QList<pid_t>& pids, unsigned parts, uid_t owner)
{
    return read(pids, parts, owner).entries;
}

std::optional<ProcessInfo> info(pid_t pid)
{
    const auto current = status(pid);
    const auto read = current ? entriesOf(pid, startAndTicks) : std::nullopt;
    if (!read)
        return std::nullopt;
    return ProcessInfo{current->parent, current->effectiveUser, read->startMicroseconds};
}

std::optional<std::uint64_t> footprint(pid_t pid)
{
    const auto read = entriesOf(pid, footprintPart);
    return read ? read->footprint : std::nullopt;
}

bool hasEnded(pid_t pid)
{
    const auto current = status(pid);
    return !current || current->state == 'Z' || current->state == 'X';
}

QString executablePath(pid_t pid)
{
    const auto read = entriesOf(pid, executable);
    return read ? read->executable : QString();
}

std::optional<ProcessUsage> usage(pid_t pid)
{
    const auto read = entriesOf(pid, startAndTicks | footprintPart);
    if (!read || !read->footprint)
        return std::nullopt;
    return ProcessUsage{read->cpuTicks, *read->footprint};
}

std::optional<std::uint64_t> residentBytes(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    char path[64];
    char buffer[256];
    auto statm = readInto(buffer, procPath(path, pid, "statm"));
    if (!statm)
        return std::nullopt;
    nextWord(*statm);
    const auto pages = toUnsigned(nextWord(*statm));
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!pages || pageSize <= 0)
        return std::nullopt;
    return *pages * std::uint64_t(pageSize);
}

uid_t currentUser()
{
    return ::getuid();
}

Timebase clockTimebase()
{
    return Timebase{1000000000, ticksPerSecond()};
}

double systemUptime()
{
    timespec ts {};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool sendSignal(pid_t pid, std::uint64_t startMicroseconds, int signal)
{
    if (pid < 1)
        return false;
    const auto sameProcess = [&] {
        const auto current = info(pid);
        return current && current->startMicroseconds == startMicroseconds && current->effectiveUser == currentUser();
    };
    const int pidfd = ::pidfd_open(pid, 0);
    if (pidfd >= 0) {
        // The descriptor holds on to this process: once checked, the signal
        // cannot reach another one, even if it ends and its id is reused.
        const bool ok = sameProcess() && ::pidfd_send_signal(pidfd, signal, nullptr, 0) == 0;
        ::close(pidfd);
        return ok;
    }
    if (errno != ENOSYS)
        return false;
    // Kernels before 5.3: check and signal as close together as possible.
    return sameProcess() && ::kill(pid, signal) == 0;
}

} // namespace sorvane::platform::ProcessTable
