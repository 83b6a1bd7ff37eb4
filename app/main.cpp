#include "acceptance/AcceptanceArguments.h"
#include "acceptance/AcceptanceRunnerShapes.h"
#include "acceptance/DeletedRecoveryQAAcceptance.h"
#include "acceptance/ExFATDeletedRecoveryQAAcceptance.h"
#include "acceptance/RecoveryQAAcceptance.h"
#include "core/CommandRunner.h"
#include "removalworkspace/RunningWorkspaceQAAcceptance.h"
#include "scanner/AppScannerProductQA.h"
#include "shell/AppReleaseInfo.h"
#include "shell/ContentFrame.h"
#include "shell/EntryDispatch.h"
#include "shell/PlaceholderScreen.h"
#include "shell/SettingsView.h"
#include "shell/SorvaneApplicationDelegate.h"

#include <QApplication>
#include <QSettings>
#include <functional>
#include <memory>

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

    // Until the application model joins, navigation and the interface language
    // are held here; the language is kept under the model's settings key.
    auto language = std::make_shared<QString>(
        QSettings().value(QStringLiteral("Sorvane.language"), QStringLiteral("English")).toString());
    auto chooseLanguage = std::make_shared<std::function<void(const QString&)>>();
    auto screens = [language, chooseLanguage](sorvane::SidebarItem item) -> QWidget* {
        if (item == sorvane::SidebarItem::settings) {
            sorvane::SettingsView::Values values;
            values.language = *language;
            values.version = sorvane::AppReleaseInfo::version();
            sorvane::SettingsView::Actions actions;
            actions.setLanguage = [chooseLanguage](const QString& chosen) { (*chooseLanguage)(chosen); };
            actions.openReleasePage = [](const QString& path) { sorvane::AppReleaseInfo::open(path); };
            return new sorvane::SettingsView(values, actions);
        }
        return new sorvane::PlaceholderScreen(item, *language);
    };
    auto content = [language, chooseLanguage, screens]() -> QWidget* {
        auto* frame = new sorvane::ContentFrame(*language, screens);
        *chooseLanguage = [frame, language](const QString& chosen) {
            // After the picker's own signal has returned: the screen holding it is rebuilt.
            QMetaObject::invokeMethod(frame, [frame, language, chosen] {
                *language = chosen;
                QSettings().setValue(QStringLiteral("Sorvane.language"), chosen);
                frame->setLanguage(chosen);
                frame->router()->rebuild();
            }, Qt::QueuedConnection);
        };
        QObject::connect(frame->toolbar(), &sorvane::ContentToolbar::languageChosen, frame,
                         [chooseLanguage](const QString& chosen) { (*chooseLanguage)(chosen); });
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
