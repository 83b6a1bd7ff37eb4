// The whole road of one uninstall through the window's screens, on a fixture
// tree under the temporary home: list, filter, search, sort, select, open the
// plan, check it, confirm, and find everything in the Trash.
#include "UninstallFixtures.h"

#include "shell/ActionResultPresenter.h"
#include "shell/ActionResultSheet.h"
#include "shell/SearchBar.h"
#include "uninstall/AppListView.h"
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/CleanupPlansView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using K = CleanupCandidate::Kind;

class UninstallRoadTest : public UninstallTest {
protected:
    QStringList rowNames(const AppListView& view)
    {
        QStringList names;
        for (const AppInfo& app : view.mirelRows())
            names.append(app.name);
        return names;
    }
    // Finds a row by its object name, which ends in the application's id. The result is null when
    // no such row exists, for instance while a filter hides it, so look the row up again after the
    // list changes.
    QWidget* row(AppListView& view, const AppInfo& app)
    {
        return view.findChild<QWidget*>(QStringLiteral("mirelRow:") + app.id);
    }
    // Returns a copy of the first match, which stays usable when a later scan replaces the model's
    // list. An empty result is also how the test proves that an application has left the
    // inventory.
    std::optional<AppInfo> find(const AppModel& model, const QString& name)
    {
        for (const AppInfo& app : model.apps()) {
            if (app.name == name)
                return app;
        }
        return std::nullopt;
    }
};

// Runs the same road once per language. Four bundles are listed, but only Quill has Library files:
// its bundle and cache are moved, its support files and preferences are kept.
TEST_F(UninstallRoadTest, AnApplicationAndItsLibraryFilesGoToTheTrashFromTheWindow)
{
    struct Case {
        QString language;
        QString message;
        QString confirmTitle;
    };
    // Each message accounts for all four items of Quill: two moved, two not selected, and the same
    // two found again by the check after the uninstall.
    const Case cases[] = {
        {QStringLiteral("English"),
         QStringLiteral("Moved to Trash: Bundle cache, Quill.app.\n"
                        "Not selected, kept: Bundle Application Support, Preferences.\n"
                        "Post-uninstall check: 2 matching items remain for review."),
         QStringLiteral("Move 2 selected to Trash")},
        {QStringLiteral("简体中文"),
         QStringLiteral("已移到回收站：Bundle cache、Quill.app。\n未选，已保留：Bundle Application Support、Preferences。\n"
                        "卸载后复查：仍有 2 项匹配内容需要查看，不会自动删除。"),
         QStringLiteral("移除已选 2 项")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        // Each language needs its own home: the first pass leaves Quill in the Trash, and the
        // exact count of two trashed names further down would fail on a shared one.
        IsolatedEnvironment run;
        const QString folder = run.makeDir(QStringLiteral("home/Applications"));
        const FixtureApp quill = makeBundle(folder, QStringLiteral("Quill"), QStringLiteral("com.example.quill"));
        makeBundle(folder, QStringLiteral("Atlas 10"), QStringLiteral("com.example.atlas10"));
        makeBundle(folder, QStringLiteral("Atlas 2"), QStringLiteral("com.example.atlas2"));
        const FixtureApp runner = makeBundle(folder, QStringLiteral("Runner"), QStringLiteral("com.example.runner"));
        writeLibraryFiles(run, quill.bundleID);
        OwnedProcesses processes;
        // The executable is a copy of sleep, so the argument keeps it alive for 600 seconds, well
        // past the filter step that expects exactly one running application.
        processes.start(runner.executable, {QStringLiteral("600")});

        auto model = makeModel(c.language);
        model->setSelectedSidebarItem(SidebarItem::apps);
        // Declared after the model and before the presenter. Destruction runs in reverse, so the
        // presenter goes before the view and the model it was given, and the view goes before its
        // model.
        std::unique_ptr<AppListView> view(AppListView::forSidebarItem(model.get(), SidebarItem::apps));
        // The window's presenter shows outcomes over the screen.
        ActionResultPresenter presenter(*model, view.get());
        view->resize(1100, 760);
        view->show();

        // List: showing the screen starts the first scan.
        ASSERT_TRUE(waitUntil([&] { return model->hasCompletedInitialScan() && !model->isScanning(); }, 60000));
        // Lets updates still queued from the scan reach the view before its rows are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(rowNames(*view).size(), 4);
        // This copy is taken once; its id is the key for the row, the selection and the refreshed
        // application in the steps below.
        const std::optional<AppInfo> found = find(*model, QStringLiteral("Quill"));
        ASSERT_TRUE(found.has_value());
        ASSERT_NE(row(*view, *found), nullptr);

        // Sort: equal sizes by name, digit runs by value, both directions.
        auto* sizeColumn = view->findChild<QToolButton*>(QStringLiteral("sizeColumn"));
        ASSERT_NE(sizeColumn, nullptr);
        QStringList atlases;
        for (const QString& name : rowNames(*view))
            if (name.startsWith(QStringLiteral("Atlas")))
                atlases.append(name);
        // A plain text comparison would put "Atlas 10" first, because '1' sorts before '2'.
        // Comparing the digit runs as numbers gives 2 before 10.
        EXPECT_EQ(atlases, (QStringList {QStringLiteral("Atlas 2"), QStringLiteral("Atlas 10")}));
        sizeColumn->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(view->mirelSizeDescending());

        // Filter through the menu: only the running application.
        auto* menu = view->findChild<QComboBox*>(QStringLiteral("mirelFilterMenu"));
        ASSERT_NE(menu, nullptr);
        // The index comes from the position of the value in allCases, so the menu has to list its
        // entries in that same order.
        menu->setCurrentIndex(int(allCases<AppFilter>().indexOf(AppFilter::running)));
        QCoreApplication::processEvents();
        EXPECT_EQ(rowNames(*view), QStringList {QStringLiteral("Runner")});
        // Quill is not running, so the search below would find no row if the running filter stayed
        // on.
        menu->setCurrentIndex(0);
        QCoreApplication::processEvents();

        // Search by typing.
        auto* search = view->findChild<SearchBar*>(QStringLiteral("mirelSearch"));
        ASSERT_NE(search, nullptr);
        // The lower-case text must still match "Quill"; neither the Atlas bundles nor Runner
        // contain it.
        QTest::keyClicks(search->field(), QStringLiteral("quill"));
        QCoreApplication::processEvents();
        EXPECT_EQ(rowNames(*view), QStringList {QStringLiteral("Quill")});
        EXPECT_EQ(model->selectedApp()->name, QStringLiteral("Quill")) << "the model selection stays visible";

        // Select with the row's checkbox, then start the review.
        auto* check = row(*view, *found)->findChild<QCheckBox*>(QStringLiteral("rowCheckbox"));
        ASSERT_NE(check, nullptr);
        check->click();
        QCoreApplication::processEvents();
        // The checkbox selection is held by the view as an id, separate from the application
        // selected in the model.
        EXPECT_EQ(view->mirelSelection(), found->id);
        auto* move = view->findChild<QPushButton*>(QStringLiteral("moveToTrash"));
        // Asserted before the click because Qt ignores click() on a disabled button, and the wait
        // for the sheet would then run its full minute.
        ASSERT_TRUE(move->isEnabled());
        move->click();

        // The plan opens on the refreshed application.
        ASSERT_TRUE(waitUntil([&] { return view->presentedRemovalSheet() != nullptr; }, 60000));
        auto* sheet = qobject_cast<CleanupPlanSheet*>(view->presentedRemovalSheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(view->refreshedAppID(), found->id);
        QStringList preselected;
        for (const CleanupCandidate& item : sheet->selectedCandidates())
            preselected.append(rawValue(item.kind));
        // Only two of Quill's four items start selected. The support files and preferences may
        // hold user data, and the outcome message later reports them as kept.
        EXPECT_EQ(preselected, (QStringList {QStringLiteral("App"), QStringLiteral("Cache")}));
        // The number in the title follows the selection: App and Cache make 2.
        EXPECT_EQ(sheet->confirmationTitle(), c.confirmTitle);
        // Everything lies under the temporary home, so no item should be locked or need
        // administrator rights.
        EXPECT_EQ(sheet->lockedCount(), 0);
        EXPECT_FALSE(sheet->selectedNeedsAdminAuthorization());
        EXPECT_TRUE(sheet->confirmButton()->isEnabled());

        // Confirm; the sheet closes and the result sheet shows the outcome.
        sheet->confirmButton()->click();
        ASSERT_TRUE(waitUntil([&] { return view->presentedResultSheet() != nullptr; }, 60000));
        // The plan has to be gone by the time the result appears, so the two sheets are never
        // presented together.
        EXPECT_EQ(view->presentedRemovalSheet(), nullptr);
        ActionResultSheet* result = view->presentedResultSheet();
        EXPECT_EQ(result->values().kind, ActionResultKind::success);
        EXPECT_EQ(result->values().message, c.message);
        // The sheet and the model must carry the same text. A missing message turns into an empty
        // string here and fails the comparison instead of reading an empty optional.
        EXPECT_EQ(result->values().message, model->actionMessage().value_or(QString()));

        const QStringList trashed = trashedNames();
        EXPECT_TRUE(trashed.contains(QStringLiteral("Quill.app")));
        // The cache is moved as a whole directory, so it appears in the Trash under the bundle
        // identifier and not as cache.db.
        EXPECT_TRUE(trashed.contains(quill.bundleID)) << trashed.join(QLatin1Char(',')).toStdString();
        // The exact count catches an unselected item that was moved along with the others.
        EXPECT_EQ(trashed.size(), 2);
        EXPECT_FALSE(QFileInfo::exists(quill.bundlePath));
        EXPECT_TRUE(QFileInfo::exists(run.home() + QStringLiteral("/Library/Preferences/com.example.quill.plist")));

        // Closing the result clears the model's flag.
        result->close();
        // The flag may be cleared only after events have run, hence a wait and not a direct check.
        ASSERT_TRUE(waitUntil([&] { return !model->showActionAlert(); }));
        EXPECT_FALSE(find(*model, QStringLiteral("Quill")).has_value());
    }
}

// Deletes the view while its preparation is pending. The future still has to finish, and the
// selection it makes has to land in the model, which outlives the view.
TEST_F(UninstallRoadTest, ClosingTheScreenDuringAPreparationLeavesOnlyTheModelSelection)
{
    const QString folder = env().makeDir(QStringLiteral("home/Applications"));
    makeBundle(folder, QStringLiteral("Quill"), QStringLiteral("com.example.quill"));
    auto model = makeModel();
    model->setSelectedSidebarItem(SidebarItem::apps);
    ASSERT_TRUE(finishes(model->scan(true)));
    // The folder holds a single bundle, so the first application is Quill. The copy stays valid
    // while the preparation refreshes the model.
    const AppInfo quill = model->apps().first();
    // Starts from no selection, so the one found at the end can only come from the preparation and
    // not from the scan.
    model->setSelectedApp(std::nullopt);
    // Kept as a raw pointer because the test itself picks the moment of deletion.
    auto* view = AppListView::forSidebarItem(model.get(), SidebarItem::apps);
    const QFuture<void> preparation = view->prepareReview(quill);
    delete view;
    ASSERT_TRUE(finishes(preparation));
    ASSERT_TRUE(model->selectedApp().has_value());
    EXPECT_EQ(model->selectedApp()->id, quill.id);
}

// Follows the plans screen from its empty state through a scan, a stale selection and a confirmed
// plan, then back to the application list.
TEST_F(UninstallRoadTest, CleanupPlansScreenOpensThePlanOfTheSelectedApplication)
{
    const QString folder = env().makeDir(QStringLiteral("home/Applications"));
    const FixtureApp quill = makeBundle(folder, QStringLiteral("Quill"), QStringLiteral("com.example.quill"));
    writeLibraryFiles(env(), quill.bundleID);
    auto model = makeModel();
    // Created before any scan, so that the empty state without a review button can be seen first.
    CleanupPlansView screen(model.get());
    ActionResultPresenter presenter(*model, &screen);
    screen.show();
    EXPECT_FALSE(screen.selectedApp().has_value());
    EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("planEmptyState")), nullptr);
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("reviewPlan")), nullptr);

    ASSERT_TRUE(finishes(model->scan(true)));
    QCoreApplication::processEvents();
    // Nothing was clicked, so the scan itself must have left an application selected.
    ASSERT_TRUE(screen.selectedApp().has_value());
    const int count = int(screen.selectedApp()->cleanupCandidates.size());
    ASSERT_EQ(count, 1) << "the bundle; Library folders are read only by a scan that includes them";
    // A count of one takes the singular "item".
    EXPECT_EQ(screen.summaryLine(), QStringLiteral("1 item · ") + screen.selectedApp()->totalDiskText());

    // A stale stored selection shows the inventory's fresher record.
    AppInfo stale = *model->selectedApp();
    // The stored copy keeps its id but loses its candidates. The screen must still report one
    // candidate, which it can only take from the inventory's record.
    stale.cleanupCandidates.clear();
    model->setSelectedApp(stale);
    EXPECT_EQ(screen.selectedApp()->cleanupCandidates.size(), count);

    auto* review = screen.findChild<QPushButton*>(QStringLiteral("reviewPlan"));
    QCoreApplication::processEvents();
    // Processing events may rebuild the screen's controls, so the button is looked up again and
    // only this second pointer is used.
    review = screen.findChild<QPushButton*>(QStringLiteral("reviewPlan"));
    ASSERT_NE(review, nullptr);
    review->click();
    ASSERT_NE(screen.presentedPlanSheet(), nullptr);
    // Confirms through the sheet's own method, where the first test presses the button.
    screen.presentedPlanSheet()->confirm();
    ASSERT_TRUE(waitUntil([&] { return screen.presentedResultSheet() != nullptr; }, 60000));
    EXPECT_EQ(screen.presentedPlanSheet(), nullptr);
    // Closing the plan also has to clear the application it was opened for; otherwise the screen
    // would still count as showing a plan.
    EXPECT_FALSE(screen.planApp().has_value());
    EXPECT_TRUE(trashedNames().contains(QStringLiteral("Quill.app")));

    screen.findChild<QPushButton*>(QStringLiteral("chooseAnotherApp"))->click();
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::apps);
}

} // namespace

namespace {

// The guide stands in as a plain dialog whose two actions the test presses.
struct GuideDouble {
    // Both callbacks are those of the latest opening. They are empty until the guide has been
    // opened once, and calling an empty std::function throws.
    std::function<void(AppInfo)> review;
    std::function<void()> network;
    int opened = 0;
    // Read when the view asks, not when neighbours() is called, so a test can change the verdict
    // while the view is alive.
    bool verdictIsReview = true;
    int proxyRefreshes = 0, connectionChecks = 0;
    // The lambdas capture this object's address, so it must stay in place and outlive the view
    // that receives them; the test below declares it before the view for that reason.
    AppListNeighbours neighbours()
    {
        AppListNeighbours n;
        n.guidanceSheet = [this](const AppInfo&, const QString&, std::function<void(AppInfo)> onReview,
                                 std::function<void()> onNetwork, QWidget* parent) -> QDialog* {
            ++opened;
            review = std::move(onReview);
            network = std::move(onNetwork);
            // The dialog is handed out with the given parent, which deletes it under Qt's
            // ownership rules if nothing else has done so.
            return new QDialog(parent);
        };
        n.guidanceSaysReview = [this](const AppInfo&) { return verdictIsReview; };
        n.refreshProxySettings = [this] { ++proxyRefreshes; };
        n.checkProxyConnection = [this] { ++connectionChecks; };
        return n;
    }
};

// Presses the guide's review action under both verdicts and then its network action, telling the
// sheets apart by the prefix of their id.
TEST_F(UninstallRoadTest, GuideLeadsBackToThePlanOnlyWhileItsVerdictIsReview)
{
    const QString folder = env().makeDir(QStringLiteral("home/Applications"));
    makeBundle(folder, QStringLiteral("Quill"), QStringLiteral("com.example.quill"));
    auto model = makeModel();
    model->setSelectedSidebarItem(SidebarItem::apps);
    ASSERT_TRUE(finishes(model->scan(true)));
    const AppInfo quill = model->apps().first();
    GuideDouble guide;
    std::unique_ptr<AppListView> view(AppListView::forSidebarItem(model.get(), SidebarItem::apps, guide.neighbours()));
    view->show();

    // Verdict no longer "review": the guide opens again on the application.
    guide.verdictIsReview = false;
    view->openGuide(quill);
    ASSERT_EQ(guide.opened, 1);
    // The application is prepared first and the verdict decides afterwards, so the second opening
    // arrives later and takes the count from 1 to 2.
    guide.review(quill);
    ASSERT_TRUE(waitUntil([&] { return guide.opened == 2; }, 60000));
    EXPECT_EQ(view->removalSheet()->id(), QStringLiteral("guide:") + quill.id);

    // Verdict "review": the plan opens on the refreshed application.
    guide.verdictIsReview = true;
    // Opening the guide again replaced the stored callback, so this call belongs to the second
    // guide.
    guide.review(quill);
    // A check for any sheet could be met by the guide, which is a plain QDialog; the cast waits
    // for the plan itself.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CleanupPlanSheet*>(view->presentedRemovalSheet()) != nullptr; }, 60000));
    EXPECT_EQ(view->removalSheet()->id(), QStringLiteral("review:") + quill.id);
    EXPECT_EQ(view->refreshedAppID(), quill.id);
    // Rejecting moves nothing to the Trash and must leave no sheet recorded, so the guide can be
    // opened afresh below.
    view->presentedRemovalSheet()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->removalSheet().has_value());

    // The network action: the network screen, its settings read and a check.
    view->openGuide(quill);
    // The effects are checked without a wait, so the action has to complete within this call.
    // Counts of exactly 1 also show that the earlier review steps triggered neither the settings
    // read nor the check.
    guide.network();
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::proxyReset);
    EXPECT_EQ(guide.proxyRefreshes, 1);
    EXPECT_EQ(guide.connectionChecks, 1);
    EXPECT_FALSE(view->removalSheet().has_value());
}

} // namespace
