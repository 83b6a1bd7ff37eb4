#include "shell/SorvaneApplicationDelegate.h"

namespace sorvane {

SorvaneApplicationDelegate::SorvaneApplicationDelegate(SorvaneMainWindowController::ContentFactory content,
                                                       SorvaneMenus::Target menus, QString instanceName, QObject* parent)
    : QObject(parent), m_guard(std::move(instanceName)), m_window(std::move(content), std::move(menus))
{
    // A later start (or a second launch from the desktop) brings this window back.
    connect(&m_guard, &SingleInstanceGuard::activationRequested, this, &SorvaneApplicationDelegate::showMainWindow);
}

QString SorvaneApplicationDelegate::defaultInstanceName()
{
    return QStringLiteral(SORVANE_BUNDLE_IDENTIFIER ".instance");
}

bool SorvaneApplicationDelegate::applicationDidFinishLaunching()
{
    if (m_guard.claim() == SingleInstanceGuard::Role::secondary)
        return false;
    showMainWindow();
    return true;
}

void SorvaneApplicationDelegate::showMainWindow()
{
    m_window.show();
}

} // namespace sorvane
