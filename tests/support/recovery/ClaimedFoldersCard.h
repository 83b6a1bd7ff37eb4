#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace sorvane::test {

// Writes an exFAT card of `clusterCount` clusters of 512 << `sectorsPerClusterShift`
// bytes: 1,000 empty folders, then one folder of 190,000 file entry sets (more
// than a scan examines), all listed in the root. A crafted card has every bit of its
// allocation bitmap set and every folder claiming the rest of the card as its
// allocation; an ordinary one gives each folder its own clusters.
bool writeClaimedFoldersCard(const QString& path, quint32 clusterCount, int sectorsPerClusterShift, bool crafted);

// The crafted cards the tests and the benchmark measure, each against an
// ordinary card of the same size with 32 KiB clusters.
struct ClaimedFoldersCardShape {
    const char* what;
    quint32 clusterCount;
    int sectorsPerClusterShift;

    quint32 ordinaryClusterCount() const { return quint32((qint64(clusterCount) << (9 + sectorsPerClusterShift)) / 32'768); }
    static constexpr int ordinarySectorsPerClusterShift = 6;
};
const std::vector<ClaimedFoldersCardShape>& claimedFoldersCardShapes();

} // namespace sorvane::test
