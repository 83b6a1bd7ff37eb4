#pragma once

#include <QString>

namespace sorvane::platform {

// Per-user locations. Home-relative ones are derived afresh on every call, so a
// change of $HOME (tests) is seen at once.
namespace Locations {

// Every per-user folder is read from the bytes of $HOME and the XDG variables
// with FileNames::decode, so a name that is not UTF-8 keeps each byte; only the
// calls of the system that go through FileNames::encode reach such a folder
// (FileNames::readsAsText tells when Qt's file classes may be given it too).

// The current user's home folder: $HOME ("/" when it is unset or empty).
QString home();
// "<home>/Library/..." style location under the home folder.
QString inHome(const QString& relative);
// $XDG_DATA_HOME, or "<home>/.local/share" when it is unset or not absolute.
QString dataHome();
// $XDG_CONFIG_HOME, or "<home>/.config" when it is unset or not absolute.
QString configHome();
// The application's folder in the user's data location: "<data>/Sorvane".
// Reading it creates nothing.
QString applicationSupportDirectory();
// Points QSettings at configHome(). Qt finds that folder from a decoded path in
// which a byte that is not UTF-8 became U+FFFD, and would create a folder of that
// name; a config folder Qt cannot name is reached through a descriptor held open
// for the life of the process ("/proc/self/fd/N"), which names no byte at all.
// False when the config folder can be neither created nor opened (the settings
// then stay where they were pointed).
bool pointSettingsAtConfigHome();
// A private temporary folder of the current user (mode 0700, owner checked),
// created on demand under the system temporary folder; /tmp itself is shared.
// A folder this process made is removed at its exit when it is empty.
// Returns an empty string when no safe folder can be had. With `create` false
// only an existing one is returned (a clean-up need not make it).
QString privateTemporaryDirectory(bool create = true);
// The Sorvane.app bundle the running executable lies in ("" when it runs
// outside a bundle, as tests do, unless a test sets one).
QString mainBundlePath();
void setMainBundlePathForTesting(const QString& path);
// "<bundle>/Contents/Resources".
QString bundleResourcesDirectory();

} // namespace Locations
} // namespace sorvane::platform
