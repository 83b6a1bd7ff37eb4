#include "core/ResourceReader.h"

#include "core/ResourcePolicy.h"
#include "platform/ProcessTable.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <limits>
#include <vector>

namespace sorvane::ResourceReader {

namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

QString standardized(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

namespace detail {

std::uint64_t cpuNanoseconds(std::uint64_t ticks, std::uint64_t numerator, std::uint64_t denominator)
{
    if (denominator == 0)
        denominator = 1;
    return (ticks / denominator) * numerator + ((ticks % denominator) * numerator) / denominator;
}

QList<ResourceAppTarget> targets(const QList<platform::RunningApplications::RunningApplication>& running,
                                 const std::function<std::optional<std::uint64_t>(std::int32_t)>& identity)
{
    QList<ResourceAppTarget> result;
    for (const auto& app : running) {
        if (app.bundlePath.isEmpty() || app.executablePath.isEmpty())
            continue;
        const auto started = identity(app.processIdentifier);
        if (!started)
            continue;
        const QString bundle = standardized(app.bundlePath);
        const QString root = ResourcePolicy::appRoot(app.executablePath).value_or(bundle);
        if (root != bundle)
            continue;
        ResourceAppTarget target;
        target.pid = app.processIdentifier;
        target.started = *started;
        target.path = root;
        target.name = app.localizedName.isEmpty() ? QFileInfo(bundle).completeBaseName() : app.localizedName;
        target.bundleID = app.bundleIdentifier;
        target.launched = app.launchDate;
        target.frontmost = app.active;
        result.append(target);
    }
    return result;
}

ResourceSystemSnapshot system(std::uint64_t total, const std::optional<platform::SystemMemory::VmStatistics>& vm,
                              std::uint64_t pageSize, std::optional<std::uint64_t> swap, std::optional<int> pressure)
{
    ResourceSystemSnapshot snapshot;
    snapshot.total = total;
    if (vm) {
        const std::uint64_t inUse = saturatingAdd(saturatingAdd(vm->active, vm->inactive), saturatingAdd(vm->wired, vm->compressor));
        const std::uint64_t reclaimable = saturatingAdd(vm->purgeable, vm->external);
        const std::uint64_t pages = reclaimable < inUse ? inUse - reclaimable : 0;
        snapshot.used = std::min(total, saturatingMultiply(pageSize, pages));
        snapshot.compressed = saturatingMultiply(pageSize, vm->compressor);
    }
    snapshot.swap = swap;
    if (pressure)
        snapshot.pressure = *pressure;
    return snapshot;
}

} // namespace detail

namespace {

// The listing behind every reader: footprints (with CPU times) of the processes
// `readsUsage` accepts; CPU times alone of the others when `keepsTicks`. Whose
// process it is comes from status, which never waits, read first in the same
// bounded batch as the stat and executable of the user's own processes, on
// every CPU this process may use; the accepted ones then have their footprint
// (a walk of its page tables in the kernel) read through the bounded reads too:
// a process whose entries do not answer is left out. The kernel's order is kept.
ProcessListing listing(const std::function<bool(const QString& executablePath)>& readsUsage, bool keepsTicks)
{
    namespace table = platform::ProcessTable;
    const QList<pid_t> all = table::allProcessIdentifiers();
    const auto reading = table::read(all, table::startAndTicks | table::executable, table::currentUser());
    const auto& read = reading.entries;

    QList<ResourceProcess> result;
    result.reserve(all.size());
    QList<pid_t> footprintPids;
    std::vector<qsizetype> footprintRows;
    for (size_t index = 0; index < read.size(); ++index) {
        const auto& entries = read[index];
        if (!entries || entries->executable.isEmpty())
            continue;
        ResourceProcess process;
        process.pid = all[qsizetype(index)];
        process.parent = entries->parent;
        process.started = entries->startMicroseconds;
        if (keepsTicks)
            process.cpuTime = cpuNanoseconds(entries->cpuTicks);
        process.path = entries->executable;
        if (readsUsage && readsUsage(process.path)) {
            footprintPids.append(process.pid);
            footprintRows.push_back(result.size());
            // Footprint and CPU time come together or not at all.
            process.cpuTime = cpuNanoseconds(entries->cpuTicks);
        }
        result.append(std::move(process));
    }
    const auto footprints = table::entries(footprintPids, table::footprintPart);
    for (size_t index = 0; index < footprints.size(); ++index) {
        ResourceProcess& process = result[footprintRows[index]];
        if (footprints[index] && footprints[index]->footprint)
            process.footprint = footprints[index]->footprint;
        else if (!keepsTicks)
            process.cpuTime.reset();
    }
    QList<QByteArray> names;
    for (const table::Refused& refused : reading.refused)
        names.append(refused.name);
    return ProcessListing{std::move(result), reading.unread.size(), std::move(names)};
}

} // namespace

QList<ResourceProcess> processes()
{
    return listing([](const QString&) { return true; }, false).processes;
}

QList<ResourceProcess> processes(const std::function<bool(const QString& executablePath)>& readsUsage)
{
    return listing(readsUsage, false).processes;
}

ProcessListing processListing(const std::function<bool(const QString& executablePath)>& readsUsage)
{
    return listing(readsUsage, false);
}

QList<ResourceProcess> processesWithoutFootprints()
{
    return listing({}, true).processes;
}

ProcessListing processListingWithoutFootprints()
{
    return listing({}, true);
}

void readFootprints(const std::vector<ResourceProcess*>& processes)
{
    QList<pid_t> pids;
    pids.reserve(qsizetype(processes.size()));
    for (const ResourceProcess* process : processes)
        pids.append(process->pid);
    const auto read = platform::ProcessTable::entries(pids, platform::ProcessTable::footprintPart);
    for (size_t index = 0; index < processes.size(); ++index) {
        if (read[index] && read[index]->footprint)
            processes[index]->footprint = read[index]->footprint;
        else
            processes[index]->cpuTime.reset();
    }
}

std::optional<std::uint64_t> identity(std::int32_t pid)
{
    namespace table = platform::ProcessTable;
    // Whose it is from status, which never waits; stat only for the user's own.
    const auto read = table::entries({pid}, table::startAndTicks, table::currentUser()).front();
    return read ? std::optional<std::uint64_t>(read->startMicroseconds) : std::nullopt;
}

QList<ResourceAppTarget> targets()
{
    return targetListing().targets;
}

TargetListing targetListing()
{
    // The listing read each start time in the same batch that found the
    // application, so a reused identifier cannot pair one process's start with
    // another's record; nothing is read twice.
    const auto listing = platform::RunningApplications::listing();
    const auto& running = listing.applications;
    QHash<std::int32_t, std::uint64_t> started;
    started.reserve(running.size());
    for (const auto& app : running)
        started.insert(app.processIdentifier, app.startMicroseconds);
    return TargetListing{detail::targets(running, [&started](std::int32_t pid) { return std::optional(started.value(pid)); }),
                         listing.unreadProcesses};
}

ResourceSystemSnapshot system()
{
    namespace memory = platform::SystemMemory;
    return detail::system(memory::physicalMemory(), memory::vmStatistics(), memory::pageSize(), memory::swapUsed(),
                          memory::pressureLevel());
}

std::uint64_t cpuNanoseconds(std::uint64_t ticks)
{
    // Read once and kept; a function-local static is initialised thread-safely.
    static const platform::ProcessTable::Timebase timebase = platform::ProcessTable::clockTimebase();
    return detail::cpuNanoseconds(ticks, timebase.numerator, timebase.denominator);
}

} // namespace sorvane::ResourceReader
