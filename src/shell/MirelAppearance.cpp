/*
 * Supplies the theme's colours, the button gradient and the artwork. The macro below generates one
 * accessor per adaptive colour, and callers resolve the result against a palette. Artwork is read
 * from the resources directory in one go on the first request for an image, then served from a map
 * keyed by the asset's raw value, which is also its file name.
 */
#include "shell/MirelAppearance.h"

#include "platform/Locations.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace sorvane::MirelAppearance {

AdaptiveColor adaptive(quint32 light, quint32 dark)
{
    // Takes one byte per channel, so 0x086C47 becomes red 8, green 108, blue 71. The top byte is
    // ignored and the colour is fully opaque.
    const auto colour = [](quint32 value) {
        return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    };
    return AdaptiveColor{colour(light), colour(dark)};
}

// Each accessor holds its colour in a function-local static, so it is built on first use and the
// returned reference stays valid between calls.
#define SORVANE_MIREL_COLOR(name, light, dark)            \
    const AdaptiveColor& name()                           \
    {                                                     \
        static const AdaptiveColor c = adaptive(light, dark); \
        return c;                                         \
    }

SORVANE_MIREL_COLOR(canvas, 0xFAF9F8, 0x161D1A)
SORVANE_MIREL_COLOR(sidebarTop, 0xE7F1E9, 0x1C2D25)
SORVANE_MIREL_COLOR(sidebarBottom, 0xD6E9DF, 0x17241E)
SORVANE_MIREL_COLOR(detail, 0xEDF5EF, 0x23352C)
SORVANE_MIREL_COLOR(selected, 0xDDEFE4, 0x2C493B)
SORVANE_MIREL_COLOR(footer, 0xEEF4EF, 0x1E2C25)
SORVANE_MIREL_COLOR(line, 0xD8E3DB, 0x3A5145)
SORVANE_MIREL_COLOR(accent, 0x086C47, 0x8DDBB1)
SORVANE_MIREL_COLOR(warning, 0x805016, 0xF7D298)
SORVANE_MIREL_COLOR(warningFill, 0xFAEED4, 0x433522)

#undef SORVANE_MIREL_COLOR

QColor button()
{
    return QColor::fromRgbF(0.03f, 0.40f, 0.27f);
}

QLinearGradient buttonGradient(const QRectF& rect)
{
    // Runs corner to corner in the painter's coordinates, so `rect` should be the box that is
    // being filled.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, QColor::fromRgbF(0.055f, 0.48f, 0.34f));
    gradient.setColorAt(1.0, button());
    return gradient;
}

// These texts double as file names and map keys: changing one changes which file loadArtwork looks
// for.
QString rawValue(Asset asset)
{
    switch (asset) {
    case Asset::shield: return QStringLiteral("MirelShield");
    case Asset::wave: return QStringLiteral("MirelSidebarWave");
    case Asset::removal: return QStringLiteral("MirelRemovalIllustration");
    }
    return {};
}

const std::vector<Asset>& allAssets()
{
    static const std::vector<Asset> all = {Asset::shield, Asset::wave, Asset::removal};
    return all;
}

std::optional<Asset> assetFromRawValue(QStringView raw)
{
    // The comparison is exact and case-sensitive: "MirelWave" finds nothing, as the wave is called
    // "MirelSidebarWave".
    for (Asset asset : allAssets()) {
        if (rawValue(asset) == raw)
            return asset;
    }
    return std::nullopt;
}

namespace internal {

namespace {
QImage renderSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    // Rendered at twice the drawing's size so it stays sharp when scaled down.
    size *= 2;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the drawing goes on top.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a target rectangle the drawing fills the whole image, which is what scales it up: a
    // 100x80 drawing fills 200x160 pixels.
    renderer.render(&painter);
    return image;
}
} // namespace

QMap<QString, QImage> loadArtwork(const QString& resourcesDirectory)
{
    QMap<QString, QImage> artwork;
    // With an empty directory the paths below would begin at the file system's root.
    if (resourcesDirectory.isEmpty())
        return artwork;
    for (Asset asset : allAssets()) {
        const QString base = resourcesDirectory + QLatin1Char('/') + rawValue(asset);
        QImage image;
        if (QFileInfo(base + QStringLiteral(".png")).isFile())
            image.load(base + QStringLiteral(".png"), "PNG");
        // The image is also null when a PNG exists but fails to load, so the SVG stands in for a
        // broken PNG as well as a missing one.
        if (image.isNull() && QFileInfo(base + QStringLiteral(".svg")).isFile())
            image = renderSvg(base + QStringLiteral(".svg"));
        if (!image.isNull())
            artwork.insert(rawValue(asset), image);
    }
    return artwork;
}

} // namespace internal

QImage image(Asset asset)
{
    // The first call for any asset loads them all; files added later are not seen. An asset
    // without an entry yields a null QImage from value().
    static const QMap<QString, QImage> artwork = internal::loadArtwork(platform::Locations::bundleResourcesDirectory());
    return artwork.value(rawValue(asset));
}

} // namespace sorvane::MirelAppearance
