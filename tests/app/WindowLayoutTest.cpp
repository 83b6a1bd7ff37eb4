// The whole window with every screen, at its smallest size on a 1024 x 600
// screen and on a 1920 x 1080 screen at scale 2 (960 x 540 points), in both
// languages and appearances: controls stay apart, texts whole, lists keep rows.
#include "ApplicationScreens.h"
#include "CrashLogs.h"
#include "WindowContent.h"

#include "cleanupscreens/LeftoverCleanupSheet.h"
#include "cleanupscreens/SafeCleanupItemList.h"
#include "cleanupscreens/SafeCleanupReviewSheet.h"
#include "core/RawValue.h"
#include "model/AppModel.h"
#include "networkworkspace/AppNetworkDetailSheet.h"
#include "networkworkspace/NetworkCheckPresentation.h"
#include "performance/MemoryWorkspaceView.h"
#include "performance/QuitConfirmationSheet.h"
#include "platform/FileViewer.h"
#include "removalworkspace/ElidedLabel.h"
#include "removalworkspace/RemovalGuidanceSheet.h"
#include "shell/ActionResultSheet.h"
#include "shell/ContentFrame.h"
#include "shell/ContentView.h"
#include "shell/DetailRouter.h"
#include "shell/RunningStatePoller.h"
#include "shell/SettingsView.h"
#include "shell/SheetFit.h"
#include "shell/SorvaneMainWindowController.h"
#include "recoveryworkspace/ExternalRecoveryView.h"
#include "startupitems/StartupItemImpactSheet.h"
#include "startupitems/StartupItemRow.h"
#include "startupitems/StartupItemsView.h"
#include "uninstall/AppListView.h"
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/RemovalReviewRow.h"
#include "uninstall/ReviewCandidateList.h"

#include "shell/SidebarView.h"

#include "support/FixtureApp.h"
#include "support/FocusRing.h"
#include "support/LayoutCheck.h"
#include "support/ModelTest.h"
#include "support/Screenshots.h"
#include "support/ThemeSwitch.h"
#include "support/recovery/SimulatedCards.h"

#include <QAbstractButton>
#include <QFutureWatcher>
#include <QToolButton>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

struct SmallScreen {
    const char* name;
    QRectF area;
};

const SmallScreen smallScreens[] = {{"1024x600", QRectF(0, 0, 1024, 600)}, {"1920x1080-scale2", QRectF(0, 0, 960, 540)}};

// Two applications that run while the window is shown: bundles of their own
// whose executables the test starts.
class RunningBundles {
public:
    explicit RunningBundles(const QString& home)
    {
        for (const QString& name : {QStringLiteral("Fixture Writer"), QStringLiteral("Fixture Player With A Long Name")}) {
            AppInfo a;
            a.name = name;
            a.id = a.path = home + QStringLiteral("/Applications/") + name + QStringLiteral(".app");
            a.bundleIdentifier = QStringLiteral("org.example.fixture%1").arg(m_apps.size());
            a.version = QStringLiteral("1.0");
            a.sizeBytes = 95'000'000;
            m_processes.start(makeFixtureApp(a.path, QStringLiteral("fixture")), {QStringLiteral("600")});
            m_apps << a;
        }
    }
    const QList<AppInfo>& apps() const { return m_apps; }

private:
    OwnedProcesses m_processes;
    QList<AppInfo> m_apps;
};

MemoryWorkspaceView* performanceCheck(ContentView& view)
{
    QWidget* screen = view.frame()->router()->currentScreen();
    auto* memory = qobject_cast<MemoryWorkspaceView*>(screen);
    return memory || !screen ? memory : screen->findChild<MemoryWorkspaceView*>();
}

// The applications the Performance Check lists: every one of the machine's user.
QStringList performanceApps(ContentView& view)
{
    QStringList ids;
    if (const MemoryWorkspaceView* memory = performanceCheck(view); memory && memory->monitor().snapshot())
        for (const ResourceAppRow& row : memory->monitor().snapshot()->rows)
            ids << row.id;
    return ids;
}

// The running applications' refresh as its timer runs it, `periods` times, the
// event loop let run after each; the Performance Check's own refresh on its page.
bool runRefreshPeriods(ContentView& view, int periods)
{
    for (int i = 0; i < periods; ++i) {
        view.poller()->tick();
        if (MemoryWorkspaceView* memory = performanceCheck(view)) {
            QFutureWatcher<void> refreshed;
            refreshed.setFuture(memory->monitor().refresh());
            if (!waitUntil([&] { return refreshed.isFinished(); }))
                return false;
        }
        if (!settleLayout(view.window()))
            return false;
    }
    return true;
}

bool connectionChecking(const AppModel& model)
{
    return NetworkCheckPresentation::isRunningFullNetworkCheck(model);
}

// A further state of a screen a person reaches from where it opens, or none.
struct ScreenState {
    QString name;
    std::function<bool(AppModel&, QWidget* screen)> reach;
    // Action bars that stay in view, by object name.
    QStringList inView = {};
};

// The named controls of `within` not wholly in view in `window`.
QStringList notInView(const QWidget* within, const QWidget* window, const QStringList& names)
{
    QStringList missing;
    for (const QString& name : names) {
        const QWidget* widget = within->findChild<QWidget*>(name);
        if (!widget || !wholeInView(widget, window))
            missing << name;
    }
    return missing;
}

template <typename View>
View* screenView(QWidget* screen)
{
    if (auto* view = qobject_cast<View*>(screen))
        return view;
    return screen->findChild<View*>();
}

QList<ScreenState> furtherStates(SidebarItem item, const QString& cardFolder)
{
    switch (item) {
    case SidebarItem::apps:
        return {{QStringLiteral("expanded"), [](AppModel&, QWidget* screen) {
                     auto* list = screenView<AppListView>(screen);
                     if (!list || list->apps().isEmpty())
                         return false;
                     list->toggleRowExpanded(list->apps().first());
                     return waitUntil([&] { return list->mirelExpanded().has_value(); });
                 },
                 {QStringLiteral("mirelActionBar")}}};
    case SidebarItem::installers:
        // The list's rows, their notes wrapped, scrolled into view.
        return {{QStringLiteral("rows"), [](AppModel&, QWidget* screen) {
                     auto* list = screen->findChild<QWidget*>(QStringLiteral("safeCleanupItemList"));
                     if (!list)
                         return false;
                     scrollIntoView(list);
                     return true;
                 }}};
    case SidebarItem::startupItems:
        return {{QStringLiteral("expanded"), [](AppModel&, QWidget* screen) {
                     auto* view = screenView<StartupItemsView>(screen);
                     if (!view || view->rows().isEmpty())
                         return false;
                     view->rows().first()->detailToggle()->click();
                     return view->rows().first()->detailsOpen();
                 }}};
    case SidebarItem::proxyReset:
        // The screen reads the settings when it opens; a wired network then shows.
        return {{QStringLiteral("wired"), [](AppModel& model, QWidget*) {
                     ProxyServiceSnapshot wired;
                     wired.id = QStringLiteral("eth0");
                     wired.name = QStringLiteral("Wired connection 1");
                     wired.interfaceType = QStringLiteral("Ethernet");
                     wired.serviceEnabled = wired.isPrimary = true;
                     model.setProxyServices({wired});
                     return true;
                 }},
                // The connection path and the result line below it, after a failed check.
                {QStringLiteral("checked"), [](AppModel& model, QWidget* screen) {
                     if (!waitUntil([&] { return !connectionChecking(model); }))
                         return false;
                     model.setProxyConnectionCheck(failedCheck());
                     if (!settleLayout(screen->window()))
                         return false;
                     auto* path = screen->findChild<QWidget*>(QStringLiteral("connectionPath"));
                     auto* detail = screen->findChild<QWidget*>(QStringLiteral("checkDetail"));
                     if (!path || !detail)
                         return false;
                     scrollIntoView(detail);
                     scrollIntoView(path);
                     return true;
                 },
                 {QStringLiteral("connectionPath"), QStringLiteral("checkDetail")}}};
    case SidebarItem::repair:
        // The selected file's heading, a name of 90 characters, scrolled into view.
        return {{QStringLiteral("heading"), [](AppModel&, QWidget* screen) {
                     auto* title = screen->findChild<QWidget*>(QStringLiteral("jobTitle"));
                     if (!title)
                         return false;
                     scrollIntoView(title);
                     return true;
                 },
                 {QStringLiteral("jobTitle")}}};
    case SidebarItem::recovery:
        return {{QStringLiteral("source"), [cardFolder](AppModel& model, QWidget* screen) {
                     auto* view = screenView<ExternalRecoveryView>(screen);
                     if (!view || !waitUntil([&] { return view->deepScanCard() != nullptr; }))
                         return false;
                     fillRecoveryLanes(model, cardFolder);
                     return true;
                 }}};
    default:
        return {};
    }
}

class WindowLayout : public WindowTest {};

} // namespace

TEST_F(WindowLayout, EveryScreenFitsOrScrollsInTheSmallestWindow)
{
    // A card mounted under a long path, on a loop device, as a hand-chosen image is.
    SimulatedCards cards;
    const QString cardFolder = env().makeDir(QStringLiteral("media/someone-with-a-long-account-name/CARD_2026_HOLIDAY"));
    cards.insert({cardFolder, QStringLiteral("loop0"), QStringLiteral("vfat"), QStringLiteral("CARD_2026_HOLIDAY")});
    const RunningBundles running(env().home());
    // After two refreshes of the running state nothing has moved: a refresh that
    // changes nothing lays nothing out again, and no page grows by itself.
    const auto staysStill = [](ContentView& view, const AppModel& model) {
        // What a screen fetches as it opens arrives first: a reading, a connection check.
        ASSERT_TRUE(runRefreshPeriods(view, 1));
        ASSERT_TRUE(waitUntil([&] { return !connectionChecking(model); }));
        ASSERT_TRUE(settleLayout(view.window()));
        const LayoutSnapshot before = layoutSnapshot(view.window());
        const QStringList appsBefore = performanceApps(view);
        ASSERT_TRUE(runRefreshPeriods(view, 2));
        // An application another program of this machine starts or ends in the
        // meantime is new content there, not a move.
        if (performanceApps(view) != appsBefore)
            return;
        EXPECT_EQ(layoutChanges(before, view.window()).join(QLatin1Char('\n')).toStdString(), "");
    };
    for (const SmallScreen& screen : smallScreens) {
        for (const ScreenshotVariant& v : screenshotVariants()) {
            ThemeSwitch theme(v.theme);
            const DesktopFont font(v.theme);
            auto model = makeModel(v.language);
            populate(*model, env().home(), running.apps());
            ContentView* view = nullptr;
            SorvaneMainWindowController controller(
                [&] { return view = new ContentView(*model, ApplicationScreens::table()); }, {});
            controller.setVisibleAreaForTesting(screen.area);
            controller.show();
            QWidget* window = controller.window();
            window->resize(window->minimumSize());
            for (const SidebarItem item : allCases<SidebarItem>()) {
                const QString name = QStringLiteral("layout-%1-%2-%3").arg(QString::fromLatin1(screen.name), rawValue(item).toLower().replace(QLatin1Char(' '), QLatin1Char('-')), v.suffix());
                SCOPED_TRACE(name.toStdString());
                model->setSelectedSidebarItem(item);
                ASSERT_TRUE(waitUntil([&] { return view->frame()->router()->currentScreen() != nullptr; }));
                // The reading the performance check starts as it opens is in,
                // as a person sees the page: checked before, a page is caught
                // between two readings.
                if (performanceCheck(*view)) {
                    ASSERT_TRUE(runRefreshPeriods(*view, 1));
                }
                ASSERT_TRUE(settleLayout(window));
                saveScreenshot(window, name);
                EXPECT_EQ(layoutFaults(window).join(QLatin1Char('\n')).toStdString(), "");
                staysStill(*view, *model);
                for (const ScreenState& state : furtherStates(item, cardFolder)) {
                    const QString stateName = name + QLatin1Char('-') + state.name;
                    SCOPED_TRACE(stateName.toStdString());
                    ASSERT_TRUE(state.reach(*model, view->frame()->router()->currentScreen()));
                    ASSERT_TRUE(settleLayout(window));
                    saveScreenshot(window, stateName);
                    EXPECT_EQ(layoutFaults(window).join(QLatin1Char('\n')).toStdString(), "");
                    EXPECT_EQ(notInView(window, window, state.inView).join(QLatin1Char(' ')).toStdString(), "");
                    staysStill(*view, *model);
                }
            }
        }
    }
}

// Every control of every screen that the Tab key reaches shows that it has the
// keyboard's focus, with a ring that leaves its label readable.
TEST_F(WindowLayout, EveryControlTheTabKeyReachesDrawsItsFocus)
{
    // In both languages: a ring drawn round the label covers its last glyph in either.
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("简体中文")}) {
        SCOPED_TRACE(language.toStdString());
        auto model = makeModel(language);
        populate(*model, env().home());
        ContentView* view = nullptr;
        SorvaneMainWindowController controller([&] { return view = new ContentView(*model, ApplicationScreens::table()); }, {});
        controller.setVisibleAreaForTesting(QRectF(0, 0, 1920, 1080));
        controller.show();
        QWidget* window = controller.window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        for (const SidebarItem item : allCases<SidebarItem>()) {
            SCOPED_TRACE(rawValue(item).toStdString());
            model->setSelectedSidebarItem(item);
            ASSERT_TRUE(waitUntil([&] { return view->frame()->router()->currentScreen() != nullptr; }));
            QWidget* screen = view->frame()->router()->currentScreen();
            QCoreApplication::processEvents();
            // The desktop draws the ring once the keyboard has moved the focus.
            QTest::keyClick(window, Qt::Key_Tab);
            for (QWidget* control : screen->findChildren<QWidget*>()) {
                if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(window) || !control->isEnabled()
                    || control->focusProxy())
                    continue;
                // Scrolled into view, as the keyboard's focus scrolls it, by every area it is in.
                for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(up))
                        scroll->ensureWidgetVisible(control);
                const std::string name = std::string(control->metaObject()->className()) + " '" + control->objectName().toStdString()
                                         + "' "
                                         + (qobject_cast<QAbstractButton*>(control) ? qobject_cast<QAbstractButton*>(control)->text().toStdString() : "");
                EXPECT_TRUE(drawsFocusRing(view->frame()->sidebar(), control)) << name;
                // Drawn clear of the control's own label, on every kind of button.
                EXPECT_EQ(focusRingOverLabel(view->frame()->sidebar(), control).join(QLatin1Char('\n')).toStdString(), "") << name;
            }
        }
    }
}

// Every sheet over that window, on the same screens: no larger than the screen
// leaves, controls apart, texts whole, lists keeping rows or the sheet scrolling.
TEST_F(WindowLayout, EverySheetFitsOrScrollsOnASmallScreen)
{
    for (const SmallScreen& screen : smallScreens) {
        shell::setSheetAreaForTesting(screen.area);
        const QSize room = (screen.area.size() - QSizeF(36, 36)).toSize();
        for (const ScreenshotVariant& v : screenshotVariants()) {
            ThemeSwitch theme(v.theme);
            const DesktopFont font(v.theme);
            auto model = makeModel(v.language);
            populate(*model, env().home());
            SorvaneMainWindowController controller([&] { return new ContentView(*model, ApplicationScreens::table()); }, {});
            controller.setVisibleAreaForTesting(screen.area);
            controller.show();
            for (const SheetCase& c : sheetCases()) {
                const QString name = QStringLiteral("sheet-%1-%2-%3")
                                         .arg(QString::fromLatin1(screen.name), QString::fromLatin1(c.name), v.suffix());
                SCOPED_TRACE(name.toStdString());
                const OpenSheet open = c.open(*model, controller.window(), env().home());
                ASSERT_NE(open.sheet, nullptr);
                open.sheet->show();
                ASSERT_TRUE(settleLayout(open.sheet));
                saveScreenshot(open.sheet, name);
                EXPECT_LE(open.sheet->width(), room.width());
                EXPECT_LE(open.sheet->height(), room.height());
                // The body scrolls only where the screen leaves the sheet too little height.
                if (const QScrollArea* body = shell::sheetScroll(open.sheet); body && body->verticalScrollBar()->isVisible()) {
                    EXPECT_EQ(open.sheet->height(), room.height());
                }
                EXPECT_EQ(layoutFaults(open.sheet).join(QLatin1Char('\n')).toStdString(), "");
                EXPECT_EQ(notInView(open.sheet, open.sheet, c.inView).join(QLatin1Char(' ')).toStdString(), "");
                delete open.owner;
            }
        }
    }
}

// Eighteen crash logs whose names differ only in their date, in the removal
// review on the smallest screens, down to a 1024 x 600 screen at scale 2 where
// the sheet is as narrow as it gets: each row shows a name of its own, the date
// kept where the name is cut, the whole path in its tool tip.
TEST_F(WindowLayout, LookAlikeNamesKeepWhatTellsThemApartWhenCut)
{
    QList<SmallScreen> screens(std::begin(smallScreens), std::end(smallScreens));
    screens.append({"1024x600-scale2", QRectF(0, 0, 512, 300)});
    for (const SmallScreen& screen : screens) {
        shell::setSheetAreaForTesting(screen.area);
        for (const ScreenshotVariant& v : screenshotVariants()) {
            const QString name = QStringLiteral("crash-logs-%1-%2").arg(QString::fromLatin1(screen.name), v.suffix());
            SCOPED_TRACE(name.toStdString());
            ThemeSwitch theme(v.theme);
            const DesktopFont font(v.theme);
            auto model = makeModel(v.language);
            populate(*model, env().home());
            SorvaneMainWindowController controller([&] { return new ContentView(*model, ApplicationScreens::table()); }, {});
            controller.setVisibleAreaForTesting(screen.area);
            controller.show();
            const AppInfo app = crashLogApp(env(), 18);
            auto* sheet = new CleanupPlanSheet(model.get(), app, controller.window());
            sheet->show();
            ASSERT_TRUE(settleLayout(sheet));
            ReviewCandidateListView* list = sheet->candidateList();
            for (int row = 0; row < 18; ++row)
                emit list->rowDelegate()->expandRequested(row, true);
            ASSERT_TRUE(settleLayout(sheet));
            saveScreenshot(sheet, name);
            QSet<QString> shown;
            int cut = 0;
            for (int row = 0; row < 18; ++row) {
                RemovalReviewRow* open = list->openRow(row);
                ASSERT_TRUE(open);
                const auto* label = open->findChild<ElidedLabel*>(QStringLiteral("reviewFileName"));
                ASSERT_TRUE(label);
                shown.insert(label->shownText());
                cut += label->shownText() != label->fullText();
                EXPECT_TRUE(label->toolTip().contains(app.cleanupCandidates[row].path.toHtmlEscaped()));
            }
            // The names are cut on the narrowest, or the case shows nothing.
            if (&screen == &screens.last()) {
                EXPECT_GT(cut, 0);
            }
            EXPECT_EQ(shown.size(), 18) << QStringList(shown.cbegin(), shown.cend()).join(QLatin1Char('\n')).toStdString();
            delete sheet;
        }
    }
}

// The keyboard alone through the review lists on a 1024 x 600 screen at scale 2,
// where each sheet's body scrolls a list as tall as its rows: Tab reaches the
// list, and every row the arrows reach or Space ticks is wholly on view and
// draws the ring that tells it is the keyboard's (also in a list that had the
// focus from the start, where no Tab was pressed).
TEST_F(WindowLayout, TheKeyboardsRowStaysOnViewInEveryReviewList)
{
    const QRectF area(0, 0, 512, 300);
    shell::setSheetAreaForTesting(area);
    ThemeSwitch theme(Theme::platformDark);
    const DesktopFont font(Theme::platformDark);
    auto model = makeModel();
    populate(*model, env().home());
    SorvaneMainWindowController controller([&] { return new ContentView(*model, ApplicationScreens::table()); }, {});
    controller.setVisibleAreaForTesting(area);
    controller.show();

    LeftoverGroup group;
    group.id = group.name = group.matchToken = QStringLiteral("com.gone.app");
    QList<SafeCleanupItem> items;
    for (int i = 0; i < 14; ++i) {
        const QString cache = env().writeFile(env().home() + QStringLiteral("/Library/Caches/com.gone.app/f%1").arg(i), "c");
        group.candidates << CleanupCandidate {cache, CleanupCandidate::Kind::cache, QFileInfo(cache).fileName(), cache, 100,
                                              CleanupCandidate::SafetyLevel::likely, QString(), false, true, {}};
        const QString log = env().writeFile(env().home() + QStringLiteral("/Library/Logs/old-%1.log").arg(i), "l");
        items << SafeCleanupItem {log, SafeCleanupItem::Category::logs, QFileInfo(log).fileName(), log, 1, QString()};
    }
    const std::pair<const char*, std::function<std::pair<QWidget*, QAbstractItemView*>()>> reviews[] = {
        {"removal", [&]() -> std::pair<QWidget*, QAbstractItemView*> {
             auto* sheet = new CleanupPlanSheet(model.get(), crashLogApp(env(), 18), controller.window());
             return {sheet, sheet->candidateList()};
         }},
        {"leftovers", [&]() -> std::pair<QWidget*, QAbstractItemView*> {
             auto* sheet = new LeftoverCleanupSheet(model.get(), group, controller.window());
             return {sheet, sheet->list()};
         }},
        {"cleanup", [&]() -> std::pair<QWidget*, QAbstractItemView*> {
             auto* sheet = new SafeCleanupReviewSheet(model.get(), items, controller.window());
             return {sheet, sheet->list()};
         }},
    };
    for (const auto& [name, open] : reviews) {
        SCOPED_TRACE(name);
        const auto [sheet, list] = open();
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        ASSERT_TRUE(settleLayout(sheet));
        for (int press = 0; press < 40 && !list->hasFocus(); ++press)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Tab);
        ASSERT_TRUE(list->hasFocus()) << "Tab never reached the list";
        const int rows = list->model()->rowCount();
        for (int step = 0; step < rows; ++step) {
            if (step > 0)
                QTest::keyClick(list, Qt::Key_Down);
            if (step % 5 == 4)
                QTest::keyClick(list, Qt::Key_Space);
            QCoreApplication::processEvents();
            const QModelIndex current = list->currentIndex();
            ASSERT_TRUE(current.isValid());
            // Top to bottom, with its box and the start of its name (a review
            // wider than this screen scrolls sideways too).
            QRect row = list->visualRect(current);
            row.setWidth(std::min(row.width(), 120));
            EXPECT_TRUE(wholeInView(list->viewport(), row, sheet)) << "row " << current.row();
            // And once a key moved there, it shows that it is the keyboard's:
            // its ring goes with the focus.
            if (step == 0)
                continue;
            const QRect whole = list->visualRect(current);
            const QImage focused = list->viewport()->grab(whole).toImage();
            sheet->setFocus(Qt::OtherFocusReason);
            const QImage unfocused = list->viewport()->grab(whole).toImage();
            list->setFocus(Qt::OtherFocusReason);
            EXPECT_NE(focused, unfocused) << "row " << current.row() << " draws no ring";
        }
        saveScreenshot(sheet, QStringLiteral("keyboard-row-%1-1024x600-scale2-en-platformdark").arg(QString::fromLatin1(name)));
        delete sheet;
    }
}
