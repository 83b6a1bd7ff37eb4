#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace sorvane::platform {

// The process table of the machine, read from /proc. Linux has no process
// list/path/usage library, so this layer answers the questions the process
// reader asks of it:
//  - identifiers: the numeric entries of /proc, in the order the kernel lists them;
//  - information: parent and effective user from /proc/PID/stat and /proc/PID/status,
//    and the start time as a wall-clock date;
//  - executable: the target of /proc/PID/exe;
//  - usage: CPU time (user + system clock ticks from /proc/PID/stat) and the
//    memory footprint.
//
// Start time: the kernel records it in clock ticks since boot (stat field 22). It
// is turned into microseconds since 1970 with the kernel's boot time ("btime" of
// /proc/stat, read once per process), so the same process gives the same value on
// every call and "pid plus start" identifies one process; a later process with a
// reused identifier gets a later start.
//
// Footprint: the proportional set size (Pss + SwapPss of /proc/PID/smaps_rollup).
// Shared pages are divided among the processes that map them, so the figures of
// an application's processes add up to what the application really costs, which
// plain resident size (statm) does not: it counts every shared library in full in
// every process. SwapPss stands in for the compressed/swapped part of the
// footprint. The resident size of statm is still offered for the one caller that
// asks for exactly that.
namespace ProcessTable {

struct ProcessInfo {
    pid_t parent = 0;
    uid_t effectiveUser = 0;
    // Start time in microseconds since the Unix epoch.
    std::uint64_t startMicroseconds = 0;
    bool operator==(const ProcessInfo&) const = default;
};

struct ProcessUsage {
    // User plus system CPU time in clock ticks (see clockTimebase()).
    std::uint64_t cpuTicks = 0;
    // Footprint in bytes (see above).
    std::uint64_t footprint = 0;
    bool operator==(const ProcessUsage&) const = default;
};

// Ticks to nanoseconds: nanoseconds = ticks * numerator / denominator.
struct Timebase {
    std::uint64_t numerator = 1;
    std::uint64_t denominator = 1;
};

// Every process identifier of the machine, in the kernel's order.
QList<pid_t> allProcessIdentifiers();
// Parent, effective user and start of one process; absent when unreadable.
std::optional<ProcessInfo> info(pid_t pid);
// The executable's path; empty when unreadable (kernel threads, other users).
QString executablePath(pid_t pid);
// CPU time and footprint; absent when either cannot be read.
std::optional<ProcessUsage> usage(pid_t pid);
// Information and CPU time from one read of stat and status (what a listing
// needs of every process), and the footprint alone.
struct ProcessReading {
    ProcessInfo info;
    std::uint64_t cpuTicks = 0;
};
std::optional<ProcessReading> reading(pid_t pid);
std::optional<std::uint64_t> footprint(pid_t pid);
// The process is gone or has ended and waits for its parent (a zombie).
bool hasEnded(pid_t pid);
// Resident size in bytes from /proc/PID/statm; absent when unreadable.
std::optional<std::uint64_t> residentBytes(pid_t pid);
// The user identifier of this process.
uid_t currentUser();
// The clock ticks of usage() in nanoseconds: 1e9 / sysconf(_SC_CLK_TCK).
Timebase clockTimebase();
// Seconds since boot, sleep included (CLOCK_BOOTTIME).
double systemUptime();
// Sends a signal to the process of this identifier only while it is still the
// process that started at startMicroseconds and belongs to the current user: the
// process is pinned with a pidfd first and then checked, so a reused identifier
// is never signalled. False when the check fails or the signal cannot be sent.
bool sendSignal(pid_t pid, std::uint64_t startMicroseconds, int signal);

// The parsers behind the functions above, for tests.
namespace detail {
struct StatFields {
    char state = '?';
    pid_t parent = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
};
// /proc/PID/stat; the command name may hold spaces and parentheses.
std::optional<StatFields> parseStat(const QByteArray& text);
// The effective user of the "Uid:" line of /proc/PID/status.
std::optional<uid_t> parseEffectiveUser(const QByteArray& status);
// Pss + SwapPss of /proc/PID/smaps_rollup, in bytes.
std::optional<std::uint64_t> parseRollupFootprint(const QByteArray& rollup);
// "btime" of /proc/stat, seconds since the epoch.
std::optional<std::uint64_t> parseBootTime(const QByteArray& procStat);
// Boot time (seconds) plus ticks at the given tick rate, in microseconds.
std::uint64_t startMicroseconds(std::uint64_t bootSeconds, std::uint64_t startTicks, std::uint64_t ticksPerSecond);
// Reads a small /proc file in full (these report size 0, so QFile::readAll of a
// size-less file is avoided); absent when it cannot be opened.
std::optional<QByteArray> readProcFile(const QByteArray& path);
} // namespace detail

} // namespace ProcessTable
} // namespace sorvane::platform
