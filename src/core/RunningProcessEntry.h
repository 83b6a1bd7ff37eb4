#pragma once

#include <QString>

#include <cstdint>

namespace sorvane {

// One entry of the scanner's process snapshot. Despite its name, rss holds the
// process's physical footprint in bytes (0 when it could not be read).
struct RunningProcessEntry {
    std::int32_t pid = 0;
    QString path;
    std::int64_t rss = 0;

    bool operator==(const RunningProcessEntry&) const = default;
};

} // namespace sorvane
