/*
 * Opens an application bundle and derives its identifier, name, executable path and icon from its
 * Info dictionary. openBundle runs first, and its result is handed to the four readers, which all
 * accept a missing bundle or dictionary and answer with a fallback or nothing. Names taken from
 * the dictionary become part of a path only after a check that they are a single path component.
 * The path and name comparison helpers serve the rest of the scanner.
 */
#include "scanner/AppScanner.h"
#include "scanner/FileFacts.h"

#include "platform/PropertyList.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSize>

namespace sorvane::AppScanner::detail {

namespace {

// An icon file larger than this is not an icon we want to decode during a scan.
constexpr qint64 maximumIconBytes = 16 * 1024 * 1024;
constexpr int iconPoints = 28;

// A value of another type, such as a number or an array, counts as missing and is not converted. A
// string of spaces does pass, which is why bundleIdentifier trims for its own test.
std::optional<QString> nonEmptyString(const QVariantMap& info, const QString& key)
{
    const auto it = info.find(key);
    if (it == info.end() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    const QString value = it->toString();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

QString standardized(const QString& path)
{
    // An empty path stays empty; made absolute, it would turn into the current directory. The
    // clean-up below works on the text alone and resolves no links.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

int compareNames(const QString& a, const QString& b)
{
    // One collator per thread avoids both sharing it between threads and building it for each
    // comparison. It keeps the default locale found at the thread's first call.
    thread_local QCollator collator = [] {
        QCollator c {QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

std::optional<QVariantMap> readPropertyListDictionary(const QString& path)
{
    return platform::PropertyList::readDictionary(path);
}

std::optional<Bundle> openBundle(const QString& path)
{
    const auto facts = targetFacts(path);
    if (!facts || !facts->isDirectory())
        return std::nullopt;
    // A folder without a readable Info.plist still gives a Bundle, with info empty, so the
    // application is listed under fallback values.
    return Bundle {path, readPropertyListDictionary(path + QStringLiteral("/Contents/Info.plist"))};
}

QString bundleIdentifier(const std::optional<Bundle>& bundle)
{
    if (!bundle || !bundle->info)
        return unknownBundleID;
    const auto id = nonEmptyString(*bundle->info, QStringLiteral("CFBundleIdentifier"));
    // Trimming serves the test only: an identifier with spaces around it is returned with them.
    if (!id || id->trimmed().isEmpty())
        return unknownBundleID;
    return *id;
}

QString displayName(const QString& bundlePath, const std::optional<Bundle>& bundle)
{
    if (bundle && bundle->info) {
        if (const auto name = nonEmptyString(*bundle->info, QStringLiteral("CFBundleDisplayName")))
            return *name;
        if (const auto name = nonEmptyString(*bundle->info, QStringLiteral("CFBundleName")))
            return *name;
    }
    // "Photo Lab.app" becomes "Photo Lab". A name whose only dot comes first, such as ".app", is
    // kept whole because dot is then 0.
    const QString fileName = QFileInfo(bundlePath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

std::optional<QString> executablePath(const std::optional<Bundle>& bundle)
{
    if (!bundle || !bundle->info)
        return std::nullopt;
    const auto name = nonEmptyString(*bundle->info, QStringLiteral("CFBundleExecutable"));
    // The name comes from the bundle's own file; it may only name an entry of Contents/MacOS.
    if (!name || !isSinglePathComponent(*name))
        return std::nullopt;
    const QString path = bundle->path + QStringLiteral("/Contents/MacOS/") + *name;
    if (!exists(path))
        return std::nullopt;
    return path;
}

std::optional<QIcon> applicationIcon(const std::optional<Bundle>& bundle)
{
    if (!bundle || !bundle->info)
        return std::nullopt;
    auto iconName = nonEmptyString(*bundle->info, QStringLiteral("CFBundleIconFile"));
    if (!iconName || !isSinglePathComponent(*iconName))
        return std::nullopt;
    // "AppIcon" becomes "AppIcon.icns", but "icon.v2" already has the suffix "v2" and is looked up
    // as it stands.
    if (QFileInfo(*iconName).suffix().isEmpty())
        iconName = *iconName + QStringLiteral(".icns");
    const QString path = bundle->path + QStringLiteral("/Contents/Resources/") + *iconName;
    const auto facts = targetFacts(path);
    if (!facts || !facts->isRegular() || facts->length > maximumIconBytes)
        return std::nullopt;
    // Added with its size only: the image is decoded when it is first drawn, on the
    // interface thread, not during the scan.
    QIcon icon;
    icon.addFile(path, QSize(iconPoints, iconPoints));
    return icon;
}

} // namespace sorvane::AppScanner::detail
