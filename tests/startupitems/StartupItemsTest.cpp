// The startup items screen on a fixture home: the inspection (which takes the
// inventory first), the rows and their enabling rule, disabling a user item to
// the Trash through the confirmation, the locked system item, the impact sheet
// and the Login Items link.
#include "../cleanupscreens/CleanupFixtures.h"

#include "core/AppLanguage.h"
#include "platform/AlertPanel.h"
#include "platform/LoginItemsSettings.h"
#include "shell/SheetFit.h"
#include "startupitems/StartupItemImpactSheet.h"
#include "startupitems/StartupItemRow.h"
#include "startupitems/StartupItemsView.h"
#include "startupitems/StartupMetricCard.h"
#include "support/FixtureApp.h"
#include "support/ShownText.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Exercises the startup items view, its rows and the impact sheet, partly on definition files
// written into a fixture home and system root, partly on a model or plain structs filled by hand.
// Tests that inspect files write them first, because showing the view starts the inspection. They
// then wait for the model's flags and let pending events run before reading widgets. Two
// overrides, the login items opener and the sheet area, are set through static functions, so they
// outlive a test body and are cleared in TearDown.
class StartupItemsTest : public CleanupScreenTest {
protected:
    // The opener set by a test captures that test's local variables by reference, so it must not
    // stay installed once the body has returned.
    void TearDown() override
    {
        platform::LoginItemsSettings::setOpenerForTesting({});
        shell::setSheetAreaForTesting(std::nullopt);
        CleanupScreenTest::TearDown();
    }
    // Builds a minimal definition that runs at load. The values go in without XML escaping, so
    // callers pass text free of markup characters. Both are filled by one arg call, which keeps a
    // percent sequence in the label from being taken for the second placeholder.
    QString plist(const QString& label, const QString& program)
    {
        return QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>%1</string>"
                              "<key>Program</key><string>%2</string><key>RunAtLoad</key><true/></dict></plist>")
            .arg(label, program);
    }
    // Paths of the two written definitions, kept so that a test can check on disk which one moved
    // and which one stayed.
    struct Fixture {
        QString userAgent;
        QString daemon;
    };
    // Installs one application and two definitions that start the same program inside its bundle,
    // one for the user and one for the system. An inspection should therefore give two rows. Call
    // it before showing a view.
    Fixture layOut()
    {
        const QString bundle = installApp(env(), QStringLiteral("Alder"), QStringLiteral("com.example.alder"));
        const QString program = bundle + QStringLiteral("/Contents/MacOS/Alder");
        Fixture f;
        // The user's definition as an editor may leave it, after a blank line.
        f.userAgent = env().writeFile(env().home() + QStringLiteral("/Library/LaunchAgents/com.example.alder.sync.plist"),
                                      "\n" + plist(QStringLiteral("com.example.alder.sync"), program).toUtf8());
        f.daemon = env().writeFile(env().systemRoot() + QStringLiteral("/Library/LaunchDaemons/com.example.alder.helper.plist"),
                                   plist(QStringLiteral("com.example.alder.helper"), program).toUtf8());
        return f;
    }
    // Returns the first row with the given flag, or null when there is none. The fixture holds one
    // item of each kind, so the flag is enough to tell them apart. Callers fetch the row again
    // after a scan instead of holding on to the pointer.
    StartupItemRow* row(StartupItemsView& view, bool requiresAdmin)
    {
        for (StartupItemRow* r : view.rows())
            if (r->agent().requiresAdmin == requiresAdmin)
                return r;
        return nullptr;
    }
};

TEST_F(StartupItemsTest, InspectionListsItemsAndDisablingMovesTheUserDefinitionToTheTrash)
{
    // The whole flow runs once per language with its own files, model and view, which is why the
    // folders are emptied at the end of each pass.
    for (const QString& language : {english, chinese}) {
        SCOPED_TRACE(language.toStdString());
        const Fixture f = layOut();
        auto model = makeModel(language);
        StartupItemsView view(model.get());
        view.resize(1100, 900);
        view.show();
        // The first showing starts the inspection, which takes the inventory first.
        EXPECT_TRUE(model->isScanningStartup());
        // The model's flag is up as soon as the view is shown, but the widgets are read only after
        // pending events have been handled.
        QTest::qWait(0);
        EXPECT_EQ(view.listState(), QStringLiteral("placeholder"));
        EXPECT_FALSE(view.rescanButton()->isEnabled());
        // The ellipsis stands for a count not known yet, as opposed to a real zero.
        EXPECT_EQ(view.metricCards()[0]->value(), QStringLiteral("…"));
        // Waits for a recorded result and for the end of the run, so the rows are not read halfway
        // through.
        ASSERT_TRUE(waitUntil([&] { return model->hasScannedStartupItems() && !model->isScanningStartup(); }));
        QTest::qWait(0);
        EXPECT_TRUE(model->hasCompletedInitialScan());
        ASSERT_EQ(view.listState(), QStringLiteral("list"));
        ASSERT_EQ(view.rows().size(), 2);
        // One user and one system definition make 2 items in all, and 1 on each of the other two
        // cards.
        EXPECT_EQ(view.metricCards()[0]->value(), QStringLiteral("2"));
        EXPECT_EQ(view.metricCards()[1]->value(), QStringLiteral("1"));
        EXPECT_EQ(view.metricCards()[2]->value(), QStringLiteral("1"));

        // The system item is locked with its reason; the user item can be disabled
        // once its definition is among the application's plan items.
        StartupItemRow* system = row(view, true);
        ASSERT_NE(system, nullptr);
        // A system item's row has no disable button at all, not a greyed one, so null is the
        // expected answer here.
        EXPECT_EQ(system->disableButton(), nullptr);
        ASSERT_NE(system->readOnlyMark(), nullptr);
        EXPECT_FALSE(system->readOnlyMark()->accessibleName().isEmpty());
        // The mark carries its lock.
        ASSERT_NE(system->readOnlyLock(), nullptr);
        EXPECT_FALSE(system->readOnlyLock()->pixmap().isNull());
        AppInfo app = model->startupApps().first();
        LaunchAgentInfo agent;
        // The agent is picked by its flag, so the test does not depend on the order in which the
        // inspection lists the two definitions.
        for (const LaunchAgentInfo& a : app.launchAgents)
            if (!a.requiresAdmin)
                agent = a;
        if (!StartupItemSelection::definitionCandidate(app, agent)) {
            // The inventory's plan lists the definition after a permission-sensitive scan.
            ASSERT_TRUE(finishes(model->scan(true, true)));
            QTest::qWait(0);
            // The earlier copy predates the second scan and would still lack the candidate, so it
            // is taken again from the model. The agent found above is kept.
            app = model->startupApps().first();
        }
        ASSERT_TRUE(StartupItemSelection::definitionCandidate(app, agent).has_value());
        // Looked up only now, since the scan above may have changed the rows.
        StartupItemRow* user = row(view, false);
        ASSERT_NE(user, nullptr);
        ASSERT_NE(user->disableButton(), nullptr);
        EXPECT_TRUE(user->disableButton()->isEnabled());

        // Cancel in the confirmation: nothing moves and nothing stays pending.
        {
            // The override answers in place of the panel, and firstButtonReturn + 1 stands for the
            // second button. The block ends its scope before the confirming override is installed.
            platform::AlertPanel::ScopedOverride cancel([](const platform::AlertPanel::Alert&) {
                return platform::AlertPanel::firstButtonReturn + 1;
            });
            user->disableButton()->click();
        }
        EXPECT_FALSE(view.pendingDisable().has_value());
        EXPECT_TRUE(QFile::exists(f.userAgent));

        QString alertTitle;
        {
            // The title is only stored here and compared after the click, while the text is
            // checked at once for the item's label, so the user sees which item is meant.
            platform::AlertPanel::ScopedOverride confirm([&](const platform::AlertPanel::Alert& alert) {
                alertTitle = alert.messageText;
                EXPECT_TRUE(alert.informativeText.contains(agent.label));
                return platform::AlertPanel::firstButtonReturn;
            });
            row(view, false)->disableButton()->click();
        }
        EXPECT_EQ(alertTitle, pickText(language, QStringLiteral("Disable this startup item?"), QStringLiteral("停用这个启动项？")));
        // The move runs on after the click returns. The result is ready once the alert is raised
        // and the cleanup flag is down, and only then are the files checked.
        ASSERT_TRUE(waitUntil([&] { return model->showActionAlert() && !model->cleanupInProgress(); }));
        EXPECT_FALSE(QFile::exists(f.userAgent));
        // A missing file alone could also mean it was deleted for good, so its arrival in the
        // Trash is checked separately.
        EXPECT_TRUE(trashedWithInfo(f.userAgent));
        EXPECT_TRUE(QFile::exists(f.daemon)) << "the system item is never touched";
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::success) << model->actionMessage()->toStdString();

        // Empties both roots so that the next language starts without the daemon and other files
        // of this pass. removeRecursively also removes the folder itself, hence the mkpath calls.
        QDir(env().home()).removeRecursively();
        QDir().mkpath(env().home());
        QDir(env().systemRoot()).removeRecursively();
        QDir().mkpath(env().systemRoot());
    }
}

// Starts from an application and a model that pass, then changes one condition per case, so a
// failure points to a single rule. The rule and the button built from it are both checked.
TEST_F(StartupItemsTest, DisableIsEnabledOnlyWhenAllFiveTestsPass)
{
    auto model = makeModel();
    AppInfo app;
    app.id = app.path = env().home() + QStringLiteral("/Applications/Alder.app");
    app.name = QStringLiteral("Alder");
    LaunchAgentInfo agent;
    agent.id = agent.label = QStringLiteral("com.example.alder.sync");
    agent.path = env().home() + QStringLiteral("/Library/LaunchAgents/com.example.alder.sync.plist");
    // Path and kind are what tie a candidate to the agent. The third field is "sync" here, unlike
    // the agent's full label, and the first case still expects the item to be enabled.
    CleanupCandidate definition {agent.path, CleanupCandidate::Kind::launchAgent, QStringLiteral("sync"), agent.path, 1,
                                 CleanupCandidate::SafetyLevel::safe, QString(), true, true, {}};
    // Differs from the good candidate in kind alone, which shows that a matching path is not
    // enough.
    CleanupCandidate otherKind = definition;
    otherKind.kind = CleanupCandidate::Kind::privilegedHelper;
    app.cleanupCandidates = {definition};

    // The change receives the case's own copy of the application but the model shared by the whole
    // test.
    struct Case {
        const char* what;
        std::function<void(AppInfo&, AppModel&)> change;
        bool enabled;
    };
    // The last case upper-cases the candidate's path and expects a refusal: paths are compared
    // exactly, so a definition that differs only in letter case does not count.
    const Case cases[] = {
        {"all tests pass", [](AppInfo&, AppModel&) {}, true},
        {"protected application", [](AppInfo& a, AppModel&) { a.isProtected = true; }, false},
        {"removal run in progress", [](AppInfo&, AppModel& m) { m.setCleanupInProgress(true); }, false},
        {"inventory scan running", [](AppInfo&, AppModel& m) { m.setIsScanning(true); }, false},
        {"no definition candidate", [](AppInfo& a, AppModel&) { a.cleanupCandidates.clear(); }, false},
        {"same path, another kind", [&](AppInfo& a, AppModel&) { a.cleanupCandidates = {otherKind}; }, false},
        {"path differs in case", [&](AppInfo& a, AppModel&) { a.cleanupCandidates.first().path = agent.path.toUpper(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppInfo changed = app;
        // The model is shared, so flags from the previous case are lowered first. Without this,
        // the cleanup flag set by "removal run in progress" would also block the cases after it
        // and hide their own reason.
        model->setCleanupInProgress(false);
        model->setIsScanning(false);
        c.change(changed, *model);
        EXPECT_EQ(StartupItemRow::canDisable(*model, changed, agent), c.enabled);
        // Built after the change so that the button reflects the changed state. The two callbacks
        // are empty because nothing is clicked.
        StartupItemRow row(model.get(), changed, agent, [] {}, [] {});
        EXPECT_EQ(row.disableButton()->isEnabled(), c.enabled);
    }
}

TEST_F(StartupItemsTest, SortingCountsLayoutAndElapsedLine)
{
    auto model = makeModel();
    // Gives an application the stated number of agents, the first few of them system ones: for
    // alpha with 3 and 1, agent 0 requires admin rights and agents 1 and 2 do not.
    auto appWith = [](const QString& name, int items, int system) {
        AppInfo app;
        app.id = app.path = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        app.name = name;
        for (int i = 0; i < items; ++i) {
            LaunchAgentInfo agent;
            agent.id = agent.label = name + QString::number(i);
            agent.requiresAdmin = i < system;
            app.launchAgents.append(agent);
        }
        return app;
    };
    model->setStartupApps({appWith(QStringLiteral("Beta"), 3, 0), appWith(QStringLiteral("alpha"), 3, 1),
                           appWith(QStringLiteral("Zed"), 4, 4), appWith(QStringLiteral("Empty"), 0, 0)});
    model->setHasScannedStartupItems(true);
    StartupItemsView view(model.get());
    QStringList order;
    for (const AppInfo& app : view.appsWithStartupItems())
        order << app.name;
    // Zed leads with 4 items. The other two tie at 3, and alpha comes before Beta, which a plain
    // case-sensitive comparison of names would reverse. The application without items is left out.
    EXPECT_EQ(order, (QStringList {QStringLiteral("Zed"), QStringLiteral("alpha"), QStringLiteral("Beta")}));
    // 3 + 3 + 4 + 0 gives 10 items. System items number 0 + 1 + 4 = 5, which leaves 5 the user can
    // manage.
    EXPECT_EQ(view.startupItemCount(), 10);
    EXPECT_EQ(view.userManageableCount(), 5);

    // A filter for an application the inventory lacks: an empty name and zero counts.
    model->setStartupAppFilter(QStringLiteral("/Applications/Missing.app"));
    QTest::qWait(0);
    EXPECT_EQ(view.startupItemCount(), 0);
    // "empty" is a finished inspection with nothing to show. It is distinct from "placeholder"
    // during a run and "emptyArea" after a cancelled first one.
    EXPECT_EQ(view.listState(), QStringLiteral("empty"));
    EXPECT_EQ(view.metricCards()[2]->value(), QStringLiteral("0"));
    view.showAllButton()->click();
    // Showing all applications removes the filter altogether; it is not replaced by an empty path.
    EXPECT_FALSE(model->startupAppFilter().has_value());

    // The list takes the height the other parts leave, never less than its
    // minimum, and the footnote sits below it inside the window.
    struct Height {
        // A window height to ask for, and whether the status note takes up room as well.
        int h;
        bool status;
    };
    view.show();
    for (const Height& c : {Height {760, false}, Height {760, true}, Height {900, false}, Height {1000, false}, Height {1000, true},
                            Height {400, false}, Height {400, true}}) {
        SCOPED_TRACE(testing::Message() << c.h << (c.status ? " with the status note" : ""));
        model->setStartupScanCancelled(c.status);
        view.resize(1100, c.h);
        // The comparison reads both ways: with the note expected the text must be non-empty,
        // without it the text must be empty. The height may end up above the one asked for, since
        // a small request such as 400 can be less than the contents need.
        ASSERT_TRUE(waitUntil([&] { return view.statusText().isEmpty() != c.status && view.height() >= c.h; }));
        // Forces a pending layout to be carried out now, so the geometries read next belong to the
        // current size and note.
        view.layout()->activate();
        const QRect list = view.listArea()->geometry();
        const QRect footnote = view.footnote()->geometry();
        EXPECT_GE(list.height(), StartupItemsView::minimumListHeight);
        EXPECT_LT(list.bottom(), footnote.top());
        EXPECT_LE(footnote.bottom(), view.height());
        // Checked only when the window got the height it was asked for. QRect::bottom() is top +
        // height - 1, so a gap of 28 measures as 29 here and stays within the bound of 30.
        if (view.height() == c.h) // nothing but the list and the margin below the footnote
            EXPECT_LE(view.height() - footnote.bottom(), 28 + 2);
    }
    model->setStartupScanCancelled(false);

    // A fixed UTC instant keeps the elapsed texts independent of the clock and the time zone.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    struct Tick {
        qint64 ms;
        QString english;
        QString chinese;
    };
    const Tick ticks[] = {
        {1900, QStringLiteral("1s elapsed · Read-only check. Nothing will be disabled."),
         QStringLiteral("已用时 1 秒 · 只读取配置，不会停用任何项目。")},
        {-5000, QStringLiteral("0s elapsed · Read-only check. Nothing will be disabled."),
         QStringLiteral("已用时 0 秒 · 只读取配置，不会停用任何项目。")},
    };
    // Elapsed time is cut to whole seconds, so 1900 ms reads 1 and not 2. An end before the start,
    // here by 5000 ms, reads 0 and not a negative number. A language without its own text, such as
    // Español, gets the English one.
    for (const Tick& t : ticks) {
        EXPECT_EQ(StartupItemsView::elapsedText(start, start.addMSecs(t.ms), english), t.english);
        EXPECT_EQ(StartupItemsView::elapsedText(start, start.addMSecs(t.ms), QStringLiteral("Español")), t.english);
        EXPECT_EQ(StartupItemsView::elapsedText(start, start.addMSecs(t.ms), chinese), t.chinese);
    }
}

TEST_F(StartupItemsTest, FailedInspectionAfterASuccessKeepsTheEarlierList)
{
    layOut();
    auto model = makeModel();
    StartupItemsView view(model.get());
    view.resize(1100, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return model->hasScannedStartupItems() && !model->isScanningStartup(); }));
    QTest::qWait(0);
    ASSERT_EQ(view.rows().size(), 2);
    // Kept to prove after the failed run that the sections are the same ones and not merely as
    // many.
    const QStringList titles = view.sectionTitles();

    // The user's agents folder can no longer be listed: a file stands in its place.
    const QString agents = env().home() + QStringLiteral("/Library/LaunchAgents");
    // The folder has to go first, since a file cannot be written at a path a folder occupies. An
    // empty folder would not do: it can be listed and would count as a valid result with no user
    // items.
    ASSERT_TRUE(QDir(agents).removeRecursively());
    env().writeFile(agents, "not a folder");
    view.rescanButton()->click();
    // The first run already recorded a result, so only the end of this run is left to wait for.
    ASSERT_TRUE(waitUntil([&] { return !model->isScanningStartup(); }));
    QTest::qWait(0);
    // Failure and cancellation are separate flags. Both keep the Retry button available, but the
    // status text differs.
    EXPECT_TRUE(model->startupScanFailed());
    EXPECT_FALSE(model->startupScanCancelled());
    EXPECT_EQ(view.listState(), QStringLiteral("list"));
    EXPECT_EQ(view.rows().size(), 2);
    EXPECT_EQ(view.sectionTitles(), titles);
    EXPECT_EQ(view.metricCards()[0]->value(), QStringLiteral("2"));
    EXPECT_EQ(view.metricCards()[1]->value(), QStringLiteral("1"));
    EXPECT_EQ(view.statusText(), QStringLiteral("Check could not finish. Retry to try again. Previous results are unchanged."));
    EXPECT_EQ(view.rescanButton()->text(), QStringLiteral("Retry"));
    EXPECT_TRUE(view.rescanButton()->isEnabled());

    // Retry once the folder is back: the new result replaces the old one.
    ASSERT_TRUE(QFile::remove(agents));
    ASSERT_TRUE(QDir().mkpath(agents));
    view.rescanButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model->isScanningStartup(); }));
    QTest::qWait(0);
    EXPECT_FALSE(model->startupScanFailed());
    EXPECT_TRUE(view.statusText().isEmpty());
    // The folder was remade empty, so the user's definition is gone and only the system one is
    // left. Getting 1 row instead of 2 shows that the earlier list was replaced and not merged.
    ASSERT_EQ(view.rows().size(), 1);
    EXPECT_TRUE(view.rows().first()->agent().requiresAdmin);
}

TEST_F(StartupItemsTest, CancelledFirstInspectionOffersRetryAndStartsNothingOnReturn)
{
    auto model = makeModel();
    {
        // The inner block destroys this view before the next one is made, as when the user leaves
        // the screen and returns. The model lives on and carries the cancelled state across.
        StartupItemsView view(model.get());
        view.show();
        ASSERT_TRUE(model->isScanningStartup());
        // Clicked straight after showing, while the first inspection is still going, so there is
        // no earlier result to fall back on.
        view.cancelButton()->click();
        QTest::qWait(0);
        EXPECT_TRUE(model->startupScanCancelled());
        EXPECT_EQ(view.rescanButton()->text(), QStringLiteral("Retry"));
        EXPECT_TRUE(view.rescanButton()->isEnabled());
        EXPECT_EQ(view.listState(), QStringLiteral("emptyArea"));
        // A cancelled first run leaves the count unknown, so the card keeps its ellipsis and does
        // not claim zero.
        EXPECT_EQ(view.metricCards()[0]->value(), QStringLiteral("…"));
        EXPECT_TRUE(view.statusText().startsWith(QStringLiteral("Check cancelled.")));
    }
    StartupItemsView again(model.get());
    again.show();
    EXPECT_FALSE(model->isScanningStartup()) << "a cancelled inspection is not restarted by showing the screen";
    // The inventory scan has its own flag and may still be going after the inspection was
    // cancelled, so the test lets it end before the model is destroyed.
    ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
}

TEST_F(StartupItemsTest, LoginItemsLinkOpensTheAutostartFolderOrWarns)
{
    auto model = makeModel();
    StartupItemsView view(model.get());
    QStringList opened;
    // Records each folder it is given and reports success, so no real file manager opens and one
    // attempt is enough.
    platform::LoginItemsSettings::setOpenerForTesting([&](const QString& folder) {
        opened << folder;
        return true;
    });
    view.settingsButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), env().configHome() + QStringLiteral("/autostart"));
    EXPECT_TRUE(QDir(opened.first()).exists()) << "a missing folder is created";
    EXPECT_FALSE(model->showActionAlert());

    // Neither link opens: one warning with the failure message.
    platform::LoginItemsSettings::setOpenerForTesting([&](const QString& folder) {
        opened << folder;
        return false;
    });
    view.settingsButton()->click();
    // The list still holds the successful attempt from before, so two failed attempts bring it
    // from 1 to 3.
    EXPECT_EQ(opened.size(), 3) << "both links are tried";
    EXPECT_TRUE(model->showActionAlert());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("Could not open the desktop's startup settings. Manage startup programs in your desktop's "
                             "startup applications settings, or in the folder ~/.config/autostart."));
    EXPECT_FALSE(platform::LoginItemsSettings::open(QStringLiteral("https://example.com")));

    // The button names what it opens.
    EXPECT_EQ(view.settingsButton()->text(), QStringLiteral("Open Autostart Folder"));
    // Changes the language while the view exists. The button's text may follow only after events
    // are handled, so it is polled.
    model->setLanguage(QStringLiteral("简体中文"));
    EXPECT_TRUE(waitUntil([&] { return view.settingsButton()->text() == QStringLiteral("打开自启动文件夹"); }))
        << view.settingsButton()->text().toStdString();
}

TEST_F(StartupItemsTest, ImpactSheetFollowsTheScopeAndCloses)
{
    auto model = makeModel();
    AppInfo app;
    app.name = QStringLiteral("Alder");
    // For an item's scope: the expected scope line, and which of the two notes, uninstaller advice
    // or restoring, the sheet should hold.
    struct Case {
        bool admin;
        QString scope;
        bool advice;
        bool restore;
    };
    for (const Case& c : {Case {true, QStringLiteral("System-level · Read only"), true, false},
                          Case {false, QStringLiteral("Current user · Can be disabled"), false, true}}) {
        // Everything but the admin flag is the same in both cases, so the differences in the sheet
        // come from the scope alone.
        LaunchAgentInfo agent;
        agent.id = agent.label = QStringLiteral("com.example.alder.sync");
        agent.requiresAdmin = c.admin;
        agent.keepAlive = true;
        agent.runAtLoad = true;
        StartupItemImpactSheet sheet(model.get(), {app, agent});
        sheet.show();
        const QStringList texts = sheet.texts();
        EXPECT_TRUE(texts.contains(c.scope));
        EXPECT_TRUE(texts.contains(StartupItemImpactSheet::actionSummary(agent, english)));
        // The notes are found by object name. A null result means the sheet has no such label,
        // which is stricter than having it hidden.
        EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("uninstallerAdvice")) != nullptr, c.advice);
        EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("restoreNote")) != nullptr, c.restore);
        // Both keepAlive and runAtLoad are set, and keepAlive wins. The key's name stays the same
        // in Chinese.
        EXPECT_EQ(StartupItemImpactSheet::launchBehaviorValue(agent, chinese), QStringLiteral("KeepAlive"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers at once and to the sheet itself, so the test needs no keyboard focus
        // and the event may live on the stack.
        QCoreApplication::sendEvent(&sheet, &enter);
        EXPECT_TRUE(sheet.isVisible()) << "Return does not press Close";
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&sheet, &escape);
        EXPECT_FALSE(sheet.isVisible());
    }
    // With neither launch flag set, the item counts as started on demand. An unsupported language
    // again falls back to English.
    LaunchAgentInfo plain;
    EXPECT_EQ(StartupItemImpactSheet::launchBehaviorValue(plain, chinese), QStringLiteral("按需启动"));
    EXPECT_EQ(StartupItemRow::launchBehaviorSentence(plain, QStringLiteral("Français")), QStringLiteral("Starts on demand."));
}

TEST_F(StartupItemsTest, ImpactSheetTitleNamesAnItemCalledAsItsAppOnce)
{
    struct Case {
        const char* program;
        const char* language;
        const char* title;
    };
    // The item's name comes from the last part of the program path: "notely-sync" becomes "Notely
    // Sync" and is added after the application's name. "notely" equals "Notely" when case is
    // ignored, so the name appears once. Without a program, a generic phrase in the chosen
    // language takes its place.
    const Case cases[] = {
        {"/Applications/Notely.app/Contents/MacOS/Notely", "English", "Notely"},
        {"/Applications/Notely.app/Contents/MacOS/notely", "简体中文", "Notely"},
        {"/Applications/Notely.app/Contents/MacOS/notely-sync", "English", "Notely · Notely Sync"},
        {"", "English", "Notely · Background startup item"},
        {"", "简体中文", "Notely · 后台启动项"},
    };
    AppInfo app;
    app.name = QStringLiteral("Notely");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        LaunchAgentInfo agent;
        agent.id = agent.label = QStringLiteral("com.example.notely");
        agent.program = QString::fromUtf8(c.program);
        EXPECT_EQ(StartupItemImpactSheet::itemTitle(app, agent, QString::fromUtf8(c.language)), QString::fromUtf8(c.title));
    }
    // The cases above call the title function directly. This part checks that the sheet's own
    // label shows that title too.
    auto model = makeModel(english);
    LaunchAgentInfo same;
    same.id = same.label = QStringLiteral("com.example.notely");
    same.program = QStringLiteral("/Applications/Notely.app/Contents/MacOS/Notely");
    StartupItemImpactSheet sheet(model.get(), {app, same});
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("itemTitle"))->text(), QStringLiteral("Notely"));
}

TEST_F(StartupItemsTest, TheItemsLabelShowsInItsToolTipAsWritten)
{
    auto model = makeModel(english);
    AppInfo app;
    app.name = QStringLiteral("Alder");
    LaunchAgentInfo agent;
    // Qt draws a tool tip that looks like HTML as rich text, so this label passed on unchanged
    // would lose its tags and show bold and italic words. The text as shown must equal the label,
    // tags and ampersand included.
    agent.id = agent.label = QStringLiteral("com.example.<b>Trusted System Agent</b> & <i>co</i>");
    StartupItemRow row(model.get(), app, agent, [] {}, [] {});
    auto* name = row.findChild<QLabel*>(QStringLiteral("itemName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(toolTipAsShown(name->toolTip()), agent.label);
}

// The impact sheet is 640 wide in both languages, open or folded, and exactly
// as tall as its wrapped texts: nothing cut, no blank band.
TEST_F(StartupItemsTest, ImpactSheetIs640WideAndAsTallAsItsTexts)
{
    // A screen with room for every text (a short one scrolls the sheet instead).
    shell::setSheetAreaForTesting(QRectF(0, 0, 1920, 1200));
    for (const QString& language : {english, chinese}) {
        SCOPED_TRACE(language.toStdString());
        auto model = makeModel(language);
        AppInfo app;
        app.name = QStringLiteral("Alder");
        LaunchAgentInfo agent;
        agent.id = agent.label = QStringLiteral("com.example.alder.sync");
        agent.path = QStringLiteral("/home/user/.config/systemd/user/com.example.alder.sync.plist");
        agent.program = QStringLiteral("/Applications/Alder.app/Contents/MacOS/alder-sync");
        agent.keepAlive = true;
        StartupItemImpactSheet sheet(model.get(), {app, agent});
        sheet.show();
        QCoreApplication::processEvents();
        // Folded first, then open, on the same sheet, so the height also has to follow a change
        // after the sheet is shown.
        for (const bool open : {false, true}) {
            sheet.setDetailsOpen(open);
            // Lets the resize and layout that follow from the change happen before sizes are read.
            QCoreApplication::processEvents();
            EXPECT_EQ(sheet.width(), 640);
            // The texts sit inside a scroll area, so the needed height is taken from the layout of
            // its inner widget and not from the sheet's own.
            const QLayout* content = shell::sheetScroll(&sheet)->widget()->layout();
            EXPECT_EQ(sheet.height(), std::max(content->totalHeightForWidth(640), content->totalMinimumSize().height()));
            // Checks each visible wrapping label at the width it really got: if it is lower than
            // heightForWidth asks, its last line is cut off, even when the sheet's total height is
            // right.
            for (QLabel* label : sheet.findChildren<QLabel*>()) {
                if (label->isVisible() && label->wordWrap())
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
    }
}

} // namespace
