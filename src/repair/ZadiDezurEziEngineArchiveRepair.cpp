/*
 * Rebuilds a ZIP archive or Office package into a new file from the entries that can be read
 * whole. repairArchive unpacks the source in a private work folder, rejects unsafe trees, compares
 * each file with the size and checksum in the archive's directory, and zips what passed. Without a
 * readable directory or any unpacked item it turns to zip's own salvage mode instead. The order
 * matters: damaged files must leave the tree before it is packed, and the result is moved out of
 * the work folder before it is validated.
 */
#include "repair/ZadiDezurEziEngine.h"
#include "platform/FileNames.h"

#include "repair/PlainArchivePath.h"
#include "repair/ZadiDezurEziEngineNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::ZadiDezurEziEngine {

namespace {

// The work folder of one repair, removed on every way out.
struct WorkFolder {
    QString path;
    // If this throws, the destructor does not run, which is right because no folder was made.
    WorkFolder()
        : path(detail::makeWorkFolder())
    {
        if (path.isEmpty())
            throw RepairError::writeFailed(QStringLiteral("Sorvane could not create a private temporary folder."));
    }
    ~WorkFolder() { detail::removeWorkFolder(path); }
    // A copy would remove the same folder a second time, perhaps while the first owner still uses
    // it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
};

void report(const RepairProgress& progress, RepairProgressStage stage, double fraction, const QString& message)
{
    if (progress)
        progress(stage, fraction, message);
}

void makeFolder(const QString& path)
{
    // mkdir fails when the folder already exists, so each caller needs a fresh name and never
    // unpacks onto leftovers. Mode 0700 keeps the unpacked contents closed to other users.
    if (::mkdir(platform::FileNames::encode(path).constData(), 0700) != 0)
        throw PlatformError::fromErrno(errno, path);
}

// A link with a plain ".zip" name to the source, which both tools read through.
QString linkToSource(const QString& folder, const QString& source, const QString& name)
{
    const QString link = folder + QLatin1Char('/') + name;
    // The target must be absolute, because a relative link would be resolved from the work folder
    // and not from the current directory.
    const QString target = QFileInfo(source).absoluteFilePath();
    if (::symlink(platform::FileNames::encode(target).constData(), platform::FileNames::encode(link).constData()) != 0)
        throw PlatformError::fromErrno(errno, link);
    return link;
}

// Moves a finished archive from the work folder to where the caller wants it.
void moveOut(const QString& from, const QString& to)
{
    const QByteArray source = platform::FileNames::encode(from);
    const QByteArray target = platform::FileNames::encode(to);
    // Within one volume the rename puts the finished file in place in a single step. Only EXDEV,
    // the error for crossing volumes, leads to the copy below; other errors are final.
    if (std::rename(source.constData(), target.constData()) == 0)
        return;
    if (errno != EXDEV)
        throw RepairError::writeFailed(QStringLiteral("Sorvane could not write the repaired copy: ")
                                       + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char('.'));
    // Another volume: copy into a new file that nothing else may already occupy.
    QFile in(from);
    // O_EXCL refuses a target that exists and O_NOFOLLOW a link in its place, so callers clear the
    // old output first.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 || !in.open(QIODevice::ReadOnly)) {
        // The error is saved before close and unlink, which may change errno. When only the source
        // failed to open, EIO stands in for it.
        const int error = fd < 0 ? errno : EIO;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(target.constData());
        }
        throw RepairError::writeFailed(QStringLiteral("Sorvane could not write the repaired copy: ")
                                       + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'));
    }
    QFile out;
    // From here the QFile owns the descriptor and closes it, so the code below must not close it
    // again.
    out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read before the end of the file is a read error, and a short write means the
        // target is incomplete. Both stop the loop, and the partial target is deleted below.
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    // flush hands QFile's own buffer to the system before fsync asks for it to reach the disk. The
    // reverse order could leave the last bytes out.
    ok = ok && out.flush() && ::fsync(fd) == 0;
    out.close();
    if (!ok) {
        ::unlink(target.constData());
        throw RepairError::writeFailed(QStringLiteral("Sorvane could not write the repaired copy."));
    }
}

bool nonEmptyFileAt(const QString& path)
{
    return QFileInfo(path).isFile() && fileByteSize(path) > 0;
}

QStringList visibleTopLevelItems(const QString& folder)
{
    // QDir::Hidden is not requested, so names that start with a dot are left out. QDir::System
    // adds special files such as pipes and sockets.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// The fallback when entries cannot be judged one by one. Its outcome is always partial, since
// nothing here compares the salvaged entries with the original directory.
FileRepairOutcome salvage(const QString& source, const QString& outputURL, FileRepairKind kind, const QString& zip,
                          const QString& workFolder, const RepairCancellationToken* token, const RepairProgress& progress)
{
    try {
        // A failure to clear the old output is ignored at this point; if it still stands in the
        // way, moveOut reports the error.
        removeExistingOutput(outputURL);
    } catch (const SorvaneError&) {
    }
    report(progress, RepairProgressStage::repairing, 0.58, QStringLiteral("Salvaging the archive directory"));
    const QString salvaged = workFolder + QStringLiteral("/salvaged.zip");
    const CommandOutput run = salvageArchive(zip, source, salvaged, token, commandTimeout(source));
    // zip may leave an empty or unfinished file behind, so a clean status, a regular file and at
    // least one byte are all required.
    if (run.status != 0 || !QFileInfo(salvaged).isFile() || fileByteSize(salvaged) < 1)
        throw RepairError::noRecoverableContent(QStringLiteral("No readable archive entries could be salvaged."));
    moveOut(salvaged, outputURL);

    report(progress, RepairProgressStage::verifying, 0.86, QStringLiteral("Verifying salvaged archive copy"));
    const OutputValidation validation = validateOutput(outputURL, kind, source);
    requireValidatedExport(validation, outputURL);

    QStringList warnings = {
        QStringLiteral("The original ZIP directory could not be read. Sorvane rebuilt a separate archive from the entries that could be salvaged."),
        QStringLiteral("Review the exported copy before relying on every file inside it."),
    };
    warnings += validation.warnings;
    return FileRepairOutcome{outputURL,
                             RepairOutcomeState::partial,
                             QStringLiteral("Salvaged a separate archive copy from readable ZIP entries."),
                             warnings,
                             diagnosticReport(source, outputURL, RepairOutcomeState::partial, warnings)};
}

const QString officeCopyNote = QStringLiteral(
    "Office files are rebuilt from readable ZIP package entries. Open the copy in LibreOffice or another office suite to check its content.");

// "<lead>2<middle>entries: a, b." naming at most five, in code-point order.
QString namedEntriesWarning(const QString& lead, const QString& middle, QStringList names)
{
    // The list was passed by value, so sorting it leaves the caller's order alone. With seven
    // names the text states 7, names the first five and ends with an ellipsis.
    std::sort(names.begin(), names.end());
    const qsizetype count = names.size();
    return lead + QString::number(count) + middle
           + (count == 1 ? QStringLiteral("entry") : QStringLiteral("entries")) + QStringLiteral(": ")
           + names.mid(0, 5).join(QStringLiteral(", ")) + (count > 5 ? QStringLiteral(" \u2026") : QString())
           + QLatin1Char('.');
}

QString sharedNamesWarning(QStringList names, int leftOut)
{
    std::sort(names.begin(), names.end());
    QString text = QStringLiteral("Different entries share a name: ") + names.mid(0, 5).join(QStringLiteral(", "))
                   + (names.size() > 5 ? QStringLiteral(" \u2026") : QString())
                   + QStringLiteral(". The copy keeps the latest whole version of each");
    // With nothing left out the sentence ends after "each". With leftOut at 2 it goes on with "; 2
    // other whole versions are left out".
    if (leftOut > 0)
        text += QStringLiteral("; ") + QString::number(leftOut)
                + (leftOut == 1 ? QStringLiteral(" other whole version is") : QStringLiteral(" other whole versions are"))
                + QStringLiteral(" left out");
    return text + QLatin1Char('.');
}

// An Office copy missing a whole required entry would not open: refused, naming that entry.
void refuseWithoutRequiredParts(const UnpackedEntries& checked, const QString& extension)
{
    QStringList damaged;
    QStringList unread;
    // A part that was kept needs no further look, even if another entry of the same name was
    // damaged: one whole version is enough.
    for (const QString& part : requiredOfficeEntries(extension)) {
        if (checked.kept.contains(part))
            continue;
        if (checked.damaged.contains(part))
            damaged.append(part);
        else if (checked.notUnpacked.contains(part))
            unread.append(part);
    }
    // This always throws. Damaged parts are therefore reported alone, and unreadable ones are
    // named only when no part is damaged.
    const auto refuse = [](const QStringList& parts, const QString& what) {
        throw RepairError::noRecoverableContent(
            (parts.size() == 1 ? QStringLiteral("The required Office part ") + parts.first() + QStringLiteral(" is ")
                               : QStringLiteral("The required Office parts ") + parts.join(QStringLiteral(", "))
                                     + QStringLiteral(" are "))
            + what
            + QStringLiteral(", so Sorvane made no copy that would not open. You can still extract the readable contents."));
    };
    if (!damaged.isEmpty())
        refuse(damaged, QStringLiteral("damaged"));
    if (!unread.isEmpty())
        refuse(unread, QStringLiteral("unreadable"));
}

// Calls `visit(relativePath, stat)` for everything below the folder open at
// `fd`, hidden items included, never following links; throws when a folder
// cannot be read, since what cannot be seen cannot be checked.
template <typename Visit>
void walk(int fd, const QString& prefix, const Visit& visit)
{
    // On success the directory stream owns the descriptor and closedir releases it. On failure it
    // still belongs to this function and must be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        throw PlatformError::fromErrno(error, prefix);
    }
    // Closes the stream on every exit, including when the visitor throws to stop the walk. One
    // stream stays open for each level of nesting.
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because the work in between may set it.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString relative = prefix + platform::FileNames::decode(entry->d_name);
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            throw PlatformError::fromErrno(errno, relative);
        // The visitor sees an entry before the walk goes into it, so it can reject a tree without
        // opening the folder first.
        visit(relative, st);
        if (S_ISDIR(st.st_mode)) {
            // Opening relative to the parent's descriptor, with O_NOFOLLOW, makes this fail if the
            // folder has been replaced by a link since fstatat looked at it.
            const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                throw PlatformError::fromErrno(errno, relative);
            walk(child, relative + QLatin1Char('/'), visit);
        }
        errno = 0;
    }
    if (errno != 0)
        throw PlatformError::fromErrno(errno, prefix);
}

template <typename Visit>
void walkTree(const QString& root, const Visit& visit)
{
    // The root is held to the same rule as its subfolders: a link in its place is refused. Its
    // prefix is empty, so visitors get paths such as "word/document.xml".
    const int fd = ::open(platform::FileNames::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, root);
    walk(fd, QString(), visit);
}

} // namespace

FileRepairOutcome repairArchive(const QString& url, const QString& outputURL, FileRepairKind kind,
                                const RepairCancellationToken* cancellationToken, const RepairProgress& progress)
{
    const auto unzip = CommandRunner::firstExecutable(QStringLiteral("unzip"));
    const auto zip = CommandRunner::firstExecutable(QStringLiteral("zip"));
    if (!unzip || !zip)
        throw RepairError::toolFailed(QStringLiteral("The zip and unzip tools were not found."));

    const WorkFolder work;
    const QString archive = linkToSource(work.path, url, QStringLiteral("source.zip"));
    // The assessment reads through the link but takes its size from the original path, since that
    // is the file being judged.
    const ArchiveSafetyAssessment assessment = archiveSafetyAssessment(archive, logicalFileByteSize(url));
    if (!assessment.isSafe())
        throw RepairError::toolFailed(assessment.issues.join(QLatin1Char(' ')));

    report(progress, RepairProgressStage::repairing, 0.25, QStringLiteral("Extracting readable archive entries"));
    const double timeout = commandTimeout(url);
    const QString contents = work.path + QStringLiteral("/contents");
    makeFolder(contents);
    // The status is not used, because unzip also reports trouble for archives whose other entries
    // came out well. "-o" overwrites without asking, so entries that share a name cannot stall the
    // run on a prompt; the last one written stays.
    CommandRunner::run(*unzip, {QStringLiteral("-q"), QStringLiteral("-o"), archive, QStringLiteral("-d"), contents},
                       std::nullopt, std::nullopt, cancellationToken, timeout);

    // Every unpacked file is judged against the directory entry it came from;
    // without a readable directory nothing could be judged, so zip salvages.
    const std::optional<QList<ZipDirectoryEntry>> directory =
        readZipDirectory(archive, RepairLimits::maximumArchiveEntries);
    // An empty tree also goes to salvage, because zip may still find entries by scanning the file
    // where unzip produced none.
    if (!directory || visibleTopLevelItems(contents).isEmpty())
        return salvage(url, outputURL, kind, *zip, work.path, cancellationToken, progress);

    // This must come before the entry check and the packing, which read and move files by path. A
    // link in the tree could lead those steps outside it.
    validateExtractedTree(contents, RepairLimits::maximumExpandedArchiveBytes);
    const QString versions = work.path + QStringLiteral("/versions");
    makeFolder(versions);
    // Removes from the tree each file that matches no directory entry and adds older whole
    // versions where the latest is damaged. What is left in the tree goes into the copy.
    const UnpackedEntries checked = checkUnpackedEntries(archive, *directory, contents, SharedNameVersions::keepLatest,
                                                         versions, cancellationToken, timeout);
    if (kind == FileRepairKind::officeDocument)
        refuseWithoutRequiredParts(checked, pathExtension(url));
    // Counted after the check, since that may have deleted files or put some back.
    const QStringList topLevel = visibleTopLevelItems(contents);
    if (checked.kept.isEmpty() && (!checked.damaged.isEmpty() || !checked.notUnpacked.isEmpty()))
        throw RepairError::noRecoverableContent(
            QStringLiteral("No archive entry could be read whole, so Sorvane made no copy."));
    // On this path the old output is removed only once the tree has passed its checks, so the
    // refusals above leave an existing file in place.
    removeExistingOutput(outputURL);

    report(progress, RepairProgressStage::repairing, 0.58, QStringLiteral("Rebuilding archive copy"));
    // zip names its output "<name>.zip" when the name has no extension, so it
    // writes into the work folder and the result is moved out afterwards.
    const QString rebuilt = work.path + QStringLiteral("/rebuilt.zip");
    const CommandOutput packed =
        CommandRunner::run(*zip, {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"), rebuilt, QStringLiteral(".")},
                           contents, std::nullopt, cancellationToken, timeout);
    if (packed.status != 0 || !nonEmptyFileAt(rebuilt))
        throw RepairError::toolFailed(QStringLiteral("Could not write rebuilt archive."));
    moveOut(rebuilt, outputURL);

    report(progress, RepairProgressStage::verifying, 0.86, QStringLiteral("Verifying exported copy"));
    const OutputValidation validation = validateOutput(outputURL, kind, url);
    requireValidatedExport(validation, outputURL);

    QStringList warnings;
    // unzip's status says nothing the entry-by-entry check does not: a name it
    // only warned about (a "\" between folders) costs no entry.
    if (!checked.damaged.isEmpty() || !checked.notUnpacked.isEmpty())
        warnings.append(QStringLiteral("Some archive entries could not be extracted."));
    // This note is added to each rebuilt Office file, so such a repair ends as partial even when
    // every entry was whole.
    if (kind == FileRepairKind::officeDocument)
        warnings.append(officeCopyNote);
    if (!checked.notUnpacked.isEmpty())
        warnings.append(namedEntriesWarning(QStringLiteral("Skipped "), QStringLiteral(" unreadable archive "), checked.notUnpacked));
    if (!checked.damaged.isEmpty())
        warnings.append(namedEntriesWarning(QStringLiteral("Left out "), QStringLiteral(" damaged "), checked.damaged));
    if (!checked.sharedNames.isEmpty())
        warnings.append(sharedNamesWarning(checked.sharedNames, checked.versionsLeftOut));
    warnings += validation.warnings;

    const RepairOutcomeState state = warnings.isEmpty() ? RepairOutcomeState::repaired : RepairOutcomeState::partial;
    return FileRepairOutcome{outputURL,
                             state,
                             QStringLiteral("Rebuilt ") + QString::number(topLevel.size())
                                 + QStringLiteral(" readable archive entries into a new copy."),
                             warnings,
                             diagnosticReport(url, outputURL, state, warnings)};
}

CommandOutput salvageArchive(const QString& zip, const QString& source, const QString& workOutput,
                             const RepairCancellationToken* cancellationToken, double timeout)
{
    // The link goes beside the output under a fixed name, so this can run only once per folder.
    // The name differs from the "source.zip" that repairArchive has already placed there.
    const QString link = linkToSource(QFileInfo(workOutput).path(), source, QStringLiteral("salvage-source.zip"));
    // "y" answers whether the archive is a single disk; should zip still go
    // looking for split parts, "q" ends that question instead of an endless
    // re-prompt at the end of the input.
    return CommandRunner::run(zip, {QStringLiteral("-FF"), link, QStringLiteral("--out"), workOutput}, std::nullopt,
                              QStringLiteral("y\nq\n"), cancellationToken, timeout);
}

// Throws at the first entry that breaks a rule, which also ends the walk. Folders add nothing to
// the total, and a total exactly equal to maximumBytes still passes.
void validateExtractedTree(const QString& root, qint64 maximumBytes)
{
    qint64 total = 0;
    walkTree(root, [&](const QString&, const struct stat& st) {
        if (S_ISLNK(st.st_mode))
            throw RepairError::toolFailed(QStringLiteral("Archive contains a symbolic link and was not rebuilt."));
        if (S_ISDIR(st.st_mode))
            return;
        // Opening a pipe or device could block or have side effects, so only regular files and
        // folders get through.
        if (!S_ISREG(st.st_mode))
            throw RepairError::toolFailed(QStringLiteral("Archive contains a device, pipe or socket entry and was not rebuilt."));
        total += qint64(st.st_size);
        if (total > maximumBytes)
            throw RepairError::toolFailed(QStringLiteral("Archive extraction exceeded the safe 8 GB temporary-work limit."));
    });
}

namespace {

bool removeFile(const QString& path)
{
    // A file that is already gone counts as removed.
    return ::unlink(platform::FileNames::encode(path).constData()) == 0 || errno == ENOENT;
}

bool moveFile(const QString& from, const QString& to)
{
    // The range from 0 to -2 drops the last component, so "/w/contents/a/b.txt" gives
    // "/w/contents/a". The folder is created first, since unzip may never have made it.
    const QString folder = to.section(QLatin1Char('/'), 0, -2);
    return platform::FileNames::makePath(folder, 0700)
        && std::rename(platform::FileNames::encode(from).constData(), platform::FileNames::encode(to).constData()) == 0;
}

bool matches(const ZipDirectoryEntry& entry, const FileChecksum& sum)
{
    // Both values must agree. The checksum has only 32 bits, so the size adds a second,
    // independent test.
    return entry.crc32 == sum.crc32 && entry.size == quint64(sum.size);
}

// Unpacks one entry of the archive alone into `folder`; the path of what came
// out, empty when nothing did.
QString unpackAlone(const QString& unzip, const QString& archive, const ZipDirectoryEntry& entry, const QString& folder,
                    const RepairCancellationToken* cancellationToken, double timeout)
{
    makeFolder(folder);
    const QString single = folder + QStringLiteral("/entry.zip");
    // With a single entry in the archive, unzip has no other version of the name that could
    // overwrite it.
    if (!writeSingleEntryArchive(archive, entry, single))
        return {};
    const QString out = folder + QStringLiteral("/out");
    makeFolder(out);
    CommandRunner::run(unzip, {QStringLiteral("-qq"), QStringLiteral("-o"), single, QStringLiteral("-d"), out},
                       std::nullopt, std::nullopt, cancellationToken, timeout);
    // The version gets the same limits as the main tree, because it may be moved there next.
    validateExtractedTree(out, RepairLimits::maximumExpandedArchiveBytes);
    removeFile(single);
    // Looks only at the path the entry should have. If unzip wrote another form of the name the
    // result is empty, and the caller skips this version.
    const QString written = out + QLatin1Char('/') + entry.extractedPath();
    struct stat st {};
    // lstat does not follow links, so only a real regular file is accepted.
    if (::lstat(platform::FileNames::encode(written).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return written;
}

} // namespace

// Sorts the entries by whether their bytes can be proved whole. The first pass compares what unzip
// wrote with the directory, the second unpacks versions hidden behind a shared name, and the last
// lists the rest as damaged or not unpacked. Each entry's index must be its position in the list,
// since it is used to look the entry up again.
UnpackedEntries checkUnpackedEntries(const QString& archive, const QList<ZipDirectoryEntry>& entries,
                                     const QString& tree, SharedNameVersions versions, const QString& workFolder,
                                     const RepairCancellationToken* cancellationToken, double timeout)
{
    UnpackedEntries result;
    QHash<QString, QList<int>> byPath;
    for (const ZipDirectoryEntry& entry : entries) {
        // Entries are added in directory order, so the last index in a group is the latest version
        // of that name.
        if (!entry.isFolder())
            byPath[entry.extractedPath()].append(entry.index);
    }
    const QSet<QString> written = extractedRelativeFilePaths(tree);
    // Entries whose expected path nothing was written to: a name unzip wrote in
    // another form (a converted character set) is still found by its checksum.
    QMultiHash<quint64, int> unplaced;
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
        if (!written.contains(it.key())) {
            for (const int index : it.value())
                unplaced.insert((quint64(entries.at(index).crc32) << 32) ^ entries.at(index).size, index);
        }
    }
    QSet<int> whole;
    QSet<int> badWrite;
    for (const QString& relative : written) {
        const QString file = tree + QLatin1Char('/') + relative;
        const std::optional<FileChecksum> sum = fileChecksum(file, cancellationToken);
        bool ok = false;
        const QList<int> candidates = byPath.value(relative);
        if (sum) {
            for (const int index : candidates) {
                // There is no break here: identical duplicates at one path are all proved whole by
                // the one file.
                if (matches(entries.at(index), *sum)) {
                    whole.insert(index);
                    ok = true;
                }
            }
            // The search by checksum is only for files at a path no entry claims. A file at a
            // known path with wrong bytes is damaged and must not be credited to another entry.
            if (!ok && candidates.isEmpty()) {
                for (auto it = unplaced.constFind((quint64(sum->crc32) << 32) ^ quint64(sum->size));
                     it != unplaced.cend() && it.key() == ((quint64(sum->crc32) << 32) ^ quint64(sum->size)); ++it) {
                    // An entry already matched is passed over, so two files with the same content
                    // are credited to two entries, not twice to one.
                    if (!whole.contains(it.value()) && matches(entries.at(it.value()), *sum)) {
                        whole.insert(it.value());
                        ok = true;
                        break;
                    }
                }
            }
        }
        if (ok) {
            result.kept.insert(relative);
            continue;
        }
        // The file fits none of the versions at this path, so all are marked for now. Those later
        // proved whole are not reported, because the final loop tests whole first.
        for (const int index : candidates)
            badWrite.insert(index);
        removeFile(file);
    }

    const auto unzip = CommandRunner::firstExecutable(QStringLiteral("unzip"));
    int separate = 0;
    // Versions are copied out of the archive one by one: together at most the
    // archive's own size, which ordinary versions (each its own bytes) never
    // exceed, while crafted records that share their bytes cannot multiply them.
    qint64 separateBytes = 0;
    struct stat archiveStat {};
    // If the size cannot be read the limit is 0, and only entries with no compressed bytes can
    // still be unpacked alone.
    const qint64 separateByteLimit =
        ::stat(platform::FileNames::encode(archive).constData(), &archiveStat) == 0 ? qint64(archiveStat.st_size) : 0;
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
        const QList<int>& group = it.value();
        if (group.size() < 2)
            continue;
        const ZipDirectoryEntry& first = entries.at(group.first());
        // A name counts as shared only if its versions differ, so exact duplicates cause no
        // warning.
        if (std::any_of(group.cbegin(), group.cend(), [&](int index) {
                return entries.at(index).crc32 != first.crc32 || entries.at(index).size != first.size;
            }))
            result.sharedNames.append(it.key());
        // unzip left one version at the name at most: the others are unpacked
        // alone, the latest first, so that the kept one is the latest whole one.
        for (auto index = group.crbegin(); index != group.crend(); ++index) {
            if (whole.contains(*index))
                continue;
            const ZipDirectoryEntry& entry = entries.at(*index);
            // A version with the same checksum and size as one already proved whole needs no
            // unpacking of its own.
            if (std::any_of(group.cbegin(), group.cend(), [&](int other) { return whole.contains(other) && matches(entries.at(other), {entry.crc32, qint64(entry.size)}); })) {
                whole.insert(*index);
                continue;
            }
            // The remainder cannot turn negative, because an entry is added only if it fits. With
            // a limit of 1000 and 600 used, an entry of 500 is skipped while a later one of 400
            // still fits.
            if (!unzip || separate >= RepairLimits::maximumSeparateVersions
                || entry.compressedSize > quint64(separateByteLimit - separateBytes))
                continue;
            separateBytes += qint64(entry.compressedSize);
            const QString alone = unpackAlone(*unzip, archive, entry,
                                              workFolder + QStringLiteral("/version-") + QString::number(separate++),
                                              cancellationToken, timeout);
            if (alone.isEmpty())
                continue;
            const std::optional<FileChecksum> sum = fileChecksum(alone, cancellationToken);
            if (!sum || !matches(entry, *sum)) {
                badWrite.insert(*index);
                continue;
            }
            whole.insert(*index);
            QString target = tree + QLatin1Char('/') + it.key();
            // The name is free only if no whole version holds it yet. Under keepLatest the later
            // one stays; otherwise this version gets a free name beside it, so for "docs/a.txt"
            // the search is in "docs" with the same stem and extension.
            if (result.kept.contains(it.key())) {
                if (versions == SharedNameVersions::keepLatest) {
                    ++result.versionsLeftOut;
                    continue;
                }
                const QString name = it.key().section(QLatin1Char('/'), -1);
                const QString folder = (tree + QLatin1Char('/') + it.key()).section(QLatin1Char('/'), 0, -2);
                const auto [stem, extension] = detail::splitExtension(name);
                target = detail::firstFreePath(folder, stem, extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
            }
            if (moveFile(alone, target))
                result.kept.insert(target.mid(tree.size() + 1));
        }
    }

    for (const ZipDirectoryEntry& entry : entries) {
        // Being whole outranks an earlier bad write. An entry with neither mark was never seen on
        // disk, or was skipped by the limits above, so it counts as not unpacked.
        if (entry.isFolder() || whole.contains(entry.index))
            continue;
        if (badWrite.contains(entry.index))
            result.damaged.append(entry.name);
        else
            result.notUnpacked.append(entry.name);
    }
    return result;
}

// Lists regular files only, hidden ones included. If a folder cannot be read, the paths found so
// far are returned; repairArchive has by then walked the same tree in validateExtractedTree, where
// such an error is thrown.
QSet<QString> extractedRelativeFilePaths(const QString& root)
{
    QSet<QString> files;
    try {
        walkTree(root, [&](const QString& relative, const struct stat& st) {
            if (S_ISREG(st.st_mode))
                files.insert(relative);
        });
    } catch (const SorvaneError&) {
    }
    return files;
}

} // namespace sorvane::ZadiDezurEziEngine
