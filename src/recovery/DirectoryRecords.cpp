/*
 * Collects a directory's bytes in one growing buffer, as far as hold() is asked to reach. Each
 * pass plans pieces along the cluster chain, announces them to the reader as joined runs, then
 * reads them in order. The place within the current cluster is kept between calls, so a later call
 * continues where the last stopped.
 */
#include "recovery/DirectoryRecords.h"

#include <algorithm>

namespace sorvane::FATDeletedRecoveryEngine::detail {

DirectoryRecords::DirectoryRecords(RawReader& reader, qint64 bytesPerCluster, std::function<qint64(quint32)> offsetForCluster,
                                   NextCluster nextCluster, const RecoveryCancellationToken* token, qint64* clustersLeft)
    : m_reader(reader)
    , m_bytesPerCluster(bytesPerCluster)
    , m_firstStep(std::min(bytesPerCluster, firstStepBytes))
    , m_offsetForCluster(std::move(offsetForCluster))
    , m_nextCluster(std::move(nextCluster))
    , m_token(token)
    , m_clustersLeft(clustersLeft)
{
}

bool DirectoryRecords::hold(qint64 end, qint64 examinable)
{
    while (qint64(m_bytes.size()) < end && !m_ended && !m_budgetSpent) {
        const qint64 held = m_bytes.size();
        // Whole first steps, so that clusters no larger than one are read whole.
        const qint64 allowed = (std::max<qint64>(examinable, 1) + m_firstStep - 1) / m_firstStep * m_firstStep;
        // Having 131,072 bytes with a first step of 32,768 would double by 131,072, but 40,000
        // examinable bytes round up to 65,536 and cap it. A farther `end` overrides the cap.
        qint64 wanted = std::max(std::min(std::max(m_firstStep, held), allowed), end - held);
        // The pieces of this step, one per cluster it touches.
        QList<std::pair<qint64, qint64>> pieces;
        while (wanted > 0) {
            if (!m_cluster || m_readInCluster == m_bytesPerCluster) {
                m_cluster = m_nextCluster();
                m_readInCluster = 0;
                if (!m_cluster) {
                    m_ended = true;
                    break;
                }
                // A budget of 2 lets two clusters begin; asking for a third ends the reading.
                // Pieces already planned are still read below.
                if (m_clustersLeft && (*m_clustersLeft)-- <= 0) {
                    m_budgetSpent = true;
                    break;
                }
            }
            const qint64 length = std::min(wanted, m_bytesPerCluster - m_readInCluster);
            pieces.append({m_offsetForCluster(*m_cluster) + m_readInCluster, length});
            m_readInCluster += length;
            wanted -= length;
        }
        // Pieces that touch on the source are announced as one run: adjacent clusters 5 and 6
        // join, a following 9 starts another.
        for (qsizetype first = 0, next = 1; first < pieces.size(); first = next++) {
            qint64 runEnd = pieces[first].first + pieces[first].second;
            while (next < pieces.size() && pieces[next].first == runEnd)
                runEnd += pieces[next++].second;
            m_reader.willRead(pieces[first].first, runEnd - pieces[first].first);
        }
        for (const auto& [offset, length] : pieces) {
            if (m_token && m_token->isCancelled())
                throw RecoveryError::cancelled();
            m_bytes.append(m_reader.read(offset, length));
        }
    }
    return qint64(m_bytes.size()) >= end;
}

} // namespace sorvane::FATDeletedRecoveryEngine::detail
