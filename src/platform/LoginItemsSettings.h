#pragma once

#include <QString>
#include <functional>

namespace sorvane::platform {

// Stands in for the system's Login Items settings page: on Linux the programs
// that start at login are the entries of the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), so that folder is what opens.
namespace LoginItemsSettings {

// "$XDG_CONFIG_HOME/autostart" (XDG default "~/.config/autostart").
QString autostartDirectory();
// Opens a settings link. The two login-items links open the autostart folder
// (created when missing) in the file manager; every other link opens nothing.
// True when the folder was handed to the desktop's opener.
bool open(const QString& url);

// Tests: the folder opener in place of the desktop's (it answers whether it opened).
void setOpenerForTesting(std::function<bool(const QString& folder)> opener);

} // namespace LoginItemsSettings
} // namespace sorvane::platform
