#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace sorvane::platform {

// The machine's memory figures, read from /proc/meminfo and /proc/pressure/memory.
// The reader's arithmetic works on the page classes of a host virtual-memory
// statistics record; Linux keeps different books, so they are filled like this:
//  - active, inactive: "Active", "Inactive" (anonymous and file-backed LRU pages);
//  - wired: memory the kernel cannot reclaim: "Unevictable" + "SUnreclaim" +
//    "KernelStack" + "PageTables";
//  - compressor: the zswap pool ("Zswap"; 0 when the kernel reports none);
//  - purgeable: 0 (Linux has no class of pages that applications hand back);
//  - external: file-backed pages, "Active(file)" + "Inactive(file)".
// So "in use minus reclaimable" is anonymous plus kernel memory plus the zswap pool.
//
// Pressure is the kernel's pressure-stall information turned into the three
// levels the performance check shows: 4 (high) when every task stalled on memory
// for at least 10 % of the last ten seconds ("full avg10"), 2 (elevated) when some
// task did ("some avg10" at least 10 %), else 1 (normal).
namespace SystemMemory {

struct VmStatistics {
    std::uint64_t active = 0;
    std::uint64_t inactive = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressor = 0;
    std::uint64_t purgeable = 0;
    std::uint64_t external = 0;
    bool operator==(const VmStatistics&) const = default;
};

// Physical memory in bytes ("MemTotal", else the system's page count); never fails.
std::uint64_t physicalMemory();
// Page counts as above; absent when /proc/meminfo cannot be read.
std::optional<VmStatistics> vmStatistics();
// Bytes per page.
std::uint64_t pageSize();
// Swap in use in bytes ("SwapTotal" - "SwapFree"); absent when unreadable.
std::optional<std::uint64_t> swapUsed();
// 1, 2 or 4 as above; absent when pressure-stall information is unavailable.
std::optional<int> pressureLevel();

namespace detail {
std::optional<VmStatistics> parseVmStatistics(const QByteArray& meminfo, std::uint64_t pageSize);
std::optional<std::uint64_t> parseSwapUsed(const QByteArray& meminfo);
std::optional<std::uint64_t> parseTotal(const QByteArray& meminfo);
std::optional<int> parsePressure(const QByteArray& pressure);
} // namespace detail

} // namespace SystemMemory
} // namespace sorvane::platform
