/*
 * Gathers disk facts about a path's volume. The mount holding the path gives device numbers, /sys
 * turns these into a kernel name and its whole disk, and lsblk's JSON for that disk is sorted into
 * a map of facts, with blkid asked only for a missing file system type. Names are checked by
 * isDeviceIdentifier() before a /dev path is built from them. A step that fails yields an empty
 * value, so callers leave the fact out or return an empty map. info() and isBlockDevice() ask the
 * shared substitute backend first, at each call.
 */
#include "platform/DiskUtility.h"
#include "platform/FileNames.h"

#include "platform/Substitutable.h"
#include "platform/SystemTools.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace sorvane::platform::DiskUtility {

namespace {
// A function-local static is built at first use, so the slot is ready even for a call made during
// static initialisation.
Substitutable<Backend>& substitute()
{
    static Substitutable<Backend> backend;
    return backend;
}

// Returned by value: a caller goes on with its own copy even when setBackend() changes the slot
// meanwhile.
std::optional<Backend> currentBackend()
{
    return substitute().get();
}

// Trims the newline that ends a sysfs attribute. An unreadable file gives an empty string, which
// later fails number parsing or the comparison with "1".
QString readSysfs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

// Accepts a flag as a JSON boolean, string or number. Null or a missing key gives nothing, so the
// fact is left out instead of being reported as false.
std::optional<bool> jsonFlag(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString() == QLatin1String("1") || value.toString() == QLatin1String("true");
    if (value.isDouble())
        return value.toInt() != 0;
    return std::nullopt;
}

// A byte count from lsblk (a JSON number, or a string in older versions);
// nothing when it is negative, fractional or does not fit 64 bits.
std::optional<qint64> byteCount(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 2^63 is the first double past the range; NaN fails every comparison.
        if (!(number >= 0 && number < 9223372036854775808.0) || number != std::floor(number))
            return std::nullopt;
        return qint64(number);
    }
    if (value.isString()) {
        bool ok = false;
        // Text that is no decimal number or overflows 64 bits clears ok; "-1" parses but is
        // refused by the sign check.
        const qint64 number = value.toString().toLongLong(&ok, 10);
        if (ok && number >= 0)
            return number;
    }
    return std::nullopt;
}

// Searches depth first, since lsblk nests partitions under "children": "sdb1" is found inside the
// entry of "sdb". An empty object means not found.
QJsonObject findDevice(const QJsonArray& devices, const QString& name)
{
    for (const QJsonValue& value : devices) {
        const QJsonObject device = value.toObject();
        if (device.value(QLatin1String("name")).toString() == name)
            return device;
        const QJsonObject child = findDevice(device.value(QLatin1String("children")).toArray(), name);
        if (!child.isEmpty())
            return child;
    }
    return {};
}

// The standard output of a system tool that ended with status 0 within 20 s.
// One that cannot be started at all is said on the log: the facts it gives go
// missing for a reason the machine's owner can mend.
std::optional<QByteArray> toolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // With the null device as input, a tool that reads its standard input meets the end at once
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // False both for a failed start and for the time limit, so the error decides which of the two
    // happened.
    if (!process.waitForFinished(20'000)) {
        if (process.error() == QProcess::FailedToStart) {
            qWarning().noquote() << "Cannot run" << program + QLatin1Char(':') << process.errorString();
            return std::nullopt;
        }
        // The time limit passed: the tool is killed and given up to one more second to be
        // collected, so a call can block for about 21 s.
        process.kill();
        process.waitForFinished(1'000);
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    // blkid's non-zero status for "nothing found" also ends here.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// blkid's TYPE of `target` (probing `offset` bytes in when not 0); empty when
// it names none or this process may not read it.
QString blkidType(const QString& target, qint64 offset = 0)
{
    QStringList arguments {QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"), QStringLiteral("TYPE")};
    // blkid honours -O only in its low-level probing mode, hence -p with it.
    if (offset > 0)
        arguments << QStringLiteral("-p") << QStringLiteral("-O") << QString::number(offset);
    const std::optional<QByteArray> output = toolOutput(SystemTools::blkid, arguments << QStringLiteral("--") << target);
    if (!output)
        return {};
    const QString type = QString::fromLatin1(output->left(64)).trimmed();
    // Only one plain lower-case word passes: "ext4\n" is trimmed to "ext4", while several lines or
    // a word over 32 characters give an empty type.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_]{1,32}$"));
    return plain.match(type).hasMatch() ? type : QString();
}

QString probedFileSystemType(const QString& device)
{
    if (const QString type = blkidType(QStringLiteral("/dev/") + device); !type.isEmpty())
        return type;
    // A disk image on a loop device: its file, which whoever attached it can
    // read, holds what the device does (from the loop's offset, and a
    // partition's start within it).
    const auto backing = detail::loopBacking(device);
    return backing ? blkidType(backing->file, backing->offset) : QString();
}

QVariantMap systemInfo(const QString& path)
{
    // Everything below describes the mount that contains the path, which need not be mounted at
    // the path itself.
    const auto mount = MountTable::mountContaining(path, MountTable::current());
    if (!mount)
        return {};
    QString device = kernelName(mount->major, mount->minor);
    // A FUSE file system has no device numbers of its own; one that names a
    // block device as its source (fsname=/dev/sdb1) reads that device.
    if (device.isEmpty() && mount->fileSystemType.startsWith(QLatin1String("fuse")))
        device = detail::fuseSourceDevice(mount->source);
    // Also stops the empty name of a mount without a block device, such as tmpfs, before it
    // becomes part of a /dev path.
    if (!isDeviceIdentifier(device))
        return {};
    // lsblk is asked about the whole disk because infoFromLsblk() takes the bus, model and
    // removable flags from the disk's entry: for "sdb1" it lists "sdb" with "sdb1" as a child.
    const QString disk = wholeDisk(device);
    const std::optional<QByteArray> listing = toolOutput(
        SystemTools::lsblk, {QStringLiteral("--json"), QStringLiteral("--bytes"), QStringLiteral("--output"),
                             QStringLiteral("NAME,TYPE,TRAN,RM,HOTPLUG,RO,LABEL,FSTYPE,SIZE,MODEL"), QStringLiteral("/dev/") + disk});
    if (!listing)
        return {};
    // Stays absent when statvfs fails, so that unknown free space is not shown as 0. Otherwise it
    // is the blocks open to unprivileged users times the fragment size: 1000 blocks of 4096 bytes
    // make 4096000.
    std::optional<qint64> freeBytes;
    struct statvfs fs {};
    if (::statvfs(platform::FileNames::encode(path).constData(), &fs) == 0)
        freeBytes = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    QVariantMap facts = detail::infoFromLsblk(*listing, device, *mount, freeBytes);
    // Without a udev database lsblk knows no file system type; blkid reads it
    // from the device itself when this process may.
    if (!facts.isEmpty() && !facts.contains(QStringLiteral("FilesystemType")))
        if (const QString type = probedFileSystemType(device); !type.isEmpty())
            facts.insert(QStringLiteral("FilesystemType"), type);
    return facts;
}
} // namespace

void setBackend(std::optional<Backend> backend)
{
    substitute().set(std::move(backend));
}

// Each function of a backend is optional by itself: one that sets only isBlockDevice leaves info()
// to the system.
QVariantMap info(const QString& path)
{
    if (const auto backend = currentBackend(); backend && backend->info)
        return backend->info(path);
    return systemInfo(path);
}

// The pattern is anchored at both ends, so "nvme0n1p2" passes but "sdb/x" does not. Device-mapper
// names such as "dm-0" are outside the rule, and systemInfo() returns an empty map for them.
bool isDeviceIdentifier(const QString& identifier)
{
    static const QRegularExpression rule(QStringLiteral(
        "^(?:sd[a-z]{1,3}[0-9]{0,3}|vd[a-z]{1,3}[0-9]{0,3}|mmcblk[0-9]{1,3}(?:p[0-9]{1,3})?"
        "|nvme[0-9]{1,3}n[0-9]{1,3}(?:p[0-9]{1,3})?|loop[0-9]{1,4}(?:p[0-9]{1,3})?)$"));
    return rule.match(identifier).hasMatch();
}

bool isBlockDevice(const QString& path)
{
    if (const auto backend = currentBackend(); backend && backend->isBlockDevice)
        return backend->isBlockDevice(path);
    struct stat info {};
    // stat follows symbolic links, so a link to a block device node counts as one; a failed stat
    // gives false.
    return ::stat(platform::FileNames::encode(path).constData(), &info) == 0 && S_ISBLK(info.st_mode);
}

QString kernelName(quint32 major, quint32 minor)
{
    // The entry is a link to the device's own folder, whose last part is the name: 8:17 usually
    // leads to a folder ending in "sdb1".
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    // The kernel's link, read by its bytes as every path is.
    const QString target = platform::FileNames::canonical(link);
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

QString wholeDisk(const QString& name)
{
    // The kernel puts a "partition" attribute only in a partition's folder; without it the name is
    // taken as a whole disk.
    const QString sysfs = QStringLiteral("/sys/class/block/") + name;
    if (!QFileInfo::exists(sysfs + QStringLiteral("/partition")))
        return name;
    // The link must be resolved first, as /sys/class/block is flat. The real folder
    // ".../block/sdb/sdb1" has "sdb" as its parent.
    const QString resolved = platform::FileNames::canonical(sysfs);
    const QString parent = QFileInfo(QFileInfo(resolved).path()).fileName();
    return parent.isEmpty() ? name : parent;
}

// A missing or unreadable attribute counts as not removable.
bool isRemovableDisk(const QString& wholeDiskName)
{
    return readSysfs(QStringLiteral("/sys/class/block/") + wholeDiskName + QStringLiteral("/removable")) == QLatin1String("1");
}

namespace detail {

std::optional<LoopBacking> loopBacking(const QString& device)
{
    if (!isDeviceIdentifier(device))
        return std::nullopt;
    // The "loop" folder belongs to the whole loop device, so "loop3p1" is looked up through
    // "loop3".
    const QString disk = wholeDisk(device);
    if (!disk.startsWith(QLatin1String("loop")))
        return std::nullopt;
    const QString loop = QStringLiteral("/sys/class/block/") + disk + QStringLiteral("/loop/");
    LoopBacking backing;
    QFile record(loop + QStringLiteral("backing_file"));
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel ends the name with a newline; the name's own bytes stay as they are.
    QByteArray name = record.read(4096);
    if (name.endsWith('\n'))
        name.chop(1);
    backing.file = platform::FileNames::decode(name);
    bool ok = false;
    // An unreadable offset clears ok and gives nothing, since probing from 0 could read the wrong
    // part of the file.
    backing.offset = readSysfs(loop + QStringLiteral("offset")).toLongLong(&ok);
    if (!ok || backing.offset < 0)
        return std::nullopt;
    if (device != disk) {
        // The kernel counts a partition's start in 512-byte units: a start of 2048 adds 1048576
        // bytes to the loop's offset. The limit is checked by division, before multiplying, so the
        // sum cannot overflow.
        const qint64 start = readSysfs(QStringLiteral("/sys/class/block/") + device + QStringLiteral("/start")).toLongLong(&ok);
        if (!ok || start < 0 || start > (std::numeric_limits<qint64>::max() - backing.offset) / 512)
            return std::nullopt;
        backing.offset += start * 512;
    }
    // Only a regular file: a device or a pipe put at that name is not probed.
    struct stat info {};
    if (!backing.file.startsWith(QLatin1Char('/')) ||
        ::stat(platform::FileNames::encode(backing.file).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return backing;
}

// The source is text chosen by whoever mounted the file system, so it must pass both the name rule
// and a check of the node: "/dev/mapper/x" leaves "mapper/x", which the rule refuses.
QString fuseSourceDevice(const QString& source)
{
    if (!source.startsWith(QLatin1String("/dev/")))
        return {};
    const QString name = source.mid(5);
    if (!isDeviceIdentifier(name) || !isBlockDevice(source))
        return {};
    return name;
}

// The transport is tested before the disk's name where both could apply: an "mmcblk" disk on "usb"
// is "USB". The "vd" prefix comes last, for disks whose transport matched nothing above.
QString busProtocol(const QString& transport, const QString& wholeDiskName)
{
    const QString t = transport.toLower();
    if (t == QLatin1String("usb"))
        return QStringLiteral("USB");
    if (t == QLatin1String("mmc") || wholeDiskName.startsWith(QLatin1String("mmcblk")))
        return QStringLiteral("SD Card");
    if (t == QLatin1String("sata"))
        return QStringLiteral("SATA");
    if (t == QLatin1String("ata"))
        return QStringLiteral("ATA");
    if (t == QLatin1String("nvme"))
        return QStringLiteral("PCI-Express");
    if (t == QLatin1String("sas") || t == QLatin1String("spi"))
        return QStringLiteral("SAS");
    if (t == QLatin1String("ieee1394"))
        return QStringLiteral("FireWire");
    if (wholeDiskName.startsWith(QLatin1String("vd")))
        return QStringLiteral("VirtIO");
    return {};
}

// Bus, model and removable flags come from the disk's entry; label, type, size and read-only flag
// from the device's own. For a whole disk both are the same entry.
QVariantMap infoFromLsblk(const QByteArray& json, const QString& deviceName, const MountTable::Mount& mount,
                          std::optional<qint64> freeBytes)
{
    // Malformed JSON turns into an empty array here, and so into an empty map.
    const QJsonArray devices = QJsonDocument::fromJson(json).object().value(QLatin1String("blockdevices")).toArray();
    if (devices.isEmpty())
        return {};
    // The caller lists one whole disk, so the first entry is that disk.
    const QJsonObject disk = devices.first().toObject();
    QJsonObject device = findDevice(devices, deviceName);
    if (device.isEmpty())
        return {};
    const QString diskName = disk.value(QLatin1String("name")).toString();
    QVariantMap info;
    if (isDeviceIdentifier(deviceName))
        info.insert(QStringLiteral("DeviceIdentifier"), deviceName);
    const bool virtualDisk = disk.value(QLatin1String("type")).toString() == QLatin1String("loop") ||
                             diskName.startsWith(QLatin1String("loop"));
    info.insert(QStringLiteral("VirtualOrPhysical"), virtualDisk ? QStringLiteral("Virtual") : QStringLiteral("Physical"));
    if (virtualDisk)
        info.insert(QStringLiteral("MediaName"), QStringLiteral("Disk Image"));
    else if (const QString model = disk.value(QLatin1String("model")).toString().trimmed(); !model.isEmpty())
        info.insert(QStringLiteral("MediaName"), model);
    const QString bus = busProtocol(disk.value(QLatin1String("tran")).toString(), diskName);
    if (!bus.isEmpty())
        info.insert(QStringLiteral("BusProtocol"), bus);
    if (const auto removable = jsonFlag(disk.value(QLatin1String("rm"))))
        info.insert(QStringLiteral("RemovableMedia"), *removable);
    // One flag feeds two facts: a hotplug disk is both ejectable and external. Without the flag
    // neither is given.
    if (const auto hotplug = jsonFlag(disk.value(QLatin1String("hotplug")))) {
        info.insert(QStringLiteral("Ejectable"), *hotplug);
        info.insert(QStringLiteral("DeviceLocation"), *hotplug ? QStringLiteral("External") : QStringLiteral("Internal"));
    }
    if (const QJsonValue label = device.value(QLatin1String("label")); label.isString())
        info.insert(QStringLiteral("VolumeName"), label.toString());
    // FUSE mounts report "fuseblk"; the device's own type is the real one.
    if (const QJsonValue type = device.value(QLatin1String("fstype")); type.isString() && !type.toString().isEmpty())
        info.insert(QStringLiteral("FilesystemType"), type.toString());
    // The mount table's name is skipped for FUSE, where it tells of the driver's interface, not of
    // the format on the device.
    if (!mount.fileSystemType.isEmpty() && !mount.fileSystemType.startsWith(QLatin1String("fuse")))
        info.insert(QStringLiteral("FilesystemName"), mount.fileSystemType);
    if (const auto size = byteCount(device.value(QLatin1String("size"))))
        info.insert(QStringLiteral("TotalSize"), *size);
    if (freeBytes)
        info.insert(QStringLiteral("VolumeFreeSpace"), *freeBytes);
    const auto deviceReadOnly = jsonFlag(device.value(QLatin1String("ro")));
    // Either side is enough: a read-only device under a writable mount still reports true. A
    // missing device flag counts as writable.
    info.insert(QStringLiteral("ReadOnlyVolume"), mount.isReadOnly() || deviceReadOnly.value_or(false));
    return info;
}

} // namespace detail
} // namespace sorvane::platform::DiskUtility
