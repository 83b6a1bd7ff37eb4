#pragma once

#include <QString>
#include <functional>

class QMenuBar;
class QWidget;

namespace sorvane {

// The main menu: "Sorvane" (About, Quit) and "File" (Show, Choose File to
// Repair, Rescan Apps). The titles are fixed English texts.
namespace SorvaneMenus {

struct Target {
    std::function<void()> showMainWindow;
    std::function<void()> chooseRepairFile;
    std::function<void()> rescan;
};

// A new menu bar whose File items call `target`; an item whose action is not
// given is shown disabled.
QMenuBar* build(const Target& target, QWidget* parent = nullptr);

// What Quit does: every window closes the usual way, then the application ends.
void quit();

// The standard About panel of the application.
void showAboutPanel(QWidget* parent);

} // namespace SorvaneMenus
} // namespace sorvane
