#pragma once

#include "core/ActionResultKind.h"
#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "core/CleanupReport.h"
#include "core/LeftoverGroup.h"
#include "core/PostUninstallCheck.h"
#include "core/ProductModule.h"
#include "core/RepairCancellationToken.h"
#include "core/RunningProcessEntry.h"
#include "core/SafeCleanupItem.h"
#include "core/SidebarItem.h"
#include "core/StartupInspectionProgress.h"
#include "model/AppModelServices.h"
#include "model/ModelTask.h"
#include "network/AppConnectionCheckReport.h"
#include "network/AppConnectionProfile.h"
#include "network/ConnectionCheckReport.h"
#include "network/ProxyServiceSnapshot.h"
#include "network/RunningAppNetworkReport.h"
#include "platform/Trash.h"

#include "network/RunningAppNetworkTarget.h"
#include "recovery/ExternalRecoveryVolume.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "recovery/RecoveryCancellationToken.h"
#include "recovery/RecoveryCandidate.h"
#include "recovery/RecoveryScanReport.h"
#include "recovery/RecoveryScanState.h"
#include "removal/AppTrashRecovery.h"
#include "removal/CleanupExecutionJournal.h"
#include "removal/ReviewedEntry.h"
#include "repair/FileRepairDiagnostic.h"
#include "repair/FileRepairJob.h"
#include "repair/RepairHistoryRecord.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A published property: a getter, and a setter that announces the change, stores
// the value (without comparing it with the old one) and then signals it.
#define SORVANE_PUBLISHED(Type, name, setter)                                                                         \
public:                                                                                                                \
    const Type& name() const { return m_##name; }                                                                     \
    void setter(Type value)                                                                                            \
    {                                                                                                                  \
        emit objectWillChange();                                                                                       \
        m_##name = std::move(value);                                                                                   \
        emit name##Changed();                                                                                          \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name

namespace sorvane {

namespace RecoveryLaneSupport {
struct SourceReading;
}

// The application's one observable model. It lives on the GUI thread: every
// property is read and written there, and the background work its operations
// start hands its results back to that thread. The members are split by feature
// over AppModel*.cpp.
class AppModel : public QObject {
    Q_OBJECT

public:
    explicit AppModel(QObject* parent = nullptr);
    ~AppModel() override;

    // The outside operations (helper removal, network recheck, termination).
    void setServices(AppModelServices services);

    // The running startup-item inspection: cancelling it stops the inspection at
    // its next checkpoint.
    struct StartupScanHandle {
        std::atomic_bool cancelled {false};
        void cancel() { cancelled = true; }
        bool isCancelled() const { return cancelled; }
    };

    // ---- Stored state, in declaration order --------------------------------
    SORVANE_PUBLISHED(QList<AppInfo>, apps, setApps);
    SORVANE_PUBLISHED(QList<LeftoverGroup>, leftovers, setLeftovers);
    SORVANE_PUBLISHED(QList<SafeCleanupItem>, safeCleanupItems, setSafeCleanupItems);
    // Network check and proxy reset.
    SORVANE_PUBLISHED(QList<ProxyServiceSnapshot>, proxyServices, setProxyServices);
    SORVANE_PUBLISHED(std::optional<QString>, proxyInspectionError, setProxyInspectionError);
    SORVANE_PUBLISHED(bool, proxyResetInProgress, setProxyResetInProgress);
    SORVANE_PUBLISHED(ConnectionCheckReport, proxyConnectionCheck, setProxyConnectionCheck);
    SORVANE_PUBLISHED(AppConnectionProfile, selectedAppConnectionProfile, setSelectedAppConnectionProfile);
    SORVANE_PUBLISHED(AppConnectionCheckReport, appConnectionCheck, setAppConnectionCheck);
    SORVANE_PUBLISHED(RunningAppNetworkReport, runningAppNetworkReport, setRunningAppNetworkReport);
    SORVANE_PUBLISHED(bool, isInspectingRunningAppNetwork, setIsInspectingRunningAppNetwork);
    // Navigation and the inventory.
    SORVANE_PUBLISHED(std::optional<ProductModule>, selectedProductModule, setSelectedProductModule);
    SORVANE_PUBLISHED(std::optional<SidebarItem>, selectedSidebarItem, setSelectedSidebarItem);
    SORVANE_PUBLISHED(std::optional<AppInfo>, selectedApp, setSelectedApp);
    SORVANE_PUBLISHED(std::optional<LeftoverGroup>, selectedLeftover, setSelectedLeftover);
    SORVANE_PUBLISHED(bool, isScanning, setIsScanning);
    SORVANE_PUBLISHED(bool, isScanningLeftovers, setIsScanningLeftovers);
    SORVANE_PUBLISHED(bool, isScanningSafeCleanup, setIsScanningSafeCleanup);
    SORVANE_PUBLISHED(std::optional<QString>, scanStatusText, setScanStatusText);
    SORVANE_PUBLISHED(bool, hasCompletedInitialScan, setHasCompletedInitialScan);
    SORVANE_PUBLISHED(bool, hasScannedStartupItems, setHasScannedStartupItems);
    SORVANE_PUBLISHED(QList<AppInfo>, startupApps, setStartupApps);
    SORVANE_PUBLISHED(bool, isScanningStartup, setIsScanningStartup);
    SORVANE_PUBLISHED(StartupInspectionProgress, startupProgress, setStartupProgress);
    SORVANE_PUBLISHED(std::optional<QDateTime>, startupScanStartedAt, setStartupScanStartedAt);
    SORVANE_PUBLISHED(bool, startupScanCancelled, setStartupScanCancelled);
    SORVANE_PUBLISHED(bool, startupScanFailed, setStartupScanFailed);

private:
    std::shared_ptr<StartupScanHandle> m_startupScanTask;
    QUuid m_startupScanID;

    SORVANE_PUBLISHED(std::optional<QString>, startupAppFilter, setStartupAppFilter);
    SORVANE_PUBLISHED(bool, hasScannedLeftovers, setHasScannedLeftovers);
    SORVANE_PUBLISHED(bool, hasScannedSafeCleanup, setHasScannedSafeCleanup);
    SORVANE_PUBLISHED(bool, cleanupInProgress, setCleanupInProgress);
    SORVANE_PUBLISHED(std::optional<QString>, cleanupStatusText, setCleanupStatusText);
    SORVANE_PUBLISHED(std::optional<PostUninstallCheck>, postUninstallCheck, setPostUninstallCheck);
    // File repair workspace.
    SORVANE_PUBLISHED(std::optional<QString>, repairSelectedURL, setRepairSelectedURL);
    SORVANE_PUBLISHED(std::optional<FileRepairDiagnostic>, repairDiagnostic, setRepairDiagnostic);
    SORVANE_PUBLISHED(bool, isDiagnosingRepair, setIsDiagnosingRepair);
    SORVANE_PUBLISHED(bool, repairInProgress, setRepairInProgress);
    SORVANE_PUBLISHED(std::optional<QString>, repairStatusText, setRepairStatusText);
    SORVANE_PUBLISHED(QList<FileRepairJob>, repairJobs, setRepairJobs);
    SORVANE_PUBLISHED(std::optional<QUuid>, selectedRepairJobID, setSelectedRepairJobID);
    SORVANE_PUBLISHED(bool, repairQueueInProgress, setRepairQueueInProgress);
    SORVANE_PUBLISHED(QList<RepairHistoryRecord>, repairHistory, setRepairHistory);

private:
    std::shared_ptr<RepairCancellationToken> m_repairCancellationToken;

    // Drive recovery workspace.
    SORVANE_PUBLISHED(QList<ExternalRecoveryVolume>, recoveryVolumes, setRecoveryVolumes);
    SORVANE_PUBLISHED(std::optional<QString>, selectedRecoveryVolumeID, setSelectedRecoveryVolumeID);
    SORVANE_PUBLISHED(QList<RecoveryCandidate>, recoveryCandidates, setRecoveryCandidates);
    SORVANE_PUBLISHED(QSet<QString>, selectedRecoveryCandidateIDs, setSelectedRecoveryCandidateIDs);
    SORVANE_PUBLISHED(RecoveryScanState, recoveryScanState, setRecoveryScanState);
    SORVANE_PUBLISHED(std::optional<QString>, recoveryStatusText, setRecoveryStatusText);
    SORVANE_PUBLISHED(std::optional<RecoveryScanReport>, recoveryReport, setRecoveryReport);

private:
    std::shared_ptr<RecoveryCancellationToken> m_recoveryCancellationToken;

    SORVANE_PUBLISHED(QList<FATDeletedRecoveryEngine::Candidate>, deletedRecoveryCandidates,
                      setDeletedRecoveryCandidates);
    SORVANE_PUBLISHED(QSet<QString>, selectedDeletedRecoveryCandidateIDs, setSelectedDeletedRecoveryCandidateIDs);
    SORVANE_PUBLISHED(RecoveryScanState, deletedRecoveryScanState, setDeletedRecoveryScanState);
    SORVANE_PUBLISHED(std::optional<QString>, deletedRecoveryStatusText, setDeletedRecoveryStatusText);
    SORVANE_PUBLISHED(std::optional<FATDeletedRecoveryEngine::Report>, deletedRecoveryReport,
                      setDeletedRecoveryReport);

private:
    std::shared_ptr<RecoveryCancellationToken> m_deletedRecoveryCancellationToken;

public:
    // The interface language; every write is also stored in the settings.
    const QString& language() const { return m_language; }
    void setLanguage(QString language);

private:
    QString m_language;

    SORVANE_PUBLISHED(std::optional<QString>, actionMessage, setActionMessage);
    SORVANE_PUBLISHED(ActionResultKind, actionResultKind, setActionResultKind);
    SORVANE_PUBLISHED(std::optional<AppTrashRecovery>, actionAppRecovery, setActionAppRecovery);
    SORVANE_PUBLISHED(std::optional<SidebarItem>, actionSuggestedSidebarItem, setActionSuggestedSidebarItem);
    SORVANE_PUBLISHED(bool, showActionAlert, setShowActionAlert);
    SORVANE_PUBLISHED(QList<CleanupReport>, reports, setReports);
    SORVANE_PUBLISHED(bool, showSelfUninstallConfirm, setShowSelfUninstallConfirm);
    SORVANE_PUBLISHED(bool, selfUninstallInProgress, setSelfUninstallInProgress);

private:
    qint64 m_scanRequestID = 0;

public:
    // ---- Text helpers and derived views ------------------------------------
    QString t(const QString& key) const;
    QString localizedItemCount(qint64 count) const;

    QList<AppInfo> protectedApps() const;
    QList<AppInfo> diskLeaders() const;
    QList<AppInfo> memoryLeaders() const;
    QList<AppInfo> runningApps() const;
    qint64 safeCleanupBytes() const;

    // The one way an outcome reaches the result sheet.
    void presentAction(const QString& message, ActionResultKind kind,
                       const std::optional<PostUninstallCheck>& postUninstallCheck,
                       std::optional<SidebarItem> suggestedSidebarItem,
                       const std::optional<AppTrashRecovery>& appRecovery);
    // For showing `path` in the file manager: when none answers, the outcome
    // on view (or a warning of its own) says so and names the folder.
    std::function<void(bool shown)> sayWhenNotShown(const QString& path);

    // ---- Inventory ---------------------------------------------------------
    QFuture<void> scan(bool force = false, bool includePermissionSensitive = false, bool includeStartupItems = false,
                       std::optional<QString> statusText = std::nullopt,
                       std::optional<QString> onlyAppPath = std::nullopt);
    void refreshRunningApps(const std::optional<QList<RunningProcessEntry>>& snapshot = std::nullopt);

    // ---- Startup items -----------------------------------------------------
    void startStartupScan();
    void cancelStartupScan();

    // ---- Leftover and safe-cleanup scans -----------------------------------
    QFuture<void> scanLeftovers();
    QFuture<void> scanSafeCleanup();

    // ---- Removal runs ------------------------------------------------------
    QFuture<void> moveCleanupCandidatesToTrash(AppInfo app, QList<CleanupCandidate> candidates,
                                               bool allowForceQuit = false, bool allowAdminAuthorization = false);
    QFuture<void> moveLeftoverCandidatesToTrash(LeftoverGroup group, QList<CleanupCandidate> candidates);
    QFuture<void> moveSafeCleanupItemsToTrash(QList<SafeCleanupItem> items);

    // Lower moves first: the item that needs approval, launch agents, the other
    // files, then the application link and the bundle.
    static int cleanupMovePriority(const CleanupCandidate& candidate);
    static ActionResultKind resultKind(const QStringList& moved, const QStringList& failed);

    // ---- Drive recovery workspace ------------------------------------------
    // The selected source: the listed one with the selected identifier, else the first.
    std::optional<ExternalRecoveryVolume> selectedRecoveryVolume() const;
    QList<RecoveryCandidate> selectedRecoveryCandidates() const;
    QList<FATDeletedRecoveryEngine::Candidate> selectedDeletedRecoveryCandidates() const;
    // A change of source cancels the lanes' running work and empties both lanes.
    void selectRecoveryVolume(const std::optional<QString>& identifier);
    void refreshRecoveryVolumes();
    void chooseRecoverySource();
    // Readable files still visible on the source.
    QFuture<void> scanSelectedRecoveryVolume();
    void cancelRecoveryScan();
    void toggleRecoveryCandidate(const RecoveryCandidate& candidate);
    void selectAllRecoveryCandidates();
    QFuture<void> exportSelectedRecoveryCandidates();
    // Deleted directory entries of a FAT32 or exFAT drive.
    QFuture<void> scanDeletedFiles();
    void cancelDeletedRecoveryScan();
    void toggleDeletedRecoveryCandidate(const FATDeletedRecoveryEngine::Candidate& candidate);
    void selectAllDeletedRecoveryCandidates();
    QFuture<void> exportSelectedDeletedRecoveryCandidates();
    // The raw reader's permission, for the deleted-file card.
    bool recoveryHelperNeedsApproval() const;
    // What the deleted-file lane's last failure can be helped with, if anything.
    enum class RecoveryRemedy { none, helperApproval, driveAccess };
    RecoveryRemedy deletedRecoveryRemedy() const { return m_deletedRecoveryRemedy; }
    void openRecoveryHelperSettings() const;
    void openFullDiskAccessSettings() const;

    // ---- Lifecycle ---------------------------------------------------------
    void restoreInterruptedCleanupIfNeeded();
    void exportDiagnostics();
    // Returns at once; the future finishes when the attempt has ended.
    QFuture<void> selfUninstall();

    // ---- File repair workspace ----------------------------------------------
    // The job shown in the workspace: the selected one, else the first queued.
    std::optional<FileRepairJob> selectedRepairJob() const;
    // Ready jobs whose diagnostic allows a repaired copy (what a batch repairs).
    int readyRepairJobCount() const;
    // The file chooser, then addRepairFiles with what was chosen.
    void chooseRepairFile();
    // Queues the existing files not queued yet and starts their diagnosis; the
    // future finishes when that diagnosis pass has ended.
    QFuture<void> addRepairFiles(const QStringList& paths);
    QFuture<void> diagnoseRepairJobs(QList<QUuid> ids);
    void selectRepairJob(const FileRepairJob& job);
    void removeRepairJob(const FileRepairJob& job);
    QFuture<void> exportRepairCopy();
    QFuture<void> extractReadableRepairContents();
    QFuture<void> exportAllRepairableCopies();
    void cancelRepair();
    void clearRepairHistory();
    void revealRepairOutput(const QString& path);
    void openRepairOutput(const QString& path);

    // ---- Network check and proxy reset -------------------------------------
    // Reads the proxy services again, synchronously; an empty list when that fails.
    void refreshProxySettings();
    // Publishes the checking report and starts the connection check; the future
    // finishes when its report is published. No guard: the last to finish stays.
    QFuture<void> checkProxyConnection();
    // Probes the selected profile's targets; the future finishes when published.
    QFuture<void> checkSelectedAppConnection();
    void selectAppConnectionProfile(AppConnectionProfile profile);
    // Services, probe report, connection check and running-app inspection.
    void runFullNetworkCheck();
    // Starts a running-app inspection unless one runs; the future finishes when
    // its report is published (at once for a dropped call).
    QFuture<void> refreshRunningAppNetwork();
    // Quits the snapshot's application, waits (bounded) until it has quit, opens
    // it again and refreshes the inspection; the future finishes after that.
    QFuture<void> restartAppForNetwork(RunningAppNetworkSnapshot snapshot);
    // Clears the current connection's proxy after approval; blocks meanwhile.
    void resetProxySettings();
    // The running applications as inspection targets, in process order.
    static QList<RunningAppNetworkTarget> runningAppNetworkTargets();
    // The recheck after a network-related application was removed: the message,
    // the destination and what to publish, from the inspection (none when it
    // failed) and the connection check.
    static AppModelServices::NetworkRecheck networkRecheck(const std::optional<QList<ProxyServiceSnapshot>>& services,
                                                           const ConnectionCheckReport& report, const QString& language);
    // How long a restart waits for the application to quit.
    static inline constexpr int restartQuitTimeoutMs = 10000;

    // The settings key of the interface language.
    static inline const QString languageSettingsKey = QStringLiteral("Sorvane.language");

signals:
    // Announced before every write of a published property.
    void objectWillChange();

    void appsChanged();
    void leftoversChanged();
    void safeCleanupItemsChanged();
    void proxyServicesChanged();
    void proxyInspectionErrorChanged();
    void proxyResetInProgressChanged();
    void proxyConnectionCheckChanged();
    void selectedAppConnectionProfileChanged();
    void appConnectionCheckChanged();
    void runningAppNetworkReportChanged();
    void isInspectingRunningAppNetworkChanged();
    void selectedProductModuleChanged();
    void selectedSidebarItemChanged();
    void selectedAppChanged();
    void selectedLeftoverChanged();
    void isScanningChanged();
    void isScanningLeftoversChanged();
    void isScanningSafeCleanupChanged();
    void scanStatusTextChanged();
    void hasCompletedInitialScanChanged();
    void hasScannedStartupItemsChanged();
    void startupAppsChanged();
    void isScanningStartupChanged();
    void startupProgressChanged();
    void startupScanStartedAtChanged();
    void startupScanCancelledChanged();
    void startupScanFailedChanged();
    void startupAppFilterChanged();
    void hasScannedLeftoversChanged();
    void hasScannedSafeCleanupChanged();
    void cleanupInProgressChanged();
    void cleanupStatusTextChanged();
    void postUninstallCheckChanged();
    void repairSelectedURLChanged();
    void repairDiagnosticChanged();
    void isDiagnosingRepairChanged();
    void repairInProgressChanged();
    void repairStatusTextChanged();
    void repairJobsChanged();
    void selectedRepairJobIDChanged();
    void repairQueueInProgressChanged();
    void repairHistoryChanged();
    void recoveryVolumesChanged();
    void selectedRecoveryVolumeIDChanged();
    void recoveryCandidatesChanged();
    void selectedRecoveryCandidateIDsChanged();
    void recoveryScanStateChanged();
    void recoveryStatusTextChanged();
    void recoveryReportChanged();
    void deletedRecoveryCandidatesChanged();
    void selectedDeletedRecoveryCandidateIDsChanged();
    void deletedRecoveryScanStateChanged();
    void deletedRecoveryStatusTextChanged();
    void deletedRecoveryReportChanged();
    void languageChanged();
    void actionMessageChanged();
    void actionResultKindChanged();
    void actionAppRecoveryChanged();
    void actionSuggestedSidebarItemChanged();
    void showActionAlertChanged();
    void reportsChanged();
    void showSelfUninstallConfirmChanged();
    void selfUninstallInProgressChanged();

private:
    ModelTask scanTask(bool force, bool includePermissionSensitive, bool includeStartupItems,
                       std::optional<QString> statusText, std::optional<QString> onlyAppPath);
    ModelTask scanLeftoversTask();
    ModelTask scanSafeCleanupTask();
    ModelTask uninstallTask(AppInfo app, QList<CleanupCandidate> candidates, bool allowForceQuit,
                            bool allowAdminAuthorization);
    // A leftover or safe-cleanup removal: the allowed items with the run's texts.
    struct StandaloneRemoval {
        struct Item {
            QString label;
            QString path;
            qint64 sizeBytes = 0;
            // The run's safety gate, asked again just before the item moves.
            std::function<bool()> stillPassesGate;
        };
        QList<Item> allowed;
        QString nothingAllowedMessage;
        QString firstStatus;
        QString journalName;
        QString nothingMovedSummary;
        std::function<QString(const QStringList& moved)> movedSummary;
        QString reportName;
        bool leftoverFollowUps = false;
    };
    ModelTask standaloneRemovalTask(StandaloneRemoval run);
    ModelTask selfUninstallTask(QString bundlePath);
    ModelTask checkProxyConnectionTask();
    ModelTask checkSelectedAppConnectionTask(AppConnectionProfile profile);
    ModelTask refreshRunningAppNetworkTask(QList<RunningAppNetworkTarget> targets);
    ModelTask restartAppForNetworkTask(RunningAppNetworkSnapshot snapshot, qint64 processIdentifier,
                                       quint64 startMicroseconds);

    // Drive recovery workspace.
    void resetRecoveryScan();
    // The selected source read again from the system; sets `replaced` when a
    // different medium now stands where the lanes' results were read (the lanes
    // are reset then).
    std::optional<ExternalRecoveryVolume> liveRecoveryVolume(bool* replaced = nullptr);
    void cancelRecoveryLanes();
    void resetReadableRecoveryLane();
    void resetDeletedRecoveryLane();
    // Whether either lane scans or exports right now.
    bool recoveryLaneIsBusy() const;
    // The selected source read again by a refresh stays listed and selected:
    // while a lane works, as long as the same medium is there; a folder chosen
    // by hand, as long as it is there (and, with results, the same medium).
    // True when it was kept that way.
    bool keepSelectedRecoverySource(const ExternalRecoveryVolume& selected,
                                    const RecoveryLaneSupport::SourceReading& reading, bool busy);
    // The source of a running operation went away, was replaced or stopped
    // responding (`reason`): scans stop and are dropped, exports stop and end
    // with a message of their own.
    void stopRecoveryForChangedSource(const QString& reason);
    // How a stopped export ends: its lane emptied and a message naming why,
    // how many recovered files were copied and where.
    void endStoppedRecoveryExport(const RecoveryCancellationToken* token, const QString& reason, const QString& folder,
                                  qsizetype copied, qsizetype selected, bool deletedLane);
    bool recoveryExportIsRunning() const;
    // The selected source for an export: live and still the medium the lanes
    // were read from; nothing when not (the user is told why).
    std::optional<ExternalRecoveryVolume> recoveryExportSource();
    // A destination for recovered files, chosen by the user; nothing when cancelled.
    std::optional<QString> chooseRecoveryDestination(const QString& message);
    // The folder last chosen for an export in this session: every export
    // chooser opens there again, as the desktop's folder choosers do.
    QString m_exportFolder;
    ModelTask scanReadableTask();
    ModelTask exportReadableTask();
    ModelTask scanDeletedTask();
    ModelTask exportDeletedTask();
    // What the lanes' results were read from, while they hold any.
    std::optional<QString> m_recoverySourceIdentity;
    RecoveryRemedy m_deletedRecoveryRemedy = RecoveryRemedy::none;
    // Exports stopped because their source went away or was replaced, with why.
    QHash<const RecoveryCancellationToken*, QString> m_stoppedRecoveryExports;

    void addReport(const CleanupReport& report);

    // Store files found unreadable and set aside; told with the next outcome.
    QStringList m_setAsideNotices;
    static QString setAsideNotice(const QString& what, const QString& setAsidePath);
    // Starts a run's journal; an unreadable one there is set aside and told.
    CleanupExecutionJournal beginJournal(const QString& name, qint64 itemCount);
    // Why no removal may start: the folder of the journal and history is one
    // that Qt's file classes cannot name exactly. Nothing when it can.
    std::optional<QString> historyFolderRefusal() const;

    // The two hooks every removal run hands to each move: the last check, which
    // wants the entry as it was when the run began and the run's safety gate to
    // pass again, and the journal entry written once the item's place in the
    // Trash is claimed.
    struct GuardedMove {
        std::function<bool()> stillAllowed;
        platform::Trash::ClaimObserver claimed;
    };
    static GuardedMove guardedMove(const CleanupExecutionJournal& journal, const QString& label, qint64 sizeBytes,
                                   const ReviewedEntry& reviewed, std::function<bool()> policy);
    // The move failed because the item was gone, not into the Trash.
    static bool isVanished(const std::exception& error);

    // File repair workspace.
    ModelTask diagnoseRepairJobsTask(QList<QUuid> ids);
    ModelTask singleRepairOperationTask(RepairExportKind kind);
    ModelTask exportAllRepairableCopiesTask();
    // Marks an export, extraction or batch as running, with a new token.
    std::shared_ptr<RepairCancellationToken> beginRepairOperation();
    void endRepairOperation();
    void updateRepairJob(const QUuid& id, const std::function<void(FileRepairJob&)>& change);
    std::optional<FileRepairJob> repairJob(const QUuid& id) const;
    void appendRepairHistory(const FileRepairJob& job, const FileRepairDiagnostic& diagnostic,
                             const FileRepairOutcome& outcome);
    // Overlapping passes are counted: the last one to end clears the flag.
    int m_runningRepairDiagnosisPasses = 0;

    AppModelServices m_services;
};

} // namespace sorvane
