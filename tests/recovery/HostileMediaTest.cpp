#include "RecoveryTestSupport.h"
#include "MemoryReader.h"
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "recovery/FreeClusterIndex.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/ClaimedFoldersCard.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

#include <numeric>
#include <tuple>

using namespace sorvane;
using namespace sorvane::test;
namespace engine = FATDeletedRecoveryEngine;

namespace {

// Chains the directory clusters from `first` for `count` clusters.
void chain(SyntheticFAT32& volume, quint32 first, quint32 count)
{
    for (quint32 i = 0; i + 1 < count; ++i)
        volume.setFat(first + i, first + i + 1);
    volume.setFat(first + count - 1, 0x0FFFFFFF);
}

QByteArray numberedName(const char* prefix, int number)
{
    return QByteArray(prefix) + QByteArray::number(number).rightJustified(5, '0');
}

bool naiveFreeRun(const std::vector<bool>& free, qint64 start, qint64 count)
{
    if (count < 1 || start < 2 || start - 2 + count > qint64(free.size()))
        return false;
    for (qint64 i = start - 2; i < start - 2 + count; ++i) {
        if (!free[size_t(i)])
            return false;
    }
    return true;
}

} // namespace

TEST(FreeClusterIndex, AgreesWithAClusterByClusterWalk)
{
    for (const qint64 clusters : {1, 63, 64, 65, 200, 517}) {
        QRandomGenerator random{quint32(clusters)};
        std::vector<bool> free(static_cast<size_t>(clusters));
        QByteArray fat((clusters + 2) * 4, '\0');
        QByteArray bitmap((clusters + 7) / 8, '\0');
        for (qint64 i = 0; i < clusters; ++i) {
            // Long free stretches and isolated used clusters, as on a real card.
            free[size_t(i)] = (i / 37) % 3 != 1 && random.bounded(11) != 0;
            if (!free[size_t(i)]) {
                qToLittleEndian<quint32>(random.bounded(2) ? 0x0FFFFFFF : 0xF0000001, fat.data() + (i + 2) * 4);
                bitmap[i / 8] = char(uchar(bitmap[i / 8]) | (1u << (i % 8)));
            } else if (random.bounded(2)) {
                // The upper four bits of a FAT32 entry are reserved: still free.
                qToLittleEndian<quint32>(0x30000000, fat.data() + (i + 2) * 4);
            }
        }
        const auto fromFAT = FreeClusterIndex::fromFAT(fat, clusters);
        const auto fromBitmap = FreeClusterIndex::fromBitmap(bitmap, clusters);
        for (qint64 start = 0; start <= clusters + 3; ++start) {
            for (qint64 count = 0; count <= clusters + 3; count += (count < 70 ? 1 : 13)) {
                const bool expected = naiveFreeRun(free, start, count);
                ASSERT_EQ(fromFAT.isFreeRun(start, count), expected) << clusters << " " << start << " " << count;
                ASSERT_EQ(fromBitmap.isFreeRun(start, count), expected) << clusters << " " << start << " " << count;
            }
        }
    }
    // A table or bitmap shorter than the volume leaves the rest in use.
    EXPECT_FALSE(FreeClusterIndex::fromFAT(QByteArray(12 * 4, '\0'), 100).isFreeRun(2, 11));
    EXPECT_TRUE(FreeClusterIndex::fromFAT(QByteArray(12 * 4, '\0'), 100).isFreeRun(2, 10));
    EXPECT_FALSE(FreeClusterIndex::fromBitmap(QByteArray(2, '\0'), 100).isFreeRun(2, 17));
    EXPECT_FALSE(FreeClusterIndex().isFreeRun(2, 1));
}

// 1,000 directories of nine clusters each, full of entries: either each on its
// own chain, or each a first cluster whose chain runs into one shared tail of
// eight. Every directory is read along its own chain, so the shared tail would
// be read 1,000 times, far more than the volume holds: the walk stops at its
// budget of twice the clusters in use plus two per directory it may read, and
// says so; the volume of the same directories on their own chains is read whole.
TEST(HostileMedia, ChainsCraftedToBeReadAgainEndAtTheReadBudget)
{
    constexpr int directories = 1'000;
    constexpr quint32 clustersEach = 9;
    const struct {
        const char* what;
        bool shared;
        qint64 usedClusters;
        bool limited;
    } cases[] = {
        {"each on its own chain", false, 63 + directories * clustersEach, false},
        {"all into one shared tail", true, 63 + directories + (clustersEach - 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticFAT32 volume(1);
        const qint64 recordsPerCluster = volume.bytesPerCluster() / 32;
        QByteArray full;
        for (qint64 i = 0; i < recordsPerCluster; ++i)
            full += SyntheticFAT32::entry("LABEL", "", 0x08, 0, 0);
        for (int i = 0; i < directories; ++i) {
            const quint32 first = quint32(1'000 + i * (c.shared ? 1 : clustersEach));
            volume.addEntry(2, SyntheticFAT32::entry(numberedName("D", i), "", 0x10, first, 0));
            if (c.shared) {
                volume.setFat(first, 20'000);
                volume.addEntry(first, full);
                continue;
            }
            chain(volume, first, clustersEach);
            for (quint32 k = 0; k < clustersEach; ++k)
                volume.addEntry(first + k, full);
        }
        chain(volume, 2, 63);
        if (c.shared) {
            chain(volume, 20'000, clustersEach - 1);
            for (quint32 k = 0; k + 1 < clustersEach; ++k)
                volume.addEntry(20'000 + k, full);
        }
        MemoryReader reader = volume.reader();
        const auto result = engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
        // The boot sector is as long as a cluster here.
        const qsizetype clusterReads =
            std::count(reader.readLengths.begin(), reader.readLengths.end(), volume.bytesPerCluster()) - 1;
        const qint64 budget = 2 * (c.usedClusters + 2 * 1'024);
        EXPECT_EQ(result.report.reachedDirectoryReadLimit(), c.limited);
        if (!c.limited) {
            EXPECT_EQ(clusterReads, 63 + directories * clustersEach);
            EXPECT_EQ(result.report.directoriesChecked, 1 + directories);
            EXPECT_EQ(result.report.skippedEntries, 0);
            continue;
        }
        EXPECT_EQ(clusterReads, budget);
        // The root, then nine clusters a directory, the last one cut short.
        const int reached = int((budget - 63 + clustersEach - 1) / clustersEach);
        EXPECT_EQ(result.report.directoriesChecked, 1 + reached);
        // The directory cut short and those never reached.
        EXPECT_EQ(result.report.skippedEntries, 1 + directories - reached);
    }
}

// One directory of 180,000 deleted photo entries, each naming photo bytes of its
// own: the candidate limit holds at every entry, and progress is reported
// inside the directory.
TEST(HostileMedia, CandidateLimitHoldsInsideOneLongDirectory)
{
    SyntheticFAT32 volume;
    const QByteArray photo = FATImageTools::jpeg(16, 4);
    constexpr int entries = 180'000;
    constexpr int photos = 5'000;
    for (int i = 0; i < photos; ++i)
        volume.putData(quint32(10'000 + i), photo);
    QByteArray records;
    records.reserve(entries * 32);
    for (int i = 0; i < entries; ++i)
        records += SyntheticFAT32::entry(numberedName("P", i), "JPG", 0x20, quint32(10'000 + i % 50'000),
                                         quint32(photo.size()), true);
    volume.addEntry(2, records);
    chain(volume, 2, quint32(records.size() / volume.bytesPerCluster()) + 1);

    int reports = 0;
    MemoryReader reader = volume.reader();
    const auto result = engine::detail::scan(reader, QStringLiteral("Card"), nullptr,
                                             [&reports](double, const QString&) { ++reports; });
    EXPECT_EQ(result.candidates.size(), 5'000);
    EXPECT_EQ(result.report.entriesChecked, 5'000);
    EXPECT_EQ(result.candidates.first().confidence, engine::Confidence::high);

    // Live entries never become candidates; the walk still reports as it goes.
    SyntheticFAT32 live;
    QByteArray liveRecords;
    for (int i = 0; i < 20'000; ++i)
        liveRecords += SyntheticFAT32::entry(numberedName("L", i), "TXT", 0x20, 9'000, 10);
    live.addEntry(2, liveRecords);
    chain(live, 2, quint32(liveRecords.size() / live.bytesPerCluster()) + 1);
    QList<QString> texts;
    MemoryReader liveReader = live.reader();
    const auto liveResult = engine::detail::scan(liveReader, QStringLiteral("Card"), nullptr,
                                                 [&texts](double, const QString& text) { texts << text; });
    // The zero entry that ends the directory is checked too.
    EXPECT_EQ(liveResult.report.entriesChecked, 20'001);
    // Four reports inside the one directory, one after it, one at the end.
    EXPECT_EQ(texts.size(), 6);
}

// Three folders of photos and unreadable data files; the candidate limit falls
// near the end of the second. Whichever way the source is read, the scan ends at
// the entry that reached the limit with the counts a one-by-one walk has there,
// and a read error is the scan's error only when its entry comes before that.
TEST(HostileMedia, ScanEndsAtTheLimitWithTheWalksCountsAndFirstError)
{
    SyntheticFAT32 volume;
    const quint32 folders[] = {100, 200, 300};
    const int entriesIn[] = {4'000, 2'668, 10};
    quint32 nextPhotoCluster = 1'000;
    QHash<int, quint32> photoClusterInSecondFolder;
    for (int f = 0; f < 3; ++f) {
        volume.addEntry(2, SyntheticFAT32::entry(numberedName("D", f), "", 0x10, folders[f], 0));
        QByteArray records;
        for (int i = 0; i < entriesIn[f]; ++i) {
            if (i % 4 == 3) {
                // Zeros where the data should be: no kind by name, no signature.
                records += SyntheticFAT32::entry(numberedName("B", i), "BIN", 0x20, quint32(40'000 + 5'000 * f + i), 100, true);
                continue;
            }
            const QByteArray photo = FATImageTools::jpeg(16, i % 8);
            const quint32 cluster = nextPhotoCluster++;
            volume.putData(cluster, photo);
            records += SyntheticFAT32::entry(numberedName("P", i), "JPG", 0x20, cluster, quint32(photo.size()), true);
            if (f == 1)
                photoClusterInSecondFolder[i] = cluster;
        }
        volume.addEntry(folders[f], records);
        chain(volume, folders[f], quint32(records.size() / volume.bytesPerCluster()) + 1);
    }

    struct Case {
        const char* what;
        int failingEntry; // index in the second folder, -1 for none
        bool anyThread;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"one thread, no error", -1, false, false},
        {"workers, no error", -1, true, false},
        {"one thread, error before the limit", 10, false, true},
        {"workers, error before the limit", 10, true, true},
        {"one thread, error after the limit", 2'666, false, false},
        {"workers, error after the limit", 2'666, true, false},
    };
    for (const Case& c : cases) {
        const qint64 failingOffset =
            c.failingEntry < 0 ? -1 : volume.clusterOffset(photoClusterInSecondFolder.value(c.failingEntry));
        SharedMemoryReader reader(volume.reader(), c.anyThread, failingOffset);
        if (c.fails) {
            EXPECT_THROW(engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {}), engine::RecoveryError) << c.what;
            continue;
        }
        const auto result = engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
        EXPECT_EQ(result.candidates.size(), 5'000) << c.what;
        // The root, the first folder and the second; the third is never reached.
        EXPECT_EQ(result.report.directoriesChecked, 3) << c.what;
        // Root: three folders and its end; first folder: 4,000 and its end;
        // second: up to the 2,000th photo, its entry 2,665.
        EXPECT_EQ(result.report.entriesChecked, 4 + 4'001 + 2'666) << c.what;
        EXPECT_EQ(result.report.skippedEntries, 1'000 + 666) << c.what;
        for (const engine::Candidate& candidate : result.candidates)
            ASSERT_TRUE(candidate.contentIsValidated) << c.what << " " << candidate.name.toStdString();
    }
}

namespace {

qint64 bytesRead(const MemoryReader& reader)
{
    return std::accumulate(reader.readLengths.begin(), reader.readLengths.end(), qint64(0));
}

// 1,100 empty folders, each on one cluster of its own, listed in the root.
SyntheticFAT32 cardWithFolders(int sectorsPerCluster, int bytesPerSector)
{
    constexpr int folders = 1'100;
    SyntheticFAT32 volume(sectorsPerCluster, bytesPerSector);
    QByteArray root;
    for (int i = 0; i < folders; ++i) {
        const quint32 first = quint32(10'000 + i);
        root += SyntheticFAT32::entry(numberedName("D", i), "", 0x10, first, 0);
        volume.setFat(first, 0x0FFFFFFF);
    }
    volume.addEntry(2, root);
    chain(volume, 2, quint32((root.size() + volume.bytesPerCluster() - 1) / volume.bytesPerCluster()));
    return volume;
}

} // namespace

// The format allows 1 to 128 sectors per cluster, in powers of two. A card of
// 255 sectors of 4 KiB (clusters of about 1 MiB) is refused as any unreadable
// boot sector is. The largest clusters it allows (128 sectors of 4 KiB, 512
// KiB) hold the same folders as an ordinary card of 32 KiB clusters, and the
// scan reads about what it reads there: each folder's first step, not its
// whole cluster. Both say the walk stopped at its folder limit.
TEST(HostileMedia, FAT32ClusterSizesAreThoseTheFormatAllowsAndLargeOnesAreReadInSteps)
{
    SyntheticFAT32 ordinary = cardWithFolders(64, 512);
    MemoryReader ordinaryReader = ordinary.reader();
    const auto ordinaryResult = engine::detail::scan(ordinaryReader, QStringLiteral("Card"), nullptr, {});
    EXPECT_TRUE(ordinaryResult.report.reachedDirectoryReadLimit());
    EXPECT_EQ(ordinaryResult.report.directoriesChecked, 1'024);

    const QString geometry = QStringLiteral("The FAT boot sector is incomplete or uses an unsupported geometry.");
    const struct {
        const char* what;
        int sectorsPerCluster;
        int bytesPerSector;
        QString error;
    } cases[] = {
        {"clusters of 255 sectors of 4 KiB", 255, 4'096, geometry},
        {"clusters of 3 sectors", 3, 512, geometry},
        {"clusters of 128 sectors of 4 KiB", 128, 4'096, {}},
        {"clusters of 128 sectors of 512 bytes", 128, 512, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticFAT32 volume = cardWithFolders(c.sectorsPerCluster, c.bytesPerSector);
        MemoryReader reader = volume.reader();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(errorText([&] { engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {}); }), c.error);
            EXPECT_EQ(bytesRead(reader), 512);
            continue;
        }
        const auto result = engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
        EXPECT_TRUE(result.report.reachedDirectoryReadLimit());
        EXPECT_EQ(result.report.directoriesChecked, 1'024);
        EXPECT_LE(bytesRead(reader), 2 * bytesRead(ordinaryReader))
            << bytesRead(reader) << " bytes against " << bytesRead(ordinaryReader);
    }
}

class HostileExFATCards : public IsolatedTest {
protected:
    QString write(quint32 clusterCount, int sectorsPerClusterShift, bool crafted)
    {
        const QString path = env().tempDir() + QStringLiteral("/card-%1.img").arg(++m_count);
        EXPECT_TRUE(writeClaimedFoldersCard(path, clusterCount, sectorsPerClusterShift, crafted));
        return path;
    }

private:
    int m_count = 0;
};

// A crafted bitmap cannot stand for a large volume's worth of directory
// reads, and a folder's claimed allocation is read only as far as its
// records go: each crafted card reads at most twice what an ordinary card of
// its size (32 KiB clusters) with the same folders reads, and says the walk
// stopped at its limit, as the ordinary card does.
TEST_F(HostileExFATCards, AnAllOnesBitmapAndClaimedAllocationsReadWhatAnOrdinaryCardReads)
{
    for (const ClaimedFoldersCardShape& c : claimedFoldersCardShapes()) {
        SCOPED_TRACE(c.what);
        const qint64 ordinaryBytes = [&] {
            RecordingReader reader(write(c.ordinaryClusterCount(), ClaimedFoldersCardShape::ordinarySectorsPerClusterShift, false));
            const auto result = ExFATDeletedRecoveryEngine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
            EXPECT_TRUE(result.report.reachedDirectoryReadLimit());
            EXPECT_EQ(result.report.directoriesChecked, 1'002);
            return reader.total;
        }();
        RecordingReader reader(write(c.clusterCount, c.sectorsPerClusterShift, true));
        const auto result = ExFATDeletedRecoveryEngine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
        EXPECT_TRUE(result.report.reachedDirectoryReadLimit());
        EXPECT_EQ(result.report.directoriesChecked, 1'002);
        // One entry a set: the walk ends at the limit inside the large folder.
        EXPECT_EQ(result.report.entriesChecked, 180'000);
        EXPECT_EQ(result.report.directoriesLeftUnread, 1);
        EXPECT_LE(reader.total, 2 * ordinaryBytes) << reader.total << " bytes against " << ordinaryBytes;
    }
}

// A folder of 24 MiB of file entry sets, crafted or not. A set counts one entry
// up to the largest legal set (a stream extension and 17 name records, for a
// name of 255 units), and one more for each secondary record beyond it, so no
// set bought with extra records makes the walk read more than a folder of
// legal sets of the same size: each folder reads at most twice what one of
// ordinary three-record sets reads, and sets of the legal size count one each.
TEST_F(HostileExFATCards, SetsWithMoreRecordsThanALegalOneCountTheRestAsEntries)
{
    constexpr qint64 folderBytes = qint64(24) << 20;
    const auto scan = [&](int secondaries) {
        ExFATImageBuilder builder(1'024, 6);
        const quint32 folder =
            builder.addDirectory(QStringLiteral("Crafted"), builder.rootCluster(), quint32(folderBytes / builder.bytesPerCluster()) + 1)
                .firstCluster;
        ExFATImageBuilder::FileOptions empty;
        empty.firstCluster = 0;
        empty.dataLength = 0;
        builder.addFile(QStringLiteral("a.jpg"), QByteArray(), folder, empty);
        QByteArray set = builder.directoryBytes(folder).left(96);
        set[1] = char(secondaries);
        set += set.mid(64, 32).repeated(secondaries - 2);
        // After the ordinary set the template came from.
        const qint64 sets = (folderBytes - 96) / set.size();
        builder.addRecords(folder, set.repeated(sets));
        const QString path = env().tempDir() + QStringLiteral("/sets-%1.img").arg(secondaries);
        EXPECT_TRUE(builder.writeTo(path));
        RecordingReader reader(path);
        const auto result = ExFATDeletedRecoveryEngine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
        QFile::remove(path);
        return std::make_tuple(result.report, reader.total, sets);
    };
    const auto [ordinary, ordinaryBytes, ordinarySets] = scan(2);
    EXPECT_EQ(ordinary.entriesChecked, 180'000);
    EXPECT_EQ(ordinary.directoriesLeftUnread, 1);
    const struct {
        int secondaries;
        int entriesPerSet;
    } cases[] = {{18, 1}, {19, 2}, {255, 238}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondaries);
        const auto [report, bytes, sets] = scan(c.secondaries);
        // The root's bitmap, up-case and folder entries, the ordinary set, then the crafted ones.
        const qint64 entries = 4 + sets * c.entriesPerSet;
        if (entries <= 180'000) {
            EXPECT_EQ(report.entriesChecked, entries);
            EXPECT_FALSE(report.reachedDirectoryReadLimit());
        } else {
            // The set that reaches the limit is counted whole.
            EXPECT_GE(report.entriesChecked, 180'000);
            EXPECT_LT(report.entriesChecked, 180'000 + c.entriesPerSet);
            EXPECT_EQ(report.directoriesLeftUnread, 1);
        }
        EXPECT_LE(bytes, 2 * ordinaryBytes) << bytes << " bytes against " << ordinaryBytes;
    }
}

// FAT32: a folder of entries up to or past the scan's 180,000, then a folder
// with a deleted photo. Under the limit the photo is found; past it the
// second folder is still counted as checked, nothing of it is read, and the
// report says two folders were not fully read (the long one and the next).
TEST(HostileMedia, FAT32FoldersPastTheEntryLimitAreCountedAndSaidToBeUnread)
{
    const struct {
        int labels;
        bool found;
    } cases[] = {{170'000, true}, {180'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels);
        SyntheticFAT32 volume;
        volume.addEntry(2, SyntheticFAT32::entry("LONG", "", 0x10, 100, 0) + SyntheticFAT32::entry("DCIM", "", 0x10, 3'000, 0));
        chain(volume, 2, 1);
        const QByteArray labels = SyntheticFAT32::entry("LABEL", "", 0x08, 0, 0).repeated(c.labels);
        volume.addEntry(100, labels);
        chain(volume, 100, quint32(labels.size() / volume.bytesPerCluster()) + 1);
        const QByteArray photo = FATImageTools::jpeg(16, 5);
        volume.putData(5'000, photo);
        volume.addEntry(3'000, SyntheticFAT32::entry("IMG_0001", "JPG", 0x20, 5'000, quint32(photo.size()), true));
        chain(volume, 3'000, 1);
        MemoryReader reader = volume.reader();
        const auto result = engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
        EXPECT_EQ(result.report.directoriesChecked, 3);
        EXPECT_EQ(result.candidates.size(), c.found ? 1 : 0);
        // The root's two folders and end; each folder's entries and end.
        EXPECT_EQ(result.report.entriesChecked, c.found ? 3 + c.labels + 1 + 2 : 180'000);
        EXPECT_EQ(result.report.directoriesLeftUnread, c.found ? 0 : 2);
        // Not one byte of the unread folder.
        EXPECT_EQ(std::count(reader.readOffsets.begin(), reader.readOffsets.end(), volume.clusterOffset(3'000)), c.found ? 1 : 0);
    }
}
