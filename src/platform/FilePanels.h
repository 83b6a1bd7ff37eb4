#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sorvane::platform {

// The open and save panels: modal file dialogs on the GUI thread. Tests put a
// chooser of their own in place, so no dialog ever opens there.
namespace FilePanels {

struct OpenPanel {
    QString title;
    QString message;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    // Dialog name filters ("Repairable files (*.zip *.pdf)"); empty allows everything.
    QStringList nameFilters;
    QString directory;
};

struct SavePanel {
    QString title;
    QString message;
    QString proposedName;
    QString directory;
};

// The chosen paths in the panel's order; empty when the user dismissed it.
QStringList runOpen(const OpenPanel& panel);
// The chosen path; nothing when the user dismissed the panel.
std::optional<QString> runSave(const SavePanel& panel);

struct Chooser {
    std::function<QStringList(const OpenPanel&)> open;
    std::function<std::optional<QString>(const SavePanel&)> save;
};

// Replaces the dialogs for the lifetime of the object (tests).
class ScopedOverride {
public:
    explicit ScopedOverride(Chooser chooser);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Chooser m_previous;
};

} // namespace FilePanels
} // namespace sorvane::platform
