#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// A small valid JPEG image (decodable), `pixels` wide and high.
QByteArray jpeg(int pixels = 16, int seed = 0);
// A PNG of one colour; with a seed, of varied pixels that compress poorly.
QByteArray png(int pixels = 16, int seed = -1);

} // namespace sorvane::test::FATImageTools
