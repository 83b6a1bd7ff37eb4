#include "core/RunningAppMatch.h"
#include "platform/FileNames.h"

#include "platform/Locations.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>

namespace sorvane::RunningAppMatch {

namespace {

// A path as a file location would standardise it: made absolute, "." and ".."
// removed, no trailing separator.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

QString resolvedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString canonical = platform::FileNames::canonical(path);
    return canonical.isEmpty() ? standardized(path) : canonical;
}

bool contains(const QString& executablePath, const QString& appPath)
{
    // An empty bundle path would stand for the working folder; it names no bundle.
    if (executablePath.isEmpty() || appPath.isEmpty())
        return false;
    // The root folder gives "//", which no standardised path begins with: the
    // root is no bundle.
    return standardized(executablePath).startsWith(standardized(appPath) + QLatin1Char('/'));
}

bool mayRunAmong(const QList<QByteArray>& unreadNames, const QString& appPath)
{
    if (unreadNames.isEmpty() || appPath.isEmpty())
        return false;
    // The kernel keeps the first 15 bytes of the name the program was started by.
    constexpr qsizetype kept = 15;
    const QByteArray folder = platform::FileNames::encode(appPath) + "/Contents/MacOS";
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name = QByteArray(entry->d_name).left(kept);
        if (name != "." && name != ".." && unreadNames.contains(name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool isCurrentApplication(const AppInfo& app)
{
    return isCurrentApplicationPath(app.path);
}

bool isCurrentApplicationPath(const QString& appPath)
{
    const QString own = platform::Locations::mainBundlePath();
    if (own.isEmpty() || appPath.isEmpty())
        return false;
    return resolvedPath(appPath) == resolvedPath(own);
}

} // namespace sorvane::RunningAppMatch
