#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace sorvane::WorkspaceSymbols {

// The symbols of the running-apps and removal screens, drawn by the shared
// symbol table.
bool hasDrawing(const QString& name);
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, const QColor& color, int size = 16);

} // namespace sorvane::WorkspaceSymbols
