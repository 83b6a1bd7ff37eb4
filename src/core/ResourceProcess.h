#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace sorvane {

// One process of the current user, as the process reader lists it.
struct ResourceProcess {
    std::int32_t pid = 0;
    std::int32_t parent = 0;
    // Start time in microseconds since the Unix epoch.
    std::uint64_t started = 0;
    // Full path of the executable.
    QString path;
    // Physical memory footprint in bytes; absent when the usage cannot be read.
    std::optional<std::uint64_t> footprint;
    // User plus system CPU time in nanoseconds; absent with footprint.
    std::optional<std::uint64_t> cpuTime;

    // "<pid>:<started>": a later process that reuses the pid has another identity.
    QString identity() const;

    bool operator==(const ResourceProcess&) const = default;
};

} // namespace sorvane
