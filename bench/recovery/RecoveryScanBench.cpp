// Deleted-entry scans of 2 GiB FAT32 and exFAT images (20,000 files, 5,000 of
// them deleted) against one sequential read of each image, and the readable-file
// scan of 100,000 files against `find` over the same tree. Prints times, ratios
// and the peak resident memory of each scan.
// Hostile media, each against a well-formed volume of the same size: a 40 MB
// FAT32 image with 180,000 deleted entries in one directory, one with 1,024
// directories whose chains merge into one long chain, and an exFAT volume whose
// 2,000 deleted entries each claim 32 GiB of free clusters.
//
// Usage: recovery_scan_bench [work-folder]   (default: a new folder in $TMPDIR)
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

using namespace sorvane;

namespace {
constexpr qint64 imageBytes = qint64(2) << 30;
constexpr int directories = 20;
constexpr int filesPerDirectory = 1'000;
constexpr qint64 fileBytes = 64 * 1024;
constexpr qint64 clusterBytes = 4096;

const QByteArray jpegStart("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);

bool isDeleted(int index) { return index % 4 == 0; }

// Drops the image's pages from the cache so every measurement starts cold.
void evict(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

double peakMemoryMiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

qint64 sequentialRead(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    qint64 total = 0;
    ssize_t got = 0;
    while ((got = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0)
        total += got;
    ::close(fd);
    return total;
}

// A FAT32 volume: 512-byte sectors, 4 KiB clusters, root holding the folders.
bool writeFAT32(const QString& path)
{
    const qint64 sectorsPerCluster = clusterBytes / 512;
    const qint64 reserved = 32;
    const qint64 clusters = imageBytes / clusterBytes - 1024;
    const qint64 sectorsPerFAT = ((clusters + 2) * 4 + 511) / 512;
    const qint64 firstDataSector = reserved + sectorsPerFAT;
    const qint64 totalSectors = firstDataSector + clusters * sectorsPerCluster;
    const QByteArray boot = test::FATImageTools::fat32BootSector(int(sectorsPerCluster), int(reserved), quint32(sectorsPerFAT),
                                                                 quint32(totalSectors));
    QByteArray fat(qsizetype(sectorsPerFAT * 512), '\0');
    const auto setFat = [&fat](quint32 cluster, quint32 value) { qToLittleEndian(value, fat.data() + qsizetype(cluster) * 4); };
    setFat(0, 0x0FFFFFF8);
    setFat(1, 0x0FFFFFFF);
    quint32 next = 2;
    const auto allocate = [&](quint32 count, bool chain) {
        const quint32 start = next;
        next += count;
        for (quint32 i = 0; chain && i < count; ++i)
            setFat(start + i, i + 1 == count ? 0x0FFFFFFF : start + i + 1);
        return start;
    };
    const auto entry = test::FATImageTools::directoryEntry;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(totalSectors * 512))
        return false;
    const auto writeAt = [&file](qint64 offset, const QByteArray& bytes) { return file.seek(offset) && file.write(bytes) == bytes.size(); };
    const auto clusterOffset = [&](quint32 c) { return (firstDataSector + (qint64(c) - 2) * sectorsPerCluster) * 512; };
    const quint32 root = allocate(1, true);
    QByteArray rootBytes;
    const quint32 directoryClusters = quint32((filesPerDirectory * 32 + clusterBytes - 1) / clusterBytes) + 1;
    const quint32 fileClusters = quint32(fileBytes / clusterBytes);
    bool ok = true;
    for (int d = 0; d < directories; ++d) {
        const quint32 start = allocate(directoryClusters, true);
        rootBytes += entry(QStringLiteral("DIR%1").arg(d, 5, 10, QLatin1Char('0')).leftJustified(11).toLatin1(), 0x10, start, 0, false);
        QByteArray records;
        for (int f = 0; f < filesPerDirectory; ++f) {
            const int index = d * filesPerDirectory + f;
            const quint32 first = allocate(fileClusters, !isDeleted(index));
            records += entry(QStringLiteral("F%1JPG").arg(index, 7, 10, QLatin1Char('0')).toLatin1(), 0x20, first, quint32(fileBytes), isDeleted(index));
            ok = ok && writeAt(clusterOffset(first), jpegStart);
        }
        ok = ok && writeAt(clusterOffset(start), records);
    }
    ok = ok && writeAt(clusterOffset(root), rootBytes);
    ok = ok && writeAt(0, boot) && writeAt(reserved * 512, fat);
    return ok && file.flush();
}

bool writeExFAT(const QString& path)
{
    test::ExFATImageBuilder builder(quint32(imageBytes / clusterBytes) - 1024, 3, 1);
    const quint32 directoryClusters = quint32((filesPerDirectory * 96 + clusterBytes - 1) / clusterBytes) + 1;
    for (int d = 0; d < directories; ++d) {
        const auto folder = builder.addDirectory(QStringLiteral("Folder %1").arg(d), builder.rootCluster(), directoryClusters);
        for (int f = 0; f < filesPerDirectory; ++f) {
            const int index = d * filesPerDirectory + f;
            test::ExFATImageBuilder::FileOptions options;
            options.deleted = isDeleted(index);
            options.dataLength = fileBytes;
            builder.addFile(QStringLiteral("IMG_%1.JPG").arg(index, 5, 10, QLatin1Char('0')), jpegStart, folder.firstCluster, options);
        }
    }
    return builder.writeTo(path);
}

// A 40 MB FAT32 volume of 512-byte clusters. "long": one directory of 180,000
// deleted photo entries; "shared": 1,024 directories sharing one chain of
// 180,000 entries; "plain": one directory of 1,000 entries.
bool writeHostileFAT32(const QString& path, const QString& shape)
{
    const qint64 reserved = 32;
    const qint64 clusters = 80'000;
    const qint64 sectorsPerFAT = ((clusters + 2) * 4 + 511) / 512;
    const qint64 firstDataSector = reserved + sectorsPerFAT;
    const qint64 totalSectors = firstDataSector + clusters;
    QByteArray fat(qsizetype(sectorsPerFAT * 512), '\0');
    const auto setFat = [&fat](quint32 cluster, quint32 value) { qToLittleEndian(value, fat.data() + qsizetype(cluster) * 4); };
    setFat(0, 0x0FFFFFF8);
    setFat(1, 0x0FFFFFFF);
    const auto chain = [&](quint32 first, quint32 count) {
        for (quint32 i = 0; i < count; ++i)
            setFat(first + i, i + 1 == count ? 0x0FFFFFFF : first + i + 1);
    };
    const auto entry = test::FATImageTools::directoryEntry;
    const auto clusterOffset = [&](quint32 c) { return (firstDataSector + (qint64(c) - 2)) * 512; };
    const int entries = shape == QLatin1String("plain") ? 1'000 : 180'000;
    const quint32 photo = 70'000;
    QByteArray records;
    for (int i = 0; i < entries; ++i)
        records += entry(QStringLiteral("F%1JPG").arg(i, 7, 10, QLatin1Char('0')).toLatin1(), 0x20, photo, 60'000, true);
    const quint32 recordClusters = quint32((records.size() + 511) / 512) + 1;
    QByteArray root;
    quint32 longChain = 3;
    if (shape == QLatin1String("shared")) {
        const quint32 firstOwn = 2 + 64;
        for (int d = 0; d < 1'024; ++d) {
            root += entry(QStringLiteral("D%1").arg(d, 10, 10, QLatin1Char('0')).toLatin1(), 0x10, firstOwn + quint32(d), 0, false);
            setFat(firstOwn + quint32(d), firstOwn + 1'024);
        }
        chain(2, 64);
        longChain = firstOwn + 1'024;
    } else {
        root = entry(QByteArrayLiteral("PHOTOS     "), 0x10, longChain, 0, false);
        chain(2, 1);
    }
    chain(longChain, recordClusters);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(totalSectors * 512))
        return false;
    const auto writeAt = [&file](qint64 offset, const QByteArray& bytes) { return file.seek(offset) && file.write(bytes) == bytes.size(); };
    return writeAt(0, test::FATImageTools::fat32BootSector(1, int(reserved), quint32(sectorsPerFAT), quint32(totalSectors))) &&
           writeAt(reserved * 512, fat) && writeAt(clusterOffset(2), root) && writeAt(clusterOffset(longChain), records) &&
           writeAt(clusterOffset(photo), jpegStart) && file.flush();
}

// An exFAT volume of 8.4 million 4 KiB clusters (a sparse file) with 2,000
// deleted entries, each claiming `claimedBytes` from its first cluster.
bool writeClaimingExFAT(const QString& path, qint64 claimedBytes)
{
    test::ExFATImageBuilder builder(quint32(8 * 1024 * 1024 + 65'536), 3, 64);
    for (int i = 0; i < 2'000; ++i) {
        test::ExFATImageBuilder::FileOptions options;
        options.deleted = true;
        options.dataLength = claimedBytes;
        options.firstCluster = 4'096;
        builder.addFile(QStringLiteral("claim-%1.bin").arg(i), {}, builder.rootCluster(), options);
    }
    return builder.writeTo(path);
}

bool writeTree(const QString& root, int files)
{
    // One file in five is a photo: 20,000 candidates, below the scan's limit, so the whole tree is walked.
    static const char* extensions[] = {"jpg", "dat", "bin", "log", "cfg"};
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1/e%2").arg(i / 10'000).arg((i / 1'000) % 10);
        if (i % 1'000 == 0 && !QDir().mkpath(folder))
            return false;
        QFile file(folder + QStringLiteral("/file-%1.%2").arg(i).arg(QLatin1String(extensions[i % 5])));
        if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
            return false;
    }
    return true;
}

void report(const char* what, double measured, double baseline, const char* baselineName, double peakMiB)
{
    std::printf("%-26s %8.3f s   %-16s %8.3f s   ratio %6.2f   peak RSS %7.1f MiB\n", what, measured, baselineName, baseline,
                measured / baseline, peakMiB);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The fixture photos are only headers; the decoder's complaints are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/sorvane-bench-XXXXXX"));
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(work);
    const QString fatImage = work + QStringLiteral("/bench-fat32.img");
    const QString exfatImage = work + QStringLiteral("/bench-exfat.img");
    const QString tree = work + QStringLiteral("/tree");
    std::printf("Preparing fixtures in %s ...\n", qPrintable(work));
    if (!writeFAT32(fatImage) || !writeExFAT(exfatImage) || !writeTree(tree, 100'000)) {
        std::fprintf(stderr, "could not write the fixtures\n");
        return 1;
    }
    std::printf("%-26s %10s   %-16s %10s\n", "measured", "time", "baseline", "time");

    struct Image {
        const char* name;
        QString path;
        std::function<FATDeletedRecoveryEngine::ScanResult(const QString&)> scan;
    };
    const std::vector<Image> images = {
        {"FAT32 deleted scan", fatImage, [](const QString& p) { return FATDeletedRecoveryEngine::scanImage(p); }},
        {"exFAT deleted scan", exfatImage, [](const QString& p) { return ExFATDeletedRecoveryEngine::scanImage(p); }},
    };
    for (const Image& image : images) {
        evict(image.path);
        resetPeakMemory();
        int found = 0;
        const double scan = seconds([&] { found = int(image.scan(image.path).candidates.size()); });
        const double peak = peakMemoryMiB();
        evict(image.path);
        const double read = seconds([&] { sequentialRead(image.path); });
        report(image.name, scan, read, "sequential read", peak);
        std::printf("    %d candidates found\n", found);
    }

    ExternalRecoveryVolume volume;
    volume.name = QStringLiteral("tree");
    volume.mountURL = tree;
    resetPeakMemory();
    int candidates = 0;
    const double readable = seconds([&] { candidates = int(ExternalRecoveryEngine::scan(volume).candidates.size()); });
    const double peak = peakMemoryMiB();
    const double find = seconds([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("find"), {tree});
        process.waitForFinished(-1);
    });
    report("readable scan (100k)", readable, find, "find", peak);
    std::printf("    %d candidates found\n", candidates);

    // Hostile media against well-formed volumes of the same size, side by side.
    const QString plain = work + QStringLiteral("/plain-fat32.img");
    if (!writeHostileFAT32(plain, QStringLiteral("plain")))
        return 1;
    const double plainScan = seconds([&] { FATDeletedRecoveryEngine::scanImage(plain); });
    for (const char* shape : {"long", "shared"}) {
        const QString path = work + QStringLiteral("/hostile-%1.img").arg(QLatin1String(shape));
        if (!writeHostileFAT32(path, QLatin1String(shape)))
            return 1;
        resetPeakMemory();
        const double hostile = seconds([&] { FATDeletedRecoveryEngine::scanImage(path); });
        report(shape == std::string("long") ? "FAT32 180k entries, 1 dir" : "FAT32 1,024 dirs, 1 chain", hostile, plainScan,
               "plain 40 MB scan", peakMemoryMiB());
        QFile::remove(path);
    }
    const QString claiming = work + QStringLiteral("/claiming-exfat.img");
    const QString modest = work + QStringLiteral("/modest-exfat.img");
    if (!writeClaimingExFAT(claiming, qint64(32) << 30) || !writeClaimingExFAT(modest, 4096))
        return 1;
    const double modestScan = seconds([&] { ExFATDeletedRecoveryEngine::scanImage(modest); });
    resetPeakMemory();
    const double claimingScan = seconds([&] { ExFATDeletedRecoveryEngine::scanImage(claiming); });
    report("exFAT 2,000 x 32 GiB claims", claimingScan, modestScan, "2,000 x 4 KiB", peakMemoryMiB());
    QFile::remove(claiming);
    QFile::remove(modest);

    std::printf("Targets: deleted scans below 1.0 of a sequential read and under 128 MiB; readable scan within 2.0 of find;\n"
                "hostile media within a few times of their well-formed counterparts.\n");
    return 0;
}
