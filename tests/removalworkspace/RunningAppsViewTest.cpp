/*
 * Builds the running-apps page on an in-memory AppModel and checks its rows, cards, texts and
 * navigation through the widget tree. The tests create records, put them into the model with the
 * scan marked complete, and then find child widgets by type or object name. The view keeps
 * following the model it was given, so later changes to the list, and clicks on a row's buttons,
 * are observed through that shared model. The last two tests set the scan state up differently, to
 * see what showing the page starts.
 */
#include "WidgetText.h"
#include "WorkspaceFixtures.h"

#include "removalworkspace/RunningAppsView.h"

#include "model/AppModel.h"
#include "platform/Locations.h"
#include "shell/EmptyStateCard.h"
#include "shell/RemovalListPlaceholder.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace sorvane;

namespace {

class RunningAppsViewTest : public test::IsolatedTest {
protected:
    void TearDown() override
    {
        // The bundle path override is static state that outlives a test object. It is cleared
        // after every test, including those that never set it, so one test's notion of the current
        // app cannot leak into the next.
        platform::Locations::setMainBundlePathForTesting({});
        test::IsolatedTest::TearDown();
    }

    // The path is derived from the name, so "Helper Host" becomes "/Applications/Helper Host.app",
    // and later tests compare against exactly that form. With agents = 3 and the ID
    // org.example.host, the agents are built with org.example.host0, org.example.host1 and
    // org.example.host2, which keeps them distinct.
    AppInfo app(const QString& name, const QString& bundleID, bool running, bool isProtected = false, int agents = 0)
    {
        AppInfo result = test::appRecord(QStringLiteral("/Applications/") + name + QStringLiteral(".app"), bundleID, name);
        result.isRunning = running;
        result.isProtected = isProtected;
        for (int i = 0; i < agents; ++i)
            result.launchAgents.append(test::agent(bundleID + QString::number(i), QStringLiteral("/opt/x"), false));
        return result;
    }

    // A model whose inventory is already there.
    void fill(AppModel& model, const QList<AppInfo>& apps)
    {
        // The list goes in before the completion flag, so a view already attached to the model has
        // its apps in place when the flag changes.
        model.setApps(apps);
        model.setHasCompletedInitialScan(true);
    }

    // Names come back in child order, so comparing the result checks sorting as well as content. A
    // row that is still parented to the view is counted even if it is already scheduled for
    // deletion, so the view has to detach old rows at once when it rebuilds.
    static QStringList rowNames(const RunningAppsView& view)
    {
        QStringList names;
        for (const QWidget* row : view.findChildren<QWidget*>(QStringLiteral("runningRow")))
            names.append(row->accessibleName());
        return names;
    }
};

TEST_F(RunningAppsViewTest, ListsRunningUnprotectedAppsAndFiltersThemBySearch)
{
    AppModel model;
    // The input is deliberately unsorted. Of the seven records, Safari drops out as protected and
    // Idle as not running, even though Idle has two launch agents, which leaves five.
    fill(model, {app("Zed", "org.example.zed", true), app("Alpha", "org.example.alpha", true),
                 app("Safari", "com.apple.Safari", true, true), app("Idle", "org.example.idle", false, false, 2),
                 app("WeChat", "com.tencent.xinWeChat", true), app("Beta Tool", "io.beta.tool", true),
                 app("Gamma", "org.example.gamma", true)});
    RunningAppsView view(model);
    EXPECT_EQ(rowNames(view), (QStringList {"Alpha", "Beta Tool", "Gamma", "WeChat", "Zed"}));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("5 apps"));

    // Matching ignores case and covers both name and bundle ID, and every word must match
    // somewhere: "org gam" finds Gamma through org.example.gamma, while "zed nothing" finds
    // nothing because its second word fails. Blank input keeps all rows. "safari" and "idle" show
    // that a search cannot bring back apps that were excluded beforehand.
    const struct {
        const char* search;
        QStringList names;
    } cases[] = {
        {"", {"Alpha", "Beta Tool", "Gamma", "WeChat", "Zed"}},
        {"   ", {"Alpha", "Beta Tool", "Gamma", "WeChat", "Zed"}},
        {"ALPHA", {"Alpha"}},
        {"io.beta", {"Beta Tool"}},
        {"beta tool", {"Beta Tool"}},
        {"org gam", {"Gamma"}},
        {"EXAMPLE", {"Alpha", "Gamma", "Zed"}},
        {"safari", {}},
        {"idle", {}},
        {"zed nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        view.setSearch(QString::fromUtf8(c.search));
        EXPECT_EQ(rowNames(view), c.names);
        // The count is of every running application, not of the matches.
        EXPECT_EQ(view.countLabel()->text(), QStringLiteral("5 apps"));
        const auto* card = view.findChild<EmptyStateCard*>();
        // Card and rows exclude each other: the card must exist exactly when no name matches, and
        // must be gone again once a later search has results.
        EXPECT_EQ(card != nullptr, c.names.isEmpty());
        if (card)
            EXPECT_EQ(card->title(), QStringLiteral("No matching apps"));
    }
    // The Chinese display name is searchable in Chinese.
    model.setLanguage(QStringLiteral("简体中文"));
    // The record was given only the name "WeChat" and its bundle ID, so this hit has to come from
    // a localized display name that the test did not supply.
    view.setSearch(QStringLiteral("微信"));
    EXPECT_EQ(rowNames(view).size(), 1);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("5 个应用"));
}

TEST_F(RunningAppsViewTest, EmptyStatesAndPlaceholderInBothLanguages)
{
    const struct {
        const char* language;
        const char* placeholder;
        const char* none;
        const char* noneSubtitle;
        const char* noMatch;
    } cases[] = {
        {"English", "Reading installed apps", "No running apps", "None of the scanned non-system apps are running.", "No matching apps"},
        {"简体中文", "正在读取应用列表", "没有运行中的应用", "已扫描的非系统应用当前均未运行。", "没有匹配的应用"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // A fresh model is needed for each language, because filling it completes the initial scan
        // and the placeholder would not appear a second time.
        AppModel model;
        model.setLanguage(QString::fromUtf8(c.language));
        RunningAppsView view(model);
        ASSERT_NE(view.findChild<RemovalListPlaceholder*>(), nullptr);
        EXPECT_EQ(view.findChild<RemovalListPlaceholder*>()->title(), QString::fromUtf8(c.placeholder));
        // The view already exists here, and no event loop runs before the next check, so the
        // placeholder has to be replaced during the model's own change. One idle app makes the
        // inventory non-empty while leaving nothing to list.
        fill(model, {app("Idle", "org.example.idle", false)});
        EXPECT_EQ(view.findChild<RemovalListPlaceholder*>(), nullptr);
        ASSERT_NE(view.findChild<EmptyStateCard*>(), nullptr);
        EXPECT_EQ(view.findChild<EmptyStateCard*>()->title(), QString::fromUtf8(c.none));
        EXPECT_EQ(view.findChild<EmptyStateCard*>()->subtitle(), QString::fromUtf8(c.noneSubtitle));
        EXPECT_EQ(view.findChild<EmptyStateCard*>()->systemImage(), QStringLiteral("app"));
        // Only spaces: still a search, so the no-match card.
        view.setSearch(QStringLiteral("  "));
        EXPECT_EQ(view.findChild<EmptyStateCard*>()->title(), QString::fromUtf8(c.noMatch));
        EXPECT_EQ(view.findChild<EmptyStateCard*>()->systemImage(), QStringLiteral("magnifyingglass"));
    }
}

TEST_F(RunningAppsViewTest, RowsLeadToTheAppOrItsStartupItemsAndNotFromThisApp)
{
    // This equals the path that the helper derives for the name "Sorvane", which is how the view
    // can tell that row from the others. The override is in place before the view is built.
    const QString own = QStringLiteral("/Applications/Sorvane.app");
    platform::Locations::setMainBundlePathForTesting(own);
    AppModel model;
    model.setLanguage(QStringLiteral("English"));
    fill(model, {app("Sorvane", "app.sorvane.Sorvane", true), app("Helper Host", "org.example.host", true, false, 3),
                 app("Plain", "org.example.plain", true)});
    RunningAppsView view(model);
    const auto rows = view.findChildren<QWidget*>(QStringLiteral("runningRow"));
    ASSERT_EQ(rows.size(), 3);
    auto rowOf = [&](const QString& name) {
        for (QWidget* row : rows)
            if (row->accessibleName() == name)
                return row;
        // The cast gives both return statements the type QWidget*, without which the lambda's
        // return type could not be deduced.
        return static_cast<QWidget*>(nullptr);
    };
    // The app's own row carries a label instead of actions: neither the view button nor the
    // startup link may exist on it.
    QWidget* itself = rowOf(QStringLiteral("Sorvane"));
    EXPECT_TRUE(test::visibleTexts(itself).contains(QStringLiteral("This app")));
    EXPECT_EQ(itself->findChild<QPushButton*>(QStringLiteral("viewAppButton")), nullptr);
    EXPECT_EQ(itself->findChild<QPushButton*>(QStringLiteral("startupLink")), nullptr);

    QWidget* plain = rowOf(QStringLiteral("Plain"));
    EXPECT_TRUE(test::visibleTexts(plain).contains(QStringLiteral("Running")));
    EXPECT_EQ(plain->findChild<QPushButton*>(QStringLiteral("startupLink")), nullptr);
    // A click is delivered synchronously, so the model's selection and sidebar item can be read
    // straight afterwards.
    plain->findChild<QPushButton*>(QStringLiteral("viewAppButton"))->click();
    ASSERT_TRUE(model.selectedApp().has_value());
    EXPECT_EQ(model.selectedApp()->name, QStringLiteral("Plain"));
    EXPECT_EQ(model.selectedSidebarItem(), SidebarItem::apps);

    // The page may have been rebuilt; find the host row again.
    RunningAppsView again(model);
    QPushButton* link = nullptr;
    for (QWidget* row : again.findChildren<QWidget*>(QStringLiteral("runningRow")))
        if (row->accessibleName() == QStringLiteral("Helper Host"))
            link = row->findChild<QPushButton*>(QStringLiteral("startupLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("View 3 startup items"));
    link->click();
    // The filter holds the app's path, not its name or bundle ID.
    EXPECT_EQ(model.startupAppFilter(), std::optional<QString>(QStringLiteral("/Applications/Helper Host.app")));
    EXPECT_EQ(model.selectedSidebarItem(), SidebarItem::startupItems);

    model.setLanguage(QStringLiteral("简体中文"));
    RunningAppsView chinese(model);
    const QStringList texts = test::visibleTexts(&chinese);
    for (const char* text : {"正在运行", "搜索运行中的应用", "运行状态自动更新", "本应用", "运行中", "查看应用", "查看 3 个启动项"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

TEST_F(RunningAppsViewTest, DividersSitBetweenRowsOnly)
{
    AppModel model;
    for (int count : {1, 2, 4}) {
        QList<AppInfo> apps;
        for (int i = 0; i < count; ++i)
            apps.append(app(QStringLiteral("App %1").arg(i), QStringLiteral("org.example.a%1").arg(i), true));
        // The same model is refilled each round, while the view lives only for one iteration. The
        // expected dividers are one fewer than the rows: 1, 2 and 4 apps give 0, 1 and 3.
        fill(model, apps);
        RunningAppsView view(model);
        EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("rowDivider")).size(), count - 1) << count;
    }
}

TEST_F(RunningAppsViewTest, ListHeightLeavesRoomForThePageButNeverBelow140)
{
    // The expected values follow page height minus 280, with a floor of 140. A page of 300 would
    // leave 20 and is raised to 140, 420 lands exactly on the floor, 421 gives 141 and 900 gives
    // 620.
    const struct {
        int page;
        int list;
    } cases[] = {{0, 140}, {300, 140}, {420, 140}, {421, 141}, {900, 620}};
    for (const auto& c : cases)
        EXPECT_EQ(RunningAppsView::listHeight(c.page), c.list) << c.page;

    AppModel model;
    fill(model, {app("Alpha", "org.example.alpha", true)});
    RunningAppsView view(model);
    // A hidden page gets its resize when shown; send it now.
    view.resize(900, 900);
    QResizeEvent resize(QSize(900, 900), QSize(100, 100));
    // sendEvent calls the handler directly, so the list height is already updated when it is read
    // below.
    QCoreApplication::sendEvent(&view, &resize);
    ASSERT_NE(view.listArea(), nullptr);
    EXPECT_EQ(view.listArea()->height(), 620);
}

TEST_F(RunningAppsViewTest, FirstVisitScansOnceThenRefreshes)
{
    // An empty system: the scan finds nothing and completes.
    QDir().mkpath(env().systemRoot() + QStringLiteral("/Applications"));
    AppModel model;
    RunningAppsView view(model);
    view.show();
    // Scanning must be under way as soon as show() returns, before any event is processed.
    EXPECT_TRUE(model.isScanning());
    EXPECT_NE(view.findChild<RemovalListPlaceholder*>(), nullptr);
    // Both flags are awaited, since the card can be judged only when a first scan has completed
    // and none is still active.
    ASSERT_TRUE(test::waitUntil([&] { return model.hasCompletedInitialScan() && !model.isScanning(); }));
    EXPECT_EQ(view.findChild<RemovalListPlaceholder*>(), nullptr);
    EXPECT_NE(view.findChild<EmptyStateCard*>(), nullptr);
}

TEST_F(RunningAppsViewTest, AScanUnderWayIsNotStartedAgain)
{
    AppModel model;
    model.setIsScanning(true);
    fill(model, {app("Alpha", "org.example.alpha", true)});
    // This has to come after fill(), which sets the flag to true. The result is a populated list
    // whose first scan still counts as unfinished.
    model.setHasCompletedInitialScan(false);
    RunningAppsView view(model);
    view.show();
    // No scan of its own: the refresh ran at once and found no process of Alpha.
    EXPECT_TRUE(model.isScanning());
    EXPECT_FALSE(model.apps().first().isRunning);
    // The placeholder depends on the completion flag and not on the list being empty, so it stays
    // although the model holds an app.
    EXPECT_NE(view.findChild<RemovalListPlaceholder*>(), nullptr);
}

} // namespace
