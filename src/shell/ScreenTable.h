#pragma once

#include "core/SidebarItem.h"

#include <QHash>
#include <functional>

class QWidget;

namespace sorvane {

class AppModel;

// What the detail column shows for each sidebar item. Every item has a maker:
// the shell's own screens (settings), and for a screen whose workspace has not
// joined the build, a placeholder naming it. A workspace plugs its screen in with
// set(); the application does that in one place, next to its acceptance runners.
class ScreenTable {
public:
    using Maker = std::function<QWidget*(AppModel& model)>;

    // The shell's screens and placeholders for every other item.
    static ScreenTable standard();

    void set(SidebarItem item, Maker maker);
    // A new screen for the item; the caller owns it.
    QWidget* make(SidebarItem item, AppModel& model) const;
    // True when the item shows a placeholder.
    bool isPlaceholder(SidebarItem item) const { return !m_makers.contains(item); }

private:
    QHash<SidebarItem, Maker> m_makers;
};

} // namespace sorvane
