// The live FAT32 acceptance mode on a FAT32 image mounted through FUSE, with
// the drive read directly (the privileged reader stands in place).

#include "acceptance/LiveDeletedRecoveryQAAcceptance.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/FATImageTools.h"
#include "support/recovery/FuseImageMount.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;
namespace Live = sorvane::LiveDeletedRecoveryQAAcceptance;

namespace {

// Supplies the command lines and makes sure that a device reader installed by one test is gone
// before the next.
class LiveRecoveryRunnerTest : public IsolatedTest {
protected:
    void TearDown() override
    {
        // The factory is set on the engine, not on this object, so it would outlive the test. The
        // test that expects a failure without a reader depends on this reset.
        FATDeletedRecoveryEngine::setDeviceReaderFactory({});
        IsolatedTest::TearDown();
    }
    // Puts the program name in front, as in a real command line, so the tests list only what
    // follows it.
    QStringList args(std::initializer_list<QString> list) { return QStringList {QStringLiteral("Sorvane")} + QStringList(list); }
    const QString qa = QStringLiteral("--live-deleted-recovery-qa");
    const QString src = QStringLiteral("--source");
    const QString dst = QStringLiteral("--destination");
};

TEST_F(LiveRecoveryRunnerTest, FixtureNamesAndImage)
{
    // The image is decoded, not just measured, to show that the bytes form a valid PNG: one opaque
    // red pixel in 70 bytes.
    const QByteArray png = Live::detail::testImageData();
    EXPECT_EQ(png.size(), 70);
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0, 255));

    const QString name = Live::detail::testFileName();
    // SVQA and four hex digits make eight characters, and with the three-letter extension the name
    // fits the short 8.3 form of FAT.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^SVQA[0-9A-F]{4}\\.PNG$")).match(name).hasMatch()) << name.toStdString();
    // Deleting a file on FAT overwrites the first byte of its short name, so the S is lost and an
    // underscore takes its place. The rest is expected in lower case.
    EXPECT_EQ(Live::detail::expectedRecoveredName(QStringLiteral("SVQA1F3C.PNG")), QStringLiteral("_vqa1f3c.png"));
}

TEST_F(LiveRecoveryRunnerTest, RefusalsTouchNothing)
{
    const QString card = env().makeDir(QStringLiteral("CARD"));
    const QString sibling = env().makeDir(QStringLiteral("CARD2"));
    struct Case {
        const char* what;
        QStringList arguments;
        // Empty when the switch is absent, which is not the same as a run that ended with a
        // status.
        std::optional<int> status;
    };
    // The statuses keep the reasons apart: 64 for a missing destination value, 65 for a
    // destination at or below the source, and 2 for a source that is not on a FAT file system.
    const std::vector<Case> cases = {
        {"not asked for", args({src, card, dst, sibling}), std::nullopt},
        {"no destination", args({qa, src, card}), 64},
        {"destination last", args({qa, src, card, dst}), 64},
        {"destination is the source", args({qa, src, card, dst, card}), 65},
        {"destination inside the source", args({qa, src, card, dst, card + QStringLiteral("/out")}), 65},
        // A sibling that merely shares the beginning is accepted; the folder is
        // on no FAT file system, so the run stops there.
        {"not FAT", args({qa, src, card, dst, sibling}), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Live::runIfRequested(c.arguments), c.status) << c.what;
        // Hidden entries are included in the listing. A refusal has to come before the test file
        // is written to the source, so the folder must still be empty after each case.
        EXPECT_TRUE(QDir(card).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << c.what;
    }
}

TEST_F(LiveRecoveryRunnerTest, RecoversTheDeletedTestImageFromAMountedCard)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
    const QString image = env().tempDir() + QStringLiteral("/card.img");
    // The call returns an error text, empty on success, so a failure here prints its reason.
    ASSERT_EQ(FATImageTools::create(image, 40000), QString());
    FuseImageMount mount(image, env().root() + QStringLiteral("/mnt/CARD"), FuseImageMount::Driver::kernel);
    // The skip reason is asked first: a machine that cannot mount images skips the test, while a
    // mount that was attempted and did not work fails it.
    if (!mount.skipReason().isEmpty())
        GTEST_SKIP() << mount.skipReason().toStdString();
    ASSERT_TRUE(mount.isMounted()) << mount.failure().toStdString();
    // The engine passes a bare device name, so for example loop0 is opened as /dev/loop0.
    FATDeletedRecoveryEngine::setDeviceReaderFactory([](const QString& device) {
        // The driver writes file data past the device's own page cache, which
        // may still hold what readahead saw at mount time; the daemon reads
        // with O_DIRECT, this stand-in drops that cache first.
        const QString path = QStringLiteral("/dev/") + device;
        // If the device cannot be opened, only the cache drop is left out; the reader is created
        // either way.
        if (const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::ioctl(fd, BLKFLSBUF, 0);
            ::close(fd);
        }
        return std::make_unique<FATDeletedRecoveryEngine::FileReader>(path);
    });
    // Lies beside the mount point, not below it, since a destination inside the source is refused
    // with 65.
    const QString out = env().makeDir(QStringLiteral("out"));

    EXPECT_EQ(Live::runIfRequested(args({qa, src, mount.mountPoint(), dst, out})), 0);
    // Only the deleted entry stays on the card; the copy is in the destination.
    EXPECT_TRUE(QDir(mount.mountPoint()).entryList({QStringLiteral("SVQA*")}, QDir::Files).isEmpty());
    // The four hex digits are not known in advance, so a pattern finds the file. The search
    // includes subfolders and does not depend on where in the destination the run puts its copy.
    QDirIterator recovered(out, {QStringLiteral("_vqa*.png")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(recovered.hasNext());
    QFile file(recovered.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing all bytes shows that the content was recovered, not merely a directory entry with
    // the right name.
    EXPECT_EQ(file.readAll(), Live::detail::testImageData());
}

TEST_F(LiveRecoveryRunnerTest, WithoutAReaderTheRunFailsAndLeavesNoTestFile)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
    const QString image = env().tempDir() + QStringLiteral("/card.img");
    ASSERT_EQ(FATImageTools::create(image, 40000), QString());
    FuseImageMount mount(image, env().root() + QStringLiteral("/mnt/CARD"));
    if (!mount.skipReason().isEmpty())
        GTEST_SKIP() << mount.skipReason().toStdString();
    ASSERT_TRUE(mount.isMounted()) << mount.failure().toStdString();
    // No factory is set in this test, so the run can create and delete its file but cannot read
    // the drive. The status must be 1, and the listing below shows that the test file was removed
    // in spite of the failure.
    EXPECT_EQ(Live::runIfRequested(args({qa, src, mount.mountPoint(), dst, env().makeDir(QStringLiteral("out"))})), 1);
    EXPECT_TRUE(QDir(mount.mountPoint()).entryList({QStringLiteral("SVQA*")}, QDir::Files).isEmpty());
}

} // namespace
