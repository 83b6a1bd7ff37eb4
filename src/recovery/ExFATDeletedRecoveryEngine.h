#pragma once

#include "recovery/FATDeletedRecoveryEngine.h"

namespace sorvane::ExFATDeletedRecoveryEngine {

using FATDeletedRecoveryEngine::Candidate;
using FATDeletedRecoveryEngine::Progress;
using FATDeletedRecoveryEngine::RawReader;
using FATDeletedRecoveryEngine::RecoveryError;
using FATDeletedRecoveryEngine::ScanResult;

FATDeletedRecoveryEngine::ScanResult scan(const ExternalRecoveryVolume& volume,
                                          const RecoveryCancellationToken* cancellationToken = nullptr,
                                          const Progress& progress = {});
FATDeletedRecoveryEngine::ScanResult scanImage(const QString& imagePath,
                                               const QString& sourceName = QStringLiteral("exFAT image"),
                                               const RecoveryCancellationToken* cancellationToken = nullptr,
                                               const Progress& progress = {});
QStringList exportCandidates(const QList<Candidate>& candidates, const ExternalRecoveryVolume& volume,
                             const QString& destination, const RecoveryCancellationToken* cancellationToken = nullptr,
                             const Progress& progress = {});
QStringList exportImage(const QList<Candidate>& candidates, const QString& imagePath, const QString& sourceName,
                        const QString& destination, const RecoveryCancellationToken* cancellationToken = nullptr,
                        const Progress& progress = {});

namespace detail {

struct Layout {
    qint64 bytesPerSector = 0;
    qint64 sectorsPerCluster = 0;
    qint64 fatOffsetSectors = 0;
    qint64 fatLengthSectors = 0;
    qint64 clusterHeapOffsetSectors = 0;
    qint64 clusterCount = 0;
    quint32 rootDirectoryCluster = 0;
    qint64 numberOfFATs = 0;

    qint64 bytesPerCluster() const { return bytesPerSector * sectorsPerCluster; }
    qint64 fatOffset() const { return fatOffsetSectors * bytesPerSector; }
    qint64 fatByteCount() const { return fatLengthSectors * bytesPerSector; }
    qint64 offset(quint32 cluster) const
    {
        return (clusterHeapOffsetSectors + (qint64(cluster) - 2) * sectorsPerCluster) * bytesPerSector;
    }
    bool isValid(qint64 cluster) const { return cluster >= 2 && cluster < clusterCount + 2; }
};

struct FileSet {
    qint64 secondaryCount = 0;
    quint16 attributes = 0;
    bool noFATChain = false;
    QString name;
    quint32 firstCluster = 0;
    qint64 dataLength = 0;

    bool isDirectory() const { return attributes & 0x10; }
};

Layout readLayout(RawReader& reader);
quint32 fatEntry(quint32 cluster, const QByteArray& fat);
// At most `maximumClusters` clusters are listed, so a damaged length or chain
// cannot make one allocation larger than its reader is willing to hold.
QList<quint32> clustersForAllocation(quint32 start, std::optional<qint64> length, bool noFATChain,
                                     const QByteArray& fat, const Layout& layout, qint64 maximumClusters);
QByteArray readAllocationBitmap(const Layout& layout, const QByteArray& fat, RawReader& reader,
                                const RecoveryCancellationToken* token);
std::optional<FileSet> parseFileSet(const QByteArray& data, qsizetype offset);
// What a parsed set counts against the scan's entry limit: one, and one more
// for each secondary record beyond the most a legal set holds, so that sets
// crafted with hundreds of secondaries cannot make the walk read more than
// sets of the legal size can.
int entriesCounted(const FileSet& set);
FATDeletedRecoveryEngine::ScanResult scan(RawReader& reader, const QString& sourceName,
                                          const RecoveryCancellationToken* token, const Progress& progress);

} // namespace detail
} // namespace sorvane::ExFATDeletedRecoveryEngine
