#include "shell/EntryDispatch.h"
#include "shell/SorvaneApplicationDelegate.h"

#include <QApplication>

using sorvane::shell::AcceptanceRunner;

namespace {
// Each acceptance runner joins here as its subsystem lands.
std::vector<AcceptanceRunner> acceptanceRunners()
{
    return {};
}
} // namespace

int main(int argc, char** argv)
{
    if (const auto status = sorvane::shell::dispatchAcceptance(argc, argv, acceptanceRunners()))
        return *status;

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    sorvane::SorvaneApplicationDelegate* delegate = nullptr;
    sorvane::SorvaneMenus::Target menus;
    menus.showMainWindow = [&delegate] { delegate->showMainWindow(); };
    // Lives until the event loop ends, and goes before the application object.
    sorvane::SorvaneApplicationDelegate retainedDelegate(
        [] { return new QWidget; }, menus, sorvane::SorvaneApplicationDelegate::defaultInstanceName());
    delegate = &retainedDelegate;
    if (!delegate->applicationDidFinishLaunching())
        return 0;
    return app.exec();
}
