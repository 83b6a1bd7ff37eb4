#pragma once

#include <QString>

namespace sorvane {

// The two path rules that tie a process to an application bundle.
namespace RunningAppMatch {

// True when the executable lies inside the bundle: its standardised path begins
// with the bundle's standardised path followed by "/". The bundle path itself and
// a sibling such as "Foo.app.old" do not count.
bool contains(const QString& executablePath, const QString& appPath);

// True when the bundle at this path, links resolved, is this application's own
// bundle; a copy elsewhere on disk is not.
bool isCurrentApplicationPath(const QString& appPath);

// For an application record (anything with a `path` member, such as AppInfo).
template <typename App>
bool isCurrentApplication(const App& app)
{
    return isCurrentApplicationPath(app.path);
}

} // namespace RunningAppMatch
} // namespace sorvane
