// The removal plan sheet: preselection, counts, the blocking rule, the running
// poll, the keyboard and the lazy candidate list.
#include "UninstallFixtures.h"

#include "platform/SystemLocations.h"
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/RemovalReviewRow.h"
#include "uninstall/ReviewCandidateList.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using K = CleanupCandidate::Kind;
using L = CleanupCandidate::SafetyLevel;

// The two builders mostly describe real files that they put on disk inside the test environment.
// Tests pick candidates by position, so the order in which they are added matters: index 0 is the
// bundle in both, index 1 is the link in systemApp() when it is asked for, and index 2 is the
// launch agent in userApp(). Add new candidates at the end, or adjust the tests that index into
// the list.
class CleanupPlanSheetTest : public UninstallTest {
protected:
    // An application in the system Applications folder (moving it asks for
    // approval) with an application link beside it and files in the home Library.
    AppInfo systemApp(bool withLink = true)
    {
        const QString folder = env().makeDir(QStringLiteral("system/Applications"));
        const FixtureApp fixture = makeBundle(folder, QStringLiteral("Ledger"), QStringLiteral("com.example.ledger"));
        const QStringList files = writeLibraryFiles(env(), fixture.bundleID);
        AppInfo app = record(QStringLiteral("Ledger"), 4000);
        // Tests also pass app.path to setChecked() as the bundle's identifier. That works because
        // the candidate identifiers used in this suite are the paths themselves.
        app.id = app.path = fixture.bundlePath;
        app.bundleIdentifier = fixture.bundleID;
        app.cleanupCandidates.append(planItem(K::appBundle, fixture.bundlePath, 4000));
        // Leaving the link out moves the later candidates up one place, so index 0 is the one
        // position that means the same in both forms.
        if (withLink) {
            const QString link = folder + QStringLiteral("/Ledger Link.app");
            QFile::link(fixture.bundlePath, link);
            app.cleanupCandidates.append(planItem(K::appLink, link, 0));
        }
        // For caches and support data the candidate is the folder that holds the written file. For
        // the preferences it is the file itself, files[2].
        app.cleanupCandidates.append(planItem(K::cache, QFileInfo(files[0]).path(), 6000));
        app.cleanupCandidates.append(planItem(K::applicationSupport, QFileInfo(files[1]).path(), 2000, L::likely));
        app.cleanupCandidates.append(planItem(K::preferences, files[2], 5, L::review, false));
        return app;
    }

    // An application in the user's Applications folder: no approval needed.
    AppInfo userApp(FixtureApp* fixtureOut = nullptr)
    {
        const QString folder = env().makeDir(QStringLiteral("home/Applications"));
        const FixtureApp fixture = makeBundle(folder, QStringLiteral("Quill"), QStringLiteral("com.example.quill"));
        const QStringList files = writeLibraryFiles(env(), fixture.bundleID);
        const QString agent = env().writeFile(env().home() + QStringLiteral("/Library/LaunchAgents/com.example.quill.plist"), "x");
        AppInfo app = record(QStringLiteral("Quill"), 4000);
        app.id = app.path = fixture.bundlePath;
        app.bundleIdentifier = fixture.bundleID;
        // The last item lies in the machine-wide Library, not in the home folder, and the builder
        // creates nothing at that path. The counting test relies on it being locked, which leaves
        // three selectable items of 4000, 6000 and 1 bytes.
        app.cleanupCandidates = {planItem(K::appBundle, fixture.bundlePath, 4000),
                                 planItem(K::cache, QFileInfo(files[0]).path(), 6000),
                                 planItem(K::launchAgent, agent, 1),
                                 planItem(K::cache, QStringLiteral("/Library/Caches/com.example.quill"), 10)};
        // The fixture is handed back for tests that look at the bundle on disk afterwards; other
        // callers pass nothing.
        if (fixtureOut)
            *fixtureOut = fixture;
        return app;
    }
};

TEST_F(CleanupPlanSheetTest, PreselectionLeavesTheLinkOutWhenTwoItemsNeedApproval)
{
    auto model = makeModel();
    const AppInfo app = systemApp();
    CleanupPlanSheet sheet(model.get(), app);
    // Positions 0 and 1 follow the append order in systemApp().
    const QString bundle = app.cleanupCandidates[0].id, link = app.cleanupCandidates[1].id;
    EXPECT_TRUE(sheet.selectedIDs().contains(bundle));
    EXPECT_FALSE(sheet.selectedIDs().contains(link));
    EXPECT_EQ(sheet.selectedIDs().size(), 3) << "bundle, cache, support; the review item stays out";
    EXPECT_EQ(sheet.confirmationTitle(), QStringLiteral("Continue Removal…"));
    // Bundle and link both lie in the system folder, yet with the link left out of the selection
    // the bundle alone is counted.
    EXPECT_EQ(sheet.adminSelectionCount(), 1);
    EXPECT_FALSE(sheet.confirmationBlocked());
    EXPECT_TRUE(sheet.noteTexts().isEmpty() == false);

    // Checking the link by hand blocks the confirmation and says why.
    sheet.setChecked(link, true);
    // Now both are checked, 1 + 1 = 2 approvals. Preselection avoids this pair, but setChecked()
    // still accepts it, and the block is what stops the run.
    EXPECT_EQ(sheet.adminSelectionCount(), 2);
    EXPECT_TRUE(sheet.confirmationBlocked());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_TRUE(sheet.noteTexts().contains(QStringLiteral(
        "The app and its link may need separate approvals. Uncheck one and remove them separately.")));
    // The block follows the current selection and does not stick: going back to one approval lifts
    // it on the same sheet.
    sheet.setChecked(link, false);
    EXPECT_FALSE(sheet.confirmationBlocked());
}

TEST_F(CleanupPlanSheetTest, OnlyOneItemNeedingApprovalDropsNothing)
{
    auto model = makeModel();
    AppInfo app = systemApp();
    // The link now lies in the user's Applications folder: no approval for it.
    const QString userFolder = env().makeDir(QStringLiteral("home/Applications"));
    const QString link = userFolder + QStringLiteral("/Ledger.app");
    QFile::link(app.path, link);
    // The new item takes over index 1, so the plan still has one link. The link that systemApp()
    // made in the system folder stays on disk but is no longer part of the plan.
    app.cleanupCandidates[1] = planItem(K::appLink, link, 0);
    CleanupPlanSheet sheet(model.get(), app);
    EXPECT_TRUE(sheet.selectedIDs().contains(link));
    // The selected link adds nothing to this count, so there is no pair needing approval and no
    // reason for preselection to drop it.
    EXPECT_EQ(sheet.adminSelectionCount(), 1);
}

TEST_F(CleanupPlanSheetTest, CountsFollowTheSelectionAndThePolicy)
{
    auto model = makeModel();
    const AppInfo app = userApp();
    CleanupPlanSheet sheet(model.get(), app);
    EXPECT_EQ(sheet.lockedCount(), 1) << "the system-level cache";
    EXPECT_EQ(sheet.startupCount(), 1);
    // Four candidates less the locked one. The 10 bytes of the locked cache are missing from the
    // total below too, which comes to 10001.
    EXPECT_EQ(sheet.selectedCandidates().size(), 3);
    EXPECT_EQ(sheet.selectedBytes(), 4000 + 6000 + 1);
    EXPECT_EQ(sheet.confirmationTitle(), QStringLiteral("Move 3 selected to Trash"));
    EXPECT_EQ(sheet.summaryLockText(), QStringLiteral("1 protected, kept in place"));
    EXPECT_TRUE(sheet.noteTexts().contains(QStringLiteral("1 selected startup item will also be stopped.")));
    // An identifier the policy rejects counts nowhere.
    sheet.setChecked(QStringLiteral("/Library/Caches/com.example.quill"), true);
    EXPECT_EQ(sheet.selectedCandidates().size(), 3);
    // Index 2 is the launch agent, the plan's one startup item, so the startup count falls from 1
    // to 0.
    sheet.setChecked(app.cleanupCandidates[2].id, false);
    EXPECT_EQ(sheet.startupCount(), 0);
    EXPECT_EQ(sheet.lockedCount(), 1) << "locked items count whether checked or not";
    // The loop also passes the locked item and the agent that is already unchecked, so clearing an
    // item that is not selected has to be harmless.
    for (const CleanupCandidate& candidate : app.cleanupCandidates)
        sheet.setChecked(candidate.id, false);
    EXPECT_EQ(sheet.selectedBytes(), 0);
    // Nothing here needs approval and the app is not marked as running; the empty selection is
    // enough to block.
    EXPECT_TRUE(sheet.confirmationBlocked());
    EXPECT_EQ(sheet.selectionTotalText(), QStringLiteral("0 selected · 0 B"));

    // The language changes while the sheet is open, so its texts must be renewed in place.
    // Processing events lets any queued refresh run before they are read.
    model->setLanguage(QStringLiteral("简体中文"));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.confirmationTitle(), QStringLiteral("移除已选 0 项"));
    EXPECT_EQ(sheet.selectionTotalText(), QStringLiteral("已选 0 项 · 0 B"));
    EXPECT_EQ(sheet.cancelButton()->text(), QStringLiteral("取消"));
}

TEST_F(CleanupPlanSheetTest, ApplicationWithoutCandidatesCannotBeConfirmed)
{
    auto model = makeModel();
    CleanupPlanSheet sheet(model.get(), record(QStringLiteral("Empty")));
    EXPECT_TRUE(sheet.selectedCandidates().isEmpty());
    EXPECT_EQ(sheet.confirmationTitle(), QStringLiteral("Move 0 selected to Trash"));
    EXPECT_TRUE(sheet.confirmationBlocked());
    EXPECT_EQ(sheet.lockedCount(), 0);
    EXPECT_TRUE(sheet.summaryLockText().isEmpty());
    // Calling confirm() directly goes past the button, so this checks that the method itself
    // refuses an empty selection and does not rely on the button being disabled.
    sheet.confirm();
    EXPECT_FALSE(model->cleanupInProgress());
}

TEST_F(CleanupPlanSheetTest, RunningApplicationThatNeedsApprovalMustBeQuitByTheUser)
{
    auto model = makeModel();
    // Without a link in the plan, the rule about two approvals cannot be the reason for the block
    // checked below.
    AppInfo app = systemApp(false);
    OwnedProcesses processes;
    // A real process runs from inside the bundle to back up the isRunning flag. This sheet polls,
    // so the flag alone could be overturned by the first poll before the checks are done.
    processes.start(app.path + QStringLiteral("/Contents/MacOS/Ledger"), {QStringLiteral("600")});
    app.isRunning = true;
    CleanupPlanSheet sheet(model.get(), app);
    sheet.show();
    EXPECT_TRUE(sheet.isPolling());
    EXPECT_TRUE(sheet.mustQuitManually());
    EXPECT_TRUE(sheet.confirmationBlocked());
    EXPECT_FALSE(sheet.showsAdvancedOptions()) << "the gap stands in their place";
    EXPECT_TRUE(sheet.noteTexts().contains(QStringLiteral(
        "Save your work and quit the app before authorizing. Sorvane will not close it for you.")));

    // The user quits the application: the next poll lifts the block.
    processes.last().kill();
    // Waiting for the exit first, for up to ten seconds, means the next wait measures the sheet's
    // poll and not the death of the process.
    processes.last().waitForFinished(10000);
    EXPECT_TRUE(waitUntil([&] { return !sheet.appIsRunning(); }, 20000));
    EXPECT_FALSE(sheet.mustQuitManually());
    EXPECT_FALSE(sheet.confirmationBlocked());
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());

    // Unchecking the bundle ends the need for approval, and the poll with it.
    sheet.setChecked(app.path, false);
    EXPECT_FALSE(sheet.isPolling());
}

TEST_F(CleanupPlanSheetTest, WithoutApprovalTheSheetDoesNotPollAndOffersTheForcedQuit)
{
    auto model = makeModel();
    AppInfo app = userApp();
    // No process is started here, so a poll would find nothing running and could clear the flag.
    // It stays set because this plan needs no approval and the sheet does not poll.
    app.isRunning = true;
    CleanupPlanSheet sheet(model.get(), app);
    sheet.show();
    EXPECT_FALSE(sheet.isPolling());
    EXPECT_TRUE(sheet.appIsRunning()) << "the initial value stays";
    EXPECT_TRUE(sheet.showsAdvancedOptions());
    EXPECT_TRUE(sheet.noteTexts().contains(QStringLiteral(
        "The main app is running. Save your work; Sorvane will request a normal quit before removal.")));
    // Consent is given while the options are visible, so that the lines below can tell hiding the
    // group apart from resetting its value.
    sheet.setAllowForceQuit(true);
    EXPECT_TRUE(sheet.allowForceQuit());
    // The consent survives hiding the group but only goes with the bundle.
    sheet.setChecked(app.path, false);
    EXPECT_FALSE(sheet.showsAdvancedOptions());
    EXPECT_TRUE(sheet.allowForceQuit());
}

TEST_F(CleanupPlanSheetTest, ReturnPressesNothingAndEscapeCancels)
{
    auto model = makeModel();
    const AppInfo app = userApp();
    CleanupPlanSheet sheet(model.get(), app);
    sheet.show();
    // Focus on the confirm button is the hardest case, since a QDialog normally lets Return press
    // a default or focused push button.
    sheet.confirmButton()->setFocus();
    // Both keys go to the sheet and to the button, because the dialog and the button handle key
    // presses in separate places and either could start the removal.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&sheet, Qt::Key(key));
        QTest::keyClick(sheet.confirmButton(), Qt::Key(key));
    }
    // A start that was merely queued would show up here, before the checks that nothing has
    // happened.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->cleanupInProgress());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(QFileInfo::exists(app.path));

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_TRUE(QFileInfo::exists(app.path));
}

TEST_F(CleanupPlanSheetTest, EscapeDoesNotCloseTheSheetWhileARunExecutes)
{
    auto model = makeModel();
    const AppInfo app = userApp();
    CleanupPlanSheet sheet(model.get(), app);
    sheet.show();
    // The running state is set on the model by hand and no removal takes place. The sheet has to
    // follow the model, whoever started the run.
    model->setCleanupInProgress(true);
    model->setCleanupStatusText(QStringLiteral("Moving Quill.app to Trash"));
    QCoreApplication::processEvents();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.statusLineText(), QStringLiteral("Moving Quill.app to Trash"));
    // Ending the run on the model must free the same sheet again: the status line empties and
    // Cancel becomes usable.
    model->setCleanupInProgress(false);
    model->setCleanupStatusText(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.statusLineText().isEmpty());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
}

TEST_F(CleanupPlanSheetTest, ConfirmedRunThatOutlivesItsSheetTouchesNothing)
{
    auto model = makeModel();
    FixtureApp fixture;
    const AppInfo app = userApp(&fixture);
    // The sheet is created on the heap so that it can be destroyed in the middle of the run, while
    // the model lives on.
    auto* sheet = new CleanupPlanSheet(model.get(), app);
    sheet->show();
    QPointer<CleanupPlanSheet> guard(sheet);
    sheet->confirm();
    // Either state is accepted because a quick run may already be over when this line is reached,
    // with its alert showing.
    EXPECT_TRUE(model->cleanupInProgress() || model->showActionAlert());
    // From here on nothing may reach back into the sheet. The run has to finish through the model,
    // which then holds the alert that reports it.
    delete sheet;
    EXPECT_TRUE(waitUntil([&] { return !model->cleanupInProgress(); }, 60000));
    EXPECT_TRUE(model->showActionAlert());
    EXPECT_FALSE(QFileInfo::exists(fixture.bundlePath));
}

TEST_F(CleanupPlanSheetTest, LongPlanBuildsOnlyTheRowsOnView)
{
    auto model = makeModel();
    AppInfo app = record(QStringLiteral("Huge"));
    const QString caches = env().makeDir(QStringLiteral("home/Library/Caches"));
    for (int i = 0; i < 2000; ++i) {
        const QString path = caches + QStringLiteral("/com.example.huge.%1").arg(i);
        QDir().mkpath(path);
        // i % 3 is 0 for 0, 3, 6 and so on up to 1998, which gives 667 review items and leaves
        // 1333 safe ones, the number expected in the preselection below. Item 0 therefore starts
        // unchecked and item 1 checked, and the clicks further down depend on that.
        app.cleanupCandidates.append(planItem(K::cache, path, i, i % 3 ? L::safe : L::review));
    }
    CleanupPlanSheet sheet(model.get(), app);
    sheet.show();
    QCoreApplication::processEvents();
    ReviewCandidateListView* list = sheet.candidateList();
    // The later steps index into this model, so a wrong count ends the test here.
    ASSERT_EQ(list->model()->rowCount(), 2000);
    // Closed rows are drawn, not built: no row widget exists until one opens.
    EXPECT_TRUE(list->findChildren<RemovalReviewRow*>().isEmpty());
    list->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->findChildren<RemovalReviewRow*>().isEmpty());

    // A click on a row's checkbox goes through the owner.
    list->scrollToTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.selectedIDs().size(), 1333) << "review items are not preselected";
    const QRect first = list->visualRect(list->model()->index(0, 0));
    ASSERT_FALSE(first.isEmpty());
    const QString firstID = app.cleanupCandidates[0].id;
    // The rows far below are laid out a batch at a time.
    ASSERT_TRUE(waitUntil([&] { return list->indexAt(first.topLeft() + QPoint(19, 23)).isValid(); }));
    // The offsets add up to (19, 23), the point that the wait above has probed, so the click lands
    // where the list can already find a row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(12 + 7, 12 + 4 + 7));
    EXPECT_TRUE(sheet.selectedIDs().contains(firstID));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    const QString secondID = app.cleanupCandidates[1].id;
    // Item 1 is a safe item and starts out selected, so the same click must now remove it. The two
    // rows together cover both directions of the toggle.
    ASSERT_TRUE(sheet.selectedIDs().contains(secondID));
    EXPECT_TRUE(list->indexAt(second.topLeft() + QPoint(19, 23)).isValid()) << "a click does not lay the list out again";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.topLeft() + QPoint(12 + 7, 12 + 4 + 7));
    EXPECT_FALSE(sheet.selectedIDs().contains(secondID));

    // Opening a row builds that one row, with its details.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(12 + 16 + 12 + 8, 12 + 9));
    QCoreApplication::processEvents();
    const auto open = list->findChildren<RemovalReviewRow*>();
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open.first()->isExpanded());
    EXPECT_EQ(open.first()->detailTitles(), (QStringList {QStringLiteral("Path"), QStringLiteral("Why this belongs to the app")}));
    // The first mouse click had selected item 0, so this one takes it out again.
    open.first()->checkbox()->click();
    EXPECT_FALSE(sheet.selectedIDs().contains(firstID)) << "the open row reports through the owner as well";
}

} // namespace
