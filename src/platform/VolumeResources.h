#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sorvane::platform::VolumeResources {

// The volume resource values of a location (the volume that holds it).
struct Values {
    std::optional<QString> volumeName;
    std::optional<bool> volumeIsLocal;
    std::optional<bool> volumeIsRemovable;
    std::optional<qint64> volumeTotalCapacity;
    std::optional<qint64> volumeAvailableCapacity;
    std::optional<bool> volumeIsReadOnly;

    bool operator==(const Values&) const = default;
};

// Mount points of visible volumes: block-device and network mounts from
// /proc/self/mountinfo (pseudo file systems and system folders are hidden).
QStringList mountedVolumePaths();
// Values from mountinfo, statvfs, /sys/class/block and /dev/disk/by-label;
// nothing when the location cannot be examined.
std::optional<Values> values(const QString& path);

// Tests substitute the system with their own answers.
struct Backend {
    std::function<QStringList()> mountedVolumePaths;
    std::function<std::optional<Values>(const QString& path)> values;
};
void setBackend(std::optional<Backend> backend);

} // namespace sorvane::platform::VolumeResources
