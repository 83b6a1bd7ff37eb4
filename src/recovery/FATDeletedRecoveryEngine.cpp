/*
 * Finds deleted files on FAT32 media by walking the directory tree and collecting the entries
 * marked as deleted. A scan gets its bytes through a RawReader, either a FileReader on an image or
 * one made by the installed device factory. It takes the geometry from the boot sector, loads the
 * whole allocation table, then visits directories breadth first from the root. Deleted entries go
 * to an EvidencePipeline, which fills the candidate list and can end the walk early. The pipeline
 * must be drained before the list is sorted and the report is made.
 */
#include "recovery/FATDeletedRecoveryEngine.h"
#include "platform/FileNames.h"

#include "recovery/DirectoryRecords.h"
#include "recovery/EvidencePipeline.h"

#include "recovery/FileSignatures.h"
#include "recovery/FreeClusterIndex.h"
#include "recovery/RecoveryOutput.h"
#include "core/ByteCountFormatter.h"
#include "core/I18n.h"
#include "recovery/RecoveryTexts.h"

#include <QCollator>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::FATDeletedRecoveryEngine {

namespace Limits {
// Bounds the single buffer that holds the whole allocation table: 67,108,864 bytes are 16,777,216
// four-byte entries.
constexpr qint64 maximumFATBytes = 67'108'864;
constexpr int maximumDirectories = 1'024;
// Counted over the whole scan, not for one directory.
constexpr int maximumEntries = 180'000;
constexpr int maximumCandidates = 5'000;
constexpr qint64 maximumCandidateBytes = 34'359'738'368LL;
constexpr int progressEntryInterval = 4'096;
} // namespace Limits

QString RecoveryError::description() const
{
    switch (m_case) {
    case Case::noCandidates: return QStringLiteral("Select at least one deleted-file candidate to export.");
    case Case::cancelled: return QStringLiteral("Deleted-file scan cancelled.");
    case Case::readerRefused:
    case Case::readerRefusedProgram:
    case Case::polkitUnavailable: return readerAnswerText(QStringLiteral("English"));
    default: return m_message;
    }
}

QString RecoveryError::readerAnswerText(const QString& language) const
{
    // This answer carries a detail: m_message fills the placeholder in the translated text.
    if (m_case == Case::readerRefusedProgram)
        return I18n::t(readerRefusedProgramKey, language).arg(m_message);
    if (m_case == Case::polkitUnavailable)
        return I18n::t(polkitUnavailableKey, language);
    // Also the fallback for a case that is not one of the reader's answers, so callers should
    // check the case first.
    return I18n::t(readerRefusedKey, language);
}

QString rawValue(Confidence confidence)
{
    switch (confidence) {
    case Confidence::high: return QStringLiteral("High");
    case Confidence::medium: return QStringLiteral("Medium");
    case Confidence::low: return QStringLiteral("Low");
    }
    return {};
}

const QList<Confidence>& allConfidences()
{
    static const QList<Confidence> all = {Confidence::high, Confidence::medium, Confidence::low};
    return all;
}

// The match is exact and case-sensitive: "High" is found, "high" gives nothing.
std::optional<Confidence> confidenceFromRawValue(QStringView text)
{
    for (Confidence confidence : allConfidences()) {
        if (rawValue(confidence) == text)
            return confidence;
    }
    return std::nullopt;
}

QString symbol(Confidence confidence)
{
    switch (confidence) {
    case Confidence::high: return QStringLiteral("checkmark.seal.fill");
    case Confidence::medium: return QStringLiteral("exclamationmark.triangle.fill");
    case Confidence::low: return QStringLiteral("questionmark.diamond.fill");
    }
    return {};
}

// Larger means more certain; sortCandidates relies on this order to put the strongest candidates
// first.
int confidenceRank(Confidence confidence)
{
    switch (confidence) {
    case Confidence::high: return 3;
    case Confidence::medium: return 2;
    case Confidence::low: return 1;
    }
    return 0;
}

QString Candidate::sizeText() const { return ByteCountFormatter::sorvaneString(sizeBytes); }

// Joins what is known about the entry, leaving out a missing signature or validation. With
// neither, a FAT32 entry on free clusters reads "Deleted FAT32 directory entry · unallocated run".
QString Candidate::evidenceText() const
{
    QStringList parts{QStringLiteral("Deleted ") + sourceFormat + QStringLiteral(" directory entry")};
    if (signature)
        parts << *signature + QStringLiteral(" signature");
    if (contentIsValidated)
        parts << QStringLiteral("content validated");
    parts << (isContiguousAndFree ? QStringLiteral("unallocated run") : QStringLiteral("cluster reuse uncertain"));
    return parts.join(QStringLiteral(" · "));
}

QString Report::durationText() const { return RecoveryTexts::duration(startedAt, finishedAt); }

FileReader::FileReader(QString url, Access access, QString shortReadMessage)
    : m_url(std::move(url))
    , m_access(access)
    , m_shortReadMessage(std::move(shortReadMessage))
{
}

FileReader::~FileReader()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Opens the file on first use and keeps the descriptor until destruction. The lock makes
// simultaneous first reads share one descriptor instead of leaking a second.
int FileReader::descriptor()
{
    QMutexLocker locker(&m_openLock);
    if (m_descriptor >= 0)
        return m_descriptor;
    const int fd = ::open(platform::FileNames::encode(m_url).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, m_url);
    // A size is recorded for regular files alone. A block device has no useful st_size, so its end
    // shows up later as a short read.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        m_regularSize = info.st_size;
    // Advice only: where it is not taken the reads are the same, only larger underneath.
    if (m_access == Access::random)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    m_descriptor = fd;
    return fd;
}

// Returns exactly the requested number of bytes or throws, so callers need not handle a partial
// buffer.
QByteArray FileReader::read(qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0)
        throw RecoveryError::unavailableSource(m_shortReadMessage);
    // Must come before the size check below, because opening the file is what sets m_regularSize.
    const int fd = descriptor();
    // A regular image that ends before the range is refused before any buffer is made.
    if (m_regularSize >= 0 && (offset > m_regularSize || length > m_regularSize - offset))
        throw RecoveryError::unavailableSource(m_shortReadMessage);
    QByteArray buffer(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads on the
        // shared descriptor do not disturb each other. It may return fewer bytes than asked, hence
        // the loop.
        const ssize_t got = ::pread(fd, buffer.data() + done, size_t(length - done), offset + done);
        if (got < 0) {
            // A signal interrupted the call before it read anything; the same range is tried
            // again.
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, m_url);
        }
        // End of the source: done stays short of length and the check after the loop refuses the
        // read.
        if (got == 0)
            break;
        done += got;
    }
    if (done != length)
        throw RecoveryError::unavailableSource(m_shortReadMessage);
    return buffer;
}

// Unlike read, this ignores a bad range without throwing, since a hint has no result that a caller
// depends on.
void FileReader::willRead(qint64 offset, qint64 length)
{
    if (m_access != Access::random || offset < 0 || length <= 0)
        return;
    int fd = -1;
    {
        // A hint never opens the file, so it never fails where a read would not.
        QMutexLocker locker(&m_openLock);
        fd = m_descriptor;
    }
    // Asynchronous: the kernel queues the reads and returns.
    if (fd >= 0)
        ::posix_fadvise(fd, offset, length, POSIX_FADV_WILLNEED);
}

namespace {
QMutex factoryLock;
DeviceReaderFactory& deviceReaderFactory()
{
    // A function-local static is built on first use, so a factory can be installed during static
    // initialization of another unit.
    static DeviceReaderFactory factory;
    return factory;
}
} // namespace

void setDeviceReaderFactory(DeviceReaderFactory factory)
{
    QMutexLocker locker(&factoryLock);
    deviceReaderFactory() = std::move(factory);
}

std::unique_ptr<RawReader> makeDeviceReader(const QString& deviceIdentifier)
{
    DeviceReaderFactory factory;
    {
        QMutexLocker locker(&factoryLock);
        // Copied under the lock but called after its release, so a slow factory does not block
        // others and may itself install a new factory without deadlock.
        factory = deviceReaderFactory();
    }
    // Calling an empty std::function would throw bad_function_call; this gives the user a readable
    // reason instead.
    if (!factory)
        throw RecoveryError::unavailableSource(
            QStringLiteral("The privileged recovery reader is not available, so the raw device behind /dev/") +
            deviceIdentifier + QStringLiteral(" cannot be read."));
    return factory(deviceIdentifier);
}

ScanResult scan(const ExternalRecoveryVolume& volume, const RecoveryCancellationToken* token, const Progress& progress)
{
    const QString fileSystem = volume.fileSystem.toLower();
    // The name is a first filter and the boot sector decides later: a FAT16 volume named "vfat"
    // passes here and is refused in readLayout.
    if (!fileSystem.contains(QLatin1String("fat")) && fileSystem != QLatin1String("msdos"))
        throw RecoveryError::unsupportedSource(
            QStringLiteral("Deleted-file recovery is currently available for FAT32 USB and SD media. ") + volume.name +
            QStringLiteral(" uses ") + volume.fileSystem + QStringLiteral("."));
    if (!volume.deviceIdentifier)
        throw RecoveryError::unavailableSource(QStringLiteral("Sorvane could not identify the raw device behind ") +
                                               volume.name + QStringLiteral(". Reconnect the drive and choose it again."));
    const auto reader = makeDeviceReader(*volume.deviceIdentifier);
    return detail::scan(*reader, volume.name, token, progress);
}

// An image has no mount to name its file system, so there is no name check here and readLayout
// alone decides whether it fits.
ScanResult scanImage(const QString& imagePath, const QString& sourceName, const RecoveryCancellationToken* token,
                     const Progress& progress)
{
    FileReader reader(imagePath, FileReader::Access::random);
    return detail::scan(reader, sourceName, token, progress);
}

namespace detail {

// Reads little-endian whatever the host's byte order: bytes 00 02 give 512. A position outside the
// data gives 0 instead of an error.
quint16 uint16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

quint32 uint32(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    // Each byte is widened before its shift, because shifting a byte of 0x80 or more left by 24
    // would not fit a signed int.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint64 uint64(const QByteArray& data, qsizetype at)
{
    return quint64(uint32(data, at)) | (quint64(uint32(data, at + 4)) << 32);
}

// Derives the geometry the rest of the scan depends on and throws unless it describes FAT32. With
// 512-byte sectors, 8 sectors per cluster, 32 reserved sectors and two tables of 7,680 sectors,
// data starts at sector 32 + 15,360 = 15,392. A total of 7,864,320 sectors then gives 981,116
// clusters.
Layout readLayout(RawReader& reader)
{
    const QByteArray boot = reader.read(0, 512);
    if (boot.size() < 512 || uchar(boot[510]) != 0x55 || uchar(boot[511]) != 0xAA)
        throw RecoveryError::unsupportedSource(QStringLiteral("The selected source does not contain a readable FAT boot sector."));
    Layout layout;
    layout.bytesPerSector = uint16(boot, 11);
    layout.sectorsPerCluster = uchar(boot[13]);
    layout.reservedSectors = uint16(boot, 14);
    layout.fatCount = uchar(boot[16]);
    const qint64 rootEntryCount = uint16(boot, 17);
    const qint64 totalSectors16 = uint16(boot, 19);
    // The older 16-bit field wins when it is filled in; zero there means the count is in the
    // 32-bit field. The table size below follows the same rule.
    const qint64 totalSectors = totalSectors16 != 0 ? totalSectors16 : qint64(uint32(boot, 32));
    const qint64 sectorsPerFAT16 = uint16(boot, 22);
    layout.sectorsPerFAT = sectorsPerFAT16 != 0 ? sectorsPerFAT16 : qint64(uint32(boot, 36));
    layout.rootCluster = uint32(boot, 44);
    const qint64 bps = layout.bytesPerSector;
    const qint64 spc = layout.sectorsPerCluster;
    // The format allows 1, 2, 4 ... 128 sectors per cluster.
    if ((bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) || spc <= 0 || (spc & (spc - 1)) != 0 ||
        layout.reservedSectors <= 0 || layout.fatCount <= 0 || totalSectors <= 0 || layout.sectorsPerFAT <= 0)
        throw RecoveryError::unsupportedSource(QStringLiteral("The FAT boot sector is incomplete or uses an unsupported geometry."));
    // Rounded up to whole sectors. FAT32 keeps its root in an ordinary cluster chain and has a
    // count of 0 here, which adds nothing.
    const qint64 rootDirectorySectors = (rootEntryCount * 32 + bps - 1) / bps;
    layout.firstDataSector = layout.reservedSectors + layout.fatCount * layout.sectorsPerFAT + rootDirectorySectors;
    layout.clusterCount = (totalSectors - layout.firstDataSector) / layout.sectorsPerCluster;
    // The cluster count, not a label, tells FAT32 from FAT12 and FAT16. A total smaller than the
    // data start also ends here, as its count is not large enough.
    if (layout.clusterCount < 65'525 || layout.rootCluster < 2)
        throw RecoveryError::unsupportedSource(QStringLiteral(
            "Deleted-file recovery currently supports FAT32 media. This source is FAT12/FAT16 or not a supported FAT32 volume."));
    if (bps * layout.sectorsPerFAT > Limits::maximumFATBytes)
        throw RecoveryError::unsupportedSource(QStringLiteral("This FAT32 allocation table is too large for the current safe recovery pass."));
    // The offset of the first table copy; the other copies count toward the data start but are not
    // read.
    layout.fatOffset = bps * layout.reservedSectors;
    layout.fatByteCount = bps * layout.sectorsPerFAT;
    return layout;
}

// Entry n sits at byte 4n, and its top four bits are reserved, so they are masked off. A cluster
// past the table reads as an end of chain, which stops a walk instead of failing it.
quint32 fatEntry(quint32 cluster, const QByteArray& fat)
{
    const qint64 at = qint64(cluster) * 4;
    if (at + 4 > fat.size())
        return 0x0FFFFFFF;
    return uint32(fat, at) & 0x0FFFFFFF;
}

QList<quint32> clusterChain(quint32 start, const QByteArray& fat, const Layout& layout, qint64 maximumLength)
{
    QList<quint32> chain;
    QSet<quint32> seen;
    const qint64 limit = std::min(layout.clusterCount, maximumLength);
    quint32 current = start;
    // Clusters are numbered from 2, so the last valid one is clusterCount + 1. The seen set stops
    // a chain that loops back on itself; what was gathered up to then is returned without an
    // error.
    while (current >= 2 && qint64(current) < layout.clusterCount + 2 && !seen.contains(current) &&
           qint64(chain.size()) < limit) {
        chain.append(current);
        seen.insert(current);
        // A free entry (0) or an end mark finishes the chain, with the current cluster already
        // included. If 5 leads to 6 and 6 holds an end mark, the result is 5, 6.
        const quint32 next = fatEntry(current, fat);
        if (next == 0 || next >= 0x0FFFFFF8)
            return chain;
        current = next;
    }
    return chain;
}

// Turns an 8.3 record into a display name. A deleted PHOTO.JPG has lost its first letter to the
// deletion mark, so it comes out as "_HOTO.jpg".
QString shortName(const QByteArray& record, qsizetype at, bool deleted)
{
    const auto byteAt = [&](qsizetype i) { return uchar(record[at + i]); };
    QString base;
    int first = 0;
    while (first < 8 && (byteAt(first) == 0x20 || byteAt(first) == 0x00))
        ++first;
    for (int i = first; i < 8; ++i) {
        const uchar b = byteAt(i);
        // An unprintable byte in the base becomes an underscore and keeps its place; in the
        // extension below it is dropped.
        base += (b >= 0x20 && b <= 0x7E) ? QChar(b) : QChar(u'_');
    }
    if (deleted && !base.isEmpty())
        base[0] = QChar(u'_');
    QString extension;
    for (int i = 8; i < 11; ++i) {
        const uchar b = byteAt(i);
        if (b == 0x20 || b == 0x00)
            break;
        if (b >= 0x20 && b <= 0x7E)
            extension += QChar(b);
    }
    extension = extension.toLower();
    base = base.trimmed();
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// Orders by confidence, then larger size, then name without regard to case, so a small
// high-confidence file precedes a large medium one. The stable sort keeps full ties in the order
// they arrived.
void sortCandidates(QList<Candidate>& candidates)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(candidates.begin(), candidates.end(), [&collator](const Candidate& a, const Candidate& b) {
        const int ra = confidenceRank(a.confidence);
        const int rb = confidenceRank(b.confidence);
        if (ra != rb)
            return ra > rb;
        if (a.sizeBytes != b.sizeBytes)
            return a.sizeBytes > b.sizeBytes;
        return collator.compare(a.name, b.name) < 0;
    });
}

// Without a free run the result is low whatever the content shows, as the clusters may hold
// another file's data by now. A free run with a signature is medium, and rises to high when the
// name agrees and the content validates.
Confidence rate(bool freeRun, const Evidence& evidence)
{
    if (freeRun && evidence.signature && evidence.nameAgrees && evidence.validated)
        return Confidence::high;
    if (freeRun && evidence.signature)
        return Confidence::medium;
    return Confidence::low;
}

QByteArray readClusters(const QList<quint32>& clusters, qint64 bytesPerCluster,
                        const std::function<qint64(quint32)>& offsetForCluster, RawReader& reader,
                        const RecoveryCancellationToken* token)
{
    // Announces the ranges before reading them, merging neighbours into one hint. Clusters 5, 6,
    // 7, 20 give one hint of three clusters and one of a single cluster. Here first is the start
    // of a run and next ends one past it.
    for (qsizetype first = 0, next = 1; first < clusters.size(); first = next++) {
        const qint64 start = offsetForCluster(clusters[first]);
        while (next < clusters.size() && offsetForCluster(clusters[next]) == start + (next - first) * bytesPerCluster)
            ++next;
        reader.willRead(start, (next - first) * bytesPerCluster);
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(bytesPerCluster * clusters.size()));
    for (quint32 cluster : clusters) {
        // Checked between clusters, so cancelling a long read waits for one cluster at most. A
        // null token means the read cannot be cancelled.
        if (token && token->isCancelled())
            throw RecoveryError::cancelled();
        bytes.append(reader.read(offsetForCluster(cluster), bytesPerCluster));
    }
    return bytes;
}

namespace {

// Queues a deleted entry whose claimed clusters lie on the volume; false when
// it cannot be a candidate. `walking` turns false when the walk ends here.
bool queueCandidate(const QByteArray& records, qsizetype recordOffset, const QString& directoryLabel, quint32 startCluster,
                    const FreeClusterIndex& freeClusters, const Layout& layout, EvidencePipeline& pipeline, bool& walking)
{
    const qint64 size = uint32(records, recordOffset + 28);
    if (size == 0 || size > Limits::maximumCandidateBytes)
        return false;
    if (startCluster < 2 || qint64(startCluster) >= layout.clusterCount + 2)
        return false;
    // Rounded up to whole clusters: 10,000 bytes at 4,096 per cluster need 3. Starting at cluster
    // 100, these are 100 to 102, and the end, 103, may not exceed clusterCount + 2.
    const qint64 clustersRequired = (size + layout.bytesPerCluster() - 1) / layout.bytesPerCluster();
    if (qint64(startCluster) + clustersRequired > layout.clusterCount + 2)
        return false;
    EvidencePipeline::Entry entry;
    // Directory label, byte offset of the record, start cluster and size, such as "Root
    // directory#64#100#10000".
    entry.id = QStringLiteral("%1#%2#%3#%4").arg(directoryLabel).arg(recordOffset).arg(startCluster).arg(size);
    entry.name = shortName(records, recordOffset, true);
    entry.directory = directoryLabel;
    entry.sourceFormat = QStringLiteral("FAT32");
    entry.startCluster = startCluster;
    entry.offset = layout.offset(startCluster);
    entry.size = size;
    entry.clustersRequired = clustersRequired;
    // Deleting a file clears its chain in the table, so the data is assumed to lie in one run from
    // the start cluster. This records whether that whole run is still free.
    entry.isContiguousAndFree = freeClusters.isFreeRun(startCluster, clustersRequired);
    walking = pipeline.add(std::move(entry));
    return true;
}

// Leads a directory along its own chain from the first cluster its entry
// names, ending where the chain ends, leaves the volume, or comes back to a
// cluster of its own. Other directories' chains may share its clusters.
class DirectoryChain {
public:
    // Keeps references to the table and the layout, so both must outlive the chain.
    DirectoryChain(quint32 start, const QByteArray& fat, const Layout& layout, qint64 maximumLength)
        : m_next(start), m_fat(fat), m_layout(layout), m_maximumLength(maximumLength)
    {
    }
    std::optional<quint32> next()
    {
        if (m_done || qint64(m_own.size()) >= m_maximumLength || m_next < 2 ||
            qint64(m_next) >= m_layout.clusterCount + 2 || m_own.contains(m_next))
            return std::nullopt;
        const quint32 current = m_next;
        m_own.insert(current);
        m_next = fatEntry(current, m_fat);
        // Worked out one step ahead: the last cluster is still returned, and the call after it
        // gives nothing.
        m_done = m_next == 0 || m_next >= 0x0FFFFFF8;
        return current;
    }

private:
    quint32 m_next;
    const QByteArray& m_fat;
    const Layout& m_layout;
    qint64 m_maximumLength;
    QSet<quint32> m_own;
    bool m_done = false;
};

} // namespace

// Grows with the used space plus an allowance per directory, so a nearly empty volume still gets a
// budget. With 1,000 used clusters and 1,024 directories it is 2 * (1,000 + 2,048) = 6,096.
qint64 directoryReadBudget(qint64 usedClusters, int maximumDirectories)
{
    return 2 * (std::max<qint64>(usedClusters, 0) + 2 * qint64(maximumDirectories));
}

void WalkProgress::report(int directories, qsizetype queued, qsizetype candidates) const
{
    if (!progress)
        return;
    const double done = directories;
    // Three directories checked and four queued give 3 / 8 = 0.375. The value can fall when a
    // directory adds many others to the queue. The cap leaves room for the evidence work that
    // follows the walk.
    const double fraction = std::min(0.96, done / std::max<double>(done + double(queued) + 1, 2));
    progress(fraction, QStringLiteral("Checked %1 directories · found %2 deleted entries").arg(directories).arg(candidates));
}

ScanResult scan(RawReader& reader, const QString& sourceName, const RecoveryCancellationToken* token,
                const Progress& progress)
{
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    const Layout layout = readLayout(reader);
    const QByteArray fat = reader.read(layout.fatOffset, layout.fatByteCount);
    const FreeClusterIndex freeClusters = FreeClusterIndex::fromFAT(fat, layout.clusterCount);

    std::deque<std::pair<quint32, QString>> queue{{layout.rootCluster, QStringLiteral("Root directory")}};
    // Directories read (or being read) from their first cluster.
    QSet<quint32> started;
    QList<Candidate> candidates;
    WalkCounts counts;
    EvidencePipeline evidence(reader, layout.bytesPerCluster(), token, candidates, counts, Limits::maximumCandidates);
    const WalkProgress walk{progress};
    // One budget for the whole scan. Chains of different directories may share clusters, so a
    // damaged table could otherwise have the same clusters read again for each of them.
    qint64 readsLeft = directoryReadBudget(freeClusters.usedClusters(), Limits::maximumDirectories);
    bool walking = true;
    bool budgetSpent = false;
    // Directories taken off the queue but not read to their end.
    int leftUnread = 0;

    while (walking && !budgetSpent && !queue.empty()) {
        // What is still queued stays there and is counted as unread after the loop.
        if (counts.directories >= Limits::maximumDirectories)
            break;
        if (token && token->isCancelled())
            throw RecoveryError::cancelled();
        const auto [cluster, label] = queue.front();
        queue.pop_front();
        // A directory can be queued twice before its first visit, so the check when queueing is
        // not enough.
        if (started.contains(cluster))
            continue;
        started.insert(cluster);
        ++counts.directories;
        // Past the entry limit a directory is still counted, but none of its
        // entries would be looked at, so nothing of it is read.
        if (counts.entries >= Limits::maximumEntries) {
            ++leftUnread;
            walk.report(counts.directories, qsizetype(queue.size()), candidates.size());
            continue;
        }

        // The record reader below pulls clusters from this chain through a reference, so the chain
        // is declared first and outlives it.
        DirectoryChain chain(cluster, fat, layout, layout.clusterCount);
        DirectoryRecords records(reader, layout.bytesPerCluster(), [&layout](quint32 c) { return layout.offset(c); },
                                 [&chain] { return chain.next(); }, token, &readsLeft);
        // Read in steps up to the end marker: the clusters a chain names past
        // it are no part of this directory.
        for (qint64 offset = 0; walking; offset += 32) {
            const qint64 examinable = qint64(Limits::maximumEntries - counts.entries) * 32;
            // Asks for at least one record even when the entry limit is used up, so the next step
            // can tell a directory that ends right here from one with entries left.
            if (!records.hold(offset + 32, std::max<qint64>(examinable, 32))) {
                // hold also fails at the plain end of a chain, which ends this directory alone; a
                // spent budget ends the whole walk.
                budgetSpent = records.budgetSpent();
                break;
            }
            const QByteArray& bytes = records.bytes();
            // The limit falls inside this directory: entries remain unread.
            if (examinable == 0) {
                leftUnread += bytes[offset] != 0x00 ? 1 : 0;
                break;
            }
            if (token && token->isCancelled())
                throw RecoveryError::cancelled();
            // Counted before the record is judged, so long-name parts, labels and the end marker
            // use up the limit too.
            if (++counts.entries % Limits::progressEntryInterval == 0)
                walk.report(counts.directories, qsizetype(queue.size()), candidates.size());
            const uchar first = uchar(bytes[offset]);
            if (first == 0x00)
                break;
            const uchar attributes = uchar(bytes[offset + 11]);
            // Long-name parts and volume labels are passed over before the deletion mark is looked
            // at; otherwise the deleted parts of a long name would be taken for files.
            if (attributes == 0x0F || (attributes & 0x08))
                continue;
            // The start cluster is stored in two halves: a high half of 1 and a low half of 2 give
            // 65,538.
            const quint32 entryCluster = (quint32(uint16(bytes, offset + 20)) << 16) | uint16(bytes, offset + 26);
            if (first == 0xE5) {
                // A deleted subdirectory normally lands here as well: its size field is 0, so it
                // is refused and counted as skipped.
                if (!queueCandidate(bytes, offset, label, entryCluster, freeClusters, layout, evidence, walking))
                    ++counts.skipped;
            } else if ((attributes & 0x10) && entryCluster >= 2 && qint64(entryCluster) < layout.clusterCount + 2 &&
                       !started.contains(entryCluster)) {
                const QString name = shortName(bytes, offset, false);
                // Both point back into the tree already walked, to the directory itself and to its
                // parent.
                if (name != QLatin1String(".") && name != QLatin1String(".."))
                    queue.emplace_back(entryCluster, name);
            }
        }
        walk.report(counts.directories, qsizetype(queue.size()), candidates.size());
    }
    const int unread = unreadDirectories(queue, started, [](const auto& item) { return item.first; });
    // The directory the budget ran out in, and those never reached.
    if (budgetSpent)
        counts.skipped += 1 + unread;
    leftUnread += (budgetSpent ? 1 : 0) + unread;
    // If the pipeline ended the walk itself, it is not drained; otherwise the entries still
    // waiting in it are finished here, before the sort.
    if (walking)
        walking = evidence.drain();

    sortCandidates(candidates);
    if (progress)
        progress(1.0, QStringLiteral("Found %1 deleted-file candidates").arg(candidates.size()));
    // The unread count is reported as 0 when the pipeline stopped the scan, whether during the
    // walk or while draining.
    Report report{sourceName, startedAt, QDateTime::currentDateTimeUtc(), counts.directories, counts.entries,
                  int(candidates.size()), counts.skipped, walking ? leftUnread : 0};
    return {candidates, report};
}

} // namespace detail
} // namespace sorvane::FATDeletedRecoveryEngine
