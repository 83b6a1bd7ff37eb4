/*
 * Answers whether a run of clusters is entirely free without walking the run. Either a FAT or an
 * allocation bitmap is turned into one bit per cluster, set when free, where bit 0 stands for
 * cluster 2. Running totals per 64-bit word then let a query subtract two counts, so countWords()
 * must follow the last change to the bits.
 */
#include "recovery/FreeClusterIndex.h"

#include <algorithm>
#include <bit>

namespace sorvane {

FreeClusterIndex FreeClusterIndex::fromFAT(const QByteArray& fat, qint64 clusterCount)
{
    FreeClusterIndex index;
    // Clusters without a table entry are treated as in use.
    const qint64 covered = std::clamp<qint64>(fat.size() / 4 - 2, 0, std::max<qint64>(clusterCount, 0));
    index.m_clusterCount = std::max<qint64>(clusterCount, 0);
    index.m_free.assign(size_t((covered + 63) / 64), 0);
    // The first two table entries, 8 bytes, belong to no data cluster.
    const auto* entries = reinterpret_cast<const uchar*>(fat.constData()) + 8;
    for (qint64 i = 0; i < covered; ++i) {
        const uchar* p = entries + i * 4;
        // A FAT32 entry holds 28 significant bits, so the top four bits of its last byte are
        // ignored.
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && (p[3] & 0x0F) == 0)
            index.m_free[size_t(i / 64)] |= quint64(1) << (i % 64);
    }
    index.countWords();
    return index;
}

FreeClusterIndex FreeClusterIndex::fromBitmap(const QByteArray& bitmap, qint64 clusterCount)
{
    FreeClusterIndex index;
    const qint64 covered = std::clamp<qint64>(qint64(bitmap.size()) * 8, 0, std::max<qint64>(clusterCount, 0));
    index.m_clusterCount = std::max<qint64>(clusterCount, 0);
    index.m_free.assign(size_t((covered + 63) / 64), 0);
    const auto* bytes = reinterpret_cast<const uchar*>(bitmap.constData());
    for (qint64 byte = 0; byte * 8 < covered; ++byte) {
        // The bitmap marks used clusters with 1, so it is inverted.
        quint64 freeBits = quint64(uchar(~bytes[byte]));
        const qint64 left = covered - byte * 8;
        // Inversion turns padding bits into free ones; with 13 clusters, byte 1 keeps only its low
        // 5 bits.
        if (left < 8)
            freeBits &= (quint64(1) << left) - 1;
        index.m_free[size_t(byte / 8)] |= freeBits << ((byte % 8) * 8);
    }
    index.countWords();
    return index;
}

void FreeClusterIndex::countWords()
{
    m_prefix.resize(m_free.size() + 1);
    quint32 total = 0;
    for (size_t w = 0; w < m_free.size(); ++w) {
        m_prefix[w] = total;
        total += quint32(std::popcount(m_free[w]));
    }
    m_prefix.back() = total;
}

qint64 FreeClusterIndex::freeBefore(qint64 index) const
{
    const size_t word = size_t(index / 64);
    // Past the stored words the total stops growing, so a run reaching clusters without an entry
    // comes up short and is refused.
    if (word >= m_free.size())
        return m_prefix.empty() ? 0 : m_prefix.back();
    const int bit = int(index % 64);
    const quint64 below = bit == 0 ? 0 : (m_free[word] & ((quint64(1) << bit) - 1));
    return m_prefix[word] + std::popcount(below);
}

bool FreeClusterIndex::isFreeRun(qint64 start, qint64 count) const
{
    if (count < 1 || start < 2)
        return false;
    const qint64 first = start - 2;
    // Comparing by subtraction avoids overflow in first + count.
    if (first > m_clusterCount || count > m_clusterCount - first)
        return false;
    // For start 10 and count 4, the free bits below 12 minus those below 8 must be 4.
    return freeBefore(first + count) - freeBefore(first) == count;
}

} // namespace sorvane
