#pragma once

#include <QString>

namespace sorvane {

// The application folder that keeps the cleanup history, the journal and the
// diagnostics exports: "Sorvane" in the user's data folder. Reading it creates
// nothing; each writer creates the folder it needs.
namespace CleanupHistoryLocation {
QString directory();
} // namespace CleanupHistoryLocation

} // namespace sorvane
