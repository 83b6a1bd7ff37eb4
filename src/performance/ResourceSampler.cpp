/*
 * Groups processes by the application root that owns them and builds one row per root, sorted by
 * memory. The first overload reads the system and passes the figures on; the private one computes
 * under the lock, so the readings themselves are taken outside it. CPU figures and the time spent
 * at high CPU depend on state kept from earlier calls: the previous processes, their uptime and
 * the moment each root became busy. That state is replaced only after the rows are built, because
 * building them compares against it.
 */
#include "performance/ResourceSampler.h"

#include "core/ResourcePolicy.h"
#include "core/ResourceReader.h"
#include "platform/ProcessTable.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <vector>
#include <unistd.h>

namespace sorvane {

ResourceSampler::ResourceSampler() : m_ownPid(static_cast<std::int32_t>(::getpid())) {}

ResourceSnapshot ResourceSampler::sample(const QList<ResourceAppTarget>& targets, const QString& selfPath)
{
    // Footprints are most of a reading's cost, and only the processes of an
    // application show theirs: they are read once the owners are known. The
    // others keep their CPU time, which the next reading's figures start from.
    auto listing = ResourceReader::processListingWithoutFootprints();
    QList<ResourceProcess>& processes = listing.processes;
    const QHash<std::int32_t, QString> owner = owners(processes);
    // These pointers reach into the listing's own elements, so the footprints are filled in place.
    // The list must not grow or be copied over while they are in use.
    std::vector<ResourceProcess*> owned;
    owned.reserve(size_t(owner.size()));
    for (ResourceProcess& p : processes) {
        if (owner.contains(p.pid))
            owned.push_back(&p);
    }
    ResourceReader::readFootprints(owned);
    const double uptime = platform::ProcessTable::systemUptime();
    ResourceSnapshot snapshot = sample(processes, owner, targets, selfPath, uptime, ResourceReader::system());
    snapshot.unreadProcesses = listing.unread;
    return snapshot;
}

QHash<std::int32_t, QString> ResourceSampler::owners(const QList<ResourceProcess>& processes)
{
    // Holds pointers into the caller's list, valid for the length of this call, so that parents
    // are looked up without a scan.
    QHash<std::int32_t, const ResourceProcess*> byPid;
    byPid.reserve(processes.size());
    for (const ResourceProcess& p : processes)
        byPid.insert(p.pid, &p);
    QHash<std::int32_t, QString> result;
    for (const ResourceProcess& p : processes) {
        // A process with a root of its own keeps it, even when it was started by another
        // application.
        if (const auto root = ResourcePolicy::appRoot(p.path)) {
            result.insert(p.pid, *root);
            continue;
        }
        // At most 33 identifiers: a list on the stack, not a set per process.
        std::array<std::int32_t, maximumAncestors + 1> visited;
        // Counts the filled part of the array; the rest is uninitialised and must not be searched.
        // The process itself plus 32 ancestors fill the 33 places exactly.
        qsizetype seen = 0;
        visited[seen++] = p.pid;
        std::int32_t current = p.parent;
        for (int step = 0; step < maximumAncestors; ++step) {
            // Stops on a loop in the parent links. If 10 names 20 as parent and 20 names 10, the
            // walk visits 20, meets 10 again and ends with no owner.
            if (std::find(visited.begin(), visited.begin() + seen, current) != visited.begin() + seen)
                break;
            visited[seen++] = current;
            const auto found = byPid.constFind(current);
            // The parent is not in the list, so the chain cannot be followed further and the
            // process stays without an owner.
            if (found == byPid.cend())
                break;
            if (const auto root = ResourcePolicy::appRoot((*found)->path)) {
                result.insert(p.pid, *root);
                break;
            }
            current = (*found)->parent;
        }
    }
    return result;
}

ResourceSnapshot ResourceSampler::sample(const QList<ResourceProcess>& processes,
                                         const QList<ResourceAppTarget>& targets, const QString& selfPath,
                                         double uptime, const ResourceSystemSnapshot& system)
{
    return sample(processes, owners(processes), targets, selfPath, uptime, system);
}

ResourceSnapshot ResourceSampler::sample(const QList<ResourceProcess>& processes,
                                         const QHash<std::int32_t, QString>& owner,
                                         const QList<ResourceAppTarget>& targets, const QString& selfPath,
                                         double uptime, const ResourceSystemSnapshot& system)
{
    // Held to the end, since row() reads and changes the remembered state without locking.
    QMutexLocker locker(&m_lock);
    // The first reading gives 0 and is therefore not usable. A previous uptime of 100 and a
    // current one of 103 give 3 seconds, which is; 110 gives 10, which is over the limit.
    const double interval = m_previousTime ? uptime - *m_previousTime : 0.0;
    const bool usable = interval > 0 && interval < maximumInterval;
    // After a gap nothing is known about the time between, so a stretch of high CPU cannot be said
    // to have lasted through it.
    if (!usable)
        m_highSince.clear();

    // Keeps the roots in the order they first appear, which the hash does not. The stable sort
    // below then leaves rows with equal memory in that order.
    QStringList roots;
    QHash<QString, QList<ResourceProcess>> groups;
    for (const ResourceProcess& p : processes) {
        const auto found = owner.constFind(p.pid);
        if (found == owner.cend())
            continue;
        auto group = groups.find(*found);
        if (group == groups.end()) {
            roots.append(*found);
            group = groups.insert(*found, {});
        }
        group->append(p);
    }
    QHash<QString, QList<ResourceAppTarget>> targetsByPath;
    for (const ResourceAppTarget& t : targets)
        targetsByPath[t.path].append(t);

    QList<ResourceAppRow> rows;
    rows.reserve(roots.size());
    for (const QString& root : roots)
        rows.append(row(root, groups.value(root), targetsByPath.value(root), selfPath, uptime,
                        usable ? std::optional<double>(interval) : std::nullopt));

    // Must follow the rows, which still need the old figures. Processes without an owner are
    // stored too, so one that gains an owner later has a figure to start from.
    m_previous.clear();
    for (const ResourceProcess& p : processes)
        m_previous.insert(p.pid, p);
    m_previousTime = uptime;
    // Forgets roots that have no process left, so an application started again begins a new count.
    for (auto it = m_highSince.begin(); it != m_highSince.end();) {
        if (groups.contains(it.key()))
            ++it;
        else
            it = m_highSince.erase(it);
    }
    // Largest memory first; a row whose memory could not be read sorts as 0.
    std::stable_sort(rows.begin(), rows.end(), [](const ResourceAppRow& a, const ResourceAppRow& b) {
        return a.memory.value_or(0) > b.memory.value_or(0);
    });
    return ResourceSnapshot{rows, system, QDateTime::currentDateTimeUtc()};
}

// Builds the row of one root, and also starts or ends its high CPU stretch. The caller holds the
// lock, and m_previous must still be the earlier reading. An absent interval means no CPU figures
// are computed.
ResourceAppRow ResourceSampler::row(const QString& root, const QList<ResourceProcess>& group,
                                    const QList<ResourceAppTarget>& targets, const QString& selfPath, double uptime,
                                    std::optional<double> interval)
{
    ResourceAppRow r;
    r.id = root;
    r.processes = group;
    r.targets = targets;

    std::uint64_t footprint = 0;
    qsizetype footprints = 0;
    double cpu = 0;
    qsizetype cpuFigures = 0;
    bool containsSelf = false;
    for (const ResourceProcess& p : group) {
        if (p.footprint) {
            // Saturates rather than wrapping on absurd figures.
            footprint = *p.footprint > UINT64_MAX - footprint ? UINT64_MAX : footprint + *p.footprint;
            ++footprints;
        }
        if (interval) {
            const auto found = m_previous.constFind(p.pid);
            const std::optional<ResourceProcess> old =
                found == m_previous.cend() ? std::nullopt : std::optional<ResourceProcess>(*found);
            if (const auto percent = ResourcePolicy::cpuPercent(old, p, *interval)) {
                cpu += *percent;
                ++cpuFigures;
            }
        }
        containsSelf = containsSelf || p.pid == m_ownPid;
    }
    // Without a single figure the CPU stays absent, which is different from a measured 0.
    if (cpuFigures > 0)
        r.cpu = cpu;
    // The start is recorded once and kept while the load stays at 50 or more. Busy at uptime 100
    // and still busy at 103 gives 0 seconds on the first reading and 3 on the second. A lower or
    // missing figure ends the stretch.
    if (r.cpu && *r.cpu >= highCPUThreshold) {
        if (!m_highSince.contains(root))
            m_highSince.insert(root, uptime);
    } else {
        m_highSince.remove(root);
    }

    const ResourceAppTarget* first = targets.isEmpty() ? nullptr : &targets.first();
    r.name = first ? first->name : QFileInfo(root).completeBaseName();
    r.bundleID = first ? first->bundleID : QString();
    // The first rule that applies wins: the row with this program's own process, then the policy's
    // code, then "background" for a root with no running application among the targets.
    if (containsSelf)
        r.protection = QStringLiteral("self");
    else if (const auto code = ResourcePolicy::protection(root, r.bundleID, selfPath))
        r.protection = code;
    else if (!first)
        r.protection = QStringLiteral("background");
    if (footprints > 0)
        r.memory = footprint;
    const auto high = m_highSince.constFind(root);
    r.highCPUSeconds = high == m_highSince.cend() ? 0.0 : uptime - *high;
    r.unreadableMemory = group.size() - footprints;
    // Processes that gave no figure. When the interval is not usable this is the whole group: 4
    // processes count as 4.
    r.unreadableCPU = group.size() - cpuFigures;
    r.frontmost = std::any_of(targets.cbegin(), targets.cend(), [](const auto& t) { return t.frontmost; });
    return r;
}

} // namespace sorvane
