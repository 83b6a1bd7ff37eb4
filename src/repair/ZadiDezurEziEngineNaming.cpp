/*
 * Derives the name and a free path for a repaired copy, and clears old work folders from the
 * private temporary folder. A name starts as the source's file name, gets its suffix according to
 * the kind of file, and is split again so that a number can go between stem and extension until no
 * entry holds that path. The sweep is separate from naming and takes its folder and age limit as
 * arguments, so both can be varied without touching the real temporary folder.
 */
#include "repair/ZadiDezurEziEngineNaming.h"
#include "platform/FileNames.h"

#include "platform/Locations.h"
#include "repair/PlainArchivePath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::ZadiDezurEziEngine {

namespace detail {

std::pair<QString, QString> splitExtension(const QString& fileName)
{
    const QString extension = pathExtension(fileName);
    if (extension.isEmpty())
        return {fileName, QString()};
    // The extra 1 drops the dot: "scan.pdf" has 8 characters and a 3-character extension, so
    // left(4) gives "scan".
    return {fileName.left(fileName.size() - extension.size() - 1), extension};
}

QString suggestedOutputName(const QString& sourcePath, FileRepairKind kind)
{
    const auto [base, extension] = splitExtension(QFileInfo(sourcePath).fileName());
    // Lowered only for the comparison, so the name built below keeps the extension's own case.
    const QString lower = extension.toLower();
    if (kind == FileRepairKind::imageFile && (lower == QLatin1String("heic") || lower == QLatin1String("gif")))
        return base + QStringLiteral("-repaired.png");
    if (extension.isEmpty())
        return base + QStringLiteral("-repaired");
    return base + QStringLiteral("-repaired.") + extension;
}

bool somethingExistsAt(const QString& path)
{
    // lstat looks at a link itself, so a dangling one still counts as taken. Any lstat error reads
    // as a free path.
    struct stat st {};
    return ::lstat(platform::FileNames::encode(path).constData(), &st) == 0;
}

QString firstFreePath(const QString& folder, const QString& stem, const QString& dottedExtension)
{
    const QString first = QDir(folder).filePath(stem + dottedExtension);
    if (!somethingExistsAt(first))
        return first;
    // Numbering starts at 2 because the plain name counts as the first copy.
    for (qint64 n = 2;; ++n) {
        const QString candidate =
            QDir(folder).filePath(stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + dottedExtension);
        if (!somethingExistsAt(candidate))
            return candidate;
    }
}

void removeStaleWorkFolders(const QString& temporaryFolder, qint64 maximumAgeSeconds)
{
    if (temporaryFolder.isEmpty())
        return;
    const int rootFd = ::open(platform::FileNames::encode(temporaryFolder).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0)
        return;
    // On success the stream owns rootFd and closedir closes it; only the failure branch closes it
    // by hand.
    DIR* dir = ::fdopendir(rootFd);
    if (!dir) {
        ::close(rootFd);
        return;
    }
    const qint64 limit = QDateTime::currentSecsSinceEpoch() - maximumAgeSeconds;
    const uid_t me = ::getuid();
    // Names are collected first and removed after closedir, so readdir never walks a folder that
    // is changing under it.
    QList<QByteArray> stale;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith("SorvaneRepair-"))
            continue;
        struct stat st {};
        if (::fstatat(rootFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != me)
            continue;
        // The comparison is strict: a folder last modified exactly maximumAgeSeconds ago stays.
        if (qint64(st.st_mtim.tv_sec) < limit)
            stale.append(name);
    }
    ::closedir(dir);
    // Each is opened without following links, so a swap for a link since the
    // check above removes nothing outside.
    for (const QByteArray& name : stale)
        removeWorkFolder(temporaryFolder + QLatin1Char('/') + platform::FileNames::decode(name));
}

} // namespace detail

QString suggestedOutputName(const FileRepairDiagnostic& diagnostic)
{
    return detail::suggestedOutputName(diagnostic.sourceURL, diagnostic.kind);
}

QString uniqueOutputURL(const FileRepairDiagnostic& diagnostic, const QString& folder)
{
    const QString name = suggestedOutputName(diagnostic);
    // The split extension has no dot but firstFreePath expects one; an empty extension stays
    // empty, or the name would end in a dot.
    const auto [stem, extension] = detail::splitExtension(name);
    return detail::firstFreePath(folder, stem, extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
}

void cleanupStaleTemporaryDirectories()
{
    detail::removeStaleWorkFolders(platform::Locations::privateTemporaryDirectory(false),
                                   detail::staleWorkFolderAgeSeconds);
}

} // namespace sorvane::ZadiDezurEziEngine
