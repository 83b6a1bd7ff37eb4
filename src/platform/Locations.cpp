#include "platform/Locations.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform::Locations {

namespace {
QMutex bundleMutex;
QString bundleOverride;
bool bundleOverrideSet = false;
}

namespace {

// A variable's value by its bytes; a relative one is no folder in the XDG sense.
QString absoluteFolder(const char* variable)
{
    const QString value = FileNames::decode(qgetenv(variable));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

} // namespace

QString home()
{
    const QString value = FileNames::decode(qgetenv("HOME"));
    return value.isEmpty() ? QDir::rootPath() : QDir::cleanPath(value);
}

QString inHome(const QString& relative)
{
    if (relative.isEmpty())
        return home();
    return QDir::cleanPath(home() + QLatin1Char('/') + relative);
}

QString dataHome()
{
    const QString data = absoluteFolder("XDG_DATA_HOME");
    return data.isEmpty() ? inHome(QStringLiteral(".local/share")) : data;
}

QString configHome()
{
    const QString config = absoluteFolder("XDG_CONFIG_HOME");
    return config.isEmpty() ? inHome(QStringLiteral(".config")) : config;
}

QString applicationSupportDirectory()
{
    return dataHome() + QStringLiteral("/Sorvane");
}

bool pointSettingsAtConfigHome()
{
    QString folder = configHome();
    if (!FileNames::readsAsText(folder)) {
        if (!FileNames::makePath(folder, 0700))
            return false;
        // Never closed: QSettings reads and writes through it until the end.
        const int fd = ::open(FileNames::encode(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        folder = QStringLiteral("/proc/self/fd/") + QString::number(fd);
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    return true;
}

namespace {
// The private temporary folders this process made; each is removed at exit
// when empty (another running copy's files keep it). Never freed: the exit
// handler reads it after static objects may be gone.
QMutex madeFoldersMutex;
std::vector<std::string>* madeFolders = nullptr;

void removeMadeFoldersIfEmpty()
{
    QMutexLocker lock(&madeFoldersMutex);
    for (const std::string& folder : *madeFolders)
        ::rmdir(folder.c_str());
}

void removeAtExitIfEmpty(const QByteArray& folder)
{
    QMutexLocker lock(&madeFoldersMutex);
    if (!madeFolders) {
        madeFolders = new std::vector<std::string>;
        std::atexit(removeMadeFoldersIfEmpty);
    }
    madeFolders->push_back(folder.toStdString());
}
} // namespace

QString privateTemporaryDirectory(bool create)
{
    const QString path = QDir::tempPath() + QStringLiteral("/sorvane-") + QString::number(::getuid());
    const QByteArray native = platform::FileNames::encode(path);
    if (create) {
        if (::mkdir(native.constData(), 0700) == 0)
            removeAtExitIfEmpty(native);
        else if (errno != EEXIST)
            return {};
    }
    struct stat st {};
    // lstat: a link planted in a shared /tmp must not redirect our files.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return path;
}

QString mainBundlePath()
{
    {
        QMutexLocker lock(&bundleMutex);
        if (bundleOverrideSet)
            return bundleOverride;
    }
    // <bundle>/Contents/MacOS/<executable>
    // The kernel's exe link by its bytes: Qt's reading of it turns a byte that
    // is not UTF-8 into U+FFFD, which names another folder.
    const QString exeDir = FileNames::canonical(QStringLiteral("/proc/self/exe")).section(QLatin1Char('/'), 0, -2);
    QDir dir(exeDir);
    if (dir.dirName() != QLatin1String("MacOS") || !dir.cdUp() || dir.dirName() != QLatin1String("Contents") || !dir.cdUp())
        return {};
    if (!dir.dirName().endsWith(QLatin1String(".app")))
        return {};
    return dir.absolutePath();
}

void setMainBundlePathForTesting(const QString& path)
{
    QMutexLocker lock(&bundleMutex);
    bundleOverride = path;
    bundleOverrideSet = true;
}

QString bundleResourcesDirectory()
{
    const QString bundle = mainBundlePath();
    return bundle.isEmpty() ? QString() : bundle + QStringLiteral("/Contents/Resources");
}

} // namespace sorvane::platform::Locations
