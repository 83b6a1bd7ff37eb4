#pragma once

class QWidget;

namespace sorvane::shell {

// A parentless widget to hold widgets that only lend their drawing, such as the
// renderer a list's delegate draws its rows with. It is never shown, so no
// window of it reaches assistive technology, and what it holds is kept out of
// the accessibility tree altogether: no object, and none of the events its
// texts and boxes would send each time they are set for another row. Render
// its widgets with QWidget::render; the owner deletes it.
QWidget* makePaintOnlyHolder();

} // namespace sorvane::shell
