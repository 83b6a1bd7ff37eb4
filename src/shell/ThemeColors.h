#pragma once

#include <QColor>

namespace sorvane::shell {

// The interface palette colours the shared views draw with, resolved for the
// current light or dark appearance at the moment of drawing.
namespace ThemeColors {
QColor background();
QColor surface();
QColor border();
QColor hairline();
QColor chip();
QColor blue();
QColor teal();
QColor ink();
QColor muted();
QColor line();
QColor button();
QColor red();
QColor orange();
} // namespace ThemeColors

} // namespace sorvane::shell
