/*
 * Derives memory totals, page counts, swap use and a pressure level from the kernel's text files
 * under /proc. The public functions read a file afresh on each call and hand its text to a parser
 * in `detail`, which touches no system state and so can be run on sample text. A file that cannot
 * be read, or lacks a required field, gives an absent result; only the physical memory size has a
 * second source.
 */
#include "platform/SystemMemory.h"

#include "platform/ProcessTable.h"

#include <QByteArrayList>

#include <limits>
#include <map>
#include <unistd.h>

namespace sorvane::platform::SystemMemory {

namespace {

// Every "Key: N kB" line of /proc/meminfo, in bytes.
std::map<QByteArray, std::uint64_t> meminfoFields(const QByteArray& meminfo)
{
    std::map<QByteArray, std::uint64_t> fields;
    for (const QByteArray& line : meminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayList parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qulonglong value = parts.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        const bool kilobytes = parts.value(1) == "kB";
        // A value that would overflow when turned into bytes is dropped like an unreadable one,
        // rather than wrapping to a small number.
        if (kilobytes && value > std::numeric_limits<std::uint64_t>::max() / 1024)
            continue;
        // "Active(file):  2048 kB" is stored under "Active(file)" as 2097152; a line without the
        // unit keeps its plain number.
        fields[line.left(colon)] = kilobytes ? value * 1024 : value;
    }
    return fields;
}

std::optional<QByteArray> meminfo()
{
    return ProcessTable::detail::readProcFile("/proc/meminfo");
}

} // namespace

namespace detail {

std::optional<VmStatistics> parseVmStatistics(const QByteArray& meminfo, std::uint64_t pageSize)
{
    if (pageSize == 0)
        return std::nullopt;
    const auto fields = meminfoFields(meminfo);
    const auto need = [&](const char* key) -> std::optional<std::uint64_t> {
        const auto it = fields.find(key);
        // Bytes become whole pages, rounded down: 2097152 bytes with 4096-byte pages are 512.
        return it == fields.end() ? std::nullopt : std::optional<std::uint64_t>(it->second / pageSize);
    };
    const auto optional = [&](const char* key) { return need(key).value_or(0); };
    const auto active = need("Active");
    const auto inactive = need("Inactive");
    const auto activeFile = need("Active(file)");
    const auto inactiveFile = need("Inactive(file)");
    // These four fields are required; the ones read through `optional` count as 0 when the kernel
    // does not report them.
    if (!active || !inactive || !activeFile || !inactiveFile)
        return std::nullopt;
    VmStatistics stats;
    stats.active = *active;
    stats.inactive = *inactive;
    stats.wired = optional("Unevictable") + optional("SUnreclaim") + optional("KernelStack") + optional("PageTables");
    stats.compressor = optional("Zswap");
    stats.purgeable = 0;
    stats.external = *activeFile + *inactiveFile;
    return stats;
}

std::optional<std::uint64_t> parseSwapUsed(const QByteArray& meminfo)
{
    const auto fields = meminfoFields(meminfo);
    const auto total = fields.find("SwapTotal");
    const auto free = fields.find("SwapFree");
    if (total == fields.end() || free == fields.end())
        return std::nullopt;
    // The values are unsigned, so a free amount above the total must give 0 instead of wrapping
    // around.
    return total->second > free->second ? total->second - free->second : 0;
}

std::optional<std::uint64_t> parseTotal(const QByteArray& meminfo)
{
    const auto fields = meminfoFields(meminfo);
    const auto it = fields.find("MemTotal");
    if (it == fields.end() || it->second == 0)
        return std::nullopt;
    return it->second;
}

std::optional<int> parsePressure(const QByteArray& pressure)
{
    std::optional<double> some;
    std::optional<double> full;
    for (const QByteArray& line : pressure.split('\n')) {
        const QByteArrayList parts = line.simplified().split(' ');
        // Only the ten-second average is used: "some avg10=12.50 avg60=3.00" yields 12.5, and
        // mid(6) skips the "avg10=" prefix.
        if (parts.size() < 2 || !parts[1].startsWith("avg10="))
            continue;
        bool ok = false;
        const double value = parts[1].mid(6).toDouble(&ok);
        if (!ok)
            continue;
        if (parts[0] == "some")
            some = value;
        else if (parts[0] == "full")
            full = value;
    }
    if (!some)
        return std::nullopt;
    // The stall of all tasks is tested first, as it outranks the partial one: some 25 with full 12
    // gives 4, some 25 with full 3 gives 2, some 4 with full 3 gives 1. A missing "full" line only
    // rules out level 4.
    if (full && *full >= 10.0)
        return 4;
    return *some >= 10.0 ? 2 : 1;
}

} // namespace detail

std::uint64_t physicalMemory()
{
    if (const auto text = meminfo()) {
        if (const auto total = detail::parseTotal(*text))
            return *total;
    }
    // Reached when meminfo cannot be read or has no non-zero MemTotal; 0 then means the size is
    // unknown.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? std::uint64_t(pages) * pageSize() : 0;
}

std::optional<VmStatistics> vmStatistics()
{
    const auto text = meminfo();
    return text ? detail::parseVmStatistics(*text, pageSize()) : std::nullopt;
}

std::uint64_t pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    // The fallback keeps the result above zero, which the division into pages relies on.
    return size > 0 ? std::uint64_t(size) : 4096;
}

std::optional<std::uint64_t> swapUsed()
{
    const auto text = meminfo();
    return text ? detail::parseSwapUsed(*text) : std::nullopt;
}

std::optional<int> pressureLevel()
{
    const auto text = ProcessTable::detail::readProcFile("/proc/pressure/memory");
    return text ? detail::parsePressure(*text) : std::nullopt;
}

} // namespace sorvane::platform::SystemMemory
