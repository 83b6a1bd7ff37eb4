/*
 * Runs the product round trip with its real steps and then with single steps replaced, to show
 * that it passes only when the fixture truly went to the Trash and came back unchanged. The run
 * first tries a declined confirmation and a cancelled authorisation, and prints one pass line for
 * both. Only then does it create a bundle under Applications, scan it, trash it, restore it and
 * compare it. The hooks carry the replaced steps and collect the printed lines. After a failure
 * the tests also check where the fixture was kept, because it must remain available for
 * inspection.
 */
#include "scanner/AppScannerProductQA.h"

#include "core/SorvaneError.h"
#include "platform/MainActor.h"
#include "platform/Trash.h"
#include "removal/TrashExecutor.h"
#include "support/IsolatedEnvironment.h"
#include "QARunFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::AppScanner;
using detail::ProductRoundtripQAHooks;
using sorvane::test::entriesOf;
using sorvane::test::entriesStartingWith;
using sorvane::test::PrintedLines;
using TrashExecutor::TrashError;

namespace {

const QString cancellationPass = QStringLiteral("PASS cancellation at either stage never commits any removal");
const QString roundtripPass = QStringLiteral(
    "PASS real scanner, Trash executor and byte-exact restore on a new disposable fixture; user files and Trash contents preserved");

using Authorize = ProductRoundtripQAHooks::Authorize;
using Confirm = ProductRoundtripQAHooks::Confirm;
using Commit = ProductRoundtripQAHooks::Commit;
using ConfirmedAction = std::function<void(const Authorize&, const Confirm&, const Commit&)>;

// One wrong way to carry out a confirmed action, with the exact line the run must print when it
// meets it.
struct ActionFault {
    const char* name;
    ConfirmedAction action;
    QString failLine;
    bool stageOnePassed; // nothing is printed before stage 2 ends, either way
};

// The first three entries go wrong when the confirmation is declined, the last three when the
// authorisation is cancelled. An entry of the second group behaves correctly in the first stage,
// so that the run gets as far as the fault.
std::vector<ActionFault> actionFaults()
{
    return {
        {"commits after the confirmation said no",
         [](const Authorize& a, const Confirm& c, const Commit& m) {
             a();
             const bool confirmed = c();
             // The commit runs before the answer is looked at. The error thrown afterwards is the
             // right one, so only the commit itself gives the fault away.
             m();
             if (!confirmed)
                 throw TrashError::adminRemovalCancelled();
         },
         QStringLiteral("FAIL authorization alone triggered a move"), false},
        {"returns normally after the confirmation said no",
         [](const Authorize& a, const Confirm& c, const Commit& m) {
             a();
             // A declined confirmation just skips the commit and returns, so the caller could not
             // tell a cancelled action from a completed one.
             if (c())
                 m();
         },
         QStringLiteral("FAIL cancelled final confirmation did not abort"), false},
        {"reports a declined confirmation as a cancelled authorisation",
         [](const Authorize& a, const Confirm& c, const Commit& m) {
             a();
             if (!c())
                 throw TrashError::adminAuthorizationCancelled();
             m();
         },
         QStringLiteral("FAIL unexpected final confirmation error: Administrator authorization was cancelled."), false},
        {"asks for confirmation after the authorisation was cancelled",
         [](const Authorize& a, const Confirm& c, const Commit& m) {
             // Holds the cancel back until the question has been asked. If the answer is yes, the
             // original error is thrown after all and nothing is committed, so the needless
             // question is the only trace.
             std::exception_ptr authorizationError;
             try {
                 a();
             } catch (...) {
                 authorizationError = std::current_exception();
             }
             if (!c())
                 throw TrashError::adminRemovalCancelled();
             if (authorizationError)
                 std::rethrow_exception(authorizationError);
             m();
         },
         QStringLiteral("FAIL cancelled authorization reached confirmation or move"), true},
        {"swallows the cancelled authorisation",
         [](const Authorize& a, const Confirm& c, const Commit& m) {
             try {
                 a();
             } catch (const TrashError&) {
                 // Nothing is asked and nothing is committed, but the cancel is lost: the action
                 // looks as if it had succeeded.
                 return;
             }
             if (!c())
                 throw TrashError::adminRemovalCancelled();
             m();
         },
         QStringLiteral("FAIL cancelled system authorization did not abort"), true},
        {"turns the cancelled authorisation into another error",
         [](const Authorize& a, const Confirm& c, const Commit& m) {
             try {
                 a();
             } catch (const TrashError&) {
                 // The action does stop, but the caller can no longer recognise a cancel by the
                 // user and would see a system failure.
                 throw PlatformError(PlatformError::posixDomain, 1, QStringLiteral("Operation not permitted"));
             }
             if (!c())
                 throw TrashError::adminRemovalCancelled();
             m();
         },
         QStringLiteral("FAIL unexpected system authorization error: Operation not permitted"), true},
    };
}

// Gives the tests the real hooks with the output redirected, and helpers to find the fixture and
// the Trash in the isolated home.
class ProductRoundtripQA : public sorvane::test::IsolatedTest {
protected:
    ProductRoundtripQAHooks hooks()
    {
        // Starts from the real steps, so a test replaces just the one it is about and the others
        // still act on the isolated folders.
        ProductRoundtripQAHooks h = ProductRoundtripQAHooks::system();
        h.printLine = printed.sink();
        return h;
    }
    QString applications() { return env().home() + QStringLiteral("/Applications"); }
    QString trashFiles() { return env().dataHome() + QStringLiteral("/Trash/files"); }
    QString trashInfo() { return env().dataHome() + QStringLiteral("/Trash/info"); }
    QStringList fixtureRoots() { return entriesStartingWith(applications(), QStringLiteral("Sorvane-Roundtrip-QA-")); }
    // Returns an empty string unless exactly one fixture root exists. Callers check for that
    // first, because a path built on an empty string would point to the file system root.
    QString onlyFixtureRoot()
    {
        const QStringList roots = fixtureRoots();
        return roots.size() == 1 ? applications() + QLatin1Char('/') + roots.first() : QString();
    }

    PrintedLines printed;
};

// A Trash move that copies the item into the Trash and leaves it in place.
std::optional<QString> copyIntoTrash(const QString& path)
{
    const QString trash = platform::Trash::ensureHomeTrash() + QStringLiteral("/files/") + QFileInfo(path).fileName();
    // Creates the bundle folder and its Contents in one step, since QFile::copy does not create
    // missing parent folders.
    QDir().mkpath(trash + QStringLiteral("/Contents"));
    QFile::copy(path + QStringLiteral("/Contents/Info.plist"), trash + QStringLiteral("/Contents/Info.plist"));
    return trash;
}

} // namespace

TEST_F(ProductRoundtripQA, RoundTripPassesAndLeavesTheUsersFilesAndTrashAsTheyWere)
{
    // Something of the user's in each place the round trip passes through.
    const QString keep = env().writeFile(applications() + QStringLiteral("/Keep.txt"), "mine");
    platform::Trash::TrashedItem trashed;
    {
        const QString old = env().writeFile(env().home() + QStringLiteral("/Old.txt"), "old");
        trashed = platform::Trash::moveToTrash(old);
    }
    // Taken after the user's own item was trashed and before the run, so the later comparison
    // covers that item as well as any the run might leave.
    const QStringList trashBefore = entriesOf(trashFiles());
    const QStringList infoBefore = entriesOf(trashInfo());

    EXPECT_EQ(detail::runProductRoundtripQA(hooks()), 0);
    EXPECT_EQ(printed.lines, (QStringList {cancellationPass, roundtripPass}));
    EXPECT_TRUE(fixtureRoots().isEmpty());
    EXPECT_EQ(entriesOf(applications()), QStringList {QStringLiteral("Keep.txt")});
    EXPECT_EQ(entriesOf(trashFiles()), trashBefore);
    // Checks the information files too, since a restore that brought back only the bundle would
    // leave its record behind.
    EXPECT_EQ(entriesOf(trashInfo()), infoBefore);
    QFile kept(keep);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
    EXPECT_TRUE(QFileInfo::exists(trashed.trashedPath));
}

TEST_F(ProductRoundtripQA, AUserWithoutAnApplicationsFolderKeepsTheOneTheRunMade)
{
    ASSERT_FALSE(QFileInfo::exists(applications()));
    EXPECT_EQ(detail::runProductRoundtripQA(hooks()), 0);
    // The run may leave the folder it had to create, but nothing inside it.
    EXPECT_TRUE(QFileInfo(applications()).isDir());
    EXPECT_TRUE(entriesOf(applications()).isEmpty());
}

TEST_F(ProductRoundtripQA, AConfirmedActionThatCommitsOrAsksWhenItShouldNotFailsBeforeAnyFileIsTouched)
{
    for (const ActionFault& fault : actionFaults()) {
        SCOPED_TRACE(fault.name);
        // The lines are collected per test, not per run, so without this the second fault would be
        // compared with the first one's output as well.
        printed.lines.clear();
        ProductRoundtripQAHooks h = hooks();
        h.withConfirmedAdminAction = fault.action;
        EXPECT_EQ(detail::runProductRoundtripQA(h), 1);
        EXPECT_EQ(printed.lines, QStringList {fault.failLine});
        // The fixture would live under Applications, so the missing folder proves that the run
        // stopped before creating any file.
        EXPECT_FALSE(QFileInfo::exists(applications()));
    }
}

TEST_F(ProductRoundtripQA, TheConfirmedActionRunsAwayFromTheMainThreadAndItsStepsComeBackToIt)
{
    std::vector<bool> actionOnMain;
    ProductRoundtripQAHooks h = hooks();
    // Notes the thread and then hands over to the real action, so the run still passes and its
    // course is not changed.
    h.withConfirmedAdminAction = [&](const Authorize& a, const Confirm& c, const Commit& m) {
        actionOnMain.push_back(platform::MainActor::isMainThread());
        TrashExecutor::withConfirmedAdminAction(a, c, m);
    };
    EXPECT_EQ(detail::runProductRoundtripQA(h), 0);
    // Two entries, one for each cancellation stage, both off the main thread. Comparing the whole
    // vector also catches a stage that was skipped or repeated.
    EXPECT_EQ(actionOnMain, (std::vector<bool> {false, false}));
}

TEST_F(ProductRoundtripQA, ATrashMoveThatCopiesIsCaughtAndBothCopiesStayForInspection)
{
    ProductRoundtripQAHooks h = hooks();
    // Replaces the whole Trash step of the run, so the executor is not involved and the run's own
    // check has to notice the copy.
    h.moveToTrash = copyIntoTrash;
    EXPECT_EQ(detail::runProductRoundtripQA(h), 1);
    EXPECT_EQ(printed.lines, (QStringList {cancellationPass, QStringLiteral("FAIL fixture Trash roundtrip")}));
    const QString root = onlyFixtureRoot();
    // Ends the test if there is no single root, since the path built below would otherwise be
    // meaningless.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/ProductFixture.app/Contents/Info.plist")));
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("/ProductFixture.app/Contents/Info.plist")));
}

TEST_F(ProductRoundtripQA, AMoveThatReportsNoTrashLocationIsNotAcceptedAsARoundTrip)
{
    ProductRoundtripQAHooks h = hooks();
    // Kept before the hook is overwritten, so that the replacement can still carry out the real
    // move.
    const auto realMove = h.moveToTrash;
    h.moveToTrash = [realMove](const QString& path) -> std::optional<QString> {
        realMove(path);
        // The bundle has really been moved, but the run is not told where to, so it has no
        // location to restore from.
        return std::nullopt;
    };
    EXPECT_EQ(detail::runProductRoundtripQA(h), 1);
    EXPECT_EQ(printed.lines.last(), QStringLiteral("FAIL fixture Trash roundtrip"));
    // Nothing is moved back: the fixture waits in the Trash.
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("/ProductFixture.app")));
}

TEST_F(ProductRoundtripQA, ARestoredFixtureThatDiffersByOneByteFailsAndStaysInItsRoot)
{
    ProductRoundtripQAHooks h = hooks();
    const auto realBack = h.moveBack;
    // Restores the fixture properly first and then damages it, so the fault lies in the content
    // alone and not in a missing file or a wrong place.
    h.moveBack = [realBack](const QString& trash, const QString& path) {
        realBack(trash, path);
        QFile plist(path + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(plist.open(QIODevice::ReadWrite));
        QByteArray bytes = plist.readAll();
        // Flips the lowest bit of the middle byte, for example 0x61 to 0x60. The length stays the
        // same, so a check of existence or size would not notice.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        // Reading has moved the position to the end, so without this the bytes would be appended
        // instead of replacing the old ones. The file is closed when the lambda ends, before the
        // run compares it.
        plist.seek(0);
        plist.write(bytes);
    };
    EXPECT_EQ(detail::runProductRoundtripQA(h), 1);
    EXPECT_EQ(printed.lines.last(), QStringLiteral("FAIL fixture restore"));
    const QString root = onlyFixtureRoot();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/ProductFixture.app/Contents/Info.plist")));
    // The restore itself worked, so the Trash must be empty although the run failed.
    EXPECT_TRUE(entriesOf(trashFiles()).isEmpty());
    EXPECT_TRUE(entriesOf(trashInfo()).isEmpty());
}

TEST_F(ProductRoundtripQA, FailedStepsPrintTheErrorAndWhereTheFixtureWasRetained)
{
    const PlatformError refused(PlatformError::posixDomain, 13, QStringLiteral("Permission denied"));
    const struct {
        const char* name;
        // Receives the counter by reference, because the hook it installs goes on counting after
        // this function has returned.
        std::function<void(ProductRoundtripQAHooks&, int& calls)> inject;
        bool fixtureBackInRoot;
    } cases[] = {
        {"the Trash move throws: nothing to put back",
         [&](ProductRoundtripQAHooks& h, int&) { h.moveToTrash = [&](const QString&) -> std::optional<QString> { throw refused; }; },
         true},
        {"the move back fails once: the error path puts the fixture back",
         [&](ProductRoundtripQAHooks& h, int& calls) {
             const auto realBack = h.moveBack;
             // realBack is captured by value because it is a local of the function that installs
             // the hook and is gone when the hook is called.
             h.moveBack = [&, realBack](const QString& trash, const QString& path) {
                 // The first call is the normal restore and fails. The second comes from the error
                 // path and does the real move, so the run still fails but the fixture is back in
                 // its root.
                 if (++calls == 1)
                     throw refused;
                 realBack(trash, path);
             };
         },
         true},
        {"the move back always fails: the fixture stays in the Trash",
         [&](ProductRoundtripQAHooks& h, int& calls) {
             // The attempt on the error path fails as well, so the bundle can only be in the
             // Trash.
             h.moveBack = [&](const QString&, const QString&) {
                 ++calls;
                 throw refused;
             };
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own home and Trash, so a fixture kept by the case before is not
        // found again. The paths below therefore come from this object and not from env().
        sorvane::test::IsolatedEnvironment isolated;
        printed.lines.clear();
        int calls = 0;
        ProductRoundtripQAHooks h = hooks();
        c.inject(h, calls);
        EXPECT_EQ(detail::runProductRoundtripQA(h), 1);
        // value(0) gives an empty string when no root exists. The path then ends at the
        // Applications folder and the comparison of the printed line fails.
        const QString root = isolated.home() + QStringLiteral("/Applications/")
            + entriesStartingWith(isolated.home() + QStringLiteral("/Applications"), QStringLiteral("Sorvane-Roundtrip-QA-")).value(0);
        EXPECT_EQ(printed.lines, (QStringList {cancellationPass,
                                              QStringLiteral("FAIL roundtrip: Permission denied; fixture retained at ") + root}));
        // The two checks are opposites: the bundle must be in its root or in the Trash, not in
        // both and not in neither.
        EXPECT_EQ(QFileInfo::exists(root + QStringLiteral("/ProductFixture.app/Contents/Info.plist")), c.fixtureBackInRoot);
        EXPECT_EQ(QFileInfo::exists(isolated.dataHome() + QStringLiteral("/Trash/files/ProductFixture.app")), !c.fixtureBackInRoot);
    }
}

TEST_F(ProductRoundtripQA, TheRealExecutorRefusesToReportACopyingTrashAsAMove)
{
    // The executor's own Trash replaced by one that copies: the bundle is still in
    // place, so the executor asks for administrator approval, which the check
    // does not allow, and the run fails on the error path.
    TrashExecutor::detail::ScopedMovers copying(copyIntoTrash, copyIntoTrash);
    EXPECT_EQ(detail::runProductRoundtripQA(hooks()), 1);
    // Has to stop the test on a wrong count, because the calls to last() below need a non-empty
    // list.
    ASSERT_EQ(printed.lines.size(), 2);
    EXPECT_TRUE(printed.lines.last().startsWith(QStringLiteral("FAIL roundtrip: ProductFixture.app may need administrator permission.")))
        << printed.lines.last().toStdString();
    // Only the beginning and the end of the line are compared, so the rest of the executor's
    // message may be worded freely.
    EXPECT_TRUE(printed.lines.last().endsWith(QStringLiteral("; fixture retained at ") + onlyFixtureRoot()));
}

TEST_F(ProductRoundtripQA, AFixtureTheScannerDoesNotOfferForRemovalStopsBeforeTheTrash)
{
    // A home inside the system's own folder: the scanner locks every bundle there.
    const QString lockedHome = env().makeDir(env().systemRoot() + QStringLiteral("/System/Users/qa"));
    // Set before hooks() is called and kept for the whole run, so the fixture is created and
    // scanned in the locked home.
    qputenv("HOME", QFile::encodeName(lockedHome));
    const int status = detail::runProductRoundtripQA(hooks());
    // Put back before the first check, because a failing ASSERT leaves the test at once and would
    // otherwise skip this line.
    qputenv("HOME", QFile::encodeName(env().home()));

    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed.lines, (QStringList {cancellationPass, QStringLiteral("FAIL isolated fixture scan")}));
    // The helper for fixture roots looks in the isolated home, so the locked one is searched
    // directly. The bundle must still be there, since the run stopped at the scan.
    const QStringList roots = entriesStartingWith(lockedHome + QStringLiteral("/Applications"), QStringLiteral("Sorvane-Roundtrip-QA-"));
    ASSERT_EQ(roots.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(lockedHome + QStringLiteral("/Applications/") + roots.first() + QStringLiteral("/ProductFixture.app")));
    EXPECT_TRUE(entriesOf(trashFiles()).isEmpty());
}
