#pragma once

#include <QString>

namespace sorvane::platform {

// Fixed system locations ("/Applications", "/Library/LaunchAgents", ...) are used as
// they stand, prefixed with $SORVANE_SYSTEM_ROOT when it is set, so a test can lay
// out a whole macOS-shaped tree in a temporary folder.
namespace SystemLocations {

// The root that fixed locations live under: "" normally, the override in tests.
QString root();
// "/Applications" -> "$SORVANE_SYSTEM_ROOT/Applications" (or unchanged).
QString path(const QString& systemPath);
// The inverse of path(): a location under the root back in its system form,
// any other path unchanged.
QString systemForm(const QString& physicalPath);

} // namespace SystemLocations
} // namespace sorvane::platform
