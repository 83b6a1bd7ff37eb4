/*
 * Tests the search for files that stay in the user's Library after their app is gone. The first
 * test judges single file names against the identifiers and name tokens of installed apps; the
 * others run the whole scan over a Library tree that they build on disk. The scan gets nothing but
 * app records and reads the folders itself, so files and bundles must be in place before it is
 * called. Names that belong to an installed app, or to a component nested in its bundle, must drop
 * out; the rest are grouped by identifier and sorted by total size.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

class LeftoverTest : public ScannerTest {
protected:
    QString lib(const QString& relative) { return homeFolder(QStringLiteral("Library/") + relative); }

    // Keeps the order of the groups, so one comparison with a list checks both which groups came
    // back and how they were sorted.
    static QStringList groupIDs(const QList<LeftoverGroup>& groups)
    {
        QStringList ids;
        for (const LeftoverGroup& g : groups)
            ids.append(g.id);
        return ids;
    }
};

} // namespace

TEST(LeftoverMatchTest, OwnershipAndGrammar)
{
    const QSet<QString> ids {QStringLiteral("com.example.tool")};
    // Tokens are stored lower case and without punctuation, so the last part of
    // "com.vendor.photo-lab" has to be reduced to "photolab" before it can match.
    const QSet<QString> tokens {QStringLiteral("tool"), QStringLiteral("photolab")};
    struct Case {
        const char* name;
        std::optional<QString> groupID;
    };
    // An owned identifier covers itself and whatever follows it after a dot, also behind a
    // ten-character prefix. "com.example.toolkit" merely begins with the same letters, so it is
    // reported. A token must equal the whole last part: "other-tool" becomes "othertool", which is
    // not "tool". The com.apple and com.sorvane names are refused although neither set holds them.
    // Reported group identifiers are lower case.
    const Case cases[] = {
        {"com.example.tool", std::nullopt},
        {"com.example.tool.plist", std::nullopt},
        {"com.example.tool.agent", std::nullopt},
        {"EXAMPLE123.com.example.tool", std::nullopt},
        {"EXAMPLE123.com.example.tool.shared", std::nullopt},
        {"com.example.toolkit", QStringLiteral("com.example.toolkit")},
        {"com.apple.Safari", std::nullopt},
        {"com.sorvane.thing", std::nullopt},
        {"com.vendor.photo-lab", std::nullopt},
        {"com.vendor.other-tool", QStringLiteral("com.vendor.other-tool")},
        {"com.vendor.tool", std::nullopt},                                         // name token of an installed app
        {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.plist", std::nullopt},
        {"0f1e2d3c4b5a69788796a5b4c3d2e1f0", std::nullopt},
        {"com.example.tool.log", std::nullopt},
        {"Org.Other.Thing.savedState", QStringLiteral("org.other.thing.savedstate")},
    };
    for (const Case& c : cases) {
        const auto match = AppScanner::leftoverMatch(QString::fromUtf8(c.name), ids, tokens);
        // Has to be an ASSERT: the next check dereferences the expected value whenever there is a
        // match, so both must be present or absent together.
        ASSERT_EQ(match.has_value(), c.groupID.has_value()) << c.name;
        if (match)
            EXPECT_EQ(match->groupID, *c.groupID) << c.name;
    }
    // The evidence keeps the spelling found on disk, without ".plist", while the display name is
    // taken from the last part alone.
    const auto toolkit = AppScanner::leftoverMatch(QStringLiteral("com.example.Toolkit.plist"), ids, tokens);
    ASSERT_TRUE(toolkit);
    EXPECT_EQ(toolkit->displayName, QStringLiteral("Toolkit"));
    EXPECT_EQ(toolkit->evidence, QStringLiteral("Identifier in filename: com.example.Toolkit"));
    EXPECT_EQ(AppScanner::displayNameFromBundleLike(QStringLiteral("com.vendor.photo-lab_pro.plist")), QStringLiteral("Photo Lab Pro"));
}

TEST_F(LeftoverTest, GroupsAcrossRootsOrderedBySize)
{
    // Each entry counts its own blocks, and a folder's own are the file
    // system's (4 KiB on ext4, none on tmpfs): the order rests on the files.
    writeFileOfSize(lib(QStringLiteral("Caches/com.gone.alpha")) + QStringLiteral("/big"), 100000);
    // This file decides alpha's place. The 100000 bytes inside the cache folder do not count,
    // since a folder entry is measured by its own blocks. With 4 KiB blocks, 30000 bytes take
    // 32768 on disk, against 12288 for the 9000 bytes of beta.
    writeFileOfSize(lib(QStringLiteral("Preferences")) + QStringLiteral("/com.gone.alpha.plist"), 30000);
    QDir().mkpath(lib(QStringLiteral("Containers/com.gone.alpha")));
    writeFileOfSize(lib(QStringLiteral("Preferences")) + QStringLiteral("/com.gone.beta.plist"), 9000);
    // A file that occupies no blocks makes no group, whereas the empty folder created next does.
    writeFileOfSize(lib(QStringLiteral("Preferences")) + QStringLiteral("/com.gone.empty.plist"), 0);
    QDir().mkpath(lib(QStringLiteral("Application Support/com.gone.folder")));
    // The hidden file, the lock file, the symbolic link and the entry of the installed app must
    // all be missing from the result, each for a different reason.
    writeFileOfSize(lib(QStringLiteral("Caches")) + QStringLiteral("/.com.gone.hidden"), 9000);
    writeFileOfSize(lib(QStringLiteral("Caches")) + QStringLiteral("/com.gone.lock.lockfile"), 9000);
    makeSymlink(lib(QStringLiteral("Caches/com.gone.alpha")), lib(QStringLiteral("Caches")) + QStringLiteral("/com.gone.linked"));
    writeFileOfSize(lib(QStringLiteral("Caches")) + QStringLiteral("/com.present.app"), 9000);

    const QString bundle = makeApp(systemFolder(QStringLiteral("/Applications")), {QStringLiteral("Present"), appInfo(QStringLiteral("com.present.app"), QStringLiteral("Present"))});
    const QList<LeftoverGroup> groups = AppScanner::scanLeftovers({appRecord(bundle, QStringLiteral("com.present.app"), QStringLiteral("Present"))});

    // Stops the test on a mismatch, because the lines below index the groups up to 2.
    ASSERT_EQ(groupIDs(groups), (QStringList {QStringLiteral("com.gone.alpha"), QStringLiteral("com.gone.beta"), QStringLiteral("com.gone.folder")}));
    const LeftoverGroup& alpha = groups[0];
    EXPECT_EQ(alpha.name, QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.matchToken, alpha.id);
    // The cache folder, the preferences file and the container folder come from three different
    // roots but share one identifier.
    ASSERT_EQ(alpha.candidates.size(), 3);
    // Each item carries its entry's own size; largest first.
    for (qsizetype i = 1; i < alpha.candidates.size(); ++i)
        EXPECT_GE(alpha.candidates[i - 1].sizeBytes, alpha.candidates[i].sizeBytes);
    // A file name is weak proof of ownership, so a leftover may be chosen by the user but is never
    // chosen beforehand.
    for (const CleanupCandidate& c : alpha.candidates) {
        EXPECT_EQ(c.safetyLevel, CleanupCandidate::SafetyLevel::review);
        EXPECT_FALSE(c.defaultSelected);
        EXPECT_TRUE(c.isSelectable);
        EXPECT_EQ(c.sizeBytes, AppScanner::shallowSizeIfExists(c.path));
    }
    // Looks the item up by kind, since its position depends on the sizes.
    const auto prefs = std::find_if(alpha.candidates.begin(), alpha.candidates.end(), [](const CleanupCandidate& c) {
        return c.kind == CleanupCandidate::Kind::preferences;
    });
    ASSERT_NE(prefs, alpha.candidates.end());
    // The text is made of the root's label, the evidence of the name match and a fixed sentence
    // that limits what the finding proves.
    EXPECT_EQ(prefs->evidence, QStringLiteral("Preferences: Identifier in filename: com.gone.alpha. No installed owner was identified; this does not establish that the app was uninstalled."));
    EXPECT_EQ(groups[2].candidates.size(), 1);
    EXPECT_EQ(groups[2].candidates[0].kind, CleanupCandidate::Kind::applicationSupport);
}

TEST_F(LeftoverTest, EqualTotalsSortByNameIgnoringCase)
{
    // Both files take the same space, so the name has to decide. Beta is written first, so the
    // expected order is not the order of creation.
    writeFileOfSize(lib(QStringLiteral("Preferences")) + QStringLiteral("/com.x.beta.plist"), 4096);
    writeFileOfSize(lib(QStringLiteral("Preferences")) + QStringLiteral("/com.x.Alpha.plist"), 4096);
    const QList<LeftoverGroup> groups = AppScanner::scanLeftovers({});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(groups[1].name, QStringLiteral("Beta"));
}

TEST_F(LeftoverTest, NestedIdentifiersAndTheBudget)
{
    const QString bundle = makeApp(systemFolder(QStringLiteral("/Applications")), {QStringLiteral("Host"), appInfo(QStringLiteral("com.host.app"), QStringLiteral("Host"))});
    // The identifier is written in mixed case but expected in lower case below, which is the form
    // that file names are compared in.
    writePlist(bundle + QStringLiteral("/Contents/Library/LoginItems/Helper.app/Contents/Info.plist"),
               QVariantMap {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("net.Vendor.Helper")}}, PlistFormat::binary);
    // A FIFO named like an Info.plist must not stop the walk.
    QDir().mkpath(bundle + QStringLiteral("/Contents/Odd"));
    // Opening a FIFO for reading waits for a writer, so a walk that went by the name alone would
    // hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(bundle + QStringLiteral("/Contents/Odd/Info.plist")).constData(), 0600), 0);
    const QString other = makeApp(systemFolder(QStringLiteral("/Applications")), {QStringLiteral("Other"), appInfo(QStringLiteral("com.other.app"), QStringLiteral("Other"))});

    struct Case {
        int budget;
        QSet<QString> expected;
    };
    // The budget limits the search for nested components only: even with 0 the identifiers of the
    // two bundles themselves are returned, while the helper is lost with 0 and 1.
    const Case cases[] = {
        {AppScanner::installedComponentBudget, {QStringLiteral("com.host.app"), QStringLiteral("net.vendor.helper"), QStringLiteral("com.other.app")}},
        {1, {QStringLiteral("com.host.app"), QStringLiteral("com.other.app")}},
        {0, {QStringLiteral("com.host.app"), QStringLiteral("com.other.app")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppScanner::installedComponentIDs({bundle, other}, c.budget), c.expected) << c.budget;

    writeFileOfSize(lib(QStringLiteral("Caches")) + QStringLiteral("/net.vendor.helper"), 4096);
    writeFileOfSize(lib(QStringLiteral("Caches")) + QStringLiteral("/net.vendor.gone"), 4096);
    // The record names com.host.app alone, so the helper's cache can be recognised as owned only
    // by reading the bundle on disk.
    const QList<LeftoverGroup> groups = AppScanner::scanLeftovers({appRecord(bundle, QStringLiteral("com.host.app"), QStringLiteral("Host"))});
    EXPECT_EQ(groupIDs(groups), QStringList {QStringLiteral("net.vendor.gone")});
}

TEST_F(LeftoverTest, PlaceholderIdentifierOwnsNothing)
{
    writeFileOfSize(lib(QStringLiteral("Caches")) + QStringLiteral("/com.some.thing"), 4096);
    // Neither the placeholder identifier nor the empty name may count as an owner; an empty token
    // that matched everything would hide real leftovers.
    const QList<LeftoverGroup> groups = AppScanner::scanLeftovers(
        {appRecord(env().root() + QStringLiteral("/missing.app"), AppScanner::unknownBundleID, QString())});
    EXPECT_EQ(groupIDs(groups), QStringList {QStringLiteral("com.some.thing")});
}
