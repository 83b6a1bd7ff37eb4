#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace sorvane::RecoveryOutput {

// Whether an export into `destination` could write onto the source mounted at
// `sourceMountPath`: the destination is the source or lies below it by path, or
// the nearest existing folder of the destination is on the same file system as
// the source (compared by device after resolving links).
bool liesOnSource(const QString& sourceMountPath, const QString& destination);

// A name read from a medium made safe as one file name: "/", ":" and "\" become
// "-", control characters become "-", an empty name, "." and ".." become
// "Recovered-file", and an over-long name is shortened (keeping its extension).
QString safeFilename(const QString& name);

// Creates a new folder `base` (or "base-2", "base-3", ...) inside `destination`,
// creating missing parents; never reuses an existing item. Throws PlatformError.
QString createUniqueFolder(const QString& destination, const QString& base);


// "photo.jpg" -> "photo 2.jpg", "README" -> "README 2".
QString numberedSibling(const QString& path, int number);

// The names one export has given out, with the number each wanted name goes on
// from, so that many files of one name take one step each instead of retrying
// every earlier number.
class TakenNames {
public:
    bool contains(const QString& path) const { return m_paths.contains(path); }
    // The number to try first for `wanted` (1 is `wanted` itself).
    int nextNumber(const QString& wanted) const { return m_next.value(wanted, 1); }
    // `path` is now taken, as name `number` of `wanted`.
    void take(const QString& wanted, int number, const QString& path);

private:
    QSet<QString> m_paths;
    QHash<QString, int> m_next;
};

// A file written under a temporary name created exclusively in its folder, and
// moved into place only when complete, never over an existing item. A file that
// is not committed is removed when the object goes away.
class ExclusiveFile {
public:
    explicit ExclusiveFile(const QString& folder); // throws PlatformError
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    void write(const char* data, qint64 length); // throws PlatformError
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Gives the file the access and modification times of an open source file.
    void copyTimesFrom(int sourceDescriptor);

    // Moves the file to the first free name of `wanted`, "wanted 2", ... that is
    // neither an existing item nor taken, from the number `taken` goes on from;
    // records the name in `taken` and returns the final path.
    QString commitUnique(const QString& wanted, TakenNames& taken); // throws PlatformError

private:
    void discard();
    int m_fd = -1;
    QString m_tempPath;
    bool m_committed = false;
};

// Writes the lines (joined by line feeds, none after the last) as a new file at
// the first free name of `wanted` ("wanted", "wanted 2", ...), so a report never
// takes the place of a recovered file of its name. Returns the report's path;
// a report that cannot be written is left out silently (empty path).
QString writeReport(const QString& wanted, const QStringList& lines, TakenNames& taken);

} // namespace sorvane::RecoveryOutput
