#pragma once

#include <QString>
#include <functional>

namespace sorvane::platform {

// Shows a file selected in the desktop's file manager (FileManager::showItems).
namespace FileViewer {

// `done` as for FileManager::showItems: false when no file manager answered.
void reveal(const QString& path, std::function<void(bool shown)> done = {});

// Tests put their own in place so no file manager opens; an empty function
// restores the session-bus call.
void setRevealerForTesting(std::function<void(const QString& path)> revealer);

} // namespace FileViewer
} // namespace sorvane::platform
