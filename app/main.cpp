#include "acceptance/AcceptanceArguments.h"
#include "acceptance/AcceptanceRunnerShapes.h"
#include "acceptance/DeletedRecoveryQAAcceptance.h"
#include "acceptance/ExFATDeletedRecoveryQAAcceptance.h"
#include "acceptance/RecoveryQAAcceptance.h"
#include "model/AppModel.h"
#include "networkworkspace/ProxyResetView.h"
#include "removalworkspace/RunningAppsView.h"
#include "removalworkspace/RunningWorkspaceQAAcceptance.h"
#include "scanner/AppScannerProductQA.h"
#include "shell/AppReleaseInfo.h"
#include "shell/EntryDispatch.h"
#include "shell/ScreenTable.h"
#include "shell/SorvaneApplicationDelegate.h"
#include "uninstall/AppListView.h"
#include "uninstall/CleanupPlansView.h"

#include <QApplication>

using sorvane::shell::AcceptanceRunner;

namespace {
// Each acceptance runner joins here as its subsystem lands.
// A runner of the runIfRequested shape; its switch is present when it is chosen.
template <typename Runner>
AcceptanceRunner argumentRunner(const char* switchName, Runner runIfRequested)
{
    return {QString::fromLatin1(switchName), [runIfRequested](int& argc, char** argv) {
                return runIfRequested(sorvane::AcceptanceArguments::fromArgv(argc, argv)).value_or(64);
            }};
}

std::vector<AcceptanceRunner> acceptanceRunners()
{
    using namespace sorvane;
    return {
        {QStringLiteral("--product-cleanup-roundtrip-qa"),
         [](int& argc, char** argv) {
             return AcceptanceRunnerShapes::runInMainThreadTask(argc, argv, [] { return AppScanner::runProductRoundtripQA(); });
         }},
        {QStringLiteral("--product-ui-safety-qa"), [](int&, char**) { return AppScanner::runProductSafetyQA(); }},
        argumentRunner("--running-workspace-qa",
                       [](const QStringList& arguments) {
                           return RunningWorkspaceQAAcceptance::runIfRequested(
                               arguments, RunningWorkspaceQAAcceptance::standardProxyGuidanceChecks());
                       }),
        argumentRunner("--exfat-deleted-recovery-qa", ExFATDeletedRecoveryQAAcceptance::runIfRequested),
        argumentRunner("--deleted-recovery-qa", DeletedRecoveryQAAcceptance::runIfRequested),
        argumentRunner("--recovery-qa", RecoveryQAAcceptance::runIfRequested),
    };
}
// What the detail column shows; each workspace's screen joins here as its
// subsystem lands (screens.set(SidebarItem::..., maker)).
sorvane::ScreenTable screens()
{
    using namespace sorvane;
    ScreenTable screens = ScreenTable::standard();
    screens.set(SidebarItem::apps, [](AppModel& model) { return AppListView::forSidebarItem(&model, SidebarItem::apps); });
    screens.set(SidebarItem::disk, [](AppModel& model) { return AppListView::forSidebarItem(&model, SidebarItem::disk); });
    screens.set(SidebarItem::cleanupPlans, [](AppModel& model) { return new CleanupPlansView(&model); });
    screens.set(SidebarItem::stubborn, [](AppModel& model) { return new RunningAppsView(model); });
    screens.set(SidebarItem::proxyReset, [](AppModel& model) { return new ProxyResetView(model); });
    return screens;
}
} // namespace

int main(int argc, char** argv)
{
    if (const auto status = sorvane::shell::dispatchAcceptance(argc, argv, acceptanceRunners()))
        return *status;

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationVersion(sorvane::AppReleaseInfo::version());
    QApplication::setQuitOnLastWindowClosed(true);

    // Lives until the event loop ends, and goes before the application object.
    sorvane::SorvaneApplicationDelegate delegate(screens(), sorvane::SorvaneApplicationDelegate::defaultInstanceName());
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    delegate.showMainWindow();
    return app.exec();
}
