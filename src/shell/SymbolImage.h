#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace sorvane::shell {

// Symbol images by the names the screens use ("trash", "checkmark.circle.fill",
// ...). Our own line drawings, tinted at draw time; a name we do not draw falls
// back to the desktop icon theme, and to a plain dot when that has none either.
namespace SymbolImage {

bool hasOwnDrawing(const QString& name);
// The symbol drawn in `color` in a square of `size` device-independent pixels.
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, const QColor& color, int size = 16);

} // namespace SymbolImage
} // namespace sorvane::shell
