/*
 * Checks moving items to the freedesktop Trash and putting them back, on real files under an
 * isolated home. A typical test creates an item, calls moveToTrash, inspects the returned
 * trashedPath and infoPath, reads the record with readTrashInfo and sometimes returns the item
 * with putBack. The item under files and its .trashinfo under info form a pair: they must appear,
 * be numbered and disappear together. The refusal tests also check that the source is still in
 * place. Later tests cover file names that are not UTF-8, for which FileNames converts between raw
 * bytes and QString.
 */
#include "platform/FileNames.h"
#include "platform/Trash.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace sorvane::platform;
using sorvane::test::IsolatedTest;

namespace {

// Gives a marker text when the file cannot be opened, so that a missing file does not compare
// equal to an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Uses lstat so that a link counts as an entry by itself. A check that follows links would report
// a dangling one as absent.
bool entryExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// 131 is odd, so each run of 256 bytes holds every byte value once: 0, 131, 6, 137 and so on.
// Zeros and newlines are therefore included, and the 70000 bytes pass 64 KiB, so damage by text
// handling or a cut at that size would show.
QByteArray binaryBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char((i * 131) % 256));
    return bytes;
}

// A small tmpfs mounted inside the test folder: another volume that belongs to
// this test only, so its trash is no one's real trash.
class ScratchVolume {
public:
    // The mount point must exist before the mount. Without root the mount is not tried and
    // m_mounted stays false, so callers have to check mounted() before they rely on a second
    // volume.
    explicit ScratchVolume(const QString& mountPoint) : m_path(mountPoint)
    {
        QDir().mkpath(mountPoint);
        m_mounted = ::geteuid() == 0
            && ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=8m,mode=0755") == 0;
    }
    ~ScratchVolume()
    {
        // Unmounts just what this object mounted. MNT_DETACH takes the volume out of the tree even
        // while something still holds a file on it open, where a plain unmount would fail as busy.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const QString& path() const { return m_path; }
private:
    QString m_path;
    bool m_mounted = false;
};

// gio is a second freedesktop Trash client; it is run with the isolated
// environment, so it sees only the test's trash.
bool haveGio() { return !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty(); }

// Returns the exit code of gio, so 0 means success; a program that cannot be started gives a
// negative value.
int gioTrash(const QString& path)
{
    return QProcess::execute(QStringLiteral("gio"), {QStringLiteral("trash"), path});
}

// Returns the raw value after "Path=", still percent-encoded, so tests can compare what is really
// in the file rather than what readTrashInfo makes of it. Without such a line the result is a null
// string.
QString pathLine(const QString& infoPath)
{
    for (const QByteArray& line : readAll(infoPath).split('\n')) {
        if (line.startsWith("Path="))
            return QString::fromLatin1(line.mid(5));
    }
    return {};
}

} // namespace

using TrashTest = IsolatedTest;

TEST_F(TrashTest, MovesFilesFoldersAndLinksIntoTheHomeTrashAndPutsThemBackByteExact)
{
    const QString home = env().home();
    const QByteArray bytes = binaryBytes();
    const QString file = env().writeFile(home + "/Downloads/setup.dmg", bytes);
    const QString folder = home + "/Library/Caches/com.example.app";
    env().writeFile(folder + "/nested/data.bin", bytes.left(999));
    const QString link = home + "/Downloads/dangling.lnk";
    // The target does not exist, so any step that follows the link instead of moving the link
    // itself would fail.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(link).constData()), 0);

    struct Case { QString path; bool isLink; };
    for (const Case& c : {Case{file, false}, Case{folder, false}, Case{link, true}}) {
        SCOPED_TRACE(c.path.toStdString());
        // The record keeps whole seconds, so the window is widened by one second on each side. An
        // item trashed at 10:00:05.7 reads back as 10:00:05, which would lie before an exact start
        // of 10:00:05.6.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const Trash::TrashedItem trashed = Trash::moveToTrash(c.path);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        EXPECT_FALSE(entryExists(c.path));
        EXPECT_EQ(trashed.trashedPath, env().dataHome() + "/Trash/files/" + QFileInfo(c.path).fileName());
        EXPECT_EQ(trashed.infoPath, env().dataHome() + "/Trash/info/" + QFileInfo(c.path).fileName() + ".trashinfo");
        // The link must arrive as a link, not as a copy of what it points to.
        EXPECT_EQ(QFileInfo(trashed.trashedPath).isSymLink(), c.isLink);

        const auto info = Trash::readTrashInfo(trashed.infoPath);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->originalPath, c.path);
        EXPECT_TRUE(info->deletionDate >= before && info->deletionDate <= after) << info->deletionDate.toString().toStdString();

        // Only the item's path is passed, so putBack has to work out the matching .trashinfo
        // itself and remove it once the item is back.
        Trash::putBack(trashed.trashedPath, c.path);
        EXPECT_TRUE(entryExists(c.path));
        EXPECT_FALSE(entryExists(trashed.trashedPath));
        EXPECT_FALSE(entryExists(trashed.infoPath)) << "no orphan .trashinfo after putting back";
    }
    // Contents are compared after the whole round trip; the folder is checked through a nested
    // file to show that its tree came back with it.
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_EQ(readAll(folder + "/nested/data.bin"), bytes.left(999));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), "/nonexistent/target");

    const QString trash = Trash::homeTrashDirectory();
    // The mask picks reading by group and others and writing by others; each of the three folders
    // must have none of these bits set.
    for (const QString& sub : {trash, trash + "/files", trash + "/info"})
        EXPECT_EQ(QFileInfo(sub).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0) << sub.toStdString();
}

// A name is free only if it is unused in both files and info. Here report.pdf is taken in files,
// report 2.pdf in info and report 3.pdf by a link in files, so the first new item gets number 4
// and the next gets 5.
TEST_F(TrashTest, NamesThatAreTakenInFilesOrInfoAreSkipped)
{
    const QString home = env().home();
    const QString trash = Trash::ensureHomeTrash();
    // Left behind by other clients: an item without info, and an info without item.
    env().writeFile(trash + "/files/report.pdf", "orphan");
    env().writeFile(trash + "/info/report 2.pdf.trashinfo", "[Trash Info]\nPath=/elsewhere/report.pdf\n");
    // The link dangles, so a check that follows links would take this name for free.
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(trash + "/files/report 3.pdf").constData()), 0);

    const QString first = env().writeFile(home + "/a/report.pdf", "first");
    const QString second = env().writeFile(home + "/b/report.pdf", "second");
    const QString dotfile = env().writeFile(home + "/c/.profile", "dot");
    const QString dotfile2 = env().writeFile(home + "/d/.profile", "dot2");

    EXPECT_EQ(Trash::moveToTrash(first).trashedPath, trash + "/files/report 4.pdf");
    EXPECT_EQ(Trash::moveToTrash(second).trashedPath, trash + "/files/report 5.pdf");
    EXPECT_EQ(Trash::moveToTrash(dotfile).trashedPath, trash + "/files/.profile");
    // The leading dot of .profile does not start an extension, so the number goes at the end and
    // not before the dot.
    EXPECT_EQ(Trash::moveToTrash(dotfile2).trashedPath, trash + "/files/.profile 2");
    EXPECT_EQ(readAll(trash + "/files/report.pdf"), "orphan") << "nothing is ever replaced";
    EXPECT_EQ(readAll(trash + "/files/report 4.pdf"), "first");
    EXPECT_EQ(readAll(trash + "/files/report 5.pdf"), "second");
}

TEST_F(TrashTest, PathIsPercentEncodedAndReadsBack)
{
    struct Case { QString name; QByteArray encodedName; };
    // The percent sign has to be encoded too, or 100%.txt could not be decoded unambiguously.
    // Letters outside ASCII become their UTF-8 bytes, so ö is %C3%B6. A raw newline would end the
    // Path line early, since the file is read line by line.
    const Case cases[] = {
        {"My App.app", "My%20App.app"},
        {"100%.txt", "100%25.txt"},
        {QString::fromUtf8("Größe#1?.txt"), "Gr%C3%B6%C3%9Fe%231%3F.txt"},
        {"line\nbreak", "line%0Abreak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = env().writeFile(env().home() + "/Downloads/" + c.name, "x");
        const Trash::TrashedItem trashed = Trash::moveToTrash(path);
        // The slash is excluded from encoding, so the folders of the path stay visible as
        // separators.
        EXPECT_EQ(pathLine(trashed.infoPath), QString::fromLatin1(QFile::encodeName(env().home()).toPercentEncoding("/")) + "/Downloads/" + c.encodedName);
        const auto info = Trash::readTrashInfo(trashed.infoPath);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->originalPath, path);
    }
}

TEST_F(TrashTest, RefusesWithoutMovingWhenTheTrashIsNotARealFolderOrTheItemIsMissing)
{
    const QString item = env().writeFile(env().home() + "/Downloads/keep.txt", "keep");
    const QString elsewhere = env().makeDir("elsewhere");
    // The parent folder must exist, or the symlink call below would fail.
    QDir().mkpath(env().dataHome());
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(env().dataHome() + "/Trash").constData()), 0);

    EXPECT_THROW(Trash::moveToTrash(item), std::system_error);
    EXPECT_EQ(readAll(item), "keep");
    // Nothing may have been created through the link, not even empty files and info folders.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // Removes the link itself and leaves its target alone, so the next attempt starts without any
    // Trash entry.
    QFile::remove(env().dataHome() + "/Trash");
    try {
        Trash::moveToTrash(env().home() + "/Downloads/missing.txt");
        ADD_FAILURE() << "a missing item cannot be trashed";
    } catch (const std::system_error& error) {
        // The caller must be able to tell a missing item from other failures by its error code.
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

// When the original place is taken again, both sides keep their content. The .trashinfo must stay
// as well, because it is the record of where the trashed item came from.
TEST_F(TrashTest, PutBackNeverReplacesAnEntryAndKeepsTheInfo)
{
    const QString item = env().writeFile(env().home() + "/Downloads/a.txt", "trashed");
    const Trash::TrashedItem trashed = Trash::moveToTrash(item);
    env().writeFile(item, "newer");
    EXPECT_THROW(Trash::putBack(trashed.trashedPath, item), std::system_error);
    EXPECT_EQ(readAll(item), "newer");
    EXPECT_EQ(readAll(trashed.trashedPath), "trashed");
    EXPECT_TRUE(entryExists(trashed.infoPath));
}

TEST_F(TrashTest, ItemsOnAnotherVolumeGoToThatVolumesTopDirectoryTrash)
{
    // The destructor unmounts the volume when the test ends, also after a skip or a failed
    // assertion.
    ScratchVolume volume(env().root() + "/volume");
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a scratch tmpfs volume";
    const QString uid = QString::number(::getuid());
    const QByteArray bytes = binaryBytes();

    // No shared .Trash: the per-user .Trash-$uid, with a Path relative to the top.
    const QString item = env().writeFile(volume.path() + "/Projects/big file.bin", bytes);
    const Trash::TrashedItem trashed = Trash::moveToTrash(item);
    EXPECT_EQ(trashed.trashedPath, volume.path() + "/.Trash-" + uid + "/files/big file.bin");
    // Relative to the top of the volume, so the record still holds when the volume is mounted
    // elsewhere.
    EXPECT_EQ(pathLine(trashed.infoPath), "Projects/big%20file.bin");
    EXPECT_FALSE(entryExists(env().dataHome() + "/Trash/files/big file.bin")) << "never copied to the home trash";
    // The volume's top directory is passed along because the stored path is relative and has to be
    // joined to it to give the full path again.
    const auto info = Trash::readTrashInfo(trashed.infoPath, volume.path());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->originalPath, item);
    Trash::putBack(trashed.trashedPath, item);
    EXPECT_EQ(readAll(item), bytes);
    EXPECT_FALSE(entryExists(trashed.infoPath));

    // A shared .Trash without the sticky bit is not trusted.
    QDir().mkpath(volume.path() + "/.Trash");
    ::chmod(QFile::encodeName(volume.path() + "/.Trash").constData(), 0777);
    // The same item goes in a second time under its plain name, which works because putBack has
    // freed both the files entry and the info entry.
    EXPECT_EQ(Trash::moveToTrash(item).trashedPath, volume.path() + "/.Trash-" + uid + "/files/big file.bin");

    // A sticky shared .Trash holds one folder per user.
    const QString second = env().writeFile(volume.path() + "/second.txt", "2");
    ::chmod(QFile::encodeName(volume.path() + "/.Trash").constData(), 01777);
    // The mode is now 01777, so the shared folder is used, with the user id as a subfolder instead
    // of as a suffix.
    EXPECT_EQ(Trash::moveToTrash(second).trashedPath, volume.path() + "/.Trash/" + uid + "/files/second.txt");
}

TEST_F(TrashTest, AnotherTrashClientSeesOurClaimsAndWeSeeItsClaims)
{
    // Without the other client there is nothing to compare with, so the test is skipped rather
    // than failed.
    if (!haveGio())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const QString trash = Trash::ensureHomeTrash();
    const QString name = "Weird name #1.txt";

    // We trash first; the other client must choose another name.
    const QString ours = env().writeFile(env().home() + "/a/" + name, "ours");
    const Trash::TrashedItem trashed = Trash::moveToTrash(ours);
    // Same name from another folder, so the two clients compete for one entry in the trash.
    const QString theirs = env().writeFile(env().home() + "/b/" + name, "theirs");
    ASSERT_EQ(gioTrash(theirs), 0);
    EXPECT_FALSE(entryExists(theirs));
    EXPECT_EQ(readAll(trashed.trashedPath), "ours");
    // Two items and two records: neither client replaced the other's entry or left a record
    // without an item. Hidden files are counted so that a stray dotfile would show up too.
    EXPECT_EQ(QDir(trash + "/files").entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(QDir(trash + "/info").entryList(QDir::Files | QDir::Hidden).size(), 2);

    // It trashes first; we choose another name and read its info file.
    const QString theirsFirst = env().writeFile(env().home() + "/c/" + name + ".2", "theirs first");
    ASSERT_EQ(gioTrash(theirsFirst), 0);
    const auto theirInfo = Trash::readTrashInfo(trash + "/info/" + name + ".2.trashinfo");
    ASSERT_TRUE(theirInfo);
    EXPECT_EQ(theirInfo->originalPath, theirsFirst);
    EXPECT_TRUE(theirInfo->deletionDate.isValid());
    // The two clients write the same encoded Path for the same name.
    EXPECT_EQ(pathLine(trash + "/info/" + name + ".2.trashinfo").section('/', -1), pathLine(trashed.infoPath).section('/', -1) + ".2");

    const QString oursSecond = env().writeFile(env().home() + "/d/" + name + ".2", "ours second");
    const Trash::TrashedItem second = Trash::moveToTrash(oursSecond);
    // Just a different name is required here; the exact numbering is checked in other tests.
    EXPECT_NE(second.trashedPath, trash + "/files/" + name + ".2");
    EXPECT_EQ(readAll(trash + "/files/" + name + ".2"), "theirs first");
    EXPECT_EQ(readAll(second.trashedPath), "ours second");
}

TEST_F(TrashTest, NamesTooLongForTheTrashAreShortenedWithTheirInfo)
{
    const QString folder = env().makeDir("home/Downloads");
    struct Case {
        const char* what;
        QString name;
    };
    // File names are limited to 255 bytes, and .trashinfo needs 10 of them. The long base has 244
    // bytes, so its record name is 254 and still fits, but with " 2" added it would be 256 and the
    // name must be cut. The 80 characters take 3 bytes each, so they reach the same 244 bytes,
    // which shows that bytes and not characters are counted.
    const Case cases[] = {
        {"long base", QString(240, 'b') + ".txt"},
        {"very long extension", "x." + QString(250, 'e')},
        {"only an extension", "." + QString(252, 'h')},
        {"multi-byte characters", QString(80, QChar(0x540D)) + ".dat"},
        {"long name, no extension", QString(255, 'n')},
    };
    for (int round = 0; round < 2; ++round) { // the second round takes numbered names
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Guards the sample itself: a longer name could not be created in the source folder at
            // all.
            ASSERT_LE(QFile::encodeName(c.name).size(), 255);
            const QString item = env().writeFile(folder + "/" + c.name, c.what);
            const Trash::TrashedItem trashed = Trash::moveToTrash(item);
            EXPECT_FALSE(entryExists(item));
            EXPECT_LE(QFile::encodeName(QFileInfo(trashed.trashedPath).fileName()).size(), 255);
            EXPECT_LE(QFile::encodeName(QFileInfo(trashed.infoPath).fileName()).size(), 255);
            // The record name must follow from the shortened item name, or the pair could not be
            // matched later.
            EXPECT_EQ(trashed.infoPath, Trash::infoPathFor(trashed.trashedPath));
            EXPECT_EQ(readAll(trashed.trashedPath), c.what);
            const auto info = Trash::readTrashInfo(trashed.infoPath);
            ASSERT_TRUE(info);
            // Shortening affects the entry in the trash alone; the record still holds the full
            // original name for putting it back.
            EXPECT_EQ(info->originalPath, item);
        }
    }
    // Number 1 means the plain name, and higher numbers go before the extension. The 250-letter
    // ending in the last check is not kept as an extension: the number follows the shortened
    // letters, giving a name that ends in "e 2".
    EXPECT_EQ(Trash::trashName("report.pdf", 1), "report.pdf");
    EXPECT_EQ(Trash::trashName("report.pdf", 3), "report 3.pdf");
    EXPECT_TRUE(Trash::trashName("x." + QString(250, 'e'), 2).endsWith("e 2"));
}

// Stands for a folder replaced by a link after its path was noted: the item is reached through
// swapped, but really lies in real.
TEST_F(TrashTest, AFolderThatBecameALinkMovesNothing)
{
    const QString real = env().makeDir("home/Library/Caches/real");
    env().writeFile(real + "/data", "kept");
    const QString swapped = env().home() + "/Library/Caches/swapped";
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(swapped).constData()), 0);

    try {
        Trash::moveToTrash(swapped + "/data");
        ADD_FAILURE() << "a move through a linked folder must be refused";
    } catch (const std::system_error& error) {
        // Either code can result from refusing to follow a link while opening a folder, depending
        // on the flags of the open.
        EXPECT_TRUE(error.code().value() == ELOOP || error.code().value() == ENOTDIR) << error.what();
    }
    EXPECT_EQ(readAll(real + "/data"), "kept");
    // The refusal must leave no claim behind, neither an item nor a .trashinfo without one.
    EXPECT_TRUE(QDir(Trash::homeTrashDirectory() + "/files").isEmpty());
    EXPECT_TRUE(QDir(Trash::homeTrashDirectory() + "/info").isEmpty());

    // The link itself is an entry like any other and moves as it is.
    const Trash::TrashedItem link = Trash::moveToTrash(swapped);
    EXPECT_TRUE(QFileInfo(link.trashedPath).isSymLink());
    EXPECT_EQ(readAll(real + "/data"), "kept");
}

// The callback runs once for each name that is tried. On the first call the test creates the
// .trashinfo of that name itself, so the claim on claimed.txt fails and a second call follows with
// claimed 2.txt.
TEST_F(TrashTest, TheClaimIsReportedBeforeItsInfoExistsAndAgainForEveryOtherName)
{
    const QString item = env().writeFile(env().home() + "/Downloads/claimed.txt", "claimed");
    QList<Trash::TrashedItem> seen;
    const Trash::TrashedItem trashed = Trash::moveToTrash(item, [&](const Trash::TrashedItem& claim) {
        seen << claim;
        EXPECT_TRUE(entryExists(item)) << "not moved yet";
        EXPECT_FALSE(entryExists(claim.trashedPath));
        EXPECT_FALSE(entryExists(claim.infoPath)) << "recorded before the .trashinfo is created";
        // Another trash client takes the first name meanwhile.
        if (seen.size() == 1)
            env().writeFile(claim.infoPath, "[Trash Info]\nPath=/elsewhere\n");
    });
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.first().trashedPath.endsWith("/files/claimed.txt"));
    // The last reported claim must equal the result, so a caller that records claims can rely on
    // the latest one.
    EXPECT_EQ(seen.last().trashedPath, trashed.trashedPath);
    EXPECT_EQ(seen.last().infoPath, trashed.infoPath);
    EXPECT_TRUE(trashed.trashedPath.endsWith("/files/claimed 2.txt"));
    EXPECT_EQ(Trash::readTrashInfo(trashed.infoPath)->originalPath, item);

    const QString stays = env().writeFile(env().home() + "/Downloads/stays.txt", "stays");
    std::optional<Trash::TrashedItem> refused;
    // An exception from the callback must stop the move and reach the caller. The claim is saved
    // before the throw, so the checks below know which two paths must not exist.
    EXPECT_THROW(Trash::moveToTrash(stays, [&](const Trash::TrashedItem& claim) {
        refused = claim;
        throw std::system_error(EIO, std::generic_category(), "journal not written");
    }), std::system_error);
    ASSERT_TRUE(refused);
    EXPECT_EQ(readAll(stays), "stays");
    EXPECT_FALSE(entryExists(refused->infoPath)) << "nothing is created";
    EXPECT_FALSE(entryExists(refused->trashedPath));
}

// A Path is relative unless it starts with "/", whatever else it starts with.
TEST_F(TrashTest, OnlyALeadingSlashMakesAPathAbsolute)
{
    // Qt uses a leading colon for its own resource paths, so its idea of an absolute path differs
    // from the one needed here. Names such as :x must be joined to the top directory like any
    // other relative path.
    const struct {
        QByteArray path;
        QString read;
    } cases[] = {
        {":x", "/mnt/card/:x"},
        {":/y", "/mnt/card/:/y"},
        {"photos/a.jpg", "/mnt/card/photos/a.jpg"},
        {"/home/u/a.txt", "/home/u/a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The same file is rewritten for each case, so each read sees just its own Path.
        const QString info = env().writeFile(env().root() + "/a.trashinfo", "[Trash Info]\nPath=" + c.path + "\n");
        const auto read = Trash::readTrashInfo(info, "/mnt/card");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->originalPath, c.read);
    }
}

TEST(FileNamesTest, EveryByteOfANameSurvivesAndShowsAsReplacementCharacters)
{
    // Each byte that is not part of valid UTF-8 shows as one replacement character: the cut
    // sequence E2 82 gives two and the encoded surrogate ED B2 80 gives three. A stray 80 after a
    // complete emoji spoils itself and not the emoji. One literal is split after \x9F because the
    // following e would be read as another hex digit.
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"Gr\xC3\xB6\xC3\x9F" "e.txt", QString::fromUtf8("Größe.txt")},
        {"bad\xFF\xFE name.txt", QString::fromUtf8("bad\uFFFD\uFFFD name.txt")},
        {"latin\xE9.txt", QString::fromUtf8("latin\uFFFD.txt")},
        {"cut\xE2\x82", QString::fromUtf8("cut\uFFFD\uFFFD")},
        {"overlong\xC0\xAF", QString::fromUtf8("overlong\uFFFD\uFFFD")},
        {"surrogate\xED\xB2\x80", QString::fromUtf8("surrogate\uFFFD\uFFFD\uFFFD")},
        {"emoji\xF0\x9F\x98\x80\x80", QString::fromUtf8("emoji\U0001F600\uFFFD")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const QString text = FileNames::decode(c.bytes);
        // decode must be reversible for every sample, while shown is for display and loses
        // information: FF and FE both become the same character.
        EXPECT_EQ(FileNames::encode(text), c.bytes);
        EXPECT_EQ(FileNames::shown(text), c.shown);
    }
}

// A name that is not UTF-8 is moved, recorded and put back byte for byte; the
// .trashinfo percent-encodes its bytes.
TEST_F(TrashTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    const QByteArray folder = QFile::encodeName(env().makeDir(QStringLiteral("home/Downloads")));
    const QByteArray raw = folder + "/bad\xFF\xFE name.txt";
    // Created through the system call with the raw bytes, so the name on disk does not depend on
    // any conversion under test. O_EXCL makes the call fail if the entry already exists.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    // The text form that the Trash functions take; encode turns it back into the same bytes.
    const QString path = FileNames::decode(raw);

    const Trash::TrashedItem trashed = Trash::moveToTrash(path);
    struct stat st {};
    EXPECT_NE(::lstat(raw.constData(), &st), 0) << "gone from its place";
    const QByteArray trashedRaw = FileNames::encode(trashed.trashedPath);
    EXPECT_TRUE(trashedRaw.endsWith("/files/bad\xFF\xFE name.txt"));
    EXPECT_EQ(::lstat(trashedRaw.constData(), &st), 0);
    QFile infoFile;
    const int infoFd = ::open(FileNames::encode(trashed.infoPath).constData(), O_RDONLY);
    // The descriptor is handed to the QFile, which closes it because of AutoCloseHandle.
    ASSERT_TRUE(infoFile.open(infoFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    // FF and FE are written as %FF and %FE, so the record holds the original bytes and not an
    // encoded replacement character.
    EXPECT_TRUE(infoFile.readAll().contains("/Downloads/bad%FF%FE%20name.txt\n"));
    const auto info = Trash::readTrashInfo(trashed.infoPath);
    ASSERT_TRUE(info);
    EXPECT_EQ(FileNames::encode(info->originalPath), raw);

    // Uses the path read from the record and not the one from above, so the test covers the full
    // way from disk and back.
    Trash::putBack(trashed.trashedPath, info->originalPath);
    EXPECT_EQ(::lstat(raw.constData(), &st), 0) << "back byte for byte";
    EXPECT_NE(::lstat(FileNames::encode(trashed.infoPath).constData(), &st), 0);
}

// A home whose own name is not UTF-8 keeps its Trash under itself: the item and
// its .trashinfo land there byte for byte, and no folder of a replaced name is
// made beside the home.
TEST_F(TrashTest, AHomeWhoseNameIsNotUtf8HoldsItsOwnTrash)
{
    // Taken before the home moves, so the new home's name is the one addition allowed in the
    // comparison at the end.
    QList<QByteArray> expectedNames = env().rootNames();
    const QString home = env().moveHomeTo("h\xFFome");
    const QByteArray rawHome = FileNames::encode(home);
    const QByteArray raw = rawHome + "/notes.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    EXPECT_EQ(FileNames::encode(Trash::homeTrashDirectory()), rawHome + "/.local/share/Trash");
    const Trash::TrashedItem trashed = Trash::moveToTrash(FileNames::decode(raw));
    EXPECT_EQ(FileNames::encode(trashed.trashedPath), rawHome + "/.local/share/Trash/files/notes.txt");
    struct stat st {};
    EXPECT_EQ(::lstat((rawHome + "/.local/share/Trash/files/notes.txt").constData(), &st), 0);
    QFile infoFile;
    // Opened by its raw path rather than through trashed.infoPath, to show that the file really
    // lies under those bytes on disk.
    ASSERT_TRUE(infoFile.open(::open((rawHome + "/.local/share/Trash/info/notes.txt.trashinfo").constData(), O_RDONLY),
                              QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray text = infoFile.readAll();
    const QByteArray pathLine = "Path=" + QFile::encodeName(env().root()).toPercentEncoding("/") + "/h%FFome/notes.txt\n";
    // Compares just the start of the text, because the deletion date varies from run to run.
    EXPECT_TRUE(text.startsWith("[Trash Info]\n" + pathLine)) << text.toStdString();

    expectedNames.append("h\xFFome");
    // The list comparison depends on order, so the appended name has to be sorted into place
    // first.
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(env().rootNames(), expectedNames) << "nothing new beside the home";
}
