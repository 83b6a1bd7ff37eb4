/*
 * Checks which paths the removal policy lets go to the trash, and when it may ask for
 * administrator approval. The fixture first builds a real tree of folders, files and symbolic
 * links, because several answers depend on what exists and where links lead. The tests then walk
 * tables of shorthand paths, expand them, wrap them as candidates, applications or cleanup items,
 * and compare the policy's answer with the expected column. The last test works on plain strings
 * alone.
 */
#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "core/SafeCleanupItem.h"
#include "removal/SafetyPolicy.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace sorvane;
using sorvane::test::IsolatedTest;
using Kind = CleanupCandidate::Kind;

namespace {

// The path doubles as the id, and fields not set here keep their defaults, so the tables vary just
// kind, path and the selectable flag.
CleanupCandidate candidate(Kind kind, const QString& path, bool selectable = true)
{
    CleanupCandidate c;
    c.id = path;
    c.kind = kind;
    c.path = path;
    c.isSelectable = selectable;
    return c;
}

AppInfo app(const QString& path, bool isProtected = false)
{
    AppInfo a;
    a.id = path;
    a.path = path;
    a.isProtected = isProtected;
    return a;
}

} // namespace

// A macOS-shaped tree: "~" is the test home, "S" the system root.
class SafetyPolicyTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // Must come first, since at() asks env() for the home and the system root.
        IsolatedTest::SetUp();
        // Near misses stand beside the accepted folders: "CachesOld" and "Applications Old" extend
        // a real name, "optional" starts with "opt", and "library/caches" differs in case.
        for (const char* dir : {"~/Library/Caches/com.x", "~/Library/CachesOld/com.x", "~/library/caches/com.x",
                                "~/Library/Application Support/com.x", "~/Library/Group Containers/group.x",
                                "~/Library/Mobile Documents/x", "~/Documents/secret", "~/Applications/Real.app/Contents",
                                "S/Applications/X.app/Contents", "S/Applications/Upper.APP/Contents",
                                "S/Applications Old/X.app/Contents", "S/optional/X.app/Contents", "S/opt/X.app/Contents",
                                "S/usr/local/Cellar/x/1.0/X.app/Contents", "S/System/Applications/Sys.app/Contents",
                                "S/Volumes/Ext/Away.app/Contents"})
            QDir().mkpath(at(dir));
        for (const char* file : {"~/Downloads/setup.dmg", "~/Library/Logs/x.log", "~/Library/LaunchAgents/com.x.plist",
                                 "~/Documents/secret/secret.txt", "~/Documents/x", "S/Applications/Plain.app",
                                 "S/Library/LaunchAgents/com.x.plist", "S/Library/LaunchDaemons/com.x.plist",
                                 "S/Library/PrivilegedHelperTools/com.x.helper", "~/Library/Preferences/com.x.plist"})
            env().writeFile(at(file), "x");
        // Sits in an accepted folder but leads out of it, so a check of the path text alone would
        // pass it.
        link("~/Documents/secret/secret.txt", "~/Library/Caches/link");
        link("/nowhere", "~/Library/Caches/dangling");
        // Links a whole folder, so "parentlink/secret.txt" is a regular file reached through a
        // link higher up in its path.
        link("~/Documents/secret", "~/Library/Caches/parentlink");
        link("~/Library/Caches", "~/linkToCaches");
        link("~/Applications/Real.app", "S/Applications/Link.app");
        link("/nowhere", "S/Applications/Dangling.app");
        link("S/Volumes/Ext/Away.app", "S/Applications/Away.app");
        link("~/Applications/Real.app", "~/Applications/UserLink.app");
        link("~/Applications/Real.app", "~/Desktop/Desk.app");
        link("S/opt/X.app", "S/opt/OptLink.app");
    }

    // Drops the marker and keeps the slash: "S/opt/X.app" becomes the system root followed by
    // "/opt/X.app". Text with neither marker comes back unchanged, which is how "/nowhere" serves
    // as a missing link target.
    QString at(const QString& shorthand)
    {
        if (shorthand.startsWith("~"))
            return env().home() + shorthand.mid(1);
        if (shorthand.startsWith("S/"))
            return env().systemRoot() + shorthand.mid(1);
        return shorthand;
    }
    // Takes the target first, like symlink(), which doesn't need the target to exist. A failed
    // assertion leaves this helper but not SetUp(), which goes on with the next link.
    void link(const QString& target, const QString& where)
    {
        QDir().mkpath(QFileInfo(at(where)).path());
        ASSERT_EQ(::symlink(QFile::encodeName(at(target)).constData(), QFile::encodeName(at(where)).constData()), 0);
    }
};

TEST_F(SafetyPolicyTest, PlanLeftoverAndSafeCleanupGatesJudgeWhereTheItemReallyIs)
{
    struct Row { const char* path; bool plan; bool leftover; bool safe; };
    // The gates aren't nested: a launch agent file passes just the plan gate, a group container
    // just the leftover gate. A "./" step is accepted, but ".." is refused even when it leads back
    // to an accepted folder. The folder "~/Library/Caches" itself is refused, unlike the items in
    // it.
    const Row rows[] = {
        {"~/Library/Caches/com.x", true, true, true},
        {"~/Library/Caches/./com.x", true, true, true},
        {"~/Downloads/setup.dmg", true, true, true},
        {"~/Library/Logs/x.log", true, true, true},
        {"~/Library/Application Support/com.x", true, true, false},
        {"~/Library/Preferences/com.x.plist", true, true, false},
        {"~/Library/LaunchAgents/com.x.plist", true, false, false},
        {"~/Library/Group Containers/group.x", false, true, false},
        {"~/Library/Mobile Documents/x", false, false, false},
        {"~/Documents/x", false, false, false},
        {"~/Library/CachesOld/com.x", false, false, false},
        {"~/library/caches/com.x", false, false, false},
        {"~/Library/Caches", false, false, false},
        {"~/Downloads", false, false, false},
        {"~/Library/Caches/link", false, false, false},
        {"~/Library/Caches/dangling", false, false, false},
        {"~/Library/Caches/missing", false, false, false},
        {"~/Library/Caches/parentlink/secret.txt", false, false, false},
        {"~/linkToCaches/com.x", false, false, false},
        {"~/Library/Caches/../Caches/com.x", false, false, false},
        {"~/Documents/../Library/Caches/com.x", false, false, false},
        {"S/System/Applications/Sys.app", false, false, false},
    };
    const AppInfo owner = app(at("S/Applications/X.app"));
    for (const Row& row : rows) {
        const QString path = at(row.path);
        // The kind stays cache even for the plist and dmg rows, so the answers differ by location,
        // not by kind.
        EXPECT_EQ(SafetyPolicy::canMoveCandidateToTrash(candidate(Kind::cache, path), owner), row.plan) << row.path;
        EXPECT_EQ(SafetyPolicy::canMoveStandaloneCandidateToTrash(candidate(Kind::cache, path)), row.leftover) << row.path;
        SafeCleanupItem item;
        item.path = path;
        EXPECT_EQ(SafetyPolicy::canMoveSafeCleanupItemToTrash(item), row.safe) << row.path;
        // Not selectable: refused by both gates that look at it.
        EXPECT_FALSE(SafetyPolicy::canMoveCandidateToTrash(candidate(Kind::cache, path, false), owner)) << row.path;
        EXPECT_FALSE(SafetyPolicy::canMoveStandaloneCandidateToTrash(candidate(Kind::cache, path, false))) << row.path;
    }
}

// The kind narrows the plan gate further: "~/Library/Caches/com.x" passes as a cache in the test
// above but is refused here as a launch agent.
TEST_F(SafetyPolicyTest, LaunchAgentsAndHelpersOnlyInsideTheUserLaunchAgentFolder)
{
    struct Row { Kind kind; const char* path; bool allowed; };
    const Row rows[] = {
        {Kind::launchAgent, "~/Library/LaunchAgents/com.x.plist", true},
        {Kind::launchAgent, "~/Library/LaunchAgents", false},
        {Kind::launchAgent, "S/Library/LaunchAgents/com.x.plist", false},
        {Kind::launchAgent, "S/Library/LaunchDaemons/com.x.plist", false},
        {Kind::launchAgent, "~/Library/Caches/com.x", false},
        {Kind::privilegedHelper, "S/Library/PrivilegedHelperTools/com.x.helper", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SafetyPolicy::canMoveCandidateToTrash(candidate(row.kind, at(row.path)), app(at("S/Applications/X.app"))),
                  row.allowed) << row.path;
}

TEST_F(SafetyPolicyTest, BundleGateJudgesTheResolvedLocation)
{
    struct Row { const char* path; bool isProtected; bool allowed; };
    // Link.app passes because it leads to Real.app in the home Applications folder, while Away.app
    // beside it is refused for a target under Volumes. The suffix is matched with case, so
    // Upper.APP fails, and Plain.app fails as an ordinary file.
    const Row rows[] = {
        {"S/Applications/X.app", false, true},
        {"S/Applications/X.app", true, false},
        {"S/System/Applications/Sys.app", false, false},
        {"S/Applications/Upper.APP", false, false},
        {"S/Applications/Plain.app", false, false},
        {"S/Applications/Link.app", false, true},
        {"S/Applications/Away.app", false, false},
        {"S/Applications/Dangling.app", false, false},
        {"S/Applications Old/X.app", false, false},
        {"S/optional/X.app", false, false},
        {"S/opt/X.app", false, true},
        {"S/usr/local/Cellar/x/1.0/X.app", false, true},
        {"~/Applications/Real.app", false, true},
        {"S/Applications/../Applications/X.app", false, false},
    };
    for (const Row& row : rows) {
        const AppInfo a = app(at(row.path), row.isProtected);
        EXPECT_EQ(SafetyPolicy::canMoveAppBundleToTrash(a), row.allowed) << row.path;
        EXPECT_EQ(SafetyPolicy::canMoveCandidateToTrash(candidate(Kind::appBundle, a.path), a), row.allowed) << row.path;
    }
    // The plan's bundle item must be the application's own bundle.
    EXPECT_FALSE(SafetyPolicy::canMoveCandidateToTrash(candidate(Kind::appBundle, at("S/opt/X.app")), app(at("S/Applications/X.app"))));
    // The "./" makes the two paths differ as text, yet they count as the same bundle.
    EXPECT_TRUE(SafetyPolicy::canMoveCandidateToTrash(candidate(Kind::appBundle, at("S/Applications/./X.app")), app(at("S/Applications/X.app"))));
}

// The link's own place matters here, not its target: Dangling.app passes although its target
// doesn't exist, and OptLink.app fails although S/opt/X.app passes the bundle gate. X.app fails
// because it is a real folder.
TEST_F(SafetyPolicyTest, LinkGateWantsALinkInAnApplicationsFolder)
{
    struct Row { const char* path; bool allowed; };
    const Row rows[] = {
        {"S/Applications/Link.app", true},
        {"S/Applications/Dangling.app", true},
        {"~/Applications/UserLink.app", true},
        {"S/Applications/X.app", false},
        {"~/Desktop/Desk.app", false},
        {"S/opt/OptLink.app", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SafetyPolicy::canMoveCandidateToTrash(candidate(Kind::appLink, at(row.path)), app(at("S/Applications/X.app"))),
                  row.allowed) << row.path;
}

// The item need not exist: Missing.app and "X Link.app" aren't in the tree, yet both get true.
// Link.app gets true although it leads into the home folder, so the path is judged as written. The
// cache row is refused by kind, since the same path passes as a bundle.
TEST_F(SafetyPolicyTest, ApprovalMayBeAskedOnlyOutsideTheUserApplicationsFolder)
{
    struct Row { Kind kind; const char* path; bool selectable; bool mayAsk; };
    const Row rows[] = {
        {Kind::appBundle, "S/Applications/X.app", true, true},
        {Kind::appLink, "S/Applications/X Link.app", true, true},
        {Kind::appBundle, "S/usr/local/Cellar/x/1.0/X.app", true, true},
        {Kind::appBundle, "S/opt/Missing.app", true, true},
        {Kind::appBundle, "S/Applications/Link.app", true, true},
        {Kind::appBundle, "~/Applications/Real.app", true, false},
        {Kind::appBundle, "S/System/Applications/Sys.app", true, false},
        {Kind::appBundle, "S/Applications/X.app", false, false},
        {Kind::preferences, "~/Applications/x.plist", true, false},
        {Kind::cache, "S/Applications/X.app", true, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SafetyPolicy::mayRequestAdminForRemoval(candidate(row.kind, at(row.path), row.selectable)), row.mayAsk) << row.path;
    EXPECT_FALSE(SafetyPolicy::needsAdminAuthorizationForAppBundlePath(at("~/Applications")));
    // "ApplicationsX" merely shares the prefix with the user's folder, so it still needs approval.
    EXPECT_TRUE(SafetyPolicy::needsAdminAuthorizationForAppBundlePath(at("~/ApplicationsX/A.app")));
}

TEST_F(SafetyPolicyTest, AtOrUnderIsExactText)
{
    using SafetyPolicy::detail::isAtOrUnder;
    EXPECT_TRUE(isAtOrUnder("/Applications", "/Applications"));
    EXPECT_TRUE(isAtOrUnder("/Applications/X.app", "/Applications"));
    // A prefix must end at a component boundary: a space follows "/Applications" here, not a
    // slash, just as "/optional" runs on past "/opt".
    EXPECT_FALSE(isAtOrUnder("/Applications Old/X.app", "/Applications"));
    EXPECT_FALSE(isAtOrUnder("/optional/X.app", "/opt"));
    EXPECT_FALSE(isAtOrUnder("/applications/X.app", "/Applications"));
    EXPECT_TRUE(SafetyPolicy::detail::hasParentComponent("/a/../b"));
    EXPECT_TRUE(SafetyPolicy::detail::hasParentComponent("/a/.."));
    // The two dots must be a whole component; "..b" is an ordinary name.
    EXPECT_FALSE(SafetyPolicy::detail::hasParentComponent("/a/..b/c"));
}
