/*
 * Takes readings of the running applications on a single worker thread and keeps the latest as the
 * state the page shows. refresh() starts a coroutine that hands readingWork() to the pool, waits
 * for the result and passes it to accept(), which orders the rows and trims the selection.
 * Readings go through the Services functions, so they can be replaced one by one. Setters store
 * their value and then signal, even when it has not changed.
 */
#include "performance/ResourceMonitor.h"
#include "platform/FileNames.h"

#include "core/ResourcePolicy.h"
#include "core/ResourceReader.h"
#include "model/ModelTask.h"
#include "platform/Locations.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>

namespace sorvane {

namespace {
// Falls back to the bundle path as given when no canonical form is found, so a failed lookup does
// not leave the path empty.
QString resolvedSelfPath()
{
    const QString bundle = platform::Locations::mainBundlePath();
    const QString resolved = platform::FileNames::canonical(bundle);
    return resolved.isEmpty() ? bundle : resolved;
}

// A null token means the caller cannot cancel, so it counts as not cancelled.
bool isCancelled(const ResourceCancellation& cancelled)
{
    return cancelled && cancelled->load();
}
} // namespace

ResourceMonitor::Services ResourceMonitor::Services::standard()
{
    Services s;
    s.targets = [] { return ResourceReader::targets(); };
    s.runningApplication = [](std::int32_t pid) { return platform::RunningApplications::application(pid); };
    s.terminate = [](const RunningApplication& app) { return platform::RunningApplications::terminate(app); };
    s.processes = [] { return ResourceReader::processes(); };
    s.system = [] { return ResourceReader::system(); };
    s.sample = [](ResourceSampler& sampler, const QList<ResourceAppTarget>& targets, const QString& selfPath) {
        return sampler.sample(targets, selfPath);
    };
    return s;
}

ResourceMonitor::ResourceMonitor(QObject* parent) : ResourceMonitor(Services::standard(), parent) {}

ResourceMonitor::ResourceMonitor(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_selfPath(resolvedSelfPath())
{
    // Each function left empty gets its standard version. A caller that sets only sample keeps
    // that one and gets the other five; the pause and the number of checks stay as passed in.
    const Services standard = Services::standard();
    if (!m_services.targets)
        m_services.targets = standard.targets;
    if (!m_services.runningApplication)
        m_services.runningApplication = standard.runningApplication;
    if (!m_services.terminate)
        m_services.terminate = standard.terminate;
    if (!m_services.processes)
        m_services.processes = standard.processes;
    if (!m_services.system)
        m_services.system = standard.system;
    if (!m_services.sample)
        m_services.sample = standard.sample;
    // The sampler's serial context: one thread, so readings never overlap.
    m_samplerThread.setMaxThreadCount(1);
}

ResourceMonitor::~ResourceMonitor()
{
    // A reading in flight holds the sampler itself; only the pool is waited for.
    m_samplerThread.waitForDone();
}

// The value is in place before the signal, so slots that call snapshot() see the new reading.
// References into the old rows must not be kept across this call.
void ResourceMonitor::setSnapshot(std::optional<ResourceSnapshot> snapshot)
{
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

void ResourceMonitor::setSelection(QSet<QString> selection)
{
    m_selection = std::move(selection);
    emit selectionChanged();
}

void ResourceMonitor::setRefreshing(bool value)
{
    m_isRefreshing = value;
    emit isRefreshingChanged();
}

void ResourceMonitor::setQuitting(bool value)
{
    m_isQuitting = value;
    emit isQuittingChanged();
}

void ResourceMonitor::setPreparingQuickQuit(bool value)
{
    m_isPreparingQuickQuit = value;
    emit isPreparingQuickQuitChanged();
}

void ResourceMonitor::setActiveQuickQuitPlan(std::optional<QList<ResourceAppRow>> plan)
{
    m_activeQuickQuitPlan = std::move(plan);
    emit activeQuickQuitPlanChanged();
}

void ResourceMonitor::setResults(QList<ResourceQuitResult> results)
{
    m_results = std::move(results);
    emit resultsChanged();
}

void ResourceMonitor::appendResult(ResourceQuitResult result)
{
    m_results.append(std::move(result));
    emit resultsChanged();
}

void ResourceMonitor::setBeforeQuit(std::optional<ResourceSystemSnapshot> value)
{
    m_beforeQuit = std::move(value);
    emit beforeQuitChanged();
}

void ResourceMonitor::setAfterQuit(std::optional<ResourceSystemSnapshot> value)
{
    m_afterQuit = std::move(value);
    emit afterQuitChanged();
}

QList<ResourceAppRow> ResourceMonitor::quickQuitRows() const
{
    return ResourcePolicy::quickQuitCandidates(m_snapshot ? m_snapshot->rows : QList<ResourceAppRow>(), m_selfPath);
}

// Walks the snapshot rather than the set, because a QSet has no order. canQuit() is tested again
// since setSelection() accepts any ids, including those of rows that cannot be quit or are no
// longer listed.
QList<ResourceAppRow> ResourceMonitor::selectedRows() const
{
    QList<ResourceAppRow> rows;
    if (!m_snapshot)
        return rows;
    for (const ResourceAppRow& row : m_snapshot->rows) {
        if (m_selection.contains(row.id) && row.canQuit())
            rows.append(row);
    }
    return rows;
}

// A refused request is dropped, not queued: the caller gets a finished future and no new reading
// follows.
QFuture<void> ResourceMonitor::refresh(ResourceCancellation cancelled)
{
    if (m_isRefreshing || isBusy())
        return QtFuture::makeReadyFuture();
    return refreshTask(std::move(cancelled)).future();
}

// The token is taken by value so that it lives in the coroutine while the reading runs.
ModelTask ResourceMonitor::refreshTask(ResourceCancellation cancelled)
{
    setRefreshing(true);
    auto reading = ModelTask::detached(this, &m_samplerThread, QThread::NormalPriority, readingWork());
    const ResourceSnapshot fresh = co_await reading;
    // Cancelling does not interrupt the worker. The reading runs to its end and only its result is
    // discarded, leaving the snapshot and selection as they were.
    if (!isCancelled(cancelled))
        accept(fresh);
    // Cleared after a dropped reading too, or refresh() would refuse every later call. Coming
    // after accept(), it lets slots on this signal find the new snapshot.
    setRefreshing(false);
}

// The work captures copies and not the monitor, so the worker thread reads none of its members. A
// changed self path takes effect with the next reading.
std::function<ResourceSnapshot()> ResourceMonitor::readingWork() const
{
    // On Linux the running applications are a walk over /proc like the sampler's
    // own, not a main-thread service: both are read off the GUI thread.
    return [sampler = m_sampler, sample = m_services.sample, targets = m_services.targets, selfPath = m_selfPath] {
        return sample(*sampler, targets(), selfPath);
    };
}

void ResourceMonitor::accept(const ResourceSnapshot& fresh)
{
    // The ids in their displayed order, given to the policy along with the new rows; empty before
    // the first reading. reorder() passes no ids, as it ranks afresh.
    QStringList previousIDs;
    if (m_snapshot) {
        for (const ResourceAppRow& row : m_snapshot->rows)
            previousIDs.append(row.id);
    }
    const QList<ResourceAppRow> ordered = ResourcePolicy::orderedRows(fresh.rows, previousIDs, m_sortByCPU, false);
    QSet<QString> quittable;
    for (const ResourceAppRow& row : ordered) {
        if (row.canQuit())
            quittable.insert(row.id);
    }
    setSnapshot(ResourceSnapshot{ordered, fresh.system, fresh.date, fresh.unreadProcesses});
    // Keeps only ids that are still listed and can be quit: {a, b, c} against quittable {b, c, d}
    // leaves {b, c}. Slots on snapshotChanged run before this and may still see "a" in the
    // selection, which selectedRows() filters out.
    setSelection(m_selection & quittable);
}

void ResourceMonitor::reorder(bool byCPU)
{
    // Remembered even without a snapshot, because accept() uses it to order the readings that
    // follow.
    m_sortByCPU = byCPU;
    if (!m_snapshot)
        return;
    // The new snapshot is complete before the old one is replaced. System figures and date carry
    // over, since nothing was read again.
    setSnapshot(ResourceSnapshot{ResourcePolicy::orderedRows(m_snapshot->rows, {}, byCPU, true), m_snapshot->system,
                                 m_snapshot->date, m_snapshot->unreadProcesses});
}

bool ResourceMonitor::matches(const ResourceAppTarget& target, const RunningApplication& application)
{
    if (application.processIdentifier != target.pid)
        return false;
    if (platform::RunningApplications::isTerminated(application))
        return false;
    // Only the application's path is cleaned here, so target.path must already be in clean form:
    // "/opt/app/" becomes "/opt/app" before the comparison.
    if (application.bundlePath.isEmpty() || QDir::cleanPath(application.bundlePath) != target.path)
        return false;
    // Pids are reused, and a restarted application has the same path, so the start time is read
    // afresh and must equal the one in the reading. If it cannot be read, the answer is no match.
    const auto started = ResourceReader::identity(target.pid);
    return started && *started == target.started;
}

} // namespace sorvane
