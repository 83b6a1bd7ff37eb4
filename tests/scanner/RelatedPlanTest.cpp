/*
 * Checks how AppScanner turns leftovers in the Library into cleanup rows and how it joins those
 * rows with an application's other files. The first three tests lay out files in the isolated home
 * and then call relatedUsage, which looks them up on disk by bundle identifier and name. The last
 * one feeds hand-made records to cleanupCandidates and checks the finished plan. Rows are compared
 * by index, so their order is part of the contract here.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include <QDir>

using namespace sorvane;
using namespace sorvane::test;
using Kind = CleanupCandidate::Kind;
using Level = CleanupCandidate::SafetyLevel;

namespace {

class RelatedPlanTest : public ScannerTest {
protected:
    // Goes through homeFolder, which creates the path as a directory. File names therefore have to
    // be appended to the result: passing a path that ends in a file name would leave a folder
    // where the file should go.
    QString lib(const QString& relative) { return homeFolder(QStringLiteral("Library/") + relative); }

    // Compares paths exactly and returns a pointer into the caller's list, so the result is good
    // only while that list lives unchanged. A path that is not listed gives nullptr, which callers
    // must rule out before they dereference.
    static const CleanupCandidate* find(const QList<CleanupCandidate>& list, const QString& path)
    {
        for (const CleanupCandidate& c : list) {
            if (c.path == path)
                return &c;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(RelatedPlanTest, RowsLevelsAndPreselection)
{
    const QString id = QStringLiteral("com.example.notes");
    writeFileOfSize(lib(QStringLiteral("Caches/") + id) + QStringLiteral("/blob"), 40000);
    writeFileOfSize(lib(QStringLiteral("Application Support/") + id) + QStringLiteral("/db"), 30000);
    // A second Application Support folder, tied to the app by its name "Notes" and not by the
    // identifier. It gets a row of its own behind the identifier's folder.
    writeFileOfSize(lib(QStringLiteral("Application Support/Notes")) + QStringLiteral("/other"), 20000);
    writeFileOfSize(lib(QStringLiteral("Preferences")) + QLatin1Char('/') + id + QStringLiteral(".plist"), 1000);
    writeFileOfSize(lib(QStringLiteral("Saved Application State/") + id + QStringLiteral(".savedState")) + QStringLiteral("/w"), 1000);
    QDir().mkpath(lib(QStringLiteral("Containers/") + id + QStringLiteral("/Data")));
    // These 500000 bytes lie inside the container so that a recursive measurement would show up in
    // the size check further down.
    writeFileOfSize(lib(QStringLiteral("Containers/") + id) + QStringLiteral("/Data/huge"), 500000);
    QDir().mkpath(lib(QStringLiteral("Application Scripts/") + id));
    // The identifier in capitals proves that log names are compared without regard to case.
    writeFileOfSize(lib(QStringLiteral("Logs")) + QStringLiteral("/COM.EXAMPLE.NOTES.log"), 5000);
    writeFileOfSize(lib(QStringLiteral("Logs/Notes Sync")) + QStringLiteral("/a.log"), 5000);
    // Contains the name once case is ignored, so the leading dot is what has to keep it out.
    writeFileOfSize(lib(QStringLiteral("Logs")) + QStringLiteral("/.notes-hidden.log"), 5000);
    // The file name carries the identifier, but it sits one level down in a folder whose own name
    // matches nothing.
    writeFileOfSize(lib(QStringLiteral("Logs/Other")) + QStringLiteral("/com.example.notes.log"), 5000);
    // Matches by identifier and by name at once. It must yield one row, with the level of the
    // stronger match.
    writeFileOfSize(lib(QStringLiteral("Logs")) + QStringLiteral("/Notes-com.example.notes.txt"), 5000);

    const AppScanner::RelatedUsage usage = AppScanner::relatedUsage(id, QStringLiteral("Notes"));

    struct Row {
        QString path;
        Kind kind;
        Level level;
        bool selected;
    };
    // Expected rows in the order relatedUsage lists them, with the logs following after. Calling
    // lib again is harmless because these folders exist by now. The cache row is the one that
    // starts out selected; the scripts folder ranks as likely yet stays unselected, so level and
    // selection have to be checked separately.
    const Row rows[] = {
        {lib(QStringLiteral("Caches/") + id), Kind::cache, Level::safe, true},
        {lib(QStringLiteral("Application Support/") + id), Kind::applicationSupport, Level::review, false},
        {lib(QStringLiteral("Application Support/Notes")), Kind::applicationSupport, Level::review, false},
        {lib(QStringLiteral("Preferences")) + QLatin1Char('/') + id + QStringLiteral(".plist"), Kind::preferences, Level::review, false},
        {lib(QStringLiteral("Saved Application State/") + id + QStringLiteral(".savedState")), Kind::savedState, Level::review, false},
        {lib(QStringLiteral("Containers/") + id), Kind::container, Level::review, false},
        {lib(QStringLiteral("Application Scripts/") + id), Kind::applicationScripts, Level::likely, false},
    };
    // Stops the test here if rows are missing, since the loop indexes the list without a further
    // check. The comparison is "at least" because log rows share the same list.
    ASSERT_GE(usage.candidates.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const CleanupCandidate& c = usage.candidates[qsizetype(i)];
        EXPECT_EQ(c.path, rows[i].path) << i;
        EXPECT_EQ(c.id, c.path);
        EXPECT_EQ(c.kind, rows[i].kind) << i;
        EXPECT_EQ(c.safetyLevel, rows[i].level) << i;
        EXPECT_EQ(c.defaultSelected, rows[i].selected) << i;
        EXPECT_TRUE(c.isSelectable);
    }
    // The container is shown with its own entry size, not its contents.
    EXPECT_LT(usage.candidates[5].sizeBytes, 500000);

    // Logs: by identifier (any case) preselected, by name only under review; hidden
    // entries and entries of subfolders never match on their own.
    QStringList logLabels;
    // Everything behind the seven fixed rows has to be a log, so an unexpected extra row of
    // another kind would surface in the label comparison.
    for (qsizetype i = std::size(rows); i < usage.candidates.size(); ++i)
        logLabels.append(usage.candidates[i].label);
    // Sorting makes the check independent of the order in which the log entries were found. The
    // comparison is by character code: capitals "COM" come before "Notes", and the space in "Notes
    // Sync" comes before the hyphen in "Notes-com".
    logLabels.sort();
    EXPECT_EQ(logLabels, (QStringList {QStringLiteral("COM.EXAMPLE.NOTES.log"), QStringLiteral("Notes Sync"), QStringLiteral("Notes-com.example.notes.txt")}));
    const auto* byId = find(usage.candidates, lib(QStringLiteral("Logs")) + QStringLiteral("/COM.EXAMPLE.NOTES.log"));
    const auto* both = find(usage.candidates, lib(QStringLiteral("Logs")) + QStringLiteral("/Notes-com.example.notes.txt"));
    const auto* byName = find(usage.candidates, lib(QStringLiteral("Logs/Notes Sync")));
    // Has to be fatal, because the pointers are dereferenced from here on.
    ASSERT_TRUE(byId && both && byName);
    EXPECT_EQ(byId->safetyLevel, Level::likely);
    EXPECT_TRUE(byId->defaultSelected);
    // The identifier decides when both texts match: the name alone would have given review, as it
    // does for "Notes Sync".
    EXPECT_EQ(both->safetyLevel, Level::likely);
    EXPECT_EQ(byName->safetyLevel, Level::review);
    EXPECT_FALSE(byName->defaultSelected);
    // "Notes Sync" is a folder, so unlike the container it is measured with its contents, here the
    // 5000 bytes of a.log.
    EXPECT_GE(byName->sizeBytes, 5000);

    qint64 sum = 0;
    for (const CleanupCandidate& c : usage.candidates)
        sum += c.sizeBytes;
    // The total must cover all rows, including those that are not preselected.
    EXPECT_EQ(usage.total(), sum);
    // The log figure adds up both levels, the two likely entries and the one under review.
    EXPECT_EQ(usage.logs, byId->sizeBytes + both->sizeBytes + byName->sizeBytes);
    EXPECT_EQ(usage.cache, usage.candidates[0].sizeBytes);
    // Comes from the folder found by name. The next test has no such folder and expects 0,
    // although the identifier's own support folder holds data there.
    EXPECT_GT(usage.supportReview, 0);
}

// Covers the zero sizes and the duplicate lookup: an empty cache folder drops out, an empty
// scripts entry stays, and a folder reached through both identifier and name appears once.
TEST_F(RelatedPlanTest, EmptyLocationsAndNameEqualToIdentifier)
{
    const QString id = QStringLiteral("com.example.same");
    QDir().mkpath(lib(QStringLiteral("Caches/") + id));                 // measures 0: not listed
    writeFileOfSize(lib(QStringLiteral("Application Support/") + id) + QStringLiteral("/x"), 4096);
    writeFileOfSize(lib(QStringLiteral("Application Scripts")) + QLatin1Char('/') + id, 0); // own size 0: still listed

    // With the identifier passed as the name too, both lookups in Application Support lead to the
    // same folder. Listing it twice would also count its bytes twice.
    const AppScanner::RelatedUsage usage = AppScanner::relatedUsage(id, id);
    QList<Kind> kinds;
    for (const CleanupCandidate& c : usage.candidates)
        kinds.append(c.kind);
    EXPECT_EQ(kinds, (QList<Kind> {Kind::applicationSupport, Kind::applicationScripts}));
    // The folder was already claimed by the identifier, so nothing is left to count as found by
    // name.
    EXPECT_EQ(usage.supportReview, 0);
    EXPECT_EQ(usage.cache, 0);
    EXPECT_EQ(usage.candidates.last().sizeBytes, 0);
    EXPECT_EQ(usage.candidates.last().safetyLevel, Level::likely);
    EXPECT_FALSE(usage.candidates.last().defaultSelected);
}

// Identifiers and names are joined to folder paths, so a text with dots or slashes could point at
// a whole Library folder. From "Application Support", for example, the name "../Caches" leads to
// Library/Caches, which would then be offered for removal. The "data" file in each folder serves
// as the marker for such a hit.
TEST_F(RelatedPlanTest, IdentifiersAndNamesThatAreNoSinglePathComponent)
{
    // Every Library folder holds data and a log names every text below.
    for (const char* folder : {"Caches", "Application Support", "Preferences", "Saved Application State", "Containers", "Application Scripts"})
        writeFileOfSize(lib(QString::fromLatin1(folder)) + QStringLiteral("/data"), 8192);
    writeFileOfSize(lib(QStringLiteral("Logs")) + QStringLiteral("/app.log"), 8192);

    struct Case {
        QString bundleID;
        QString name;
    };
    // The first case pairs the unknown identifier with a name that does occur in "app.log", so its
    // empty result further down cannot come from a lack of matches.
    const Case cases[] = {
        {AppScanner::unknownBundleID, QStringLiteral("app")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("."), QStringLiteral(".")},
        {QStringLiteral(".."), QStringLiteral("..")},
        {QStringLiteral("../Library"), QStringLiteral("../Caches")},
        {QStringLiteral("a/b"), QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        const AppScanner::RelatedUsage usage = AppScanner::relatedUsage(c.bundleID, c.name);
        for (const CleanupCandidate& item : usage.candidates) {
            // Nothing may stand for a whole Library folder or lie outside it.
            EXPECT_FALSE(QDir(item.path).exists() && QDir(item.path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).contains(QStringLiteral("data")))
                << c.bundleID.toStdString() << " -> " << item.path.toStdString();
            // Log rows are tolerated because they come from comparing text with entry names, not
            // from building a path out of that text.
            EXPECT_EQ(item.kind, Kind::logs) << c.bundleID.toStdString() << " -> " << item.path.toStdString();
        }
        // An unknown identifier switches the search off altogether, name matches in the logs
        // included.
        if (c.bundleID == AppScanner::unknownBundleID)
            EXPECT_TRUE(usage.candidates.isEmpty());
    }
}

// The plan runs from link and bundle through related files and launch items to helpers and
// installers. The test mixes real files, whose sizes are read from disk, with invented records,
// whose sizes must be passed on untouched.
TEST_F(RelatedPlanTest, PlanOrderLevelsAndSizes)
{
    const QString home = homeFolder(QString());
    const QString agentUser = writePlist(home + QStringLiteral("/Library/LaunchAgents/u.plist"), QVariantMap {{QStringLiteral("Label"), QStringLiteral("u")}});
    const QString agentSystem = writePlist(systemFolder(QStringLiteral("/Library/LaunchDaemons")) + QStringLiteral("/s.plist"), QVariantMap {{QStringLiteral("Label"), QStringLiteral("s")}});
    // Has to exist on disk because the helper's row takes its size from the file.
    const QString helper = writeFileOfSize(systemFolder(QStringLiteral("/Library/PrivilegedHelperTools")) + QStringLiteral("/com.example.helper"), 12000);
    const LaunchAgentInfo user {agentUser, QStringLiteral("user-label"), agentUser, QStringLiteral("/x"), false, false, false, std::nullopt, LaunchItemRuntimeState::unknown};
    // Names the helper by its plain system path, while the file lies below the isolated root.
    const LaunchAgentInfo system {agentSystem, QStringLiteral("system-label"), agentSystem, QStringLiteral("/Library/PrivilegedHelperTools/com.example.helper"), true, true, true,
                                  QStringLiteral("/Library/PrivilegedHelperTools/com.example.helper"), LaunchItemRuntimeState::unknown};
    AppScanner::RelatedUsage related;
    // Nothing exists at this path, so the row can keep its 5 bytes only if it is copied over
    // without being measured again.
    related.candidates.append(CleanupCandidate {QStringLiteral("/r"), Kind::cache, QStringLiteral("r"), QStringLiteral("/r"), 5, Level::safe, {}, true, true, {}});
    const AppScanner::InstallerCandidate installer {QStringLiteral("Foo-1.0"), QStringLiteral("/d/Foo-1.0.dmg"), 77};

    // Protection concerns the link and the bundle. The other rows are expected to be identical in
    // both rounds.
    for (const bool isProtected : {false, true}) {
        const QList<CleanupCandidate> plan = AppScanner::cleanupCandidates(
            QStringLiteral("/Applications/Foo Bar.app"), QStringLiteral("/Applications/Link.app"), QStringLiteral("Shown"),
            QStringLiteral("com.example.foo"), 1234, related, {installer}, {user, system}, isProtected);
        QList<Kind> kinds;
        for (const CleanupCandidate& c : plan)
            kinds.append(c.kind);
        // Fixes the number of rows as well as their order, which makes the indexes below valid.
        // The helper follows both launch agents although it belongs to the second one.
        ASSERT_EQ(kinds, (QList<Kind> {Kind::appLink, Kind::appBundle, Kind::cache, Kind::launchAgent, Kind::launchAgent,
                                       Kind::privilegedHelper, Kind::installer}));
        // A link is labelled with its own file name and counts 0 bytes, so the bundle's size is
        // not added twice.
        EXPECT_EQ(plan[0].label, QStringLiteral("Link.app"));
        EXPECT_EQ(plan[0].sizeBytes, 0);
        // The label is built from the display name "Shown" plus the suffix, not from the bundle's
        // file name "Foo Bar.app".
        EXPECT_EQ(plan[1].label, QStringLiteral("Shown.app"));
        EXPECT_EQ(plan[1].sizeBytes, 1234);
        for (int i : {0, 1}) {
            EXPECT_EQ(plan[i].safetyLevel, isProtected ? Level::protected_ : Level::safe);
            EXPECT_EQ(plan[i].defaultSelected, !isProtected);
            EXPECT_EQ(plan[i].isSelectable, !isProtected);
        }
        EXPECT_EQ(plan[2], related.candidates[0]);
        EXPECT_EQ(plan[3].safetyLevel, Level::likely);
        EXPECT_TRUE(plan[3].defaultSelected);
        EXPECT_EQ(plan[3].label, QStringLiteral("user-label"));
        EXPECT_EQ(plan[3].sizeBytes, AppScanner::fileSize(agentUser));
        // Protected in both rounds: for this launch item its own record decides, not the flag
        // passed for the app.
        EXPECT_EQ(plan[4].safetyLevel, Level::protected_);
        EXPECT_FALSE(plan[4].isSelectable);
        // Shows that the system path in the record was mapped to the isolated root before it
        // entered the plan.
        EXPECT_EQ(plan[5].path, helper);
        EXPECT_EQ(plan[5].label, QStringLiteral("com.example.helper"));
        EXPECT_EQ(plan[5].sizeBytes, AppScanner::fileSize(helper));
        EXPECT_FALSE(plan[5].isSelectable);
        EXPECT_EQ(plan[6].label, QStringLiteral("Foo-1.0"));
        EXPECT_EQ(plan[6].sizeBytes, 77);
        // An installer can be chosen but is never preselected.
        EXPECT_EQ(plan[6].safetyLevel, Level::review);
        EXPECT_FALSE(plan[6].defaultSelected);
        EXPECT_TRUE(plan[6].isSelectable);
    }
    // The smallest plan: without a link, related files, launch items or installers the bundle
    // still gets its row, even at size 0.
    const QList<CleanupCandidate> noLink = AppScanner::cleanupCandidates(QStringLiteral("/Applications/Foo.app"), std::nullopt, QStringLiteral("Foo"),
                                                                         QStringLiteral("com.example.foo"), 0, AppScanner::emptyRelatedUsage(), {}, {}, false);
    ASSERT_EQ(noLink.size(), 1);
    EXPECT_EQ(noLink[0].kind, Kind::appBundle);
}
