/*
 * Reads the version from the bundle's Info.plist and builds the web site's addresses; the public
 * functions pass the real bundle path and base address to the internal ones.
 */
#include "shell/AppReleaseInfo.h"

#include "platform/Locations.h"
#include "platform/PropertyList.h"

#include <QDesktopServices>

namespace sorvane::AppReleaseInfo {

namespace internal {

QString versionFromInfoPlist(const QString& infoPlistPath)
{
    if (!infoPlistPath.isEmpty()) {
        if (const auto info = platform::PropertyList::readDictionary(infoPlistPath)) {
            const QVariant value = info->value(QStringLiteral("CFBundleShortVersionString"));
            // A value of another type is not converted; it ends in the default, like a missing
            // file or key.
            if (value.typeId() == QMetaType::QString)
                return value.toString();
        }
    }
    return QStringLiteral("Development");
}

QUrl address(const QString& base, const QString& path)
{
    const QUrl url(base + path, QUrl::StrictMode);
    // StrictMode refuses malformed text rather than repairing it. Anything but https, or a missing
    // host, also gives an empty URL, which open() ignores.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

} // namespace internal

QString version()
{
    const QString bundle = platform::Locations::mainBundlePath();
    return internal::versionFromInfoPlist(bundle.isEmpty() ? QString() : bundle + QStringLiteral("/Contents/Info.plist"));
}

QUrl address(const QString& path)
{
    return internal::address(QStringLiteral(SORVANE_WEBSITE), path);
}

void open(const QString& path)
{
    const QUrl url = address(path);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace sorvane::AppReleaseInfo
