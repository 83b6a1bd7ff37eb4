#pragma once

#include "platform/MountTable.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace sorvane::platform::DiskUtility {

// Disk facts of the location's volume under the keys a disk utility reports
// ("DeviceIdentifier", "BusProtocol", "RemovableMedia", "Ejectable",
// "DeviceLocation", "VirtualOrPhysical", "MediaName", "VolumeName",
// "FilesystemType", "FilesystemName", "TotalSize", "VolumeFreeSpace",
// "ReadOnlyVolume"), filled from /proc/self/mountinfo, statvfs, /sys/class/block
// and `lsblk --json`. Empty when the location is on no block device or nothing
// can be learnt. Kernel device names never appear in the bus texts.
QVariantMap info(const QString& path);

// The one Linux rule for whole disks and partitions: sdX[N], vdX[N],
// mmcblkN[pM], nvmeNnM[pK], loopN[pM].
bool isDeviceIdentifier(const QString& identifier);
// Whether `path` is a block device node.
bool isBlockDevice(const QString& path);

// Kernel name of the block device with these numbers ("sdb1"), empty when none.
QString kernelName(quint32 major, quint32 minor);
// The block device's folder under /sys/devices, which tells the bus it hangs
// off ("/sys/devices/pci0000:00/.../usb2/.../block/sdb"): one readlink of its
// /sys/class/block entry. Empty when there is no such device.
QString deviceFolder(const QString& kernelName);
// The whole disk a partition belongs to ("sdb1" -> "sdb"); the name itself for a disk.
QString wholeDisk(const QString& kernelName);
// /sys/class/block/<disk>/removable is 1.
bool isRemovableDisk(const QString& wholeDiskName);

// Tests substitute the system with their own answers.
struct Backend {
    std::function<QVariantMap(const QString& path)> info;
    std::function<bool(const QString& path)> isBlockDevice;
};
void setBackend(std::optional<Backend> backend);

namespace detail {
// The image file behind a loop device (or a partition of one) and where the
// device starts in it; nothing for another device, or when it is not a
// regular file.
struct LoopBacking {
    QString file;
    qint64 offset = 0;
};
std::optional<LoopBacking> loopBacking(const QString& device);
// The device a FUSE mount names as its source ("/dev/loop3" -> "loop3"), when
// that is a block device of the identifier rule; empty otherwise.
QString fuseSourceDevice(const QString& source);
// Bus text for a lsblk transport, or empty: only fixed words, never device names.
QString busProtocol(const QString& transport, const QString& wholeDiskName);
// Builds the facts from lsblk's JSON for the whole disk (with its children).
QVariantMap infoFromLsblk(const QByteArray& json, const QString& deviceName, const MountTable::Mount& mount,
                          std::optional<qint64> freeBytes);
} // namespace detail

} // namespace sorvane::platform::DiskUtility
