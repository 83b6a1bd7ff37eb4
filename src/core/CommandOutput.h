#pragma once

#include <QString>

#include <cstdint>

namespace sorvane {

// The result of one child process.
struct CommandOutput {
    // Exit code, or the signal number for a child ended by a signal.
    std::int32_t status = 0;
    // Standard output and error as UTF-8; empty when unreadable or not valid UTF-8.
    QString stdout;
    QString stderr;

    // Both streams trimmed, the empty ones dropped, the rest joined by "\n".
    QString combined() const;

    bool operator==(const CommandOutput&) const = default;
};

} // namespace sorvane
