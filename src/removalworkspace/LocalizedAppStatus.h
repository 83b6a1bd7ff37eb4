#pragma once

#include "core/AppInfo.h"

#include <QString>

namespace sorvane {

// The one status word of an application, from the keyed text table: locked
// (protected), running, background (has launch agents) or ready.
QString localizedAppStatus(const AppInfo& app, const QString& language);

} // namespace sorvane
