/*
 * Tests the check that runs after an app was removed and tells what is still there. It starts from
 * the app as the cleanup plan described it, keeps planned items that still exist, and adds files
 * and launch entries that carry or mention the app's identifier. The result is sorted by safety
 * level and then by size. Each test therefore sets up the disk and fills in the app before it
 * calls the recheck.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include <QDir>

using namespace sorvane;
using namespace sorvane::test;
using Kind = CleanupCandidate::Kind;
using Level = CleanupCandidate::SafetyLevel;

namespace {

class RecheckTest : public ScannerTest {};

// Fills the fields by position, with the path given twice. Only a protected item is not
// selectable, and nothing is selected beforehand, so a selected item in a result did not get that
// from the plan.
CleanupCandidate candidate(const QString& path, Kind kind, Level level, qint64 size, const QString& label = QStringLiteral("plan"))
{
    return CleanupCandidate {path, kind, label, path, size, level, QStringLiteral("from the plan"), false, level != Level::protected_, {}};
}

} // namespace

TEST_F(RecheckTest, WhatRemainsAndInWhichOrder)
{
    const QString id = QStringLiteral("com.example.gone");
    const QString cache = homeFolder(QStringLiteral("Library/Caches/") + id);
    writeFileOfSize(cache + QStringLiteral("/c"), 30000);
    const QString prefs = writeFileOfSize(homeFolder(QStringLiteral("Library/Preferences")) + QLatin1Char('/') + id + QStringLiteral(".plist"), 2000);
    const QString installer = writeFileOfSize(homeFolder(QStringLiteral("Downloads")) + QStringLiteral("/Gone.dmg"), 9000);
    // The file name says nothing about the app; the entry can be found only through the label
    // inside it.
    const QString userAgent = writePlist(homeFolder(QStringLiteral("Library/LaunchAgents")) + QStringLiteral("/u.plist"),
                                         QVariantMap {{QStringLiteral("Label"), id + QStringLiteral(".agent")}, {QStringLiteral("Program"), QStringLiteral("/opt/g")}});
    // Here the link to the app is the identifier within the program path. The entry written after
    // it mentions the app nowhere and must not be listed.
    const QString daemon = writePlist(systemFolder(QStringLiteral("/Library/LaunchDaemons")) + QStringLiteral("/d.plist"),
                                      QVariantMap {{QStringLiteral("Program"), QStringLiteral("/Library/PrivilegedHelperTools/") + id + QStringLiteral(".helper")}});
    writePlist(homeFolder(QStringLiteral("Library/LaunchAgents")) + QStringLiteral("/other.plist"),
               QVariantMap {{QStringLiteral("Program"), QStringLiteral("/opt/other")}});

    AppInfo app;
    app.name = QStringLiteral("Gone");
    app.bundleIdentifier = id;
    app.path = systemFolder(QStringLiteral("/Applications")) + QStringLiteral("/Gone.app");   // moved away: missing
    app.id = app.path;
    // Of these four, only the cache comes back. The bundle and the logs no longer exist, and the
    // installer is left out although its file is still there.
    app.cleanupCandidates = {
        candidate(app.path, Kind::appBundle, Level::safe, 100000),
        candidate(cache, Kind::cache, Level::safe, 30000, QStringLiteral("plan cache")),
        candidate(installer, Kind::installer, Level::review, 9000),
        candidate(homeFolder(QStringLiteral("Library")) + QStringLiteral("/missing"), Kind::logs, Level::likely, 5),
    };

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const PostUninstallCheck check = AppScanner::recheckLeftovers(app);
    EXPECT_EQ(check.appName(), QStringLiteral("Gone"));
    // The second of slack leaves room for a time that was rounded down.
    EXPECT_GE(check.checkedAt(), before.addSecs(-1));

    QStringList paths;
    for (const CleanupCandidate& c : check.candidates())
        paths.append(c.path);
    // likely (the user agent), protected (the daemon), review (prefs), safe (the cache).
    EXPECT_EQ(paths, (QStringList {userAgent, daemon, prefs, cache}));
    // Guards the indexes up to 3 used below.
    ASSERT_EQ(check.candidates().size(), 4);
    EXPECT_EQ(check.candidates()[3].label, QStringLiteral("plan cache"));    // listed once, as the plan gave it
    EXPECT_TRUE(check.candidates()[0].defaultSelected);
    EXPECT_EQ(check.candidates()[0].evidence, QStringLiteral("User LaunchAgent still references the app"));
    EXPECT_FALSE(check.candidates()[1].isSelectable);
    EXPECT_EQ(check.candidates()[1].safetyLevel, Level::protected_);
    // The two lists split the four items: the protected daemon is locked, the other three can be
    // removed.
    EXPECT_EQ(check.removableCandidates().size(), 3);
    EXPECT_EQ(check.lockedCandidates().size(), 1);
}

TEST_F(RecheckTest, PlaceholderIdentifierAndCompleteRemoval)
{
    AppInfo app;
    app.name = QStringLiteral("Nameless");
    app.bundleIdentifier = AppScanner::unknownBundleID;
    app.path = systemFolder(QStringLiteral("/Applications")) + QStringLiteral("/Nameless.app");
    app.id = app.path;
    // The folder bears the app's name, yet it is not reported: with the placeholder identifier, a
    // name alone is not enough.
    writeFileOfSize(homeFolder(QStringLiteral("Library/Application Support/Nameless")) + QStringLiteral("/x"), 9000);
    EXPECT_TRUE(AppScanner::recheckLeftovers(app).candidates().isEmpty());

    // The bundle now exists again where the plan had it, as after a move that failed, so the
    // recheck must report the app itself.
    QDir().mkpath(app.path + QStringLiteral("/Contents"));
    app.cleanupCandidates = {candidate(app.path, Kind::appBundle, Level::safe, 1)};
    const PostUninstallCheck failedMove = AppScanner::recheckLeftovers(app);
    ASSERT_EQ(failedMove.candidates().size(), 1);
    EXPECT_EQ(failedMove.candidates()[0].kind, Kind::appBundle);
}

TEST_F(RecheckTest, LevelsSortByRawTextThenSize)
{
    QList<CleanupCandidate> plan;
    // Levels are compared by their text, so the order is alphabetical and not by risk: likely,
    // protected, review, safe. Within likely, 50 comes before 3.
    const std::pair<Level, qint64> rows[] = {{Level::safe, 1}, {Level::review, 2}, {Level::likely, 3}, {Level::protected_, 4}, {Level::likely, 50}};
    int n = 0;
    // Each file gets its own name, so that no item is dropped as missing or as a duplicate. All
    // hold 10 bytes, while the result shows the sizes given here: planned items keep the size from
    // the plan and are not measured again.
    for (const auto& [level, size] : rows)
        plan.append(candidate(writeFileOfSize(env().root() + QStringLiteral("/f%1").arg(n++), 10), Kind::logs, level, size));
    AppInfo app;
    app.name = QStringLiteral("X");
    app.bundleIdentifier = AppScanner::unknownBundleID;
    app.path = env().root() + QStringLiteral("/X.app");
    app.cleanupCandidates = plan;

    QList<std::pair<Level, qint64>> got;
    for (const CleanupCandidate& c : AppScanner::recheckLeftovers(app).candidates())
        got.append({c.safetyLevel, c.sizeBytes});
    EXPECT_EQ(got, (QList<std::pair<Level, qint64>> {{Level::likely, 50}, {Level::likely, 3}, {Level::protected_, 4}, {Level::review, 2}, {Level::safe, 1}}));
}
