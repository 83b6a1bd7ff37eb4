/*
 * Checks how a RemovalGuidanceSnapshot chooses its next step and how
 * AppScanner::inspectRemovalGuidance fills one from what is on disk and what is running. The
 * vendor and snapshot tests work on values built by hand. The tests on InspectionTest write
 * bundles and launch definitions below an isolated system root and home, describe the app with an
 * AppInfo, and inspect that record. The list of running executables and the main bundle path can
 * be replaced through static overrides, which TearDown clears. Files and overrides have to be in
 * place before the inspection call, because a snapshot keeps what it found then.
 */
#include "WorkspaceFixtures.h"

#include "platform/Locations.h"
#include "platform/PropertyList.h"
#include "scanner/AppScanner.h"
#include "scanner/RemovalGuidance.h"

#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvane;
using Status = RemovalGuidanceSnapshot::AppStatus;
using Step = RemovalGuidanceSnapshot::NextStep;

namespace {

// Adobe is recognised by the prefix "com.adobe." with its final dot, ToDesk by its whole
// identifier, both without regard to letter case. So "com.adobe." alone counts,
// "com.adobetools.reader" does not, and a helper below the ToDesk identifier is not ToDesk.
TEST(RemovalGuidanceVendorTest, IdentifiesVendorsByIdentifier)
{
    const struct {
        const char* identifier;
        RemovalGuidanceVendor vendor;
    } cases[] = {
        {"com.adobe.Reader", RemovalGuidanceVendor::adobe},
        {"COM.ADOBE.acc.AdobeCreativeCloud", RemovalGuidanceVendor::adobe},
        {"com.adobe.", RemovalGuidanceVendor::adobe},
        {"com.adobe", RemovalGuidanceVendor::none},
        {"com.adobetools.reader", RemovalGuidanceVendor::none},
        {"com.youqu.todesk.mac", RemovalGuidanceVendor::toDesk},
        {"com.YouQu.ToDesk.MAC", RemovalGuidanceVendor::toDesk},
        {"com.youqu.todesk.mac.helper", RemovalGuidanceVendor::none},
        {"com.youqu.todesk", RemovalGuidanceVendor::none},
        {"", RemovalGuidanceVendor::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemovalGuidanceVendors::identify(QString::fromUtf8(c.identifier)), c.vendor) << c.identifier;
}

// The status decides first, then protection, then the vendor, then whether the app runs. A
// present, protected, running Adobe app is unavailable; without protection the same app goes to
// the vendor's instructions, although it still runs. An absent app is verified whatever the other
// values say.
TEST(RemovalGuidanceSnapshotTest, NextStepFollowsTheTableTopToBottom)
{
    const auto A = RemovalGuidanceVendor::adobe, T = RemovalGuidanceVendor::toDesk, N = RemovalGuidanceVendor::none;
    const struct {
        Status status;
        bool protectedApp;
        RemovalGuidanceVendor vendor;
        bool running;
        Step step;
    } cases[] = {
        {Status::present, true, N, false, Step::unavailable},
        {Status::present, true, A, true, Step::unavailable},
        {Status::present, false, A, true, Step::vendor},
        {Status::present, false, T, false, Step::vendor},
        {Status::present, false, N, true, Step::stopAndCheck},
        {Status::present, false, N, false, Step::review},
        {Status::absent, true, A, true, Step::verify},
        {Status::absent, false, N, false, Step::verify},
        {Status::unverified, false, N, false, Step::unavailable},
        {Status::unverified, false, A, false, Step::unavailable},
    };
    for (const auto& c : cases) {
        // The constructor takes the running state second and protection last, which is not the
        // order of the table's columns.
        const RemovalGuidanceSnapshot snapshot(c.status, c.running, {}, std::nullopt, c.vendor, c.protectedApp);
        EXPECT_EQ(snapshot.nextStep(), c.step) << int(c.status) << c.protectedApp << int(c.vendor) << c.running;
        // The argument that marks Sorvane itself is left out, so a protected app must not be taken
        // for Sorvane on that ground alone.
        EXPECT_FALSE(snapshot.isSorvaneItself);
    }
}

TEST(RemovalGuidanceSnapshotTest, LockedCountCountsSystemWideDefinitions)
{
    const RemovalGuidanceSnapshot snapshot(
        Status::present, false,
        {test::agent("a", "/x", true), test::agent("b", "/y", false), test::agent("c", "/z", true)}, std::nullopt,
        RemovalGuidanceVendor::none, false);
    // Items a and c carry the system-wide flag and b does not, so 2 of the 3 count.
    EXPECT_EQ(snapshot.lockedStartupCount(), 2);
}

class InspectionTest : public test::IsolatedTest {
protected:
    void TearDown() override
    {
        // Both overrides are static, so a value left by one test would still be in force in the
        // next. Clearing them here also covers a test that an ASSERT ended early, since TearDown
        // runs then too.
        AppScanner::detail::setProcessExecutableSourceForTesting({});
        platform::Locations::setMainBundlePathForTesting({});
        test::IsolatedTest::TearDown();
    }
    // Only names the folder and does not create it.
    QString applications() { return env().systemRoot() + QStringLiteral("/Applications"); }
};

// Absence is decided before protection, so both rounds of the loop must give the same snapshot.
TEST_F(InspectionTest, NothingAtThePathIsAbsentWithLeftoversEvenWhenProtected)
{
    for (const bool isProtected : {false, true}) {
        // No bundle is written for this record, so its path leads nowhere in the isolated root.
        AppInfo app = test::appRecord(applications() + QStringLiteral("/Gone.app"), QStringLiteral("org.example.gone"));
        app.isProtected = isProtected;
        const RemovalGuidanceSnapshot snapshot = AppScanner::inspectRemovalGuidance(app);
        EXPECT_EQ(snapshot.status(), Status::absent);
        // An absent app always carries a leftovers result here, even though nothing was found. The
        // next line reads the optional, so the test has to stop if it is empty.
        ASSERT_TRUE(snapshot.leftovers().has_value());
        EXPECT_EQ(snapshot.leftovers()->appName(), app.name);
        EXPECT_EQ(snapshot.nextStep(), Step::verify);
        EXPECT_FALSE(snapshot.running());
    }
}

// In these cases something is at the path, or blocks the view of it, but it cannot be shown to be
// the selected app. Reporting "absent" would be as wrong as "present", so the snapshot stays empty
// apart from its status.
TEST_F(InspectionTest, WhatCannotBeConfirmedIsUnverifiedAndReadsNothingElse)
{
    const QString id = QStringLiteral("org.example.tool");
    const QString root = applications();
    QDir().mkpath(root);
    // A regular file where a folder of the path should be.
    env().writeFile(root + QStringLiteral("/File"), "x");
    // A link to a real bundle.
    test::writeApp(root + QStringLiteral("/Real.app"), id);
    // The first argument is the target, the second the link. The target has the right identifier,
    // so only its being a link can stop the confirmation.
    QFile::link(root + QStringLiteral("/Real.app"), root + QStringLiteral("/Link.app"));
    // Folders whose Info.plist is missing, malformed, an array, without or with another identifier.
    QDir().mkpath(root + QStringLiteral("/NoPlist.app/Contents"));
    // The XML ends inside an open key, so it cannot be parsed.
    env().writeFile(root + QStringLiteral("/Broken.app/Contents/Info.plist"), "<plist><dict><key>");
    QDir().mkpath(root + QStringLiteral("/Array.app/Contents"));
    // The right identifier is in the file, but the root is an array and has no CFBundleIdentifier
    // key to look up.
    platform::PropertyList::writeFile(root + QStringLiteral("/Array.app/Contents/Info.plist"), QVariantList {id},
                                      platform::PropertyList::Format::Binary);
    test::writeBundle(root + QStringLiteral("/NoID.app"), {{QStringLiteral("CFBundleName"), QStringLiteral("NoID")}});
    // The key is there, but its value is a number where a string is needed.
    test::writeBundle(root + QStringLiteral("/NumberID.app"), {{QStringLiteral("CFBundleIdentifier"), 42}});
    // Differs from the record only in letter case. Unlike the vendor lookup, this comparison is
    // exact.
    test::writeApp(root + QStringLiteral("/Case.app"), QStringLiteral("org.example.TOOL"));
    // A definition that would match, to show it is not read.
    test::writeLaunchDefinition(env().home() + QStringLiteral("/Library/LaunchAgents/org.example.tool.plist"), id,
                                QStringLiteral("/opt/tool"));

    // "File/Inner.app" passes through a regular file. The system then reports that a component is
    // not a folder, which must not be read as the app being gone.
    for (const QString& name : {QStringLiteral("File/Inner.app"), QStringLiteral("Link.app"), QStringLiteral("NoPlist.app"),
                                QStringLiteral("Broken.app"), QStringLiteral("Array.app"), QStringLiteral("NoID.app"),
                                QStringLiteral("NumberID.app"), QStringLiteral("Case.app")}) {
        const RemovalGuidanceSnapshot snapshot =
            AppScanner::inspectRemovalGuidance(test::appRecord(root + QLatin1Char('/') + name, id));
        EXPECT_EQ(snapshot.status(), Status::unverified) << name.toStdString();
        EXPECT_FALSE(snapshot.running());
        // The matching definition in the home folder would show up here if startup items were
        // looked up before the bundle was confirmed.
        EXPECT_TRUE(snapshot.startupItems().isEmpty()) << name.toStdString();
        EXPECT_FALSE(snapshot.leftovers().has_value());
        EXPECT_EQ(snapshot.nextStep(), Step::unavailable);
    }
}

TEST_F(InspectionTest, AFolderThatMayNotBeExaminedIsUnverified)
{
    // Permission bits do not stop root, so the closed folder would be readable and the case could
    // not arise.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may examine every folder";
    const QString closed = applications() + QStringLiteral("/Closed");
    test::writeApp(closed + QStringLiteral("/Tool.app"), QStringLiteral("org.example.tool"));
    // An empty set removes every permission bit, so nothing below the folder can be looked up.
    QFile::setPermissions(closed, QFileDevice::Permissions());
    const auto snapshot =
        AppScanner::inspectRemovalGuidance(test::appRecord(closed + QStringLiteral("/Tool.app"), QStringLiteral("org.example.tool")));
    // Restored before the expectation, because an ordinary user cannot empty a folder that is
    // closed to them.
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(snapshot.status(), Status::unverified);
}

TEST_F(InspectionTest, PresentIdleAppIsReviewedAndARunningOneIsStoppedFirst)
{
    const QString path = applications() + QStringLiteral("/Fixture.app");
    test::writeApp(path, QStringLiteral("org.example.fixture"), QStringLiteral("Fixture"));
    const AppInfo app = test::appRecord(path, QStringLiteral("org.example.fixture"));

    // Taken before the program starts. The later result comes from a second inspection, not from a
    // change in this snapshot.
    const RemovalGuidanceSnapshot idle = AppScanner::inspectRemovalGuidance(app);
    EXPECT_EQ(idle.status(), Status::present);
    EXPECT_FALSE(idle.running());
    EXPECT_FALSE(idle.leftovers().has_value());
    EXPECT_EQ(idle.nextStep(), Step::review);

    // This test sets no process source, so the program has to be found as a real process, by the
    // path of its executable inside the bundle.
    test::ChildProgram child(path + QStringLiteral("/Contents/MacOS/Fixture"));
    ASSERT_TRUE(child.started());
    const RemovalGuidanceSnapshot busy = AppScanner::inspectRemovalGuidance(app);
    EXPECT_TRUE(busy.running());
    EXPECT_EQ(busy.nextStep(), Step::stopAndCheck);

    // A path written with "." and ".." components is the same application.
    const AppInfo dotted = test::appRecord(applications() + QStringLiteral("/./x/../Fixture.app"), QStringLiteral("org.example.fixture"));
    // No folder "x" exists, so the path has to be simplified as text first. Looked up as written,
    // it would fail at "x" and the app would not be found.
    EXPECT_EQ(AppScanner::inspectRemovalGuidance(dotted).status(), Status::present);
}

// Two definitions belong to the app: a daemon whose program lies outside the bundle but whose
// label extends the app's identifier, and an agent that starts the bundle's own executable. The
// third shares neither the identifier nor the path and must be left out.
TEST_F(InspectionTest, MatchedStartupItemsAreKeptCountedAndTheirRunningStateUsed)
{
    const QString path = applications() + QStringLiteral("/Agent Host.app");
    test::writeApp(path, QStringLiteral("org.example.host"), QStringLiteral("Host"));
    const QString daemonProgram = QStringLiteral("/opt/host/org.example.host.daemon");
    test::writeLaunchDefinition(env().systemRoot() + QStringLiteral("/Library/LaunchDaemons/org.example.host.daemon.plist"),
                                QStringLiteral("org.example.host.daemon"), daemonProgram);
    test::writeLaunchDefinition(env().systemRoot() + QStringLiteral("/Library/LaunchAgents/org.example.host.agent.plist"),
                                QStringLiteral("org.example.host.agent"), path + QStringLiteral("/Contents/MacOS/Host"));
    test::writeLaunchDefinition(env().home() + QStringLiteral("/Library/LaunchAgents/org.other.plist"),
                                QStringLiteral("org.other"), QStringLiteral("/opt/other/run"));
    const AppInfo app = test::appRecord(path, QStringLiteral("org.example.host"));

    // An empty list means that nothing runs, whatever the machine is doing.
    AppScanner::detail::setProcessExecutableSourceForTesting([] { return QStringList {}; });
    const RemovalGuidanceSnapshot stopped = AppScanner::inspectRemovalGuidance(app);
    ASSERT_EQ(stopped.startupItems().size(), 2);
    // Both definitions lie in the system root's Library, so the agent counts as locked as well as
    // the daemon.
    EXPECT_EQ(stopped.lockedStartupCount(), 2);
    EXPECT_FALSE(stopped.running());

    // Only the daemon's program runs, and it is outside the bundle. The running state can
    // therefore come only from the matched startup item.
    AppScanner::detail::setProcessExecutableSourceForTesting([daemonProgram] { return QStringList {daemonProgram}; });
    const RemovalGuidanceSnapshot running = AppScanner::inspectRemovalGuidance(app);
    EXPECT_TRUE(running.running());
    EXPECT_EQ(running.nextStep(), Step::stopAndCheck);
}

TEST_F(InspectionTest, AnExecutableNameThatLeavesTheBundleIsNotUsedForMatching)
{
    const QString path = applications() + QStringLiteral("/Ab.app");
    // Appended to Contents/MacOS, the three ".." steps leave MacOS, Contents and Ab.app in turn,
    // so the name points to Ab-helper beside the bundle.
    const QString escaping = QStringLiteral("../../../Ab-helper");
    test::writeBundle(path, {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.ab")},
                             {QStringLiteral("CFBundleExecutable"), escaping}});
    // A definition whose program is exactly the path the unusable name would give.
    test::writeLaunchDefinition(env().home() + QStringLiteral("/Library/LaunchAgents/unrelated.plist"),
                                QStringLiteral("unrelated"), path + QStringLiteral("/Contents/MacOS/") + escaping);
    const auto snapshot = AppScanner::inspectRemovalGuidance(test::appRecord(path, QStringLiteral("org.example.ab")));
    // The unusable name costs only the match by executable. The bundle is still confirmed by its
    // identifier.
    EXPECT_EQ(snapshot.status(), Status::present);
    EXPECT_TRUE(snapshot.startupItems().isEmpty());
}

TEST_F(InspectionTest, ThisApplicationItselfIsUnavailableUnlessItsBundleCannotBeConfirmed)
{
    const QString own = applications() + QStringLiteral("/Sorvane.app");
    test::writeApp(own, QStringLiteral("app.sorvane.Sorvane"));
    // Makes the fixture bundle count as the application that is now running.
    platform::Locations::setMainBundlePathForTesting(own);

    const auto itself = AppScanner::inspectRemovalGuidance(test::appRecord(own, QStringLiteral("app.sorvane.Sorvane")));
    EXPECT_EQ(itself.status(), Status::present);
    EXPECT_TRUE(itself.protectedApp());
    EXPECT_TRUE(itself.isSorvaneItself);
    EXPECT_EQ(itself.nextStep(), Step::unavailable);

    // Same path, but another identifier than the one in the bundle. Protection stays, because it
    // follows the path, while the claim to be Sorvane itself needs a confirmed bundle.
    const auto mismatch = AppScanner::inspectRemovalGuidance(test::appRecord(own, QStringLiteral("app.sorvane.Other")));
    EXPECT_EQ(mismatch.status(), Status::unverified);
    EXPECT_TRUE(mismatch.protectedApp());
    EXPECT_FALSE(mismatch.isSorvaneItself);
}

} // namespace
