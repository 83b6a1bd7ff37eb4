#pragma once

#include <QStringList>

namespace sorvane {

// The outcome of a successful proxy reset.
struct ProxyResetResult {
    // The primary service's name, or empty when it had nothing to clear.
    QStringList resetServiceNames;
    // A VPN service is refused with an error rather than skipped, so the reset
    // leaves this empty.
    QStringList skippedVPNServiceNames;

    bool operator==(const ProxyResetResult&) const = default;
};

} // namespace sorvane
