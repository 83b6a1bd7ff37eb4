#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace sorvane {

// One running application as a target of the performance check. A plain record.
struct ResourceAppTarget {
    std::int32_t pid = 0;
    // Start time of the main process in microseconds, as ResourceReader::identity gives it.
    std::uint64_t started = 0;
    // The application's standardised bundle path.
    QString path;
    // Localised name, else the bundle's file name without extension.
    QString name;
    // Bundle identifier; empty when the application has none.
    QString bundleID;
    std::optional<QDateTime> launched;
    bool frontmost = false;

    bool operator==(const ResourceAppTarget&) const = default;
};

} // namespace sorvane
