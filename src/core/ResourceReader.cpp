#include "core/ResourceReader.h"

#include "core/ResourcePolicy.h"
#include "platform/ProcessTable.h"
#include "platform/TaskPool.h"

#include <QDir>
#include <QFileInfo>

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
// `readsUsage` accepts; CPU times alone of the others when `keepsTicks`. Each
// process costs a few /proc reads, and a footprint a walk of its page tables in
// the kernel, so the processes are read on every CPU this process may use and
// kept in the kernel's order.
QList<ResourceProcess> listing(const std::function<bool(const QString& executablePath)>& readsUsage, bool keepsTicks)
{
    namespace table = platform::ProcessTable;
    const uid_t user = table::currentUser();
    const QList<pid_t> pids = table::allProcessIdentifiers();
    std::vector<std::optional<ResourceProcess>> read(size_t(pids.size()));
    platform::TaskPool::forEachIndex(read.size(), [&](size_t index) {
        const pid_t pid = pids[qsizetype(index)];
        if (pid < 1)
            return;
        const auto reading = table::reading(pid);
        if (!reading || reading->info.effectiveUser != user)
            return;
        QString path = table::executablePath(pid);
        if (path.isEmpty())
            return;
        ResourceProcess& process = read[index].emplace();
        process.pid = pid;
        process.parent = reading->info.parent;
        process.started = reading->info.startMicroseconds;
        // Footprint and CPU time come together or not at all.
        if (const auto footprint = readsUsage && readsUsage(path) ? table::footprint(pid) : std::nullopt) {
            process.footprint = *footprint;
            process.cpuTime = cpuNanoseconds(reading->cpuTicks);
        } else if (keepsTicks) {
            process.cpuTime = cpuNanoseconds(reading->cpuTicks);
        }
        process.path = std::move(path);
    });
    QList<ResourceProcess> result;
    result.reserve(qsizetype(read.size()));
    for (std::optional<ResourceProcess>& process : read) {
        if (process)
            result.append(std::move(*process));
    }
    return result;
}

} // namespace

QList<ResourceProcess> processes()
{
    return listing([](const QString&) { return true; }, false);
}

QList<ResourceProcess> processes(const std::function<bool(const QString& executablePath)>& readsUsage)
{
    return listing(readsUsage, false);
}

QList<ResourceProcess> processesWithoutFootprints()
{
    return listing({}, true);
}

bool readFootprint(ResourceProcess& process)
{
    if (const auto footprint = platform::ProcessTable::footprint(process.pid)) {
        process.footprint = *footprint;
        return true;
    }
    process.cpuTime.reset();
    return false;
}

std::optional<std::uint64_t> identity(std::int32_t pid)
{
    const auto info = platform::ProcessTable::info(pid);
    if (!info || info->effectiveUser != platform::ProcessTable::currentUser())
        return std::nullopt;
    return info->startMicroseconds;
}

QList<ResourceAppTarget> targets()
{
    return detail::targets(platform::RunningApplications::list(), [](std::int32_t pid) { return identity(pid); });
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
