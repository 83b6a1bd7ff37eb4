/*
 * Keeps an exFAT volume in memory as separate parts (boot sector, FAT entries, bitmap, directory
 * buffers and file data) and lays them out on disk in writeTo. The constructor fixes the geometry
 * and takes the first clusters for the bitmap, up-case table and root. addDirectory and addFile
 * then take a run from the same forward-moving cursor, build an entry set with fileSet and append
 * it to the parent through addRecords. Set checksums are computed when a set is built and the boot
 * checksum in writeTo, so changes to the boot sector are still covered, while later edits to
 * directory bytes are not.
 */
#include "support/recovery/ExFATImageBuilder.h"

#include <QFile>
#include <QtEndian>

namespace sorvane::test {

namespace {
void put16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void put64(QByteArray& b, qsizetype at, quint64 v) { qToLittleEndian(v, b.data() + at); }
// The FAT starts at 64 KiB, well past the two boot regions, which fill sectors 0 to 23.
constexpr quint32 fatOffsetSectors = 128;
constexpr int bootRegionSectors = 12;

// The rotate-and-add sums of the file system's boot region, up-case table and entry sets.
quint32 bootChecksum(const QByteArray& region)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < region.size(); ++i) {
        if (i == 106 || i == 107 || i == 112)
            continue; // volume flags and percent in use may change without a new sum
        // Rotates right by one bit, then adds the byte: a sum of 1 and a byte of 0 give
        // 0x80000000.
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + uchar(region[i]);
    }
    return sum;
}

quint32 tableChecksum(const QByteArray& table)
{
    quint32 sum = 0;
    for (const char byte : table)
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + uchar(byte);
    return sum;
}

quint16 setChecksum(const QByteArray& records)
{
    quint16 sum = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Bytes 2 and 3 hold the sum itself, so they are left out.
        if (i == 2 || i == 3)
            continue;
        sum = quint16(((sum & 1) ? 0x8000u : 0) + (sum >> 1) + uchar(records[i]));
    }
    return sum;
}

// The name hash over the up-cased name; the builder's up-case table maps only a-z.
quint16 nameHash(const QString& name)
{
    quint16 hash = 0;
    for (const QChar c : name) {
        quint16 unit = c.unicode();
        // Folding case first gives "a.jpg" and "A.JPG" the same hash. This must agree with the
        // up-case table the constructor writes.
        if (unit >= 'a' && unit <= 'z')
            unit = quint16(unit - 32);
        // Each UTF-16 unit goes in low byte first, as it is stored on disk.
        for (const quint8 byte : {quint8(unit & 0xFF), quint8(unit >> 8)})
            hash = quint16(((hash & 1) ? 0x8000u : 0) + (hash >> 1) + byte);
    }
    return hash;
}

// 2024-06-01 12:00:00 as a packed timestamp: double seconds, minute, hour, day, month, years since 1980.
constexpr quint32 fixedTimestamp = (quint32(2024 - 1980) << 25) | (6u << 21) | (1u << 16) | (12u << 11);
} // namespace

ExFATImageBuilder::ExFATImageBuilder(quint32 clusterCount, int sectorsPerClusterShift, quint32 rootClusters)
    : m_clusterCount(clusterCount)
    , m_clusterShift(sectorsPerClusterShift)
    , m_boot(512, '\0')
    , m_bitmap(int((clusterCount + 7) / 8), '\0')
{
    // Four bytes per entry, with two reserved entries before the first cluster, rounded up to
    // sectors: 4,096 clusters need 16,392 bytes, or 33 sectors.
    m_fatLengthSectors = quint32(((qint64(clusterCount) + 2) * 4 + 511) / 512);
    const quint32 sectorsPerCluster = 1u << sectorsPerClusterShift;
    // Rounds the heap start up to a multiple of the cluster size. With 33 FAT sectors and 8
    // sectors a cluster, 161 becomes 168.
    m_heapOffsetSectors = ((fatOffsetSectors + m_fatLengthSectors + sectorsPerCluster - 1) / sectorsPerCluster) * sectorsPerCluster;
    m_boot[0] = char(0xEB);
    m_boot[1] = char(0x76);
    m_boot[2] = char(0x90);
    m_boot.replace(3, 8, "EXFAT   ");
    put64(m_boot, 72, quint64(m_heapOffsetSectors) + quint64(clusterCount) * sectorsPerCluster);
    put32(m_boot, 80, fatOffsetSectors);
    put32(m_boot, 84, m_fatLengthSectors);
    put32(m_boot, 88, m_heapOffsetSectors);
    put32(m_boot, 92, clusterCount);
    put32(m_boot, 100, 0x1234ABCD);
    put16(m_boot, 104, 0x0100);
    // Sector and cluster sizes are stored as shifts: 1 << 9 is 512 bytes, and the next byte is
    // added to that shift for a cluster.
    m_boot[108] = 9;
    m_boot[109] = char(sectorsPerClusterShift);
    m_boot[110] = 1;
    m_boot[111] = char(0x80);
    m_boot[510] = char(0x55);
    m_boot[511] = char(0xAA);
    // Entries 0 and 1 are reserved and belong to no cluster.
    m_fat[0] = 0xFFFFFFF8;
    m_fat[1] = 0xFFFFFFFF;

    // Bitmap, up-case table and root directory, each on its own chained run.
    const quint32 bitmapClusters = quint32((m_bitmap.size() + bytesPerCluster() - 1) / bytesPerCluster());
    // The bitmap has to be the first allocation, because writeTo places it at cluster 2. For 4,096
    // clusters it is 512 bytes and fits in one cluster.
    const quint32 bitmapStart = allocate(bitmapClusters, true, true);
    QByteArray upcase(256, '\0');
    // An uncompressed table of 128 two-byte units, each mapping to itself except a-z.
    for (int c = 0; c < 128; ++c)
        put16(upcase, c * 2, quint16((c >= 'a' && c <= 'z') ? c - 32 : c));
    const quint32 upcaseStart = allocate(1, true, true);
    m_data[upcaseStart] = upcase;
    m_rootCluster = allocate(rootClusters, true, true);
    put32(m_boot, 96, m_rootCluster);
    Directory root;
    for (quint32 i = 0; i < rootClusters; ++i)
        root.clusters << m_rootCluster + i;
    // A zero type byte marks the end of a directory, so unused space needs no further marking.
    root.bytes = QByteArray(qsizetype(rootClusters * bytesPerCluster()), '\0');
    m_directories[m_rootCluster] = root;

    // Two system records: the bitmap at 0 and the up-case table at 32. Each holds a first cluster
    // and a length in bytes; the second also carries the table's checksum.
    QByteArray records(64, '\0');
    records[0] = char(0x81);
    put32(records, 20, bitmapStart);
    put64(records, 24, quint64(m_bitmap.size()));
    records[32] = char(0x82);
    put32(records, 32 + 4, tableChecksum(upcase));
    put32(records, 32 + 20, upcaseStart);
    put64(records, 32 + 24, quint64(upcase.size()));
    m_bitmapEntryOffset = addRecords(m_rootCluster, records);
}

qint64 ExFATImageBuilder::heapOffsetBytes() const { return qint64(m_heapOffsetSectors) * 512; }

// Takes the next clusters in order and never reuses any. The count is not compared with the card's
// size, so the constructor must be given enough clusters for all that is added.
quint32 ExFATImageBuilder::allocate(quint32 count, bool markAllocated, bool chain)
{
    const quint32 start = m_nextCluster;
    m_nextCluster += count;
    for (quint32 i = 0; i < count; ++i) {
        if (markAllocated)
            setAllocated(start + i, true);
        // Each entry names the next cluster and the last one ends the chain: a run of three from
        // 10 gives 10 to 11, 11 to 12, and 12 to 0xFFFFFFFF.
        if (chain)
            m_fat[start + i] = (i + 1 == count) ? 0xFFFFFFFF : start + i + 1;
    }
    return start;
}

void ExFATImageBuilder::setAllocated(quint32 cluster, bool allocated)
{
    // Bit 0 of byte 0 stands for cluster 2, so cluster 10 is bit 0 of byte 1. Clusters 0 and 1
    // wrap to a huge index and are dropped by the range test below.
    const quint32 index = cluster - 2;
    if (index / 8 >= quint32(m_bitmap.size()))
        return;
    if (allocated)
        m_bitmap[index / 8] = char(uchar(m_bitmap[index / 8]) | (1u << (index % 8)));
    else
        m_bitmap[index / 8] = char(uchar(m_bitmap[index / 8]) & ~(1u << (index % 8)));
}

qint64 ExFATImageBuilder::addRecords(quint32 directory, const QByteArray& records)
{
    // The key must be the first cluster of a registered directory. An unknown key creates an empty
    // buffer here, and adding records to it then stops the program as a full directory would.
    Directory& dir = m_directories[directory];
    const qint64 offset = dir.used;
    if (offset + records.size() > dir.bytes.size())
        qFatal("exFAT test directory is full");
    dir.bytes.replace(offset, records.size(), records);
    dir.used += records.size();
    return offset;
}

namespace {
QByteArray fileSet(const QString& name, quint16 attributes, bool deleted, bool noFatChain, quint32 firstCluster,
                   qint64 dataLength, std::optional<int> nameLength)
{
    // One name record per 15 characters, rounded up: 12 characters need one and 16 need two, for
    // sets of 3 and 4 records.
    const int nameEntries = int((name.size() + 14) / 15);
    const int secondaries = 1 + nameEntries;
    QByteArray records((secondaries + 1) * 32, '\0');
    records[0] = char(0x85);
    records[1] = char(secondaries);
    put16(records, 4, attributes);
    for (const int at : {8, 12, 16})
        put32(records, at, fixedTimestamp);
    for (const int at : {22, 23, 24})
        records[at] = char(0x80); // a valid offset from UTC of zero
    records[32] = char(0xC0);
    // Bit 0 says the entry can have clusters; bit 1 says they are contiguous and the FAT is not to
    // be consulted.
    records[33] = char(0x01 | (noFatChain ? 0x02 : 0));
    // An override changes just this byte. The name records still follow the real name, so the two
    // can be made to disagree.
    records[35] = char(nameLength.value_or(int(name.size())));
    put16(records, 32 + 4, nameHash(name));
    put64(records, 32 + 8, quint64(dataLength));
    put32(records, 32 + 20, firstCluster);
    put64(records, 32 + 24, quint64(dataLength));
    for (int e = 0; e < nameEntries; ++e) {
        const qsizetype base = (2 + e) * 32;
        records[base] = char(0xC1);
        for (int u = 0; u < 15 && e * 15 + u < name.size(); ++u)
            put16(records, base + 2 + u * 2, name[e * 15 + u].unicode());
    }
    // Comes after all other fields are filled, since the sum covers every record of the set.
    put16(records, 2, setChecksum(records));
    // Deleting clears only the in-use bits and leaves the sum as it was, as a driver does.
    if (deleted) {
        // Clears the top bit of each record's type: 0x85 becomes 0x05, 0xC0 becomes 0x40 and 0xC1
        // becomes 0x41.
        for (qsizetype at = 0; at < records.size(); at += 32)
            records[at] = char(uchar(records[at]) & 0x7F);
    }
    return records;
}
} // namespace

ExFATImageBuilder::Entry ExFATImageBuilder::addDirectory(const QString& name, quint32 parent, quint32 clusters,
                                                         bool deleted, bool noFatChain)
{
    // A deleted directory keeps its run and contents, but its clusters stay free in the bitmap.
    // With noFatChain set, no FAT entries are written and a reader goes by the length.
    const quint32 start = allocate(clusters, !deleted, !noFatChain);
    Directory dir;
    for (quint32 i = 0; i < clusters; ++i)
        dir.clusters << start + i;
    dir.bytes = QByteArray(qsizetype(clusters * bytesPerCluster()), '\0');
    m_directories[start] = dir;
    const qint64 offset = addRecords(parent, fileSet(name, 0x10, deleted, noFatChain, start,
                                                     qint64(clusters) * bytesPerCluster(), std::nullopt));
    return {start, offset};
}

ExFATImageBuilder::Entry ExFATImageBuilder::addFile(const QString& name, const QByteArray& data, quint32 parent,
                                                    const FileOptions& options)
{
    const qint64 length = options.dataLength.value_or(data.size());
    quint32 first = 0;
    if (options.firstCluster) {
        first = *options.firstCluster;
    } else {
        // Room is taken for the larger of recorded length and real data, and for at least one
        // byte, so an empty file still gets a cluster. A length of 5,000 takes two clusters of 4
        // KiB.
        const qint64 bytes = std::max<qint64>(std::max<qint64>(length, data.size()), 1);
        const quint32 clusters = quint32((bytes + bytesPerCluster() - 1) / bytesPerCluster());
        first = allocate(clusters, !options.deleted, !options.noFatChain);
    }
    // The data is kept whole under its first cluster and replaces what was stored there. Empty
    // data leaves earlier contents alone.
    if (!data.isEmpty())
        m_data[first] = data;
    // The directory option sets just the attribute; records cannot be added to such a folder, as
    // it has no buffer.
    const qint64 offset = addRecords(parent, fileSet(name, options.directory ? 0x10 : 0x20, options.deleted,
                                                     options.noFatChain, first, length, options.nameLength));
    return {first, offset};
}

ExFATImageBuilder::Entry ExFATImageBuilder::addFile(const QString& name, const QByteArray& data, quint32 parent)
{
    return addFile(name, data, parent, FileOptions());
}

bool ExFATImageBuilder::writeTo(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 total = heapOffsetBytes() + qint64(m_clusterCount) * bytesPerCluster();
    // Growing the truncated file fills it with zeros, so clusters that are never written read as
    // empty.
    if (!file.resize(total))
        return false;
    const auto writeAt = [&file](qint64 offset, const QByteArray& bytes) {
        return file.seek(offset) && file.write(bytes) == bytes.size();
    };
    // The main boot region (boot sector, eight extended boot sectors, two empty
    // sectors, the checksum sector) and its backup right after it.
    QByteArray region(bootRegionSectors * 512, '\0');
    region.replace(0, 512, m_boot);
    for (int sector = 1; sector <= 8; ++sector)
        put32(region, sector * 512 + 508, 0xAA550000);
    // The sum covers the first 11 sectors and is then repeated 128 times to fill the twelfth.
    const quint32 sum = bootChecksum(region.left(11 * 512));
    for (int i = 0; i < 128; ++i)
        put32(region, 11 * 512 + i * 4, sum);
    bool ok = writeAt(0, region) && writeAt(qint64(bootRegionSectors) * 512, region);
    QByteArray fat(qsizetype(m_fatLengthSectors) * 512, '\0');
    for (auto it = m_fat.begin(); it != m_fat.end(); ++it) {
        // Entries for clusters beyond the table are left out.
        if (qint64(it.key()) * 4 + 4 <= fat.size())
            put32(fat, qsizetype(it.key()) * 4, it.value());
    }
    ok = ok && writeAt(qint64(fatOffsetSectors) * 512, fat);
    const auto clusterOffset = [this](quint32 cluster) { return heapOffsetBytes() + (qint64(cluster) - 2) * bytesPerCluster(); };
    const quint32 bitmapStart = 2;
    ok = ok && writeAt(clusterOffset(bitmapStart), m_bitmap);
    // Where parts share a cluster the later write wins: file data goes over the bitmap, and
    // directories go over file data.
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        ok = ok && writeAt(clusterOffset(it.key()), it.value());
    for (auto it = m_directories.begin(); it != m_directories.end(); ++it) {
        const Directory& dir = it.value();
        for (qsizetype i = 0; i < dir.clusters.size(); ++i)
            ok = ok && writeAt(clusterOffset(dir.clusters[i]), dir.bytes.mid(i * bytesPerCluster(), bytesPerCluster()));
    }
    return ok && file.flush();
}

} // namespace sorvane::test
