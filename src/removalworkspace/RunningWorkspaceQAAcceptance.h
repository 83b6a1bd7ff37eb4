#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace sorvane::RunningWorkspaceQAAcceptance {

// The three verdicts of the proxy guidance that the last stage checks, each true
// when the guidance rates its fixture as expected: a working proxied connection
// healthy, a failed one recommended for review, a direct one without a proxy.
// The entry point hands the verdicts in, so tests can break one at a time.
struct ProxyGuidanceChecks {
    std::function<bool()> workingProxiedIsHealthy;
    std::function<bool()> failedProxiedIsRecommended;
    std::function<bool()> directHasNoProxy;
};

// The checks on the network check's own guidance.
ProxyGuidanceChecks standardProxyGuidanceChecks();

// "--running-workspace-qa": checks the running-app rules, the model's running
// list and the explanation of a running startup item, then the proxy guidance;
// prints one PASS or FAIL line per check to `out` and returns the status (0 when
// every check passed). Nothing when the switch is absent.
std::optional<int> runIfRequested(const QStringList& arguments,
                                  const std::optional<ProxyGuidanceChecks>& proxyGuidance, QTextStream& out);
// The same, printing to standard output.
std::optional<int> runIfRequested(const QStringList& arguments,
                                  const std::optional<ProxyGuidanceChecks>& proxyGuidance = std::nullopt);

} // namespace sorvane::RunningWorkspaceQAAcceptance
