// Renders the startup items screen and the impact sheet in both interface
// languages and both appearances to PNG files under <build>/screenshots.
#include "../cleanupscreens/CleanupFixtures.h"

#include "support/ThemeSwitch.h"
#include "core/AppLanguage.h"
#include "startupitems/StartupItemImpactSheet.h"
#include "startupitems/StartupItemsView.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Each test goes through the screenshot variants, switches the theme, fills a fresh model by its
// setters and saves what the view or sheet draws. The state is put into the model before the view
// is built, so the pictures come from set data and not from a scan of the machine. The two builder
// functions supply that data, and the app builder adds a cleanup candidate for those agents that
// do not require admin rights.
AppInfo app(const QString& name, bool running, QList<LaunchAgentInfo> agents)
{
    AppInfo a;
    a.id = a.path = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
    a.name = name;
    a.isRunning = running;
    a.launchAgents = agents;
    for (const LaunchAgentInfo& agent : agents)
        if (!agent.requiresAdmin)
            a.cleanupCandidates.append(CleanupCandidate {agent.path, CleanupCandidate::Kind::launchAgent, agent.label, agent.path, 1,
                                                         CleanupCandidate::SafetyLevel::safe, QString(), true, true, {}});
    return a;
}

LaunchAgentInfo agent(const QString& label, bool admin, LaunchItemRuntimeState state)
{
    LaunchAgentInfo a;
    a.id = a.label = label;
    // The admin flag picks the folder as well: com.dropline.updater becomes
    // /Library/LaunchDaemons/com.dropline.updater.plist, while user items go under the home
    // folder.
    a.path = (admin ? QStringLiteral("/Library/LaunchDaemons/") : QStringLiteral("/home/user/Library/LaunchAgents/")) + label + QStringLiteral(".plist");
    a.program = QStringLiteral("/Applications/Tool.app/Contents/MacOS/helper");
    a.requiresAdmin = admin;
    a.runAtLoad = true;
    a.runtimeState = state;
    return a;
}

class Screenshots : public CleanupScreenTest {};

TEST_F(Screenshots, StartupItemsAndImpactSheet)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        // Declared before the model and the view, so it is destroyed after them and the theme
        // switch covers their whole life.
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        // One running and one stopped application, with three agents that differ in runtime state,
        // put the running, notDetected and unknown states into one picture.
        model->setStartupApps({app(QStringLiteral("Dropline"), true,
                                   {agent(QStringLiteral("com.dropline.sync"), false, LaunchItemRuntimeState::running),
                                    agent(QStringLiteral("com.dropline.updater"), true, LaunchItemRuntimeState::notDetected)}),
                               app(QStringLiteral("Quill"), false,
                                   {agent(QStringLiteral("com.example.quill.agent"), false, LaunchItemRuntimeState::unknown)})});
        model->setHasScannedStartupItems(true);
        StartupItemsView view(model.get());
        view.resize(1100, 900);
        test::saveScreenshot(&view, QStringLiteral("startup-items-") + v.suffix());
        // The list takes the remaining height: short and tall windows.
        for (const int height : {760, 1000}) {
            view.resize(1100, height);
            test::saveScreenshot(&view, QStringLiteral("startup-items-%1-").arg(height) + v.suffix());
        }
        // The sheets below pick agents by index, so the order in the list above matters: 0 is the
        // user item, 1 the admin item.
        const AppInfo first = model->startupApps().first();
        StartupItemImpactSheet user(model.get(), {first, first.launchAgents[0]});
        user.setDetailsOpen(true);
        test::saveScreenshot(&user, QStringLiteral("startup-impact-user-") + v.suffix());
        StartupItemImpactSheet system(model.get(), {first, first.launchAgents[1]});
        test::saveScreenshot(&system, QStringLiteral("startup-impact-system-") + v.suffix());
    }
}

TEST_F(Screenshots, StartupItemsWhileInspecting)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        model->setIsScanningStartup(true);
        // The start lies seven seconds back so that the elapsed time in the picture is not zero.
        model->setStartupScanStartedAt(QDateTime::currentDateTimeUtc().addSecs(-7));
        model->setStartupProgress({StartupInspectionProgress::Stage::matching, 3, 12});
        StartupItemsView view(model.get());
        view.resize(1100, 800);
        test::saveScreenshot(&view, QStringLiteral("startup-items-inspecting-") + v.suffix());
        // The flag was raised by hand with no inspection behind it, so it is lowered by hand while
        // the view and the model still exist.
        model->setIsScanningStartup(false);
    }
}

} // namespace
