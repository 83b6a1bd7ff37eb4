#include "core/CommandRunner.h"
#include "core/I18n.h"
#include "removalworkspace/RunningWorkspaceQAAcceptance.h"
#include "shell/AppReleaseInfo.h"
#include "shell/ContentFrame.h"
#include "acceptance/AcceptanceArguments.h"
#include "acceptance/AcceptanceRunnerShapes.h"
#include "acceptance/DeletedRecoveryQAAcceptance.h"
#include "acceptance/ExFATDeletedRecoveryQAAcceptance.h"
#include "acceptance/RecoveryQAAcceptance.h"
#include "scanner/AppScannerProductQA.h"
#include "shell/EntryDispatch.h"
#include "shell/PlaceholderScreen.h"
#include "shell/SettingsView.h"
#include "shell/SorvaneApplicationDelegate.h"

#include <QApplication>
#include <QSettings>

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
        // The proxy guidance joins when the network check is built.
        argumentRunner("--running-workspace-qa",
                       [](const QStringList& arguments) { return RunningWorkspaceQAAcceptance::runIfRequested(arguments); }),
        argumentRunner("--exfat-deleted-recovery-qa", ExFATDeletedRecoveryQAAcceptance::runIfRequested),
        argumentRunner("--deleted-recovery-qa", DeletedRecoveryQAAcceptance::runIfRequested),
        argumentRunner("--recovery-qa", RecoveryQAAcceptance::runIfRequested),
    };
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
    // Child processes end with the application.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { sorvane::CommandRunner::terminateAll(); });

    // Until the application model joins, navigation is held here and the
    // interface language is the stored one.
    const QString language = QSettings().value(QStringLiteral("Sorvane.language"), QStringLiteral("English")).toString();
    auto screens = [language](sorvane::SidebarItem item) -> QWidget* {
        if (item == sorvane::SidebarItem::settings) {
            sorvane::SettingsView::Values values;
            values.language = language;
            values.version = sorvane::AppReleaseInfo::version();
            sorvane::SettingsView::Actions actions;
            actions.openReleasePage = [](const QString& path) { sorvane::AppReleaseInfo::open(path); };
            return new sorvane::SettingsView(values, actions);
        }
        return new sorvane::PlaceholderScreen(item, language);
    };
    auto content = [language, screens]() -> QWidget* {
        auto* frame = new sorvane::ContentFrame(language, screens);
        QObject::connect(frame, &sorvane::ContentFrame::itemChosen, frame, [frame](sorvane::SidebarItem item) { frame->showSelection(item); });
        QObject::connect(frame, &sorvane::ContentFrame::productHeaderClicked, frame,
                         [frame] { frame->showSelection(sorvane::SidebarItem::overview); });
        frame->showSelection(sorvane::SidebarItem::apps);
        return frame;
    };

    sorvane::SorvaneApplicationDelegate* delegate = nullptr;
    sorvane::SorvaneMenus::Target menus;
    menus.showMainWindow = [&delegate] { delegate->showMainWindow(); };
    // Lives until the event loop ends, and goes before the application object.
    sorvane::SorvaneApplicationDelegate retainedDelegate(content, menus, sorvane::SorvaneApplicationDelegate::defaultInstanceName());
    delegate = &retainedDelegate;
    if (!delegate->applicationDidFinishLaunching())
        return 0;
    return app.exec();
}
