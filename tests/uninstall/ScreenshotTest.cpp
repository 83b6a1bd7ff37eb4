/*
 * Sets up the uninstall views with invented applications and passes each one to save() for
 * rendering. Most tests repeat the same steps for each variant: switch the theme, make a model in
 * the variant's language, fill it, build the view on top and save it under a name ending in the
 * variant's suffix. inventory() supplies plain records for the lists, while planApp() also creates
 * files for the removal sheet. The pictures are meant for the eye, and the tests state no
 * expectations about their content.
 */
#include "support/Screenshots.h"
// Renders the uninstall screens in both interface languages and both
// appearances to PNG files under <build>/screenshots, so a person can look at them.
#include "UninstallFixtures.h"

#include "support/ThemeSwitch.h"
#include "core/AppLanguage.h"
#include "core/LaunchAgentInfo.h"
#include "platform/Locations.h"
#include "uninstall/AppBreakdownView.h"
#include "uninstall/AppListView.h"
#include "uninstall/CleanupCandidateRow.h"
#include "uninstall/CleanupPermissionToggle.h"
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/CleanupPlansView.h"
#include "uninstall/DirectUninstallPanel.h"
#include "uninstall/EvidenceInspector.h"
#include "uninstall/ReviewCandidateList.h"
#include "uninstall/SafetyBadge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using K = CleanupCandidate::Kind;
using L = CleanupCandidate::SafetyLevel;

// The prefix is added here, so callers pass the rest of the name: "plan-" plus a suffix is saved
// as "uninstall-plan-" plus that suffix.
void save(QWidget* widget, const QString& name)
{
    test::saveScreenshot(widget, QStringLiteral("uninstall-") + name);
}

class Screenshots : public UninstallTest {
protected:
    // Each record brings a different state into the same picture: related files with a launch
    // agent, a running app, a plain one, a protected one, and one with an incomplete size. Tests
    // use the first and the fifth position, so new records belong at the end.
    QList<AppInfo> inventory()
    {
        QList<AppInfo> apps;
        AppInfo quill = record(QStringLiteral("Quill"), 412'000'000);
        quill.relatedBytes = 38'000'000;
        quill.launchAgents = {LaunchAgentInfo {}};
        apps.append(quill);
        AppInfo atlas = record(QStringLiteral("Atlas 2"), 88'000'000);
        atlas.isRunning = true;
        apps.append(atlas);
        // Same size as "Atlas 2", so only the name can order the two. Compared character by
        // character, "Atlas 10" would come first; compared by number, it comes second.
        apps.append(record(QStringLiteral("Atlas 10"), 88'000'000));
        AppInfo system = record(QStringLiteral("Console"), 9'000'000);
        system.isProtected = true;
        apps.append(system);
        // The angle brackets show whether names are drawn as plain text, since a label that took
        // them for markup would swallow "<Pro>".
        AppInfo partial = record(QStringLiteral("Studio <Pro>"), 2'400'000'000);
        partial.diskSizeComplete = false;
        LaunchAgentInfo daemon;
        daemon.requiresAdmin = true;
        partial.launchAgents = {daemon};
        apps.append(partial);
        return apps;
    }

    // A plan with real files, so the policy lets most items be chosen.
    AppInfo planApp()
    {
        const QString folder = env().makeDir(QStringLiteral("home/Applications"));
        const FixtureApp fixture = makeBundle(folder, QStringLiteral("Quill"), QStringLiteral("com.example.quill"));
        const QStringList files = writeLibraryFiles(env(), fixture.bundleID);
        const QString agent = env().writeFile(env().home() + QStringLiteral("/Library/LaunchAgents/com.example.quill.sync.plist"), "x");
        AppInfo app = record(QStringLiteral("Quill"), 412'000'000);
        app.id = app.path = fixture.bundlePath;
        app.isRunning = true;
        // Built separately because its note has to be set before the candidate is copied into the
        // list below.
        CleanupCandidate support = planItem(K::applicationSupport, QFileInfo(files[1]).path(), 36'000'000, L::likely);
        support.note = QStringLiteral("Holds local drafts.");
        // The support folder must stay at index 2, since RemovalPlanSheet opens that row and its
        // note is there to be seen. The last entry names a machine-wide daemon for which no file
        // is created.
        app.cleanupCandidates = {planItem(K::appBundle, fixture.bundlePath, 412'000'000),
                                 planItem(K::cache, QFileInfo(files[0]).path(), 2'100'000),
                                 support,
                                 planItem(K::preferences, files[2], 5, L::review, false),
                                 planItem(K::launchAgent, agent, 1),
                                 planItem(K::launchAgent, QStringLiteral("/Library/LaunchDaemons/com.example.quill.helper.plist"), 2)};
        return app;
    }
};

TEST_F(Screenshots, ApplicationsWorkspace)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        // Declared first in the loop body and therefore destroyed last, so the theme stays
        // switched until the view and the model of this variant are gone.
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        model->setApps(inventory());
        model->setHasCompletedInitialScan(true);
        model->setSelectedSidebarItem(SidebarItem::apps);
        // The factory returns a plain pointer that the caller owns. Being declared after the
        // model, the view is also destroyed before it.
        std::unique_ptr<AppListView> view(AppListView::forSidebarItem(model.get(), SidebarItem::apps));
        view->resize(1040, 680);
        view->setRowChecked(model->apps().first(), true);
        save(view.get(), QStringLiteral("apps-") + v.suffix());
        // Index 4 is the last of the five records. The second picture adds this opened row and the
        // status line to the row already checked for the first.
        view->toggleRowExpanded(model->apps()[4]);
        model->setScanStatusText(pickText(v.language, QStringLiteral("Updating removal details for Studio…"),
                                          QStringLiteral("正在更新 Studio 的卸载信息…")));
        save(view.get(), QStringLiteral("apps-details-") + v.suffix());
    }
}

TEST_F(Screenshots, ApplicationsBeforeTheFirstScan)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        model->setSelectedSidebarItem(SidebarItem::apps);
        model->setIsScanning(true); // showing the screen starts no scan
        std::unique_ptr<AppListView> view(AppListView::forSidebarItem(model.get(), SidebarItem::apps));
        view->resize(1040, 680);
        view->show();
        model->setScanStatusText(model->t(QStringLiteral("scanningInstalledApps")));
        save(view.get(), QStringLiteral("apps-firstscan-placeholder-") + v.suffix());
        // The second picture shows the state after scanning has stopped with no applications set
        // and the initial scan never marked as completed.
        model->setIsScanning(false);
        model->setScanStatusText(std::nullopt);
        save(view.get(), QStringLiteral("apps-firstscan-") + v.suffix());
    }
}

TEST_F(Screenshots, DiskUsageWorkspace)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        model->setApps(inventory());
        model->setHasCompletedInitialScan(true);
        model->setSelectedSidebarItem(SidebarItem::disk);
        // Same records and same factory as in the applications test; the sidebar item alone
        // selects the disk screen.
        std::unique_ptr<AppListView> view(AppListView::forSidebarItem(model.get(), SidebarItem::disk));
        view->resize(1040, 680);
        save(view.get(), QStringLiteral("disk-") + v.suffix());
    }
}

TEST_F(Screenshots, RemovalPlanSheet)
{
    // The files are created once and the plan is shared by the variants, while the model and the
    // sheet are made anew for each.
    const AppInfo app = planApp();
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        CleanupPlanSheet sheet(model.get(), app);
        sheet.setShowAdvanced(true);
        sheet.show();
        QCoreApplication::processEvents();
        // One row opened, as a user would to read why it belongs.
        emit sheet.candidateList()->rowDelegate()->expandRequested(2, true);
        save(&sheet, QStringLiteral("plan-") + v.suffix());
        sheet.hide();
    }
}

TEST_F(Screenshots, CleanupPlansScreen)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        model->setApps(inventory());
        model->setSelectedApp(model->apps().first());
        CleanupPlansView screen(model.get());
        screen.resize(900, 420);
        save(&screen, QStringLiteral("cleanupplans-") + v.suffix());
        // Clearing the selection turns the same screen into its empty state. Events are processed
        // so that a queued update is done before the second picture.
        model->setSelectedApp(std::nullopt);
        QCoreApplication::processEvents();
        save(&screen, QStringLiteral("cleanupplans-empty-") + v.suffix());
    }
}

TEST_F(Screenshots, CandidatePanels)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        // These panels take their data and language as arguments, so no model is needed. The page
        // lives on the stack and, through its layouts, becomes the parent of the widgets created
        // with new, which are freed along with it.
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(1200, 720);
        auto* row = new QHBoxLayout(&page);
        AppInfo app = inventory().first();
        app.cacheBytes = 2'100'000;
        app.supportBytes = 36'000'000;
        // Counted back from the current time, so the last use is three days ago whenever the test
        // runs.
        app.lastUsedDate = QDateTime::currentDateTimeUtc().addDays(-3);
        auto* left = new QVBoxLayout;
        left->addWidget(new DirectUninstallPanel(app, false, 4, v.language, {}, {}), 1);
        auto* middle = new QVBoxLayout;
        // The paths in these two candidates are sample text; no file is created for them.
        const CleanupCandidate cache = planItem(K::cache, QStringLiteral("/Users/me/Library/Caches/com.example.quill"), 2'100'000);
        CleanupCandidate prefs = planItem(K::preferences, QStringLiteral("/Users/me/Library/Preferences/com.example.quill.plist"), 4096, L::review, false);
        prefs.note = QStringLiteral("Window positions and the sign-in state.");
        // The three rows pass different combinations of the flags, so that their states can be
        // compared side by side.
        middle->addWidget(new CleanupCandidateRow(cache, true, true, true, v.language, {}));
        middle->addWidget(new CleanupCandidateRow(prefs, false, false, true, v.language, {}));
        middle->addWidget(new CleanupCandidateRow(cache, true, false, false, v.language, {}));
        middle->addWidget(new CleanupPermissionToggle(pickText(v.language, QStringLiteral("Allow administrator approval"), QStringLiteral("允许管理员授权")),
                                                      pickText(v.language, QStringLiteral("Needed for apps outside your own Applications folder."),
                                                               QStringLiteral("移除不在你自己 Applications 文件夹中的 App 时需要。")),
                                                      true));
        auto* chips = new QHBoxLayout;
        // Going through allCases gives a chip to each safety level, including one added later.
        for (L level : allCases<L>())
            chips->addWidget(new SafetySummaryChip(level, 3, v.language));
        chips->addStretch(1);
        middle->addLayout(chips);
        middle->addWidget(new AppBreakdownView(app));
        middle->addStretch(1);
        auto* right = new QVBoxLayout;
        // The inspector appears twice, once with a candidate and once without, and the filled one
        // takes the spare height.
        right->addWidget(new EvidenceInspector(app, prefs, true, false, v.language), 1);
        right->addWidget(new EvidenceInspector(app, std::nullopt, true, false, v.language));
        // The stretch factors 4, 6 and 3 share the width in 13 parts: of 1200 pixels about 369,
        // 554 and 277, before margins, spacing and minimum sizes.
        row->addLayout(left, 4);
        row->addLayout(middle, 6);
        row->addLayout(right, 3);
        save(&page, QStringLiteral("panels-") + v.suffix());
    }
}

} // namespace
