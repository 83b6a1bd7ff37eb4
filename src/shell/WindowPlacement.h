#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace sorvane {

// The main window's size rules and its placement on the screen, as pure
// functions of rectangles (Qt coordinates: y grows downwards).
namespace WindowPlacement {

inline constexpr QSizeF initialContentSize{1260, 740};
inline constexpr QSizeF minimumSize{1120, 640};
// Total margin per axis used to cap the size.
inline constexpr qreal capMargin = 36;
// Margin kept to each edge of the visible area.
inline constexpr qreal edgeMargin = 18;
inline const QString autosaveName = QStringLiteral("SorvaneMainWindow");

// The visible area to fit into: the window's screen, else the primary screen,
// else the first screen; an empty rectangle without screens.
QRectF chooseVisibleArea(const std::optional<QRectF>& windowScreen, const std::optional<QRectF>& primaryScreen,
                         const QList<QRectF>& screens);

// The frame after fitting `frame` into `visible`: sizes clamped between the
// minimum and the visible area less 36, then moved to keep 18 from the edges;
// when the window cannot fit, the left and top margins win so the title bar
// stays reachable. Nothing (keep the frame as it is) when `visible` is empty.
std::optional<QRectF> fittedFrame(const QRectF& frame, const QSizeF& minimum, const QRectF& visible);

// The minimum size on a screen whose visible area is `visible`: 1120 x 640, or
// less where the area (less 36 per axis) is smaller, so a large text scale or a
// small screen never puts the window's controls out of reach.
QSizeF minimumSizeFor(const QRectF& visible);

// `size` centred in `area`.
QRectF centred(const QSizeF& size, const QRectF& area);

// A frame read back from the settings is usable when its size is positive;
// position and size are corrected by the next fit.
std::optional<QRectF> usableSavedFrame(const QRectF& saved);

} // namespace WindowPlacement
} // namespace sorvane
