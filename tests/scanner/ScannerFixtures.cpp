/*
 * Builds the files, links, bundles and records that the scanner tests run against. The helpers
 * work on the real file system and throw when a step fails, so a test cannot go on with half a
 * fixture. systemFolder and homeFolder translate paths into the redirected locations, which is why
 * ScannerTest must have set up the isolated environment before they are used.
 */
#include "ScannerFixtures.h"

#include "scanner/AppScanner.h"

#include "platform/Locations.h"
#include "platform/PropertyList.h"
#include "platform/SystemLocations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::test {

QByteArray plistBytes(const QVariant& value, PlistFormat format)
{
    return platform::PropertyList::serialize(value, format == PlistFormat::xml ? platform::PropertyList::Format::Xml
                                                                                : platform::PropertyList::Format::Binary);
}

// Creates missing parent folders and replaces an existing file. A short write counts as failure
// too.
QString writePlist(const QString& path, const QVariant& value, PlistFormat format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = plistBytes(value, format);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write property list");
    return path;
}

QString writeFileOfSize(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write fixture file");
    const QByteArray chunk(64 * 1024, 'x');
    qint64 left = bytes;
    while (left > 0) {
        // Writes in pieces of at most 65536 bytes: 150000 becomes 65536, 65536 and 18928. For 0
        // the loop does not run and an empty file remains.
        const qint64 n = std::min<qint64>(left, chunk.size());
        if (file.write(chunk.constData(), n) != n)
            throw std::runtime_error("cannot write fixture file");
        left -= n;
    }
    file.close();
    return path;
}

void makeSymlink(const QString& target, const QString& linkPath)
{
    QDir().mkpath(QFileInfo(linkPath).absolutePath());
    // The target is not checked, so a dangling link can be made. An existing entry at linkPath
    // makes the call fail.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) != 0)
        throw std::runtime_error("cannot create symbolic link");
}

// Unlike the symbolic link helper this creates no parent folder. Both the existing file and the
// folder for the link must be there, on the same volume.
void makeHardLink(const QString& existing, const QString& linkPath)
{
    if (::link(QFile::encodeName(existing).constData(), QFile::encodeName(linkPath).constData()) != 0)
        throw std::runtime_error("cannot create hard link");
}

void setModificationTime(const QString& path, const QDateTime& when)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; the seconds beside it are ignored.
    times[0].tv_nsec = UTIME_OMIT;
    // Whole seconds only, so fractions in the given time are lost.
    times[1].tv_sec = when.toSecsSinceEpoch();
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set modification time");
}

QString makeApp(const QString& folder, const FixtureApp& app)
{
    const QString bundle = folder + QLatin1Char('/') + app.bundleName + QStringLiteral(".app");
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    if (!app.info.isEmpty())
        writePlist(bundle + QStringLiteral("/Contents/Info.plist"), app.info, app.format);
    // Missing from the map gives an empty string, and then the bundle gets no executable at all.
    const QString executable = app.info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (!executable.isEmpty()) {
        const QString exePath = bundle + QStringLiteral("/Contents/MacOS/") + executable;
        if (app.realExecutable) {
            // QFile::copy refuses to overwrite, so a second call for the same bundle would fail
            // without this.
            QFile::remove(exePath);
            if (!QFile::copy(QStringLiteral("/bin/sleep"), exePath))
                throw std::runtime_error("cannot copy fixture executable");
            // The owner needs write access to replace or remove the copy and execute access to run
            // it.
            QFile::setPermissions(exePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            writeFileOfSize(exePath, 4096);
        }
    }
    return bundle;
}

// A null identifier or name leaves its key out, while an empty but non-null one is written as an
// empty value. For the executable, null and empty both leave the key out.
QVariantMap appInfo(const QString& bundleID, const QString& name, const QString& executable)
{
    QVariantMap info;
    if (!bundleID.isNull())
        info.insert(QStringLiteral("CFBundleIdentifier"), bundleID);
    if (!name.isNull())
        info.insert(QStringLiteral("CFBundleName"), name);
    if (!executable.isEmpty())
        info.insert(QStringLiteral("CFBundleExecutable"), executable);
    return info;
}

QString systemFolder(const QString& systemPath)
{
    // Creates the path as a directory, so it must not name a file that is to be written later.
    const QString path = platform::SystemLocations::path(systemPath);
    QDir().mkpath(path);
    return path;
}

QString homeFolder(const QString& relative)
{
    const QString path = platform::Locations::inHome(relative);
    QDir().mkpath(path);
    return path;
}

// Uses the path as the id and leaves the remaining fields at their defaults.
AppInfo appRecord(const QString& path, const QString& bundleID, const QString& name)
{
    AppInfo app;
    app.id = path;
    app.path = path;
    app.bundleIdentifier = bundleID;
    app.name = name;
    return app;
}

void ScannerTest::SetUp()
{
    IsolatedTest::SetUp();
    setProcessExecutables(std::nullopt);
}

void ScannerTest::TearDown()
{
    // The source was installed outside the test object and would otherwise carry over into later
    // tests.
    AppScanner::detail::setProcessExecutableSourceForTesting({});
    IsolatedTest::TearDown();
}

void ScannerTest::setProcessExecutables(const std::optional<QStringList>& paths)
{
    // The list is captured by value because the function is called later, when the reference may
    // no longer be valid.
    AppScanner::detail::setProcessExecutableSourceForTesting([paths] { return paths; });
}

} // namespace sorvane::test
