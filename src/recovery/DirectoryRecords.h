#pragma once

#include "recovery/FATDeletedRecoveryEngine.h"

#include <functional>
#include <optional>

namespace sorvane::FATDeletedRecoveryEngine::detail {

// One directory's records, read along its clusters in steps only as far as
// the walk looks. A directory whose allocation is large (or claims to be) but
// whose records end early costs one small read, whatever the size of its
// clusters; a long one is read in steps that double, so it costs few reads.
// What is read past the records the walk looks at is at most one step.
class DirectoryRecords {
public:
    using NextCluster = std::function<std::optional<quint32>()>;
    // The first read of a directory: a whole cluster when clusters are this
    // small (as on most cards), a part of one when they are larger.
    static constexpr qint64 firstStepBytes = 32 * 1024;

    // `clustersLeft`, when given, is the walk's budget of directory clusters:
    // each cluster this directory begins to read takes one.
    DirectoryRecords(RawReader& reader, qint64 bytesPerCluster, std::function<qint64(quint32)> offsetForCluster,
                     NextCluster nextCluster, const RecoveryCancellationToken* token, qint64* clustersLeft = nullptr);

    // Reads on until the records hold `end` bytes, the directory's clusters
    // end or the budget is spent; whether they hold them. A step reads no more
    // than `examinable` bytes past those held (the bytes the walk may still
    // look at), unless `end` needs more.
    bool hold(qint64 end, qint64 examinable);
    const QByteArray& bytes() const { return m_bytes; }
    // The cluster budget ran out before the directory ended.
    bool budgetSpent() const { return m_budgetSpent; }

private:
    RawReader& m_reader;
    qint64 m_bytesPerCluster;
    qint64 m_firstStep;
    std::function<qint64(quint32)> m_offsetForCluster;
    NextCluster m_nextCluster;
    const RecoveryCancellationToken* m_token;
    qint64* m_clustersLeft;
    QByteArray m_bytes;
    std::optional<quint32> m_cluster; // the cluster being read
    qint64 m_readInCluster = 0;
    bool m_ended = false;
    bool m_budgetSpent = false;
};

} // namespace sorvane::FATDeletedRecoveryEngine::detail
