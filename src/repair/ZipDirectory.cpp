/*
 * Finds and parses a ZIP archive's central directory with positioned reads, and can cut a single
 * entry out into an archive of its own. readZipDirectory has locateDirectory find the directory
 * from the end of the file, then walks its records one after another. The offsets it stores in an
 * entry are positions in the file, already corrected for bytes before the archive, and
 * writeSingleEntryArchive depends on that when it copies the local part and the directory record.
 * The checksum function stands apart: it streams a file through zlib so that the result can be
 * compared with an entry. Unreadable input gives an empty result or false, while cancellation is
 * thrown.
 */
#include "repair/ZipDirectory.h"

#include "core/SorvaneError.h"
#include "platform/FileNames.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::ZadiDezurEziEngine {

namespace {

constexpr qint64 endRecordLength = 22;
// The archive comment behind the end record has a 16-bit length, so the record starts at most 22 +
// 65535 = 65557 bytes before the end of the file.
constexpr qint64 endSearchSpan = endRecordLength + 0xFFFF;
constexpr qint64 zip64LocatorLength = 20;
constexpr qint64 zip64EndRecordLength = 56;
constexpr qint64 directoryRecordLength = 46;
constexpr qint64 localHeaderLength = 30;
// Far above what 20,000 ordinary entries need; a directory beyond it is crafted.
constexpr qint64 maximumDirectoryBytes = 64 << 20;

// Owns a read-only descriptor for one scope. Opening can fail, which leaves fd negative, so users
// test it before reading. Copying is deleted because two owners would close the same number twice.
struct Descriptor {
    int fd;
    explicit Descriptor(const QString& path)
        : fd(::open(platform::FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Exactly `length` bytes at `offset`, or nothing.
std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0)
        return std::nullopt;
    // The bytes are left uninitialized because the array is returned only once the loop has filled
    // it completely.
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // pread may deliver fewer bytes than asked, so each round resumes at `done`. It takes its
        // own offset and leaves the descriptor's position alone.
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early. A short read counts as failure, so callers can index
        // the whole requested length.
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

// Reads a little-endian number by starting at its highest byte: for the bytes 34 12 and width 2,
// value becomes 0x12 and then 0x1234. It does not check the range, so the caller must know that at
// + width lies within bytes.
quint64 little(const QByteArray& bytes, qint64 at, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// The counterpart of little: the lowest byte goes first, and bits above `width` bytes are dropped.
// The range must already exist in bytes.
void putLittle(QByteArray& bytes, qint64 at, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Checks the bounds itself, so any position may be passed, even a negative one or one at the end.
bool signatureAt(const QByteArray& bytes, qint64 at, const char* signature)
{
    return at >= 0 && at + 4 <= bytes.size() && bytes.mid(at, 4) == QByteArray(signature, 4);
}

struct DirectoryPlace {
    qint64 start = 0;       // where the directory lies in the file
    qint64 length = 0;
    quint64 entries = 0;
    qint64 shift = 0;       // what the archive's offsets are off by (bytes before it)
};

// Where the directory lies: from the end record nearest the end of the file,
// and its ZIP64 form when the end record defers to one.
std::optional<DirectoryPlace> locateDirectory(int fd, qint64 fileLength)
{
    const qint64 span = std::min(fileLength, endSearchSpan);
    const auto tail = readAt(fd, fileLength - span, span);
    if (!tail)
        return std::nullopt;
    qint64 end = -1;
    // Going backwards makes the match nearest the end win. A 100-byte file is searched from index
    // 78 down; one shorter than 22 bytes starts below zero, so the loop never runs and end stays
    // -1.
    for (qint64 at = tail->size() - endRecordLength; at >= 0; --at) {
        if (signatureAt(*tail, at, "PK\x05\x06")) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    const qint64 endInFile = fileLength - span + end;
    DirectoryPlace place;
    // These are the short fields for entry count, directory length and directory start. They are
    // held in 64 bits because a ZIP64 record may replace them below.
    place.entries = little(*tail, end + 10, 2);
    quint64 length = little(*tail, end + 12, 4);
    quint64 declaredStart = little(*tail, end + 16, 4);
    qint64 directoryEnd = endInFile;

    // A field with all bits set is the ZIP format's sign that the real value is in the ZIP64
    // record.
    const bool deferred = place.entries == 0xFFFF || length == 0xFFFFFFFF || declaredStart == 0xFFFFFFFF;
    // The locator is looked for even when no short field is full. If it or its record is not
    // found, the short values still serve, unless one of them defers to ZIP64.
    if (endInFile >= zip64LocatorLength) {
        const auto locator = readAt(fd, endInFile - zip64LocatorLength, zip64LocatorLength);
        if (locator && signatureAt(*locator, 0, "PK\x06\x07")) {
            // The ZIP64 end record usually lies just before its locator.
            const qint64 usual = endInFile - zip64LocatorLength - zip64EndRecordLength;
            const quint64 declared = little(*locator, 8, 8);
            std::optional<QByteArray> record;
            qint64 recordAt = -1;
            // The position next to the locator comes first because it holds even when bytes
            // precede the archive and the declared offset is off. The declared one is clamped
            // before the signed conversion; at fileLength it then fails the range check.
            for (const qint64 candidate : {usual, qint64(std::min<quint64>(declared, quint64(fileLength)))}) {
                if (candidate < 0 || candidate + zip64EndRecordLength > fileLength)
                    continue;
                record = readAt(fd, candidate, zip64EndRecordLength);
                if (record && signatureAt(*record, 0, "PK\x06\x06")) {
                    recordAt = candidate;
                    break;
                }
            }
            if (recordAt >= 0) {
                place.entries = little(*record, 32, 8);
                length = little(*record, 40, 8);
                declaredStart = little(*record, 48, 8);
                // With ZIP64 the directory ends at this record, not at the short end record, and
                // its start is counted back from there.
                directoryEnd = recordAt;
            } else if (deferred) {
                return std::nullopt;
            }
        } else if (deferred) {
            return std::nullopt;
        }
    }
    // The unsigned comparison comes first so that a huge length cannot turn negative in the cast.
    // The second test keeps place.start from falling below zero.
    if (length > quint64(maximumDirectoryBytes) || qint64(length) > directoryEnd)
        return std::nullopt;
    place.length = qint64(length);
    // The directory ends where the end record begins; bytes before the archive
    // (a self-extractor's stub, junk) move it and every offset by the same amount.
    place.start = directoryEnd - place.length;
    // A directory declared at 1000 but found at 1500 gives a shift of 500, which is later added to
    // the local header offsets. Clamping keeps the conversion to a signed number in range.
    place.shift = place.start - qint64(std::min<quint64>(declaredStart, quint64(fileLength)));
    return place;
}

} // namespace

// A single "/" anywhere leaves the name as it is: from system 0, `docs\a.txt` becomes
// `docs/a.txt`, but `docs/a\b.txt` keeps its backslash.
QString ZipDirectoryEntry::extractedPath() const
{
    if (hostSystem == 0 && !name.contains(QLatin1Char('/'))) {
        QString path = name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return path;
    }
    return name;
}

std::optional<QList<ZipDirectoryEntry>> readZipDirectory(const QString& path, int maximumEntries)
{
    const Descriptor file(path);
    struct stat st {};
    // Type and length come from the open descriptor, so they describe the very file that is read,
    // even if the path is replaced meanwhile.
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const qint64 fileLength = st.st_size;
    const auto place = locateDirectory(file.fd, fileLength);
    // The count is checked before it sizes the list, so a huge declared number cannot drive the
    // allocation. A negative limit counts as 0.
    if (!place || place->entries > quint64(std::max(maximumEntries, 0)))
        return std::nullopt;
    const auto directory = readAt(file.fd, place->start, place->length);
    if (!directory)
        return std::nullopt;

    QList<ZipDirectoryEntry> entries;
    entries.reserve(qsizetype(place->entries));
    qint64 at = 0;
    for (quint64 i = 0; i < place->entries; ++i) {
        if (at + directoryRecordLength > directory->size() || !signatureAt(*directory, at, "PK\x01\x02"))
            return std::nullopt;
        const qint64 nameLength = qint64(little(*directory, at + 28, 2));
        const qint64 extraLength = qint64(little(*directory, at + 30, 2));
        const qint64 commentLength = qint64(little(*directory, at + 32, 2));
        const qint64 recordLength = directoryRecordLength + nameLength + extraLength + commentLength;
        // The fixed 46 bytes had to be checked first because the three lengths are stored in them;
        // now the whole record is known to fit.
        if (at + recordLength > directory->size())
            return std::nullopt;
        ZipDirectoryEntry entry;
        entry.index = int(i);
        entry.hostSystem = quint8(little(*directory, at + 5, 1));
        entry.flags = quint16(little(*directory, at + 8, 2));
        entry.crc32 = quint32(little(*directory, at + 16, 4));
        entry.compressedSize = little(*directory, at + 20, 4);
        entry.size = little(*directory, at + 24, 4);
        quint64 offset = little(*directory, at + 42, 4);
        entry.name = platform::FileNames::decode(directory->mid(at + directoryRecordLength, nameLength));

        // ZIP64 sizes and offset, each present only where the short field is full.
        qint64 extra = at + directoryRecordLength + nameLength;
        const qint64 extraEnd = extra + extraLength;
        while (extra + 4 <= extraEnd) {
            const quint64 id = little(*directory, extra, 2);
            const qint64 length = qint64(little(*directory, extra + 2, 2));
            // A block that overruns the extra field ends the scan, but the entry is kept with the
            // values read so far.
            if (extra + 4 + length > extraEnd)
                break;
            if (id == 0x0001) {
                qint64 field = extra + 4;
                // Takes the next 8-byte value if the short field is full. The block stores values
                // in the order size, compressed size, offset, so the calls must keep that order.
                // If just the offset is full, the first two calls consume nothing and the offset
                // is read from the block's first 8 bytes.
                const auto take = [&](quint64& value) {
                    if (value != 0xFFFFFFFF)
                        return true;
                    if (field + 8 > extra + 4 + length)
                        return false;
                    value = little(*directory, field, 8);
                    field += 8;
                    return true;
                };
                if (!take(entry.size) || !take(entry.compressedSize) || !take(offset))
                    return std::nullopt;
            }
            extra += 4 + length;
        }
        // An offset past the file is the entry's own fault: unpacking it fails.
        entry.localHeaderOffset = qint64(std::min<quint64>(offset, quint64(fileLength))) + place->shift;
        entry.recordOffset = place->start + at;
        entry.recordLength = recordLength;
        entries.append(entry);
        at += recordLength;
    }
    return entries;
}

std::optional<FileChecksum> fileChecksum(const QString& path, const RepairCancellationToken* cancellationToken)
{
    const int fd = ::open(platform::FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QFile file;
    // DontCloseHandle leaves the closing to `closer`. As `file` is declared later, it is destroyed
    // first, while the descriptor is still open.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    FileChecksum sum;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (int chunk = 0;; ++chunk) {
        // Polled on chunks 63, 127 and so on, before the read: about once per 64 MiB when reads
        // fill the 1 MiB buffer.
        if (cancellationToken && chunk % 64 == 63 && cancellationToken->isCancelled())
            throw CancellationError();
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(n));
        sum.size += n;
    }
    sum.crc32 = quint32(crc);
    return sum;
}

// The target must not exist yet, since it is created with O_EXCL. When writing fails midway, false
// is returned and the partial file stays for the caller to remove.
bool writeSingleEntryArchive(const QString& archive, const ZipDirectoryEntry& entry, const QString& target)
{
    const Descriptor source(archive);
    struct stat st {};
    if (source.fd < 0 || ::fstat(source.fd, &st) != 0)
        return false;
    const auto header = readAt(source.fd, entry.localHeaderOffset, localHeaderLength);
    auto record = readAt(source.fd, entry.recordOffset, entry.recordLength);
    // The record must have its fixed 46 bytes because offset 42 is overwritten later. Bounding
    // compressedSize by the file's length keeps the sum for dataEnd from overflowing.
    if (!header || !record || !signatureAt(*header, 0, "PK\x03\x04") || record->size() < directoryRecordLength
        || entry.compressedSize > quint64(st.st_size))
        return false;
    // The name and extra lengths come from the local header because they may differ from those in
    // the directory record.
    const qint64 dataStart = entry.localHeaderOffset + localHeaderLength + qint64(little(*header, 26, 2))
        + qint64(little(*header, 28, 2));
    const qint64 dataEnd = dataStart + qint64(entry.compressedSize);
    if (dataEnd > qint64(st.st_size))
        return false;
    // Sizes written after the data (flag bit 3) are copied too: unzip expects
    // them there and takes a directory right behind the data for an overlap.
    qint64 descriptorLength = 0;
    if (entry.flags & 0x8) {
        const auto after = readAt(source.fd, dataEnd, std::min<qint64>(24, qint64(st.st_size) - dataEnd));
        const qint64 available = after ? after->size() : 0;
        // Tries lengths 16, 24, 12 and 20: with or without a signature, with 4- or 8-byte sizes. A
        // form counts when its CRC and both sizes equal the entry's; the first match stays. If
        // none fits, descriptorLength remains 0 and just header and data are copied.
        for (const qint64 signature : {4, 0}) {
            if (signature && !signatureAt(after.value_or(QByteArray()), 0, "PK\x07\x08"))
                continue;
            for (const int width : {4, 8}) {
                const qint64 length = signature + 4 + 2 * width;
                if (descriptorLength == 0 && length <= available && little(*after, signature, 4) == entry.crc32
                    && little(*after, signature + 4, width) == entry.compressedSize
                    && little(*after, signature + 4 + width, width) == entry.size)
                    descriptorLength = length;
            }
        }
    }
    const qint64 localLength = dataEnd + descriptorLength - entry.localHeaderOffset;
    // The short end record holds offsets below 4 GiB only.
    if (localLength >= 0xFFFFFFFF)
        return false;

    const int out = ::open(platform::FileNames::encode(target).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{out};
    const auto writeAll = [&](const QByteArray& bytes) {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(out, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    for (qint64 copied = 0; copied < localLength;) {
        const qint64 step = std::min<qint64>(localLength - copied, 1 << 20);
        const auto chunk = readAt(source.fd, entry.localHeaderOffset + copied, step);
        if (!chunk || !writeAll(*chunk))
            return false;
        copied += step;
    }
    // The entry now starts the archive. A full offset field would send unzip to
    // the ZIP64 field, which comes last in it, so a plain 0 leaves the rest intact.
    putLittle(*record, 42, 0, 4);
    // Fields not set below, such as the disk numbers and the comment length, stay zero.
    QByteArray end(endRecordLength, '\0');
    end.replace(0, 4, QByteArray("PK\x05\x06", 4));
    putLittle(end, 8, 1, 2);
    putLittle(end, 10, 1, 2);
    // The record follows the local part directly, so a local part of 1000 bytes and a record of 60
    // give length 60 and start 1000.
    putLittle(end, 12, quint64(record->size()), 4);
    putLittle(end, 16, quint64(localLength), 4);
    return writeAll(*record) && writeAll(end);
}

} // namespace sorvane::ZadiDezurEziEngine
