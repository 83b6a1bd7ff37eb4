#pragma once

#include <QString>

namespace sorvane {

// The settings screen's line on the recovery helper.
namespace HelperStatus {

// The service manager's view of the current helper.
enum class ServiceState { notRegistered, enabled, requiresApproval, notFound };

struct Facts {
    bool currentHelperBundled = false;
    int installedLegacyCount = 0;
    ServiceState state = ServiceState::notFound;
    // False where no service manager runs that could start the helper.
    bool serviceManagerAvailable = true;
};

// The status text in `language` (keyed table, English fallback).
QString description(const QString& language, const Facts& facts);

} // namespace HelperStatus
} // namespace sorvane
