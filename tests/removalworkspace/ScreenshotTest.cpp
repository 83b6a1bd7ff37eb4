// Renders the running-apps page, the apps workspace row and pane and the removal
// guide in both interface languages to PNG files under <build>/screenshots, so a
// person can look at them.
#include "WorkspaceFixtures.h"

#include "removalworkspace/RemovalAppRow.h"
#include "removalworkspace/RemovalGuidanceSheet.h"
#include "removalworkspace/RemovalWorkspaceDetail.h"
#include "removalworkspace/RunningAppsView.h"

#include "model/AppModel.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace sorvane;
using Kind = CleanupCandidate::Kind;

namespace {

void save(QWidget* widget, const QString& name)
{
    test::saveScreenshot(widget, name);
}

const QList<QString> languages = {QStringLiteral("English"), QStringLiteral("简体中文")};

// Whatever is not exactly "English" gets "zh". A third language added to the list above would
// therefore write over the Chinese pictures unless it gets its own ending here.
QString suffix(const QString& language)
{
    return language == QLatin1String("English") ? QStringLiteral("en") : QStringLiteral("zh");
}

// Brings no helpers of its own. The class gives these tests their suite name and takes env() from
// IsolatedTest, whose systemRoot() holds the bundles that the first test writes.
class RunningScreenshotTest : public test::IsolatedTest {};

TEST_F(RunningScreenshotTest, RunningAppsPage)
{
    // Real bundles with running executables, so the page's own refresh keeps them.
    QList<AppInfo> apps;
    // Declared outside the language loop so that the processes live through both passes.
    // ChildProgram kills its process when it is destroyed, which here means at the end of the
    // test.
    std::vector<std::unique_ptr<test::ChildProgram>> children;
    const QStringList names = {"Photo Lab", "WeChat", "Mail Relay", "Notes Plus"};
    const QStringList ids = {"org.example.photolab", "com.tencent.xinWeChat", "org.example.relay", "org.example.notes"};
    // The names and ids lists are read by the same index, so they must keep the same length and
    // order. Index 1, for example, pairs "WeChat" with "com.tencent.xinWeChat".
    for (int i = 0; i < names.size(); ++i) {
        const QString path = env().systemRoot() + QStringLiteral("/Applications/") + names[i] + QStringLiteral(".app");
        test::writeApp(path, ids[i], QStringLiteral("Run"));
        AppInfo app = test::appRecord(path, ids[i], names[i]);
        // The flag is set by hand. The process started at the end of this round is what makes it
        // true on the system as well.
        app.isRunning = true;
        // Mail Relay alone gets launch items, one that needs administrator rights and one that
        // does not, so a single picture shows apps with and without them.
        if (i == 2)
            app.launchAgents = {test::agent("org.example.relay.agent", "/opt/relay", false),
                                test::agent("org.example.relay.daemon", "/opt/relayd", true)};
        apps.append(app);
        // The bundle must already be written, because this starts its own copy of sleep. The copy
        // runs for 300 seconds at most, so both language passes have to finish within that time.
        children.push_back(std::make_unique<test::ChildProgram>(path + QStringLiteral("/Contents/MacOS/Run")));
    }
    for (const QString& language : languages) {
        // A fresh model for each language, with the language and the apps set before the view is
        // built on it, so nothing carries over from the pass before.
        AppModel model;
        model.setLanguage(language);
        model.setApps(apps);
        model.setHasCompletedInitialScan(true);
        RunningAppsView view(model);
        view.resize(880, 760);
        save(&view, QStringLiteral("running-apps-") + suffix(language));
        // Checked after rendering. A child that failed to start, or an app dropped by the refresh,
        // shows up here as a count below 4 and not just as a thinner picture.
        EXPECT_EQ(model.runningApps().size(), 4);

        // None of the four names or identifiers contains this text, so the same view is drawn a
        // second time with an empty result.
        view.setSearch(QStringLiteral("nothing like this"));
        save(&view, QStringLiteral("running-apps-nomatch-") + suffix(language));
    }
}

TEST_F(RunningScreenshotTest, AppsWorkspaceRowsAndPane)
{
    // Unlike the test above, this one writes no bundles and starts no processes. The rows and
    // panes are drawn from records filled in here, and the /h paths are just text.
    AppInfo app = test::appRecord(QStringLiteral("/Applications/Photo Lab.app"), QStringLiteral("org.example.photolab"),
                                  QStringLiteral("Photo Lab"));
    app.sizeBytes = 812'000'000;
    app.relatedBytes = 96'500'000;
    app.memoryBytes = 420'000'000;
    app.isRunning = true;
    // Marks the disk size as not fully measured, so the row and pane are drawn for that case too.
    app.diskSizeComplete = false;
    app.cleanupCandidates = {test::candidate("/Applications/Photo Lab.app", Kind::appBundle, 812'000'000),
                             test::candidate("/h/Library/Application Support/Photo Lab", Kind::applicationSupport, 80'000'000),
                             test::candidate("/h/Library/Preferences/org.example.photolab.plist", Kind::preferences, 4096),
                             test::candidate("/h/Library/Caches/org.example.photolab", Kind::cache, 16'000'000),
                             test::candidate("/h/Library/LaunchAgents/org.example.photolab.plist", Kind::launchAgent, 1024)};
    // Protected and running at once, to set against the ordinary running app above and the idle
    // one below, which sets neither flag.
    AppInfo system = test::appRecord(QStringLiteral("/System/Applications/Calculator.app"), QStringLiteral("com.apple.calculator"),
                                     QStringLiteral("Calculator"));
    system.sizeBytes = 5'400'000;
    system.isProtected = true;
    system.isRunning = true;
    AppInfo idle = test::appRecord(QStringLiteral("/Applications/Notes Plus.app"), QStringLiteral("org.example.notes"),
                                   QStringLiteral("Notes Plus"));
    idle.sizeBytes = 48'000'000;

    for (const QString& language : languages) {
        AppModel model;
        model.setLanguage(language);
        QWidget rows;
        rows.resize(340, 220);
        // Built on &rows, the layout belongs to that widget, and so do the rows, which have it as
        // parent. They go when it leaves scope, before the model they refer to, because the model
        // was declared first.
        auto* column = new QVBoxLayout(&rows);
        column->addWidget(new RemovalAppRow(model, app, true, &rows));
        column->addWidget(new RemovalAppRow(model, system, false, &rows));
        column->addWidget(new RemovalAppRow(model, idle, false, &rows));
        // Takes up the height left over in the 220 pixels, so the three rows stay together at the
        // top and are not spread apart.
        column->addStretch(1);
        save(&rows, QStringLiteral("running-rows-") + suffix(language));

        RemovalWorkspaceDetail detail(model, app, false, true, 4, {}, {});
        detail.resize(560, 720);
        save(&detail, QStringLiteral("running-detail-") + suffix(language));

        RemovalWorkspaceDetail locked(model, system, false, false, 0, {}, {});
        locked.resize(560, 720);
        save(&locked, QStringLiteral("running-detail-protected-") + suffix(language));

        // No app at all, in place of a record with empty fields: std::nullopt is how the pane is
        // told that nothing is selected.
        RemovalWorkspaceDetail empty(model, std::nullopt, false, false, 0, {}, {});
        empty.resize(560, 520);
        save(&empty, QStringLiteral("running-detail-empty-") + suffix(language));
    }
}

TEST_F(RunningScreenshotTest, RemovalGuide)
{
    AppInfo vpn = test::appRecord(QStringLiteral("/Applications/Karing.app"), QStringLiteral("org.example.karing"),
                                  QStringLiteral("Karing"));
    const PostUninstallCheck left(QStringLiteral("Karing"), QDateTime::currentDateTimeUtc(),
                                  {test::candidate("/h/Library/Caches/org.example.karing", Kind::cache),
                                   test::candidate("/h/Library/Preferences/org.example.karing.plist", Kind::preferences)});
    // The app is gone, but a launch item that needs administrator rights and two files from the
    // check above remain. The snapshot further down has the app still present and no such check.
    const RemovalGuidanceSnapshot absent(RemovalGuidanceSnapshot::AppStatus::absent, false,
                                         {test::agent("org.example.karing.tunnel", "/Library/PrivilegedHelperTools/karing-tunnel", true)},
                                         left, RemovalGuidanceVendor::none, false);
    AppInfo tool = test::appRecord(QStringLiteral("/Applications/Photo Lab.app"), QStringLiteral("org.example.photolab"),
                                   QStringLiteral("Photo Lab"));
    const RemovalGuidanceSnapshot review(RemovalGuidanceSnapshot::AppStatus::present, false,
                                         {test::agent("org.example.photolab.helper", "/opt/photolab/helper", true),
                                          test::agent("org.example.photolab.sync", "/opt/photolab/sync", true)},
                                         std::nullopt, RemovalGuidanceVendor::none, false);
    // Each row ties a file name part to its app and snapshot. Details are opened for "absent" and
    // left closed for "review", so the pictures show both states of the toggle.
    const struct {
        const char* name;
        AppInfo app;
        RemovalGuidanceSnapshot snapshot;
        bool openDetails;
    } cases[] = {{"absent", vpn, absent, true}, {"review", tool, review, false}};
    for (const QString& language : languages) {
        for (const auto& c : cases) {
            // The last argument hands back the prepared snapshot in place of a real look at the
            // system. It captures its own copy, so it does not depend on the loop variable.
            RemovalGuidanceSheet sheet(c.app, language, [](const AppInfo&) {}, [] {}, nullptr,
                                       [snapshot = c.snapshot](const AppInfo&) { return snapshot; });
            sheet.show();
            // The picture has to wait for the check to end, or it could show the sheet still
            // checking. The ASSERT stops the test if that never happens, since the pictures after
            // it would mean nothing.
            ASSERT_TRUE(test::waitUntil([&] { return !sheet.isChecking(); }));
            if (c.openDetails)
                sheet.detailsToggle()->click();
            // The name joins case and language, as in "running-guidance-absent-en", so the four
            // renders do not overwrite one another.
            save(&sheet, QStringLiteral("running-guidance-") + QString::fromLatin1(c.name) + QLatin1Char('-') + suffix(language));
        }
    }
}

} // namespace
