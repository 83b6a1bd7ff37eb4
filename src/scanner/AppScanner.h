#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace sorvane::AppScanner {

// The bundle identifier recorded for a bundle that declares none (or a blank one).
inline const QString unknownBundleID = QStringLiteral("Unknown Bundle ID");

// ---- Disk measurement -------------------------------------------------------
// Allocated bytes on disk. Hidden files and package contents count, links are not
// followed, a file with several hard links counts once.
struct DiskMeasurement {
    qint64 bytes = 0;
    bool complete = false;
    bool operator==(const DiskMeasurement&) const = default;
};

// A file or a whole tree, with whether everything in it could be read.
DiskMeasurement directoryMeasurement(const QString& path);
qint64 directorySize(const QString& path);
// 0 when nothing exists at the path (a dangling link is nothing), else directorySize.
qint64 sizeIfExists(const QString& path);
// The entry's own allocated size, never descending; 0 when unreadable.
qint64 fileSize(const QString& path);
// 0 when nothing exists at the path, else fileSize.
qint64 shallowSizeIfExists(const QString& path);

// ---- Names and tokens -------------------------------------------------------
// Lower case, letters and numbers only: "Photo Lab 2" -> "photolab2".
QString normalizedToken(const QString& text);

// The reverse-DNS identifier a file name carries (case kept), or nothing.
std::optional<QString> bundleIdentifierCandidate(const QString& fileName);

namespace detail {
// True when the text may stand as exactly one path component: not empty, not "."
// or "..", and without "/" or NUL.
bool isSinglePathComponent(const QString& text);
// Case-insensitive substring test in which an empty needle matches nothing.
bool containsIgnoringCase(const QString& haystack, const QString& needle);
// Number of user-perceived characters.
qsizetype characterCount(const QString& text);
} // namespace detail

} // namespace sorvane::AppScanner
