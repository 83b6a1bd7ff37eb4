#include "core/ProcessSnapshot.h"

#include "core/ResourceReader.h"
#include "core/RunningAppMatch.h"
#include "platform/ProcessTable.h"

#include <limits>

namespace sorvane::ProcessSnapshot {

namespace {

std::int64_t clampedToSigned(std::uint64_t value)
{
    constexpr auto largest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return std::int64_t(std::min(value, largest));
}

} // namespace

QList<RunningProcessEntry> running()
{
    return snapshot().entries;
}

Snapshot snapshot()
{
    // Only a process inside an application bundle can count towards an
    // application, so only those pay for the footprint read.
    const auto listing = ResourceReader::processListing(
        [](const QString& path) { return path.contains(QLatin1String(".app/")); });
    return Snapshot{fromProcesses(listing.processes), listing.unread, listing.unreadNames};
}

QList<RunningProcessEntry> fromProcesses(const QList<ResourceProcess>& processes)
{
    QList<RunningProcessEntry> entries;
    entries.reserve(processes.size());
    for (const ResourceProcess& process : processes)
        entries.append(RunningProcessEntry{process.pid, process.path, clampedToSigned(process.footprint.value_or(0))});
    return entries;
}

std::int64_t memoryForApp(const QString& bundlePath, const std::optional<QString>& executablePath,
                          const QList<RunningProcessEntry>& running)
{
    // The processes' paths have their links resolved; so are these, once.
    const QString bundle = RunningAppMatch::resolvedPath(bundlePath);
    const QString executable = executablePath ? RunningAppMatch::resolvedPath(*executablePath) : QString();
    std::int64_t sum = 0;
    for (const RunningProcessEntry& entry : running) {
        const bool inside = RunningAppMatch::contains(entry.path, bundle)
            || (executablePath && (*executablePath == entry.path || executable == entry.path));
        if (!inside)
            continue;
        // Saturate rather than overflow: the entries may come from any caller.
        if (__builtin_add_overflow(sum, entry.rss, &sum))
            sum = entry.rss < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return sum;
}

std::int64_t residentMemory(std::int32_t pid)
{
    const auto bytes = platform::ProcessTable::residentBytes(pid);
    return bytes ? clampedToSigned(*bytes) : 0;
}

} // namespace sorvane::ProcessSnapshot
