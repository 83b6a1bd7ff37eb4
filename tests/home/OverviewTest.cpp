// The overview dashboard before and after the first inventory, its figures and
// panels, and "Choose an App".
#include "HomeFixtures.h"

#include "core/LeftoverGroup.h"
#include "home/AnalyzeStartCard.h"
#include "home/InitialScanCard.h"
#include "home/LeaderPanel.h"
#include "home/MetricCard.h"
#include "home/OverviewView.h"
#include "removalworkspace/AppRow.h"
#include "shell/ProgressStatusRow.h"
#include "support/FixtureApp.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using OverviewTest = HomeTest;

// The name alone sets id and path, so "Quill" becomes "/Applications/Quill.app" for both, and
// records used together need different names to stay apart. Nothing is created on disk. A memory
// of 0, the default, is what the tests use for an application without a memory figure.
AppInfo inventoryRecord(const QString& name, qint64 bytes, qint64 memory = 0)
{
    AppInfo app;
    app.id = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
    app.path = app.id;
    app.name = name;
    app.sizeBytes = bytes;
    app.memoryBytes = memory;
    return app;
}

// The names come in the order of the panel's rows, so comparing the list checks the ranking as
// well as the membership.
QStringList rowNames(const LeaderPanel* panel)
{
    QStringList names;
    for (const AppRow* row : panel->rows())
        names << row->nameText();
    return names;
}

// The texts line up index for index with rowNames() of the same panel, which lets a test drop the
// leader with mid(1) and check the rest.
QStringList rowMetrics(const LeaderPanel* panel)
{
    QStringList metrics;
    for (const AppRow* row : panel->rows())
        metrics << row->metric();
    return metrics;
}

// Waits for the coalesced redraw that follows a change of the model.
void settle()
{
    // The first pass delivers what the model change has queued, and the second picks up events
    // that were queued while the first one ran. Neither waits for a set time, so work on another
    // thread needs waitUntil() before this.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Each language gets its own model and its own view, and neither model is marked as having
// completed a scan. The cards, panels and progress row must be absent altogether, as an empty list
// or null pointers, not merely hidden.
TEST_F(OverviewTest, BeforeTheFirstInventoryOnlyTheNoteStandsWhereTheFiguresGo)
{
    struct Case {
        QString language;
        QString title;
        QString note;
        QString button;
    };
    const QList<Case> cases {
        {kEnglish, "Local analysis",
         "Scan installed apps locally first. Nothing moves to Trash until you review the cleanup plan.", "Choose an App"},
        {kChinese, "本地分析", "先在本机扫描已安装 App。移动到回收站前，你会看到完整清理计划。", "选择 App"},
    };
    for (const Case& c : cases) {
        auto model = makeModel(c.language);
        OverviewView view(*model);
        // This has to be an ASSERT because the next lines dereference the card. The same holds for
        // the null checks ahead of pointer use in the other tests.
        ASSERT_NE(view.initialScanCard(), nullptr);
        EXPECT_EQ(view.initialScanCard()->findChild<QLabel*>("initialScanTitle")->text(), c.title);
        EXPECT_EQ(view.initialScanCard()->findChild<QLabel*>("initialScanNote")->text(), c.note);
        EXPECT_TRUE(view.metricCards().isEmpty());
        EXPECT_EQ(view.diskPanel(), nullptr);
        EXPECT_EQ(view.memoryPanel(), nullptr);
        EXPECT_EQ(view.progressRow(), nullptr);
        EXPECT_EQ(view.startCard()->chooseButton()->text(), c.button);
        EXPECT_TRUE(view.startCard()->chooseButton()->isEnabled());
    }
}

// No view is built here: the four figures are computed from the model alone. Their order is fixed
// and the checks below index into it: 0 is the number of applications, 1 the disk leader, 2 the
// memory leader and 3 the leftovers.
TEST_F(OverviewTest, FiguresFollowTheInventoryAndTheLeftoversScan)
{
    auto model = makeModel();
    // The model is captured by reference and the figures are computed anew on each call, so the
    // same lambda shows the effect of every change made to the model below.
    const auto figures = [&model] { return OverviewView::figures(*model); };
    // Value and note are joined so that one comparison covers both: three applications with one of
    // them protected read "3 | 1 protected".
    const auto values = [&figures] {
        QStringList texts;
        for (const auto& figure : figures())
            texts << figure.value + QStringLiteral(" | ") + figure.note;
        return texts;
    };

    // An inventory that found nothing.
    EXPECT_EQ(values(), (QStringList {"0 | 0 protected", "- | No apps found", "- | No running apps", "- | Not scanned yet"}));

    // Applications, none of them with a memory figure: the memory card still
    // names the first of the ranking.
    AppInfo locked = inventoryRecord("Console", 9'000'000);
    locked.isProtected = true;
    // Studio is the largest of the three, ahead of 412 MB and 9 MB, so it supplies the disk
    // figure. Sizes are shown in decimal units: 2,400,000,000 bytes divided by 1,000,000,000 gives
    // 2.4 GB.
    AppInfo partial = inventoryRecord("Studio", 2'400'000'000);
    partial.diskSizeComplete = false;
    model->setApps({inventoryRecord("Quill", 412'000'000), locked, partial});
    const QStringList withApps = values();
    EXPECT_EQ(withApps[0], "3 | 1 protected");
    // An incomplete measurement shows as a lower bound.
    EXPECT_EQ(withApps[1], QStringLiteral("≥ 2.4 GB | Studio"));
    // All three memory figures are 0, so the ranking is a tie. The expected name is taken from the
    // model's own ranking, which keeps the test from depending on how ties are broken.
    EXPECT_EQ(withApps[2], "- | " + model->memoryLeaders().first().name);

    // The leftovers card before, after an empty and after a finding scan.
    model->setHasScannedLeftovers(true);
    // No groups have been set, so the flag alone turns "-" into "0". That keeps "not looked yet"
    // apart from "looked and found nothing".
    EXPECT_EQ(values()[3], "0 | No orphan remnants");
    // The note names the first group of the list as it was passed in, not the first by alphabet:
    // "com.other.gone" would sort ahead of "com.vendor.gone".
    LeftoverGroup first;
    first.id = first.name = QStringLiteral("com.vendor.gone");
    LeftoverGroup second;
    second.id = second.name = QStringLiteral("com.other.gone");
    model->setLeftovers({first, second});
    EXPECT_EQ(values()[3], "2 | com.vendor.gone");

    model->setLanguage(kChinese);
    // The two groups are still in the model, but with the flag cleared the card goes back to its
    // unscanned note. The flag decides before the list does.
    model->setHasScannedLeftovers(false);
    EXPECT_EQ(figures()[3].note, "尚未扫描");
    EXPECT_EQ(figures()[0].title, "已扫描应用");
}

// The row limit is checked from both sides, with more applications than fit and with fewer, down
// to none. The order is checked separately at the end on the full list.
TEST_F(OverviewTest, PanelsListTheFirstFiveOfEachRankingWithDividersBetweenRows)
{
    auto model = makeModel();
    model->setHasCompletedInitialScan(true);
    QList<AppInfo> apps;
    // Application i takes i times 10 MB, so App 7 with 70 MB leads on disk and App 1 with 10 MB
    // comes last. Only App 3 has a memory figure, which makes the memory order differ from the
    // disk order.
    for (int i = 1; i <= 7; ++i)
        apps << inventoryRecord(QStringLiteral("App %1").arg(i), qint64(i) * 10'000'000, i == 3 ? 50'000'000 : 0);
    model->setApps(apps);
    settle();

    struct Case {
        int count;
        int rows;
        int dividers;
    };
    // The rows are the smaller of the count and 5, and the dividers are one fewer than the rows
    // but not below 0. So 7 applications give 5 rows and 4 dividers, one gives no divider, and
    // none gives 0 of both.
    for (const Case c : {Case {7, 5, 4}, Case {3, 3, 2}, Case {1, 1, 0}, Case {0, 0, 0}}) {
        model->setApps(apps.mid(0, c.count));
        // The view is made after the list is set, so it reads the current list as it is built and
        // no settle() is needed before the checks.
        OverviewView view(*model);
        ASSERT_NE(view.diskPanel(), nullptr);
        EXPECT_EQ(view.diskPanel()->rows().size(), c.rows) << c.count;
        EXPECT_EQ(view.diskPanel()->dividerCount(), c.dividers) << c.count;
        EXPECT_EQ(view.memoryPanel()->rows().size(), c.rows) << c.count;
        EXPECT_EQ(view.diskPanel()->title(), "Disk Top Offenders");
        EXPECT_EQ(view.memoryPanel()->title(), "Memory Top Offenders");
        // The completed scan, not the number of applications, decides between note and dashboard.
        // Even the case with no applications has to show four cards and both panels.
        EXPECT_EQ(view.initialScanCard(), nullptr);
        EXPECT_EQ(view.metricCards().size(), 4);
    }
    // The last case left the model empty, so the full list has to go back in before the order can
    // be checked.
    model->setApps(apps);
    OverviewView view(*model);
    EXPECT_EQ(rowNames(view.diskPanel()), (QStringList {"App 7", "App 6", "App 5", "App 4", "App 3"}));
    // Without a running filter: the one with a figure first, then the rest with "-".
    EXPECT_EQ(rowNames(view.memoryPanel()).first(), "App 3");
    // mid(1) drops App 3, the one row with a figure. The panel has five rows, so exactly four "-"
    // must remain.
    EXPECT_EQ(rowMetrics(view.memoryPanel()).mid(1), QStringList(4, QStringLiteral("-")));
}

// A measured inventory of bundles with known payloads, one of them running.
TEST_F(OverviewTest, AfterTheFirstInventoryTheFiguresAndPanelsShowTheMeasuredLeaders)
{
    const QString folder = env().makeDir(QStringLiteral("home/Applications"));
    // Far apart (more than a copied program), so the measured order is the payload order.
    const QList<std::pair<QString, int>> payloads {{"Alpha", 1}, {"Bravo", 7}, {"Charlie", 13},
                                                   {"Delta", 19}, {"Echo", 25}, {"Foxtrot", 31}};
    QString deltaExecutable;
    // Every bundle gets a copied program plus a payload file, and the payload dominates the size.
    // Alpha has the smallest payload, so it is the sixth of six and must be missing from the five
    // rows of the disk panel.
    for (const auto& [name, megabytes] : payloads) {
        const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
        // Delta runs and holds enough memory to show a figure: perl keeps a large string.
        const QString executable = makeFixtureApp(bundle, name,
                                                  {{"CFBundleIdentifier", "com.example." + name.toLower()},
                                                   {"CFBundleName", name},
                                                   {"CFBundleExecutable", name}},
                                                  name == "Delta" ? QStringLiteral("/usr/bin/perl")
                                                                  : QStringLiteral("/bin/sleep"));
        if (name == "Delta")
            deltaExecutable = executable;
        QFile payload(bundle + QStringLiteral("/Contents/Resources/payload.bin"));
        // QFile creates a file but not its parent folders, so the folder has to exist before
        // open(). Constructing the QFile one line earlier touches nothing on disk.
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        ASSERT_TRUE(payload.open(QIODevice::WriteOnly));
        // Charlie, for example, gets 13 times 1,000,000 bytes. The file is closed, and its buffer
        // written out, when payload goes out of scope at the end of the round, so all sizes are on
        // disk before the scan starts.
        payload.write(QByteArray(megabytes * 1'000'000, 'x'));
    }
    OwnedProcesses processes;
    // Setting $| to 1 turns off perl's output buffering. Without it "held" would stay in the
    // buffer while perl sleeps, and the ten-second wait below would run out. The line is printed
    // only after the 67,108,864-byte string exists, so once it arrives the memory can be measured.
    processes.start(deltaExecutable, {"-e", "$| = 1; $held = 'x' x (64 * 1024 * 1024); print \"held\\n\"; sleep 60"});
    ASSERT_TRUE(processes.last().waitForReadyRead(10000));

    auto model = makeModel();
    // The view exists before the scan starts and is not rebuilt afterwards, so the cards and
    // panels checked below must have appeared in it in response to the model.
    OverviewView view(*model);
    OverviewView::chooseAnApp(*model);
    // Both conditions are needed: the first says that an inventory has been completed, the second
    // that no scan is still at work on the figures being read. Sixty seconds is only the upper
    // limit.
    ASSERT_TRUE(waitUntil([&] { return model->hasCompletedInitialScan() && !model->isScanning(); }, 60000));
    settle();

    ASSERT_EQ(view.metricCards().size(), 4);
    // The record is returned as a copy. An unknown name gives a default record, so a missing
    // application shows up as a failed comparison and not as a crash.
    const auto byName = [&model](const QString& name) {
        for (const AppInfo& app : model->apps())
            if (app.name == name)
                return app;
        return AppInfo {};
    };
    EXPECT_EQ(view.metricCards()[0]->value(), "6");
    // The copied program adds to the 31 MB payload, so the exact text isn't known beforehand and
    // is taken from the model's record. The unit check on the next line keeps an empty text from
    // passing.
    EXPECT_EQ(view.metricCards()[1]->value(), byName("Foxtrot").totalDiskText());
    EXPECT_TRUE(view.metricCards()[1]->value().endsWith(" MB"));
    EXPECT_EQ(view.metricCards()[1]->note(), "Foxtrot");
    EXPECT_EQ(view.metricCards()[2]->note(), "Delta");
    EXPECT_NE(view.metricCards()[2]->value(), "-");

    EXPECT_EQ(rowNames(view.diskPanel()), (QStringList {"Foxtrot", "Echo", "Delta", "Charlie", "Bravo"}));
    // The expected texts are collected in the order the rows show, so each metric is compared with
    // the record named in the same row.
    QStringList diskTexts;
    for (const QString& name : rowNames(view.diskPanel()))
        diskTexts << byName(name).totalDiskText();
    EXPECT_EQ(rowMetrics(view.diskPanel()), diskTexts);
    EXPECT_EQ(rowNames(view.memoryPanel()).first(), "Delta");
    EXPECT_EQ(view.memoryPanel()->rows().first()->statusText(), "Running");
    // Delta is the only one of the six that was started, so the four rows after it have no memory
    // to show.
    EXPECT_EQ(rowMetrics(view.memoryPanel()).mid(1), QStringList(4, QStringLiteral("-")));
}

TEST_F(OverviewTest, SmallRunningProgramsShowTheirMemoryAndOneOfThemLeads)
{
    // Five bundles, two of them running copies of sleep (a few hundred KB each).
    const QString folder = env().makeDir(QStringLiteral("home/Applications"));
    // Five applications fill the five rows exactly, so both running ones must be on the memory
    // panel wherever they rank.
    const QStringList names {"Aster", "Birch", "Cedar", "Dahlia", "Elm"};
    // These names have to stay in alphabetical order, because they are compared with a sorted list
    // below.
    const QStringList running {"Birch", "Dahlia"};
    OwnedProcesses processes;
    for (const QString& name : names) {
        const QString executable = makeFixtureApp(folder + QLatin1Char('/') + name + QStringLiteral(".app"), name,
                                                  {{"CFBundleIdentifier", "com.example." + name.toLower()},
                                                   {"CFBundleName", name},
                                                   {"CFBundleExecutable", name}});
        if (running.contains(name))
            processes.start(executable);
    }

    auto model = makeModel();
    OverviewView view(*model);
    OverviewView::chooseAnApp(*model);
    ASSERT_TRUE(waitUntil([&] { return model->hasCompletedInitialScan() && !model->isScanning(); }, 60000));
    // And once more as the periodic running-state refresh does it.
    for (int refresh = 0; refresh < 2; ++refresh) {
        // Round 0 checks the state the scan left behind, and round 1 the state after a refresh.
        // The trace adds the round number to a failure message.
        SCOPED_TRACE(refresh);
        if (refresh == 1)
            model->refreshRunningApps();
        settle();
        QStringList shownRunning;
        // The rows are fetched again in each round, since a refresh may replace them and pointers
        // from the round before could dangle.
        const QList<AppRow*> rows = view.memoryPanel()->rows();
        for (const AppRow* row : rows) {
            if (row->statusText() == "Running") {
                shownRunning << row->nameText();
                // A few hundred KB must still give a figure and must not be treated as no memory
                // at all.
                EXPECT_NE(row->metric(), "-") << row->nameText().toStdString();
            }
        }
        // Which of the two copies uses more memory can change from run to run. The names are
        // therefore sorted before comparing, and the leader below only has to be one of the two.
        shownRunning.sort();
        EXPECT_EQ(shownRunning, running);
        // first() must not be called on an empty list, so the test stops here if the panel has no
        // rows.
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_TRUE(running.contains(rows.first()->nameText())) << rows.first()->nameText().toStdString();
        EXPECT_TRUE(running.contains(view.metricCards()[2]->note())) << view.metricCards()[2]->note().toStdString();
        EXPECT_NE(view.metricCards()[2]->value(), "-");
    }
}

TEST_F(OverviewTest, ChooseAnAppScansFirstAndLandsOnTheApplicationsEvenWhenTheOverviewWasLeft)
{
    env().makeDir(QStringLiteral("home/Applications"));
    auto model = makeModel();
    model->setSelectedSidebarItem(SidebarItem::overview);
    // The view is allocated by hand so that it can be deleted in the middle of the scan, as
    // happens when the user leaves the screen.
    auto* view = new OverviewView(*model);
    view->startCard()->chooseButton()->click();
    // This is checked before any event is processed, so the click itself must start the scan and
    // set the flag.
    ASSERT_TRUE(model->isScanning());
    settle();
    // While it scans: the button is disabled and the progress shows the scan.
    ASSERT_NE(view->progressRow(), nullptr);
    EXPECT_EQ(view->progressRow()->text(), "Scanning installed apps");
    EXPECT_FALSE(view->startCard()->chooseButton()->isEnabled());

    // The user leaves; the router drops the screen.
    model->setSelectedSidebarItem(SidebarItem::history);
    // From here on only the model is left to finish the job. The switch to the applications must
    // not depend on the deleted view, and it replaces the history selection made just before.
    delete view;
    ASSERT_TRUE(waitUntil([&] { return model->selectedSidebarItem() == SidebarItem::apps; }));
    EXPECT_TRUE(model->hasCompletedInitialScan());
}

TEST_F(OverviewTest, ChooseAnAppAfterTheInventorySwitchesAtOnceWithoutAScan)
{
    auto model = makeModel();
    // Setting the flag is enough to stand for an earlier inventory: no scan has run and the list
    // of applications is empty.
    model->setHasCompletedInitialScan(true);
    model->setSelectedSidebarItem(SidebarItem::overview);
    OverviewView view(*model);
    view.startCard()->chooseButton()->click();
    // There is no wait before this check, so the selection must change within the click.
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::apps);
    EXPECT_FALSE(model->isScanning());

    view.startCard()->runningAppsButton()->click();
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::stubborn);
}

TEST_F(OverviewTest, AppRowShowsStatusInstallersAndDimsAProtectedApplication)
{
    auto model = makeModel();
    struct Case {
        bool isProtected;
        bool running;
        qint64 installers;
        QString status;
        QString installerText;
        qreal opacity;
    };
    // The last case sets both flags, and "Locked" must win over "Running". Only that protected row
    // is dimmed. A count of 0 gives an empty installer text and not a zero.
    const QList<Case> cases {
        {false, true, 0, "Running", "", 1.0},
        {false, false, 1, "Ready", "1 installer", 1.0},
        {true, true, 7, "Locked", "7 installer", 0.58},
    };
    for (const Case& c : cases) {
        AppInfo app = inventoryRecord("Quill", 1000);
        app.isProtected = c.isProtected;
        app.isRunning = c.running;
        app.installerCount = c.installers;
        AppRow row(*model, app, "1 KB");
        EXPECT_EQ(row.statusText(), c.status);
        EXPECT_EQ(row.installerText(), c.installerText);
        EXPECT_DOUBLE_EQ(row.rowOpacity(), c.opacity);
        EXPECT_FALSE(row.showsIcon());
    }
    AppInfo app = inventoryRecord("Quill", 1000);
    app.isRunning = true;
    AppRow row(*model, app, "1 KB");
    // The row already exists when the language changes, and its status is read at once, so it must
    // answer in the model's current language without being rebuilt.
    model->setLanguage(kChinese);
    EXPECT_EQ(row.statusText(), "运行中");
}

// The running-state refresh republishes the inventory every few seconds: the
// overview updates its figures in place, so the buttons, the panels that did
// not change and the keyboard focus all stay where they were.
TEST_F(OverviewTest, ModelChangesUpdateInPlaceKeepingButtonsAndFocus)
{
    auto model = makeModel();
    // Bravo leads on disk with 9 MB against 3 MB, while Alpha leads on memory. A change to Alpha's
    // memory alone therefore leaves everything the disk panel shows as it was.
    model->setApps({inventoryRecord("Alpha", 3'000'000, 100'000'000), inventoryRecord("Bravo", 9'000'000)});
    model->setHasCompletedInitialScan(true);
    OverviewView view(*model);
    view.resize(1100, 800);
    view.show();
    settle();
    ASSERT_EQ(view.metricCards().size(), 4);
    // A QPointer turns null when its widget is destroyed. A plain pointer would dangle, and could
    // even equal a new widget created at the same address, so the comparisons below would prove
    // nothing.
    const QPointer<QPushButton> choose = view.startCard()->chooseButton();
    const QPointer<LeaderPanel> disk = view.diskPanel();
    const QPointer<MetricCard> memoryCard = view.metricCards()[2];
    // A widget reports keyboard focus only while its window is active, so the window is shown and
    // activated before the focus is set.
    view.activateWindow();
    choose->setFocus(Qt::TabFocusReason);

    // Only memory changed: the disk panel stays, the figures follow.
    model->setApps({inventoryRecord("Alpha", 3'000'000, 200'000'000), inventoryRecord("Bravo", 9'000'000)});
    settle();
    ASSERT_TRUE(choose) << "the button survives the refresh";
    EXPECT_EQ(view.startCard()->chooseButton(), choose.data());
    EXPECT_TRUE(choose->hasFocus());
    EXPECT_EQ(view.diskPanel(), disk.data());
    ASSERT_TRUE(memoryCard);
    // The card pointer was taken before the update, so a matching text shows that the same card
    // now holds the new 200 MB figure.
    EXPECT_EQ(memoryCard->value(), model->memoryLeaders().first().memoryText());
    EXPECT_EQ(rowNames(view.memoryPanel()).first(), "Alpha");

    // A click that lands right after a republish still counts.
    int pressed = 0;
    QObject::connect(view.startCard(), &AnalyzeStartCard::chooseAnAppPressed, [&] { ++pressed; });
    // The same list is published again and settle() is left out on purpose, so the redraw is still
    // pending when the click arrives. The count must then be exactly 1: neither lost nor doubled.
    model->setApps(model->apps());
    choose->click();
    settle();
    EXPECT_EQ(pressed, 1);
}

// The keyboard's ring on an accent-filled button must stand out from the fill,
// not be drawn in a blue that vanishes on the blue button.
TEST_F(OverviewTest, TheKeyboardRingStandsOutOnTheProminentButton)
{
    // The button is captured without and with keyboard focus. The pixels that differ are taken as
    // the ring, and the strongest contrast among them is compared with the fill.
    auto model = makeModel();
    model->setHasCompletedInitialScan(true);
    OverviewView view(*model);
    view.resize(1100, 800);
    view.show();
    view.activateWindow();
    settle();
    QPushButton* choose = view.startCard()->chooseButton();
    // The window may have given the button its focus on activation; the ring
    // comes when the keyboard moves it there.
    choose->clearFocus();
    settle();
    const QImage unfocused = choose->grab().toImage();
    // The reason tells the button that the focus came from the keyboard. With another reason the
    // ring might not be drawn.
    choose->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(choose->hasFocus());
    const QImage focused = choose->grab().toImage();
    test::saveScreenshot(&view, QStringLiteral("home-overview-choose-keyboard-focus"));
    // The loop below reads the same coordinates in both images, so their sizes have to match.
    ASSERT_EQ(focused.size(), unfocused.size());

    // This is the relative luminance used for contrast ratios: each sRGB channel is made linear,
    // then weighted. The weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The fill is taken from the unfocused image, so the ring can't be sampled by mistake, and
    // near the top edge, away from the middle where the label would be hit.
    const QColor fill = unfocused.pixelColor(unfocused.width() / 2, 3);
    // 1 is the contrast of two equal colours. If no pixel changed at all, the value stays at 1 and
    // the test fails.
    double best = 1;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            // Skipping unchanged pixels leaves out the label, whose contrast with the fill would
            // otherwise pass for that of the ring.
            if (focused.pixel(x, y) == unfocused.pixel(x, y))
                continue;
            const double a = luminance(focused.pixelColor(x, y)), b = luminance(fill);
            // The lighter value goes on top, so the ratio is never below 1. On a fill of luminance
            // 0.2, white gives 1.05 / 0.25 = 4.2 and passes, while a tone of 0.3 gives 0.35 / 0.25
            // = 1.4 and doesn't.
            best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
    }
    // 3 to 1 is the usual accessibility minimum for parts of a control that aren't text. One pixel
    // that reaches it is enough here, since soft edges blend into the fill.
    EXPECT_GE(best, 3.0) << "the ring's best contrast against the button's fill";
}

} // namespace
