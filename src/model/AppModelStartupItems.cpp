/*
 * Inspects startup items in the background and merges what it finds into the application list.
 * startStartupScan() gives each run an ID and a cancel handle, then hands three callbacks to a
 * coroutine that runs the inventory scan if needed and the inspection on a worker thread. The
 * callbacks compare their ID with m_startupScanID before touching the model, so a replaced or
 * cancelled run cannot overwrite newer state.
 */
#include "model/AppModel.h"

#include "core/SorvaneError.h"
#include "scanner/AppScanner.h"

#include <QHash>
#include <QPointer>

namespace sorvane {

namespace {

ModelTask inspectStartupItems(AppModel* model, QList<AppInfo> input,
                              std::shared_ptr<AppModel::StartupScanHandle> handle,
                              std::function<void(QList<AppInfo>)> completed, std::function<void(bool)> failed,
                              std::function<void(StartupInspectionProgress)> progressed)
{
    // Each report hops to the GUI thread on its own; a report that arrives after
    // the inspection ended or was replaced is dropped there.
    const QPointer<AppModel> guard(model);
    auto progress = [guard, progressed](const StartupInspectionProgress& report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, progressed, report] {
                if (guard)
                    progressed(report);
            },
            Qt::QueuedConnection);
    };

    // The inspection matches items to installed applications, so it needs the
    // inventory first.
    if (!model->hasCompletedInitialScan()) {
        auto inventory = ModelTask::finished(model, model->scan(true, false, false, std::nullopt, std::nullopt));
        co_await inventory;
        // Nothing is reported here: cancelStartupScan() has already set the flags.
        if (handle->isCancelled())
            co_return;
        // An inventory that ended without completing counts as a failure, not as a cancellation.
        if (!model->hasCompletedInitialScan()) {
            failed(false);
            co_return;
        }
        // The list passed in was taken before the inventory existed, so it is read again.
        input = model->apps();
    }

    std::optional<bool> cancelledByError;
    try {
        // The worker holds copies and a share of the handle, so a cancel still reaches it after
        // the model has reset m_startupScanTask.
        auto inspection = ModelTask::detached(model, QThread::NormalPriority, [input, progress, handle] {
            AppScanner::InspectionControl control;
            control.isCancelled = [handle] { return handle->isCancelled(); };
            return AppScanner::inspectStartupItems(input, progress, control);
        });
        QList<AppInfo> result = co_await inspection;
        completed(std::move(result));
        co_return;
    } catch (const CancellationError&) {
        cancelledByError = true;
    } catch (const std::exception&) {
        cancelledByError = false;
    }
    failed(*cancelledByError);
}

} // namespace

void AppModel::startStartupScan()
{
    if (m_isScanningStartup || m_cleanupInProgress)
        return;
    const QUuid identity = QUuid::createUuid();
    m_startupScanID = identity;
    setStartupScanCancelled(false);
    setStartupScanFailed(false);
    setIsScanningStartup(true);
    setStartupScanStartedAt(QDateTime::currentDateTimeUtc());
    setStartupProgress({StartupInspectionProgress::Stage::reading, 0, 3});

    auto handle = std::make_shared<StartupScanHandle>();
    m_startupScanTask = handle;

    auto completed = [this, identity, handle](QList<AppInfo> inspected) {
        if (m_startupScanID != identity || handle->isCancelled())
            return;
        setStartupApps(inspected);
        QHash<QString, AppInfo> byID;
        for (const AppInfo& app : inspected)
            byID.insert(app.id, app);
        // Starts from the current list, since m_apps may have changed while the inspection ran;
        // applications the inspection did not report stay as they are.
        QList<AppInfo> updated = m_apps;
        for (AppInfo& app : updated) {
            const auto entry = byID.constFind(app.id);
            if (entry != byID.cend())
                app = app.updatingStartup(*entry);
        }
        setApps(updated);
        setHasScannedStartupItems(true);
        setIsScanningStartup(false);
        m_startupScanTask.reset();
    };
    auto failed = [this, identity](bool cancelled) {
        if (m_startupScanID != identity)
            return;
        setIsScanningStartup(false);
        setStartupScanCancelled(cancelled);
        setStartupScanFailed(!cancelled);
        m_startupScanTask.reset();
    };
    auto progressed = [this, identity](StartupInspectionProgress report) {
        // Progress queued before the end can arrive after it with the same ID; the scanning flag
        // filters that out.
        if (m_startupScanID == identity && m_isScanningStartup)
            setStartupProgress(report);
    };
    inspectStartupItems(this, m_apps, handle, completed, failed, progressed);
}

void AppModel::cancelStartupScan()
{
    // Replacing the ID first turns the old run's callbacks into no-ops, so its late result or
    // failure cannot undo the cancelled state set below.
    m_startupScanID = QUuid::createUuid();
    if (m_startupScanTask) {
        m_startupScanTask->cancel();
        m_startupScanTask.reset();
    }
    setIsScanningStartup(false);
    setStartupScanCancelled(true);
}

} // namespace sorvane
