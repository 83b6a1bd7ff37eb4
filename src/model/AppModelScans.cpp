/*
 * Runs the scans for leftovers and for safe cleanup items. Each coroutine has its own busy flag,
 * lets AppScanner work in a detached low-priority task, and stores the results through the model's
 * setters when it resumes. The leftover scan additionally needs a completed application inventory
 * and takes one first if necessary.
 */
#include "model/AppModel.h"

#include "scanner/AppScanner.h"

namespace sorvane {

QFuture<void> AppModel::scanLeftovers()
{
    return scanLeftoversTask().future();
}

QFuture<void> AppModel::scanSafeCleanup()
{
    return scanSafeCleanupTask().future();
}

ModelTask AppModel::scanLeftoversTask()
{
    // A call during a running scan ends at once and does not start a second one.
    if (m_isScanningLeftovers)
        co_return;
    setIsScanningLeftovers(true);
    setScanStatusText(t(QStringLiteral("lookingForLeftovers")));
    // Leftovers are files no installed application owns: over an inventory that
    // has not been taken yet every application's data would look ownerless.
    if (!m_hasCompletedInitialScan) {
        auto inventory =
            ModelTask::finished(this, scan(true, false, false, t(QStringLiteral("lookingForLeftovers")), std::nullopt));
        co_await inventory;
        // The inventory can end without having completed. The scan is then given up, and earlier
        // results stay as they were.
        if (!m_hasCompletedInitialScan) {
            setIsScanningLeftovers(false);
            setScanStatusText(std::nullopt);
            co_return;
        }
        setScanStatusText(t(QStringLiteral("lookingForLeftovers")));
    }
    const QList<AppInfo> installed = m_apps;

    auto scanner = ModelTask::detached(this, QThread::LowPriority,
                                       [installed] { return AppScanner::scanLeftovers(installed, std::nullopt); });
    const QList<LeftoverGroup> groups = co_await scanner;

    setLeftovers(groups);
    std::optional<LeftoverGroup> reselected;
    if (m_selectedLeftover) {
        // The selection is looked up by id so that it gets the group's fresh contents. If the
        // group is gone, the first one is selected, or none when the list is empty.
        for (const LeftoverGroup& group : m_leftovers) {
            if (group.id == m_selectedLeftover->id) {
                reselected = group;
                break;
            }
        }
    }
    if (!reselected && !m_leftovers.isEmpty())
        reselected = m_leftovers.first();
    setSelectedLeftover(reselected);
    setHasScannedLeftovers(true);
    setIsScanningLeftovers(false);
    setScanStatusText(std::nullopt);
}

ModelTask AppModel::scanSafeCleanupTask()
{
    if (m_isScanningSafeCleanup)
        co_return;
    setIsScanningSafeCleanup(true);
    setScanStatusText(t(QStringLiteral("scanningSafeItems")));

    auto scanner = ModelTask::detached(this, QThread::LowPriority, [] { return AppScanner::scanSafeCleanup(); });
    const QList<SafeCleanupItem> items = co_await scanner;

    // Results are stored before the flags change, so whoever reacts to the flags already finds the
    // new items.
    setSafeCleanupItems(items);
    setHasScannedSafeCleanup(true);
    setIsScanningSafeCleanup(false);
    setScanStatusText(std::nullopt);
}

} // namespace sorvane
