#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace sorvane::platform {

// The modal folder panel: one folder, no files. Tests put their own chooser in
// place so that no dialog opens.
namespace FolderChooser {

struct Request {
    QString title;
    QString message;
    bool canCreateDirectories = false;
    // Where the panel opens; empty for the panel's own choice.
    QString directory;
};

using Chooser = std::function<std::optional<QString>(const Request& request)>;

// The chosen folder's path, or nothing when the panel was cancelled or no GUI
// application exists.
std::optional<QString> chooseFolder(const Request& request);

// Replaces the chooser for the lifetime of the object.
class ScopedOverride {
public:
    explicit ScopedOverride(Chooser chooser);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Chooser m_previous;
};

} // namespace FolderChooser
} // namespace sorvane::platform
