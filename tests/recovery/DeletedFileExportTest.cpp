/*
 * Checks how deleted files found on an exFAT image are copied out to a folder and described in a
 * text report. The fixture builds one image, scans it and keeps the candidates, since an export
 * works from what a scan returned. The tests then export some of them, or those of a card of their
 * own, and read the folder and report back from disk. Two tests call exportWith directly with a
 * recording reader, to watch the reads themselves. The last two cover refusals, and scans of a
 * volume instead of an image file.
 */
#include "RecoveryTestSupport.h"
#include "MemoryReader.h"
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;
namespace engine = ExFATDeletedRecoveryEngine;
namespace fat = FATDeletedRecoveryEngine;

namespace {

// Hidden entries are listed too, so a leftover temporary file would fail the comparison. A folder
// that does not exist gives an empty list, the same as an empty one.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty, so a match with non-empty bytes also proves that
// the file exists.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class DeletedExportTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ExFATImageBuilder::FileOptions deleted;
        deleted.deleted = true;
        m_photo = FATImageTools::jpeg(20, 5);
        // 10 MiB is more than two 4 MiB chunks, so a copy takes several reads. The four bytes put
        // over the start keep the length and give the file a PDF signature.
        m_large = QByteArray(10 * 1024 * 1024, 'L');
        m_large.replace(0, 4, "%PDF");
        // Two deleted files share one name in different directories, which forces the export to
        // make names unique in its single folder.
        builder.addFile(QStringLiteral("same.jpg"), m_photo, builder.rootCluster(), deleted);
        const auto dcim = builder.addDirectory(QStringLiteral("DCIM"), builder.rootCluster());
        builder.addFile(QStringLiteral("same.jpg"), m_photo, dcim.firstCluster, deleted);
        builder.addFile(QStringLiteral("large.pdf"), m_large, builder.rootCluster(), deleted);
        image = env().tempDir() + QStringLiteral("/source.img");
        // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise work
        // on candidates that were never found.
        ASSERT_TRUE(builder.writeTo(image));
        candidates = engine::scanImage(image).candidates;
        ASSERT_EQ(candidates.size(), 3);
        destination = env().tempDir() + QStringLiteral("/out");
    }
    // Keeps the scan's order and returns every match, so same.jpg gives two candidates.
    QList<fat::Candidate> only(const QString& name) const
    {
        QList<fat::Candidate> list;
        for (const auto& c : candidates)
            if (c.name == name)
                list << c;
        return list;
    }
    // The export puts the source name it is given into the folder's name, so this path holds only
    // for a first export called with "exFAT image".
    QString exportFolder() const { return destination + QStringLiteral("/Sorvane-Deleted-Recovery-exFAT image"); }

    ExFATImageBuilder builder{4096};
    QString image;
    QString destination;
    QList<fat::Candidate> candidates;
    QByteArray m_photo;
    QByteArray m_large;
};

TEST_F(DeletedExportTest, ExportsByteExactUnderUniqueNamesWithAReport)
{
    const QStringList files = engine::exportImage(only(QStringLiteral("same.jpg")), image, QStringLiteral("exFAT image"), destination);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], exportFolder() + QStringLiteral("/same.jpg"));
    EXPECT_EQ(files[1], exportFolder() + QStringLiteral("/same 2.jpg"));
    EXPECT_EQ(contents(files[0]), m_photo);
    // Sorted by name, the space in "same 2.jpg" comes before the dot in "same.jpg", and the
    // report's capital S before both.
    EXPECT_EQ(folderEntries(exportFolder()), (QStringList{"Sorvane-Deleted-Recovery-Report.txt", "same 2.jpg", "same.jpg"}));
    const QString report = QString::fromUtf8(contents(exportFolder() + QStringLiteral("/Sorvane-Deleted-Recovery-Report.txt")));
    const QStringList lines = report.split(QLatin1Char('\n'));
    // Eight parts with text in the last one mean that the report ends without a newline, which is
    // why other tests can use endsWith on it.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Sorvane exFAT Deleted-file Recovery Report"));
    EXPECT_EQ(lines[1], QStringLiteral("Source: exFAT image"));
    EXPECT_EQ(lines[2], QStringLiteral("Recovered: 2 files"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Date: ")) && lines[3].endsWith(QLatin1Char('Z')));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Method: deleted exFAT file entry sets")));
    EXPECT_EQ(lines[7], QStringLiteral("No export warnings."));

    // A second export never reuses the folder.
    engine::exportImage(only(QStringLiteral("same.jpg")).mid(0, 1), image, QStringLiteral("exFAT image"), destination);
    EXPECT_TRUE(QFileInfo::exists(exportFolder() + QStringLiteral("-2/same.jpg")));
}

// A deleted file of the report's own name keeps its bytes and its name; the
// report takes the next free one.
TEST_F(DeletedExportTest, TheReportNeverTakesARecoveredFilesPlace)
{
    ExFATImageBuilder card{4096};
    ExFATImageBuilder::FileOptions deleted;
    deleted.deleted = true;
    const QByteArray earlier("an earlier export's report, recovered as a file\n");
    card.addFile(QStringLiteral("Sorvane-Deleted-Recovery-Report.txt"), earlier, card.rootCluster(), deleted);
    card.addFile(QStringLiteral("photo.jpg"), m_photo, card.rootCluster(), deleted);
    const QString cardImage = env().tempDir() + QStringLiteral("/card.img");
    ASSERT_TRUE(card.writeTo(cardImage));
    const auto found = engine::scanImage(cardImage).candidates;
    ASSERT_EQ(found.size(), 2);

    const QStringList files = engine::exportImage(found, cardImage, QStringLiteral("exFAT image"), destination);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(contents(exportFolder() + QStringLiteral("/Sorvane-Deleted-Recovery-Report.txt")), earlier);
    EXPECT_EQ(contents(exportFolder() + QStringLiteral("/photo.jpg")), m_photo);
    EXPECT_EQ(folderEntries(exportFolder()),
              (QStringList{"Sorvane-Deleted-Recovery-Report 2.txt", "Sorvane-Deleted-Recovery-Report.txt", "photo.jpg"}));
    const QStringList lines =
        QString::fromUtf8(contents(exportFolder() + QStringLiteral("/Sorvane-Deleted-Recovery-Report 2.txt"))).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Sorvane exFAT Deleted-file Recovery Report"));
    EXPECT_EQ(lines.value(2), QStringLiteral("Recovered: 2 files"));
}

TEST_F(DeletedExportTest, ReportTellsDamagedPicturesFromUncheckedKinds)
{
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    QByteArray badCrc = buffer.data();
    // The 8-byte signature, 4-byte length, 4-byte type and 13 data bytes put that CRC at bytes 29
    // to 32. XOR with a non-zero value changes the byte whatever it was, so the stored CRC no
    // longer fits.
    badCrc[30] = char(badCrc[30] ^ 0x5a);   // inside the header chunk's CRC
    QByteArray movie(4096, '\0');
    movie.replace(4, 8, "ftypisom");

    ExFATImageBuilder card(4096);
    ExFATImageBuilder::FileOptions deleted;
    deleted.deleted = true;
    card.addFile(QStringLiteral("broken.png"), badCrc, card.rootCluster(), deleted);
    card.addFile(QStringLiteral("clip.mp4"), movie, card.rootCluster(), deleted);
    card.addFile(QStringLiteral("good.jpg"), m_photo, card.rootCluster(), deleted);
    const QString cardImage = env().tempDir() + QStringLiteral("/card.img");
    ASSERT_TRUE(card.writeTo(cardImage));
    const auto found = engine::scanImage(cardImage).candidates;
    ASSERT_EQ(found.size(), 3);
    ASSERT_EQ(engine::exportImage(found, cardImage, QStringLiteral("exFAT image"), destination).size(), 3);
    const QString report = QString::fromUtf8(contents(exportFolder() + QStringLiteral("/Sorvane-Deleted-Recovery-Report.txt")));
    EXPECT_TRUE(report.contains(QStringLiteral("broken.png is damaged: its content failed validation"))) << report.toStdString();
    // Each file gets one verdict: a failed check must not also be worded as a missing one, and a
    // photo that passed is not named at all.
    EXPECT_FALSE(report.contains(QStringLiteral("broken.png may be incomplete")));
    EXPECT_TRUE(report.contains(QStringLiteral("clip.mp4 may be incomplete: its content could not be validated.")));
    EXPECT_FALSE(report.contains(QStringLiteral("good.jpg")));
}

TEST_F(DeletedExportTest, LargeCandidatesAreReadInBoundedChunks)
{
    RecordingReader reader(image);
    const auto large = only(QStringLiteral("large.pdf"));
    const QStringList files = fat::detail::exportWith(large, reader, [this](quint32 c) {
        // The cluster lookup opens the image through a second reader, so its boot sector reads do
        // not show up in reader.lengths. That reader is a temporary, but it lives to the end of
        // the return expression.
        return engine::detail::readLayout(*std::make_unique<fat::FileReader>(image)).offset(c);
    }, QStringLiteral("x"), destination, {QStringLiteral("t"), QStringLiteral("m"), QStringLiteral(": s")}, nullptr, {});
    ASSERT_EQ(files.size(), 1);
    // 10 MiB are 10,485,760 bytes: two full chunks of 4,194,304 and a rest of 2,097,152.
    EXPECT_EQ(reader.lengths, (QList<qint64>{4'194'304, 4'194'304, 2'097'152}));
    EXPECT_EQ(contents(files[0]), m_large);
}

TEST_F(DeletedExportTest, CancellationInsideACopyEndsTheExportWithoutPartialFiles)
{
    RecoveryCancellationToken token;
    RecordingReader reader(image);
    // The hook runs before a read, so cancelling at count 2 falls between chunks, with 6 MiB of
    // the file still to copy.
    reader.beforeRead = [&token](int count) {
        if (count == 2) // the large file's first chunk is in hand
            token.cancel();
    };
    // Read beforehand and through a separate reader, so that the hook does not count these reads
    // and count 2 stays the second chunk.
    const engine::detail::Layout layout = [this] { fat::FileReader r(image); return engine::detail::readLayout(r); }();
    EXPECT_EQ(errorText([&] {
                  fat::detail::exportWith(only(QStringLiteral("large.pdf")), reader, [layout](quint32 c) { return layout.offset(c); },
                                          QStringLiteral("x"), destination, {QStringLiteral("t"), QStringLiteral("m"), QStringLiteral(": s")}, &token, {});
              }),
              QStringLiteral("Deleted-file scan cancelled."));
    // This also holds if the folder is gone, since a missing one lists as empty. What counts is
    // that the chunk already read does not survive as a file.
    EXPECT_EQ(folderEntries(destination + QStringLiteral("/Sorvane-Deleted-Recovery-x")), QStringList());
}

TEST_F(DeletedExportTest, FailedCopyLeavesNoFileAndIsReported)
{
    // The image ends inside the large file's run.
    QFile::resize(image, QFileInfo(image).size() - 16 * 1024 * 1024 + 8 * 1024 * 1024);
    const QStringList files = engine::exportImage(only(QStringLiteral("large.pdf")), image, QStringLiteral("exFAT image"), destination);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(folderEntries(exportFolder()), QStringList{"Sorvane-Deleted-Recovery-Report.txt"});
    const QString report = QString::fromUtf8(contents(exportFolder() + QStringLiteral("/Sorvane-Deleted-Recovery-Report.txt")));
    EXPECT_TRUE(report.endsWith(QStringLiteral(
        "Could not recover large.pdf: The recovery image ended before the requested exFAT sector could be read.")));
}

TEST_F(DeletedExportTest, SkippedCandidatesAndRefusals)
{
    QList<fat::Candidate> reused = only(QStringLiteral("large.pdf"));
    // Makes a copy of the candidate look as if one of its clusters had been allocated again; the
    // fixture's own list is untouched.
    reused.first().isContiguousAndFree = false;
    EXPECT_TRUE(engine::exportImage(reused, image, QStringLiteral("exFAT image"), destination).isEmpty());
    EXPECT_TRUE(QString::fromUtf8(contents(exportFolder() + QStringLiteral("/Sorvane-Deleted-Recovery-Report.txt")))
                    .endsWith(QStringLiteral("Skipped large.pdf: allocation bitmap shows possible cluster reuse.")));

    // An empty selection is an error, whereas a selection whose files were all skipped still gives
    // a report.
    EXPECT_EQ(errorText([&] { engine::exportImage({}, image, QStringLiteral("x"), destination); }),
              QStringLiteral("Select at least one deleted-file candidate to export."));

    ExternalRecoveryVolume volume;
    volume.name = QStringLiteral("CARD");
    volume.mountURL = env().makeDir(QStringLiteral("card"));
    volume.fileSystem = QStringLiteral("exfat");
    EXPECT_EQ(errorText([&] { engine::exportCandidates(candidates, volume, destination); }),
              QStringLiteral("Sorvane could not identify the raw device behind CARD."));
    volume.deviceIdentifier = QStringLiteral("sdz1");
    const QString refusal = QStringLiteral("Choose a different drive or folder. Sorvane never writes recovered files back onto the source media.");
    // Inside the mount by path, and beside it on the same file system.
    EXPECT_EQ(errorText([&] { engine::exportCandidates(candidates, volume, volume.mountURL + QStringLiteral("/Recovered")); }), refusal);
    EXPECT_EQ(errorText([&] { engine::exportCandidates(candidates, volume, env().makeDir(QStringLiteral("card2"))); }), refusal);
    // The link's own path lies outside the mount, so comparing path texts would miss it. This call
    // goes through the FAT engine, which has to refuse in the same words.
    const QString link = env().tempDir() + QStringLiteral("/link-to-card");
    ASSERT_TRUE(QFile::link(volume.mountURL, link));
    EXPECT_EQ(errorText([&] { fat::exportCandidates(candidates, volume, link + QStringLiteral("/x")); }), refusal);
    // Until the privileged reader is installed a device cannot be read.
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        // /dev/shm is normally a file system of its own, so the destination is accepted and the
        // export goes on to ask for the device. The folder must still be absent afterwards: the
        // reader is obtained before the destination is created.
        EXPECT_TRUE(errorText([&] { engine::exportCandidates(candidates, volume, QStringLiteral("/dev/shm/sorvane-never-created")); })
                        .startsWith(QStringLiteral("The privileged recovery reader is not available")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/shm/sorvane-never-created")));
    }
}

TEST_F(DeletedExportTest, VolumeScansCheckFileSystemAndDevice)
{
    ExternalRecoveryVolume volume;
    volume.name = QStringLiteral("CARD");
    // The file system is checked before the device: the identifier is still unset here, yet both
    // errors are about hfs.
    volume.fileSystem = QStringLiteral("hfs");
    EXPECT_EQ(errorText([&] { fat::scan(volume); }),
              QStringLiteral("Deleted-file recovery is currently available for FAT32 USB and SD media. CARD uses hfs."));
    EXPECT_EQ(errorText([&] { engine::scan(volume); }),
              QStringLiteral("Deleted-file recovery expected an exFAT USB or SD volume, but CARD uses hfs."));
    volume.fileSystem = QStringLiteral("exfat");
    EXPECT_EQ(errorText([&] { engine::scan(volume); }),
              QStringLiteral("Sorvane could not identify the raw device behind CARD. Reconnect the drive and choose it again."));
    // With a device reader installed, the volume form reads through it.
    volume.deviceIdentifier = QStringLiteral("sdz1");
    QString asked;
    // The factory stays set beyond this call and refers to this test and to asked, so it has to be
    // cleared before they go away.
    fat::setDeviceReaderFactory([this, &asked](const QString& id) {
        asked = id;
        return std::make_unique<fat::FileReader>(image);
    });
    const auto result = engine::scan(volume);
    fat::setDeviceReaderFactory({});
    EXPECT_EQ(asked, QStringLiteral("sdz1"));
    EXPECT_EQ(result.candidates.size(), 3);
    EXPECT_EQ(result.report.sourceName, QStringLiteral("CARD"));
}
