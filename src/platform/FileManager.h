#pragma once

#include <QStringList>
#include <functional>

namespace sorvane::platform {

// Showing items in the desktop's file manager, selected.
// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems);
// when none answers, opens the folder of the first item instead.
namespace FileManager {

// `done` is called on the calling thread's event loop: true when a file manager
// took the request, false when none answered (the folder was offered instead,
// which may show nothing), so the caller can say so in the window.
void showItems(const QStringList& paths, std::function<void(bool shown)> done = {});

// Tests see the request instead of a file manager window; an empty function
// restores the real one.
void setShowItemsHandlerForTesting(std::function<void(const QStringList&)> handler);

// Opens a file or folder with the desktop's default application for it.
void openItem(const QString& path);
// Tests see the request instead; an empty function restores the real one.
void setOpenItemHandlerForTesting(std::function<void(const QString&)> handler);

} // namespace FileManager
} // namespace sorvane::platform
