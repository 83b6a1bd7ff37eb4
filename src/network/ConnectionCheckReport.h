#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace sorvane {

// The two steps of the connection check: the name lookup, then the secure web
// request.
struct ConnectionCheckReport {
    enum class StepState { idle, checking, passed, failed };

    StepState dns = StepState::idle;
    StepState https = StepState::idle;
    // Explains the first failed step; none while no step failed.
    std::optional<QString> detail;

    // Both steps idle, no detail.
    static const ConnectionCheckReport& idle();
    // Both steps checking, no detail.
    static const ConnectionCheckReport& checking();

    bool operator==(const ConnectionCheckReport&) const = default;
};

inline size_t qHash(ConnectionCheckReport::StepState state, size_t seed = 0) { return ::qHash(int(state), seed); }

} // namespace sorvane
