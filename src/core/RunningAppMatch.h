#pragma once

#include "core/AppInfo.h"

#include <QString>

namespace sorvane {

// The two path rules that tie a process to an application bundle.
namespace RunningAppMatch {

// True when the executable lies inside the bundle: its standardised path begins
// with the bundle's standardised path followed by "/". The bundle path itself and
// a sibling such as "Foo.app.old" do not count.
bool contains(const QString& executablePath, const QString& appPath);

// True when the application's bundle, links resolved, is this application's own
// bundle; a copy elsewhere on disk is not.
bool isCurrentApplication(const AppInfo& app);
// The same rule for a bundle path.
bool isCurrentApplicationPath(const QString& appPath);

} // namespace RunningAppMatch
} // namespace sorvane
