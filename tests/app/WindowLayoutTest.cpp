// The whole window with every screen, at its smallest size on a 1024 x 600
// screen and on a 1920 x 1080 screen at scale 2 (960 x 540 points), in both
// languages and appearances: controls stay apart, texts whole, lists keep rows.
#include "ApplicationScreens.h"
#include "CrashLogs.h"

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

AppInfo app(int i, const QString& home)
{
    AppInfo a;
    a.name = i % 3 == 0 ? QStringLiteral("Example Studio With A Long Name %1").arg(i) : QStringLiteral("Notely %1").arg(i);
    a.id = a.path = QStringLiteral("/Applications/") + a.name + QStringLiteral(".app");
    a.bundleIdentifier = QStringLiteral("com.example.app%1").arg(i);
    a.version = QStringLiteral("2.%1").arg(i);
    a.sizeBytes = qint64(i + 1) * 180'000'000;
    a.cacheBytes = qint64(i + 1) * 12'000'000;
    a.memoryBytes = qint64(i + 1) * 90'000'000;
    a.isRunning = i % 2 == 0;
    if (i % 2 == 0) {
        LaunchAgentInfo agent;
        agent.label = QStringLiteral("com.example.app%1.helper").arg(i);
        agent.id = agent.path = home + QStringLiteral("/Library/LaunchAgents/") + agent.label + QStringLiteral(".plist");
        agent.program = a.path + QStringLiteral("/Contents/MacOS/helper");
        agent.runAtLoad = true;
        a.launchAgents << agent;
    }
    return a;
}

// Files an application left, of every kind, with long names.
QList<CleanupCandidate> candidates(const QString& home, const QString& vendor, int count)
{
    QList<CleanupCandidate> list;
    const auto kinds = allCases<CleanupCandidate::Kind>();
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1.settings-and-cached-state-%2").arg(vendor).arg(i);
        const QString path = home + QStringLiteral("/.cache/") + name;
        list << CleanupCandidate {path, kinds[i % kinds.size()], name, path, qint64(i + 1) * 3'100'000,
                                  i % 4 == 3 ? CleanupCandidate::SafetyLevel::protected_ : CleanupCandidate::SafetyLevel::review,
                                  QStringLiteral("Name matches ") + vendor, i % 2 == 0, i % 4 != 3, {}};
    }
    return list;
}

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

// A check whose second step failed, as Connection Repair shows it.
ConnectionCheckReport failedCheck()
{
    return {ConnectionCheckReport::StepState::passed, ConnectionCheckReport::StepState::failed,
            QStringLiteral("A secure connection to the test address timed out after 8 seconds.")};
}

// A model with something on every screen: applications (`running` among
// them), cleanup items and leftovers.
void populate(AppModel& model, const QString& home, const QList<AppInfo>& running = {})
{
    QList<AppInfo> apps;
    for (int i = 0; i < 9; ++i)
        apps << app(i, home);
    apps << running;
    model.setApps(apps);
    model.setHasCompletedInitialScan(true);
    model.setStartupApps(apps);
    model.setHasScannedStartupItems(true);

    QList<SafeCleanupItem> items;
    for (int i = 0; i < 40; ++i) {
        const auto category = allCases<SafeCleanupItem::Category>()[i % 3];
        const QString name = category == SafeCleanupItem::Category::installers ? QStringLiteral("Setup-%1.deb").arg(i)
                                                                                : QStringLiteral("com.example.tool%1").arg(i);
        const QString path = home + QStringLiteral("/Library/Caches/") + name;
        // The notes as the scan writes them, long enough to wrap.
        const QString note = category == SafeCleanupItem::Category::installers
                                 ? QStringLiteral("Downloaded installer/archive. Move to Trash if you do not need to reinstall "
                                                  "from this file.")
                                 : QStringLiteral("Review before moving it to Trash.");
        items.append({path, category, name, path, qint64(1000 + i) * 4096, note});
    }
    model.setSafeCleanupItems(items);
    model.setHasScannedSafeCleanup(true);

    QList<LeftoverGroup> groups;
    for (int i = 0; i < 6; ++i) {
        LeftoverGroup g;
        g.id = g.name = g.matchToken = QStringLiteral("com.gonevendor.tool%1").arg(i);
        const QString path = home + QStringLiteral("/Library/Caches/") + g.name;
        g.candidates = {CleanupCandidate {path, CleanupCandidate::Kind::cache, g.name, path, 2'400'000,
                                          CleanupCandidate::SafetyLevel::review, QStringLiteral("Name matches ") + g.name,
                                          false, true, {}}};
        // The first group, the one the review sheet shows, with many.
        if (i == 0)
            g.candidates << candidates(home, g.name, 9);
        groups << g;
    }
    model.setLeftovers(groups);
    model.setHasScannedLeftovers(true);

    // A repair queue of three diagnosed files, the second one selected.
    QList<FileRepairJob> jobs;
    for (const QString& name : {QStringLiteral("Quarterly report for the board, final revision.pdf"),
                                QStringLiteral("Holiday photos from the mountain trip in the second week of August, "
                                               "all cameras, final.zip"),
                                QStringLiteral("Interview recording, second camera angle.mp4")}) {
        const QString path = home + QStringLiteral("/Documents/") + name;
        FileRepairDiagnostic diagnostic;
        diagnostic.sourceURL = path;
        diagnostic.kind = name.endsWith(QLatin1String(".pdf"))   ? FileRepairKind::pdfDocument
                          : name.endsWith(QLatin1String(".zip")) ? FileRepairKind::zipArchive
                                                                 : FileRepairKind::videoContainer;
        diagnostic.sizeBytes = 4'200'000;
        diagnostic.findings = {RepairFinding(QStringLiteral("Cross-reference table damaged"),
                                             QStringLiteral("The table that lists where each object starts points past the "
                                                            "end of the file; the objects themselves are still readable."),
                                             RepairFindingLevel::warning),
                               RepairFinding(QStringLiteral("3 readable pages"), QStringLiteral("poppler readable pages"),
                                             RepairFindingLevel::ok)};
        diagnostic.canAttemptRepair = diagnostic.canExtractReadableContent = true;
        diagnostic.recommendedAction = QStringLiteral("Rebuild the cross-reference table into a new copy; the original "
                                                      "stays untouched.");
        diagnostic.toolNotes = {QStringLiteral("qpdf available"), QStringLiteral("ffmpeg available"),
                                QStringLiteral("zip/unzip: available")};
        diagnostic.previewItems = {RepairPreviewItem(QStringLiteral("Page 1"), QStringLiteral("Text and two images"),
                                                     QStringLiteral("doc.text"))};
        jobs << FileRepairJob(path, diagnostic, std::nullopt, RepairTaskPhase::ready, QStringLiteral("Ready"));
    }
    model.setRepairJobs(jobs);
    model.setSelectedRepairJobID(jobs[1].id);

    // Connection Repair after a check whose second step failed.
    model.setProxyConnectionCheck(failedCheck());
    // What runs now, as the first refresh finds it.
    model.refreshRunningApps();
}

// Both lanes of External Drive Recovery with results from the chosen source.
void fillRecoveryLanes(AppModel& model, const QString& folder)
{
    QList<RecoveryCandidate> readable;
    for (int i = 0; i < 12; ++i)
        readable << RecoveryCandidate {folder, QStringLiteral("DCIM/100_HOLIDAY_PHOTOS/IMG_2026_%1.JPG").arg(i, 4, 10, QLatin1Char('0')),
                                       RecoveryCandidateKind::photo, qint64(i + 1) * 2'300'000, QDateTime::currentDateTimeUtc()};
    model.setRecoveryCandidates(readable);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    model.setRecoveryReport(RecoveryScanReport {QStringLiteral("CARD"), now, now, 14, int(readable.size()), 0, false});
    model.setRecoveryScanState(RecoveryScanState::completed());
    QList<FATDeletedRecoveryEngine::Candidate> deleted;
    for (int i = 0; i < 9; ++i) {
        FATDeletedRecoveryEngine::Candidate c;
        c.id = QStringLiteral("deleted-%1").arg(i);
        c.name = QStringLiteral("_MG_2026_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        c.kind = RecoveryCandidateKind::photo;
        c.sizeBytes = qint64(i + 1) * 1'900'000;
        c.startCluster = quint32(100 + i * 40);
        c.clustersRequired = 30;
        c.confidence = i % 3 == 2 ? FATDeletedRecoveryEngine::Confidence::low : FATDeletedRecoveryEngine::Confidence::high;
        c.signature = QStringLiteral("JPEG");
        c.contentIsValidated = i % 3 != 2;
        c.directoryLocation = QStringLiteral("/DCIM/100_HOLIDAY_PHOTOS");
        c.isContiguousAndFree = true;
        c.sourceFormat = QStringLiteral("FAT32");
        deleted << c;
    }
    model.setDeletedRecoveryCandidates(deleted);
    model.setDeletedRecoveryReport(FATDeletedRecoveryEngine::Report {QStringLiteral("CARD"), now, now, 6, 40, int(deleted.size()), 0});
    model.setDeletedRecoveryScanState(RecoveryScanState::completed());
}

// The desktop's dark palette comes with the desktop's own font, as a platform
// theme sets it (DejaVu Sans 10 is wider than the default face).
class DesktopFont {
public:
    explicit DesktopFont(Theme theme) : m_previous(QApplication::font())
    {
        if (theme == Theme::platformDark)
            QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    }
    ~DesktopFont() { QApplication::setFont(m_previous); }

private:
    QFont m_previous;
};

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

// Scrolls every area `widget` is in so that it shows.
void scrollIntoView(QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(up))
            page->ensureWidgetVisible(widget, 0, 0);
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

class WindowLayout : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        platform::FileViewer::setRevealerForTesting([](const QString&) {});
    }
    void TearDown() override
    {
        shell::setSheetAreaForTesting(std::nullopt);
        platform::FileViewer::setRevealerForTesting({});
        ModelTest::TearDown();
    }
};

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

namespace {

// A sheet or confirmation as it opens over the window, and what owns it.
struct OpenSheet {
    QDialog* sheet = nullptr;
    QObject* owner = nullptr;
};

struct SheetCase {
    const char* name;
    std::function<OpenSheet(AppModel&, QWidget* window, const QString& home)> open;
    // Its action buttons, which stay in view while the body scrolls.
    QStringList inView = {};
};

OpenSheet alone(QDialog* sheet) { return {sheet, sheet}; }

RunningAppNetworkSnapshot networkSnapshot(const AppInfo& app)
{
    RunningAppNetworkSnapshot snapshot;
    snapshot.id = snapshot.bundlePath = app.path;
    snapshot.name = app.name;
    snapshot.bundleIdentifier = app.bundleIdentifier;
    snapshot.processCount = 3;
    snapshot.route = RunningAppNetworkSnapshot::Route::mixed(
        {QStringLiteral("127.0.0.1:7890")},
        {QStringLiteral("203.0.113.40:443"), QStringLiteral("[2001:db8::1]:443"), QStringLiteral("198.51.100.7:8443")});
    return snapshot;
}

// Every sheet and confirmation of the application, with content enough to fill it.
QList<SheetCase> sheetCases()
{
    return {
        {"cleanup-plan",
         [](AppModel& model, QWidget* window, const QString& home) {
             AppInfo app = model.apps().first();
             app.cleanupCandidates = candidates(home, app.bundleIdentifier, 27);
             return alone(new CleanupPlanSheet(&model, app, window));
         },
         {QStringLiteral("cancel"), QStringLiteral("confirm")}},
        {"safe-cleanup-review",
         [](AppModel& model, QWidget* window, const QString&) {
             return alone(new SafeCleanupReviewSheet(&model, model.safeCleanupItems(), window));
         }},
        {"leftover-review",
         [](AppModel& model, QWidget* window, const QString&) {
             return alone(new LeftoverCleanupSheet(&model, model.leftovers().first(), window));
         }},
        {"action-result",
         [](AppModel& model, QWidget* window, const QString& home) {
             const AppInfo& app = model.apps().first();
             ActionResultSheet::Values values;
             values.kind = ActionResultKind::warning;
             values.message = app.name + QStringLiteral(" was moved to the Trash. Some related files could not be removed and "
                                                        "were left in place; review them before trying again.");
             values.language = model.language();
             values.postUninstallCheck = PostUninstallCheck(app.name, QDateTime::currentDateTimeUtc(),
                                                            candidates(home, app.bundleIdentifier, 8));
             values.appRecovery = ActionResultSheet::TrashFollowUp {app.path, [] { return true; }, [](auto&&) {}};
             values.suggestedSidebarItem = SidebarItem::proxyReset;
             return alone(new ActionResultSheet(values, {}, window));
         }},
        {"startup-impact",
         [](AppModel& model, QWidget* window, const QString&) {
             const AppInfo& app = model.apps().first();
             return alone(new StartupItemImpactSheet(&model, {app, app.launchAgents.first()}, window));
         }},
        {"removal-guidance",
         [](AppModel& model, QWidget* window, const QString& home) {
             const AppInfo& app = model.apps().first();
             const RemovalGuidanceSnapshot snapshot(RemovalGuidanceSnapshot::AppStatus::present, true, app.launchAgents,
                                                    PostUninstallCheck(app.name, QDateTime::currentDateTimeUtc(),
                                                                       candidates(home, app.bundleIdentifier, 6)),
                                                    RemovalGuidanceVendor::none, false, false);
             auto* sheet = new RemovalGuidanceSheet(app, model.language(), {}, {}, window,
                                                    [snapshot](const AppInfo&) { return snapshot; });
             sheet->show();
             EXPECT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
             return alone(sheet);
         }},
        {"quit-confirmation",
         [](AppModel& model, QWidget* window, const QString&) {
             QList<ResourceAppRow> rows;
             for (const AppInfo& app : model.apps()) {
                 ResourceAppRow row;
                 row.id = app.path;
                 row.name = app.name;
                 row.bundleID = app.bundleIdentifier;
                 row.memory = std::uint64_t(app.memoryBytes);
                 rows << row;
             }
             return alone(new QuitConfirmationSheet(ResourceQuitRequest(rows), model.language(), window));
         }},
        {"app-network-detail",
         [](AppModel& model, QWidget* window, const QString&) {
             return alone(new AppNetworkDetailSheet(model, networkSnapshot(model.apps().first()), window));
         }},
        {"app-network-restart-confirmation",
         [](AppModel& model, QWidget* window, const QString&) {
             auto* sheet = new AppNetworkDetailSheet(model, networkSnapshot(model.apps().first()), window);
             sheet->requestRestart();
             return OpenSheet {sheet->findChild<QMessageBox*>(QStringLiteral("restartConfirmation")), sheet};
         }},
        {"self-uninstall-confirmation",
         [](AppModel& model, QWidget* window, const QString&) {
             auto* settings = new SettingsView({model.language(), false, {}, QStringLiteral("1.0")}, {}, window);
             settings->hide();
             settings->presentUninstallConfirmation();
             return OpenSheet {settings->confirmation(), settings};
         }},
    };
}

} // namespace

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
                if (const QScrollArea* body = shell::sheetScroll(open.sheet); body && body->verticalScrollBar()->isVisible())
                    EXPECT_EQ(open.sheet->height(), room.height());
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
            if (&screen == &screens.last())
                EXPECT_GT(cut, 0);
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
