#include "platform/ProcessTable.h"

#include <QByteArrayList>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <csignal>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

namespace sorvane::platform::ProcessTable {

namespace {

std::optional<std::uint64_t> toUnsigned(const QByteArray& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

QByteArray procPath(pid_t pid, const char* entry)
{
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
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
std::optional<QByteArray> lineAfter(const QByteArray& text, const QByteArray& key)
{
    qsizetype at = text.startsWith(key) ? 0 : -1;
    if (at < 0) {
        const qsizetype found = text.indexOf('\n' + key);
        if (found < 0)
            return std::nullopt;
        at = found + 1;
    }
    const qsizetype start = at + key.size();
    const qsizetype end = text.indexOf('\n', start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

// A "Key:   123 kB" line of the /proc memory files, in bytes.
std::optional<std::uint64_t> kilobyteField(const QByteArray& text, const QByteArray& key)
{
    const auto rest = lineAfter(text, key + ':');
    if (!rest)
        return std::nullopt;
    const QByteArrayList parts = rest->simplified().split(' ');
    if (parts.isEmpty())
        return std::nullopt;
    const auto kb = toUnsigned(parts.first());
    if (!kb || *kb > std::numeric_limits<std::uint64_t>::max() / 1024)
        return std::nullopt;
    return *kb * 1024;
}

} // namespace

namespace detail {

std::optional<QByteArray> readProcFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > (1 << 20)) // no file read here is anywhere near this
            break;
    }
    ::close(fd);
    return data;
}

std::optional<StatFields> parseStat(const QByteArray& text)
{
    // "pid (comm) state ppid ..."; comm is whatever the process named itself, so
    // the fields start after the last ")".
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QByteArrayList fields = text.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (state); field N is fields[N - 3].
    if (fields.size() < 20)
        return std::nullopt;
    const auto parent = toUnsigned(fields[4 - 3]);
    const auto user = toUnsigned(fields[14 - 3]);
    const auto system = toUnsigned(fields[15 - 3]);
    const auto start = toUnsigned(fields[22 - 3]);
    if (!parent || !user || !system || !start || *parent > std::uint64_t(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    const char state = fields[0].isEmpty() ? '?' : fields[0].at(0);
    return StatFields{state, pid_t(*parent), *user, *system, *start};
}

std::optional<uid_t> parseEffectiveUser(const QByteArray& status)
{
    const auto rest = lineAfter(status, "Uid:");
    if (!rest)
        return std::nullopt;
    // Real, effective, saved, file-system.
    const QByteArrayList ids = rest->simplified().split(' ');
    if (ids.size() < 2)
        return std::nullopt;
    const auto effective = toUnsigned(ids[1]);
    if (!effective || *effective > std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return uid_t(*effective);
}

std::optional<std::uint64_t> parseRollupFootprint(const QByteArray& rollup)
{
    const auto pss = kilobyteField(rollup, "Pss");
    if (!pss)
        return std::nullopt;
    // Older kernels have no SwapPss line; nothing swapped is then counted.
    return *pss + kilobyteField(rollup, "SwapPss").value_or(0);
}

std::optional<std::uint64_t> parseBootTime(const QByteArray& procStat)
{
    for (const QByteArray& line : procStat.split('\n')) {
        if (line.startsWith("btime "))
            return toUnsigned(line.mid(6).trimmed());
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

std::optional<ProcessInfo> info(pid_t pid)
{
    const auto read = reading(pid);
    return read ? std::optional<ProcessInfo>(read->info) : std::nullopt;
}

std::optional<ProcessReading> reading(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    const auto boot = bootSeconds();
    const auto stat = detail::readProcFile(procPath(pid, "stat"));
    const auto status = detail::readProcFile(procPath(pid, "status"));
    if (!boot || !stat || !status)
        return std::nullopt;
    const auto fields = detail::parseStat(*stat);
    const auto user = detail::parseEffectiveUser(*status);
    if (!fields || !user)
        return std::nullopt;
    return ProcessReading{
        ProcessInfo{fields->parent, *user, detail::startMicroseconds(*boot, fields->startTicks, ticksPerSecond())},
        fields->userTicks + fields->systemTicks};
}

std::optional<std::uint64_t> footprint(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    const auto rollup = detail::readProcFile(procPath(pid, "smaps_rollup"));
    return rollup ? detail::parseRollupFootprint(*rollup) : std::nullopt;
}

bool hasEnded(pid_t pid)
{
    if (pid < 1)
        return true;
    const auto stat = detail::readProcFile(procPath(pid, "stat"));
    const auto fields = stat ? detail::parseStat(*stat) : std::nullopt;
    return !fields || fields->state == 'Z' || fields->state == 'X';
}

QString executablePath(pid_t pid)
{
    if (pid < 1)
        return {};
    const QByteArray link = procPath(pid, "exe");
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size())
        return {};
    buffer.truncate(n);
    return QString::fromUtf8(buffer);
}

std::optional<ProcessUsage> usage(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    const auto stat = detail::readProcFile(procPath(pid, "stat"));
    const auto rollup = detail::readProcFile(procPath(pid, "smaps_rollup"));
    if (!stat || !rollup)
        return std::nullopt;
    const auto fields = detail::parseStat(*stat);
    const auto footprint = detail::parseRollupFootprint(*rollup);
    if (!fields || !footprint)
        return std::nullopt;
    return ProcessUsage{fields->userTicks + fields->systemTicks, *footprint};
}

std::optional<std::uint64_t> residentBytes(pid_t pid)
{
    if (pid < 1)
        return std::nullopt;
    const auto statm = detail::readProcFile(procPath(pid, "statm"));
    if (!statm)
        return std::nullopt;
    const QByteArrayList fields = statm->simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    const auto pages = toUnsigned(fields[1]);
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
