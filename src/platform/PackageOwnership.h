#pragma once

#include "platform/Substitutable.h"

#include <QString>

#include <functional>
#include <optional>

namespace sorvane::platform {

// Which installed Debian package a file belongs to, as the package manager's
// database records it ("dpkg-query -S"). A file the package manager put in
// place is removed by the package manager, never moved away by hand.
namespace PackageOwnership {

using Lookup = std::function<std::optional<QString>(const QString& path)>;

// The package's name, or nothing when no package owns the path (or the
// package manager cannot be asked).
std::optional<QString> owningPackage(const QString& path);

namespace detail {
// The package name from dpkg-query's "package[:arch]: path" line for `path`;
// nothing when the answer is not a well-formed package name.
std::optional<QString> packageFromQueryOutput(const QString& output, const QString& path);
// The substitutable lookup; none means the system's.
Substitutable<Lookup>& lookupSlot();
} // namespace detail

// Replaces the lookup for the lifetime of the object (tests).
using ScopedOverride = ScopedSubstitute<Lookup, &detail::lookupSlot>;

} // namespace PackageOwnership
} // namespace sorvane::platform
