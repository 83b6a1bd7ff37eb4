#pragma once

#include "core/ResourceAppRow.h"
#include "performance/ResourceQuitResult.h"
#include "performance/ResourceSampler.h"
#include "platform/RunningApplications.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

class ModelTask;

// A flag the caller of an operation sets to abandon it (the page's polling loop
// when the page goes or polling stops).
using ResourceCancellation = std::shared_ptr<std::atomic_bool>;

// The state behind the performance check page: the reading on screen, the
// user's selection, the busy flags, the quick-quit plan being carried out and
// the results of the last quit. Lives on the GUI thread; readings are taken by
// its own sampler on a worker thread of its own.
class ResourceMonitor : public QObject {
    Q_OBJECT
public:
    using RunningApplication = platform::RunningApplications::RunningApplication;

    // What the monitor asks of the machine; tests replace parts of it.
    struct Services {
        std::function<QList<ResourceAppTarget>()> targets;
        // The running application of one process identifier (the one entry of
        // the running list a quit step can match), absent when none.
        std::function<std::optional<RunningApplication>(std::int32_t pid)> runningApplication;
        std::function<bool(const RunningApplication&)> terminate;   // the polite quit request
        std::function<QList<ResourceProcess>()> processes;          // off the GUI thread
        std::function<ResourceSystemSnapshot()> system;
        std::function<ResourceSnapshot(ResourceSampler&, const QList<ResourceAppTarget>&, const QString&)> sample;
        int pauseMilliseconds = 200;
        int maximumChecks = 40;
        static Services standard();
    };

    explicit ResourceMonitor(QObject* parent = nullptr);
    ResourceMonitor(Services services, QObject* parent = nullptr);
    ~ResourceMonitor() override;

    const std::optional<ResourceSnapshot>& snapshot() const { return m_snapshot; }
    void setSnapshot(std::optional<ResourceSnapshot> snapshot);
    const QSet<QString>& selection() const { return m_selection; }
    void setSelection(QSet<QString> selection);
    bool isRefreshing() const { return m_isRefreshing; }
    bool isQuitting() const { return m_isQuitting; }
    bool isPreparingQuickQuit() const { return m_isPreparingQuickQuit; }
    const std::optional<QList<ResourceAppRow>>& activeQuickQuitPlan() const { return m_activeQuickQuitPlan; }
    const QList<ResourceQuitResult>& results() const { return m_results; }
    const std::optional<ResourceSystemSnapshot>& beforeQuit() const { return m_beforeQuit; }
    const std::optional<ResourceSystemSnapshot>& afterQuit() const { return m_afterQuit; }

    bool sortByCPU() const { return m_sortByCPU; }
    const QString& selfPath() const { return m_selfPath; }
    void setSelfPathForTesting(const QString& path) { m_selfPath = path; }

    // A quit or quick-quit preparation runs (a refresh alone does not count).
    bool isBusy() const { return m_isQuitting || m_isPreparingQuickQuit; }
    // The quick-quit candidates of the reading on screen.
    QList<ResourceAppRow> quickQuitRows() const;
    // The rows on screen, in display order, that are selected and can be quit.
    QList<ResourceAppRow> selectedRows() const;

    // Takes a reading unless one runs or the monitor is busy. The future finishes
    // once the reading is on screen (or dropped).
    QFuture<void> refresh(ResourceCancellation cancelled = {});
    // Re-ranks the rows by CPU or memory without taking a reading.
    void reorder(bool byCPU);
    // Asks the rows' applications to quit normally and waits, bounded, for them.
    QFuture<void> quit(QList<ResourceAppRow> rows);
    // Quits the displayed quick-quit plan after re-checking it against a fresh reading.
    QFuture<void> quickQuit(QList<ResourceAppRow> displayed, ResourceCancellation cancelled = {});

    // The application is still the very process that was read: same pid, not
    // ended, same bundle path, same start time.
    static bool matches(const ResourceAppTarget& target, const RunningApplication& application);

signals:
    void snapshotChanged();
    void selectionChanged();
    void isRefreshingChanged();
    void isQuittingChanged();
    void isPreparingQuickQuitChanged();
    void activeQuickQuitPlanChanged();
    void resultsChanged();
    void beforeQuitChanged();
    void afterQuitChanged();

private:
    ModelTask refreshTask(ResourceCancellation cancelled);
    ModelTask quitTask(QList<ResourceAppRow> rows);
    ModelTask quickQuitTask(QList<ResourceAppRow> displayed, ResourceCancellation cancelled);
    ModelTask performQuit(QList<ResourceAppRow> rows);
    void accept(const ResourceSnapshot& fresh);
    void setRefreshing(bool value);
    void setQuitting(bool value);
    void setPreparingQuickQuit(bool value);
    void setActiveQuickQuitPlan(std::optional<QList<ResourceAppRow>> plan);
    void setResults(QList<ResourceQuitResult> results);
    void appendResult(ResourceQuitResult result);
    void setBeforeQuit(std::optional<ResourceSystemSnapshot> value);
    void setAfterQuit(std::optional<ResourceSystemSnapshot> value);
    // The running application that is still the very process of the target.
    std::optional<RunningApplication> match(const ResourceAppTarget& target) const;
    // A reading of the machine by the sampler, for its own thread.
    std::function<ResourceSnapshot()> readingWork() const;

    Services m_services;
    // Shared with readings in flight, so a reading outlives a monitor that goes.
    std::shared_ptr<ResourceSampler> m_sampler = std::make_shared<ResourceSampler>();
    QThreadPool m_samplerThread;
    bool m_sortByCPU = false;
    QString m_selfPath;

    std::optional<ResourceSnapshot> m_snapshot;
    QSet<QString> m_selection;
    bool m_isRefreshing = false;
    bool m_isQuitting = false;
    bool m_isPreparingQuickQuit = false;
    std::optional<QList<ResourceAppRow>> m_activeQuickQuitPlan;
    QList<ResourceQuitResult> m_results;
    std::optional<ResourceSystemSnapshot> m_beforeQuit;
    std::optional<ResourceSystemSnapshot> m_afterQuit;
};

} // namespace sorvane
