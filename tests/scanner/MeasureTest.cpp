/*
 * Tests how much disk space a file or a folder tree is reported to take. A measurement pairs the
 * bytes with a flag that says whether everything could be read, and the tests compare it with
 * block counts they take themselves through lstat. They build trees with links, hard links, a
 * FIFO, a closed folder and paths beyond the system limit, since these are where a walk can count
 * twice, hang or stop early. The last test sets the functions that walk a folder against those
 * that look at one entry.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Uses lstat, so a link is described itself and not its target. st_blocks counts units of 512
// bytes whatever the block size of the file system: a file of 10000 bytes on 4 KiB blocks has 24
// units, which gives 12288. The -1 on failure cannot be mistaken for an empty file.
qint64 allocated(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_blocks) * 512;
}

// Builds a chain of folders below `base` whose full path is longer than the
// system allows, so the walk cannot read what lies at its end.
void makeTooDeepTree(const QString& base)
{
    int fd = ::open(QFile::encodeName(base).constData(), O_DIRECTORY | O_RDONLY);
    // ASSERT macros leave by a plain return, so this helper must stay void, and they end the
    // helper rather than the calling test.
    ASSERT_GE(fd, 0);
    // Each name stays below the usual limit of 255 bytes, while 20 levels with their slashes add
    // 5020 bytes, more than the 4096 that Linux allows for a path.
    const QByteArray name(250, 'd');
    for (int level = 0; level < 20; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        // The child is opened relative to its parent, so the parent may be closed only afterwards.
        // Working level by level this way never needs the full path.
        const int next = ::openat(fd, name.constData(), O_DIRECTORY | O_RDONLY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "deep-file", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    const QByteArray data(8192, 'z');
    ASSERT_EQ(::write(file, data.constData(), data.size()), data.size());
    ::close(file);
    ::close(fd);
}

// Removes what makeTooDeepTree built, one level at a time.
void removeTooDeepTree(int parentFd, const char* name)
{
    // Goes down to the deepest folder first, because a folder can be removed only when it is
    // empty. Each level keeps its descriptor open until its child is gone.
    const int fd = ::openat(parentFd, name, O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
    // Ends the recursion: below the last level there is no child, the open fails and the unlink
    // has nothing to remove.
    if (fd < 0) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    const QByteArray child(250, 'd');
    removeTooDeepTree(fd, child.constData());
    ::unlinkat(fd, "deep-file", 0);
    ::close(fd);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

class MeasureTest : public ScannerTest {};

} // namespace

TEST_F(MeasureTest, CountsHiddenFilesAndPackageContents)
{
    const QString bundle = env().root() + QStringLiteral("/Big.app");
    writeFileOfSize(bundle + QStringLiteral("/Contents/MacOS/Big"), 1024 * 1024);
    writeFileOfSize(bundle + QStringLiteral("/Contents/Frameworks/Kit.framework/Versions/A/.hidden"), 64 * 1024);

    const auto m = AppScanner::directoryMeasurement(bundle);
    EXPECT_TRUE(m.complete);
    // 1 MiB plus 64 KiB is 1048576 + 65536 = 1114112; the blocks on disk may come to more.
    EXPECT_GE(m.bytes, 1114112);
    // The sum is exact, so the blocks of the folders themselves must not be part of the total.
    EXPECT_EQ(m.bytes, allocated(bundle + QStringLiteral("/Contents/MacOS/Big"))
                  + allocated(bundle + QStringLiteral("/Contents/Frameworks/Kit.framework/Versions/A/.hidden")));
}

TEST_F(MeasureTest, LinksAndHardLinksDoNotChangeTheSize)
{
    const QString tree = env().root() + QStringLiteral("/tree");
    const QString inside = writeFileOfSize(tree + QStringLiteral("/a/file"), 200 * 1024);
    const QString outside = writeFileOfSize(env().root() + QStringLiteral("/outside/large"), 2 * 1024 * 1024);
    const qint64 before = AppScanner::directorySize(tree);
    // Without this, a measurement that always gave 0 would pass every case below.
    ASSERT_GT(before, 0);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes add up, as each case works on the tree the earlier ones left. A followed link
    // would add the 2 MiB from outside or count the folder "a" again; a hard link is another name
    // for the same blocks, which count once, even from another folder.
    const Case cases[] = {
        {"link to a large file outside", [&] { makeSymlink(outside, tree + QStringLiteral("/to-outside")); }},
        {"link to a folder of the tree", [&] { makeSymlink(tree + QStringLiteral("/a"), tree + QStringLiteral("/loop")); }},
        {"hard link to a file inside", [&] { makeHardLink(inside, tree + QStringLiteral("/a/second-name")); }},
        {"hard link in another folder", [&] { QDir().mkpath(tree + QStringLiteral("/b")); makeHardLink(inside, tree + QStringLiteral("/b/third")); }},
    };
    for (const Case& c : cases) {
        c.change();
        const auto m = AppScanner::directoryMeasurement(tree);
        EXPECT_EQ(m.bytes, before) << c.what;
        EXPECT_TRUE(m.complete) << c.what;
    }
}

TEST_F(MeasureTest, SingleLocations)
{
    const QString file = writeFileOfSize(env().root() + QStringLiteral("/one"), 10000);
    const QString empty = writeFileOfSize(env().root() + QStringLiteral("/empty"), 0);
    const QString link = env().root() + QStringLiteral("/link");
    makeSymlink(file, link);
    const QString dangling = env().root() + QStringLiteral("/dangling");
    makeSymlink(env().root() + QStringLiteral("/nowhere"), dangling);
    const QString fifo = env().root() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        QString path;
        AppScanner::DiskMeasurement expected;
    };
    // Only the missing path is incomplete. A dangling link is an entry that exists, so it is
    // measured in full as 0, and so is the FIFO.
    const Case cases[] = {
        {env().root() + QStringLiteral("/missing"), {0, false}},
        {link, {0, true}},
        {dangling, {0, true}},
        {file, {allocated(file), true}},
        {empty, {0, true}},
        {fifo, {0, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppScanner::directoryMeasurement(c.path), c.expected) << c.path.toStdString();
    // Makes sure the case of the regular file differs from that of the empty one.
    EXPECT_GT(allocated(file), 0);
}

TEST_F(MeasureTest, UnreadableSubfolderMakesTheMeasurementIncomplete)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "runs as root: folder permissions do not stop root from reading";
    const QString tree = env().root() + QStringLiteral("/tree");
    const QString readable = writeFileOfSize(tree + QStringLiteral("/open/file"), 8192);
    writeFileOfSize(tree + QStringLiteral("/closed/file"), 8192);
    // The folder can still be seen in its parent but not listed. Its permissions are restored at
    // the end so that it can be opened and deleted again.
    ASSERT_EQ(::chmod(QFile::encodeName(tree + QStringLiteral("/closed")).constData(), 0), 0);

    const auto m = AppScanner::directoryMeasurement(tree);
    EXPECT_FALSE(m.complete);
    // What could be read is still counted; the flag alone tells that the figure is a lower bound.
    EXPECT_EQ(m.bytes, allocated(readable));
    ::chmod(QFile::encodeName(tree + QStringLiteral("/closed")).constData(), 0755);
}

// The walk goes through folder descriptors, so a file whose full path is longer
// than the system's path limit is still reached and counted.
TEST_F(MeasureTest, TreeDeeperThanThePathLimitIsMeasuredWhole)
{
    const QString tree = env().root() + QStringLiteral("/tree");
    const QString readable = writeFileOfSize(tree + QStringLiteral("/file"), 8192);
    makeTooDeepTree(tree);

    const auto m = AppScanner::directoryMeasurement(tree);
    EXPECT_TRUE(m.complete);
    // The deep file holds 8 KiB like the shallow one, on the same file system.
    EXPECT_EQ(m.bytes, 2 * allocated(readable));

    // The tree is taken down through descriptors as well, since its deepest paths are too long to
    // be passed to a system call.
    const int fd = ::open(QFile::encodeName(tree).constData(), O_DIRECTORY | O_RDONLY);
    removeTooDeepTree(fd, QByteArray(250, 'd').constData());
    ::close(fd);
}

TEST_F(MeasureTest, ExistenceAndShallowSizes)
{
    const QString folder = env().root() + QStringLiteral("/folder");
    writeFileOfSize(folder + QStringLiteral("/content"), 512 * 1024);
    const QString dangling = env().root() + QStringLiteral("/dangling");
    makeSymlink(env().root() + QStringLiteral("/nowhere"), dangling);
    const QString missing = env().root() + QStringLiteral("/missing");

    // A missing path and a link without a target both give 0 here, without an error to tell them
    // apart.
    EXPECT_EQ(AppScanner::sizeIfExists(missing), 0);
    EXPECT_EQ(AppScanner::sizeIfExists(dangling), 0);
    EXPECT_EQ(AppScanner::sizeIfExists(folder), AppScanner::directorySize(folder));
    EXPECT_GE(AppScanner::sizeIfExists(folder), 512 * 1024);

    // One entry only: the folder's own blocks, never its contents.
    EXPECT_EQ(AppScanner::fileSize(folder), allocated(folder));
    // The 512 KiB inside the folder are large enough to show at once if contents were counted.
    EXPECT_LT(AppScanner::fileSize(folder), 512 * 1024);
    EXPECT_EQ(AppScanner::shallowSizeIfExists(folder), allocated(folder));
    EXPECT_EQ(AppScanner::shallowSizeIfExists(dangling), 0);
    EXPECT_EQ(AppScanner::shallowSizeIfExists(missing), 0);
    EXPECT_EQ(AppScanner::fileSize(missing), 0);
}
