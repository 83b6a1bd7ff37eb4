/*
 * Checks which entries of the Downloads folder are offered as installers, with what name and size,
 * and which applications an installer is matched to. The folder tests prepare Downloads in the
 * test home and read it back through installerCandidates. The matching test calls installerMatches
 * directly with names and identifiers from a table, so it needs no files.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include <QDir>

using namespace sorvane;
using namespace sorvane::test;

namespace {
class InstallerTest : public ScannerTest {};
} // namespace

TEST_F(InstallerTest, CollectsDownloadsEntriesByExtension)
{
    const QString downloads = homeFolder(QStringLiteral("Downloads"));
    writeFileOfSize(downloads + QStringLiteral("/Setup.DMG"), 10000);
    writeFileOfSize(downloads + QStringLiteral("/tool.tar.zip"), 10000);
    writeFileOfSize(downloads + QStringLiteral("/empty.pkg"), 0);
    writeFileOfSize(downloads + QStringLiteral("/.hidden.zip"), 10000);
    writeFileOfSize(downloads + QStringLiteral("/sub/inner.dmg"), 10000);
    writeFileOfSize(downloads + QStringLiteral("/notes.txt"), 10000);
    writeFileOfSize(downloads + QStringLiteral("/archive.xip"), 10000);
    QDir().mkpath(downloads + QStringLiteral("/Bundle.pkg/Contents"));

    QList<AppScanner::InstallerCandidate> found = AppScanner::installerCandidates();
    // Sorting here fixes the indexes used below whatever order the scanner returns; capitals sort
    // before small letters, which puts Setup ahead of empty.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    QStringList names;
    for (const auto& i : found)
        names.append(i.name);
    // Setup.DMG shows that capitals in the extension are accepted, and tool.tar.zip that only the
    // last extension is dropped. A bundle folder and an empty file are listed, while the hidden
    // file, the one in a subfolder and the .txt and .xip files are not.
    EXPECT_EQ(names, (QStringList {QStringLiteral("Bundle"), QStringLiteral("Setup"), QStringLiteral("empty"), QStringLiteral("tool.tar")}));
    for (const auto& i : found)
        EXPECT_EQ(i.sizeBytes, AppScanner::fileSize(i.path)) << i.path.toStdString();
    EXPECT_EQ(found[2].sizeBytes, 0);
    EXPECT_EQ(found[1].path, downloads + QStringLiteral("/Setup.DMG"));
}

TEST_F(InstallerTest, MissingDownloadsGivesNothing)
{
    EXPECT_TRUE(AppScanner::installerCandidates().isEmpty());
}

TEST(InstallerMatchTest, Tokens)
{
    struct Case {
        const char* installerName;
        const char* appName;
        QString bundleID;
        bool matches;
    };
    // Names are compared without separators or case: My-App_2.1 begins with myapp once they are
    // gone. Arc has three characters, too few for the name rule, whereas Some has four and matches
    // Something.
    const Case cases[] = {
        {"My-App_2.1", "My App", QStringLiteral("org.other.thing"), true},
        {"Arc-Setup", "Arc", QStringLiteral("co.xyz.xyz"), false},                  // short name, short parts
        {"Arc-Setup", "Arc", QStringLiteral("co.arcsetup.x"), true},                 // vendor part of 4+ characters
        {"thebrowsercompany-arc", "Arc", QStringLiteral("company.thebrowser.arc"), true},
        {"comexampletool-1", "Tool", QStringLiteral("com.ex.tool"), true},          // the name rule
        {"comextool", "Xyz", QStringLiteral("com.ex.tool"), true},                  // the whole identifier, dots removed
        {"com-ex", "Xyz", QStringLiteral("com.ex.abc"), false},
        {"VendorSuite", "Other", QStringLiteral("com.vendor.product"), true},        // vendor matches every app of it
        {"Something", "Some", AppScanner::unknownBundleID, true},
        {"unknownbundleid", "Xy", AppScanner::unknownBundleID, false},              // placeholder is no identifier
        {"...", "Anything", QStringLiteral("com.anything.app"), false},             // empty installer token
        {"Photo Lab Installer", "Photo Lab", QStringLiteral("com.x.y"), true},
        {"微信安装器", "微信", QStringLiteral("com.x.y"), false},                  // two characters are too short
        {"微信电脑版安装器", "微信电脑版", QStringLiteral("com.x.y"), true},
    };
    for (const Case& c : cases) {
        // Names are decoded as UTF-8 for the Chinese rows; path and size are the same in each row,
        // so only the names and the identifier decide.
        const AppScanner::InstallerCandidate installer {QString::fromUtf8(c.installerName), QStringLiteral("/d/x.dmg"), 1};
        EXPECT_EQ(AppScanner::installerMatches(installer, QString::fromUtf8(c.appName), c.bundleID), c.matches)
            << c.installerName << " / " << c.appName;
    }
}
