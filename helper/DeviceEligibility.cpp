#include "DeviceEligibility.h"

#include "RawDeviceReader.h"
#include "platform/DiskUtility.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvane::helperd::DeviceEligibility {

namespace {

using platform::DiskUtility::kernelName;
using platform::DiskUtility::wholeDisk;

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096).trimmed();
}

// The kernel names of a device and, for a whole disk, of its partitions.
QSet<QString> namesOn(const QString& identifier)
{
    QSet<QString> names {identifier};
    const QDir disk(QStringLiteral("/sys/class/block/") + identifier);
    for (const QString& entry : disk.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.startsWith(identifier) && QFileInfo::exists(disk.filePath(entry) + QStringLiteral("/partition")))
            names.insert(entry);
    }
    return names;
}

bool holdsSystemFileSystem(const QString& identifier)
{
    const QSet<QString> names = namesOn(identifier);
    static const QSet<QString> systemMounts = {QStringLiteral("/"), QStringLiteral("/boot"), QStringLiteral("/boot/efi"),
                                               QStringLiteral("/usr"), QStringLiteral("/var")};
    for (const auto& mount : platform::MountTable::current()) {
        if (systemMounts.contains(mount.mountPoint) && names.contains(kernelName(mount.major, mount.minor)))
            return true;
    }
    QFile swapFile(QStringLiteral("/proc/swaps"));
    if (swapFile.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = swapFile.read(65536).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray device = lines[i].split(' ').value(0);
            if (device.startsWith("/dev/") && names.contains(QString::fromLocal8Bit(device.mid(5))))
                return true;
        }
    }
    return false;
}

bool isExternal(const QString& disk)
{
    if (platform::DiskUtility::isRemovableDisk(disk))
        return true;
    const QString device = QFileInfo(QStringLiteral("/sys/class/block/") + disk).canonicalFilePath();
    return device.contains(QLatin1String("/usb"));
}

bool grants(const struct stat& info, uid_t uid, const std::vector<gid_t>& groups, mode_t ownerBit, mode_t groupBit,
            mode_t otherBit)
{
    if (uid == 0)
        return true;
    if (info.st_uid == uid)
        return info.st_mode & ownerBit;
    for (gid_t group : groups) {
        if (group == info.st_gid)
            return info.st_mode & groupBit;
    }
    return info.st_mode & otherBit;
}

std::vector<gid_t> groupsOf(uid_t uid, gid_t gid)
{
    std::vector<gid_t> groups {gid};
    const passwd* account = ::getpwuid(uid);
    if (!account)
        return groups;
    int count = 64;
    std::vector<gid_t> list(static_cast<size_t>(count), gid_t {0});
    if (::getgrouplist(account->pw_name, gid, list.data(), &count) < 0) {
        list.resize(size_t(count));
        if (::getgrouplist(account->pw_name, gid, list.data(), &count) < 0)
            return groups;
    }
    list.resize(size_t(count));
    return list;
}

} // namespace

bool userCanRead(const QString& path, uid_t uid, gid_t gid)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    const std::vector<gid_t> groups = groupsOf(uid, gid);
    QString folder = QFileInfo(resolved).path();
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 ||
            !grants(info, uid, groups, S_IXUSR, S_IXGRP, S_IXOTH))
            return false;
        if (folder == QLatin1String("/"))
            break;
        folder = QFileInfo(folder).path();
    }
    struct stat info {};
    return ::stat(QFile::encodeName(resolved).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           grants(info, uid, groups, S_IRUSR, S_IRGRP, S_IROTH);
}

bool hasFATBootSignature(const QByteArray& sector)
{
    if (sector.size() < 512 || uchar(sector[510]) != 0x55 || uchar(sector[511]) != 0xAA)
        return false;
    return sector.mid(82, 8) == "FAT32   " || sector.mid(3, 8) == "EXFAT   ";
}

qint64 check(const QString& identifier, uid_t peerUid, gid_t peerGid)
{
    const QString path = QStringLiteral("/dev/") + identifier;
    if (!platform::DiskUtility::isBlockDevice(path))
        throw RawDeviceError(rawDeviceError(QStringLiteral("open"), path, ENODEV));
    const QString disk = wholeDisk(identifier);
    if (disk.startsWith(QLatin1String("loop"))) {
        const QString backing =
            QString::fromLocal8Bit(readSmallFile(QStringLiteral("/sys/class/block/") + disk + QStringLiteral("/loop/backing_file")));
        if (backing.isEmpty() || !userCanRead(backing, peerUid, peerGid))
            throw DeviceRefusal(QStringLiteral("Sorvane reads a disk image only when you can read its file yourself."));
    } else if (!isExternal(disk)) {
        throw DeviceRefusal(QStringLiteral("Sorvane reads only removable or external drives."));
    }
    if (holdsSystemFileSystem(identifier))
        throw DeviceRefusal(QStringLiteral("Sorvane does not read a drive that holds the running system."));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RawDeviceError(rawDeviceError(QStringLiteral("open"), path, errno));
    quint64 size = 0;
    QByteArray sector(512, '\0');
    const bool sized = ::ioctl(fd, BLKGETSIZE64, &size) == 0;
    const ssize_t got = ::pread(fd, sector.data(), 512, 0);
    ::close(fd);
    if (!sized || got != 512 || !hasFATBootSignature(sector))
        throw DeviceRefusal(QStringLiteral("Sorvane reads only drives with a FAT32 or exFAT file system."));
    return qint64(size);
}

} // namespace sorvane::helperd::DeviceEligibility
