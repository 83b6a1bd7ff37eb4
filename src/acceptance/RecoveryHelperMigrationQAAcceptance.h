#pragma once

#include <QStringList>
#include <optional>

namespace sorvane::RecoveryHelperMigrationQAAcceptance {

// With "--recovery-helper-migration-qa": checks the registration decisions on
// fixed inputs and the helper files inside the application bundle; 0 when all
// pass, 1 at the first failure. Nothing without the switch.
std::optional<int> runIfRequested(const QStringList& arguments);

} // namespace sorvane::RecoveryHelperMigrationQAAcceptance
