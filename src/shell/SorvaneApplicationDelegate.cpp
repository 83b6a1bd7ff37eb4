#include "shell/SorvaneApplicationDelegate.h"

#include "core/AppLanguage.h"
#include "core/CommandRunner.h"
#include "platform/QtTranslations.h"
#include "platform/TerminationSignals.h"
#include "repair/ZadiDezurEziEngineNaming.h"
#include "shell/ContentView.h"
#include "shell/ModelOffers.h"
#include "shell/StartupTrace.h"

#include <QCoreApplication>
#include <cstdio>

namespace sorvane {

namespace {
// The locale of Qt's own translations for an interface language string; empty
// for English and for any string that is none of the languages, which keep
// Qt's own English.
QString qtLocaleName(const QString& language)
{
    for (const AppLanguage known : allCases<AppLanguage>()) {
        if (language != rawValue(known))
            continue;
        switch (known) {
        case AppLanguage::english: return {};
        case AppLanguage::simplifiedChinese: return QStringLiteral("zh_CN");
        case AppLanguage::spanish: return QStringLiteral("es");
        case AppLanguage::japanese: return QStringLiteral("ja");
        case AppLanguage::french: return QStringLiteral("fr");
        }
    }
    return {};
}
} // namespace

SorvaneApplicationDelegate::SorvaneApplicationDelegate(ScreenTable screens, QString instanceName, QObject* parent)
    : QObject(parent)
    , m_theme()
    , m_model()
    , m_guard(std::move(instanceName))
    , m_window([this, screens = std::move(screens)] { return new ContentView(m_model, screens); }, menuTarget())
{
    // A later start (or a second launch from the desktop) brings this window back.
    connect(&m_guard, &SingleInstanceGuard::activationRequested, this, &SorvaneApplicationDelegate::showMainWindow);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &SorvaneApplicationDelegate::applicationWillTerminate);
    // Qt's own dialogs and buttons speak the window's language, from launch on.
    connect(&m_model, &AppModel::languageChanged, this, &SorvaneApplicationDelegate::followLanguage);
    followLanguage();
}

// The window (and the views on the model) go before the model; Qt's texts go
// back to English with them.
SorvaneApplicationDelegate::~SorvaneApplicationDelegate()
{
    platform::QtTranslations::use({});
}

void SorvaneApplicationDelegate::followLanguage()
{
    platform::QtTranslations::use(qtLocaleName(m_model.language()));
}

QString SorvaneApplicationDelegate::defaultInstanceName()
{
    return QStringLiteral(SORVANE_BUNDLE_IDENTIFIER ".instance");
}

SorvaneMenus::Target SorvaneApplicationDelegate::menuTarget()
{
    SorvaneMenus::Target target;
    target.showMainWindow = [this] { showMainWindow(); };
    target.rescan = [this] { rescanFromMenu(); };
    if constexpr (ModelOffers::chooseRepairFile<>)
        target.chooseRepairFile = [this] { chooseRepairFileFromMenu(); };
    return target;
}

bool SorvaneApplicationDelegate::applicationDidFinishLaunching()
{
    switch (m_guard.claim()) {
    case SingleInstanceGuard::Role::secondary:
        return false;
    case SingleInstanceGuard::Role::unguarded:
        // Running on is still useful; the person starting it should know why a
        // second start will not find this copy.
        std::fputs((m_guard.problem() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        break;
    case SingleInstanceGuard::Role::primary:
        break;
    }
    // Asked to end by the session or the terminal, it ends as Quit does, so
    // what it removes on the way out (its socket file) goes too.
    platform::TerminationSignals::quitOn(this, SorvaneMenus::quit);
    ZadiDezurEziEngine::cleanupStaleTemporaryDirectories();
    m_model.restoreInterruptedCleanupIfNeeded();
    showMainWindow();
    return true;
}

void SorvaneApplicationDelegate::applicationWillTerminate()
{
    ModelOffers::call_cancelRepair(m_model);
    CommandRunner::terminateAll();
}

void SorvaneApplicationDelegate::showMainWindow()
{
    m_window.show();
    shell::StartupTrace::watchFirstWindow(m_window.window());
}

void SorvaneApplicationDelegate::rescanFromMenu()
{
    showMainWindow();
    // Forced: a newer scan's result replaces a running one's.
    m_model.scan(true, false, false, std::nullopt, std::nullopt);
}

void SorvaneApplicationDelegate::chooseRepairFileFromMenu()
{
    showMainWindow();
    // The repair screen is behind the chooser, and stays when it is cancelled.
    m_model.setSelectedProductModule(ProductModule::repair);
    m_model.setSelectedSidebarItem(SidebarItem::repair);
    ModelOffers::call_chooseRepairFile(m_model);
}

} // namespace sorvane
