#pragma once

#include "network/ConnectionCheckReport.h"
#include "network/ProxyServiceSnapshot.h"

#include <QHash>

#include <optional>

namespace sorvane {

// Whether the screen recommends clearing the current connection's proxy.
enum class ProxyResetGuidance { noCurrentConnection, noProxy, checking, healthy, recommended };

inline size_t qHash(ProxyResetGuidance guidance, size_t seed = 0) { return ::qHash(int(guidance), seed); }

namespace ProxyResetGuidances {

// The verdict for the current primary service (none when no service is known)
// and the latest connection check. A service without proxy settings is never
// offered a reset, whatever the check found; a working proxy is left alone.
ProxyResetGuidance evaluate(const std::optional<ProxyServiceSnapshot>& service, const ConnectionCheckReport& report);

} // namespace ProxyResetGuidances

} // namespace sorvane
