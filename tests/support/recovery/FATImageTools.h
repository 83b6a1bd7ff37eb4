#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane::test::FATImageTools {

// mkfs.fat and mtools are on PATH.
bool available();
// A FAT image of `sizeKiB` made by mkfs.fat ("-F" bits, one sector per cluster
// unless told otherwise). Returns an empty string on success, else the tool's output.
QString create(const QString& image, int sizeKiB, int fatBits = 32, int sectorsPerCluster = 1);
// mtools without mounting: "::/DCIM" style paths inside the image.
QString makeDirectory(const QString& image, const QString& path);
QString copyIn(const QString& image, const QString& localFile, const QString& path);
QString remove(const QString& image, const QString& path);
// Writes `bytes` to a temporary file and copies it in.
QString put(const QString& image, const QString& path, const QByteArray& bytes, const QString& scratchFolder);

// A FAT32 boot sector: 512-byte sectors, one FAT, root directory at cluster 2.
QByteArray fat32BootSector(int sectorsPerCluster, int reservedSectors, quint32 sectorsPerFAT, quint32 totalSectors);

// A 32-byte short-name directory entry; `name11` is the padded 8.3 name.
QByteArray directoryEntry(const QByteArray& name11, quint8 attributes, quint32 cluster, quint32 size, bool deleted);

// A FAT32 image file read and patched in place, as a damaged or crafted card
// would be; `isOpen` is false when it cannot be opened or has no FAT32 geometry.
class FAT32Image {
public:
    explicit FAT32Image(const QString& path);
    bool isOpen() const { return m_bytesPerCluster > 0; }
    quint32 rootCluster() const { return m_rootCluster; }
    qint64 bytesPerCluster() const { return m_bytesPerCluster; }
    QByteArray cluster(quint32 cluster);
    bool writeCluster(quint32 cluster, const QByteArray& bytes);
    // The entry of the first FAT.
    quint32 fat(quint32 cluster);
    // Writes the entry into every FAT.
    bool setFat(quint32 cluster, quint32 value);
    // The first cluster the live entry `name11` (padded 8.3) of a directory cluster names.
    std::optional<quint32> entryCluster(quint32 directoryCluster, const QByteArray& name11);

private:
    QFile m_file;
    qint64 m_fatOffset = 0;
    qint64 m_fatBytes = 0;
    int m_fatCount = 0;
    qint64 m_dataOffset = 0;
    qint64 m_bytesPerCluster = 0;
    quint32 m_rootCluster = 0;
};

// A small valid JPEG image (decodable), `pixels` wide and high.
QByteArray jpeg(int pixels = 16, int seed = 0);
// A PNG of one colour; with a seed, of varied pixels that compress poorly.
QByteArray png(int pixels = 16, int seed = -1);

} // namespace sorvane::test::FATImageTools
