/*
 * Maps a state's kind to its English label and its colour; the failure message plays no part in
 * either.
 */
#include "recovery/RecoveryScanState.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"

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
    // Reached only if kind holds a value outside the enumerators. The switch has no default, so a
    // compiler can warn when a new case is left out.
    return {};
}

AdaptiveColor RecoveryScanState::tint() const
{
    switch (kind) {
    case Case::idle: return SystemColors::secondary();
    case Case::scanning:
    case Case::exporting: return AppTheme::blue();
    case Case::completed: return AppTheme::teal();
    case Case::failed: return SystemColors::orange();
    }
    return SystemColors::secondary();
}

} // namespace sorvane
