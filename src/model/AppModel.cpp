/*
 * Sets up the model's starting state and derives texts, lists and outcomes from it. The
 * constructor fills in defaults and loads the stored language, the repair history and the cleanup
 * reports. The derived lists are worked out from the inventory at each call and returned as
 * copies, so they need no refreshing when the inventory changes. Outcomes go through
 * presentAction, which also delivers notices collected since the last one; the callback made by
 * sayWhenNotShown ends there too.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "core/ByteTotals.h"
#include "core/I18n.h"
#include "removal/ReportStore.h"
#include "repair/RepairHistoryStore.h"

#include <QCollator>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace sorvane {

namespace {

// Returned by value although QSettings cannot be copied: the object is constructed directly in the
// caller's place, which C++17 guarantees.
QSettings userDefaults()
{
    return QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane"));
}

// Falls back to English only when nothing usable as text is stored; the stored text is not checked
// against the known languages here.
QString storedLanguage()
{
    const QVariant stored = userDefaults().value(AppModel::languageSettingsKey);
    if (stored.isValid() && stored.canConvert<QString>())
        return stored.toString();
    return rawValue(AppLanguage::english);
}

constexpr qsizetype leaderCount = 8;

// Sorts its own copy, so the inventory keeps its order. The sort is stable: sizes 5, 9, 9 give the
// first 9, the second 9, then 5. Fewer than eight entries are returned in full.
QList<AppInfo> leaders(QList<AppInfo> apps, qint64 (*key)(const AppInfo&))
{
    std::stable_sort(apps.begin(), apps.end(), [key](const AppInfo& a, const AppInfo& b) { return key(a) > key(b); });
    return apps.mid(0, leaderCount);
}

} // namespace

AppModel::AppModel(QObject* parent)
    : QObject(parent)
    , m_apps()
    , m_leftovers()
    , m_safeCleanupItems()
    , m_proxyServices()
    , m_proxyInspectionError()
    , m_proxyResetInProgress(false)
    , m_proxyConnectionCheck(ConnectionCheckReport::idle())
    , m_selectedAppConnectionProfile(AppConnectionProfile::web)
    , m_appConnectionCheck(AppConnectionCheckReport::idle(AppConnectionProfile::web))
    , m_runningAppNetworkReport(RunningAppNetworkReport::idle())
    , m_isInspectingRunningAppNetwork(false)
    , m_selectedProductModule(ProductModule::cleaner)
    , m_selectedSidebarItem(SidebarItem::apps)
    , m_selectedApp()
    , m_selectedLeftover()
    , m_isScanning(false)
    , m_isScanningLeftovers(false)
    , m_isScanningSafeCleanup(false)
    , m_scanStatusText()
    , m_hasCompletedInitialScan(false)
    , m_hasScannedStartupItems(false)
    , m_startupApps()
    , m_isScanningStartup(false)
    , m_startupProgress {StartupInspectionProgress::Stage::reading, 0, 3}
    , m_startupScanStartedAt()
    , m_startupScanCancelled(false)
    , m_startupScanFailed(false)
    , m_startupScanTask()
    , m_startupScanID(QUuid::createUuid())
    , m_startupAppFilter()
    , m_hasScannedLeftovers(false)
    , m_hasScannedSafeCleanup(false)
    , m_cleanupInProgress(false)
    , m_cleanupStatusText()
    , m_postUninstallCheck()
    , m_repairSelectedURL()
    , m_repairDiagnostic()
    , m_isDiagnosingRepair(false)
    , m_repairInProgress(false)
    , m_repairStatusText()
    , m_repairJobs()
    , m_selectedRepairJobID()
    , m_repairQueueInProgress(false)
    , m_repairHistory(RepairHistoryStore::load())
    , m_repairCancellationToken()
    , m_recoveryVolumes()
    , m_selectedRecoveryVolumeID()
    , m_recoveryCandidates()
    , m_selectedRecoveryCandidateIDs()
    , m_recoveryScanState(RecoveryScanState::idle())
    , m_recoveryStatusText()
    , m_recoveryReport()
    , m_recoveryCancellationToken()
    , m_deletedRecoveryCandidates()
    , m_selectedDeletedRecoveryCandidateIDs()
    , m_deletedRecoveryScanState(RecoveryScanState::idle())
    , m_deletedRecoveryStatusText()
    , m_deletedRecoveryReport()
    , m_deletedRecoveryCancellationToken()
    , m_language(storedLanguage())
    , m_actionMessage()
    , m_actionResultKind(ActionResultKind::info)
    , m_actionAppRecovery()
    , m_actionSuggestedSidebarItem()
    , m_showActionAlert(false)
    , m_reports()
    , m_showSelfUninstallConfirm(false)
    , m_selfUninstallInProgress(false)
    , m_scanRequestID(0)
    , m_services(AppModelServices::standard())
{
    // Loaded in the body because one read yields two results, the reports and perhaps the path of
    // a file set aside. Members are assigned directly, without signals, and the notice waits for
    // the next presentAction.
    ReportStore::Loaded history = ReportStore::loadKeepingUnreadable();
    m_reports = std::move(history.reports);
    if (history.setAsidePath)
        m_setAsideNotices << setAsideNotice(QStringLiteral("The cleanup history"), *history.setAsidePath);
}

AppModel::~AppModel() = default;

void AppModel::setServices(AppModelServices services)
{
    m_services = std::move(services);
}

// Written out by hand, as the published-property macro would not store the setting. Listeners
// connected directly to languageChanged run before the setting is written and find the new value
// only in language().
void AppModel::setLanguage(QString language)
{
    emit objectWillChange();
    m_language = std::move(language);
    emit languageChanged();
    userDefaults().setValue(languageSettingsKey, m_language);
}

QString AppModel::t(const QString& key) const
{
    return I18n::t(key, m_language);
}

QString AppModel::localizedItemCount(qint64 count) const
{
    return pickCounted(m_language, count, QStringLiteral("%n item"), QStringLiteral("%n items"), QStringLiteral("%n 项"));
}

QList<AppInfo> AppModel::protectedApps() const
{
    QList<AppInfo> result;
    std::copy_if(m_apps.cbegin(), m_apps.cend(), std::back_inserter(result),
                 [](const AppInfo& app) { return app.isProtected; });
    return result;
}

QList<AppInfo> AppModel::diskLeaders() const
{
    return leaders(m_apps, [](const AppInfo& app) { return app.totalDiskBytes(); });
}

// Does not use leaders, because ties need a second key. With A at 0 and not running, B at 0 and
// running, and C at 300, the order is C, B, A.
QList<AppInfo> AppModel::memoryLeaders() const
{
    // At an equal figure (none measured, say) a running application leads one
    // that is not running.
    QList<AppInfo> apps = m_apps;
    std::stable_sort(apps.begin(), apps.end(), [](const AppInfo& a, const AppInfo& b) {
        if (a.memoryBytes != b.memoryBytes)
            return a.memoryBytes > b.memoryBytes;
        return a.isRunning && !b.isRunning;
    });
    return apps.mid(0, leaderCount);
}

// Leaves out protected applications. Names are compared by the locale's rules without regard to
// case, and names that compare equal keep their inventory order.
QList<AppInfo> AppModel::runningApps() const
{
    QList<AppInfo> result;
    std::copy_if(m_apps.cbegin(), m_apps.cend(), std::back_inserter(result),
                 [](const AppInfo& app) { return app.isRunning && !app.isProtected; });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(),
                     [&collator](const AppInfo& a, const AppInfo& b) { return collator.compare(a.name, b.name) < 0; });
    return result;
}

qint64 AppModel::safeCleanupBytes() const
{
    return ByteTotals::sizeOf(m_safeCleanupItems);
}

void AppModel::presentAction(const QString& message, ActionResultKind kind,
                             const std::optional<PostUninstallCheck>& postUninstallCheck,
                             std::optional<SidebarItem> suggestedSidebarItem,
                             const std::optional<AppTrashRecovery>& appRecovery)
{
    // A store file set aside is told with the next outcome, once.
    QStringList lines;
    if (!message.isEmpty())
        lines << message;
    // The stored list is emptied as it is handed over. With no message and no notice the text is
    // empty, yet the alert is still requested.
    lines << std::exchange(m_setAsideNotices, {});
    setActionMessage(lines.join(QLatin1Char('\n')));
    setActionResultKind(kind);
    setPostUninstallCheck(postUninstallCheck);
    setActionSuggestedSidebarItem(suggestedSidebarItem);
    setActionAppRecovery(appRecovery);
    // Set last, so whoever reacts to the flag finds the message, kind and follow-ups already in
    // place.
    setShowActionAlert(true);
}

std::function<void(bool shown)> AppModel::sayWhenNotShown(const QString& path)
{
    // The callback may run after the model is gone, hence the QPointer; the language is read when
    // it runs, not when it is made.
    return [model = QPointer<AppModel>(this), path](bool shown) {
        if (shown || !model)
            return;
        // absolutePath() gives the folder: for /a/b/c.txt the text names /a/b.
        const QString notShown =
            I18n::t(QStringLiteral("fileManagerUnavailable"), model->language()).arg(QFileInfo(path).absolutePath());
        // A message whose alert is no longer up counts as nothing on view, so an old outcome is
        // not brought back.
        const QString onView = model->showActionAlert() ? model->actionMessage().value_or(QString()) : QString();
        if (onView.isEmpty()) {
            model->presentAction(notShown, ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
            return;
        }
        // The outcome stays as it was, with why its file is not shown.
        model->presentAction(onView + QLatin1Char('\n') + notShown, model->actionResultKind(), model->postUninstallCheck(),
                             model->actionSuggestedSidebarItem(), model->actionAppRecovery());
    };
}

} // namespace sorvane
