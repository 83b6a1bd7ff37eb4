#pragma once

namespace sorvane {

class ScreenTable;

// Joins the home page (the router's fallback), the overview and the cleanup
// history to the window's screen table.
namespace HomeScreens {
void addTo(ScreenTable& screens);
} // namespace HomeScreens

} // namespace sorvane
