#pragma once

#include <cstdint>
#include <optional>

namespace sorvane {

// The machine's memory figures at one moment. A plain record.
struct ResourceSystemSnapshot {
    // Physical memory in bytes; always present.
    std::uint64_t total = 0;
    // Memory in use in bytes, never above total; absent when the statistics fail.
    std::optional<std::uint64_t> used;
    // Bytes held compressed; absent with used.
    std::optional<std::uint64_t> compressed;
    // Swap in use in bytes.
    std::optional<std::uint64_t> swap;
    // Pressure level: 1 normal, 2 elevated, 4 high.
    std::optional<std::int64_t> pressure;

    bool operator==(const ResourceSystemSnapshot&) const = default;
};

} // namespace sorvane
