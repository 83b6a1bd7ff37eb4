// Deleted-entry scans of dense 2 GiB FAT32 and exFAT images (20,000 photos that
// hold real JPEG bytes, 5,000 of them deleted) against `fls -rd` of The Sleuth
// Kit on the same images, and the readable-file scan of 100,000 files against
// `find -type f` over the same tree (and against a `find` that stats every file
// it keeps). Every comparison runs one untimed warm-up of each side, then
// alternated rounds; prints medians, minimums, their ratios and peak memory.
// The images are compared twice: with their pages dropped before every run of
// either side (cold) and with everything cached (warm).
//
// Usage: recovery_scan_bench [work-folder]   (default: a new folder in $TMPDIR)
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"
#include "support/SideBySide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <unistd.h>

using namespace sorvane;

namespace {
constexpr qint64 imageBytes = qint64(2) << 30;
constexpr int directories = 20;
constexpr int filesPerDirectory = 1'000;
constexpr qint64 fileBytes = 64 * 1024;
constexpr qint64 clusterBytes = 4096;

bool isDeleted(int index) { return index % 4 == 0; }

// A pool of distinct photos that fill most of a file's clusters.
std::vector<QByteArray> photoPool()
{
    int pixels = 64;
    while (test::FATImageTools::jpeg(pixels + 16).size() < fileBytes - 8 * 1024)
        pixels += 16;
    std::vector<QByteArray> pool;
    for (int seed = 0; seed < 16; ++seed)
        pool.push_back(test::FATImageTools::jpeg(pixels, seed).left(fileBytes));
    return pool;
}

const QByteArray& photo(int index)
{
    static const std::vector<QByteArray> pool = photoPool();
    return pool[size_t(index) % pool.size()];
}

// Writes zeros into every hole of a file, so reading it reads the disk everywhere.
bool fillHoles(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const QByteArray zeros(4 << 20, '\0');
    bool ok = true;
    off_t at = 0;
    while (ok && at < end) {
        const off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= end)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0)
            data = end;
        for (off_t p = hole; ok && p < data;) {
            const size_t chunk = size_t(std::min<off_t>(zeros.size(), data - p));
            ok = ::pwrite(fd, zeros.constData(), chunk, p) == ssize_t(chunk);
            p += off_t(chunk);
        }
        at = data;
    }
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok;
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
            records += entry(QStringLiteral("F%1JPG").arg(index, 7, 10, QLatin1Char('0')).toLatin1(), 0x20, first,
                             quint32(photo(index).size()), isDeleted(index));
            ok = ok && writeAt(clusterOffset(first), photo(index));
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
            builder.addFile(QStringLiteral("IMG_%1.JPG").arg(index, 5, 10, QLatin1Char('0')), photo(index), folder.firstCluster, options);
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

void fls(const QString& image)
{
    bench::runTool({QStringLiteral("fls"), QStringLiteral("-r"), QStringLiteral("-d"), image});
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Decoder complaints about damaged candidates are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
    if (!bench::toolExists("fls") || !bench::toolExists("find")) {
        std::fprintf(stderr, "needs fls (sleuthkit: scripts/install-deps.sh scripts/bench-packages.txt) and find\n");
        return 1;
    }
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/sorvane-bench-XXXXXX"));
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(work);
    const QString fatImage = work + QStringLiteral("/bench-fat32.img");
    const QString exfatImage = work + QStringLiteral("/bench-exfat.img");
    const QString tree = work + QStringLiteral("/tree");
    std::printf("Preparing fixtures in %s ...\n", qPrintable(work));
    if (!writeFAT32(fatImage) || !fillHoles(fatImage) || !writeExFAT(exfatImage) || !fillHoles(exfatImage)
        || !writeTree(tree, 100'000)) {
        std::fprintf(stderr, "could not write the fixtures\n");
        return 1;
    }
    // Nothing of the fixtures is left to write back while either side runs.
    ::sync();
    bench::printHeader();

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
        int found = 0;
        const auto ours = [&] { found = int(image.scan(image.path).candidates.size()); };
        const auto reference = [&] { fls(image.path); };
        const auto cold = bench::compare(ours, reference, [&] { bench::dropPages(image.path); });
        bench::printComparison(qPrintable(QStringLiteral("%1, cold").arg(QLatin1String(image.name))), "fls -rd", cold, 1.0);
        const auto warm = bench::compare(ours, reference);
        bench::printComparison(qPrintable(QStringLiteral("%1, warm").arg(QLatin1String(image.name))), "fls -rd", warm, 1.0);
        bench::resetPeakMemory();
        ours();
        std::printf("    %d candidates found; peak resident memory of a scan %.1f MiB (target < 64)\n", found,
                    bench::peakMemoryMiB());
    }

    ExternalRecoveryVolume volume;
    volume.name = QStringLiteral("tree");
    volume.mountURL = tree;
    int candidates = 0;
    const auto readable = [&] { candidates = int(ExternalRecoveryEngine::scan(volume).candidates.size()); };
    const auto find = bench::compare(readable, [&] { bench::runTool({QStringLiteral("find"), tree, QStringLiteral("-type"), QStringLiteral("f")}); });
    bench::printComparison("readable scan (100k files)", "find -type f", find, 1.3);
    const auto findStat = bench::compare(readable, [&] {
        bench::runTool({QStringLiteral("find"), tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-size"),
                        QStringLiteral("+0c")});
    });
    bench::printComparison("readable scan (100k files)", "find -type f -size +0c", findStat, 1.3);
    bench::resetPeakMemory();
    readable();
    std::printf("    %d candidates found; peak resident memory %.1f MiB\n", candidates, bench::peakMemoryMiB());
    return 0;
}
