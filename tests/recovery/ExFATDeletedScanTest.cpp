/*
 * Checks what a scan of an exFAT volume reports about its deleted files. The tests build an image,
 * damage or extend it through the builder, write it to the temporary folder and compare the scan's
 * candidates, report counters or error text with what was put in. Several are driven by tables,
 * with a new image for each row so that one row's damage cannot reach the next. Later tests are
 * about bounds and content: how much a damaged directory may make the scan read, photos whose
 * clusters were reused, and cards that fill the entry limit. Two of them also export the finds and
 * read them back.
 */
#include "RecoveryTestSupport.h"
#include "MemoryReader.h"
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/CameraCard.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;
namespace engine = ExFATDeletedRecoveryEngine;
namespace fat = FATDeletedRecoveryEngine;

namespace {

// The other options keep the builder's defaults, so a caller changes only what its case is about.
ExFATImageBuilder::FileOptions deletedFile()
{
    ExFATImageBuilder::FileOptions options;
    options.deleted = true;
    return options;
}
} // namespace

class ExFATScanTest : public IsolatedTest {
protected:
    // The running number gives each call its own file, so one test can write several images. The
    // check is an EXPECT because ASSERT can only be used in functions that return nothing.
    QString write(const ExFATImageBuilder& builder)
    {
        const QString path = env().tempDir() + QStringLiteral("/exfat-%1.img").arg(++m_count);
        EXPECT_TRUE(builder.writeTo(path));
        return path;
    }
    int m_count = 0;
};

TEST_F(ExFATScanTest, DeletedSetsBecomeCandidatesWithTheirEvidence)
{
    ExFATImageBuilder builder;
    const auto dcim = builder.addDirectory(QStringLiteral("DCIM"), builder.rootCluster());
    const QByteArray photo = FATImageTools::jpeg(20, 3);
    const auto inRoot = builder.addFile(QStringLiteral("IMG_0001.JPG"), photo, builder.rootCluster(), deletedFile());
    builder.addFile(QStringLiteral("IMG_0002.JPG"), photo, dcim.firstCluster, deletedFile());
    builder.addFile(QStringLiteral("live.jpg"), photo, builder.rootCluster());
    const auto result = engine::scanImage(write(builder));
    ASSERT_EQ(result.candidates.size(), 2);
    // The order of the two candidates is not part of this test, so the root's one is looked up by
    // its location and the other is whichever remains. Comparing addresses works because root
    // refers to an element of the list itself.
    const fat::Candidate& root = result.candidates[0].directoryLocation == QLatin1String("Root directory") ? result.candidates[0] : result.candidates[1];
    const fat::Candidate& sub = &root == &result.candidates[0] ? result.candidates[1] : result.candidates[0];
    // The id joins directory, record offset, first cluster and size, so two deleted files of the
    // same name still get different ids.
    EXPECT_EQ(root.id, QStringLiteral("exfat#Root directory#%1#%2#%3").arg(inRoot.recordOffset).arg(inRoot.firstCluster).arg(photo.size()));
    EXPECT_EQ(root.confidence, fat::Confidence::high);
    EXPECT_EQ(root.sourceFormat, QStringLiteral("exFAT"));
    EXPECT_EQ(root.evidenceText(), QStringLiteral("Deleted exFAT directory entry · JPEG signature · content validated · unallocated run"));
    EXPECT_EQ(sub.directoryLocation, QStringLiteral("DCIM"));
    // The root and DCIM.
    EXPECT_EQ(result.report.directoriesChecked, 2);
}

TEST_F(ExFATScanTest, CandidateRulesTable)
{
    // One deleted file per row: options changes its directory entry before it is added, and after
    // may change the image once the first cluster is known. The fields from listedName on are
    // compared only if a candidate is expected, so the other rows leave them empty.
    struct Case {
        const char* what;
        QString name;
        QByteArray data;
        std::function<void(ExFATImageBuilder::FileOptions&)> options;
        std::function<void(ExFATImageBuilder&, quint32 first)> after;
        int candidates;
        QString listedName;
        RecoveryCandidateKind kind;
        fat::Confidence confidence;
        qint64 clustersRequired;
    };
    const QByteArray photo = FATImageTools::jpeg(20, 4);
    const auto none = [](ExFATImageBuilder::FileOptions&) {};
    const auto nothing = [](ExFATImageBuilder&, quint32) {};
    // 3 + 51,997 = 52,000 bytes need 13 clusters of 4,096, as 12 hold only 49,152. 34,359,738,369
    // is 32 GiB plus one byte. Numbering starts at 2, so a heap of 4,096 clusters ends at cluster
    // 4,097, and 8,192 bytes from there would need one more. The rows also show how confidence
    // falls: a signature without validated content gives medium, as does a valid JPEG whose listed
    // name has no extension; a reused cluster, or text without a signature, gives low.
    const std::vector<Case> cases = {
        {"FAT chain, not contiguous", QStringLiteral("a.jpg"), photo, [](auto& o) { o.noFatChain = false; }, nothing, 0, {}, {}, {}, 0},
        {"13 clusters", QStringLiteral("IMG_0001.JPG"), QByteArray("\xFF\xD8\xFF", 3) + QByteArray(51'997, 'j'), none, nothing, 1,
         QStringLiteral("IMG_0001.JPG"), RecoveryCandidateKind::photo, fat::Confidence::medium, 13},
        {"one cluster reused", QStringLiteral("b.jpg"), photo, none, [](ExFATImageBuilder& b, quint32 first) { b.setAllocated(first, true); }, 1,
         QStringLiteral("b.jpg"), RecoveryCandidateKind::photo, fat::Confidence::low, 1},
        {"name cut by NameLength", QStringLiteral("photo.jpg"), photo, [](auto& o) { o.nameLength = 5; }, nothing, 1,
         QStringLiteral("photo"), RecoveryCandidateKind::photo, fat::Confidence::medium, 1},
        {"separators replaced", QStringLiteral("a:b/c.txt"), QByteArray("text"), none, nothing, 1,
         QStringLiteral("a-b-c.txt"), RecoveryCandidateKind::document, fat::Confidence::low, 1},
        {"dot-dot never reaches the disk", QStringLiteral(".."), QByteArray("%PDF-1.7"), none, nothing, 1,
         QStringLiteral("Recovered-file"), RecoveryCandidateKind::document, fat::Confidence::medium, 1},
        {"control characters", QStringLiteral("x\x01y.pdf"), QByteArray("%PDF-1.7"), none, nothing, 1,
         QStringLiteral("x-y.pdf"), RecoveryCandidateKind::document, fat::Confidence::medium, 1},
        {"unknown kind, no signature", QStringLiteral("notes"), QByteArray("plain"), none, nothing, 0, {}, {}, {}, 0},
        {"unknown kind, JPEG bytes", QStringLiteral("notes"), photo, none, nothing, 1,
         QStringLiteral("notes"), RecoveryCandidateKind::photo, fat::Confidence::medium, 1},
        {"deleted subdirectory", QStringLiteral("sub"), QByteArray(), [](auto& o) { o.directory = true; o.dataLength = 4096; }, nothing, 0, {}, {}, {}, 0},
        {"over 32 GiB", QStringLiteral("big.mp4"), QByteArray(), [](auto& o) { o.dataLength = 34'359'738'369LL; o.firstCluster = 2; }, nothing, 0, {}, {}, {}, 0},
        {"negative size", QStringLiteral("neg.mp4"), QByteArray(), [](auto& o) { o.dataLength = -5; o.firstCluster = 100; }, nothing, 0, {}, {}, {}, 0},
        {"run past the heap", QStringLiteral("end.pdf"), QByteArray(), [](auto& o) { o.dataLength = 8192; o.firstCluster = 4097; }, nothing, 0, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        ExFATImageBuilder builder;
        ExFATImageBuilder::FileOptions options = deletedFile();
        c.options(options);
        const auto entry = builder.addFile(c.name, c.data, builder.rootCluster(), options);
        c.after(builder, entry.firstCluster);
        const auto result = engine::scanImage(write(builder));
        ASSERT_EQ(result.candidates.size(), c.candidates) << c.what;
        // An entry that is turned down is still counted, so a row without candidates must show up
        // in skippedEntries. Leaving the round here also keeps first() away from an empty list.
        if (c.candidates == 0) {
            EXPECT_EQ(result.report.skippedEntries, 1) << c.what;
            continue;
        }
        const fat::Candidate& candidate = result.candidates.first();
        EXPECT_EQ(candidate.name, c.listedName) << c.what;
        EXPECT_EQ(candidate.kind, c.kind) << c.what;
        EXPECT_EQ(candidate.confidence, c.confidence) << c.what;
        EXPECT_EQ(candidate.clustersRequired, c.clustersRequired) << c.what;
    }
}

TEST_F(ExFATScanTest, BootSectorAndBitmapFailures)
{
    const QString noBoot = QStringLiteral("The selected source does not contain a readable exFAT boot sector.");
    const QString geometry = QStringLiteral("The exFAT boot sector is incomplete or uses unsupported geometry.");
    const QString tooLarge = QStringLiteral("This exFAT allocation table is too large for the current safe recovery pass.");
    const QString noBitmap = QStringLiteral("Sorvane could not find the active exFAT allocation bitmap on this source.");
    struct Case {
        const char* what;
        std::function<void(ExFATImageBuilder&)> edit;
        QString expected;
    };
    // exFAT stores its numbers little-endian, so the edits come out right whatever the byte order
    // of the host.
    const auto set32 = [](QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    // Each row after the first has to reach the check it is meant for. For the oversized table,
    // 131,073 sectors of 512 bytes are 64 MiB plus one sector; the heap offset moves to 200,000 as
    // well, so that the longer table still ends before the heap and does not fail as bad geometry.
    // Going from 0x81 to 0x01 clears the in-use bit of the bitmap's entry type. 33,554,433 is 32
    // MiB plus one byte. The first row changes nothing and shows what errorText gives when nothing
    // is thrown.
    const std::vector<Case> cases = {
        {"valid", [](ExFATImageBuilder&) {}, QStringLiteral("<no error>")},
        {"wrong name", [](ExFATImageBuilder& b) { b.bootSector().replace(3, 8, "EXFAT  X"); }, noBoot},
        {"sector shift 13", [](ExFATImageBuilder& b) { b.bootSector()[108] = 13; }, geometry},
        {"FAT offset at the heap", [&](ExFATImageBuilder& b) { set32(b.bootSector(), 80, qFromLittleEndian<quint32>(b.bootSector().constData() + 88)); }, geometry},
        {"no clusters", [&](ExFATImageBuilder& b) { set32(b.bootSector(), 92, 0); }, geometry},
        {"root cluster 1", [&](ExFATImageBuilder& b) { set32(b.bootSector(), 96, 1); }, geometry},
        {"no FATs", [](ExFATImageBuilder& b) { b.bootSector()[110] = 0; }, geometry},
        {"cluster shift overflows", [](ExFATImageBuilder& b) { b.bootSector()[109] = 60; }, geometry},
        {"FAT of 64 MiB and a sector", [&](ExFATImageBuilder& b) { set32(b.bootSector(), 84, 131'073); set32(b.bootSector(), 88, 200'000); }, tooLarge},
        {"bitmap entry deleted", [](ExFATImageBuilder& b) { b.directoryBytes(b.rootCluster())[b.bitmapEntryOffset()] = 0x01; }, noBitmap},
        {"bitmap length 0", [&](ExFATImageBuilder& b) { QByteArray& d = b.directoryBytes(b.rootCluster()); qToLittleEndian<quint64>(0, d.data() + b.bitmapEntryOffset() + 24); }, noBitmap},
        {"bitmap over 32 MiB", [&](ExFATImageBuilder& b) { QByteArray& d = b.directoryBytes(b.rootCluster()); qToLittleEndian<quint64>(33'554'433, d.data() + b.bitmapEntryOffset() + 24); }, noBitmap},
    };
    for (const Case& c : cases) {
        ExFATImageBuilder builder;
        c.edit(builder);
        EXPECT_EQ(errorText([&] { engine::scanImage(write(builder)); }), c.expected) << c.what;
    }
    // One byte short of a 512-byte boot sector: a read that cannot be filled is told as a short
    // image, not as a missing exFAT signature.
    const QString shortImage = env().writeFile(env().tempDir() + QStringLiteral("/short.img"), QByteArray(511, '\0'));
    EXPECT_EQ(errorText([&] { engine::scanImage(shortImage); }),
              QStringLiteral("The recovery image ended before the requested exFAT sector could be read."));
}

// The first bitmap entry that cannot be read, or does not cover every cluster,
// gives way to the next one; with nothing better the first error stands.
TEST_F(ExFATScanTest, ABadFirstBitmapEntryGivesWayToTheNext)
{
    // Says what is wrong with the first bitmap entry. In the first two cases an undamaged copy
    // follows it; in the third it stands alone.
    enum class First { beyondTheImage, tooShort, onlyEntryBeyondTheImage };
    const QString imageEnded = QStringLiteral("The recovery image ended before the requested exFAT sector could be read.");
    const struct {
        const char* what;
        First first;
        QString error;
        bool free;
    } cases[] = {
        {"first bitmap lies past the image's end", First::beyondTheImage, {}, true},
        {"first bitmap covers 8 clusters only", First::tooShort, {}, true},
        {"the only bitmap lies past the image's end", First::onlyEntryBeyondTheImage, imageEnded, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExFATImageBuilder builder;
        const QByteArray photo = FATImageTools::jpeg(20, 3);
        ExFATImageBuilder::FileOptions placed = deletedFile();
        // Cluster 100 lies outside clusters 2 to 9, the only ones the short bitmap covers. A scan
        // that kept to that bitmap could not tell whether the photo's cluster is free.
        placed.firstCluster = 100;
        builder.addFile(QStringLiteral("IMG_0100.JPG"), photo, builder.rootCluster(), placed);
        builder.putData(100, photo);
        QByteArray& root = builder.directoryBytes(builder.rootCluster());
        // Copied before the damage below, since root refers to the builder's own bytes and will no
        // longer hold the good entry afterwards.
        const QByteArray whole = root.mid(builder.bitmapEntryOffset(), 32);
        // Cluster numbers start at 2, so the last one is the count plus 1.
        const quint32 last = builder.clusterCount() + 1;
        if (c.first == First::tooShort) {
            // The bitmap has one bit for each cluster, so a length of one byte covers 8 of them.
            qToLittleEndian<quint64>(1, root.data() + builder.bitmapEntryOffset() + 24);
        } else {
            // Points the entry at the heap's last cluster, with a FAT entry that ends the chain
            // there. The entry itself stays well formed; it is reading the bitmap that fails, once
            // the file is cut below.
            qToLittleEndian<quint32>(last, root.data() + builder.bitmapEntryOffset() + 20);
            builder.setFatEntry(last, 0xFFFFFFFF);
        }
        if (c.first != First::onlyEntryBeyondTheImage)
            builder.addRecords(builder.rootCluster(), whole);
        const QString image = write(builder);
        QFile file(image);
        // Takes away just the heap's last cluster, the one a redirected bitmap entry points at.
        // The photo at cluster 100 is not touched.
        ASSERT_TRUE(file.resize(file.size() - builder.bytesPerCluster()));

        if (!c.error.isEmpty()) {
            EXPECT_EQ(errorText([&] { engine::scanImage(image); }), c.error);
            continue;
        }
        const auto result = engine::scanImage(image);
        ASSERT_EQ(result.candidates.size(), 1);
        EXPECT_EQ(result.candidates.first().isContiguousAndFree, c.free);
        EXPECT_EQ(result.candidates.first().confidence, fat::Confidence::high);
    }
}

// Directories whose allocations cross into each other, and a deleted entry set
// copied into a second directory: each directory is read whole from its own
// first cluster, and each deleted photo is offered once.
TEST_F(ExFATScanTest, CrossLinkedDirectoriesOfferEveryDeletedFileOnce)
{
    const struct {
        const char* what;
        bool firstRunsIntoSecond;
        bool copied;
    } cases[] = {
        {"the first directory's chain runs into the second", true, false},
        {"a deleted entry set copied into the first directory", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExFATImageBuilder builder;
        // FIRST has to be read through its FAT chain, or the FAT entry changed below would have no
        // effect.
        const auto first = builder.addDirectory(QStringLiteral("FIRST"), builder.rootCluster(), 1, false, false);
        const auto second = builder.addDirectory(QStringLiteral("SECOND"), builder.rootCluster());
        const QByteArray photo = FATImageTools::jpeg(20, 7);
        const auto inSecond = builder.addFile(QStringLiteral("IMG_0002.JPG"), photo, second.firstCluster, deletedFile());
        builder.addFile(QStringLiteral("IMG_0001.JPG"), FATImageTools::jpeg(20, 8), builder.rootCluster(), deletedFile());
        // The chain of FIRST now goes on into SECOND's cluster, so the photo's records can be
        // reached through both directories.
        if (c.firstRunsIntoSecond)
            builder.setFatEntry(first.firstCluster, second.firstCluster);
        // The set is three records of 32 bytes: the file entry, its stream extension and one name
        // record, as the 12 characters of IMG_0002.JPG fit in the 15 that a name record holds. The
        // copy names the same clusters as the original.
        if (c.copied)
            builder.addRecords(first.firstCluster, builder.directoryBytes(second.firstCluster).mid(inSecond.recordOffset, 3 * 32));
        const auto result = engine::scanImage(write(builder));
        QStringList names;
        for (const fat::Candidate& candidate : result.candidates)
            names << candidate.name;
        // Sorted because the order does not matter here; a photo offered twice would still show as
        // a third element.
        names.sort();
        EXPECT_EQ(names, (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
        // Root, FIRST and SECOND: the cross-link must neither add a directory nor keep SECOND from
        // being visited under its own entry.
        EXPECT_EQ(result.report.directoriesChecked, 3);
        EXPECT_FALSE(result.report.reachedDirectoryReadLimit());
    }
}

TEST_F(ExFATScanTest, WalkAndProgress)
{
    ExFATImageBuilder builder;
    const auto a = builder.addDirectory(QStringLiteral("A"), builder.rootCluster());
    builder.addDirectory(QStringLiteral("B"), builder.rootCluster());
    builder.addDirectory(QStringLiteral("GONE"), builder.rootCluster(), 1, true);
    // A second live entry that points at A again, and a directory at cluster 0.
    ExFATImageBuilder::FileOptions again;
    again.directory = true;
    again.firstCluster = a.firstCluster;
    again.dataLength = 4096;
    builder.addFile(QStringLiteral("A-again"), QByteArray(), builder.rootCluster(), again);
    ExFATImageBuilder::FileOptions zero;
    zero.directory = true;
    zero.firstCluster = 0;
    builder.addFile(QStringLiteral("ZERO"), QByteArray(), builder.rootCluster(), zero);
    QList<double> fractions;
    const auto result = engine::scanImage(write(builder), QStringLiteral("exFAT image"), nullptr,
                                          [&fractions](double f, const QString&) { fractions << f; });
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.first(), 1.0 / 5.0); // root visited, A, B and A-again queued
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    // Root, A and B. A-again leads to a cluster that A already covers, and cluster 0 is not part
    // of the heap, so neither entry adds to the count.
    EXPECT_EQ(result.report.directoriesChecked, 3);
    EXPECT_EQ(result.report.skippedEntries, 1); // the deleted directory

    RecoveryCancellationToken token;
    // Cancelled before the scan starts, so the scan has to end with the error and not with an
    // empty result.
    token.cancel();
    EXPECT_EQ(errorText([&] { engine::scanImage(write(builder), QStringLiteral("exFAT image"), &token); }),
              QStringLiteral("Deleted-file scan cancelled."));
}

TEST_F(ExFATScanTest, DamagedDirectoryLengthCannotExhaustMemory)
{
    ExFATImageBuilder builder(65'536, 0); // 512-byte clusters, 32 MiB heap
    // A live directory that claims the whole heap as one contiguous run.
    ExFATImageBuilder::FileOptions huge;
    huge.directory = true;
    huge.firstCluster = 10;
    // 65,530 clusters of 512 bytes are 33,551,360 bytes, or 1,048,480 records of 32 bytes, far
    // above the 180,000 entries a scan checks.
    huge.dataLength = qint64(65'530) * 512;
    builder.addFile(QStringLiteral("HUGE"), QByteArray(), builder.rootCluster(), huge);
    // The inner scan takes the reader from its caller, so a recording one can add up the bytes it
    // asks for.
    RecordingReader reader(write(builder));
    const auto result = engine::detail::scan(reader, QStringLiteral("x"), nullptr, {});
    // The root and HUGE: a directory counts as checked even if the scan does not read all that it
    // claims.
    EXPECT_EQ(result.report.directoriesChecked, 2);
    // Never more than the entry limit's worth of directory records, plus the FAT.
    EXPECT_LE(reader.total, 2 * 180'000 * 32 + 65'538 * 4 + 65'536);
}

// A deleted photo whose later clusters another image (deleted since) was written
// over: the run is free and starts with a JPEG, but it is not the photo. The
// export says so; the intact image exports without a warning.
TEST_F(ExFATScanTest, PhotoWhoseClustersAnotherImageReusedIsNotValidated)
{
    ExFATImageBuilder builder(4096, 0); // 512-byte clusters
    const QByteArray first = FATImageTools::jpeg(64, 11);
    const QByteArray later = FATImageTools::jpeg(48, 12);
    // With more than three clusters the photo reaches past the point where later.jpg will start,
    // so the overwrite is certain to hit it.
    ASSERT_GT(first.size(), 3 * 512);
    const auto overwritten = builder.addFile(QStringLiteral("first.jpg"), first, builder.rootCluster(), deletedFile());
    ExFATImageBuilder::FileOptions reuse = deletedFile();
    // The photo's first two clusters stay as they were. Its JPEG signature is therefore still in
    // place, and only a check of the content can tell the damage.
    reuse.firstCluster = overwritten.firstCluster + 2;
    builder.addFile(QStringLiteral("later.jpg"), later, builder.rootCluster(), reuse);
    const QString image = write(builder);

    const auto result = engine::scanImage(image);
    ASSERT_EQ(result.candidates.size(), 2);
    // Indexing relies on the order of the result: the high-confidence later.jpg comes ahead of
    // first.jpg, although its entry was added second.
    const fat::Candidate& intact = result.candidates[0];
    const fat::Candidate& damaged = result.candidates[1];
    EXPECT_EQ(intact.name, QStringLiteral("later.jpg"));
    EXPECT_EQ(intact.confidence, fat::Confidence::high);
    EXPECT_TRUE(intact.contentIsValidated);
    EXPECT_EQ(damaged.name, QStringLiteral("first.jpg"));
    EXPECT_TRUE(damaged.isContiguousAndFree);
    EXPECT_FALSE(damaged.contentIsValidated);
    EXPECT_EQ(damaged.confidence, fat::Confidence::medium);

    // The folder must differ from call to call: a second export into the same one would go to a
    // folder ending in -2, and this would read the first report again. Empty parts are dropped so
    // that last() is a line with text.
    const auto reportLines = [&](const QList<fat::Candidate>& chosen, const QString& folder) {
        engine::exportImage(chosen, image, QStringLiteral("card"), folder);
        QFile report(folder + QStringLiteral("/Sorvane-Deleted-Recovery-card/Sorvane-Deleted-Recovery-Report.txt"));
        EXPECT_TRUE(report.open(QIODevice::ReadOnly));
        return QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    EXPECT_EQ(reportLines({intact}, env().tempDir() + QStringLiteral("/a")).last(), QStringLiteral("No export warnings."));
    const QStringList both = reportLines({intact, damaged}, env().tempDir() + QStringLiteral("/b"));
    // Its content was checked and failed: damaged, not merely unchecked.
    EXPECT_EQ(both.last(), QStringLiteral("first.jpg is damaged: its content failed validation, so it may not open or may "
                                          "show only part of the picture."));
    EXPECT_FALSE(both.contains(QStringLiteral("No export warnings.")));
}

// The builder's images are valid exFAT, so a disk checker and the benchmark's
// reference tool read the same volume the engine does.
TEST_F(ExFATScanTest, BuiltImagesPassTheFileSystemCheck)
{
    // With folders given, findExecutable looks only in those and not in PATH, which for an
    // ordinary user often leaves them out.
    const QString checker = QStandardPaths::findExecutable(QStringLiteral("fsck.exfat"),
                                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (checker.isEmpty())
        GTEST_SKIP() << "fsck.exfat (exfatprogs) is not installed";
    ExFATImageBuilder builder;
    // The names in this test need one, two or three name records, such as 19 characters here and
    // 37 for the long one at 15 to a record, and one has letters outside ASCII.
    const auto folder = builder.addDirectory(QStringLiteral("Holiday Photos 2024"), builder.rootCluster());
    const QByteArray photo = FATImageTools::jpeg(40, 1);
    builder.addFile(QStringLiteral("IMG_0001.JPG"), photo, builder.rootCluster());
    builder.addFile(QStringLiteral("a name longer than fifteen units.jpeg"), photo, folder.firstCluster);
    builder.addFile(QStringLiteral("gone.jpg"), photo, folder.firstCluster, deletedFile());
    builder.addFile(QStringLiteral("Été.png"), FATImageTools::png(20), folder.firstCluster);
    const QString image = write(builder);

    QProcess check;
    // With -n the checker repairs nothing, so it judges the image as the builder wrote it.
    check.start(checker, {QStringLiteral("-n"), image});
    // Stops the test if the checker is still running after a minute, since the exit status and
    // code below mean something only once it has ended.
    ASSERT_TRUE(check.waitForFinished(60'000));
    EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
}

// Cards full of photos: each file entry set counts one entry against the
// scan's limit, whatever number of name records it has, so the newest photos
// after tens of thousands of files are found and come back byte for byte. A
// card whose files alone reach the limit counts the folder after them as
// checked and says it was left unread.
TEST_F(ExFATScanTest, FullCardsAreReadToTheirNewestPhotos)
{
    // The last two rows differ by six files, the same as the number of photos: 179,990 files leave
    // room for all six under the limit of 180,000, while 179,996 leave room for none.
    const struct {
        const char* what;
        CameraCard card;
        bool found;
    } cases[] = {
        {"70,000 short-named files, then a folder of deleted photos", {70'000, CameraCard::shortName, 45, true}, true},
        {"50,000 phone-named files, deleted photos at the end of their folder", {50'000, CameraCard::phoneName, 25, false}, true},
        {"179,990 files and 6 photos: the last photo is the last entry the scan checks",
         {179'990, CameraCard::shortName, 6, true}, true},
        {"179,996 files reach the limit: the photos' folder is left unread", {179'996, CameraCard::shortName, 6, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The card writes its image itself, so the number is taken here from the counter that
        // write() uses. The output folder below takes the same number.
        const QString image = env().tempDir() + QStringLiteral("/card-%1.img").arg(++m_count);
        const QList<CameraCard::Photo> photos = c.card.writeTo(image);
        ASSERT_EQ(photos.size(), c.card.deletedPhotos);
        const auto result = engine::scanImage(image);
        // The root and the files' folder, plus the photos' folder if they have their own. That one
        // is counted even in the row where the limit keeps it from being read.
        EXPECT_EQ(result.report.directoriesChecked, c.card.photosInFolderOfTheirOwn ? 3 : 2);
        // entries() can exceed what the scan looks at, so the expected count is capped at the
        // limit.
        EXPECT_EQ(result.report.entriesChecked, std::min(c.card.entries(), 180'000));
        if (!c.found) {
            EXPECT_TRUE(result.candidates.isEmpty());
            EXPECT_EQ(result.report.directoriesLeftUnread, 1);
            continue;
        }
        EXPECT_FALSE(result.report.reachedDirectoryReadLimit());
        ASSERT_EQ(result.candidates.size(), photos.size());
        const QString destination = env().tempDir() + QStringLiteral("/out-%1").arg(m_count);
        const QStringList exported = engine::exportImage(result.candidates, image, QStringLiteral("Card"), destination);
        ASSERT_EQ(exported.size(), photos.size());
        // Keyed by file name, so the comparison does not depend on the order of the export. A
        // photo missing from the output gives empty bytes and fails below.
        QHash<QString, QByteArray> written;
        for (const QString& path : exported) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            written.insert(QFileInfo(path).fileName(), file.readAll());
        }
        for (const CameraCard::Photo& photo : photos)
            EXPECT_EQ(written.value(photo.name), photo.bytes) << photo.name.toStdString();
    }
}
