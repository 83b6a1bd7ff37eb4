/*
 * Sets up and inspects the disk state the cleanup tests work on: files and folders made to look
 * old, application bundles under the fixture home, and what lies in the home Trash. Files are made
 * through the test's IsolatedEnvironment, while the Trash helpers read the directory
 * platform::Trash reports and pair an info file with its entry under files.
 */
#include "CleanupFixtures.h"

#include "platform/Trash.h"
#include "support/FixtureApp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <sys/stat.h>
#include <fcntl.h>

namespace sorvane::test {

QString writeOldFile(IsolatedEnvironment& env, const QString& path, int bytes, int days)
{
    env.writeFile(path, QByteArray(bytes, 'x'));
    QFile file(path);
    // ReadWrite keeps the bytes just written, where WriteOnly alone would truncate them;
    // setFileTime needs the file open.
    file.open(QIODevice::ReadWrite);
    const QDateTime then = QDateTime::currentDateTimeUtc().addDays(-days);
    file.setFileTime(then, QFileDevice::FileModificationTime);
    file.setFileTime(then, QFileDevice::FileAccessTime);
    file.close();
    return path;
}

void ageEntry(const QString& path, int days)
{
    // Widened before multiplying: 30000 days are 2,592,000,000 seconds, more than a 32-bit int
    // holds.
    const qint64 then = QDateTime::currentSecsSinceEpoch() - qint64(days) * 86400;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

QString installApp(IsolatedEnvironment& env, const QString& name, const QString& bundleID)
{
    const QString bundle = env.makeDir(QStringLiteral("home/Applications")) + QLatin1Char('/') + name + QStringLiteral(".app");
    makeFixtureApp(bundle, name,
                   {{QStringLiteral("CFBundleIdentifier"), bundleID},
                    {QStringLiteral("CFBundleName"), name},
                    {QStringLiteral("CFBundleExecutable"), name}});
    return bundle;
}

QStringList trashedNames()
{
    return QDir(platform::Trash::homeTrashDirectory() + QStringLiteral("/files"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool trashedWithInfo(const QString& originalPath)
{
    const QString trash = platform::Trash::homeTrashDirectory();
    for (const QString& info : QDir(trash + QStringLiteral("/info")).entryList({QStringLiteral("*.trashinfo")})) {
        QFile file(trash + QStringLiteral("/info/") + info);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // The info file's name less its suffix is the trashed entry's name: c.db.trashinfo belongs
        // to files/c.db.
        const QString name = info.chopped(QStringLiteral(".trashinfo").size());
        // Slashes stay as they are in the encoded path, a space becomes %20.
        if (text.contains(QStringLiteral("Path=") + QString::fromUtf8(QUrl::toPercentEncoding(originalPath, "/")))
            && QFileInfo::exists(trash + QStringLiteral("/files/") + name))
            return true;
    }
    return false;
}

bool finishes(const QFuture<void>& future, int limitMs)
{
    return waitUntil([&future] { return future.isFinished(); }, limitMs);
}

} // namespace sorvane::test
