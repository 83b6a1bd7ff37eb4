/*
 * Lists the mounted volumes and gathers what is known of the volume holding a path. Both queries
 * first ask the substituted backend, either of whose functions may be absent, and otherwise start
 * from the mount table. values() then adds statvfs, the kernel's device name and the by-label
 * links, so a source that gives nothing costs only its own fields or falls back to the mount
 * entry.
 */
#include "platform/VolumeResources.h"
#include "platform/FileNames.h"

#include "platform/Substitutable.h"

#include "platform/DiskUtility.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/statvfs.h>

namespace sorvane::platform::VolumeResources {

namespace {
Substitutable<Backend>& substitute()
{
    static Substitutable<Backend> backend;
    return backend;
}

// The caller gets its own copy, so a setBackend() made while a query runs does not destroy the
// function being called.
std::optional<Backend> currentBackend()
{
    return substitute().get();
}

bool isHiddenMountPoint(const QString& point)
{
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run/credentials", "/snap", "/boot/efi"}) {
        const QString p = QString::fromLatin1(prefix);
        // The added slash limits the match to whole path components: "/dev/shm" is hidden,
        // "/devices" is not.
        if (point == p || point.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return false;
}

// udev escapes characters of labels as \xNN.
QString decodeLabel(const QString& encoded)
{
    // Bytes are collected first and decoded as UTF-8 at the end, because one character may span
    // several escapes: \xc3\xa9 is a single é.
    QByteArray out;
    const QByteArray bytes = encoded.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            bool ok = false;
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                // With the loop's own increment this passes the four characters of the escape; a
                // malformed one is copied as it stands.
                i += 3;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

std::optional<QString> labelOf(const QString& devicePath)
{
    const QString device = FileNames::canonical(devicePath);
    if (device.isEmpty())
        return std::nullopt;
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    // The links point to device nodes, which QDir lists only with the System filter.
    for (const QFileInfo& entry : byLabel.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // udev escapes each label's name to ASCII; the links' targets are read by their bytes.
        if (FileNames::canonical(entry.filePath()) == device)
            return decodeLabel(entry.fileName());
    }
    return std::nullopt;
}
} // namespace

void setBackend(std::optional<Backend> backend)
{
    substitute().set(std::move(backend));
}

QStringList mountedVolumePaths()
{
    if (const auto backend = currentBackend(); backend && backend->mountedVolumePaths)
        return backend->mountedVolumePaths();
    QStringList paths;
    QSet<QString> seen;
    for (const MountTable::Mount& mount : MountTable::current()) {
        if (!mount.source.startsWith(QLatin1String("/dev/")) && !mount.isNetwork())
            continue;
        const QString point = QDir::cleanPath(mount.mountPoint);
        if (isHiddenMountPoint(point) || seen.contains(point))
            continue;
        seen.insert(point);
        paths << point;
    }
    return paths;
}

std::optional<Values> values(const QString& path)
{
    if (const auto backend = currentBackend(); backend && backend->values)
        return backend->values(path);
    const auto mount = MountTable::mountContaining(path, MountTable::current());
    if (!mount)
        return std::nullopt;
    Values values;
    values.volumeIsLocal = !mount->isNetwork();
    struct statvfs fs {};
    if (::statvfs(platform::FileNames::encode(path).constData(), &fs) == 0) {
        // statvfs counts blocks in units of f_frsize: 1,000,000 blocks of 4,096 bytes give
        // 4,096,000,000. Widening before the product keeps it in 64 bits.
        values.volumeTotalCapacity = qint64(fs.f_blocks) * qint64(fs.f_frsize);
        values.volumeAvailableCapacity = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        values.volumeIsReadOnly = (fs.f_flag & ST_RDONLY) || mount->isReadOnly();
    } else {
        values.volumeIsReadOnly = mount->isReadOnly();
    }
    const QString device = DiskUtility::kernelName(mount->major, mount->minor);
    // Removability is asked of the whole disk, not the partition; a source without a disk name
    // counts as not removable.
    if (DiskUtility::isDeviceIdentifier(device))
        values.volumeIsRemovable = DiskUtility::isRemovableDisk(DiskUtility::wholeDisk(device));
    else
        values.volumeIsRemovable = false;
    // Without a label the last folder of the mount point serves, "/media/CARD" giving "CARD". The
    // root has no last component, hence its own case.
    if (auto label = labelOf(mount->source))
        values.volumeName = label;
    else
        values.volumeName = QDir::cleanPath(mount->mountPoint) == QLatin1String("/")
                                ? QStringLiteral("/")
                                : QFileInfo(QDir::cleanPath(mount->mountPoint)).fileName();
    return values;
}

} // namespace sorvane::platform::VolumeResources
