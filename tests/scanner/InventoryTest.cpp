/*
 * Checks the application inventory that AppScanner::scan builds from folders of made-up bundles:
 * which entries become records, in what order, and with what facts, sizes, icons and running
 * state. Most tests follow one path: they write bundles, links or property lists into the test
 * folders, scan, and then compare the AppInfo records with a table or with the paths they wrote.
 * The bundles must be complete before the scan, since a record shows what lay on disk at that
 * moment. Memory counting is also tested on its own with an invented process list.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include "platform/Locations.h"
#include "platform/SystemLocations.h"
#include "support/CraftedPropertyLists.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <sys/stat.h>
#include <QProcess>
#include <QScopeGuard>
#include <QStringEncoder>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Names the three application roots the tests fill: the system one, the user's, and the one whose
// applications are protected. The helpers reduce a scan result to one property per entry and keep
// its order, so a single comparison checks both content and order.
class InventoryTest : public ScannerTest {
protected:
    QString systemApps() { return systemFolder(QStringLiteral("/Applications")); }
    QString userApps() { return homeFolder(QStringLiteral("Applications")); }
    QString protectedApps() { return systemFolder(QStringLiteral("/System/Applications")); }

    static QStringList paths(const QList<AppInfo>& apps)
    {
        QStringList out;
        for (const AppInfo& app : apps)
            out.append(app.path);
        return out;
    }
    // The candidates keep their order because the tests rely on the first one being the
    // application itself, either as a bundle or as a link to it.
    static QList<CleanupCandidate::Kind> kinds(const AppInfo& app)
    {
        QList<CleanupCandidate::Kind> out;
        for (const CleanupCandidate& c : app.cleanupCandidates)
            out.append(c.kind);
        return out;
    }
};

} // namespace

// Each bundle is reachable twice, once directly and once through a link in the other root. Four
// directory entries must therefore give two records, and what the system root holds decides how
// each bundle was reached first.
TEST_F(InventoryTest, LinksResolveToOneRecordAndTheFirstRootWins)
{
    const QString real = makeApp(systemApps(), {QStringLiteral("Editor"), appInfo(QStringLiteral("com.example.editor"), QStringLiteral("Editor"))});
    makeSymlink(real, userApps() + QStringLiteral("/Editor.app"));
    const QString userReal = makeApp(userApps(), {QStringLiteral("Viewer"), appInfo(QStringLiteral("com.example.viewer"), QStringLiteral("Viewer"))});
    const QString link = systemApps() + QStringLiteral("/Viewer.app");
    makeSymlink(userReal, link);

    const QList<AppInfo> apps = AppScanner::scan();
    // A record's path is the resolved bundle even where the scan came to it through a link, so
    // Viewer appears with its path in the user's folder.
    ASSERT_EQ(paths(apps), (QStringList {real, userReal}));
    // The real bundle was reached first: its record has no link.
    EXPECT_EQ(kinds(apps[0]).first(), CleanupCandidate::Kind::appBundle);
    // The link in the first root leads to the user's bundle: the record names the link.
    ASSERT_EQ(apps[1].cleanupCandidates.first().kind, CleanupCandidate::Kind::appLink);
    EXPECT_EQ(apps[1].cleanupCandidates.first().path, link);
    // The link is counted with no bytes of its own, so the size of the bundle behind it is not
    // mistaken for the size of the link.
    EXPECT_EQ(apps[1].cleanupCandidates.first().sizeBytes, 0);
    EXPECT_EQ(apps[1].cleanupCandidates.first().label, QStringLiteral("Viewer.app"));
    // The identity stays with the real bundle although the first cleanup candidate names the link;
    // code that needs the link has to take it from that candidate.
    EXPECT_EQ(apps[1].id, userReal);
}

TEST_F(InventoryTest, WhatCountsAsAnApplicationEntry)
{
    makeApp(systemApps(), {QStringLiteral("Alpha"), appInfo(QStringLiteral("com.example.alpha"), QStringLiteral("Alpha"))});
    makeApp(userApps(), {QStringLiteral("Alpha"), appInfo(QStringLiteral("com.example.alpha"), QStringLiteral("Alpha"))});
    // The scan does not go down into an ordinary subfolder of a root, so Nested must be missing
    // from the result.
    makeApp(systemApps() + QStringLiteral("/Utilities"), {QStringLiteral("Nested"), appInfo(QStringLiteral("com.example.nested"), QStringLiteral("Nested"))});
    makeApp(systemApps(), {QStringLiteral(".Hidden"), appInfo(QStringLiteral("com.example.hidden"), QStringLiteral("Hidden"))});
    // Unlike an installer's extension, the bundle extension is taken only in small letters, so
    // this folder is not listed.
    QDir().mkpath(systemApps() + QStringLiteral("/Upper.APP"));
    const QString file = writeFileOfSize(env().root() + QStringLiteral("/plain-file"), 100);
    makeSymlink(file, systemApps() + QStringLiteral("/ToFile.app"));
    // The target does not exist, yet the link itself is an entry with the right extension and is
    // still listed under its own name.
    makeSymlink(env().root() + QStringLiteral("/nowhere"), systemApps() + QStringLiteral("/Dangling.app"));

    const QList<AppInfo> apps = AppScanner::scan();
    QStringList names;
    for (const AppInfo& app : apps)
        names.append(app.name);
    // Seven entries are written and four are listed: the nested, the hidden and the upper-case one
    // drop out, and the two Alpha bundles both stay.
    EXPECT_EQ(names, (QStringList {QStringLiteral("Alpha"), QStringLiteral("Alpha"), QStringLiteral("Dangling"), QStringLiteral("ToFile")}));
    for (const AppInfo& app : apps) {
        if (app.name == QLatin1String("Alpha"))
            continue;
        // A link that leads to no bundle stands for itself and is measured as a link.
        EXPECT_EQ(app.bundleIdentifier, AppScanner::unknownBundleID);
        EXPECT_EQ(app.version, QStringLiteral("-"));
        EXPECT_EQ(app.sizeBytes, 0);
        EXPECT_TRUE(app.diskSizeComplete);
        EXPECT_EQ(kinds(app).first(), CleanupCandidate::Kind::appBundle);
    }
    // Two copies with the same identifier in different folders are separate records; only entries
    // that resolve to the same path are merged.
    EXPECT_NE(apps[0].path, apps[1].path);
    EXPECT_EQ(apps[0].bundleIdentifier, apps[1].bundleIdentifier);
}

TEST_F(InventoryTest, NamesVersionsAndIdentifiers)
{
    // One bundle to write and the three facts its record must show. The bundle field is the folder
    // name without its extension, which also serves as the last choice for the name.
    struct Case {
        QString bundle;
        QVariantMap info;
        QString name;
        QString version;
        QString bundleID;
    };
    // The name is the first non-empty string among the display name, the bundle name and the
    // folder name. An empty version string is kept as empty, while a missing one or the number 3
    // gives a dash. An identifier of spaces or of the wrong type counts as unknown, just like a
    // missing one.
    const Case cases[] = {
        {QStringLiteral("DisplayEmpty"), {{QStringLiteral("CFBundleDisplayName"), QString()}, {QStringLiteral("CFBundleName"), QStringLiteral("Named")}, {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.a")}, {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}},
         QStringLiteral("Named"), QStringLiteral("2.1"), QStringLiteral("com.example.a")},
        {QStringLiteral("Display"), {{QStringLiteral("CFBundleDisplayName"), QStringLiteral("Shown")}, {QStringLiteral("CFBundleName"), QStringLiteral("Other")}, {QStringLiteral("CFBundleShortVersionString"), QString()}},
         QStringLiteral("Shown"), QString(""), AppScanner::unknownBundleID},
        {QStringLiteral("NumberVersion"), {{QStringLiteral("CFBundleName"), QString()}, {QStringLiteral("CFBundleShortVersionString"), 3}, {QStringLiteral("CFBundleIdentifier"), QStringLiteral("   ")}},
         QStringLiteral("NumberVersion"), QStringLiteral("-"), AppScanner::unknownBundleID},
        {QStringLiteral("NoInfo"), {}, QStringLiteral("NoInfo"), QStringLiteral("-"), AppScanner::unknownBundleID},
        {QStringLiteral("WrongType"), {{QStringLiteral("CFBundleIdentifier"), 42}, {QStringLiteral("CFBundleName"), true}}, QStringLiteral("WrongType"), QStringLiteral("-"), AppScanner::unknownBundleID},
    };
    for (const Case& c : cases)
        makeApp(systemApps(), {c.bundle, c.info, false, PlistFormat::binary});

    // The fourth argument replaces the usual roots, so the user's and the protected folders play
    // no part in the count that follows.
    const QList<AppInfo> apps = AppScanner::scan(false, false, std::nullopt, QStringList {systemApps()});
    ASSERT_EQ(apps.size(), std::size(cases));
    for (const Case& c : cases) {
        // The lookup goes by path because the name is what is being tested: the bundle
        // DisplayEmpty, for instance, is listed as Named.
        const auto it = std::find_if(apps.begin(), apps.end(), [&](const AppInfo& a) {
            return a.path.endsWith(QLatin1Char('/') + c.bundle + QStringLiteral(".app"));
        });
        ASSERT_NE(it, apps.end()) << c.bundle.toStdString();
        EXPECT_EQ(it->name, c.name) << c.bundle.toStdString();
        EXPECT_EQ(it->version, c.version) << c.bundle.toStdString();
        EXPECT_EQ(it->bundleIdentifier, c.bundleID) << c.bundle.toStdString();
    }
}

// Protection outranks the name, and among the other applications the name is compared without
// case. By character code Bravo would come before alpha, and by name alone Aaa would come first;
// neither may happen. Zulu lies in the user's folder and still sorts together with the system
// ones.
TEST_F(InventoryTest, OrderPutsProtectedLastAndIgnoresCase)
{
    makeApp(protectedApps(), {QStringLiteral("Aaa"), appInfo(QStringLiteral("com.example.sys"), QStringLiteral("Aaa"))});
    makeApp(systemApps(), {QStringLiteral("Bravo"), appInfo(QStringLiteral("com.example.b"), QStringLiteral("Bravo"))});
    makeApp(systemApps(), {QStringLiteral("alpha"), appInfo(QStringLiteral("com.example.a"), QStringLiteral("alpha"))});
    makeApp(userApps(), {QStringLiteral("Zulu"), appInfo(QStringLiteral("com.example.z"), QStringLiteral("Zulu"))});

    const QList<AppInfo> apps = AppScanner::scan();
    QStringList names;
    for (const AppInfo& app : apps)
        names.append(app.name);
    EXPECT_EQ(names, (QStringList {QStringLiteral("alpha"), QStringLiteral("Bravo"), QStringLiteral("Zulu"), QStringLiteral("Aaa")}));
    EXPECT_TRUE(apps.last().isProtected);
    EXPECT_FALSE(apps.first().isProtected);
    // A protected application's link and bundle are locked.
    EXPECT_EQ(apps.last().cleanupCandidates.first().safetyLevel, CleanupCandidate::SafetyLevel::protected_);
    EXPECT_FALSE(apps.last().cleanupCandidates.first().isSelectable);
}

// One bundle gets something for each option to find: 300 KiB of its own data, a cache folder, a
// disk image in Downloads and a launch agent. A value of zero in the result then means that the
// option was off, not that there was nothing to find.
TEST_F(InventoryTest, OptionsDecideWhatIsRead)
{
    const QString bundle = makeApp(systemApps(), {QStringLiteral("Tool"), appInfo(QStringLiteral("com.example.tool"), QStringLiteral("Tool"), QStringLiteral("Tool"))});
    writeFileOfSize(bundle + QStringLiteral("/Contents/Resources/data"), 300 * 1024);
    writeFileOfSize(homeFolder(QStringLiteral("Library/Caches/com.example.tool")) + QStringLiteral("/c"), 20000);
    writeFileOfSize(homeFolder(QStringLiteral("Downloads")) + QStringLiteral("/Tool-1.2.dmg"), 50000);
    writePlist(homeFolder(QStringLiteral("Library/LaunchAgents")) + QStringLiteral("/com.example.tool.agent.plist"),
               QVariantMap {{QStringLiteral("Label"), QStringLiteral("com.example.tool.agent")}, {QStringLiteral("Program"), QStringLiteral("/opt/tool/agent")}});

    // The first four flags go into the scan; the last four say which groups of values must then be
    // filled in.
    struct Case {
        const char* what;
        bool sensitive, startup, installers, measure;
        bool expectRelated, expectInstallers, expectAgents, expectSize;
    };
    // The rows show how the options depend on each other. Startup items are read when either
    // startup or sensitive is set, so the third row expects the agent with startup off. Installers
    // need sensitive as well as their own flag, so the first two rows expect none although that
    // flag is set.
    const Case cases[] = {
        {"nothing", false, false, true, false, false, false, false, false},
        {"startup only", false, true, true, true, false, false, true, true},
        {"sensitive", true, false, true, true, true, true, true, true},
        {"sensitive without installers", true, false, false, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        const QList<AppInfo> apps = AppScanner::scan(c.sensitive, c.startup, std::nullopt, std::nullopt, c.installers, c.measure);
        ASSERT_EQ(apps.size(), 1) << c.what;
        const AppInfo& app = apps[0];
        EXPECT_EQ(app.cacheBytes > 0, c.expectRelated) << c.what;
        EXPECT_EQ(app.relatedBytes > 0, c.expectRelated) << c.what;
        EXPECT_EQ(app.installerCount, c.expectInstallers ? 1 : 0) << c.what;
        EXPECT_EQ(app.installerBytes > 0, c.expectInstallers) << c.what;
        EXPECT_EQ(app.launchAgents.size(), c.expectAgents ? 1 : 0) << c.what;
        // The threshold is the size of the data file alone, because the executable and the
        // property list add an amount that the test does not fix.
        EXPECT_EQ(app.sizeBytes >= 300 * 1024, c.expectSize) << c.what;
        // A scan that skips measuring must also say that the disk size is not complete, so that
        // its size is not read as a real zero.
        EXPECT_EQ(app.diskSizeComplete, c.expectSize) << c.what;
        // The sum must hold in each row, including those where some of its parts were not read and
        // stay at zero.
        EXPECT_EQ(app.totalDiskBytes(), app.sizeBytes + app.relatedBytes + app.installerBytes) << c.what;
    }
}

TEST_F(InventoryTest, OnlyAppPathComparesThePlainPath)
{
    const QString bundle = makeApp(systemApps(), {QStringLiteral("One"), appInfo(QStringLiteral("com.example.one"), QStringLiteral("One"))});
    makeApp(systemApps(), {QStringLiteral("Two"), appInfo(QStringLiteral("com.example.two"), QStringLiteral("Two"))});
    const QString link = userApps() + QStringLiteral("/LinkToOne.app");
    makeSymlink(bundle, link);

    // The filter is compared as text with the record's path. A trailing slash already makes it a
    // different text, and a link finds nothing even though it leads to the bundle, since the
    // record carries the resolved path.
    const std::pair<QString, int> cases[] = {{bundle, 1}, {bundle + QLatin1Char('/'), 0}, {link, 0}};
    for (const auto& [only, count] : cases) {
        const QList<AppInfo> apps = AppScanner::scan(false, false, only);
        EXPECT_EQ(apps.size(), count) << only.toStdString();
        if (count == 1)
            EXPECT_EQ(apps[0].path, bundle);
    }
}

TEST_F(InventoryTest, RunningStateAndMemoryFollowTheBundle)
{
    const QString bundle = makeApp(systemApps(), {QStringLiteral("Sleeper"), appInfo(QStringLiteral("com.example.sleeper"), QStringLiteral("Sleeper"), QStringLiteral("Sleeper")), true});
    // A sibling whose path merely begins with the same characters.
    makeApp(systemApps(), {QStringLiteral("Sleeper.app.backup/Inner"), appInfo(QStringLiteral("com.example.inner"), QStringLiteral("Inner"), QStringLiteral("Inner")), true});
    // This path shares the prefix ending in Sleeper.app with the bundle, so a comparison without a
    // closing slash would count its process for the wrong application.
    const QString siblingExe = systemApps() + QStringLiteral("/Sleeper.app.backup/Inner.app/Contents/MacOS/Inner");

    QProcess first, second, other;
    first.start(bundle + QStringLiteral("/Contents/MacOS/Sleeper"), {QStringLiteral("60")});
    second.start(bundle + QStringLiteral("/Contents/MacOS/Sleeper"), {QStringLiteral("60")});
    other.start(siblingExe, {QStringLiteral("60")});
    ASSERT_TRUE(first.waitForStarted() && second.waitForStarted() && other.waitForStarted());
    // A failed assertion returns from the test at once, so the guard makes sure that no process
    // outlives it. Killing a process that has already ended does nothing, which lets the end of
    // the test stop them by hand as well.
    const auto stop = qScopeGuard([&] {
        for (QProcess* p : {&first, &second, &other}) {
            p->kill();
            p->waitForFinished();
        }
    });

    // A started process need not show its final path in the process table yet. Polling until both
    // are seen inside the bundle keeps the scan below from running too early; the added slash
    // leaves the sibling's process out of the count.
    ASSERT_TRUE(waitUntil([&] {
        int inside = 0;
        for (const RunningProcessEntry& e : AppScanner::runningProcessSnapshot())
            inside += e.path.startsWith(bundle + QLatin1Char('/')) ? 1 : 0;
        return inside == 2;
    }));
    const QList<AppInfo> apps = AppScanner::scan(false, false, bundle);
    ASSERT_EQ(apps.size(), 1);
    EXPECT_TRUE(apps[0].isRunning);

    EXPECT_GT(apps[0].memoryBytes, 0);

    // Each process is waited for after the kill, because one that is still in the process table
    // would make the second scan report the application as running.
    other.kill();
    other.waitForFinished();
    first.kill();
    first.waitForFinished();
    second.kill();
    second.waitForFinished();
    const QList<AppInfo> after = AppScanner::scan(false, false, bundle);
    ASSERT_EQ(after.size(), 1);
    EXPECT_FALSE(after[0].isRunning);
    EXPECT_EQ(after[0].memoryBytes, 0);
}

TEST_F(InventoryTest, DatesComeFromTheBundleFolder)
{
    const QString bundle = makeApp(systemApps(), {QStringLiteral("Dated"), appInfo(QStringLiteral("com.example.dated"), QStringLiteral("Dated"))});
    const QList<AppInfo> apps = AppScanner::scan();
    ASSERT_EQ(apps.size(), 1);
    const auto dates = AppScanner::usageDates(bundle);
    // The record must carry the same date that usageDates gives for the bundle folder, so the two
    // ways of asking cannot drift apart.
    EXPECT_EQ(apps[0].installedDate, dates.installed);
    ASSERT_TRUE(apps[0].installedDate.has_value());
    // The folder was made moments ago; ten minutes either way leave room for a slow machine and
    // still rule out a date from somewhere else.
    EXPECT_LE(qAbs(apps[0].installedDate->secsTo(QDateTime::currentDateTimeUtc())), 600);
    EXPECT_FALSE(AppScanner::usageDates(env().root() + QStringLiteral("/missing.app")).installed.has_value());
}

TEST(MemoryForAppTest, CountsEntriesInsideOrRunningTheExecutable)
{
    const QString bundle = QStringLiteral("/Applications/Foo.app");
    // The memory values are chosen so that a sum shows which entries went into it: 4000 would
    // betray the sibling folder and 50000 the entry whose path is the bundle folder itself.
    const QList<RunningProcessEntry> running = {
        {1, bundle + QStringLiteral("/Contents/MacOS/Foo"), 100},
        {2, bundle + QStringLiteral("/Contents/Helpers/Bar"), 20},
        {3, QStringLiteral("/Applications/Foo.app.backup/x"), 4000},
        {4, QStringLiteral("/opt/foo/real-exe"), 3},
        {5, bundle, 50000},
    };
    // Only the two entries below the bundle count: 100 + 20 = 120.
    EXPECT_EQ(AppScanner::memoryForApp(bundle, std::nullopt, running), 120);
    // The executable lies outside the bundle, so its entry is added by its exact path: 120 + 3 =
    // 123.
    EXPECT_EQ(AppScanner::memoryForApp(bundle, QStringLiteral("/opt/foo/real-exe"), running), 123);
    // Here the executable is also inside the bundle and meets both conditions, but its 100 must be
    // counted once.
    EXPECT_EQ(AppScanner::memoryForApp(bundle, bundle + QStringLiteral("/Contents/MacOS/Foo"), running), 120);
    EXPECT_EQ(AppScanner::memoryForApp(QStringLiteral("/Applications/None.app"), std::nullopt, running), 0);
}

TEST_F(InventoryTest, IconOnlyFromARegularFileInsideResources)
{
    // The picture is encoded once in memory and the same bytes are written for the cases that need
    // a file, so the outcome depends on the file's name, place and kind and not on its content.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    struct Case {
        QString bundle;
        QString iconFile;      // CFBundleIconFile
        QString writeAs;       // what lies in Contents/Resources, "" for nothing, "fifo" for a FIFO
        bool hasIcon;
    };
    // A name without an extension is looked up with .icns added. The Escaping row has an Icon.png
    // in its Resources folder and still expects no icon, so a name with parent steps must be
    // refused as a whole and not shortened to its last part.
    const Case cases[] = {
        {QStringLiteral("Plain"), QStringLiteral("Icon.png"), QStringLiteral("Icon.png"), true},
        {QStringLiteral("NoExtension"), QStringLiteral("Icon"), QStringLiteral("Icon.icns"), true},
        {QStringLiteral("Escaping"), QStringLiteral("../../Icon.png"), QStringLiteral("Icon.png"), false},
        {QStringLiteral("Missing"), QStringLiteral("Icon.png"), QString(), false},
        {QStringLiteral("Fifo"), QStringLiteral("Icon.png"), QStringLiteral("fifo"), false},
    };
    for (const Case& c : cases) {
        QVariantMap info = appInfo(QStringLiteral("com.example.") + c.bundle.toLower(), c.bundle);
        info.insert(QStringLiteral("CFBundleIconFile"), c.iconFile);
        const QString bundle = makeApp(systemApps(), {c.bundle, info});
        const QString resources = bundle + QStringLiteral("/Contents/Resources/");
        QDir().mkpath(resources);
        // Opening a FIFO for reading waits for a writer, and none comes here. The scan has to
        // notice that this is no regular file before it reads, or the test would hang.
        if (c.writeAs == QLatin1String("fifo"))
            ASSERT_EQ(::mkfifo(QFile::encodeName(resources + c.iconFile).constData(), 0600), 0);
        else if (!c.writeAs.isEmpty())
            env().writeFile(resources + c.writeAs, png);
        if (c.bundle == QLatin1String("Escaping"))
            env().writeFile(systemApps() + QStringLiteral("/Icon.png"), png);
    }
    const QList<AppInfo> apps = AppScanner::scan();
    ASSERT_EQ(apps.size(), std::size(cases));
    for (const Case& c : cases) {
        // Searching by name works here because each property list gives the application the name
        // of its bundle.
        const auto it = std::find_if(apps.begin(), apps.end(), [&](const AppInfo& a) { return a.name == c.bundle; });
        ASSERT_NE(it, apps.end());
        EXPECT_EQ(it->icon.has_value(), c.hasIcon) << c.bundle.toStdString();
        // The icon must also yield a picture, since an icon object can exist without any image
        // data in it.
        if (it->icon)
            EXPECT_FALSE(it->icon->pixmap(28, 28).isNull()) << c.bundle.toStdString();
    }
}

// An Info.plist crafted to stop the property-list library (a dictionary key
// holding U+0000, XML nesting hidden from a tag count, or thousands of
// attributes hidden from a byte count in UTF-16) is refused like an
// unreadable one: the application is listed without its facts, and the scan
// goes on.
TEST_F(InventoryTest, ACraftedInfoPlistLeavesTheApplicationListedWithoutItsFacts)
{
    // The length is passed explicitly because the data contains zero bytes; without it the array
    // would end at the first of them.
    QByteArray binary("bplist00\xD1\x01\x02\x62\x00\x61\x00\x00\x09\x08\x0B\x10", 20);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 3;
    trailer[31] = 17;
    QList<CraftedXmlList> lists = deeplyNestedXmlLists();
    lists.prepend({"binary list with a U+0000 key", binary + trailer});
    // UTF-16 whose characters hide the bytes of '>' and '"' from a byte count.
    for (const LargeXmlList& wide : hiddenMarkupLists(50'000, utf16Forms.at(0)))
        lists.append({wide.shape, wide.data});
    for (const CraftedXmlList& crafted : lists) {
        SCOPED_TRACE(crafted.where);
        // Each turn gets an environment of its own, so the two bundles are written into an empty
        // home and nothing from the previous list is scanned again.
        IsolatedEnvironment runEnvironment;
        const QString home = runEnvironment.home() + QStringLiteral("/Applications");
        const QString bundle = makeApp(home, {QStringLiteral("Crafted"), appInfo(QStringLiteral("com.example.crafted"), QStringLiteral("Crafted"))});
        makeApp(home, {QStringLiteral("Plain"), appInfo(QStringLiteral("com.example.plain"), QStringLiteral("Plain"))});
        // This replaces the readable property list that makeApp has just written, so it must come
        // after that call. If the old one were still there, the identifier would be
        // com.example.crafted.
        runEnvironment.writeFile(bundle + QStringLiteral("/Contents/Info.plist"), crafted.data);

        const QList<AppInfo> apps = AppScanner::scan(false, false, std::nullopt, QStringList {home});
        // The plain application must be present too, which shows that the crafted list did not end
        // the scan for its neighbours.
        ASSERT_EQ(apps.size(), 2);
        // With the property list refused, the name can only come from the folder, which is called
        // Crafted as well.
        const auto it = std::find_if(apps.begin(), apps.end(), [](const AppInfo& a) { return a.name == QLatin1String("Crafted"); });
        ASSERT_NE(it, apps.end());
        EXPECT_EQ(it->bundleIdentifier, AppScanner::unknownBundleID);
        EXPECT_EQ(it->version, QStringLiteral("-"));
    }
}

// An Info.plist as other property-list readers take it: after blank lines and
// spaces, in UTF-16 too, or inside thousands of namespace declarations, which
// a property list does not have. Each is read with its facts; one whose element
// names carry a prefix is no property list, and its application is listed
// without them.
TEST_F(InventoryTest, InfoPlistsOtherReadersTakeAreReadWithTheirFacts)
{
    QVariantMap facts = appInfo(QStringLiteral("com.example.spaced"), QStringLiteral("Spaced"));
    facts.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("4.2"));
    const QByteArray info = plistBytes(facts);
    // The variants below depend on this exact beginning: the encoding name is replaced in it, and
    // the white space is put directly before it.
    ASSERT_TRUE(info.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The text is decoded, given its leading white space and encoded again, so the byte order mark
    // comes first, then the blank characters, then the declaration. The declaration has to name
    // UTF-16 to agree with the bytes; replace works on a copy because info is used again below.
    const QByteArray wide = QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                                .encode(QString::fromUtf8("\r\n  " + QByteArray(info).replace("\"UTF-8\"", "\"UTF-16\"")));
    struct Case {
        QString bundle;
        QByteArray data;
        QString bundleID;
        QString version;
    };
    std::vector<Case> cases = {
        {QStringLiteral("Newline"), "\n" + info, QStringLiteral("com.example.spaced"), QStringLiteral("4.2")},
        {QStringLiteral("Indented"), "\n\n   \t" + info, QStringLiteral("com.example.spaced"), QStringLiteral("4.2")},
        {QStringLiteral("Wide"), wide, QStringLiteral("com.example.spaced"), QStringLiteral("4.2")},
    };
    // The counter gives each generated list a bundle of its own, Namespaced1, Namespaced2 and so
    // on; equal names would overwrite each other and spoil the count of records.
    int number = 0;
    for (const LargeXmlList& list : namespacedXmlLists(1'000'000))
        cases.push_back({QStringLiteral("Namespaced%1").arg(++number), list.data,
                         list.readable ? QStringLiteral("com.example.h") : AppScanner::unknownBundleID, QStringLiteral("-")});
    for (const Case& c : cases) {
        // The identifier written first appears in no expected value, so a record that shows it was
        // not read from the data written over it.
        const QString bundle = makeApp(userApps(), {c.bundle, appInfo(QStringLiteral("com.example.unread"), c.bundle)});
        env().writeFile(bundle + QStringLiteral("/Contents/Info.plist"), c.data);
    }

    const QList<AppInfo> apps = AppScanner::scan(false, false, std::nullopt, QStringList {userApps()});
    // Refused lists count as well: an unreadable property list costs an application its facts but
    // not its place in the inventory.
    ASSERT_EQ(apps.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle.toStdString());
        // The first three cases all contain the same name, Spaced, so only the path tells their
        // records apart.
        const auto it = std::find_if(apps.begin(), apps.end(), [&](const AppInfo& a) {
            return a.path.endsWith(QLatin1Char('/') + c.bundle + QStringLiteral(".app"));
        });
        ASSERT_NE(it, apps.end());
        EXPECT_EQ(it->bundleIdentifier, c.bundleID);
        EXPECT_EQ(it->version, c.version);
    }
}
