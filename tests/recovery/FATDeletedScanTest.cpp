/*
 * Tests the scan that looks for deleted files on a FAT32 volume, from reading the boot sector to
 * rating what it finds, and the export that writes the finds out again. The first tests build
 * volumes in memory, one directory entry and one FAT value at a time, and run the internal scan on
 * a reader over them; the FATImageTest cases work on image files on disk, several of them made and
 * changed with mkfs.fat and mtools. Both look at the same result: candidates with their name,
 * rating and free-run flag, and a report with counts of directories and entries. Tables of cases
 * build a fresh volume per case or put back the image they changed, so no case sees the damage
 * done by another.
 */
#include "RecoveryTestSupport.h"
#include "MemoryReader.h"
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"
#include "support/recovery/ImagePageCache.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;
namespace engine = FATDeletedRecoveryEngine;

namespace {
// Scans a volume through a new in-memory reader on each call, so one volume can be scanned more
// than once. A null token means the scan cannot be cancelled, and a null progress list means the
// reports are dropped.
engine::ScanResult scanSynthetic(const SyntheticFAT32& volume, const RecoveryCancellationToken* token = nullptr,
                                 QList<std::pair<double, QString>>* progress = nullptr)
{
    MemoryReader reader = volume.reader();
    // The callback is passed to the scan in either case; whether a list is there to take the
    // report is decided inside it, at each call.
    return engine::detail::scan(reader, QStringLiteral("Card"), token, [progress](double f, const QString& t) {
        if (progress)
            progress->append({f, t});
    });
}

} // namespace

// Pins down the three ratings. High needs a free run and bytes that decode as a whole picture; a
// free run that begins like a JPEG but does not decode cleanly is medium; a cluster in use again
// makes the rating low, even though the bytes there still decode.
TEST(FATDeletedScan, DeletedPhotoIsRatedByRunSignatureAndContent)
{
    struct Case {
        const char* what;
        QByteArray data;
        // Value for cluster 100 in the allocation table: 0 marks the cluster free, while
        // 0x0FFFFFFF ends a chain and so marks it as taken by some file.
        quint32 fatEntry;
        engine::Confidence confidence;
        bool freeRun;
    };
    const QByteArray photo = FATImageTools::jpeg(16, 1);
    // Three bytes are enough to be recognised as a JPEG, and the 1,497 bytes of 'x' after them
    // cannot be decoded. The total of 1,500 bytes still fits the single cluster expected below.
    const QByteArray notAnImage = QByteArray("\xFF\xD8\xFF", 3) + QByteArray(1497, 'x');
    // The file's tail was lost: the entry's size still counts it, the run holds zeros.
    const QByteArray tailLost = photo.left(photo.size() / 2) + QByteArray(photo.size() - photo.size() / 2, '\0');
    const std::vector<Case> cases = {
        {"decodable, free", photo, 0, engine::Confidence::high, true},
        {"truncated, free", photo.left(photo.size() / 2), 0, engine::Confidence::medium, true},
        {"tail lost, free", tailLost, 0, engine::Confidence::medium, true},
        {"signature only, free", notAnImage, 0, engine::Confidence::medium, true},
        {"decodable, reused", photo, 0x0FFFFFFF, engine::Confidence::low, false},
    };
    for (const Case& c : cases) {
        SyntheticFAT32 volume;
        // The size in the entry follows the data, so the "truncated" case has an entry that itself
        // counts only half the photo, whereas "tail lost" has an entry with the full size over a
        // half-empty run.
        volume.addEntry(2, SyntheticFAT32::entry("PHOTO", "JPG", 0x20, 100, quint32(c.data.size()), true));
        volume.putData(100, c.data);
        volume.setFat(100, c.fatEntry);
        const auto result = scanSynthetic(volume);
        ASSERT_EQ(result.candidates.size(), 1) << c.what;
        const engine::Candidate& candidate = result.candidates.first();
        // Deleting an entry overwrites the first byte of its name, so PHOTO can only come back
        // with a placeholder in front; the extension is given in lower case.
        EXPECT_EQ(candidate.name, QStringLiteral("_HOTO.jpg")) << c.what;
        EXPECT_EQ(candidate.kind, RecoveryCandidateKind::photo);
        EXPECT_EQ(candidate.clustersRequired, 1);
        EXPECT_EQ(candidate.signature, QStringLiteral("JPEG"));
        EXPECT_EQ(candidate.confidence, c.confidence) << c.what;
        EXPECT_EQ(candidate.isContiguousAndFree, c.freeRun) << c.what;
        // The id is built from the place and the entry, not from the name: for the 1,500-byte case
        // it is "Root directory#0#100#1500", with the first cluster and the size at the end.
        EXPECT_EQ(candidate.id, QStringLiteral("Root directory#0#100#%1").arg(c.data.size()));
        EXPECT_EQ(candidate.directoryLocation, QStringLiteral("Root directory"));
        EXPECT_EQ(candidate.sourceFormat, QStringLiteral("FAT32"));
    }
}

// A file named as a picture is read once, whole; a photo under another name is
// read by its first sector, then whole; a picture name over other bytes costs
// one whole read and nothing more.
TEST(FATDeletedScan, EachCandidateIsReadAsLittleAsItsNameAndBytesNeed)
{
    const QByteArray photo = FATImageTools::jpeg(16, 2);
    const QByteArray text(1'500, 'x');
    struct Case {
        const char* what;
        QByteArray ext;
        QByteArray data;
        // Lengths of the reads expected for the file alone, in the order they are made.
        QList<qint64> reads;
        bool validated;
    };
    const std::vector<Case> cases = {
        {"photo named as one", "JPG", photo, {photo.size()}, true},
        {"photo under another name", "DAT", photo, {512, photo.size()}, true},
        {"text named as a photo", "JPG", text, {text.size()}, false},
    };
    for (const Case& c : cases) {
        SyntheticFAT32 volume;
        volume.addEntry(2, SyntheticFAT32::entry("FILE", c.ext, 0x20, 100, quint32(c.data.size()), true));
        volume.putData(100, c.data);
        // The reader is created here, not through scanSynthetic, because the list of read lengths
        // it keeps is needed after the scan.
        MemoryReader reader = volume.reader();
        const auto result = engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
        // The boot sector, the allocation table and the root directory's cluster, then the file.
        ASSERT_GE(reader.readLengths.size(), 3) << c.what;
        // Skips the three reads that come before the file. For a photo of n bytes named .DAT, the
        // remainder must be exactly {512, n}: one sector to recognise it, then the whole file to
        // validate it.
        EXPECT_EQ(reader.readLengths.mid(3), c.reads) << c.what;
        ASSERT_EQ(result.candidates.size(), 1) << c.what;
        EXPECT_EQ(result.candidates.first().contentIsValidated, c.validated) << c.what;
        // A reader read from the scan's workers hears first of the directory's
        // run and of each file's first read, so it can fetch them meanwhile.
        SharedMemoryReader shared(volume.reader(), true);
        // A second reader with its own log, so these reads do not mix with the lengths checked
        // above. The result is ignored, since only the hints matter here.
        engine::detail::scan(shared, QStringLiteral("Card"), nullptr, {});
        // Exactly two hints, in this order. For the .DAT photo the second covers just the first
        // 512 bytes, because whether the whole file is wanted is known only after that sector has
        // been looked at.
        const QList<std::pair<qint64, qint64>> hinted{{volume.clusterOffset(2), volume.bytesPerCluster()},
                                                      {volume.clusterOffset(100), c.reads.first()}};
        EXPECT_EQ(shared.hints, hinted) << c.what;
    }
}

// A deleted entry that cannot become a candidate is counted as skipped, so the report accounts for
// it. Long-name records and volume labels describe no file of their own and are counted neither
// way.
TEST(FATDeletedScan, EntriesThatGiveNoCandidateAreCountedAsSkipped)
{
    struct Case {
        const char* what;
        QByteArray entry;
        QByteArray data;
        int candidates;
        int skipped;
        // Compared only in cases that expect one candidate; the empty value in the others is just
        // a filler.
        RecoveryCandidateKind kind;
    };
    // Data clusters are numbered from 2, so 0 and 1 can hold no file. In this volume the last one
    // is 65,601: a start at 65,602 lies outside, and 8,192 bytes from 65,601 need more than the
    // one cluster left. An unknown extension is accepted only if the bytes carry a known
    // signature, as the PDF case shows.
    const std::vector<Case> cases = {
        {"size 0", SyntheticFAT32::entry("A", "JPG", 0x20, 100, 0, true), {}, 0, 1, {}},
        {"cluster 0", SyntheticFAT32::entry("A", "JPG", 0x20, 0, 10, true), {}, 0, 1, {}},
        {"cluster 1", SyntheticFAT32::entry("A", "JPG", 0x20, 1, 10, true), {}, 0, 1, {}},
        {"beyond data area", SyntheticFAT32::entry("A", "JPG", 0x20, 65'602, 10, true), {}, 0, 1, {}},
        {"run past the end", SyntheticFAT32::entry("A", "JPG", 0x20, 65'601, 8192, true), {}, 0, 1, {}},
        {"unknown kind, no signature", SyntheticFAT32::entry("A", "XYZ", 0x20, 100, 10, true), QByteArray("plain text"), 0, 1, {}},
        {"unknown kind, PDF bytes", SyntheticFAT32::entry("A", "XYZ", 0x20, 100, 10, true), QByteArray("%PDF-1.4\n"), 1, 0, RecoveryCandidateKind::document},
        {"deleted directory", SyntheticFAT32::entry("DIR", "", 0x10, 100, 0, true), {}, 0, 1, {}},
        {"deleted long name", SyntheticFAT32::entry("A", "JPG", 0x0F, 100, 10, true), {}, 0, 0, {}},
        {"volume label", SyntheticFAT32::entry("LABEL", "", 0x08, 0, 0, false), {}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SyntheticFAT32 volume;
        volume.addEntry(2, c.entry);
        if (!c.data.isEmpty())
            volume.putData(100, c.data);
        const auto result = scanSynthetic(volume);
        EXPECT_EQ(result.candidates.size(), c.candidates) << c.what;
        EXPECT_EQ(result.report.skippedEntries, c.skipped) << c.what;
        if (c.candidates == 1) {
            EXPECT_EQ(result.candidates.first().kind, c.kind) << c.what;
        }
    }
}

// The walk must end and count each directory once, whatever the entries and chains point to.
TEST(FATDeletedScan, WalkSurvivesLoopsSelfListingAndOutOfRangeChains)
{
    SyntheticFAT32 volume;
    // Root: a directory that lists itself, a subdirectory whose chain loops,
    // the end marker, and a deleted file after it that must never be seen.
    volume.addEntry(2, SyntheticFAT32::entry("SELF", "", 0x10, 2, 0));
    // Cluster 50 chains to 51 and back to 50, so following the chain without remembering what was
    // visited would not end.
    volume.addEntry(2, SyntheticFAT32::entry("LOOP", "", 0x10, 50, 0));
    volume.addEntry(2, SyntheticFAT32::entry("FAR", "", 0x10, 60, 0));
    // A record that starts with a zero byte ends a directory. GHOST comes after it with a valid
    // entry and real PDF bytes, so finding it would mean the walk had read past the end.
    volume.addEntry(2, QByteArray(32, '\0'));
    volume.addEntry(2, SyntheticFAT32::entry("GHOST", "PDF", 0x20, 100, 9, true));
    volume.putData(100, QByteArray("%PDF-1.4\n"));
    volume.setFat(50, 51);
    volume.setFat(51, 50);
    volume.setFat(60, 9'999'999); // leaves the cluster range
    volume.addEntry(50, SyntheticFAT32::entry(".", "", 0x10, 50, 0));
    // Cluster 0 in a '..' entry is how FAT names a parent that is the root. Neither dot entry may
    // be followed as a subdirectory.
    volume.addEntry(50, SyntheticFAT32::entry("..", "", 0x10, 0, 0));
    const auto result = scanSynthetic(volume);
    EXPECT_TRUE(result.candidates.isEmpty());
    // SELF names cluster 2, the root itself, which has been read already, so it adds nothing to
    // the count.
    EXPECT_EQ(result.report.directoriesChecked, 3); // root, LOOP, FAR
    // Root: SELF, LOOP, FAR and the marker make 4. LOOP: '.', '..' and the marker make 3. FAR is
    // empty, so its first record is already the marker and makes 1.
    EXPECT_EQ(result.report.entriesChecked, 4 + 3 + 1); // each directory's end marker counts
}

// A directory whose own chain comes back to one of its clusters is read up to
// there, once: each of its entries is offered once, and the walk goes on to
// every other directory.
TEST(FATDeletedScan, ALoopingDirectoryOffersEachEntryOnce)
{
    const struct {
        const char* what;
        // Value written into the FAT entry of cluster 302, the last of the chain 300, 301, 302.
        quint32 loopsBackTo;
    } cases[] = {
        {"back to its first cluster", 300},
        {"back to its middle cluster", 301},
        {"back to its last cluster", 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticFAT32 volume;
        const QByteArray photo = FATImageTools::jpeg(20, 3);
        // A directory record takes 32 bytes, so a 4,096-byte cluster, for example, would hold 128
        // of them.
        const qint64 recordsPerCluster = volume.bytesPerCluster() / 32;
        quint32 data = 1000;
        // One deleted photo in a directory cluster, after entries that fill the rest
        // of it, so the directory goes on into the next cluster of its chain.
        const auto fillCluster = [&](quint32 cluster, const QByteArray& name, bool full) {
            if (full) {
                for (qint64 i = 0; i + 1 < recordsPerCluster; ++i)
                    volume.addEntry(cluster, SyntheticFAT32::entry("LABEL", "", 0x08, 0, 0));
            }
            volume.addEntry(cluster, SyntheticFAT32::entry(name, "JPG", 0x20, data, quint32(photo.size()), true));
            // Each photo gets the next cluster, so it must fit in one cluster; a longer photo
            // would run into the one after it.
            volume.putData(data++, photo);
        };
        for (quint32 d = 0; d < 8; ++d) {
            const QByteArray name = "DIR" + QByteArray::number(d);
            // DIR2 is the looping directory and spans three clusters. It sits in the middle of the
            // list so that directories before and after it show whether the walk carries on.
            if (d == 2) {
                volume.addEntry(2, SyntheticFAT32::entry(name, "", 0x10, 300, 0));
                for (quint32 cluster : {300u, 301u, 302u})
                    fillCluster(cluster, "P" + QByteArray::number(cluster), true);
                continue;
            }
            volume.addEntry(2, SyntheticFAT32::entry(name, "", 0x10, 200 + d, 0));
            volume.setFat(200 + d, 0x0FFFFFFF);
            fillCluster(200 + d, "P" + QByteArray::number(d), false);
        }
        volume.setFat(300, 301);
        volume.setFat(301, 302);
        // Set last of the three links, this closes the loop: with 301, for example, the chain
        // reads 300, 301, 302 and then 301 again, where reading must stop.
        volume.setFat(302, c.loopsBackTo);
        const auto result = scanSynthetic(volume);
        QStringList names;
        // The directory is joined to the name so that a photo offered twice from the same place
        // gives two equal strings, which removeDuplicates then counts.
        for (const auto& candidate : result.candidates)
            names << candidate.name + QLatin1Char('@') + candidate.directoryLocation;
        names.sort();
        // Seven directories with one photo each, and three photos in the looping one.
        EXPECT_EQ(names.size(), 7 + 3) << names.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(names.removeDuplicates(), 0);
        // The root and its eight subdirectories; the loop must not count DIR2 again.
        EXPECT_EQ(result.report.directoriesChecked, 9);
    }
}

// Other ways a crafted card can lead the walk back to directory entries it has
// read: each deleted photo is still offered once, and every directory is read
// from its own entry along its own chain, whatever other chains ran into it.
TEST(FATDeletedScan, CraftedDirectoryShapesOfferEachEntryOnce)
{
    const QByteArray photo = FATImageTools::jpeg(20, 5);
    struct Case {
        const char* what;
        // Alters the base volume built in the loop below. It is given the volume, then photoIn,
        // which adds a deleted photo to a directory cluster, then fill, which uses up the rest of
        // a cluster.
        std::function<void(SyntheticFAT32&, const std::function<void(quint32, const QByteArray&)>&,
                           const std::function<void(quint32)>&)>
            shape;
        // Names expected on top of the eight photos that the base volume holds.
        QStringList extraPhotos;
        // Expected directory count including the root: the base volume alone gives 9, and a shape
        // that adds a directory of its own gives 10.
        int directories;
    };
    const auto dir = [](const QByteArray& name, quint32 cluster, bool deleted = false) {
        return SyntheticFAT32::entry(name, "", 0x10, cluster, 0, deleted);
    };
    const std::vector<Case> cases = {
        {"a subdirectory lists itself", [&](auto& v, auto&, auto&) { v.addEntry(202, dir("AGAIN", 202)); }, {}, 9},
        {"a subdirectory lists the root", [&](auto& v, auto&, auto&) { v.addEntry(202, dir("UP", 2)); }, {}, 9},
        {"a grandchild lists its grandparent",
         [&](auto& v, auto& photoIn, auto&) {
             // SUB is a real tenth directory with a photo of its own, so it has to be read; its
             // entries BACK and ROOT lead to directories read before it and must add nothing.
             v.addEntry(202, dir("SUB", 300));
             v.setFat(300, 0x0FFFFFFF);
             photoIn(300, "Q300");
             v.addEntry(300, dir("BACK", 202));
             v.addEntry(300, dir("ROOT", 2));
         },
         {"_300.jpg"}, 10},
        {"'.' and '..' name other directories",
         [&](auto& v, auto&, auto&) {
             // Clusters 203 and 204 belong to DIR3 and DIR4, which the root lists anyway. Their
             // photos must come from those entries, once, and not a second time through the dots.
             v.addEntry(202, dir(".", 203));
             v.addEntry(202, dir("..", 204));
         },
         {}, 9},
        {"a deleted subdirectory names the root", [&](auto& v, auto&, auto&) { v.addEntry(202, dir("GONE", 2, true)); }, {}, 9},
        {"one directory listed under two names", [&](auto& v, auto&, auto&) { v.addEntry(2, dir("ALIAS", 202)); }, {}, 9},
        {"a directory's FAT entry names itself",
         [&](auto& v, auto&, auto& fill) {
             // Filling comes first because the self-link matters only if the records of the
             // cluster do not end the directory before the chain is followed.
             fill(202);
             v.setFat(202, 202);
         },
         {}, 9},
        {"a chain loops through another directory's cluster",
         [&](auto& v, auto&, auto& fill) {
             // Both clusters are full, so reading DIR2 runs on into the records of DIR3 and the
             // other way round. Each photo can be reached along two chains but may be offered
             // once.
             fill(202);
             fill(203);
             v.setFat(202, 203);
             v.setFat(203, 202);
         },
         {}, 9},
        {"two directories' chains loop through each other, each ending in its first cluster",
         [&](auto& v, auto&, auto&) {
             // Nothing is filled here: after its one photo each directory has its end marker, so
             // its records end before the crossed link, and the two must still be read separately.
             v.setFat(202, 203);
             v.setFat(203, 202);
         },
         {}, 9},
        {"the root's chain and a directory's loop through each other, each ending in its first cluster",
         [&](auto& v, auto&, auto&) {
             // The same with the root, whose eight entries leave room for an end marker in its
             // first cluster.
             v.setFat(2, 202);
             v.setFat(202, 2);
         },
         {}, 9},
        {"a chain runs into the root",
         [&](auto& v, auto&, auto& fill) {
             // DIR2 runs on into the root's records, which list all eight directories again, DIR2
             // included.
             fill(202);
             v.setFat(202, 2);
         },
         {}, 9},
        {"a chain goes on into a bad cluster", [&](auto& v, auto&, auto& fill) {
             fill(202);
             // 0x0FFFFFF7 is the FAT32 mark for a bad cluster, not a cluster number, so the chain
             // has to stop here.
             v.setFat(202, 0x0FFFFFF7);
         },
         {}, 9},
        {"the root's FAT entry names itself",
         [&](auto& v, auto&, auto& fill) {
             fill(2);
             v.setFat(2, 2);
         },
         {}, 9},
        {"the root's chain runs into a subdirectory",
         [&](auto& v, auto&, auto& fill) {
             // With the root full, its chain goes on into the records of DIR2, so the photo there
             // is met both as part of the root and through the DIR2 entry.
             fill(2);
             v.setFat(2, 202);
         },
         {}, 9},
        {"an earlier directory names the middle of a later chain",
         [&](auto& v, auto& photoIn, auto& fill) {
             // MID, listed in DIR1, starts at cluster 301, which is also the second cluster of
             // DIR2. The photo there can be reached from both; it is expected once, and MID counts
             // as the tenth directory.
             v.addEntry(201, dir("MID", 301));
             fill(202);
             v.setFat(202, 301);
             v.setFat(301, 0x0FFFFFFF);
             photoIn(301, "Q301");
         },
         {"_301.jpg"}, 10},
        {"a later chain loops back into an earlier directory's middle",
         [&](auto& v, auto& photoIn, auto& fill) {
             // DIR1 owns the chain 201, 301. DIR4, read later, chains from 204 into 301 as well,
             // so the photo in 301 lies on two chains while no directory is added.
             fill(201);
             v.setFat(201, 301);
             photoIn(301, "Q301");
             fill(301);
             v.setFat(301, 0x0FFFFFFF);
             fill(204);
             v.setFat(204, 301);
         },
         {"_301.jpg"}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticFAT32 volume;
        const qint64 recordsPerCluster = volume.bytesPerCluster() / 32;
        // Number of records used in each directory cluster, which fill relies on. Entries that a
        // shape adds directly through the volume are not counted, so a shape must not add to a
        // cluster that way and then fill it: fill would write one record too many.
        QMap<quint32, int> records;
        quint32 data = 1000;
        const auto photoIn = [&](quint32 cluster, const QByteArray& name) {
            volume.addEntry(cluster, SyntheticFAT32::entry(name, "JPG", 0x20, data, quint32(photo.size()), true));
            volume.putData(data++, photo);
            // Keeps the count right for a later fill of the same cluster, as in the shapes that
            // call photoIn and then fill for 301.
            ++records[cluster];
        };
        // Fills the rest of a directory cluster, so the walk goes on into the next cluster of its chain.
        const auto fill = [&](quint32 cluster) {
            // Starts from the current count and stores it back as it goes, so a second fill of the
            // same cluster would add nothing.
            for (; records[cluster] < recordsPerCluster; ++records[cluster])
                volume.addEntry(cluster, SyntheticFAT32::entry("LABEL", "", 0x08, 0, 0));
        };
        QStringList expected = c.extraPhotos;
        for (quint32 d = 0; d < 8; ++d) {
            volume.addEntry(2, dir("DIR" + QByteArray::number(d), 200 + d));
            // The root's entries are added directly, so they are counted by hand here; the shapes
            // that fill cluster 2 depend on it.
            ++records[2];
            volume.setFat(200 + d, 0x0FFFFFFF);
            photoIn(200 + d, "P" + QByteArray::number(d));
            expected << QStringLiteral("_%1.jpg").arg(d);
        }
        // Runs after the base volume is complete, so a shape can overwrite the FAT values set
        // above and fill what is left of the clusters.
        c.shape(volume, photoIn, fill);
        // Read on the walk's thread only, and by workers ahead of the walk.
        for (bool shared : {false, true}) {
            SCOPED_TRACE(shared ? "read by workers" : "read by the walk");
            // The same volume is scanned both ways and must give the same names and counts, so
            // that reading ahead cannot change which directory claims an entry.
            SharedMemoryReader reader(volume.reader(), shared);
            const auto result = engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {});
            QStringList names;
            QSet<QString> ids;
            for (const auto& candidate : result.candidates) {
                names << candidate.name;
                ids.insert(candidate.id);
                // The data clusters are free and the photos intact, so a lower rating would mean
                // that an entry was tied to the wrong data.
                EXPECT_EQ(candidate.confidence, engine::Confidence::high) << candidate.name.toStdString();
            }
            names.sort();
            expected.sort();
            // Comparing sorted lists catches both a lost photo and a repeated one, and does not
            // depend on the order in which the chains were walked.
            EXPECT_EQ(names, expected);
            EXPECT_EQ(ids.size(), result.candidates.size());
            EXPECT_EQ(result.report.directoriesChecked, c.directories);
        }
    }
}

TEST(FATDeletedScan, ProgressAndOrder)
{
    SyntheticFAT32 empty;
    QList<std::pair<double, QString>> progress;
    auto result = scanSynthetic(empty, nullptr, &progress);
    // An empty volume still reports twice: once after the root has been read and once at the end.
    ASSERT_EQ(progress.size(), 2);
    EXPECT_DOUBLE_EQ(progress[0].first, 0.5);
    EXPECT_EQ(progress[0].second, QStringLiteral("Checked 1 directories · found 0 deleted entries"));
    EXPECT_DOUBLE_EQ(progress[1].first, 1.0);
    EXPECT_EQ(progress[1].second, QStringLiteral("Found 0 deleted-file candidates"));
    EXPECT_EQ(result.report.directoriesChecked, 1);

    SyntheticFAT32 volume;
    const QByteArray pdf("%PDF-1.4 fixture");
    // BB is entered before AA, so the order expected below cannot simply be that of the directory.
    // CC is one byte shorter than the others, 15 bytes instead of 16.
    volume.addEntry(2, SyntheticFAT32::entry("BB", "PDF", 0x20, 100, quint32(pdf.size()), true));
    volume.addEntry(2, SyntheticFAT32::entry("AA", "PDF", 0x20, 110, quint32(pdf.size()), true));
    volume.addEntry(2, SyntheticFAT32::entry("CC", "PDF", 0x20, 120, quint32(pdf.size() - 1), true));
    volume.addEntry(2, SyntheticFAT32::entry("DD", "PDF", 0x20, 130, quint32(pdf.size()), true));
    for (quint32 cluster : {100u, 110u, 120u, 130u})
        volume.putData(cluster, pdf);
    volume.setFat(130, 0x0FFFFFFF); // reused: low
    volume.addEntry(2, SyntheticFAT32::entry("SUB1", "", 0x10, 200, 0));
    volume.addEntry(2, SyntheticFAT32::entry("SUB2", "", 0x10, 201, 0));
    volume.setFat(200, 0x0FFFFFFF);
    volume.setFat(201, 0x0FFFFFFF);
    // The callback appends to the list, so reports of the first scan would otherwise stay in
    // front.
    progress.clear();
    result = scanSynthetic(volume, nullptr, &progress);
    QStringList names;
    for (const auto& c : result.candidates)
        names << c.name;
    EXPECT_EQ(names, (QStringList{"_A.pdf", "_B.pdf", "_C.pdf", "_D.pdf"}));
    // With two subdirectories still waiting after the root, the first report is 0.25, against 0.5
    // when none was waiting. Both values fit checked / (checked + waiting + 1): 1/4 and 1/2.
    EXPECT_DOUBLE_EQ(progress.first().first, 0.25);
    // The last report is left out because it is the final 1.0; the ones before it stay at or below
    // 0.96, so the scan never looks finished too early.
    for (const auto& [fraction, text] : progress.mid(0, progress.size() - 1))
        EXPECT_LE(fraction, 0.96);
}

// The token is cancelled before the scan starts. The scan has to throw, so a caller cannot take an
// incomplete list of candidates for a full one.
TEST(FATDeletedScan, CancelledTokenThrowsWithoutPartialResult)
{
    SyntheticFAT32 volume;
    RecoveryCancellationToken token;
    token.cancel();
    EXPECT_EQ(errorText([&] { scanSynthetic(volume, &token); }), QStringLiteral("Deleted-file scan cancelled."));
}

TEST(FATDeletedScan, BootSectorGeometryTable)
{
    const QString fat1216 = QStringLiteral("Deleted-file recovery currently supports FAT32 media. This source is FAT12/FAT16 or not a supported FAT32 volume.");
    const QString geometry = QStringLiteral("The FAT boot sector is incomplete or uses an unsupported geometry.");
    const QString tooLarge = QStringLiteral("This FAT32 allocation table is too large for the current safe recovery pass.");
    const QString noBoot = QStringLiteral("The selected source does not contain a readable FAT boot sector.");
    struct Case {
        const char* what;
        // Changes the boot sector of an otherwise valid volume in place, so that each case differs
        // from "valid" just by what it edits.
        std::function<void(QByteArray&)> edit;
        QString expected; // empty: accepted
    };
    // Boot sector fields are little-endian whatever the host is, so multi-byte values have to go
    // through these helpers.
    const auto set16 = [](QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    const auto set32 = [](QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    // FAT32 begins at 65,525 clusters. With one sector per cluster, a total of 32 + 513 + 65,524
    // sectors leaves 65,524 clusters after the reserved sectors and the table, one too few; one
    // more sector is accepted. A 16-bit total of 60,000 sectors cannot reach that count either.
    // The table limit is tested the same way: 16,384 sectors of 4,096 bytes are exactly 64 MiB and
    // pass, 16,385 do not. The exFAT sector keeps its signature but has zeros where FAT stores its
    // geometry, hence the geometry message.
    const std::vector<Case> cases = {
        {"valid", [](QByteArray&) {}, {}},
        {"no signature", [](QByteArray& b) { b[511] = 0; }, noBoot},
        {"bytes per sector 1000", [&](QByteArray& b) { set16(b, 11, 1000); }, geometry},
        {"no sectors per cluster", [](QByteArray& b) { b[13] = 0; }, geometry},
        {"no FATs", [](QByteArray& b) { b[16] = 0; }, geometry},
        {"root cluster 1", [&](QByteArray& b) { set32(b, 44, 1); }, fat1216},
        {"65,524 clusters", [&](QByteArray& b) { b[13] = 1; set32(b, 32, 32 + 513 + 65'524); }, fat1216},
        {"65,525 clusters", [&](QByteArray& b) { b[13] = 1; set32(b, 32, 32 + 513 + 65'525); }, {}},
        {"16-bit total wins", [&](QByteArray& b) { set16(b, 19, 60'000); }, fat1216},
        {"FAT of exactly 64 MiB", [&](QByteArray& b) { set16(b, 11, 4096); b[13] = 1; set32(b, 36, 16'384); set32(b, 32, 4'000'000); }, {}},
        {"FAT one sector larger", [&](QByteArray& b) { set16(b, 11, 4096); b[13] = 1; set32(b, 36, 16'385); set32(b, 32, 4'000'000); }, tooLarge},
        {"exFAT boot sector", [](QByteArray& b) { b.fill('\0'); b.replace(3, 8, "EXFAT   "); b[510] = char(0x55); b[511] = char(0xAA); }, geometry},
    };
    for (const Case& c : cases) {
        SyntheticFAT32 volume;
        c.edit(volume.boot());
        // Holds nothing but the boot sector, which is all that readLayout needs to accept or
        // refuse a volume.
        MemoryReader reader(512);
        reader.put(0, volume.boot());
        const QString text = errorText([&] { engine::detail::readLayout(reader); });
        EXPECT_EQ(text, c.expected.isEmpty() ? QStringLiteral("<no error>") : c.expected) << c.what;
    }
}

// Gives the tests that follow a name of their own and, through the isolated environment, a
// temporary folder for their images and exports.
class FATImageTest : public IsolatedTest {};

TEST_F(FATImageTest, ImageReaderErrors)
{
    // One byte short of a sector, so even the boot sector cannot be read in full.
    const QString shortImage = env().writeFile(env().tempDir() + QStringLiteral("/short.img"), QByteArray(511, '\0'));
    EXPECT_EQ(errorText([&] { engine::scanImage(shortImage); }),
              QStringLiteral("The recovery image ended before the requested sector could be read."));
    engine::FileReader reader(shortImage);
    // The limit is exact: 511 bytes from 0 end with the file, while 412 bytes from 100 would end
    // at 512, one byte past it. A short read is an error and not a smaller result.
    EXPECT_NO_THROW(reader.read(0, 511));
    EXPECT_THROW(reader.read(100, 412), engine::RecoveryError);
    // A file that cannot be opened gives another type of error than one that ends too early.
    EXPECT_THROW(engine::scanImage(env().tempDir() + QStringLiteral("/missing.img")), PlatformError);
}

// A scan reads a long directory cluster by cluster, then the photos its entries
// name: with the kernel's read-ahead, those reads in order would make a cold
// scan bring in several times what it reads (slow on a card reader or a network
// share), so the image reader asks for none.
TEST_F(FATImageTest, ColdImageScansBringInAboutWhatTheyRead)
{
    // Has a JPEG start so that the scan reads the whole file. Its 40,964 bytes take 11 clusters of
    // 4 KiB out of the 16 between two photos, which leaves gaps that read-ahead would pull in for
    // nothing.
    const QByteArray photo = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40 * 1024, 'p');
    constexpr int photos = 24;
    constexpr quint32 directoryClusters = 32;
    constexpr quint32 firstPhotoCluster = 2 + directoryClusters;
    // The photos lie right after the directory, 64 KiB apart.
    const auto clusterOf = [](int i) { return firstPhotoCluster + quint32(i) * 16; };
    struct Case {
        const char* what;
        std::function<bool(const QString&)> write;
        std::function<void(const QString&)> scanImage;
        // Runs the same scan on a reader chosen by the test, so that the reads can be recorded;
        // the member above takes the path and uses the engine's own image reader.
        std::function<void(engine::RawReader&)> scanReader;
    };
    const std::vector<Case> cases = {
        {"FAT32",
         [&](const QString& path) {
             SyntheticFAT32 volume(8);
             // Links clusters 2 to 33 into one directory chain, with the end mark in 33; the first
             // photo starts in 34.
             for (quint32 c = 2; c < firstPhotoCluster; ++c)
                 volume.setFat(c, c + 1 == firstPhotoCluster ? 0x0FFFFFFF : c + 1);
             // Deleted empty files fill the directory up to the photos' entries.
             const int fillers = int(directoryClusters * 4096 / 32) - photos;
             for (int i = 0; i < fillers; ++i)
                 volume.addEntry(2, SyntheticFAT32::entry("E" + QByteArray::number(i), "TXT", 0x20, 0, 0, true));
             for (int i = 0; i < photos; ++i) {
                 volume.addEntry(2, SyntheticFAT32::entry("PHOTO" + QByteArray::number(i), "JPG", 0x20, clusterOf(i),
                                                          quint32(photo.size()), true));
                 volume.putData(clusterOf(i), photo);
             }
             return volume.writeTo(path);
         },
         [](const QString& path) { engine::scanImage(path); },
         [](engine::RawReader& reader) { engine::detail::scan(reader, QStringLiteral("Card"), nullptr, {}); }},
        {"exFAT",
         [&](const QString& path) {
             ExFATImageBuilder builder(32'768, 3, directoryClusters);
             ExFATImageBuilder::FileOptions empty;
             empty.deleted = true;
             empty.firstCluster = 0;
             // A file with a short name takes three 32-byte records in exFAT, hence 96. Leaving
             // one of the 32 clusters out of the count, 31 * 4,096 / 96 gives 1,322 files, so
             // 1,298 fillers and 24 photos.
             const int fillers = int((directoryClusters - 1) * 4096 / 96) - photos;
             for (int i = 0; i < fillers; ++i)
                 builder.addFile(QStringLiteral("E%1.TXT").arg(i), {}, builder.rootCluster(), empty);
             for (int i = 0; i < photos; ++i) {
                 ExFATImageBuilder::FileOptions options;
                 options.deleted = true;
                 options.firstCluster = clusterOf(i) + 8;
                 builder.addFile(QStringLiteral("PHOTO%1.JPG").arg(i), photo, builder.rootCluster(), options);
             }
             return builder.writeTo(path);
         },
         [](const QString& path) { ExFATDeletedRecoveryEngine::scanImage(path); },
         [](engine::RawReader& reader) { ExFATDeletedRecoveryEngine::detail::scan(reader, QStringLiteral("Card"), nullptr, {}); }},
    };
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    for (const Case& c : cases) {
        const QString image = env().tempDir() + QStringLiteral("/cold-%1.img").arg(QLatin1String(c.what));
        ASSERT_TRUE(c.write(image)) << c.what;
        RecordingReader recording(image);
        c.scanReader(recording);
        // Makes sure the recorded scan did reach the photos; with fewer reads the comparison of
        // pages below would mean little.
        ASSERT_GE(recording.lengths.size(), photos + 8) << c.what;
        std::set<qint64> pages;
        for (qsizetype i = 0; i < recording.offsets.size(); ++i) {
            // Counts each page that a read touches, once however many reads share it, since the
            // cache works in whole pages. With 4,096-byte pages, a read of 200 bytes at 4,000
            // touches pages 0 and 1 and so stands for 8,192 bytes.
            for (qint64 p = recording.offsets[i] / page; p * page < recording.offsets[i] + recording.lengths[i]; ++p)
                pages.insert(p);
        }
        const qint64 requested = qint64(pages.size()) * page;
        // Writing the image and the recorded scan have both put pages into the cache, so it must
        // be emptied before the measured scan. Where that does not work the figures would say
        // nothing, and the test is skipped.
        ImagePageCache::drop(image);
        if (ImagePageCache::cachedBytes(image) != 0)
            GTEST_SKIP() << "the page cache of this folder cannot be dropped or inspected (tmpfs?)";
        c.scanImage(image);
        const qint64 broughtIn = ImagePageCache::cachedBytes(image);
        // The lower bound guards against a measurement that passes because nothing was read or
        // counted; the upper one allows 30 percent above the pages asked for.
        EXPECT_GE(broughtIn, requested / 2) << c.what << ": the scan read from the image";
        EXPECT_LE(double(broughtIn), 1.3 * double(requested))
            << c.what << ": " << broughtIn << " bytes brought in for " << requested << " bytes of pages read";
    }
}

TEST_F(FATImageTest, ImagesMadeWithMtoolsAreScannedAndExportedByteExact)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    const QString image = env().tempDir() + QStringLiteral("/card.img");
    const QByteArray photo = FATImageTools::jpeg(40, 9);
    // The literal is split because the 'f' of "ftyp" is a hex digit and would otherwise become
    // part of the \x18 escape. The length is given because the text starts with zero bytes, which
    // would end it at once.
    QByteArray movie = QByteArray("\0\0\0\x18" "ftypisom", 12) + QByteArray(3000, 'm');
    // The size is in KiB. In 40 MiB there are 81,920 sectors, so the volume reaches the cluster
    // count of FAT32 only with clusters of one sector.
    ASSERT_EQ(FATImageTools::create(image, 40 * 1024), QString());
    ASSERT_EQ(FATImageTools::makeDirectory(image, QStringLiteral("::/DCIM")), QString());
    ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/DCIM/PHOTO.JPG"), photo, env().tempDir()), QString());
    ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/CLIP.MOV"), movie, env().tempDir()), QString());
    ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/LIVE.JPG"), photo, env().tempDir()), QString());
    ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/DCIM/PHOTO.JPG")), QString());
    ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/CLIP.MOV")), QString());

    const auto result = engine::scanImage(image);
    // LIVE.JPG was not removed and must not be offered, which leaves the photo and the movie.
    ASSERT_EQ(result.candidates.size(), 2);
    const engine::Candidate& first = result.candidates[0];
    EXPECT_EQ(first.name, QStringLiteral("_HOTO.jpg"));
    EXPECT_EQ(first.confidence, engine::Confidence::high);
    EXPECT_EQ(first.directoryLocation, QStringLiteral("DCIM"));
    const engine::Candidate& second = result.candidates[1];
    EXPECT_EQ(second.name, QStringLiteral("_LIP.mov"));
    EXPECT_EQ(second.signature, QStringLiteral("ISO media"));
    // The movie has a recognisable start but a body of filler bytes, so it rates below the photo,
    // which decodes.
    EXPECT_EQ(second.confidence, engine::Confidence::medium);
    EXPECT_EQ(second.kind, RecoveryCandidateKind::video);

    const QStringList files = engine::exportImage(result.candidates, image, QStringLiteral("FAT32 image"), env().tempDir() + QStringLiteral("/out"));
    ASSERT_EQ(files.size(), 2);
    QFile a(files[0]), b(files[1]);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The exported paths come in the order of the candidates, so the photo is first. The
    // comparison with the original bytes also proves that the export cuts the file at its size and
    // not at the end of its cluster.
    EXPECT_EQ(a.readAll(), photo);
    EXPECT_EQ(b.readAll(), movie);
}

// A card made by the file system's own tools, root → A → B, with B's entries
// spilling into its second cluster B2, and one deleted photo in the root, in A,
// in B's first cluster and three in B2; then its tables damaged or crafted so
// that chains cross into each other's directories. Every deleted photo is
// offered, each once, wherever the chains lead first.
TEST_F(FATImageTest, CrossLinkedDirectoriesOfferEveryDeletedFileOnce)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    const QString image = env().tempDir() + QStringLiteral("/linked.img");
    const QString scratch = env().tempDir();
    // 2 KiB clusters: 64 entries each; the least size FAT32 takes with them.
    ASSERT_EQ(FATImageTools::create(image, 136 * 1024, 32, 4), QString());
    ASSERT_EQ(FATImageTools::makeDirectory(image, QStringLiteral("::/A")), QString());
    ASSERT_EQ(FATImageTools::makeDirectory(image, QStringLiteral("::/A/B")), QString());
    const QStringList deleted{"::/XROOT.JPG", "::/A/XA.JPG", "::/A/B/XB1.JPG", "::/A/B/XP1.JPG", "::/A/B/XP2.JPG", "::/A/B/XP3.JPG"};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(FATImageTools::put(image, deleted[i], FATImageTools::jpeg(24, i), scratch), QString());
    // '.', '..', XB1 and 61 more fill B's first cluster.
    for (int i = 0; i < 61; ++i)
        ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/A/B/F%1.TXT").arg(i), QByteArray(), scratch), QString());
    for (int i = 3; i < 6; ++i)
        ASSERT_EQ(FATImageTools::put(image, deleted[i], FATImageTools::jpeg(24, i), scratch), QString());
    // Removal waits until all files are written; a file put later could otherwise take over a
    // freed entry or its clusters.
    for (const QString& path : deleted)
        ASSERT_EQ(FATImageTools::remove(image, path), QString());
    const QStringList expected{"_A.jpg", "_B1.jpg", "_P1.jpg", "_P2.jpg", "_P3.jpg", "_ROOT.jpg"};

    FATImageTools::FAT32Image card(image);
    ASSERT_TRUE(card.isOpen());
    const quint32 root = card.rootCluster();
    const quint32 a = card.entryCluster(root, "A").value_or(0);
    const quint32 b = card.entryCluster(a, "B").value_or(0);
    // The FAT entry of B names the next cluster of its chain. The check below refuses an end mark,
    // 0x0FFFFFF8 or above, which would mean that B never grew into a second cluster.
    const quint32 b2 = card.fat(b);
    ASSERT_TRUE(a >= 2 && b >= 2 && b2 >= 2 && b2 < 0x0FFFFFF8) << a << " " << b << " " << b2;
    // The fixture is what it claims: B2 holds the three deleted photos' entries.
    const QByteArray b2Records = card.cluster(b2);
    // The first letter of XP1 is gone, so the search starts at the second byte of the name. A
    // match must lie at offset 1 within a 32-byte record, with the deletion mark 0xE5 just before
    // it. A result of -1 fails the same check.
    const qsizetype p1 = b2Records.indexOf("P1     JPG");
    ASSERT_EQ(p1 % 32, 1);
    ASSERT_EQ(uchar(b2Records[p1 - 1]), 0xE5);
    ASSERT_NE(b2Records.indexOf("P3     JPG"), -1);

    struct Case {
        const char* what;
        // Pairs of a cluster and the value written into its FAT entry; links that a case does not
        // list stay as mtools made them. The ring, for instance, sets three links and relies on
        // the existing one from B to B2.
        QList<std::pair<quint32, quint32>> fat;
        bool copyIntoA = false; // P1's deleted entry copied into A
    };
    const std::vector<Case> cases = {
        {"as made", {}},
        {"the root's chain runs into B2", {{root, b2}}},
        {"A's chain runs into B2", {{a, b2}}},
        {"the root's chain runs into B", {{root, b}}},
        {"a ring root → A → B → B2 → root", {{root, a}, {a, b}, {b2, root}}},
        {"A and B2 chain into each other", {{a, b2}, {b2, a}}},
        {"a deleted entry copied into a second directory", {}, true},
    };
    const QByteArray aRecords = card.cluster(a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<std::pair<quint32, quint32>> undo;
        for (const auto& [cluster, value] : c.fat) {
            // The old value is read before it is overwritten and put at the front, so undoing runs
            // backwards; if a case named one cluster twice, the oldest value would be the last one
            // restored.
            undo.prepend({cluster, card.fat(cluster)});
            ASSERT_TRUE(card.setFat(cluster, value));
        }
        if (c.copyIntoA) {
            QByteArray copied = aRecords;
            // Looks for the first record starting with a zero byte, which is unused space at the
            // end of A, so the copy overwrites no entry. The result is -1 if the cluster is full,
            // and the case then stops.
            const qsizetype free = [&] {
                for (qsizetype at = 0; at + 32 <= copied.size(); at += 32)
                    if (copied[at] == '\0')
                        return at;
                return qsizetype(-1);
            }();
            ASSERT_GE(free, 0);
            // The copy starts one byte before the match, at the deletion mark. It has the same
            // name, first cluster and size as the entry in B2, so both describe one lost file and
            // it is expected once.
            copied.replace(free, 32, b2Records.mid(p1 - 1, 32));
            ASSERT_TRUE(card.writeCluster(a, copied));
        }
        const auto result = engine::scanImage(image);
        QStringList names;
        for (const engine::Candidate& candidate : result.candidates)
            names << candidate.name;
        names.sort();
        EXPECT_EQ(names, expected);
        // Crossed chains must not make the scan read directories over and over until its limit
        // stops it; that could also cut the list short.
        EXPECT_FALSE(result.report.reachedDirectoryReadLimit());
        for (const auto& [cluster, value] : undo)
            ASSERT_TRUE(card.setFat(cluster, value));
        // Written back after each case, whether or not it changed A, so the next one starts from
        // the image as made.
        ASSERT_TRUE(card.writeCluster(a, aRecords));
    }
}

TEST_F(FATImageTest, ReusedClustersAreRatedLowAndNotExported)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    const QString image = env().tempDir() + QStringLiteral("/reuse.img");
    ASSERT_EQ(FATImageTools::create(image, 40 * 1024), QString());
    ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/OLD.JPG"), FATImageTools::jpeg(40, 2), env().tempDir()), QString());
    ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/OLD.JPG")), QString());
    const auto before = engine::scanImage(image);
    ASSERT_EQ(before.candidates.size(), 1);
    // First shows that the run is free, so that the change of rating below can come only from the
    // edited FAT entry.
    EXPECT_TRUE(before.candidates.first().isContiguousAndFree);
    // Another file takes the freed first cluster: its FAT entry is in use again.
    {
        // The block ends the life of the file object, which writes out its buffer and closes it
        // before the image is scanned again.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray boot = file.read(512);
        // The first table begins after the reserved sectors: their count is at offset 14 and the
        // sector size at 11. With 32 reserved sectors of 512 bytes it starts at 16,384, and the
        // 4-byte entry of cluster 5 would be at 16,404.
        const qint64 fatOffset = qint64(qFromLittleEndian<quint16>(boot.constData() + 14)) * qFromLittleEndian<quint16>(boot.constData() + 11);
        QByteArray endOfChain(4, '\0');
        qToLittleEndian<quint32>(0x0FFFFFFF, endOfChain.data());
        ASSERT_TRUE(file.seek(fatOffset + 4 * qint64(before.candidates.first().startCluster)));
        ASSERT_EQ(file.write(endOfChain), 4);
    }
    const auto result = engine::scanImage(image);
    ASSERT_EQ(result.candidates.size(), 1);
    EXPECT_FALSE(result.candidates.first().isContiguousAndFree);
    EXPECT_EQ(result.candidates.first().confidence, engine::Confidence::low);
    const QStringList files = engine::exportImage(result.candidates, image, QStringLiteral("FAT32 image"), env().tempDir() + QStringLiteral("/out"));
    // Nothing is exported for a run that may hold another file's data, yet the report is still
    // written and says why.
    EXPECT_TRUE(files.isEmpty());
    QFile report(env().tempDir() + QStringLiteral("/out/Sorvane-Deleted-Recovery-FAT32 image/Sorvane-Deleted-Recovery-Report.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(2), QStringLiteral("Recovered: 0 files"));
    // The last line is the message itself, so the report ends without a line break; with one, the
    // split would leave an empty string at the end.
    EXPECT_EQ(lines.last(), QStringLiteral("Skipped _LD.jpg: cluster reuse is uncertain."));
}

TEST_F(FATImageTest, FAT16ImagesAreRefused)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    const QString image = env().tempDir() + QStringLiteral("/small.img");
    // 16 MiB in clusters of four sectors gives at most 8,192 clusters, far below the 65,525 where
    // FAT32 begins.
    ASSERT_EQ(FATImageTools::create(image, 16 * 1024, 16, 4), QString());
    EXPECT_EQ(errorText([&] { engine::scanImage(image); }),
              QStringLiteral("Deleted-file recovery currently supports FAT32 media. This source is FAT12/FAT16 or not a supported FAT32 volume."));
}

// Deleted photos written across the gaps left by deleted zero-filled files: the
// contiguous run from their first cluster is free, but holds another file's
// zeros, so the photos decode only with corrupt-data warnings.
TEST_F(FATImageTest, FragmentedPhotosAcrossDeletedGapsAreNotValidated)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    const QString image = env().tempDir() + QStringLiteral("/gaps.img");
    ASSERT_EQ(FATImageTools::create(image, 40 * 1024), QString());
    const QByteArray photo = FATImageTools::jpeg(160, 3);
    const QByteArray picture = FATImageTools::png(48, 7);
    ASSERT_GT(photo.size(), 4 * 512);
    ASSERT_GT(picture.size(), 4 * 512);
    // Every second filler is removed, so half this number become gaps of one cluster. The 4 covers
    // rounding: 3,000 and 2,600 bytes, say, need 6 + 6 clusters, and 5,600 / 512 + 4 gives 14
    // gaps.
    const int fillers = 2 * int((photo.size() + picture.size()) / 512 + 4);
    // The root directory grows first, so its clusters do not land between the files.
    for (int i = 0; i < fillers + 16; ++i)
        ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/E%1.TXT").arg(i), QByteArray(), env().tempDir()), QString());
    for (int i = 0; i < fillers + 16; ++i)
        ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/E%1.TXT").arg(i)), QString());
    // Each file fills exactly one cluster, and removing the even ones below leaves single free
    // clusters with a used one on either side, so that no two parts of a photo can lie next to
    // each other.
    for (int i = 0; i < fillers; ++i)
        ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/Z%1.BIN").arg(i), QByteArray(512, '\0'), env().tempDir()), QString());
    for (int i = 0; i < fillers; i += 2)
        ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/Z%1.BIN").arg(i)), QString());
    // The next-free hint goes back to the start, so new files fill the gaps.
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray boot = file.read(512);
        // The boot sector gives the number of the FSInfo sector at offset 48, and the next-free
        // hint lies 492 bytes into that sector. With sector 1 the position is 512 + 492 = 1,004.
        // The value 2 is the first data cluster.
        const qint64 fsInfo = qint64(qFromLittleEndian<quint16>(boot.constData() + 48)) * 512;
        QByteArray start(4, '\0');
        qToLittleEndian<quint32>(2, start.data());
        ASSERT_TRUE(file.seek(fsInfo + 492));
        ASSERT_EQ(file.write(start), 4);
    }
    ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/PHOTO.JPG"), photo, env().tempDir()), QString());
    ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/PICTURE.PNG"), picture, env().tempDir()), QString());
    // Only now are the fillers between the parts of the photos removed. Their clusters become free
    // but keep their zeros, so the run from a photo's first cluster looks free throughout while
    // holding one part of the photo and one cluster of zeros in turn.
    for (int i = 1; i < fillers; i += 2)
        ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/Z%1.BIN").arg(i)), QString());
    ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/PHOTO.JPG")), QString());
    ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/PICTURE.PNG")), QString());

    const auto result = engine::scanImage(image);
    QList<engine::Candidate> photos;
    for (const engine::Candidate& candidate : result.candidates) {
        // Picks the two pictures by name, so the check does not depend on what the many other
        // deleted entries give.
        if (candidate.name == QLatin1String("_HOTO.jpg") || candidate.name == QLatin1String("_ICTURE.png"))
            photos << candidate;
    }
    ASSERT_EQ(photos.size(), 2);
    for (const engine::Candidate& candidate : photos) {
        // A free run says only that no file claims those clusters now, not that they belonged to
        // this file. Validated content is what tells the two apart, which is why the rating stays
        // at medium.
        EXPECT_TRUE(candidate.isContiguousAndFree) << candidate.name.toStdString();
        EXPECT_FALSE(candidate.contentIsValidated) << candidate.name.toStdString();
        EXPECT_EQ(candidate.confidence, engine::Confidence::medium) << candidate.name.toStdString();
    }
    // The fixture is what it claims: the exported runs are not the photos.
    const QStringList files = engine::exportImage(photos, image, QStringLiteral("FAT32 image"), env().tempDir() + QStringLiteral("/out"));
    // A medium rating is still exported, unlike the low one of a reused cluster, so both files are
    // written although they are not intact.
    ASSERT_EQ(files.size(), 2);
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_NE(bytes, photo);
        EXPECT_NE(bytes, picture);
    }
}
