#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace sorvane::helperd::DeviceEligibility {

// The daemon serves a device only when it is a whole disk or partition of the
// shared device rule, a block device, removable or on an external bus (a loop
// device only when the asking user could read its backing file), holds no
// mounted system file system or active swap, and starts with a FAT32 or exFAT
// boot sector. Returns the device's size in bytes; throws HelperError with the
// reason otherwise.
qint64 check(const QString& identifier, uid_t peerUid, gid_t peerGid);

// Whether the user could open the file for reading through its own path:
// search rights on every folder above it and read rights on the file.
bool userCanRead(const QString& path, uid_t uid, gid_t gid);

// A first sector with a FAT32 or exFAT boot signature.
bool hasFATBootSignature(const QByteArray& sector);

} // namespace sorvane::helperd::DeviceEligibility
