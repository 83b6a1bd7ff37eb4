#pragma once

#include <QString>

namespace sorvane::platform {

// Per-user locations. Home-relative ones are derived afresh on every call, so a
// change of $HOME (tests) is seen at once.
namespace Locations {

// The current user's home folder.
QString home();
// "<home>/Library/..." style location under the home folder.
QString inHome(const QString& relative);
// The application's folder in the user's data location: "<data>/Sorvane".
// Reading it creates nothing.
QString applicationSupportDirectory();
// A private temporary folder of the current user (mode 0700, owner checked),
// created on demand under the system temporary folder; /tmp itself is shared.
// Returns an empty string when no safe folder can be had.
QString privateTemporaryDirectory();
// The Sorvane.app bundle the running executable lies in ("" when it runs
// outside a bundle, as tests do, unless a test sets one).
QString mainBundlePath();
void setMainBundlePathForTesting(const QString& path);
// "<bundle>/Contents/Resources".
QString bundleResourcesDirectory();

} // namespace Locations
} // namespace sorvane::platform
