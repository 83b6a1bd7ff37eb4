#pragma once

// The central directory of a ZIP archive, read by Sorvane itself so that every
// unpacked file can be judged against the entry it came from (its CRC-32 and
// size), never by what a tool printed. The archive may be crafted: every field
// is checked against the file's length, and the directory's size and entry
// count are bounded.

#include "core/RepairCancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sorvane::ZadiDezurEziEngine {

struct ZipDirectoryEntry {
    int index = 0;               // place in the directory, from 0
    QString name;                // as stored, decoded as file names are
    quint8 hostSystem = 0;       // the "made by" system (0: MS-DOS)
    quint16 flags = 0;
    quint32 crc32 = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    qint64 localHeaderOffset = 0; // in the file, bytes before the archive accounted for
    qint64 recordOffset = 0;      // this entry's directory record in the file
    qint64 recordLength = 0;

    // The path below the destination that unzip writes this entry to: an MS-DOS
    // name without "/" has "\" as its separator.
    QString extractedPath() const;
    bool isFolder() const { return extractedPath().endsWith(QLatin1Char('/')); }
};

// The directory's entries in their order; nothing when no whole directory of at
// most `maximumEntries` entries can be read.
std::optional<QList<ZipDirectoryEntry>> readZipDirectory(const QString& path, int maximumEntries);

struct FileChecksum {
    quint32 crc32 = 0;
    qint64 size = 0;
    bool operator==(const FileChecksum&) const = default;
};

// The CRC-32 and length of a regular file, read without following a link;
// nothing when it cannot be read. Throws CancellationError when cancelled.
std::optional<FileChecksum> fileChecksum(const QString& path, const RepairCancellationToken* cancellationToken = nullptr);

// Writes to `target` an archive holding only `entry` of `archive`, its bytes
// copied as they are, so that unzip can unpack that one entry when another
// entry shares its name. False when the entry cannot be copied so.
bool writeSingleEntryArchive(const QString& archive, const ZipDirectoryEntry& entry, const QString& target);

} // namespace sorvane::ZadiDezurEziEngine
