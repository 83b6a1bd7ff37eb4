#pragma once

#include <QStringList>
#include <optional>

namespace sorvane::RecoveryHelperLiveQAAcceptance {

// With "--recovery-helper-unregister-qa" (which wins) or
// "--recovery-helper-register-qa": really removes or registers the helper on
// this machine. 0 passed, 1 failed, 77 when the helper awaits approval or the
// machine has no service manager to register it with. Blocks; run it off the
// main thread. Nothing without either switch.
std::optional<int> runIfRequested(const QStringList& arguments);

} // namespace sorvane::RecoveryHelperLiveQAAcceptance
