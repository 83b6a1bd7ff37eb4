#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <sys/types.h>

namespace sorvane::platform {

// The process table of the machine, read from /proc. Linux has no process
// list/path/usage library, so this layer answers the questions the process
// reader asks of it:
//  - identifiers: the numeric entries of /proc, in the order the kernel lists them;
//  - status: parent, effective user and state from /proc/PID/status;
//  - information: the status with the start time (of /proc/PID/stat) as a
//    wall-clock date;
//  - executable: the target of /proc/PID/exe;
//  - usage: CPU time (user + system clock ticks from /proc/PID/stat) and the
//    memory footprint.
//
// Waits: stat, exe, smaps_rollup and the fd links of a process wait for as long as an exec of
// that process waits (its exec lock is held while it closes its close-on-exec
// files, and a close on a silent FUSE or network file system never ends).
// status and statm do not. So status is what decides whose process it is and
// whether it has ended, and the entries that can wait are read through
// BoundedReads, each process's owner first (from status where the caller asks
// for one owner's processes, else from the owner of its /proc folder; neither
// waits): it is named to BoundedReads (admit) before anything that can wait is
// read, so another
// account's stuck processes hold only their share of the reader threads. A
// process whose entries do not answer within their deadline, or whose reads are
// refused, is absent and counted as unread: a caller can tell "not running"
// from "could not be read".
//
// Paths (the exe link) are bytes: read with FileNames::decode, so a name that
// is not UTF-8 keeps every byte and is given back with FileNames::encode.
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

// What /proc/PID/status says; never waits on the process.
struct ProcessStatus {
    pid_t parent = 0;
    uid_t effectiveUser = 0;
    // The state letter: R, S, D, Z, X ...
    char state = '?';
    bool operator==(const ProcessStatus&) const = default;
};
std::optional<ProcessStatus> status(pid_t pid);

// The entries that can wait, read for many processes at once (see above).
enum Part : unsigned {
    startAndTicks = 1, // stat
    executable = 2,    // exe
    footprintPart = 4, // smaps_rollup
    sockets = 8,       // fd/* links
};
struct ProcessEntries {
    // Of stat, as the start and CPU time.
    pid_t parent = 0;
    std::uint64_t startMicroseconds = 0;
    std::uint64_t cpuTicks = 0;
    // Empty when unreadable (kernel threads, other users); FileNames::decode'd.
    QString executable;
    // Absent when unreadable.
    std::optional<std::uint64_t> footprint;
    // The inodes of the sockets its descriptors hold, in descriptor order.
    QList<std::uint64_t> socketInodes;
};
// One value per identifier, in order: absent when the stat asked for cannot be
// read or the process's entries did not answer in time. A part not asked for
// keeps its default.
std::vector<std::optional<ProcessEntries>> entries(const QList<pid_t>& pids, unsigned parts);
// The same of the processes of one account: each process's status, which never
// waits, is read first in the same batch, and a process of another account (or
// whose status cannot be read) is absent, with nothing else of it read. One
// batch, rather than a pass over every status before it.
std::vector<std::optional<ProcessEntries>> entries(const QList<pid_t>& pids, unsigned parts, uid_t owner);
// The same, saying which processes could not be read: those whose entries did
// not answer in time or whose reads were refused, of the owner asked for where
// one is given (a process known to be another account's is not counted).
// A process whose executable the kernel would not name (one that is not
// dumpable: it asked so, or runs a setgid program) is absent and listed apart,
// with its kernel name (comm): the first 15 bytes of its executable's file
// name as it was started, unless it renamed itself. It runs some program,
// which may be an application by that name. A process with no executable (a
// kernel thread, a zombie) is absent and neither unread nor refused.
struct Refused {
    pid_t pid = 0;
    QByteArray name;
    bool operator==(const Refused&) const = default;
};
struct Reading {
    std::vector<std::optional<ProcessEntries>> entries;
    QList<pid_t> unread;
    QList<Refused> refused;
};
Reading read(const QList<pid_t>& pids, unsigned parts, std::optional<uid_t> owner);

// Parent, effective user and start of one process; absent when unreadable.
std::optional<ProcessInfo> info(pid_t pid);
// The executable's path; empty when unreadable (kernel threads, other users).
QString executablePath(pid_t pid);
// CPU time and footprint; absent when either cannot be read.
std::optional<ProcessUsage> usage(pid_t pid);
// The footprint alone.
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
// Parent, effective user and state of /proc/PID/status.
std::optional<ProcessStatus> parseStatus(const QByteArray& status);
// Pss + SwapPss of /proc/PID/smaps_rollup, in bytes.
std::optional<std::uint64_t> parseRollupFootprint(const QByteArray& rollup);
// "btime" of /proc/stat, seconds since the epoch.
std::optional<std::uint64_t> parseBootTime(const QByteArray& procStat);
// Boot time (seconds) plus ticks at the given tick rate, in microseconds.
std::uint64_t startMicroseconds(std::uint64_t bootSeconds, std::uint64_t startTicks, std::uint64_t ticksPerSecond);
// Reads a small /proc file in full (these report size 0, so QFile::readAll of a
// size-less file is avoided); absent when it cannot be opened.
std::optional<QByteArray> readProcFile(const QByteArray& path);
// The same of `name` under the open folder `directory` (a process's own
// /proc folder, which fails rather than naming a later process of that number).
std::optional<QByteArray> readProcFile(int directory, const char* name);
} // namespace detail

} // namespace ProcessTable
} // namespace sorvane::platform
