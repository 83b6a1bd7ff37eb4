#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace sorvane {

// Which clusters of a FAT32 or exFAT volume are free, built in one pass over the
// allocation table or bitmap, so that "is this whole run free?" costs the same
// for a run of one cluster as for a run the size of the volume.
class FreeClusterIndex {
public:
    FreeClusterIndex() = default;
    // FAT32: a cluster is free when its table entry (28 bits) is zero.
    static FreeClusterIndex fromFAT(const QByteArray& fat, qint64 clusterCount);
    // exFAT: a cluster is free when its bit in the allocation bitmap is clear.
    static FreeClusterIndex fromBitmap(const QByteArray& bitmap, qint64 clusterCount);

    // Whether `count` clusters from `start` (cluster numbers begin at 2) all lie
    // on the volume and are all free.
    bool isFreeRun(qint64 start, qint64 count) const;
    qint64 clusterCount() const { return m_clusterCount; }
    // Clusters in use: every cluster but the free ones.
    qint64 usedClusters() const { return m_clusterCount - (m_prefix.empty() ? 0 : qint64(m_prefix.back())); }

private:
    void countWords();
    // Free clusters before index `i` (index 0 is cluster 2).
    qint64 freeBefore(qint64 index) const;

    qint64 m_clusterCount = 0;
    std::vector<quint64> m_free;     // one bit per cluster, set when free
    std::vector<quint32> m_prefix;   // free clusters before each 64-cluster word
};

} // namespace sorvane
