/*
 * Checks how repaired copies are named and which leftover work folders are cleaned away. Suggested
 * names come from a diagnostic's path and kind without touching the disk, while unique names also
 * look at what the target folder already holds. The cleanup tests fill the private temporary
 * folder with entries that each differ from a removable one in one respect, such as age, prefix,
 * type or owner, and then look at what survived. Because the cleanup goes by modification time,
 * ages are set after the contents have been made.
 */
#include "platform/Locations.h"
#include "repair/ZadiDezurEziEngineNaming.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace sorvane;
namespace Engine = sorvane::ZadiDezurEziEngine;
using sorvane::test::IsolatedTest;

namespace {

// Sets just the path and the kind and leaves the other fields at their defaults. The path need not
// exist.
FileRepairDiagnostic diagnosticFor(const QString& path, FileRepairKind kind)
{
    FileRepairDiagnostic d;
    d.sourceURL = path;
    d.kind = kind;
    return d;
}

TEST(RepairNamingTest, SuggestedNames)
{
    struct Case {
        const char* source;
        FileRepairKind kind;
        const char* expected;
    };
    // The name is split at its last dot, so archive.tar.zip becomes archive.tar plus zip. A dot at
    // the very start or end does not begin an extension, so the suffix goes after the whole name.
    // Among the images, HEIC, GIF and PNG give a lower-case png, while JPG and tiff keep their
    // extension as spelled.
    const Case cases[] = {
        {"/x/Report.PDF", FileRepairKind::pdfDocument, "Report-repaired.PDF"},
        {"/x/IMG_0001.HEIC", FileRepairKind::imageFile, "IMG_0001-repaired.png"},
        {"/x/anim.gif", FileRepairKind::imageFile, "anim-repaired.png"},
        {"/x/photo.png", FileRepairKind::imageFile, "photo-repaired.png"},
        {"/x/photo.JPG", FileRepairKind::imageFile, "photo-repaired.JPG"},
        {"/x/scan.tiff", FileRepairKind::imageFile, "scan-repaired.tiff"},
        {"/x/notes", FileRepairKind::zipArchive, "notes-repaired"},
        {"/x/archive.tar.zip", FileRepairKind::zipArchive, "archive.tar-repaired.zip"},
        {"/x/clip.heic", FileRepairKind::unknown, "clip-repaired.heic"},   // only images switch to PNG
        {"/x/.hidden", FileRepairKind::unknown, ".hidden-repaired"},
        {"/x/trailing.", FileRepairKind::unknown, "trailing.-repaired"},
        {"/x/Sound Track.m4a", FileRepairKind::audioFile, "Sound Track-repaired.m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Engine::suggestedOutputName(diagnosticFor(c.source, c.kind)), QString(c.expected));
    }
}

using RepairUniqueNameTest = IsolatedTest;

// Numbering starts at (2) and stands before the extension, or at the end when there is none. The
// function only looks for a free name, so each step has to occupy the name before the next one is
// offered.
TEST_F(RepairUniqueNameTest, CountsUpPastEverythingThatExists)
{
    const QString folder = env().makeDir("out");
    const auto pdf = diagnosticFor("/src/Report.pdf", FileRepairKind::pdfDocument);
    const auto bare = diagnosticFor("/src/notes", FileRepairKind::zipArchive);

    EXPECT_EQ(Engine::uniqueOutputURL(pdf, folder), folder + "/Report-repaired.pdf");
    env().writeFile(folder + "/Report-repaired.pdf", "a");
    EXPECT_EQ(Engine::uniqueOutputURL(pdf, folder), folder + "/Report-repaired (2).pdf");
    // A folder and a dangling link occupy a name as much as a file does.
    QDir().mkpath(folder + "/Report-repaired (2).pdf");
    // QFileInfo::exists follows links and reports a dangling one as absent. The search has to
    // notice the link itself, or it would offer (3) and the copy would be written through the
    // link.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(folder + "/Report-repaired (3).pdf").constData()), 0);
    EXPECT_EQ(Engine::uniqueOutputURL(pdf, folder), folder + "/Report-repaired (4).pdf");

    EXPECT_EQ(Engine::uniqueOutputURL(bare, folder), folder + "/notes-repaired");
    env().writeFile(folder + "/notes-repaired", "a");
    EXPECT_EQ(Engine::uniqueOutputURL(bare, folder), folder + "/notes-repaired (2)");
    EXPECT_FALSE(QFileInfo::exists(folder + "/notes-repaired (2)")); // nothing is created
}

class RepairStaleWorkFolderTest : public IsolatedTest {
protected:
    QString tmp() const { return platform::Locations::privateTemporaryDirectory(); }

    // Only the outer folder gets the age; inner and its file keep the current time. Creating inner
    // refreshes the outer folder's modification time, so the age has to be set last.
    QString folderAged(const QString& name, qint64 ageSeconds)
    {
        const QString path = tmp() + "/" + name;
        QDir().mkpath(path + "/inner");
        env().writeFile(path + "/inner/file.bin", "data");
        age(path, ageSeconds);
        return path;
    }

    // Sets access and modification time together, and with AT_SYMLINK_NOFOLLOW a link would get
    // the time itself instead of its target. It returns void because ASSERT_EQ needs that; a
    // failure ends this helper and not the test that called it.
    static void age(const QString& path, qint64 ageSeconds)
    {
        const qint64 when = QDateTime::currentSecsSinceEpoch() - ageSeconds;
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
};

TEST_F(RepairStaleWorkFolderTest, RemovesOnlyOldWorkFoldersOfThisUser)
{
    ASSERT_FALSE(tmp().isEmpty());
    // The limit lies between the two ages used here: 86,401 s is removed and 23 h, 82,800 s, is
    // kept. The other entries are three days old, so age is not what saves them.
    const qint64 day = 86400;
    const QString stale = folderAged("SorvaneRepair-old", day + 1);
    const QString fresh = folderAged("SorvaneRepair-fresh", 23 * 3600);
    const QString otherPrefix = folderAged("SorvaneContentRescue-old", 3 * day);
    const QString lowerCase = folderAged("sorvanerepair-old", 3 * day);
    const QString plainFile = env().writeFile(tmp() + "/SorvaneRepair-file", "x");
    age(plainFile, 3 * day);

    // A link to an old folder elsewhere: neither the link's target nor its
    // contents may be touched.
    const QString outside = env().makeDir("outside/SorvaneRepair-target");
    env().writeFile(outside + "/keep.txt", "keep");
    // Set after keep.txt is written, since adding a file refreshes the folder's time. The target
    // now looks removable in itself, so a cleanup that followed the link would find an old folder
    // with a matching name.
    age(outside, 3 * day);
    const QString link = tmp() + "/SorvaneRepair-link";
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);

    // An old work folder that holds a link to outside data: the link goes, the data stays.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(stale + "/inner/escape").constData()), 0);
    // Sets the age again after the work inside, so the case stays just past the limit.
    age(stale, day + 1);

    Engine::cleanupStaleTemporaryDirectories();

    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(fresh + "/inner/file.bin"));
    EXPECT_TRUE(QFileInfo::exists(otherPrefix));
    EXPECT_TRUE(QFileInfo::exists(lowerCase));
    EXPECT_TRUE(QFileInfo::exists(plainFile));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Guards against both links at once: the one beside the work folders and the one inside the
    // removed folder lead to this same file.
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
}

// Each start cleans up: with no private temporary folder there is nothing to
// clean, and none is made for it.
TEST_F(RepairStaleWorkFolderTest, MakesNoFolderToCleanUp)
{
    // Composed by hand instead of calling tmp(), so the test does not depend on whether asking for
    // the folder creates it.
    const QString folder = QDir::tempPath() + QStringLiteral("/sorvane-") + QString::number(::getuid());
    ASSERT_FALSE(QFileInfo::exists(folder));
    Engine::cleanupStaleTemporaryDirectories();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(RepairStaleWorkFolderTest, LeavesFoldersOfOtherUsersAlone)
{
    // Only a privileged process can give a folder away. Root could also delete it, so its survival
    // shows that the owner was checked and not merely that the deletion failed.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const QString foreign = folderAged("SorvaneRepair-foreign", 3 * 86400);
    // Only the outer folder changes hands. Its name and age still match a removable one, which
    // leaves the owner as the one reason to keep it.
    ASSERT_EQ(::lchown(QFile::encodeName(foreign).constData(), 12345, 12345), 0);
    age(foreign, 3 * 86400);
    Engine::cleanupStaleTemporaryDirectories();
    EXPECT_TRUE(QFileInfo::exists(foreign + "/inner/file.bin"));
}

} // namespace
