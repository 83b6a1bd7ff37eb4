// Deleted-entry scans of 2 GiB FAT32 and exFAT images (20,000 files, 5,000 of
// them deleted) against one sequential read of each image, and the readable-file
// scan of 100,000 files against `find` over the same tree. Prints times, ratios
// and the peak resident memory of each scan.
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
    std::printf("Targets: deleted scans below 1.0 of a sequential read and under 128 MiB; readable scan within 2.0 of find.\n");
    return 0;
}
