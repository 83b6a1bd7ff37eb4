#pragma once

#include "core/AdaptiveColor.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace sorvane {

// The window's own theme: colours that follow light or dark appearance, the
// button gradient and the artwork images from the bundle's resources.
namespace MirelAppearance {

// A colour from two 0xRRGGBB values, light first.
AdaptiveColor adaptive(quint32 light, quint32 dark);

const AdaptiveColor& canvas();
const AdaptiveColor& sidebarTop();
const AdaptiveColor& sidebarBottom();
const AdaptiveColor& detail();
const AdaptiveColor& selected();
const AdaptiveColor& footer();
const AdaptiveColor& line();
const AdaptiveColor& accent();
const AdaptiveColor& warning();
const AdaptiveColor& warningFill();

// Fixed in both appearances.
QColor button();
// Top-leading to bottom-trailing over `rect`: a lighter green, then `button`.
QLinearGradient buttonGradient(const QRectF& rect);

enum class Asset { shield, wave, removal };
QString rawValue(Asset asset);
std::optional<Asset> assetFromRawValue(QStringView raw);
const std::vector<Asset>& allAssets();

// The artwork, loaded once from the bundle's resources; a null image when its
// file was missing or unreadable (never retried).
QImage image(Asset asset);

// (Not "detail": that name is one of the colours.)
namespace internal {
// Loads "<raw value>.png", else "<raw value>.svg" (rendered), for every asset
// found in `resourcesDirectory`; missing or unreadable files are skipped.
QMap<QString, QImage> loadArtwork(const QString& resourcesDirectory);
} // namespace internal

} // namespace MirelAppearance
} // namespace sorvane
