#pragma once

class QWidget;

namespace sorvane::shell {

// Timing marks for the window benchmark. Only when SORVANE_STARTUP_TRACE names a
// file: each mark appends "<event> <CLOCK_MONOTONIC nanoseconds> <count>" to it
// once the watched widget has been painted. Without the variable nothing is
// installed and nothing is written.
namespace StartupTrace {

bool enabled();
// "window-drawn": the first paint of the application's window.
void watchFirstWindow(QWidget* window);
// "list-drawn <rows>": the first paint of a freshly built list of `rows` rows.
void watchList(QWidget* viewport, int rows);

} // namespace StartupTrace
} // namespace sorvane::shell
