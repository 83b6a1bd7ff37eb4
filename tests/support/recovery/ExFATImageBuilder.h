#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace sorvane::test {

// Writes small exFAT images for tests: boot sector, FAT, allocation bitmap,
// up-case table, root directory, subdirectories and file entry sets (file,
// stream extension and name entries). Deleting a file clears the in-use bits
// of its set and frees its clusters in the bitmap, as a driver does.
class ExFATImageBuilder {
public:
    explicit ExFATImageBuilder(quint32 clusterCount = 4096, int sectorsPerClusterShift = 3, quint32 rootClusters = 2);

    qint64 bytesPerCluster() const { return qint64(512) << m_clusterShift; }
    quint32 rootCluster() const { return m_rootCluster; }
    quint32 clusterCount() const { return m_clusterCount; }

    struct FileOptions {
        bool deleted = false;
        bool noFatChain = true;
        std::optional<qint64> dataLength;      // defaults to the data's size
        std::optional<quint32> firstCluster;   // place the entry without allocating
        std::optional<int> nameLength;         // override the stream's NameLength
        bool directory = false;
    };
    struct Entry {
        quint32 firstCluster = 0;
        qint64 recordOffset = 0; // byte offset of the file entry in its directory
    };

    // A live (or deleted) directory of `clusters` contiguous clusters.
    Entry addDirectory(const QString& name, quint32 parent, quint32 clusters = 1, bool deleted = false, bool noFatChain = true);
    // A file whose data starts at a fresh contiguous run (unless placed by hand).
    Entry addFile(const QString& name, const QByteArray& data, quint32 parent, const FileOptions& options);
    Entry addFile(const QString& name, const QByteArray& data, quint32 parent);
    // Raw 32-byte records appended to a directory.
    qint64 addRecords(quint32 directory, const QByteArray& records);
    // Clusters taken from the heap, optionally chained in the FAT and marked in the bitmap.
    quint32 allocate(quint32 count, bool markAllocated, bool chain);
    void setAllocated(quint32 cluster, bool allocated);
    void setFatEntry(quint32 cluster, quint32 value) { m_fat[cluster] = value; }
    // Writes `data` at the start of a cluster.
    void putData(quint32 cluster, const QByteArray& data) { m_data[cluster] = data; }

    QByteArray& bootSector() { return m_boot; }
    // Entry offsets of the bitmap entry in the root directory.
    qint64 bitmapEntryOffset() const { return m_bitmapEntryOffset; }
    QByteArray& directoryBytes(quint32 directory) { return m_directories[directory].bytes; }

    bool writeTo(const QString& path) const;

private:
    struct Directory {
        QList<quint32> clusters;
        QByteArray bytes;
        qint64 used = 0;
    };
    qint64 heapOffsetBytes() const;

    quint32 m_clusterCount;
    int m_clusterShift;
    quint32 m_nextCluster = 2;
    quint32 m_rootCluster = 0;
    quint32 m_fatLengthSectors = 0;
    quint32 m_heapOffsetSectors = 0;
    qint64 m_bitmapEntryOffset = 0;
    QByteArray m_boot;
    QMap<quint32, quint32> m_fat;
    QByteArray m_bitmap;
    QMap<quint32, Directory> m_directories;
    QMap<quint32, QByteArray> m_data;
};

} // namespace sorvane::test
