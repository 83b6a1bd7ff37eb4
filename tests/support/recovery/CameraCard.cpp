/*
 * Sizes and fills an exFAT card in two passes over the same names. The first pass adds up entry
 * sets and photo data to choose the folder and card sizes; the second hands the files to
 * ExFATImageBuilder, whose folders cannot grow. nameOf must therefore return the same name for an
 * index both times.
 */
#include "support/recovery/CameraCard.h"

#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

namespace sorvane::test {

QList<CameraCard::Photo> CameraCard::writeTo(const QString& path) const
{
    constexpr int clusterShift = 6; // 32 KiB clusters, as cards of this size are formatted
    const qint64 bytesPerCluster = qint64(512) << clusterShift;
    // A set is a file record, a stream record and one name record per 15 characters: 12 characters
    // take 96 bytes, 26 take 128.
    const auto setBytes = [](const QString& name) { return 32 * (2 + (name.size() + 14) / 15); };
    qint64 folderBytes = 0;
    for (int i = 0; i < files; ++i)
        folderBytes += setBytes(nameOf(i));
    QList<Photo> photos;
    qint64 photoBytes = 0;
    qint64 photoDataBytes = 0;
    for (int i = 0; i < deletedPhotos; ++i) {
        // Some photos span several clusters.
        photos.append({QStringLiteral("IMG_%1.JPG").arg(9'000 + i), FATImageTools::jpeg(40 + 40 * (i % 6), i)});
        photoBytes += setBytes(photos.last().name);
        // The extra cluster covers rounding each photo up to whole clusters.
        photoDataBytes += photos.last().bytes.size() + bytesPerCluster;
    }
    const auto clustersFor = [bytesPerCluster](qint64 bytes) { return quint32(bytes / bytesPerCluster + 1); };
    const quint32 firstFolderClusters = clustersFor(folderBytes + (photosInFolderOfTheirOwn ? 0 : photoBytes));
    // The 64 spare clusters leave room for the bitmap, up-case table and root.
    ExFATImageBuilder builder(firstFolderClusters + clustersFor(photoDataBytes + photoBytes) + 64, clusterShift);
    const quint32 folder = builder.addDirectory(QStringLiteral("100CAMERA"), builder.rootCluster(), firstFolderClusters).firstCluster;
    ExFATImageBuilder::FileOptions empty;
    // An explicit first cluster of 0 keeps addFile from allocating anything.
    empty.firstCluster = 0;
    empty.dataLength = 0;
    empty.noFatChain = false;
    for (int i = 0; i < files; ++i)
        builder.addFile(nameOf(i), QByteArray(), folder, empty);
    const quint32 photoFolder = photosInFolderOfTheirOwn
        ? builder.addDirectory(QStringLiteral("101CAMERA"), builder.rootCluster(), clustersFor(photoBytes)).firstCluster
        : folder;
    // Deleted photos get their own runs and their bytes are written, but the bitmap shows the
    // clusters as free.
    ExFATImageBuilder::FileOptions deleted;
    deleted.deleted = true;
    for (const Photo& photo : photos)
        builder.addFile(photo.name, photo.bytes, photoFolder, deleted);
    if (!builder.writeTo(path))
        return {};
    return photos;
}

QString CameraCard::shortName(int index)
{
    return QStringLiteral("DSC%1.JPG").arg(index, 5, 10, QLatin1Char('0'));
}

QString CameraCard::phoneName(int index)
{
    return QStringLiteral("IMG_20240101_%1.jpg").arg(123'456'789 + index);
}

} // namespace sorvane::test
