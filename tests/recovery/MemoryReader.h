#pragma once

#include "recovery/FATDeletedRecoveryEngine.h"

#include <QMap>
#include <QMutex>
#include <algorithm>
#include <functional>

namespace sorvane::test {

// A source held in memory: byte runs at offsets, zeros elsewhere, up to `size`.
// Counts reads so tests can see how a source was read.
class MemoryReader : public FATDeletedRecoveryEngine::RawReader {
public:
    explicit MemoryReader(qint64 size) : m_size(size) {}
    void put(qint64 offset, const QByteArray& bytes)
    {
        m_runs[offset] = bytes;
        m_longest = std::max(m_longest, qint64(bytes.size()));
    }
    QByteArray read(qint64 offset, qint64 length) override;

    QList<qint64> readLengths;
    QList<qint64> readOffsets;
    std::function<void(int readIndex)> onRead;

private:
    qint64 m_size;
    qint64 m_longest = 0;
    QMap<qint64, QByteArray> m_runs;
};

// Reads an image file and records what was asked for; may act before a read.
class RecordingReader : public FATDeletedRecoveryEngine::RawReader {
public:
    explicit RecordingReader(const QString& path) : m_inner(path) {}
    QByteArray read(qint64 offset, qint64 length) override
    {
        offsets << offset;
        lengths << length;
        total += length;
        if (beforeRead)
            beforeRead(int(lengths.size()));
        return m_inner.read(offset, length);
    }
    QList<qint64> offsets;
    QList<qint64> lengths;
    qint64 total = 0;
    std::function<void(int readCount)> beforeRead;

private:
    FATDeletedRecoveryEngine::FileReader m_inner;
};

// A source held in memory, read one read at a time, that says whether the scan
// may read it from several threads (it then reads in its workers, as from an
// image file or a device) or only from the walk's thread; a read at
// `failingOffset` fails as a removed card does.
class SharedMemoryReader : public FATDeletedRecoveryEngine::RawReader {
public:
    SharedMemoryReader(MemoryReader inner, bool anyThread, qint64 failingOffset = -1)
        : m_inner(std::move(inner)), m_anyThread(anyThread), m_failingOffset(failingOffset)
    {
    }
    QByteArray read(qint64 offset, qint64 length) override
    {
        if (offset == m_failingOffset)
            throw FATDeletedRecoveryEngine::RecoveryError::unavailableSource(QStringLiteral("The card was removed."));
        QMutexLocker locker(&m_lock);
        return m_inner.read(offset, length);
    }
    bool readsFromAnyThread() const override { return m_anyThread; }
    void willRead(qint64 offset, qint64 length) override
    {
        QMutexLocker locker(&m_lock);
        hints.append({offset, length});
    }
    // What the scan said it would read, in order.
    QList<std::pair<qint64, qint64>> hints;

private:
    QMutex m_lock;
    MemoryReader m_inner;
    bool m_anyThread;
    qint64 m_failingOffset;
};

// A FAT32 volume in memory: one FAT, `bytesPerSector`-byte sectors,
// `sectorsPerCluster` sectors per cluster, 65,600 clusters, root directory at cluster 2.
class SyntheticFAT32 {
public:
    explicit SyntheticFAT32(int sectorsPerCluster = 8, int bytesPerSector = 512);

    static QByteArray entry(const QByteArray& base8, const QByteArray& ext3, quint8 attributes, quint32 cluster,
                            quint32 size, bool deleted = false);

    qint64 bytesPerCluster() const { return qint64(m_bytesPerSector) * m_sectorsPerCluster; }
    qint64 clusterOffset(quint32 cluster) const;
    void setFat(quint32 cluster, quint32 value);
    // Appends entries to a directory cluster (one cluster per directory).
    void addEntry(quint32 directoryCluster, const QByteArray& entry);
    void putData(quint32 cluster, const QByteArray& bytes) { m_data[cluster] = bytes; }
    QByteArray& boot() { return m_boot; }

    MemoryReader reader() const;
    // The volume as a (sparse) image file.
    bool writeTo(const QString& path) const;

private:
    void eachRun(const std::function<bool(qint64 offset, const QByteArray& bytes)>& take) const;

    int m_sectorsPerCluster;
    int m_bytesPerSector;
    qint64 m_firstDataSector;
    QByteArray m_boot;
    QByteArray m_fat;
    QMap<quint32, QByteArray> m_directories;
    QMap<quint32, QByteArray> m_data;
};

} // namespace sorvane::test
