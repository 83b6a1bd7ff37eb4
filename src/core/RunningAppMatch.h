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

// The bundle path as a process's executable names it: the kernel gives that
// path with every link resolved, so a bundle reached through a linked folder
// (a ~/Applications that links elsewhere) is compared by its resolved path.
// Standardised as it stands where it cannot be resolved.
QString resolvedPath(const QString& path);

// True when a process of one of these kernel names (whose executable could not
// be read) may run the application: an executable in its Contents/MacOS
// folder has that name, as far as the kernel keeps one (15 bytes).
bool mayRunAmong(const QList<QByteArray>& unreadNames, const QString& appPath);

// True when the application's bundle, links resolved, is this application's own
// bundle; a copy elsewhere on disk is not.
bool isCurrentApplication(const AppInfo& app);
// The same rule for a bundle path.
bool isCurrentApplicationPath(const QString& appPath);

} // namespace RunningAppMatch
} // namespace sorvane
