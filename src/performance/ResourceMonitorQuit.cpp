/*
 * Runs quit requests as coroutines: rows are checked, their processes asked to terminate and then
 * polled until they are gone or the checks run out. A fresh process listing then decides the
 * outcome of the rows that were asked. Both entry points return a finished future without doing
 * anything when the monitor is busy. The quick path first takes a new sample and narrows the
 * displayed rows to those that still qualify, then hands them to the same run. That run clears the
 * results at its start and drops the quitting flag itself before the closing refresh.
 */
#include "performance/ResourceMonitor.h"

#include "core/ResourcePolicy.h"
#include "model/ModelTask.h"

#include <QPromise>
#include <QSet>

#include <algorithm>
#include <unistd.h>

// The action half of the monitor: polite quit requests to exactly the processes
// that were read, a bounded wait, and one outcome per application.
namespace sorvane {

namespace {
// A row whose termination was accepted for at least one target, kept with the targets that matched
// so the wait follows those and not the row's full list.
struct Requested {
    ResourceAppRow row;
    QList<ResourceAppTarget> matched;
};
} // namespace

std::optional<ResourceMonitor::RunningApplication> ResourceMonitor::match(const ResourceAppTarget& target) const
{
    // Process identifiers are unique among running applications, so the first
    // match of the running list is the application of the target's pid, if any.
    auto app = m_services.runningApplication(target.pid);
    // The pid alone is not enough: it may since have passed to another application, so the found
    // one must also match the target.
    if (app && matches(target, *app))
        return app;
    return std::nullopt;
}

QFuture<void> ResourceMonitor::quit(QList<ResourceAppRow> rows)
{
    if (isBusy())
        return QtFuture::makeReadyFuture();
    // Raised before the task starts, because the run itself does not set it but does clear it at
    // its end.
    setQuitting(true);
    return quitTask(std::move(rows)).future();
}

ModelTask ResourceMonitor::quitTask(QList<ResourceAppRow> rows)
{
    auto run = ModelTask::finished(this, performQuit(std::move(rows)).future());
    co_await run;
}

ModelTask ResourceMonitor::performQuit(QList<ResourceAppRow> rows)
{
    setBeforeQuit(m_services.system());
    setResults({});
    setAfterQuit(std::nullopt);
    const std::int32_t ownPid = static_cast<std::int32_t>(::getpid());

    QList<Requested> requested;
    for (const ResourceAppRow& row : rows) {
        const bool includesSelf = std::any_of(row.targets.cbegin(), row.targets.cend(),
                                              [&](const ResourceAppTarget& t) { return t.pid == ownPid; });
        // A row that contains this program's own pid is refused as a whole, even if its other
        // targets could be quit. Protection is worked out again here and not just taken from the
        // row.
        if (!row.canQuit() || includesSelf || ResourcePolicy::protection(row.id, row.bundleID, m_selfPath)) {
            appendResult({row.name, QStringLiteral("protected")});
            continue;
        }
        QList<ResourceAppTarget> matched;
        for (const ResourceAppTarget& target : row.targets) {
            if (match(target))
                matched.append(target);
        }
        // None of the row's targets is still the application that was read, so nothing is sent for
        // it.
        if (matched.isEmpty()) {
            appendResult({row.name, QStringLiteral("changed")});
            continue;
        }
        // One acceptance is enough. The call stands left of the ||, so a later target is still
        // asked after an earlier one accepted. With two targets, one accepting and one refusing,
        // the row counts as requested and the wait covers both.
        bool accepted = false;
        for (const ResourceAppTarget& target : matched) {
            // Identity is tested again at the moment of sending.
            if (const auto app = match(target))
                accepted = m_services.terminate(*app) || accepted;
        }
        if (accepted)
            requested.append({row, matched});
        else
            appendResult({row.name, QStringLiteral("declined")});
    }

    // With nothing requested this is true at once, so the loop below ends without a pause.
    const auto allGone = [&] {
        for (const Requested& r : requested) {
            for (const ResourceAppTarget& target : r.matched) {
                if (match(target))
                    return false;
            }
        }
        return true;
    };
    // At most 40 checks, each unsuccessful one followed by a pause: 8 seconds.
    for (int check = 0; check < m_services.maximumChecks; ++check) {
        if (allGone())
            break;
        auto pause = ModelTask::pause(this, m_services.pauseMilliseconds);
        co_await pause;
    }

    // The callable is copied into the lambda, so the worker does not reach into the monitor for
    // it. The listing is taken after the wait, to show what outlived the applications.
    auto reading = ModelTask::detached(this, QThread::LowPriority, [processes = m_services.processes] {
        return ResourceSampler::owners(processes());
    });
    const QHash<std::int32_t, QString> owners = co_await reading;
    QSet<QString> ownedRoots;
    for (const QString& root : owners)
        ownedRoots.insert(root);
    // The order of the tests matters: a target that still runs means "waiting", whatever else is
    // left. Once the targets are gone, a remaining process owned by the same root gives
    // "background", and no such process gives "exited".
    for (const Requested& r : requested) {
        const bool waiting = std::any_of(r.matched.cbegin(), r.matched.cend(),
                                         [&](const ResourceAppTarget& t) { return match(t).has_value(); });
        if (waiting)
            appendResult({r.row.name, QStringLiteral("waiting")});
        else if (ownedRoots.contains(r.row.id))
            appendResult({r.row.name, QStringLiteral("background")});
        else
            appendResult({r.row.name, QStringLiteral("exited")});
    }
    setAfterQuit(m_services.system());
    setSelection({});
    setQuitting(false);
    auto after = ModelTask::finished(this, refresh());
    co_await after;
}

QFuture<void> ResourceMonitor::quickQuit(QList<ResourceAppRow> displayed, ResourceCancellation cancelled)
{
    if (isBusy() || displayed.isEmpty())
        return QtFuture::makeReadyFuture();
    return quickQuitTask(std::move(displayed), std::move(cancelled)).future();
}

ModelTask ResourceMonitor::quickQuitTask(QList<ResourceAppRow> displayed, ResourceCancellation cancelled)
{
    setPreparingQuickQuit(true);
    setActiveQuickQuitPlan(displayed);
    // On Linux the running applications are a walk over /proc like the sampler's
    // own, not a main-thread service: both are read off the GUI thread.
    auto reading = ModelTask::detached(this, &m_samplerThread, QThread::NormalPriority, readingWork());
    const ResourceSnapshot fresh = co_await reading;
    // Cancellation is looked at once, after the reading. Past this point the run goes through to
    // its end. A null flag means the caller offers no cancelling.
    if (cancelled && cancelled->load()) {
        setPreparingQuickQuit(false);
        setActiveQuickQuitPlan(std::nullopt);
        co_return;
    }
    // The displayed rows are what the user saw and the fresh rows are what is true now; rows
    // missing from the plan are reported as skipped.
    const QList<ResourceAppRow> plan = ResourcePolicy::revalidatedQuickQuitPlan(displayed, fresh.rows, m_selfPath);
    QSet<QString> planned;
    for (const ResourceAppRow& row : plan)
        planned.insert(row.id);
    QList<ResourceAppRow> skipped;
    for (const ResourceAppRow& row : displayed) {
        if (!planned.contains(row.id))
            skipped.append(row);
    }
    accept(fresh);
    if (!plan.isEmpty()) {
        // Quitting is raised before preparing is lowered, so there is no moment between the two
        // phases with both flags down.
        setQuitting(true);
        setPreparingQuickQuit(false);
        auto run = ModelTask::finished(this, performQuit(plan).future());
        co_await run;
        // Appended after the run, since performQuit empties the results when it starts.
        for (const ResourceAppRow& row : skipped)
            appendResult({row.name, QStringLiteral("quick_skipped")});
    } else {
        // Nothing was asked to quit, so the memory figures of an earlier run are removed.
        setBeforeQuit(std::nullopt);
        setAfterQuit(std::nullopt);
        QList<ResourceQuitResult> results;
        for (const ResourceAppRow& row : skipped)
            results.append({row.name, QStringLiteral("quick_skipped")});
        setResults(results);
        setPreparingQuickQuit(false);
    }
    setActiveQuickQuitPlan(std::nullopt);
}

} // namespace sorvane
