#pragma once

#include "core/ResourceAppTarget.h"
#include "core/ResourceProcess.h"
#include "core/ResourceSystemSnapshot.h"
#include "platform/RunningApplications.h"
#include "platform/SystemMemory.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sorvane {

// Reads what runs on the machine: the current user's processes, the running
// applications as performance-check targets, one process's start time and the
// memory figures. Stateless apart from the clock timebase; callable from any
// thread. A process whose /proc entries do not answer (one stuck in an exec)
// is left out: see ProcessTable.
namespace ResourceReader {

// The current user's processes in the kernel's order. A process that cannot be
// read in full is left out; one whose usage cannot be read is listed without
// footprint and CPU time.
QList<ResourceProcess> processes();
// The same, reading usage only for the processes whose executable path the
// filter accepts (the usage read is the costly part of a listing).
QList<ResourceProcess> processes(const std::function<bool(const QString& executablePath)>& readsUsage);
// The same listing, with how many of the user's processes could not be read
// in it (stuck in an exec): an application may run among those.
// The processes whose executable the kernel would not name are not counted
// in `unread`, but named by their kernel names (see ProcessTable::Refused).
struct ProcessListing {
    QList<ResourceProcess> processes;
    qsizetype unread = 0;
    QList<QByteArray> unreadNames;
};
ProcessListing processListing(const std::function<bool(const QString& executablePath)>& readsUsage);
// The same listing with every CPU time but no footprint, for a caller that knows
// only once the whole list is read whose footprints it needs; readFootprint()
// then adds to each of the processes given (the CPU time dropped where it
// cannot be read).
QList<ResourceProcess> processesWithoutFootprints();
ProcessListing processListingWithoutFootprints();
void readFootprints(const std::vector<ResourceProcess*>& processes);
// Start time in microseconds of a process of the current user; absent otherwise
// (and while its stat cannot be read).
std::optional<std::uint64_t> identity(std::int32_t pid);
// The running applications whose executable lies in their own bundle, each
// with the start time the listing read for it.
QList<ResourceAppTarget> targets();
// The same, with how many of the user's processes could not be read.
struct TargetListing {
    QList<ResourceAppTarget> targets;
    qsizetype unreadProcesses = 0;
};
TargetListing targetListing();
// The machine's memory figures.
ResourceSystemSnapshot system();
// Kernel clock ticks to nanoseconds.
std::uint64_t cpuNanoseconds(std::uint64_t ticks);

namespace detail {
// ticks / d * n + (ticks % d) * n / d, with d raised to 1 when 0.
std::uint64_t cpuNanoseconds(std::uint64_t ticks, std::uint64_t numerator, std::uint64_t denominator);
// The target rule over a list of running applications.
QList<ResourceAppTarget> targets(const QList<platform::RunningApplications::RunningApplication>& running,
                                 const std::function<std::optional<std::uint64_t>(std::int32_t)>& identity);
// The memory arithmetic over the platform's figures.
ResourceSystemSnapshot system(std::uint64_t total, const std::optional<platform::SystemMemory::VmStatistics>& vm,
                              std::uint64_t pageSize, std::optional<std::uint64_t> swap, std::optional<int> pressure);
} // namespace detail

} // namespace ResourceReader
} // namespace sorvane
