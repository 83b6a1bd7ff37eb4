/*
 * Moves entries into a trash folder, reads back where they came from and restores them, all by
 * renaming. moveToTrash compares device numbers to choose between the home trash and one on the
 * item's own volume, claims a free name by creating the .trashinfo exclusively, and only then
 * renames the item in; a claim whose rename fails is removed. reserveInfo makes the same claim for
 * a caller that does its own rename, and putBack reverses a move. No state is kept between calls:
 * the folders on disk are what calls and other trash programs share. Errors travel as exceptions
 * from fail(), while readTrashInfo answers with an empty optional.
 */
#include "platform/Trash.h"

#include "platform/FileNames.h"
#include "platform/Locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sorvane::platform::Trash {

namespace {

// Declared noreturn because callers rely on it to end a path: moveToTrash finishes with this call
// and has no return after it.
[[noreturn]] void fail(int error, const QString& what)
{
    throw std::system_error(error, std::generic_category(), what.toStdString());
}

// The same bytes go to the system calls and, percent-encoded, into the Path line, so a recorded
// path names the entry that was actually moved.
QByteArray encoded(const QString& path) { return FileNames::encode(path); }

// Closes a descriptor on every way out.
class Descriptor {
public:
    // Accepts -1 from a failed open, so a caller can construct first and test get() afterwards;
    // the destructor then closes nothing.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    // A copy would close the same number twice, and by the second time it may belong to another
    // open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
private:
    int m_fd;
};

// The root folder already ends in a slash: "/" and ".Trash" give "/.Trash", while "/mnt" and
// ".Trash" give "/mnt/.Trash".
QString joined(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

// A trash folder must be a real folder of ours: a link or a foreign folder planted
// there would redirect the user's files.
void ensurePrivateFolder(const QString& path)
{
    const QByteArray native = encoded(path);
    // An existing entry is accepted only for the moment; the checks below apply to it and to a new
    // folder alike.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(errno, QStringLiteral("Cannot create the trash folder ") + path);
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test instead of
    // passing as its target.
    if (::lstat(native.constData(), &st) != 0)
        fail(errno, QStringLiteral("Cannot examine the trash folder ") + path);
    if (!S_ISDIR(st.st_mode))
        fail(ENOTDIR, QStringLiteral("The trash folder is not a folder: ") + path);
    if (st.st_uid != ::getuid())
        fail(EPERM, QStringLiteral("The trash folder belongs to another user: ") + path);
}

// The trash itself comes first, as mkdir creates one level only and the two subfolders need their
// parent.
void ensureTrashLayout(const QString& trash)
{
    ensurePrivateFolder(trash);
    ensurePrivateFolder(trash + QStringLiteral("/files"));
    ensurePrivateFolder(trash + QStringLiteral("/info"));
}

// Asks the kernel where an open folder lies, which gives a path without symbolic links.
// topDirectoryOf needs that, because it climbs by cutting the path's text.
QString realPathOfDescriptor(int fd)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink writes no terminating zero, so the returned length alone marks the end of the path.
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        fail(errno ? errno : EIO, QStringLiteral("Cannot tell where the folder lies"));
    return FileNames::decode(QByteArray(buffer, int(n)));
}

// The highest folder above `realFolder` that is still on device `device`.
QString topDirectoryOf(const QString& realFolder, dev_t device)
{
    QString dir = realFolder;
    while (dir != QLatin1String("/")) {
        const QString parent = QFileInfo(dir).path();
        struct stat st {};
        if (::stat(encoded(parent).constData(), &st) != 0 || st.st_dev != device)
            break;
        dir = parent;
    }
    return dir;
}

// A rename cannot cross devices, so a trash folder that turns out to lie elsewhere is refused
// before anything is claimed in it.
void requireDevice(const QString& path, dev_t device)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        fail(errno, QStringLiteral("Cannot examine ") + path);
    if (st.st_dev != device)
        fail(EXDEV, QStringLiteral("The trash folder is on another volume: ") + path);
}

QString volumeTrash(const QString& topDirectory, dev_t device)
{
    const QString uid = QString::number(::getuid());
    const QString shared = joined(topDirectory, QStringLiteral(".Trash"));
    struct stat st {};
    // The shared folder counts only when it is a real folder with the sticky bit, which keeps
    // users from removing or renaming each other's entries in it.
    if (::lstat(encoded(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = shared + QLatin1Char('/') + uid;
        try {
            ensureTrashLayout(mine);
            requireDevice(mine, device);
            return mine;
        } catch (const std::system_error&) {
            // An unusable shared trash falls through to the per-user one.
        }
    }
    const QString mine = joined(topDirectory, QStringLiteral(".Trash-") + uid);
    ensureTrashLayout(mine);
    requireDevice(mine, device);
    return mine;
}

// A write may take only part of the bytes, so the loop resumes after what was accepted; a call
// interrupted by a signal is repeated.
void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, QStringLiteral("Cannot write the trash information"));
        }
        done += n;
    }
}

// rename that never replaces an entry. Filesystems without RENAME_NOREPLACE fall
// back to a plain rename after an existence check; the caller holds the name's
// .trashinfo, which is what other trash clients claim names by.
int renameNoReplace(int fromDir, const QByteArray& from, int toDir, const QByteArray& to)
{
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the flag is unsupported. Others, EEXIST among them, are
    // final and must not reach the plain rename, which could replace an entry.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    // The link itself is examined, so a dangling symbolic link at the target still counts as an
    // existing entry.
    if (::fstatat(toDir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDir, from.constData(), toDir, to.constData()) == 0 ? 0 : errno;
}

} // namespace

QString fittedName(const QString& name, const QString& insert)
{
    // The limit is 255 - 10 = 245 bytes, counted in UTF-8 and not in characters.
    constexpr int maxBytes = NAME_MAX - 10; // room for ".trashinfo"
    constexpr int minimumBaseBytes = 16;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts, and a leading one starts no extension: with " 2" inserted,
    // "a.tar.gz" becomes "a.tar 2.gz" and ".bashrc" becomes ".bashrc 2".
    QString base = dot > 0 ? name.left(dot) : name;
    QString ext = dot > 0 ? name.mid(dot) : QString();
    // When extension and insert exceed 229 bytes, fewer than 16 would remain for the base. The
    // whole name is then treated as base, so the shortening below can cut the extension and the
    // insert goes last.
    if ((ext + insert).toUtf8().size() > maxBytes - minimumBaseBytes) {
        base = name;
        ext.clear();
    }
    // Only the base shrinks, so number and extension survive: 250 letters "a" plus ".txt" with "
    // 2" keep 245 - 2 - 4 = 239 letters.
    while (!base.isEmpty() && (base + insert + ext).toUtf8().size() > maxBytes) {
        base.chop(1);
        // Characters outside the basic plane take two UTF-16 units; once the second is cut, the
        // first must go too or half a character would remain.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + insert + ext;
}

QString trashName(const QString& name, int n)
{
    return fittedName(name, n > 1 ? QLatin1Char(' ') + QString::number(n) : QString());
}

QString homeTrashDirectory()
{
    return Locations::dataHome() + QStringLiteral("/Trash");
}

QString ensureHomeTrash()
{
    const QString trash = homeTrashDirectory();
    const QString parent = QFileInfo(trash).path();
    // Creates the missing folders above the trash, which the single-level mkdir in
    // ensureTrashLayout cannot do.
    if (!FileNames::makePath(parent))
        fail(errno ? errno : EACCES, QStringLiteral("Cannot create ") + parent);
    ensureTrashLayout(trash);
    return trash;
}

QByteArray trashInfoText(const QString& pathKey, const QDateTime& deletionDate)
{
    // Slashes stay readable while other special bytes are escaped: "/home/a b" is written as
    // "Path=/home/a%20b". Escaping also keeps a line break in a file name from starting a new line
    // of the record.
    return QByteArrayLiteral("[Trash Info]\nPath=") + encoded(pathKey).toPercentEncoding("/")
        + QByteArrayLiteral("\nDeletionDate=") + deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
        + '\n';
}

std::optional<TrashInfo> readTrashInfo(const QString& infoPath, const QString& topDirectory)
{
    const int fd = ::open(encoded(infoPath).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    // Once this open succeeds the QFile owns the descriptor and closes it; if it fails, the
    // descriptor is still ours to close.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    bool inGroup = false;
    bool sawGroup = false;
    std::optional<TrashInfo> info;
    QDateTime date;
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            if (!sawGroup && !inGroup)
                return std::nullopt; // the first group must be the trash group
            sawGroup = true;
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        // The first Path wins, while a later DeletionDate replaces an earlier one. The date is
        // held apart because its line may come before the Path.
        if (key == "Path" && !info) {
            QString path = FileNames::decode(QByteArray::fromPercentEncoding(value));
            // Only a leading "/" makes it absolute (":x" is no resource path here).
            if (!path.startsWith(QLatin1Char('/')))
                path = joined(topDirectory.isEmpty() ? QStringLiteral("/") : topDirectory, path);
            info = TrashInfo{path, {}};
        } else if (key == "DeletionDate") {
            date = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
        }
    }
    // Without a Path the result is empty; without a readable date it is still returned, with an
    // invalid deletionDate.
    if (info)
        info->deletionDate = date;
    return info;
}

// Works on the text of the path alone: "/t/files/a.txt" gives "/t" after two steps up, then
// "/t/info/a.txt.trashinfo".
QString infoPathFor(const QString& trashedPath)
{
    const QFileInfo item(trashedPath);
    const QString trash = QFileInfo(item.path()).path();
    return trash + QStringLiteral("/info/") + item.fileName() + QStringLiteral(".trashinfo");
}

TrashedItem moveToTrash(const QString& path, const ClaimObserver& claimed)
{
    // Cleaning drops a trailing slash, without which fileName() below would be empty for "/a/b/";
    // it resolves no links, so a final link is still the item.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (absolute == QLatin1String("/"))
        fail(EBUSY, QStringLiteral("The root folder cannot be moved to the Trash"));
    const QFileInfo pathInfo(absolute);
    const QString name = pathInfo.fileName();
    const QByteArray nativeName = encoded(name);

    // Everything below works relative to the parent folder as it is now, so a
    // folder swapped in along the way cannot redirect the move; a parent that is
    // itself a link now is refused rather than followed.
    Descriptor parent(::open(encoded(pathInfo.path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (parent.get() < 0)
        fail(errno, QStringLiteral("Cannot open the folder of ") + absolute);
    struct stat item {};
    if (::fstatat(parent.get(), nativeName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, QStringLiteral("Cannot examine ") + absolute);
    struct stat parentStat {};
    if (::fstat(parent.get(), &parentStat) != 0)
        fail(errno, QStringLiteral("Cannot examine the folder of ") + absolute);
    // An entry on another device than its own folder is a mount point, which a rename could not
    // move.
    if (parentStat.st_dev != item.st_dev)
        fail(EBUSY, QStringLiteral("A mounted volume cannot be moved to the Trash: ") + absolute);

    // The home trash is created even for an item on another volume, because its device number is
    // what decides the choice.
    QString trash = ensureHomeTrash();
    QString pathKey = absolute;
    struct stat trashStat {};
    if (::stat(encoded(trash).constData(), &trashStat) != 0)
        fail(errno, QStringLiteral("Cannot examine ") + trash);
    if (trashStat.st_dev != item.st_dev) {
        const QString realParent = realPathOfDescriptor(parent.get());
        const QString top = topDirectoryOf(realParent, item.st_dev);
        trash = volumeTrash(top, item.st_dev);
        const QString realItem = joined(realParent, name);
        // A volume's trash records the path relative to its top folder, so it holds wherever the
        // volume is mounted: for top "/media/usb", "/media/usb/docs/a.txt" is cut after 10 + 1
        // characters to "docs/a.txt".
        pathKey = top == QLatin1String("/") ? realItem.mid(1) : realItem.mid(top.size() + 1);
    }

    // Held open like the parent folder, so the checks, the claim and the rename below act on the
    // same two folders even if their paths change meanwhile.
    Descriptor files(::open(encoded(trash + QStringLiteral("/files")).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Descriptor info(::open(encoded(trash + QStringLiteral("/info")).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (files.get() < 0 || info.get() < 0)
        fail(errno, QStringLiteral("Cannot open the trash folder ") + trash);

    const QByteArray text = trashInfoText(pathKey, QDateTime::currentDateTime());
    // Tries "a.txt", "a 2.txt", "a 3.txt" and so on; the bound ends the search with an error
    // instead of letting it run on.
    for (int n = 1; n <= 100000; ++n) {
        const QString candidate = trashName(name, n);
        const QByteArray target = encoded(candidate);
        const QByteArray infoName = target + ".trashinfo";
        struct stat taken {};
        // A name is free only when both halves are: a leftover .trashinfo without an item, or an
        // item without one, also blocks it.
        if (::fstatat(info.get(), infoName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0
            || ::fstatat(files.get(), target.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const TrashedItem claim {trash + QStringLiteral("/files/") + candidate,
                                 trash + QStringLiteral("/info/") + FileNames::decode(infoName)};
        // Told before the .trashinfo exists, and again for every other name
        // tried, so whoever records the claim can remove it should the process
        // end before the item arrives.
        if (claimed)
            claimed(claim);
        // The exclusive .trashinfo is the name claim every trash client honours.
        const int fd = ::openat(info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Another program took the name after the check above, so the next number is tried.
            if (errno == EEXIST)
                continue;
            fail(errno, QStringLiteral("Cannot write the trash information for ") + absolute);
        }
        try {
            // The record is written in full before the item moves, so an item in the trash does
            // not lack its origin; a failed write gives the name up again.
            writeAll(fd, text);
        } catch (...) {
            ::close(fd);
            ::unlinkat(info.get(), infoName.constData(), 0);
            throw;
        }
        ::close(fd);
        const int error = renameNoReplace(parent.get(), nativeName, files.get(), target);
        if (error == 0)
            return claim;
        ::unlinkat(info.get(), infoName.constData(), 0);
        // The claim is already removed here, so a name taken in "files" meanwhile just leads to
        // the next number, and another error leaves the item where it was.
        if (error != EEXIST)
            fail(error, QStringLiteral("Cannot move ") + absolute + QStringLiteral(" to the Trash"));
    }
    fail(EEXIST, QStringLiteral("No free name in the Trash for ") + absolute);
}

// Makes one attempt with the given name, unlike moveToTrash, and creates no folders: the trash
// layout must exist already.
QString reserveInfo(const QString& trashDirectory, const QString& name, const QString& originalPath)
{
    const QString infoPath = trashDirectory + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    const int fd = ::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(errno, QStringLiteral("Cannot reserve ") + infoPath);
    try {
        writeAll(fd, trashInfoText(originalPath, QDateTime::currentDateTime()));
    } catch (...) {
        ::close(fd);
        ::unlink(encoded(infoPath).constData());
        throw;
    }
    ::close(fd);
    return infoPath;
}

void putBack(const QString& trashedPath, const QString& destination)
{
    // The rename comes first: if it fails, the .trashinfo stays and the item still has its origin
    // on record. The destination's folder must exist on the same volume.
    const int error = renameNoReplace(AT_FDCWD, encoded(trashedPath), AT_FDCWD, encoded(destination));
    if (error != 0)
        fail(error, QStringLiteral("Cannot put back ") + trashedPath);
    ::unlink(encoded(infoPathFor(trashedPath)).constData());
}

} // namespace sorvane::platform::Trash
