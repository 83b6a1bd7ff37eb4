#pragma once

#include <QString>
#include <QUrl>

namespace sorvane {

// The version shown in the settings and the product web site's pages.
namespace AppReleaseInfo {

// "CFBundleShortVersionString" of the bundle's Info.plist; "Development" when
// there is none.
QString version();
// The product web site's base address followed by `path` ("/download/",
// "/releases/"); an invalid URL when the result does not parse.
QUrl address(const QString& path);
// Opens address(path) in the default browser; nothing when it does not parse.
void open(const QString& path);

namespace internal {
QString versionFromInfoPlist(const QString& infoPlistPath);
QUrl address(const QString& base, const QString& path);
} // namespace internal

} // namespace AppReleaseInfo
} // namespace sorvane
