/*
 * Builds a card whose root lists many small folders and one very large one, in an ordinary or a
 * crafted form. Both forms go through the same builder calls; the crafted one claims longer folder
 * lengths, then patches the large folder's lengths and fills the bitmap just before writing.
 */
#include "support/recovery/ClaimedFoldersCard.h"

#include "support/recovery/ExFATImageBuilder.h"

#include <QtEndian>

namespace sorvane::test {

bool writeClaimedFoldersCard(const QString& path, quint32 clusterCount, int sectorsPerClusterShift, bool crafted)
{
    constexpr int folders = 1'000;
    // File entry sets of three records, each one entry of the scan's.
    constexpr int sets = 190'000;
    const qint64 bytesPerCluster = qint64(512) << sectorsPerClusterShift;
    const auto clustersFor = [bytesPerCluster](qint64 bytes) { return quint32((bytes + bytesPerCluster - 1) / bytesPerCluster); };
    // Room for 1,002 sets of 96 bytes and the two system records: 96,256 bytes, or 3 clusters of
    // 32 KiB.
    ExFATImageBuilder builder(clusterCount, sectorsPerClusterShift, clustersFor((folders + 2) * 96 + 64));
    // Cluster numbers start at 2, so the last one is clusterCount + 1.
    const auto restOfCard = [&](quint32 first) { return (qint64(clusterCount) + 2 - first) * bytesPerCluster; };
    for (int i = 0; i < folders; ++i) {
        ExFATImageBuilder::FileOptions folder;
        folder.directory = true;
        // No directory buffer is registered, so the cluster stays zero and reads as an empty
        // folder.
        folder.firstCluster = builder.allocate(1, true, false);
        folder.dataLength = crafted ? restOfCard(*folder.firstCluster) : bytesPerCluster;
        builder.addFile(QStringLiteral("Folder %1").arg(i), QByteArray(), builder.rootCluster(), folder);
    }
    // The extra 32 bytes leave a zero record that ends the folder.
    const auto large = builder.addDirectory(QStringLiteral("Large"), builder.rootCluster(), clustersFor(qint64(sets) * 96 + 32));
    ExFATImageBuilder::FileOptions photo;
    // Every set points at cluster 3, so the files take no clusters of their own.
    photo.firstCluster = 3;
    photo.dataLength = 1'000;
    builder.addFile(QStringLiteral("IMG_0001.JPG"), QByteArray(), large.firstCluster, photo);
    // One finished set is copied whole, so its checksum holds for each copy.
    const QByteArray set = builder.directoryBytes(large.firstCluster).left(96);
    builder.addRecords(large.firstCluster, set.repeated(sets - 1));
    if (crafted) {
        // The stream extension's two lengths.
        QByteArray& root = builder.directoryBytes(builder.rootCluster());
        for (const int at : {8, 24})
            qToLittleEndian<quint64>(quint64(restOfCard(large.firstCluster)), root.data() + large.recordOffset + 32 + at);
        for (quint32 cluster = 2; cluster < clusterCount + 2; ++cluster)
            builder.setAllocated(cluster, true);
    }
    return builder.writeTo(path);
}

const std::vector<ClaimedFoldersCardShape>& claimedFoldersCardShapes()
{
    static const std::vector<ClaimedFoldersCardShape> shapes = {
        {"4 GiB card of 32 KiB clusters", 131'072, 6},
        {"37.5 GiB card of 32 MiB clusters", 1'200, 16},
    };
    return shapes;
}

} // namespace sorvane::test
