/*
 * Finds deleted files on an exFAT volume or image by reading its directory records directly, and
 * exports the ones chosen. Both public scan functions open a reader and pass it to detail::scan,
 * which reads the boot sector layout, the FAT and the allocation bitmap, in that order, because
 * each step needs the one before. It then walks the directories breadth first from the root: sets
 * in use lead to further directories, and deleted sets go to an EvidencePipeline that fills the
 * candidate list. An export reads the layout again to turn start clusters into byte offsets.
 */
#include "recovery/ExFATDeletedRecoveryEngine.h"

#include "recovery/DirectoryRecords.h"
#include "recovery/EvidencePipeline.h"
#include "recovery/FileSignatures.h"
#include "recovery/FreeClusterIndex.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <deque>

namespace sorvane::ExFATDeletedRecoveryEngine {

namespace fat = FATDeletedRecoveryEngine;
using fat::detail::uint16;
using fat::detail::uint32;
using fat::detail::uint64;
using fat::detail::DirectoryRecords;

namespace Limits {
// 64 MiB. The FAT is read into memory in one piece, and at 4 bytes an entry this covers 16,777,216
// entries.
constexpr qint64 maximumFATBytes = 67'108'864;
// 32 MiB, which at one bit per cluster describes 268,435,456 clusters. A bitmap entry claiming
// more is passed over.
constexpr qint64 maximumBitmapBytes = 33'554'432;
constexpr int maximumDirectories = 1'024;
// Counted with entriesCounted, so a parsed set of legal size costs one however many records it
// spans. The last set looked at may carry the count past this number.
constexpr int maximumEntries = 180'000;
constexpr int maximumCandidates = 5'000;
// 32 GiB. A deleted set that claims more is counted as skipped.
constexpr qint64 maximumCandidateBytes = 34'359'738'368LL;
// exFAT clusters are at most 32 MiB; larger shifts would overflow the offsets.
constexpr qint64 maximumClusterBytes = 33'554'432;
constexpr int progressEntryInterval = 4'096;
// The most secondary records a legal file entry set holds: its stream
// extension and 17 name records, which carry the longest name (255 units).
constexpr int maximumLegalSecondaries = 18;
} // namespace Limits

namespace {
const QString shortReadMessage = QStringLiteral("The recovery image ended before the requested exFAT sector could be read.");

const fat::detail::ExportTexts& exfatTexts()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const fat::detail::ExportTexts texts{
        QStringLiteral("Sorvane exFAT Deleted-file Recovery Report"),
        QStringLiteral("Method: deleted exFAT file entry sets with a currently unallocated, contiguous cluster run. "
                       "The source device was opened read-only and was never modified. A recovered file can still be "
                       "incomplete or overwritten; verify it before relying on it."),
        QStringLiteral(": allocation bitmap shows possible cluster reuse."),
    };
    return texts;
}

QStringList exportExFAT(const QList<Candidate>& candidates, RawReader& reader, const QString& sourceName,
                        const QString& destination, const RecoveryCancellationToken* token, const Progress& progress)
{
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    // The layout comes from the reader the data will be copied from. The lambda holds its own copy
    // of it and maps a cluster number to a byte offset.
    const detail::Layout layout = detail::readLayout(reader);
    return fat::detail::exportWith(candidates, reader, [layout](quint32 cluster) { return layout.offset(cluster); },
                                   sourceName, destination, exfatTexts(), token, progress);
}

// Rounds up, so a partly filled last cluster counts as a whole one: with 4,096-byte clusters,
// 4,096 bytes need 1 cluster and 4,097 need 2. Zero bytes need none. The cluster size must not be
// zero, which readLayout guarantees.
qint64 clustersFor(qint64 bytes, qint64 bytesPerCluster)
{
    return (bytes + bytesPerCluster - 1) / bytesPerCluster;
}
} // namespace

FATDeletedRecoveryEngine::ScanResult scan(const ExternalRecoveryVolume& volume, const RecoveryCancellationToken* token,
                                          const Progress& progress)
{
    // The comparison ignores case and looks for the word anywhere in the name, so "ExFAT" and
    // "fuse.exfat" both pass.
    if (!volume.fileSystem.toLower().contains(QLatin1String("exfat")))
        throw RecoveryError::unsupportedSource(QStringLiteral("Deleted-file recovery expected an exFAT USB or SD volume, but ") +
                                               volume.name + QStringLiteral(" uses ") + volume.fileSystem + QStringLiteral("."));
    if (!volume.deviceIdentifier)
        throw RecoveryError::unavailableSource(QStringLiteral("Sorvane could not identify the raw device behind ") +
                                               volume.name + QStringLiteral(". Reconnect the drive and choose it again."));
    const auto reader = fat::makeDeviceReader(*volume.deviceIdentifier);
    return detail::scan(*reader, volume.name, token, progress);
}

FATDeletedRecoveryEngine::ScanResult scanImage(const QString& imagePath, const QString& sourceName,
                                               const RecoveryCancellationToken* token, const Progress& progress)
{
    // The scan jumps between the boot sector, the FAT, the bitmap and directories scattered over
    // the image, hence random access. The export below opens the image for sequential reading
    // instead.
    fat::FileReader reader(imagePath, fat::FileReader::Access::random, shortReadMessage);
    return detail::scan(reader, sourceName, token, progress);
}

QStringList exportCandidates(const QList<Candidate>& candidates, const ExternalRecoveryVolume& volume,
                             const QString& destination, const RecoveryCancellationToken* token, const Progress& progress)
{
    if (!volume.deviceIdentifier)
        throw RecoveryError::unavailableSource(QStringLiteral("Sorvane could not identify the raw device behind ") +
                                               volume.name + QStringLiteral("."));
    // Checked before the device is opened, so a destination on the source ends the export before
    // any file data is read.
    fat::detail::refuseDestinationOnSource(volume, destination);
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    const auto reader = fat::makeDeviceReader(*volume.deviceIdentifier);
    return exportExFAT(candidates, *reader, volume.name, QDir::cleanPath(QDir(destination).absolutePath()), token, progress);
}

QStringList exportImage(const QList<Candidate>& candidates, const QString& imagePath, const QString& sourceName,
                        const QString& destination, const RecoveryCancellationToken* token, const Progress& progress)
{
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    fat::FileReader reader(imagePath, fat::FileReader::Access::sequential, shortReadMessage);
    return exportExFAT(candidates, reader, sourceName, QDir::cleanPath(QDir(destination).absolutePath()), token, progress);
}

namespace detail {

Layout readLayout(RawReader& reader)
{
    // 512 bytes are enough whatever the sector size turns out to be, since the fields used below
    // end at byte 110.
    const QByteArray boot = reader.read(0, 512);
    if (boot.size() < 512 || boot.mid(3, 8) != QByteArray("EXFAT   "))
        throw RecoveryError::unsupportedSource(QStringLiteral("The selected source does not contain a readable exFAT boot sector."));
    // The sector and cluster sizes are stored as powers of two: a byte of 9 gives 512. The byte
    // can be as large as 255, and shifting a qint64 that far is undefined, so large shifts give 0
    // and fail the geometry check below.
    const auto power = [](int shift) -> qint64 { return shift >= 63 ? 0 : (qint64(1) << shift); };
    Layout layout;
    layout.fatOffsetSectors = uint32(boot, 80);
    layout.fatLengthSectors = uint32(boot, 84);
    layout.clusterHeapOffsetSectors = uint32(boot, 88);
    layout.clusterCount = uint32(boot, 92);
    layout.rootDirectoryCluster = uint32(boot, 96);
    layout.bytesPerSector = power(uchar(boot[108]));
    layout.sectorsPerCluster = power(uchar(boot[109]));
    layout.numberOfFATs = uchar(boot[110]);
    const qint64 bps = layout.bytesPerSector;
    // The order matters: the sector size is known to be one of four nonzero values before it
    // divides the cluster limit. Dividing the limit, rather than multiplying the two sizes, avoids
    // overflow with a huge sectorsPerCluster. With 512-byte sectors, up to 65,536 sectors per
    // cluster pass.
    const bool geometryOK = (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) &&
                            layout.sectorsPerCluster > 0 && layout.fatOffsetSectors > 0 &&
                            layout.fatLengthSectors > 0 && layout.fatOffsetSectors < layout.clusterHeapOffsetSectors &&
                            layout.clusterCount > 0 && layout.rootDirectoryCluster >= 2 && layout.numberOfFATs > 0 &&
                            layout.sectorsPerCluster <= Limits::maximumClusterBytes / bps;
    if (!geometryOK)
        throw RecoveryError::unsupportedSource(QStringLiteral("The exFAT boot sector is incomplete or uses unsupported geometry."));
    if (layout.fatByteCount() > Limits::maximumFATBytes)
        throw RecoveryError::unsupportedSource(QStringLiteral("This exFAT allocation table is too large for the current safe recovery pass."));
    return layout;
}

quint32 fatEntry(quint32 cluster, const QByteArray& fatBytes)
{
    // An entry takes 4 bytes, so cluster 5 is at bytes 20 to 23. The number is widened before
    // multiplying because a large cluster number times 4 would wrap in 32 bits.
    const qint64 at = qint64(cluster) * 4;
    // An entry beyond the bytes held reads as an end mark, so a truncated FAT ends a chain instead
    // of causing a read past the array.
    if (at + 4 > fatBytes.size())
        return 0xFFFFFFFF;
    return uint32(fatBytes, at);
}

// Lists an allocation in one of two ways. A contiguous one with a known length is computed from
// its start; anything else is followed through the FAT, without regard to the length. The result
// is empty when the start is outside the cluster heap or a contiguous run would leave it.
QList<quint32> clustersForAllocation(quint32 start, std::optional<qint64> length, bool noFATChain,
                                     const QByteArray& fatBytes, const Layout& layout, qint64 maximumClusters)
{
    QList<quint32> clusters;
    if (!layout.isValid(start))
        return clusters;
    if (noFATChain && length && *length > 0) {
        const qint64 count = clustersFor(*length, layout.bytesPerCluster());
        // Valid clusters run from 2 to clusterCount + 1, and start + count is one past the run's
        // last cluster. With 100 clusters, a run of 2 from cluster 100 ends at 101 and passes,
        // while a run of 3 is refused whole rather than shortened.
        if (qint64(start) + count > layout.clusterCount + 2)
            return clusters;
        // The heap check above uses the full count. Only the list is cut to the caller's maximum.
        const qint64 listed = std::min(count, maximumClusters);
        for (qint64 i = 0; i < listed; ++i)
            clusters.append(quint32(qint64(start) + i));
        return clusters;
    }
    // A damaged chain can loop back on itself. Remembering the clusters visited stops the walk at
    // the first repeat, and the clusters listed up to there are still returned.
    QSet<quint32> seen;
    qint64 current = start;
    while (layout.isValid(current) && !seen.contains(quint32(current)) && qint64(clusters.size()) <= layout.clusterCount &&
           qint64(clusters.size()) < maximumClusters) {
        clusters.append(quint32(current));
        seen.insert(quint32(current));
        const quint32 next = fatEntry(quint32(current), fatBytes);
        // Zero and the end marks stop the chain here. Other values outside the heap, such as 1,
        // are stopped by isValid in the loop condition.
        if (next == 0 || next >= 0xFFFFFFF8)
            break;
        current = next;
    }
    return clusters;
}

int entriesCounted(const FileSet& set)
{
    // A set with 18 secondaries or fewer counts as 1. The largest count its one-byte field can
    // state, 255, gives 1 + 237 = 238.
    return 1 + int(std::max<qint64>(0, set.secondaryCount - Limits::maximumLegalSecondaries));
}

namespace {
// The directory bytes the walk may still look at with this many entries
// checked: each entry left can be a set of the largest legal size.
qint64 examinableBytes(int entriesChecked)
{
    // The largest legal set is 19 records of 32 bytes, or 608 bytes. With nothing checked yet that
    // allows 180,000 * 608 = 109,440,000 bytes; at or past the entry limit it is 0.
    return std::max<qint64>(0, qint64(Limits::maximumEntries) - entriesChecked) * 32 * (1 + Limits::maximumLegalSecondaries);
}

qint64 directoryClusterLimit(int entriesChecked, const Layout& layout)
{
    // At least one cluster even when no entries are left. Otherwise the list would come back empty
    // and scan would count the directory as skipped instead of unread.
    return std::max<qint64>(1, clustersFor(examinableBytes(entriesChecked), layout.bytesPerCluster()));
}

// The bytes of a listed allocation (a directory's records, the bitmap), read in steps as they are needed.
DirectoryRecords directoryRecords(QList<quint32> clusters, const Layout& layout, RawReader& reader,
                                  const RecoveryCancellationToken* token)
{
    // The lambda owns the cluster list and its position in it. Each call hands out the next
    // cluster, and an empty optional marks the end.
    auto next = [clusters = std::move(clusters), index = qsizetype(0)]() mutable -> std::optional<quint32> {
        if (index >= clusters.size())
            return std::nullopt;
        return clusters[index++];
    };
    // The offset lambda holds the layout by reference, so the layout must outlive the returned
    // object.
    return DirectoryRecords(reader, layout.bytesPerCluster(), [&layout](quint32 c) { return layout.offset(c); },
                            std::move(next), token);
}
} // namespace

QByteArray readAllocationBitmap(const Layout& layout, const QByteArray& fatBytes, RawReader& reader,
                                const RecoveryCancellationToken* token)
{
    // The bitmap's entry comes among the root's first records: its search looks
    // at no more records than the walk counts entries.
    const qint64 rootLimit = std::max<qint64>(1, clustersFor(qint64(Limits::maximumEntries) * 32, layout.bytesPerCluster()));
    // The root carries no length or contiguous flag of its own, so its clusters are found through
    // the FAT.
    DirectoryRecords root = directoryRecords(
        clustersForAllocation(layout.rootDirectoryCluster, std::nullopt, false, fatBytes, layout, rootLimit), layout,
        reader, token);
    // A second entry (a volume with two FATs) stands in for a first one that
    // cannot be read or does not cover every cluster. No more is read of one
    // than covers every cluster.
    const qint64 coveringBytes = (layout.clusterCount + 7) / 8;
    // The outcomes are ranked. The first bitmap that covers the whole heap is returned at once;
    // failing that, the first short one is used; failing that, the first read error is thrown; and
    // if there was none, the bitmap is reported as not found.
    std::optional<QByteArray> partial;
    std::optional<RecoveryError> readError;
    for (qint64 offset = 0; root.hold(offset + 32, rootLimit * layout.bytesPerCluster() - offset); offset += 32) {
        const QByteArray& records = root.bytes();
        const uchar type = uchar(records[offset]);
        if (type == 0)
            break;
        // Only type 0x81 gets through: code 0x01 with the in-use bit 0x80 set. An entry of the
        // same kind that is not in use has type 0x01 and is passed over.
        if ((type & 0x7F) != 0x01 || !(type & 0x80))
            continue;
        const quint32 firstCluster = uint32(records, offset + 20);
        const quint64 dataLength = uint64(records, offset + 24);
        // The length is compared while still unsigned, so a huge value cannot turn negative and
        // slip under the limit. A first cluster beyond the heap is caught later, when its cluster
        // list comes back empty.
        if (firstCluster < 2 || dataLength == 0 || dataLength > quint64(Limits::maximumBitmapBytes))
            continue;
        // For 1,000,000 clusters the covering size is 125,000 bytes. With 32 KiB clusters that
        // makes at most 4 clusters to list, even if the entry claims a longer bitmap.
        const qint64 wanted = std::min(qint64(dataLength), coveringBytes);
        const qint64 needed = clustersFor(wanted, layout.bytesPerCluster());
        DirectoryRecords run = directoryRecords(
            clustersForAllocation(firstCluster, std::nullopt, false, fatBytes, layout, needed), layout, reader, token);
        QByteArray bytes;
        try {
            // Not a whole last cluster: an exFAT cluster can be 32 MiB.
            if (run.hold(wanted, wanted))
                bytes = run.bytes();
        } catch (const RecoveryError& error) {
            // A cancelled read must end the scan. Treated like the other errors, it would merely
            // move the search on to the next bitmap entry.
            if (error.kind() == RecoveryError::Case::cancelled)
                throw;
            if (!readError)
                readError = error;
            continue;
        }
        // When hold fails, the bytes stay empty. At least one byte is wanted here, so this test
        // catches that case too.
        if (qint64(bytes.size()) < wanted)
            continue;
        bytes.truncate(qsizetype(wanted));
        if (wanted >= coveringBytes)
            return bytes;
        if (!partial)
            partial = std::move(bytes);
    }
    if (partial)
        return *partial;
    if (readError)
        throw *readError;
    throw RecoveryError::unavailableSource(QStringLiteral("Sorvane could not find the active exFAT allocation bitmap on this source."));
}

// Reads the set whose primary record is at the offset. The in-use bit is masked off the secondary
// types, so deleted and active sets parse alike; the caller checks the primary's type. Nothing is
// returned for a set that is cut short or lacks a stream record or a usable name.
std::optional<FileSet> parseFileSet(const QByteArray& data, qsizetype offset)
{
    if (offset < 0 || offset + 32 > data.size())
        return std::nullopt;
    const qint64 secondaryCount = uchar(data[offset + 1]);
    // A usable set needs at least a stream record and one name record.
    if (secondaryCount < 2)
        return std::nullopt;
    if (offset + (secondaryCount + 1) * 32 > data.size())
        return std::nullopt;
    std::optional<qsizetype> stream;
    QList<char16_t> units;
    for (qint64 index = 1; index <= secondaryCount; ++index) {
        const qsizetype record = offset + index * 32;
        const uchar code = uchar(data[record]) & 0x7F;
        // The first stream record counts and later ones are ignored. Secondary records of other
        // types are stepped over.
        if (code == 0x40 && !stream) {
            stream = record;
        } else if (code == 0x41) {
            // A name record holds 15 UTF-16 units after its first two bytes, which fills its 32
            // bytes. Zero units are padding and are dropped.
            for (int unit = 0; unit < 15; ++unit) {
                const quint16 value = uint16(data, record + 2 + unit * 2);
                if (value != 0)
                    units.append(char16_t(value));
            }
        }
    }
    if (!stream)
        return std::nullopt;
    const int nameLength = uchar(data[*stream + 3]);
    if (nameLength == 0)
        return std::nullopt;
    // The stated length cuts off surplus units, and the number of units found limits a length that
    // claims too many. A length of 20 takes 15 units from the first name record and 5 from the
    // second.
    const qsizetype used = std::min<qsizetype>(nameLength, units.size());
    const QString name = QString::fromUtf16(units.constData(), used).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    FileSet set;
    set.secondaryCount = secondaryCount;
    set.attributes = uint16(data, offset + 4);
    set.noFATChain = uchar(data[*stream + 1]) & 0x02;
    set.name = name;
    set.firstCluster = uint32(data, *stream + 20);
    // A length too large for a signed value turns negative here. Callers treat zero and negative
    // lengths alike: a deleted file is refused, and a directory is followed through the FAT.
    set.dataLength = qint64(uint64(data, *stream + 24));
    return set;
}

namespace {

// Queues a deleted file entry set that can hold a candidate; false when it
// cannot. `walking` turns false when the walk ends here.
bool queueDeletedCandidate(const FileSet& set, const QString& directory, qsizetype recordOffset,
                           const FreeClusterIndex& freeClusters, const Layout& layout,
                           fat::detail::EvidencePipeline& pipeline, bool& walking)
{
    // The contiguous flag is required because the data can then be located from the first cluster
    // and length alone. Deleted directories are refused too, so the walk does not enter them.
    if (set.isDirectory() || set.dataLength <= 0 || set.dataLength > Limits::maximumCandidateBytes ||
        !layout.isValid(set.firstCluster) || !set.noFATChain)
        return false;
    const qint64 bytesPerCluster = layout.bytesPerCluster();
    const qint64 clustersRequired = clustersFor(set.dataLength, bytesPerCluster);
    if (qint64(set.firstCluster) + clustersRequired > layout.clusterCount + 2)
        return false;
    fat::detail::EvidencePipeline::Entry entry;
    entry.id = QStringLiteral("exfat#%1#%2#%3#%4").arg(directory).arg(recordOffset).arg(set.firstCluster).arg(set.dataLength);
    entry.name = set.name;
    entry.directory = directory;
    entry.sourceFormat = QStringLiteral("exFAT");
    entry.startCluster = set.firstCluster;
    entry.offset = layout.offset(set.firstCluster);
    entry.size = set.dataLength;
    entry.clustersRequired = clustersRequired;
    // This records a finding and does not filter: a set whose clusters are partly in use again is
    // still queued.
    entry.isContiguousAndFree = freeClusters.isFreeRun(set.firstCluster, clustersRequired);
    // The set counts as accepted even if the pipeline asks for the walk to end, so the caller does
    // not add it to the skipped ones.
    walking = pipeline.add(std::move(entry));
    return true;
}

// A directory waiting to be read. Without a length its clusters come from the FAT. The label is
// the directory's own name and is passed on as the directory of the candidates found in it.
struct WorkItem {
    quint32 cluster;
    bool noFATChain;
    std::optional<qint64> length;
    QString label;
};

} // namespace

FATDeletedRecoveryEngine::ScanResult scan(RawReader& reader, const QString& sourceName,
                                          const RecoveryCancellationToken* token, const Progress& progress)
{
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    const Layout layout = readLayout(reader);
    const QByteArray fatBytes = reader.read(layout.fatOffset(), layout.fatByteCount());
    const QByteArray bitmap = readAllocationBitmap(layout, fatBytes, reader, token);
    const FreeClusterIndex freeClusters = FreeClusterIndex::fromBitmap(bitmap, layout.clusterCount);

    std::deque<WorkItem> queue{{layout.rootDirectoryCluster, false, std::nullopt, QStringLiteral("Root directory")}};
    // Directories read from their first cluster. Each is read along its own
    // allocation, whatever clusters it shares with other directories.
    QSet<quint32> started;
    const fat::detail::WalkProgress walk{progress};
    QList<Candidate> candidates;
    fat::detail::WalkCounts counts;
    // Candidates reach the list only through this pipeline, so the list is not complete until
    // drain has run.
    fat::detail::EvidencePipeline evidence(reader, layout.bytesPerCluster(), token, candidates, counts, Limits::maximumCandidates);
    bool walking = true;
    // Directories taken off the queue but not read to their end.
    int leftUnread = 0;

    while (walking) {
        if (queue.empty() || counts.directories >= Limits::maximumDirectories)
            break;
        if (token && token->isCancelled())
            throw RecoveryError::cancelled();
        const WorkItem item = queue.front();
        queue.pop_front();
        // Two records can name the same directory, and a damaged one can point back to its parent.
        // Reading each start cluster once ends such loops, and repeats are not counted.
        if (!layout.isValid(item.cluster) || started.contains(item.cluster))
            continue;
        started.insert(item.cluster);
        ++counts.directories;
        QList<quint32> clusters = clustersForAllocation(item.cluster, item.length, item.noFATChain, fatBytes, layout,
                                                        directoryClusterLimit(counts.entries, layout));
        if (clusters.isEmpty()) {
            ++counts.skipped;
            continue;
        }
        // Past the entry limit a directory is still counted, but none of its
        // records would be looked at, so nothing of it is read.
        if (counts.entries >= Limits::maximumEntries) {
            ++leftUnread;
            walk.report(counts.directories, qsizetype(queue.size()), candidates.size());
            continue;
        }
        // Read in steps up to the end of the directory's records, however
        // much its allocation claims.
        DirectoryRecords records = directoryRecords(std::move(clusters), layout, reader, token);
        for (qint64 offset = 0; walking;) {
            const qint64 examinable = examinableBytes(counts.entries);
            // At least one record is asked for even when the entry limit is used up. It shows
            // whether the directory ends exactly here or still has records that will go unread.
            if (!records.hold(offset + 32, std::max<qint64>(examinable, 32)))
                break;
            if (token && token->isCancelled())
                throw RecoveryError::cancelled();
            const uchar type = uchar(records.bytes()[offset]);
            if (type == 0)
                break;
            // The limit falls inside this directory: records remain unread.
            if (examinable == 0) {
                ++leftUnread;
                break;
            }
            std::optional<FileSet> set;
            if ((type & 0x7F) == 0x05) {
                // Brings in the whole set, up to 256 records or 8,192 bytes. The result is not
                // tested because parseFileSet checks for itself that the set is complete.
                records.hold(offset + 32 * (1 + qint64(uchar(records.bytes()[offset + 1]))), examinable);
                set = parseFileSet(records.bytes(), offset);
            }
            const int before = counts.entries;
            counts.entries += set ? entriesCounted(*set) : 1;
            // One set can add more than 1 to the count, so a multiple of the interval may be
            // jumped over. Comparing the quotients catches that: going from 4,090 to 4,100 changes
            // 0 to 1 and reports.
            if (counts.entries / Limits::progressEntryInterval != before / Limits::progressEntryInterval)
                walk.report(counts.directories, qsizetype(queue.size()), candidates.size());
            const qint64 recordOffset = offset;
            // A parsed set is stepped over whole, 96 bytes for one with two secondaries. After a
            // record that is no valid set the walk moves on by just one record, so a damaged count
            // cannot hide the sets behind it.
            offset += set ? 32 * (set->secondaryCount + 1) : 32;
            if (!set)
                continue;
            if (type & 0x80) {
                // Active files need no recovery, so among the sets in use only directories matter.
                // The same directory can still be queued twice before it is read, which is why the
                // start cluster is tested again when it leaves the queue.
                if (set->isDirectory() && layout.isValid(set->firstCluster) && !started.contains(set->firstCluster))
                    queue.push_back({set->firstCluster, set->noFATChain,
                                     set->dataLength > 0 ? std::optional<qint64>(set->dataLength) : std::nullopt, set->name});
            } else if (!queueDeletedCandidate(*set, item.label, recordOffset, freeClusters, layout, evidence, walking)) {
                ++counts.skipped;
            }
        }
        walk.report(counts.directories, qsizetype(queue.size()), candidates.size());
    }
    // Directories can still be waiting here when the directory limit or the pipeline ended the
    // loop.
    leftUnread += fat::detail::unreadDirectories(queue, started, [](const WorkItem& item) { return item.cluster; });
    // This has to come before the sort, since entries still in the pipeline can become candidates.
    // It is left out when the pipeline has already ended the walk.
    if (walking)
        walking = evidence.drain();

    fat::detail::sortCandidates(candidates);
    if (progress)
        progress(1.0, QStringLiteral("Found %1 deleted-file candidates").arg(candidates.size()));
    // Unread directories are reported only when the pipeline did not end the scan itself;
    // otherwise the figure is 0.
    fat::Report report{sourceName, startedAt, QDateTime::currentDateTimeUtc(), counts.directories, counts.entries,
                       int(candidates.size()), counts.skipped, walking ? leftUnread : 0};
    return {candidates, report};
}

} // namespace detail
} // namespace sorvane::ExFATDeletedRecoveryEngine
