/*
 * Decides which block devices the daemon may read. precheck turns away known internal disks by
 * name alone, and check examines the opened device: its identity, its disk, its use by the system
 * and its boot sector, in that order. Loop devices follow a different rule, since the caller must
 * present a readable descriptor of the backing file. checkStillBacked repeats that proof for a
 * read that has been made. A refusal is thrown as DeviceRefusal, while a device that is not the
 * one named gives a RawDeviceError.
 */
#include "DeviceEligibility.h"
#include "platform/FileNames.h"

#include "platform/DiskUtility.h"
#include "platform/MountTable.h"
#include "platform/SystemLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sorvane::helperd::DeviceEligibility {

namespace {

using platform::DiskUtility::kernelName;
using platform::DiskUtility::wholeDisk;

const QString internalRefusal = QStringLiteral("Sorvane reads only removable or external drives.");
const QString imageRefusal = QStringLiteral("Sorvane reads a disk image only when you can read its file yourself.");

// The partitions of a whole disk, by kernel name.
QSet<QString> partitionsOf(const QString& disk)
{
    QSet<QString> names;
    const QDir folder(QStringLiteral("/sys/class/block/") + disk);
    for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The folder of a disk also holds entries such as "queue"; a partition has the disk's name
        // in front, as sdb1 has sdb, and a file named "partition" inside.
        if (entry.startsWith(disk) && QFileInfo::exists(folder.filePath(entry) + QStringLiteral("/partition")))
            names.insert(entry);
    }
    return names;
}

bool hasHolders(const QString& name)
{
    return !QDir(QStringLiteral("/sys/class/block/") + name + QStringLiteral("/holders"))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                .isEmpty();
}

// Mounted anywhere but the removable-media folders, active swap, or used by
// another block device (device mapper, RAID): the system uses it.
bool inUseBySystem(const QSet<QString>& names)
{
    for (const auto& mount : platform::MountTable::current()) {
        // A FUSE mount can carry a device number that is not the disk's, so the mount's source is
        // compared too.
        const bool onDisk = names.contains(kernelName(mount.major, mount.minor)) ||
                            names.contains(platform::DiskUtility::detail::fuseSourceDevice(mount.source));
        if (onDisk && !isRemovableMediaMountPoint(mount.mountPoint))
            return true;
    }
    QFile swapFile(QStringLiteral("/proc/swaps"));
    if (swapFile.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = swapFile.read(65536).split('\n');
        // Starts at 1 because the first line of /proc/swaps is a heading. An entry "/dev/sdb2" is
        // compared as "sdb2".
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray device = lines[i].split(' ').value(0);
            if (device.startsWith("/dev/") && names.contains(platform::FileNames::decode(device.mid(5))))
                return true;
        }
    }
    for (const QString& name : names) {
        if (hasHolders(name))
            return true;
    }
    return false;
}

bool isExternal(const QString& disk)
{
    if (platform::DiskUtility::isRemovableDisk(disk))
        return true;
    // A USB hard disk often does not report itself as removable, but its resolved sysfs path runs
    // through a bus folder such as "usb2".
    const QString device = platform::FileNames::canonical(QStringLiteral("/sys/class/block/") + disk);
    return device.contains(QLatin1String("/usb"));
}

} // namespace

bool isRemovableMediaMountPoint(const QString& mountPoint)
{
    for (const QString& root : {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")}) {
        // Also the same folders under a test's system root (the service never has one).
        for (const QString& place : {root, platform::SystemLocations::path(root)}) {
            // The added slash keeps the match to whole folder names: "/media/stick" matches and
            // "/mediastore" does not.
            if (mountPoint == place || mountPoint.startsWith(place + QLatin1Char('/')))
                return true;
        }
    }
    return false;
}

// True when backingFile is open for reading and is the very file behind the loop device. Holding
// such a descriptor stands for the right to read the image.
bool provesLoopBacking(int loop, int backingFile)
{
    if (backingFile < 0)
        return false;
    loop_info64 status {};
    if (::ioctl(loop, LOOP_GET_STATUS64, &status) != 0)
        return false;
    // A descriptor opened with O_PATH needs no read permission on the file, so it proves nothing;
    // neither does a write-only one.
    const int flags = ::fcntl(backingFile, F_GETFL);
    if (flags < 0 || (flags & O_PATH) || ((flags & O_ACCMODE) != O_RDONLY && (flags & O_ACCMODE) != O_RDWR))
        return false;
    // Asked without a round trip to a remote or user-space file system, which
    // the sender could keep from answering.
    struct statx info {};
    constexpr unsigned wanted = STATX_INO | STATX_NLINK;
    // Fields the file system did not fill in cannot be compared, and a link count of 0 means the
    // file has been deleted.
    if (::statx(backingFile, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, wanted, &info) != 0 ||
        (info.stx_mask & wanted) != wanted || info.stx_nlink == 0)
        return false;
    // Inode numbers are unique only within one file system, so the device has to match as well.
    return quint64(makedev(info.stx_dev_major, info.stx_dev_minor)) == quint64(status.lo_device) &&
           quint64(info.stx_ino) == quint64(status.lo_inode);
}

// FAT32 keeps its name at byte 82 and exFAT at byte 3, both padded with spaces to eight
// characters. A short or empty sector fails the size test first.
bool hasFATBootSignature(const QByteArray& sector)
{
    if (sector.size() < 512 || uchar(sector[510]) != 0x55 || uchar(sector[511]) != 0xAA)
        return false;
    return sector.mid(82, 8) == "FAT32   " || sector.mid(3, 8) == "EXFAT   ";
}

void checkStillBacked(const RawDeviceReader::Device& device, const QString& identifier, int backingFile)
{
    // The same file now is not enough: it may have been swapped away and back
    // during the read, which the media sequence number counts.
    if (wholeDisk(identifier).startsWith(QLatin1String("loop")) &&
        (!provesLoopBacking(device.fd(), backingFile) ||
         RawDeviceReader::diskSequence(device.fd()) != device.diskSequence()))
        throw DeviceRefusal(imageRefusal);
}

// Needs no open device. An unknown name or a loop device passes here and is left for check to
// judge.
void precheck(const QString& identifier)
{
    const QString disk = wholeDisk(identifier);
    if (!disk.startsWith(QLatin1String("loop")) && QFileInfo::exists(QStringLiteral("/sys/class/block/") + disk) &&
        !isExternal(disk))
        throw DeviceRefusal(internalRefusal);
}

void check(const RawDeviceReader::Device& device, const QString& identifier, int backingFile)
{
    struct stat info {};
    // The number comes from the open descriptor, so a path that now leads to another device is
    // noticed.
    if (::fstat(device.fd(), &info) != 0 || !S_ISBLK(info.st_mode) ||
        kernelName(major(info.st_rdev), minor(info.st_rdev)) != identifier)
        throw RawDeviceError(rawDeviceError(QStringLiteral("open"), device.path(), ENODEV));
    const QString disk = wholeDisk(identifier);
    if (disk.startsWith(QLatin1String("loop"))) {
        if (!provesLoopBacking(device.fd(), backingFile))
            throw DeviceRefusal(imageRefusal);
    } else if (!isExternal(disk)) {
        throw DeviceRefusal(internalRefusal);
    }
    const QSet<QString> partitions = partitionsOf(disk);
    if (identifier == disk && !partitions.isEmpty())
        throw DeviceRefusal(QStringLiteral("Sorvane reads a partitioned drive only through its partitions."));
    // The whole disk counts, not just the part asked for: sdb1 is refused when sdb2 is mounted as
    // the system's root.
    if (inUseBySystem(partitions + QSet<QString> {disk}))
        throw DeviceRefusal(QStringLiteral("Sorvane does not read a drive that holds the running system."));
    QByteArray sector;
    // A failed read leaves the sector empty, which ends in the same refusal as an unknown file
    // system.
    try {
        sector = RawDeviceReader::read(device, 0, 512);
    } catch (const HelperError&) {
    }
    if (!hasFATBootSignature(sector))
        throw DeviceRefusal(QStringLiteral("Sorvane reads only drives with a FAT32 or exFAT file system."));
}

} // namespace sorvane::helperd::DeviceEligibility
