#include "recovery/RecoveryScanState.h"

namespace sorvane {

QString RecoveryScanState::label() const
{
    switch (kind) {
    case Case::idle: return QStringLiteral("Ready");
    case Case::scanning: return QStringLiteral("Scanning");
    case Case::exporting: return QStringLiteral("Exporting");
    case Case::completed: return QStringLiteral("Complete");
    case Case::failed: return QStringLiteral("Needs attention");
    }
    return {};
}

} // namespace sorvane
