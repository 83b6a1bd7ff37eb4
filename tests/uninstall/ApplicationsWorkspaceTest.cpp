// The applications workspace as drawn: tabs, rows, detail lines, empty states,
// progress line and action bar.
#include "UninstallFixtures.h"
#include "support/FocusRing.h"

#include "core/LaunchAgentInfo.h"
#include "shell/EmptyStateCard.h"
#include "shell/ProgressStatusRow.h"
#include "uninstall/AppListView.h"
#include "uninstall/UninstallStyle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// The tests drive a real AppListView and look its parts up by object name, so an object renamed in
// the view shows up here as a null lookup or an empty string. Model changes reach the widgets
// through the event loop, hence the processEvents calls between a change and the check that
// follows it.
class ApplicationsWorkspaceTest : public UninstallTest {
protected:
    // Fills the model first and builds the view second, so the first layout already has the rows.
    // The view works on the model it is handed, so the caller must keep the model alive longer
    // than the returned view; the tests do so by declaring the model first.
    std::unique_ptr<AppListView> show(AppModel& model, const QList<AppInfo>& apps, SidebarItem item = SidebarItem::apps)
    {
        model.setApps(apps);
        // Without a completed scan the page would be in its state before the first scan, with a
        // placeholder or an invitation to scan in place of rows or empty states.
        model.setHasCompletedInitialScan(true);
        model.setSelectedSidebarItem(item);
        std::unique_ptr<AppListView> view(AppListView::forSidebarItem(&model, item));
        view->resize(1000, 700);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    // Opens the row, reads the accessible name of each detail line and closes the row again. The
    // call toggles, so the row must be closed on entry; the second toggle restores that for the
    // next call. Each name joins title, explanation and status with a comma, as in "Startup items,
    // 3 detected, Review". The tests rely on the order: 0 is the bundle, 1 the startup items, 2
    // the app data.
    QStringList detailLines(AppListView& view, const AppInfo& app)
    {
        view.toggleRowExpanded(app);
        QCoreApplication::processEvents();
        QStringList lines;
        auto* panel = view.findChild<QWidget*>(QStringLiteral("mirelDetails:") + app.id);
        if (!panel)
            return lines;
        for (auto* line : panel->findChildren<QWidget*>(QStringLiteral("detailLine")))
            lines.append(line->accessibleName());
        view.toggleRowExpanded(app);
        QCoreApplication::processEvents();
        return lines;
    }
    // Reads a label or a button by object name. qobject_cast passes null through, so a missing
    // widget ends in the same empty string as a widget of another class, and the comparison fails
    // instead of the test crashing.
    QString text(AppListView& view, const char* name)
    {
        auto* widget = view.findChild<QWidget*>(QString::fromLatin1(name));
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text();
        return {};
    }
};

// Each of the four apps differs from the plain one in a single property, so a changed line can be
// traced to the flag or the launch agents behind it.
TEST_F(ApplicationsWorkspaceTest, DetailLinesTellHowEachPartIsTreated)
{
    auto model = makeModel();
    AppInfo plain = record(QStringLiteral("Plain"), 10);
    AppInfo locked = record(QStringLiteral("Locked"), 10);
    locked.isProtected = true;
    AppInfo systemItems = record(QStringLiteral("Daemon"), 10);
    LaunchAgentInfo systemAgent;
    systemAgent.requiresAdmin = true;
    // One of the two agents needs an administrator. That one is enough to turn the line into the
    // protection wording, which takes the place of a count of 2.
    systemItems.launchAgents = {systemAgent, LaunchAgentInfo {}};
    AppInfo userItems = record(QStringLiteral("Agents"), 10);
    userItems.launchAgents = {LaunchAgentInfo {}, LaunchAgentInfo {}, LaunchAgentInfo {}};
    auto view = show(*model, {plain, locked, systemItems, userItems});

    EXPECT_EQ(detailLines(*view, plain),
              (QStringList {QStringLiteral("App bundle, Moves to Trash after confirmation, Review"),
                            QStringLiteral("Startup items, Checked when you review this app, Not checked"),
                            QStringLiteral("App data, Personal settings and data are not selected by default, Kept by default")}));
    EXPECT_EQ(detailLines(*view, locked).first(), QStringLiteral("App bundle, This app cannot be removed here, Locked"));
    EXPECT_EQ(detailLines(*view, systemItems)[1],
              QStringLiteral("Startup items, System-level items will not be changed, Protected"));
    EXPECT_EQ(detailLines(*view, userItems)[1], QStringLiteral("Startup items, 3 detected, Review"));
    // The plain app has no launch agents before or after this call. Until the flag is set an empty
    // list means nobody has looked, shown as "Not checked"; afterwards the same empty list means
    // "Not found".
    model->setHasScannedStartupItems(true);
    EXPECT_EQ(detailLines(*view, plain)[1], QStringLiteral("Startup items, None detected in the scan, Not found"));

    // Only the words are translated: the accessible name keeps the plain comma and space between
    // its three parts in Chinese too.
    model->setLanguage(QStringLiteral("简体中文"));
    EXPECT_EQ(detailLines(*view, userItems)[1], QStringLiteral("启动项, 检测到 3 项, 待确认"));

    // Rows: badges and the locked checkbox.
    auto* lockedRow = view->findChild<QWidget*>(QStringLiteral("mirelRow:") + locked.id);
    ASSERT_NE(lockedRow, nullptr);
    EXPECT_FALSE(lockedRow->findChild<QCheckBox*>(QStringLiteral("rowCheckbox"))->isEnabled());
    EXPECT_EQ(lockedRow->findChild<uninstall::MirelBadge*>()->text(), QStringLiteral("系统保护"));
    auto* daemonRow = view->findChild<QWidget*>(QStringLiteral("mirelRow:") + systemItems.id);
    // System-level startup items do not lock the app itself. The box stays usable and the badge
    // says that some of the items are protected, whereas isProtected, on the row above, disables
    // the box.
    EXPECT_TRUE(daemonRow->findChild<QCheckBox*>(QStringLiteral("rowCheckbox"))->isEnabled());
    EXPECT_EQ(daemonRow->findChild<uninstall::MirelBadge*>()->text(), QStringLiteral("部分项目受保护"));
}

// Follows one app through being unselected, selected but hidden by a search, and gone from the
// inventory, and checks the tab's count, the action button and the reason given by the empty page
// at these stages.
TEST_F(ApplicationsWorkspaceTest, TabsCountTheSelectionAndEmptyStatesSayWhy)
{
    auto model = makeModel();
    const AppInfo alpha = record(QStringLiteral("Alpha"), 10);
    auto view = show(*model, {alpha});
    EXPECT_EQ(text(*view, "selectedTab"), QStringLiteral("Selected (0)"));
    EXPECT_EQ(text(*view, "allAppsTab"), QStringLiteral("All apps"));
    // The same pointer is used to the end of the test, so the action button has to survive tab
    // changes, searches, a change of language and a new inventory without being rebuilt.
    auto* move = view->findChild<QPushButton*>(QStringLiteral("moveToTrash"));
    EXPECT_FALSE(move->isEnabled());

    // True picks the Selected tab, false the tab with all apps. With nothing chosen the page is
    // empty for want of a selection, not because of a filter, so its text points back to All apps
    // and the filter menu goes away.
    view->selectTab(true);
    QCoreApplication::processEvents();
    auto* empty = view->findChild<EmptyStateCard*>(QStringLiteral("mirelEmptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("No app selected"));
    EXPECT_EQ(empty->subtitle(), QStringLiteral("Choose an app under All apps or clear the search."));
    // isHidden asks whether the menu itself was hidden. A test on isVisible would also be
    // satisfied by a hidden parent.
    EXPECT_TRUE(view->findChild<QComboBox*>(QStringLiteral("mirelFilterMenu"))->isHidden());

    view->selectTab(false);
    // The row is checked before the search hides it. The count must then stay at 1 although no row
    // is left on the page.
    view->setRowChecked(alpha, true);
    view->setSearchText(QStringLiteral("nothing like it"));
    QCoreApplication::processEvents();
    // Looked up again, because the card found earlier belonged to the Selected tab and may no
    // longer exist.
    empty = view->findChild<EmptyStateCard*>(QStringLiteral("mirelEmptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("No apps to show"));
    EXPECT_EQ(empty->subtitle(), QStringLiteral("Try another app filter, name, bundle id, helper, or path."));
    EXPECT_EQ(text(*view, "selectedTab"), QStringLiteral("Selected (1)"));
    EXPECT_TRUE(move->isEnabled()) << "the hidden selection is still the target";

    model->setLanguage(QStringLiteral("简体中文"));
    QCoreApplication::processEvents();
    // The Chinese label has full-width brackets around the number, so the count has to go through
    // the translated text; adding " (1)" to a translated word would not match.
    EXPECT_EQ(text(*view, "selectedTab"), QStringLiteral("已选（1）"));
    EXPECT_EQ(move->text(), QStringLiteral("移到回收站…"));

    // The selection leaves the inventory: nothing is selected any more.
    model->setApps({});
    QCoreApplication::processEvents();
    EXPECT_EQ(text(*view, "selectedTab"), QStringLiteral("已选（0）"));
    EXPECT_FALSE(move->isEnabled());
}

// With no bundle found at all, the empty page says where none was found, on
// the apps page and on the disk page, rather than sending the person to
// filters that are not set.
TEST_F(ApplicationsWorkspaceTest, AnEmptyInventorySaysWhereNoApplicationWasFound)
{
    struct Case {
        SidebarItem item;
        QString language;
        QString title;
        QString hint;
    };
    const QString english = QStringLiteral(
        "No applications in the bundle form (Name.app) were found in /Applications or ~/Applications.");
    const QString chinese = QStringLiteral("在 /Applications 和 ~/Applications 中没有找到应用包形式（Name.app）的应用。");
    // Two screens in two languages. Both screens are held to the same title and hint, although
    // they build their empty pages from different widgets.
    const Case cases[] = {
        {SidebarItem::apps, QStringLiteral("English"), QStringLiteral("No apps found"), english},
        {SidebarItem::apps, QStringLiteral("简体中文"), QStringLiteral("未找到应用"), chinese},
        {SidebarItem::disk, QStringLiteral("English"), QStringLiteral("No apps found"), english},
        {SidebarItem::disk, QStringLiteral("简体中文"), QStringLiteral("未找到应用"), chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((rawValue(c.item) + QLatin1Char(' ') + c.language).toStdString());
        // Model and view are made anew for each case, so neither the language nor the search text
        // set further down carries over to the next one.
        auto model = makeModel();
        model->setLanguage(c.language);
        auto view = show(*model, {}, c.item);
        // What the empty page says: the apps page's card, or the disk page's labels.
        const auto shownTexts = [&view] {
            // Reads the page afresh on each call, as its text changes once a search is set. If
            // neither the card nor the disk page's box is there, the list stays empty and the
            // contains checks below fail.
            QStringList shown;
            if (auto* card = view->findChild<EmptyStateCard*>(QStringLiteral("mirelEmptyState")))
                shown << card->title() << card->subtitle();
            else if (auto* box = view->findChild<QWidget*>(QStringLiteral("listNoMatch")))
                for (auto* label : box->findChildren<QLabel*>())
                    shown << label->text();
            return shown;
        };
        const QStringList shown = shownTexts();
        EXPECT_TRUE(shown.contains(c.title)) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(c.hint)) << shown.join(QLatin1Char('|')).toStdString();
        // The advice about filters is fetched through the model, so it is compared in the language
        // of the case.
        EXPECT_FALSE(shown.contains(model->t(QStringLiteral("noAppsHint"))));

        // Once there is something that a search hides, the search is what to change.
        model->setApps({record(QStringLiteral("Alpha"), 10)});
        // The inventory now holds Alpha and the search matches nothing, so the list is just as
        // empty as before but for another reason, and the hint has to change with it.
        view->setSearchText(QStringLiteral("nothing like it"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(shownTexts().contains(model->t(QStringLiteral("noAppsHint"))))
            << shownTexts().join(QLatin1Char('|')).toStdString();
    }
}

// The scan text and the removal text can be set at the same time. The test overlaps them on
// purpose to show which one wins, then clears both and expects the button to come back.
TEST_F(ApplicationsWorkspaceTest, ProgressLinePrefersTheRemovalAndTheButtonWaitsForAnIdleModel)
{
    auto model = makeModel();
    const AppInfo alpha = record(QStringLiteral("Alpha"), 10);
    auto view = show(*model, {alpha});
    view->setRowChecked(alpha, true);
    QCoreApplication::processEvents();
    auto* move = view->findChild<QPushButton*>(QStringLiteral("moveToTrash"));
    // The line is the part that is hidden or shown; the progress row carries the text. The checks
    // on visibility and on wording therefore go to different widgets.
    auto* line = view->findChild<QWidget*>(QStringLiteral("mirelProgressLine"));
    auto* progress = view->findChild<ProgressStatusRow*>(QStringLiteral("mirelProgress"));
    EXPECT_TRUE(line->isHidden());
    EXPECT_TRUE(move->isEnabled());
    model->setScanStatusText(QStringLiteral("Scanning"));
    model->setIsScanning(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(progress->text(), QStringLiteral("Scanning"));
    // Alpha is still checked here. The button is off because the model is busy, not because the
    // selection was lost.
    EXPECT_FALSE(move->isEnabled());
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("mirelRow:") + alpha.id), nullptr) << "rows stay";
    // The scan flag and the scan text still stand, so the new text can appear only if the removal
    // takes precedence over the scan.
    model->setCleanupStatusText(QStringLiteral("Moving Alpha.app to Trash"));
    QCoreApplication::processEvents();
    EXPECT_EQ(progress->text(), QStringLiteral("Moving Alpha.app to Trash"));
    model->setIsScanning(false);
    model->setScanStatusText(std::nullopt);
    model->setCleanupStatusText(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(line->isHidden());
    // Nothing has been checked again since the start, so an enabled button also shows that the
    // selection outlived the scan.
    EXPECT_TRUE(move->isEnabled());

    // A copy keeps the id, so the inventory still holds the app that was checked, now protected.
    // The earlier choice must not keep the button enabled.
    AppInfo locked = alpha;
    locked.isProtected = true;
    model->setApps({locked});
    QCoreApplication::processEvents();
    EXPECT_FALSE(move->isEnabled());
}

TEST_F(ApplicationsWorkspaceTest, BeforeTheFirstScanTheListPaneInvitesAScan)
{
    auto model = makeModel();
    model->setSelectedSidebarItem(SidebarItem::apps);
    // A scan already runs, so showing the screen starts none and the list pane
    // shows its placeholder.
    model->setIsScanning(true);
    model->setScanStatusText(QStringLiteral("Reading"));
    std::unique_ptr<AppListView> view(AppListView::forSidebarItem(model.get(), SidebarItem::apps));
    view->resize(1000, 700);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("listContent")), nullptr);
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("listPlaceholder")), nullptr);
    // The scan flag drops but hasCompletedInitialScan was not set, so there is still no inventory
    // to show. The placeholder has to give way to the invitation with its scan button, not to an
    // empty state.
    model->setIsScanning(false);
    model->setScanStatusText(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("listPlaceholder")), nullptr);
    auto* scan = view->findChild<QPushButton*>(QStringLiteral("scanInstalledApps"));
    ASSERT_NE(scan, nullptr);
    // From here a real scan runs. The model must report it as soon as the click returns, before
    // the event loop has run again.
    scan->click();
    EXPECT_TRUE(model->isScanning());
    // Waits for both conditions: the scan has to be recorded as completed and the model has to be
    // idle before the page can be expected to leave the invitation.
    ASSERT_TRUE(waitUntil([&] { return model->hasCompletedInitialScan() && !model->isScanning(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("scanInvitation")), nullptr);
    EXPECT_NE(view->findChild<EmptyStateCard*>(QStringLiteral("mirelEmptyState")), nullptr) << "an empty inventory";
}

} // namespace

namespace {

// The pane pointer is taken before the rows arrive and asked again afterwards, so the view has to
// hide the pane, and the object must still exist at that point.
TEST_F(ApplicationsWorkspaceTest, TheScanPlaceholderLeavesWhenTheRowsArrive)
{
    auto model = makeModel();
    model->setSelectedSidebarItem(SidebarItem::apps);
    model->setIsScanning(true);
    std::unique_ptr<AppListView> view(AppListView::forSidebarItem(model.get(), SidebarItem::apps));
    view->resize(1000, 700);
    view->show();
    QCoreApplication::processEvents();
    auto* pane = view->findChild<QWidget*>(QStringLiteral("listContent"));
    ASSERT_NE(pane, nullptr);
    // Without this check the last expectation could pass for a pane that was never on screen.
    EXPECT_TRUE(pane->isVisible());

    model->setApps({record(QStringLiteral("Alpha"), 10)});
    model->setIsScanning(false);
    QCoreApplication::processEvents();
    ASSERT_NE(view->findChild<QWidget*>(QStringLiteral("mirelRow:") + model->apps().front().id), nullptr);
    // Left behind as a visible child, it painted over the rows.
    EXPECT_FALSE(pane->isVisible());
}

} // namespace

TEST_F(ApplicationsWorkspaceTest, TheKeyboardStaysOnTheChosenRowAndArrowsMoveBetweenRows)
{
    // The sizes fall from Alpha to Gamma and the names rise, so the list index matches the row
    // position whether rows are sorted by name or with the largest first.
    const QList<AppInfo> apps {record(QStringLiteral("Alpha"), 900'000'000), record(QStringLiteral("Beta"), 800'000'000),
                               record(QStringLiteral("Gamma"), 700'000'000)};
    // The applications workspace's rows and the disk list's rows are both built
    // afresh once a choice lands in the model.
    struct Case {
        SidebarItem item;
        QString rowPrefix;
        QString control;
    };
    // An empty control name means that the row itself takes the focus, as on the disk list. On the
    // apps page the focus sits on a child of the row, and both the name and the checkbox are
    // tried.
    const Case cases[] = {
        {SidebarItem::apps, QStringLiteral("mirelRow:"), QStringLiteral("rowName")},
        {SidebarItem::apps, QStringLiteral("mirelRow:"), QStringLiteral("rowCheckbox")},
        {SidebarItem::disk, QStringLiteral("diskRow:"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.rowPrefix + c.control).toStdString());
        AppModel model;
        model.setApps(apps);
        model.setHasCompletedInitialScan(true);
        model.setSelectedSidebarItem(c.item);
        std::unique_ptr<AppListView> view(AppListView::forSidebarItem(&model, c.item));
        view->resize(1000, 700);
        view->show();
        // QApplication::focusWidget gives a widget only while its window is active, so the focus
        // checks would have nothing to compare without this wait.
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QCoreApplication::processEvents();

        // Finds the control anew on each call, because a pointer kept from before a choice refers
        // to a row that has since been replaced. Gives null while the row is absent.
        auto control = [&](const AppInfo& app) -> QWidget* {
            auto* row = view->findChild<QWidget*>(c.rowPrefix + app.id);
            return row && !c.control.isEmpty() ? row->findChild<QWidget*>(c.control) : row;
        };
        QWidget* beta = control(apps[1]);
        ASSERT_NE(beta, nullptr);
        beta->setFocus(Qt::TabFocusReason);
        // QPointer turns null when its widget is destroyed, which is how the wait below sees that
        // the rows were rebuilt. The plain pointer must not be used after the key press.
        const QPointer<QWidget> before(beta);
        QTest::keyClick(beta, Qt::Key_Space);
        // The choice rebuilt the rows, and the keyboard is on the new one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !before; }));
        // The control is tested for null first. Otherwise a missing row and a missing focus, both
        // null, would count as equal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return control(apps[1]) && QApplication::focusWidget() == control(apps[1]); }));
        if (c.item == SidebarItem::disk) {
            ASSERT_TRUE(model.selectedApp().has_value());
            EXPECT_EQ(model.selectedApp()->id, apps[1].id);
        }

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), control(apps[2]));
        // Gamma is the last row, so a second Down stays there. Wrapping round would have put the
        // focus on Alpha.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), control(apps[2]));
        // Two steps up from Gamma pass Beta and end on Alpha. The keys go to whatever holds the
        // focus, so a step that lost it would show in the comparison.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), control(apps[0]));
    }
}

TEST_F(ApplicationsWorkspaceTest, ResizingTheScreenKeepsItsRowsAndTheDiskPaneFollowsTheWidth)
{
    // A scrolling page resizes its screen whenever the content's height changes:
    // the rows are laid out again, never built afresh for it.
    const QList<AppInfo> apps {record(QStringLiteral("Alpha"), 900'000'000), record(QStringLiteral("Beta"), 800'000'000)};
    struct Case {
        SidebarItem item;
        QString rowPrefix;
    };
    const Case cases[] = {
        {SidebarItem::apps, QStringLiteral("mirelRow:")},
        {SidebarItem::disk, QStringLiteral("diskRow:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowPrefix.toStdString());
        AppModel model;
        const std::unique_ptr<AppListView> view = show(model, apps, c.item);
        const QPointer<QWidget> row = view->findChild<QWidget*>(c.rowPrefix + apps[1].id);
        ASSERT_FALSE(row.isNull());

        view->resize(760, 560);
        QCoreApplication::processEvents();
        // A rebuilt row would have cleared the QPointer while the lookup found the new widget, so
        // the two would differ.
        EXPECT_EQ(view->findChild<QWidget*>(c.rowPrefix + apps[1].id), row.data());
        if (c.item == SidebarItem::disk) {
            auto* pane = view->findChild<QWidget*>(QStringLiteral("listContent"));
            ASSERT_NE(pane, nullptr);
            // The pane's width is worked out from the width of the whole view, 760 after the
            // resize, and int drops any fraction as widget widths are whole pixels.
            EXPECT_EQ(pane->parentWidget()->width(), int(AppListView::listPaneWidth(760)));
        }
    }
}

TEST_F(ApplicationsWorkspaceTest, EveryControlTheKeyboardReachesDrawsTheFocusRing)
{
    const AppInfo app = record(QStringLiteral("Alpha"), 900'000'000);
    AppModel model;
    model.setApps({app});
    model.setHasCompletedInitialScan(true);
    model.setSelectedSidebarItem(SidebarItem::apps);
    std::unique_ptr<AppListView> view(AppListView::forSidebarItem(&model, SidebarItem::apps));
    view->resize(1000, 700);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The row is opened before the lookups, so that controls belonging to its details exist by
    // then as well.
    view->toggleRowExpanded(app);
    QCoreApplication::processEvents();
    // The desktop draws the ring once the keyboard has moved the focus.
    QTest::keyClick(view.get(), Qt::Key_Tab);

    for (const char* name : {"rowName", "rowExpand", "reviewFiles", "openRemovalGuidance", "allAppsTab", "selectedTab"}) {
        SCOPED_TRACE(name);
        auto* control = view->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(drawsFocusRing(view.get(), control));
    }
}
