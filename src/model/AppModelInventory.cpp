#include "model/AppModel.h"

#include "core/RunningAppMatch.h"

#include "core/ByteTotals.h"
#include "core/ProcessSnapshot.h"
#include "scanner/AppScanner.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cstdlib>

namespace sorvane {

namespace {

// The periodic refresh republishes a running application's figure only when it
// moved by at least this much: a small program keeps its own few hundred KB
// instead of showing nothing, and the inventory is not redrawn for every page.
constexpr qint64 memoryGranularity = 4 * 1024 * 1024;

QString normalisedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<AppInfo> recordWithID(const QList<AppInfo>& apps, const QString& id)
{
    for (const AppInfo& app : apps) {
        if (app.id == id)
            return app;
    }
    return std::nullopt;
}

} // namespace

QFuture<void> AppModel::scan(bool force, bool includePermissionSensitive, bool includeStartupItems,
                             std::optional<QString> statusText, std::optional<QString> onlyAppPath)
{
    return scanTask(force, includePermissionSensitive, includeStartupItems, std::move(statusText),
                    std::move(onlyAppPath))
        .future();
}

ModelTask AppModel::scanTask(bool force, bool includePermissionSensitive, bool includeStartupItems,
                             std::optional<QString> statusText, std::optional<QString> onlyAppPath)
{
    if (m_isScanning && !force)
        co_return;
    const bool readsLaunchItems = includePermissionSensitive || includeStartupItems;
    if (readsLaunchItems && m_isScanningStartup)
        cancelStartupScan();

    const qint64 generation = ++m_scanRequestID;
    setIsScanning(true);
    setScanStatusText(statusText ? *statusText : t(QStringLiteral("scanningInstalledApps")));

    auto scanner = ModelTask::detached(
        this, QThread::NormalPriority, [includePermissionSensitive, readsLaunchItems, onlyAppPath] {
            return AppScanner::scan(includePermissionSensitive, readsLaunchItems, onlyAppPath, std::nullopt, true,
                                    true);
        });
    const QList<AppInfo> results = co_await scanner;

    // A newer accepted request owns the published state now.
    if (m_scanRequestID != generation)
        co_return;

    QList<AppInfo> merged;
    if (onlyAppPath) {
        merged = m_apps;
        if (!results.isEmpty()) {
            for (AppInfo& app : merged) {
                if (app.path == *onlyAppPath)
                    app = results.first();
            }
        }
    } else {
        const bool carryStartupItems = !readsLaunchItems && m_hasScannedStartupItems;
        QHash<QString, AppInfo> inspected;
        if (carryStartupItems) {
            for (const AppInfo& app : m_startupApps)
                inspected.insert(app.id, app);
        }
        merged.reserve(results.size());
        for (const AppInfo& app : results) {
            const auto entry = inspected.constFind(app.id);
            merged << (entry != inspected.cend() ? app.updatingStartup(*entry) : app);
        }
    }
    setApps(merged);

    std::optional<AppInfo> reselected;
    if (m_selectedApp)
        reselected = recordWithID(m_apps, m_selectedApp->id);
    if (!reselected && !m_apps.isEmpty())
        reselected = m_apps.first();
    setSelectedApp(reselected);

    setHasCompletedInitialScan(true);

    if (!onlyAppPath && readsLaunchItems && !m_isScanningStartup) {
        setStartupApps(results);
        setHasScannedStartupItems(true);
    }

    refreshRunningApps();
    setIsScanning(false);
    setScanStatusText(std::nullopt);
}

void AppModel::refreshRunningApps(const std::optional<QList<RunningProcessEntry>>& snapshot)
{
    const ProcessSnapshot::Snapshot read = snapshot ? ProcessSnapshot::Snapshot{*snapshot, 0} : ProcessSnapshot::snapshot();
    const QList<RunningProcessEntry>& processes = read.entries;
    QList<QPair<QString, qint64>> normalised;
    normalised.reserve(processes.size());
    for (const RunningProcessEntry& process : processes)
        normalised.append({normalisedPath(process.path), process.rss});

    QList<AppInfo> updated = m_apps;
    bool changed = false;
    for (AppInfo& app : updated) {
        // The processes' paths have every link resolved; so has the bundle's here.
        const QString bundle = RunningAppMatch::resolvedPath(app.path);
        const QString inside = bundle + QLatin1Char('/');
        bool running = false;
        qint64 memory = 0;
        for (const auto& [path, rss] : normalised) {
            if (path == bundle || path.startsWith(inside)) {
                running = true;
                memory = ByteTotals::add(memory, rss);
            }
        }
        // Running and memory come from the same processes: what runs shows its
        // figure, and a figure within a step of the shown one stays as shown.
        if (!snapshot && running && app.isRunning && memory > 0 && app.memoryBytes > 0 &&
            std::abs(memory - app.memoryBytes) < memoryGranularity)
            memory = app.memoryBytes;
        // Not seen, but among the processes that could not be read it may run.
        const bool unknown = !running && (read.unread > 0 || RunningAppMatch::mayRunAmong(read.unreadNames, app.path));
        if (running != app.isRunning || memory != app.memoryBytes || unknown != app.runningUnknown) {
            app.isRunning = running;
            app.runningUnknown = unknown;
            app.memoryBytes = memory;
            changed = true;
        }
    }
    if (!changed)
        return;

    setApps(updated);
    if (m_selectedApp)
        setSelectedApp(recordWithID(m_apps, m_selectedApp->id));
}

} // namespace sorvane
