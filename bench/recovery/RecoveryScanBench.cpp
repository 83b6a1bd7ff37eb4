// Deleted-entry scans of dense 2 GiB FAT32 and exFAT images (20,000 photos that
// hold real JPEG bytes, 5,000 of them deleted) against The Sleuth Kit on the
// same images: the bare listing `fls -rd`, and the equal work a user of it does
// to get the same validated list: `tsk_recover` (the listing and `icat` of every
// deleted file, in one process, into a memory-backed folder) and then each
// recovered JPEG decoded whole at 1/8 scale with libjpeg-turbo, as `djpeg
// -scale 1/8` does and as our check does, here in-process rather than as
// 5,000 `djpeg` processes. The scans' CPU time per validated photo is set
// beside the decoder's own CPU time for the same photos at the same scale: the
// decoder alone decodes the bytes of the photos the scan validated, straight
// from the image, on as many threads as the scan uses, in rounds alternated
// with warm scans. The cold scans' reads are counted (a reader wrapped around
// the image reader the scan uses) and set beside what the image brought into
// the page cache (mincore before and after). The readable-file scan of 100,000 files runs
// against `find -type f` over the same tree and against the equal-work `find`
// that stats the 20,000 photos it keeps. Ours runs in-process, each reference
// as a process whose bare start is timed and taken off; one untimed warm-up of
// each side, then alternated rounds; prints medians, CPU times, ratios, the
// spread of the rounds and peak memory.
// The images are compared with their pages dropped before every run of either
// side (cold) and with everything cached (warm).
// Hostile media, each against a well-formed volume of the same size: a 40 MB
// FAT32 image with 180,000 deleted entries in one directory, one with 1,024
// directories whose chains merge into one long chain, and an exFAT volume whose
// 2,000 deleted entries each claim 32 GiB of free clusters.
//
// Usage: recovery_scan_bench [work-folder]   (default: a new folder in $TMPDIR)
//        SORVANE_BENCH_CORES=2 recovery_scan_bench    (both sides on two CPUs)
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "support/recovery/ClaimedFoldersCard.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"
#include "support/recovery/ImagePageCache.h"
#include "support/SideBySide.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <thread>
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

// A 40 MB FAT32 volume of 512-byte clusters. "long": one directory of 180,000
// deleted photo entries; "shared": 1,024 directories sharing one chain of
// 180,000 entries; "plain": one directory of 1,000 entries; "empty": one empty directory.
// The first bytes of a JPEG file, enough for the signature test.
const QByteArray jpegStart("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);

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
    const int entries = shape == QLatin1String("plain") ? 1'000 : shape == QLatin1String("empty") ? 0 : 180'000;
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

void fls(const QString& image)
{
    bench::runTool({QStringLiteral("fls"), QStringLiteral("-r"), QStringLiteral("-d"), image});
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Decodes a JPEG whole at 1/8 scale with libjpeg-turbo's defaults, as djpeg
// -scale 1/8 does; false when it cannot.
bool decodeEighth(const QByteArray& data)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1); };
    errors.manager.output_message = [](j_common_ptr) {};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(size_t(info.output_width) * size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
        unsigned char* rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// What a user of The Sleuth Kit does for the same validated list: every deleted
// file of the image written out by tsk_recover, then each JPEG among them
// decoded. Returns how many decoded.
int recoverAndDecode(const QString& image, const QString& folder)
{
    bench::runTool({QStringLiteral("tsk_recover"), image, folder});
    int decoded = 0;
    QDirIterator files(folder, {QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && decodeEighth(file.readAll()))
            ++decoded;
    }
    return decoded;
}

// Counts the bytes a scan asks its reader for.
class CountingReader : public FATDeletedRecoveryEngine::RawReader {
public:
    explicit CountingReader(RawReader& inner) : m_inner(inner) {}
    QByteArray read(qint64 offset, qint64 length) override
    {
        m_bytes += length;
        return m_inner.read(offset, length);
    }
    bool readsFromAnyThread() const override { return m_inner.readsFromAnyThread(); }
    qint64 bytes() const { return m_bytes; }

private:
    RawReader& m_inner;
    std::atomic<qint64> m_bytes {0};
};

// A whole file mapped read-only, for as long as this lives.
class MappedFile {
public:
    explicit MappedFile(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        m_size = size_t(::lseek(fd, 0, SEEK_END));
        void* map = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        m_data = map == MAP_FAILED ? nullptr : static_cast<const char*>(map);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
};

// The decoder alone: each photo (offset and size in the image) decoded once,
// on `threads` threads that each take the next photo, as the scan's workers
// take the next entry. Returns how many decoded.
int decodeAll(const MappedFile& image, const std::vector<std::pair<qint64, qint64>>& photos, int threads)
{
    std::atomic<size_t> next {0};
    std::atomic<int> decoded {0};
    const auto work = [&] {
        for (size_t i = next++; i < photos.size(); i = next++) {
            const auto [offset, size] = photos[i];
            if (offset >= 0 && size > 0 && size_t(offset + size) <= image.size()
                && decodeEighth(QByteArray::fromRawData(image.data() + offset, qsizetype(size))))
                ++decoded;
        }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(work);
    work();
    for (std::thread& thread : others)
        thread.join();
    return decoded;
}

double mebibytes(double bytes) { return bytes / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char** argv)
{
    bench::setUp();
    QCoreApplication app(argc, argv);
    // Decoder complaints about damaged candidates are expected.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
    for (const char* tool : {"fls", "tsk_recover", "find"}) {
        if (!bench::toolExists(tool)) {
            std::fprintf(stderr, "needs fls, tsk_recover (scripts/install-deps.sh scripts/bench-packages.txt) and find\n");
            return 1;
        }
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
    // The references' bare starts: the same tools on an empty volume and an empty folder.
    const QString emptyImage = work + QStringLiteral("/empty-fat32.img");
    const QString emptyFolder = work + QStringLiteral("/empty");
    QDir().mkpath(emptyFolder);
    if (!writeHostileFAT32(emptyImage, QStringLiteral("empty")))
        return 1;
    // Where tsk_recover writes, emptied before every run: in memory when it can be.
    QTemporaryDir memoryFolder(QStringLiteral("/dev/shm/sorvane-bench-XXXXXX"));
    const QString recovered = memoryFolder.isValid() ? memoryFolder.path() : work + QStringLiteral("/recovered");
    const auto emptyRecovered = [&recovered] {
        QDir(recovered).removeRecursively();
        QDir().mkpath(recovered);
    };
    bench::printHeader();

    using FATDeletedRecoveryEngine::FileReader;
    using FATDeletedRecoveryEngine::RawReader;
    using FATDeletedRecoveryEngine::ScanResult;
    struct Image {
        const char* name;
        QString path;
        std::function<ScanResult(const QString&)> scan;
        // The same scan through a given reader, and where a cluster of the image lies.
        std::function<ScanResult(RawReader&)> scanReader;
        std::function<std::function<qint64(quint32)>(RawReader&)> clusterOffsets;
    };
    const std::vector<Image> images = {
        {"FAT32 deleted scan", fatImage, [](const QString& p) { return FATDeletedRecoveryEngine::scanImage(p); },
         [](RawReader& r) { return FATDeletedRecoveryEngine::detail::scan(r, QStringLiteral("FAT32 image"), nullptr, {}); },
         [](RawReader& r) {
             const auto layout = FATDeletedRecoveryEngine::detail::readLayout(r);
             return std::function<qint64(quint32)>([layout](quint32 c) { return layout.offset(c); });
         }},
        {"exFAT deleted scan", exfatImage, [](const QString& p) { return ExFATDeletedRecoveryEngine::scanImage(p); },
         [](RawReader& r) { return ExFATDeletedRecoveryEngine::detail::scan(r, QStringLiteral("exFAT image"), nullptr, {}); },
         [](RawReader& r) {
             const auto layout = ExFATDeletedRecoveryEngine::detail::readLayout(r);
             return std::function<qint64(quint32)>([layout](quint32 c) { return layout.offset(c); });
         }},
    };
    const auto dropPages = [](const QString& path) { test::ImagePageCache::drop(path); };
    for (const Image& image : images) {
        const auto ours = [&] { image.scan(image.path); };
        const auto flsStart = [&] { fls(emptyImage); };
        const auto equalWork = [&] { recoverAndDecode(image.path, recovered); };
        const auto equalStart = [&] {
            emptyRecovered();
            recoverAndDecode(emptyImage, recovered);
        };
        const char* equalName = "tsk_recover + decode 1/8";
        const QString cold = QStringLiteral("%1, cold").arg(QLatin1String(image.name));
        const QString warm = QStringLiteral("%1, warm").arg(QLatin1String(image.name));
        auto listing = bench::compare(ours, [&] { fls(image.path); }, [&] { dropPages(image.path); });
        bench::measureStart(listing, flsStart);
        bench::printComparison(qPrintable(cold), "fls -rd", listing, 0);
        auto equal = bench::compare(ours, equalWork, [&] {
            emptyRecovered();
            dropPages(image.path);
        });
        bench::measureStart(equal, equalStart);
        bench::printComparison(qPrintable(cold), equalName, equal, 1.0);

        // What a cold scan asks for against what the image brings into memory.
        qint64 requested = 0;
        {
            FileReader file(image.path, FileReader::Access::random);
            CountingReader counting(file);
            image.scanReader(counting);
            requested = counting.bytes();
        }
        std::vector<double> broughtIn;
        for (int round = 0; round < bench::defaultRounds(); ++round) {
            dropPages(image.path);
            const qint64 before = test::ImagePageCache::cachedBytes(image.path);
            image.scan(image.path);
            broughtIn.push_back(double(test::ImagePageCache::cachedBytes(image.path) - before));
        }
        const double broughtRatio = bench::medianOf(broughtIn) / double(std::max<qint64>(requested, 1));
        std::printf("    cold scan: %.1f MiB requested, %.1f MiB brought into memory (rounds %.1f-%.1f): ratio %.2f (target <= 1.3) %s\n",
                    mebibytes(double(requested)), mebibytes(bench::medianOf(broughtIn)), mebibytes(bench::minimumOf(broughtIn)),
                    mebibytes(bench::maximumOf(broughtIn)), broughtRatio,
                    bench::minimumOf(broughtIn) < 0 ? "not measured (mincore refused)" : broughtRatio <= 1.3 ? "met" : "MISSED");

        listing = bench::compare(ours, [&] { fls(image.path); });
        bench::measureStart(listing, flsStart);
        bench::printComparison(qPrintable(warm), "fls -rd", listing, 0);
        equal = bench::compare(ours, equalWork, emptyRecovered);
        bench::measureStart(equal, equalStart);
        bench::printComparison(qPrintable(warm), equalName, equal, 1.0);
        bench::resetPeakMemory();
        const ScanResult result = image.scan(image.path);
        const double peak = bench::peakMemoryMiB();
        std::vector<std::pair<qint64, qint64>> photos;
        {
            FileReader file(image.path);
            const auto offsetOf = image.clusterOffsets(file);
            for (const FATDeletedRecoveryEngine::Candidate& candidate : result.candidates) {
                if (candidate.contentIsValidated)
                    photos.emplace_back(offsetOf(candidate.startCluster), candidate.sizeBytes);
            }
        }
        std::printf("    %lld candidates found, %lld validated; peak resident memory of a scan %.1f MiB (target < 64)\n",
                    static_cast<long long>(result.candidates.size()), static_cast<long long>(photos.size()), peak);

        // Warm scans alternated with the decoder alone on the photos they validated.
        const MappedFile mapped(image.path);
        const int threads = bench::usableCores();
        int decoded = 0;
        const auto perPhoto = bench::compare(ours, [&] { decoded = decodeAll(mapped, photos, threads); });
        const auto each = [](const std::vector<double>& cpu, double count) {
            std::vector<double> ms;
            for (const double seconds : cpu)
                ms.push_back(seconds * 1e3 / std::max(count, 1.0));
            return ms;
        };
        const std::vector<double> oursMs = each(perPhoto.ours.cpuSeconds, double(photos.size()));
        const std::vector<double> decoderMs = each(perPhoto.reference.cpuSeconds, double(decoded));
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(oursMs.size(), decoderMs.size()); ++i)
            ratios.push_back(oursMs[i] / std::max(decoderMs[i], 1e-9));
        const double ratio = bench::medianOf(oursMs) / std::max(bench::medianOf(decoderMs), 1e-9);
        std::printf("    CPU time per validated photo, warm: %.3f ms (rounds %.3f-%.3f) against the decoder alone on the same "
                    "%d photos and %d threads %.3f ms (rounds %.3f-%.3f): ratio %.2f (rounds %.2f-%.2f) (target <= 1.2) %s\n",
                    bench::medianOf(oursMs), bench::minimumOf(oursMs), bench::maximumOf(oursMs), decoded, threads,
                    bench::medianOf(decoderMs), bench::minimumOf(decoderMs), bench::maximumOf(decoderMs), ratio,
                    bench::minimumOf(ratios), bench::maximumOf(ratios),
                    decoded != int(photos.size()) ? "NOT COMPARABLE (the decoder refused some photos)" : ratio <= 1.2 ? "met" : "MISSED");
        std::fflush(stdout);
    }

    ExternalRecoveryVolume volume;
    volume.name = QStringLiteral("tree");
    volume.mountURL = tree;
    const auto readable = [&] { ExternalRecoveryEngine::scan(volume); };
    const auto findIn = [](const QString& folder, const QStringList& tests) {
        bench::runTool(QStringList {QStringLiteral("find"), folder} + tests);
    };
    const QStringList listing {QStringLiteral("-type"), QStringLiteral("f")};
    auto find = bench::compare(readable, [&] { findIn(tree, listing); });
    bench::measureStart(find, [&] { findIn(emptyFolder, listing); });
    bench::printComparison("readable scan (100k files)", "find -type f", find, 1.3);
    // The same work: the photos it keeps are statted, picked by name first as the scan does.
    const QStringList statting = listing + QStringList {QStringLiteral("-iname"), QStringLiteral("*.jpg"),
                                                        QStringLiteral("-size"), QStringLiteral("+0c")};
    find = bench::compare(readable, [&] { findIn(tree, statting); });
    bench::measureStart(find, [&] { findIn(emptyFolder, statting); });
    bench::printComparison("readable scan (100k files)", "find -iname *.jpg -size +0c", find, 1.0);
    bench::resetPeakMemory();
    const int candidates = int(ExternalRecoveryEngine::scan(volume).candidates.size());
    std::printf("    %d candidates found; peak resident memory %.1f MiB\n", candidates, bench::peakMemoryMiB());

    // Hostile media against well-formed volumes of the same size, side by side
    // (single runs: these check the work stays bounded, not a race).
    const auto seconds = [](const auto& work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return timer.nsecsElapsed() / 1e9;
    };
    const auto report = [](const char* what, double ours, double reference, const char* referenceName, double peak) {
        std::printf("%-30s %.3f s against %s %.3f s: ratio %.2f, peak %.1f MiB\n", what, ours, referenceName, reference,
                    ours / reference, peak);
    };
    const QString plain = work + QStringLiteral("/plain-fat32.img");
    if (!writeHostileFAT32(plain, QStringLiteral("plain")))
        return 1;
    const double plainScan = seconds([&] { FATDeletedRecoveryEngine::scanImage(plain); });
    for (const char* shape : {"long", "shared"}) {
        const QString path = work + QStringLiteral("/hostile-%1.img").arg(QLatin1String(shape));
        if (!writeHostileFAT32(path, QLatin1String(shape)))
            return 1;
        bench::resetPeakMemory();
        const double hostile = seconds([&] { FATDeletedRecoveryEngine::scanImage(path); });
        report(shape == std::string("long") ? "FAT32 180k entries, 1 dir" : "FAT32 1,024 dirs, 1 chain", hostile, plainScan,
               "plain 40 MB scan", bench::peakMemoryMiB());
        QFile::remove(path);
    }
    const QString claiming = work + QStringLiteral("/claiming-exfat.img");
    const QString modest = work + QStringLiteral("/modest-exfat.img");
    if (!writeClaimingExFAT(claiming, qint64(32) << 30) || !writeClaimingExFAT(modest, 4096))
        return 1;
    const double modestScan = seconds([&] { ExFATDeletedRecoveryEngine::scanImage(modest); });
    bench::resetPeakMemory();
    const double claimingScan = seconds([&] { ExFATDeletedRecoveryEngine::scanImage(claiming); });
    report("exFAT 2,000 x 32 GiB claims", claimingScan, modestScan, "2,000 x 4 KiB", bench::peakMemoryMiB());
    QFile::remove(claiming);
    QFile::remove(modest);

    // Cards with every bitmap bit set and 1,000 folders claiming the rest of
    // the card, against the same folders on an ordinary card (32 KiB clusters)
    // of the same size: time and bytes asked for.
    for (const test::ClaimedFoldersCardShape& card : test::claimedFoldersCardShapes()) {
        const QString crafted = work + QStringLiteral("/crafted-exfat.img");
        const QString ordinary = work + QStringLiteral("/ordinary-exfat.img");
        if (!test::writeClaimedFoldersCard(crafted, card.clusterCount, card.sectorsPerClusterShift, true) ||
            !test::writeClaimedFoldersCard(ordinary, card.ordinaryClusterCount(),
                                           test::ClaimedFoldersCardShape::ordinarySectorsPerClusterShift, false))
            return 1;
        const auto scanCounting = [](const QString& path, qint64& bytes) {
            FileReader file(path, FileReader::Access::random);
            CountingReader counting(file);
            ExFATDeletedRecoveryEngine::detail::scan(counting, QStringLiteral("exFAT image"), nullptr, {});
            bytes = counting.bytes();
        };
        qint64 ordinaryBytes = 0;
        qint64 craftedBytes = 0;
        const double ordinaryScan = seconds([&] { scanCounting(ordinary, ordinaryBytes); });
        bench::resetPeakMemory();
        const double craftedScan = seconds([&] { scanCounting(crafted, craftedBytes); });
        report(qPrintable(QStringLiteral("exFAT all-ones bitmap, ") + QLatin1String(card.what)), craftedScan, ordinaryScan,
               "ordinary card", bench::peakMemoryMiB());
        std::printf("    %.1f MiB requested against %.1f MiB: ratio %.2f (target <= 2) %s\n", mebibytes(double(craftedBytes)),
                    mebibytes(double(ordinaryBytes)), double(craftedBytes) / double(std::max<qint64>(ordinaryBytes, 1)),
                    craftedBytes <= 2 * ordinaryBytes ? "met" : "MISSED");
        QFile::remove(crafted);
        QFile::remove(ordinary);
    }

    return 0;
}
