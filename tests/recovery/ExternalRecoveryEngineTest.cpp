/*
 * Exercises the external recovery engine end to end: finding volumes, choosing a folder by hand,
 * scanning, sorting, exporting, reading a file system type from a boot sector, and walking a tree.
 * Disk facts come from fake backends that the fixture installs, while files and folders are real
 * ones under the test environment's root. Most scan and export tests follow the same path: write
 * files, turn the folder into a volume, scan it for candidates, then hand those to the export. The
 * backends and the raw reader factory are shared state outside the test objects, so each has to be
 * put back once used. The threaded walk is checked against a plain single-threaded walk written
 * here.
 */
#include "RecoveryTestSupport.h"
#include "platform/DiskUtility.h"
#include "platform/VolumeResources.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "recovery/ReadableFileWalk.h"
#include "recovery/RecoveryOutput.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <sys/stat.h>

using namespace sorvane;
using sorvane::test::errorText;
namespace engine = ExternalRecoveryEngine;
namespace VolumeResources = platform::VolumeResources;
namespace DiskUtility = platform::DiskUtility;

namespace {
// Builds a disk-utility fact map from literal keys. A key given twice keeps its last value, since
// insert replaces.
QVariantMap info(std::initializer_list<std::pair<const char*, QVariant>> pairs)
{
    QVariantMap map;
    for (const auto& [key, value] : pairs)
        map.insert(QString::fromLatin1(key), value);
    return map;
}
} // namespace

// Fixture with replaceable disk facts. A test that never calls useSystem runs on whatever the
// default backends report for the real machine.
class ExternalRecoveryTest : public test::IsolatedTest {
protected:
    // Both backends outlive the fixture object, so they are cleared before the base class tears
    // the environment down; otherwise the next test would still see this test's volumes.
    void TearDown() override
    {
        VolumeResources::setBackend(std::nullopt);
        DiskUtility::setBackend(std::nullopt);
        test::IsolatedTest::TearDown();
    }
    // Disk facts of each folder, as a disk utility would report them.
    void useSystem(const QMap<QString, std::pair<VolumeResources::Values, QVariantMap>>& volumes)
    {
        // The lambdas capture the map by value because they are called long after useSystem has
        // returned and its argument is gone.
        VolumeResources::setBackend(VolumeResources::Backend{
            [volumes] { return volumes.keys(); },
            [volumes](const QString& path) -> std::optional<VolumeResources::Values> {
                // A path belongs to a volume if it is the key itself or lies below it. The added
                // slash keeps "/media/usb2" from matching "/media/usb". Keys come in sorted order
                // and the first match wins, so of two nested volumes the outer one would answer.
                for (auto it = volumes.begin(); it != volumes.end(); ++it)
                    if (path == it.key() || path.startsWith(it.key() + QLatin1Char('/')))
                        return it.value().first;
                // A path outside the given volumes has no resource values at all, which differs
                // from a volume whose values are all unset.
                return std::nullopt;
            }});
        // The same matching as above, giving the fact map instead. The last function says yes to
        // "/dev/sdz1" alone, which is why tests that need a usable raw device give their volume
        // the identifier "sdz1".
        DiskUtility::setBackend(DiskUtility::Backend{
            [volumes](const QString& path) {
                for (auto it = volumes.begin(); it != volumes.end(); ++it)
                    if (path == it.key() || path.startsWith(it.key() + QLatin1Char('/')))
                        return it.value().second;
                return QVariantMap();
            },
            [](const QString& path) { return path == QLatin1String("/dev/sdz1"); }});
    }
    // Writes a file below the environment's root and returns its path. The default content is not
    // empty because a scan skips empty files.
    QString file(const QString& relative, const QByteArray& bytes = QByteArray("data"))
    {
        return env().writeFile(env().root() + QLatin1Char('/') + relative, bytes);
    }
};

// Each entry isolates one reason to accept or refuse a volume, and the expected list also fixes
// how names, ids and order are made.
TEST_F(ExternalRecoveryTest, DiscoveryOffersLocalExternalVolumesOnly)
{
    VolumeResources::Values local;
    local.volumeIsLocal = true;
    // A name of blanks only counts as no name, so the volumes copied from this one take theirs
    // from the fact map or, failing that, from the last part of their path.
    local.volumeName = QStringLiteral("  ");
    VolumeResources::Values remote = local;
    // Removable but not local: being on the network outweighs being removable, so the share must
    // stay out of the list.
    remote.volumeIsLocal = false;
    remote.volumeIsRemovable = true;
    VolumeResources::Values removable = local;
    removable.volumeIsRemovable = true;
    removable.volumeName = QStringLiteral("beta");
    // Refused are the virtual disk although it is removable, the disk image although it is
    // ejectable, the remote share, and the internal SATA disk. Accepted are the USB bus, the SD
    // Card bus, and the plain removable volume that has no disk facts.
    useSystem({
        {QStringLiteral("/media/usb"), {local, info({{"BusProtocol", QStringLiteral("USB")}, {"VolumeName", QStringLiteral("Alpha")},
                                                    {"DeviceIdentifier", QStringLiteral("sdz1")}, {"FilesystemType", QStringLiteral("vfat")}})}},
        {QStringLiteral("/media/image"), {removable, info({{"VirtualOrPhysical", QStringLiteral("Virtual")}, {"RemovableMedia", true}})}},
        {QStringLiteral("/media/dmg"), {local, info({{"MediaName", QStringLiteral("Apple Disk Image")}, {"Ejectable", true}})}},
        {QStringLiteral("/net/share"), {remote, QVariantMap()}},
        {QStringLiteral("/srv/internal"), {local, info({{"BusProtocol", QStringLiteral("SATA")}, {"MediaName", QStringLiteral("sda")},
                                                        {"DeviceLocation", QStringLiteral("Internal")}})}},
        {QStringLiteral("/media/Beta"), {removable, QVariantMap()}},
        {QStringLiteral("/media/card"), {local, info({{"BusProtocol", QStringLiteral("SD Card")}})}},
    });
    QStringList names;
    // Joining name and id lets a single comparison check the set, the order and the id format
    // together.
    for (const ExternalRecoveryVolume& volume : engine::mountedExternalVolumes())
        names << volume.name + QLatin1Char('=') + volume.id;
    // The list is ordered by name, not by path: "/media/usb" is last among the accepted paths but
    // comes first as "Alpha". An id is the mount path, a "#" and the device identifier, or
    // "manual" when none is reported. "card" has neither kind of name and takes its folder's.
    EXPECT_EQ(names, (QStringList{"Alpha=/media/usb#sdz1", "beta=/media/Beta#manual", "card=/media/card#manual"}));
}

// "SD" marks a card reader's bus, yet kernel names such as "sda" begin with the same letters. The
// table covers bus and location texts by themselves, and the second half runs a fact map built
// from lsblk output through the same test.
TEST_F(ExternalRecoveryTest, ExternalTestNeverMatchesKernelNamesInBusText)
{
    // With no resource values set, the answer can come from the fact map alone.
    const VolumeResources::Values none;
    struct Case {
        QVariantMap info;
        bool external;
    };
    const std::vector<Case> cases = {
        {info({{"BusProtocol", QStringLiteral("SATA")}}), false},
        {info({{"BusProtocol", QStringLiteral("PCI-Express")}}), false},
        {info({{"BusProtocol", QStringLiteral("USB")}}), true},
        {info({{"Protocol", QStringLiteral("Thunderbolt")}}), true},
        {info({{"DeviceLocation", QStringLiteral("External")}}), true},
        {info({{"RemovableMedia", QStringLiteral("yes")}}), false}, // not a Boolean: absent
        {QVariantMap(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::detail::isExternalVolume(none, c.info), c.external) << QVariant(c.info).toString().toStdString();
    // Facts built from lsblk for an internal SATA disk "sda" carry no kernel name in their bus texts.
    platform::MountTable::Mount mount;
    mount.fileSystemType = QStringLiteral("ext4");
    // The partition sda1 has a null "tran"; the transport stands only on its parent disk sda. The
    // expected "SATA" therefore has to be taken over from the parent.
    const QVariantMap sata = DiskUtility::detail::infoFromLsblk(
        R"({"blockdevices":[{"name":"sda","type":"disk","tran":"sata","rm":false,"hotplug":false,"ro":false,"label":null,
            "fstype":null,"size":512110190592,"model":"Disk","children":[{"name":"sda1","type":"part","tran":null,"rm":false,
            "hotplug":false,"ro":false,"label":"data","fstype":"ext4","size":512109142016,"model":null}]}]})",
        QStringLiteral("sda1"), mount, 1000);
    EXPECT_EQ(sata.value(QStringLiteral("BusProtocol")).toString(), QStringLiteral("SATA"));
    // A device path would bring the kernel name "sda" into the facts, so the key must be absent.
    EXPECT_FALSE(sata.contains(QStringLiteral("DeviceTreePath")));
    EXPECT_FALSE(engine::detail::isExternalVolume(none, sata));
}

// Follows one chosen folder through its life: with a known disk behind it, after that disk is no
// longer reported, and after the folder itself is deleted.
TEST_F(ExternalRecoveryTest, ChosenFoldersRefreshAndRawDevices)
{
    // The chosen folder lies one level below the drive's root, so the facts must be found by the
    // path's prefix, while the volume keeps the folder as its own mount path.
    const QString folder = env().makeDir(QStringLiteral("drive/photos"));
    const QString driveRoot = env().root() + QStringLiteral("/drive");
    VolumeResources::Values values;
    values.volumeName = QStringLiteral("DRIVE");
    values.volumeTotalCapacity = 4000;
    useSystem({{driveRoot, {values, info({{"DeviceIdentifier", QStringLiteral("sdz1")}, {"FilesystemName", QStringLiteral("vfat")}})}}});

    // The trailing slash has to be dropped; otherwise the path and the id would differ from those
    // of the same folder chosen without it.
    const ExternalRecoveryVolume volume = engine::manuallySelectedVolume(folder + QStringLiteral("/"));
    EXPECT_EQ(volume.name, QStringLiteral("DRIVE"));
    EXPECT_EQ(volume.mountURL, folder);
    EXPECT_EQ(volume.id, folder + QStringLiteral("#sdz1"));
    // Only "FilesystemName" is reported here, so the type falls back to it when "FilesystemType"
    // is absent.
    EXPECT_EQ(volume.fileSystem, QStringLiteral("vfat"));
    EXPECT_EQ(volume.totalBytes, 4000);
    EXPECT_TRUE(volume.isRemovable); // nothing reported: a chosen folder counts as removable
    EXPECT_TRUE(engine::rawDeviceIsAvailable(volume));
    EXPECT_EQ(engine::refreshedVolume(volume), volume);

    // A regular file and a path that does not exist get the same message.
    const QString notFolder = file(QStringLiteral("drive/file.jpg"));
    for (const QString& path : {notFolder, env().root() + QStringLiteral("/missing")})
        EXPECT_EQ(errorText([&] { engine::manuallySelectedVolume(path); }), QStringLiteral("Choose a mounted folder or drive, not a file."));

    useSystem({}); // the medium is gone from the disk utility
    // The folder is still on disk at this point, so its existence is not enough: a volume that was
    // known by a device identifier counts as gone once that identifier is no longer reported.
    EXPECT_EQ(engine::refreshedVolume(volume), std::nullopt);
    // Without disk facts the same folder still makes a volume, now named after itself and with
    // "manual" in its id.
    const ExternalRecoveryVolume manual = engine::manuallySelectedVolume(folder);
    EXPECT_TRUE(manual.id.endsWith(QStringLiteral("#manual")));
    EXPECT_EQ(manual.name, QStringLiteral("photos"));
    EXPECT_FALSE(engine::rawDeviceIsAvailable(manual));
    QDir(folder).removeRecursively();
    // A manual volume has no device to check against, so deleting its folder is what ends it.
    EXPECT_EQ(engine::refreshedVolume(manual), std::nullopt);

    // Identifiers with an extra suffix, a semicolon, a step to the parent folder or no text at all
    // must each report the raw device as unavailable.
    for (const char* identifier : {"sdz1s2", "disk4s1", "sda;rm", "../sda", ""}) {
        ExternalRecoveryVolume odd = volume;
        odd.deviceIdentifier = QString::fromLatin1(identifier);
        EXPECT_FALSE(engine::rawDeviceIsAvailable(odd)) << identifier;
    }
}

TEST_F(ExternalRecoveryTest, ScanCountsVisitsSkipsAndSortsByKindAndDate)
{
    const QString root = env().makeDir(QStringLiteral("src"));
    const auto dated = [this](const QString& relative, int daysAgo, const QByteArray& bytes = QByteArray("data")) {
        const QString path = file(QStringLiteral("src/") + relative, bytes);
        // The time can be set only on an open file. ReadWrite does not truncate, so the bytes
        // written above stay.
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysAgo), QFileDevice::FileModificationTime);
        return path;
    };
    dated(QStringLiteral("old.jpg"), 10);
    dated(QStringLiteral("DCIM/new.JPG"), 1);
    dated(QStringLiteral("b.zip"), 3);
    dated(QStringLiteral("clip.mp4"), 2);
    // These two get their times from separate clock readings, same.png first. Same.gif is thus
    // either slightly newer or exactly tied, and a tie goes by name without case, where "gif"
    // precedes "png"; both ways it comes first.
    dated(QStringLiteral("same.png"), 5);
    dated(QStringLiteral("Same.gif"), 5);
    dated(QStringLiteral("empty.jpg"), 1, QByteArray());
    dated(QStringLiteral("notes.xyz"), 1);
    // Hidden items leave no trace in the report: they are neither visited nor skipped, and a
    // hidden folder is not entered.
    dated(QStringLiteral(".hidden.jpg"), 1);
    dated(QStringLiteral(".hiddenDir/in.jpg"), 1);
    dated(QStringLiteral("Photos.app/Contents/in.jpg"), 1);
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/old.jpg"), root + QStringLiteral("/link.jpg")));
    const ExternalRecoveryVolume volume = engine::manuallySelectedVolume(root);
    QList<std::pair<double, QString>> progress;
    const auto [candidates, report] = engine::scan(volume, nullptr, [&progress](double f, const QString& t) { progress.append({f, t}); });
    QStringList order;
    for (const RecoveryCandidate& c : candidates)
        order << c.relativePath;
    // Kind goes before date: b.zip is three days old but precedes the one-day-old photo, and
    // clip.mp4 comes last although it is newer than most photos.
    EXPECT_EQ(order, (QStringList{"b.zip", "DCIM/new.JPG", "Same.gif", "same.png", "old.jpg", "clip.mp4"}));
    // Visited: 9 visible items plus DCIM and Photos.app (not entered); skipped: the link and the empty photo.
    EXPECT_EQ(report.filesVisited, 11);
    // notes.xyz counts as visited only. A file of no known kind is neither a candidate nor a
    // skipped item.
    EXPECT_EQ(report.skippedItems, 2);
    EXPECT_FALSE(report.reachedItemLimit);
    // A tree this small yields just the closing call, with the fraction at 1.0 and the number of
    // candidates found.
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress.first(), std::make_pair(1.0, QStringLiteral("Found 6 readable files")));

    // The token is cancelled before the scan starts, so the scan must throw instead of returning
    // an empty result.
    RecoveryCancellationToken token;
    token.cancel();
    EXPECT_EQ(errorText([&] { engine::scan(volume, &token); }), QStringLiteral("Recovery cancelled."));
    ExternalRecoveryVolume gone = volume;
    gone.mountURL = env().root() + QStringLiteral("/gone");
    gone.name = QStringLiteral("src");
    EXPECT_EQ(errorText([&] { engine::scan(gone); }), QStringLiteral("src is no longer available. Reconnect it and try again."));
}

// Kinds by their raw value, then the dated ones newest first, then names
// collated without case only among those that tie; equal names keep their order.
TEST_F(ExternalRecoveryTest, CandidatesSortByKindDateThenName)
{
    using Kind = RecoveryCandidateKind;
    const QDateTime day = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // These paths lead to no real file, so the sort has only the fields of the record to work
    // from.
    const auto record = [](const QString& path, Kind kind, std::optional<QDateTime> date) {
        RecoveryCandidate c;
        c.sourceURL = QStringLiteral("/v/") + path;
        c.relativePath = path;
        c.kind = kind;
        c.sizeBytes = 1;
        c.modifiedDate = date;
        return c;
    };
    // The records cover each rule: b.zip is the oldest but its kind comes first, newer.jpg leads
    // the photos by a single millisecond, and undated.jpg closes them. z/b.jpg stands before
    // x/b.jpg and must stay there, because names are compared without their folders and equal ones
    // keep their input order.
    QList<RecoveryCandidate> candidates{
        record(QStringLiteral("z/b.jpg"), Kind::photo, day),
        record(QStringLiteral("clip.mp4"), Kind::video, day),
        record(QStringLiteral("undated.jpg"), Kind::photo, std::nullopt),
        record(QStringLiteral("A.jpg"), Kind::photo, day),
        record(QStringLiteral("song.mp3"), Kind::audio, day),
        record(QStringLiteral("x/b.jpg"), Kind::photo, day),
        record(QStringLiteral("newer.jpg"), Kind::photo, day.addMSecs(1)),
        record(QStringLiteral("c.JPG"), Kind::photo, day),
        record(QStringLiteral("b.zip"), Kind::archive, day.addDays(-3)),
    };
    engine::detail::sortCandidates(candidates);
    QStringList order;
    for (const RecoveryCandidate& c : candidates)
        order << c.relativePath;
    EXPECT_EQ(order, (QStringList{"b.zip", "song.mp3", "newer.jpg", "A.jpg", "z/b.jpg", "x/b.jpg", "c.JPG", "undated.jpg",
                                  "clip.mp4"}));
}

// A large group of ties collates without case in any locale (the tests run in
// the C locale), equal names in their walk order.
TEST_F(ExternalRecoveryTest, TiedCandidatesCollateWithoutCaseInLargeGroups)
{
    const QDateTime day = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (const int count : {30}) {
        QList<RecoveryCandidate> candidates;
        QStringList expected;
        // Counting down puts the input in exactly the reverse of the wanted order, while
        // prepending builds the expected list in ascending order.
        for (int i = count; i >= 1; --i) {
            RecoveryCandidate c;
            // Odd numbers get "P" and even ones "p", giving P01, p02, P03 and so on. A comparison
            // that minds case would put all fifteen odd names before the even ones. The zero
            // padding makes text order equal number order.
            const QString name = QStringLiteral("%1%2.jpg").arg(i % 2 ? QStringLiteral("P") : QStringLiteral("p")).arg(i, 2, 10, QLatin1Char('0'));
            c.relativePath = QStringLiteral("f/") + name;
            c.sourceURL = QStringLiteral("/v/") + c.relativePath;
            c.kind = RecoveryCandidateKind::photo;
            c.modifiedDate = day;
            candidates.append(c);
            expected.prepend(c.relativePath);
        }
        // Two equal names go in with folder y before x, so a sort that compared whole paths would
        // swap them.
        for (const QString& folder : {QStringLiteral("y"), QStringLiteral("x")}) {
            RecoveryCandidate c;
            c.relativePath = folder + QStringLiteral("/Dup.jpg");
            c.sourceURL = QStringLiteral("/v/") + c.relativePath;
            c.kind = RecoveryCandidateKind::photo;
            c.modifiedDate = day;
            candidates.append(c);
        }
        // "Dup" collates before "p" with or without case, so the pair leads the list.
        expected = QStringList{QStringLiteral("y/Dup.jpg"), QStringLiteral("x/Dup.jpg")} + expected;
        engine::detail::sortCandidates(candidates);
        QStringList order;
        for (const RecoveryCandidate& c : candidates)
            order << c.relativePath;
        EXPECT_EQ(order, expected) << count;
    }
}

// The refusals come first and need only the source. The export itself needs a second file system,
// so that part is skipped where there is none.
TEST_F(ExternalRecoveryTest, ExportGuardsTheSourceAndNeverOverwrites)
{
    const QString root = env().makeDir(QStringLiteral("CARD"));
    file(QStringLiteral("CARD/a/photo.jpg"), "one");
    file(QStringLiteral("CARD/b/photo.jpg"), "two");
    ExternalRecoveryVolume volume = engine::manuallySelectedVolume(root);
    // The slash would split the export folder's name into two levels; it is expected to become a
    // dash.
    volume.name = QStringLiteral("NO/NAME");
    auto candidates = engine::scan(volume).candidates;
    ASSERT_EQ(candidates.size(), 2);
    const QString refusal = QStringLiteral("Choose a different drive or folder. Sorvane never exports recovered files back onto the source media.");
    // The three destinations are the source itself, a folder inside it that does not exist yet,
    // and a sibling whose name merely begins with the source's name. The sibling is outside the
    // source folder but on the same file system, and is refused as well.
    for (const QString& destination : {root, root + QStringLiteral("/Recovered"), env().makeDir(QStringLiteral("CARD2"))})
        EXPECT_EQ(errorText([&] { engine::exportCandidates(candidates, volume, destination); }), refusal) << destination.toStdString();
    // The destination here would be refused too, so this also fixes the order of the checks: an
    // empty selection is reported first.
    EXPECT_EQ(errorText([&] { engine::exportCandidates({}, volume, root); }), QStringLiteral("Select at least one readable file to export."));
    // A refusal has to come before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Recovered")));

    if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
        GTEST_SKIP() << "no second file system (/dev/shm) to export to";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvane-test-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    // Same relative path twice, an empty one, one of dots only, and one whose file vanished.
    candidates[1].relativePath = candidates[0].relativePath;
    // A path of dots could climb out of the export folder. This copy still has the source
    // photo.jpg, and the file is expected directly in the export folder under that name.
    RecoveryCandidate flat = candidates[0];
    flat.relativePath = QStringLiteral("../..");
    RecoveryCandidate vanished = candidates[0];
    vanished.sourceURL = root + QStringLiteral("/vanished.jpg");
    // Four candidates go in and three paths come back: a file that cannot be read is noted in the
    // report and does not stop the others.
    const QStringList files = engine::exportCandidates({candidates[0], candidates[1], flat, vanished}, volume, elsewhere.path());
    const QString folder = elsewhere.path() + QStringLiteral("/Sorvane-Recovered-NO-NAME");
    // The two photos were written moments apart, so which of a and b the scan lists first is not
    // fixed. The expected subfolder is therefore taken from the first candidate.
    const QString sub = folder + QLatin1Char('/') + candidates[0].relativePath.section(QLatin1Char('/'), 0, 0);
    EXPECT_EQ(files, (QStringList{sub + "/photo.jpg", sub + "/photo 2.jpg", folder + "/photo.jpg"}));
    QFile report(folder + QStringLiteral("/Sorvane-Recovery-Report.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'));
    // The failure is the ninth and last line, with no line break after it; a closing one would
    // make split return a tenth, empty entry.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("Sorvane External Recovery Report"));
    EXPECT_EQ(lines[2], QStringLiteral("Source path: ") + root);
    EXPECT_EQ(lines[3], QStringLiteral("Exported: 3 readable files"));
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("Could not export vanished.jpg: ")));
    // The copy keeps the source's modification time instead of the time of the export.
    EXPECT_EQ(QFileInfo(files[0]).lastModified(), QFileInfo(candidates[0].sourceURL).lastModified());
    // A second export goes to a new folder; nothing partial stays behind.
    engine::exportCandidates({candidates[0]}, volume, elsewhere.path());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("-2/") + candidates[0].relativePath));
    // Hidden files are listed too, since a leftover under a dot name would otherwise go unnoticed.
    EXPECT_TRUE(QDir(sub).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("partial")).isEmpty());
}

// A readable file of the report's own name at the source's top (an earlier
// export chosen as the source) keeps its bytes; the report takes the next free name.
TEST_F(ExternalRecoveryTest, TheReportNeverTakesAnExportedFilesPlace)
{
    const QString root = env().makeDir(QStringLiteral("EARLIER"));
    const QByteArray earlier("the report of an earlier export\n");
    file(QStringLiteral("EARLIER/Sorvane-Recovery-Report.txt"), earlier);
    file(QStringLiteral("EARLIER/a/photo.jpg"), "one");
    const ExternalRecoveryVolume volume = engine::manuallySelectedVolume(root);
    const auto candidates = engine::scan(volume).candidates;
    // The old report is a readable text file and so becomes a candidate like the photo.
    ASSERT_EQ(candidates.size(), 2);
    if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
        GTEST_SKIP() << "no second file system (/dev/shm) to export to";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvane-test-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());

    const QStringList files = engine::exportCandidates(candidates, volume, elsewhere.path());
    ASSERT_EQ(files.size(), 2);
    // The name of the export folder is read from disk, so this test does not depend on how it is
    // formed.
    const QStringList made = QDir(elsewhere.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    const QString folder = elsewhere.path() + QLatin1Char('/') + made.first();
    ASSERT_FALSE(folder.isEmpty());
    QFile exported(folder + QStringLiteral("/Sorvane-Recovery-Report.txt"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), earlier);
    // The number goes before the extension, as it does for exported files.
    QFile report(folder + QStringLiteral("/Sorvane-Recovery-Report 2.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Sorvane External Recovery Report"));
    EXPECT_EQ(lines.value(3), QStringLiteral("Exported: 2 readable files"));
}

// Each name an export gives out goes on from the last number of its wanted
// name; a numbered name taken by another file, or already on disk, is passed by.
TEST_F(ExternalRecoveryTest, ExportNamesGoOnFromTheLastNumberOfTheirName)
{
    const QString folder = env().makeDir(QStringLiteral("out"));
    // This file is on disk but unknown to the name record, so it can be passed by only if the disk
    // is checked as well.
    file(QStringLiteral("out/doc 2.txt"), "someone else's");
    RecoveryOutput::TakenNames taken;
    // Writes the wanted name as content, commits it, and returns the name actually given. All
    // calls share one record of taken names, which is what carries the numbering from one commit
    // to the next.
    const auto commit = [&](const QString& name) {
        RecoveryOutput::ExclusiveFile output(folder);
        output.write(name.toUtf8());
        return QFileInfo(output.commitUnique(folder + QLatin1Char('/') + name, taken)).fileName();
    };
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << commit(QStringLiteral("photo.jpg"));
    names << commit(QStringLiteral("photo 2.jpg")) << commit(QStringLiteral("doc.txt")) << commit(QStringLiteral("doc.txt"));
    // "photo 2.jpg" is asked for after the second photo already got that name, so it is numbered
    // as a name of its own and becomes "photo 2 2.jpg". The second doc.txt passes over the number
    // 2 found on disk and becomes "doc 3.txt".
    EXPECT_EQ(names, (QStringList {QStringLiteral("photo.jpg"), QStringLiteral("photo 2.jpg"), QStringLiteral("photo 3.jpg"),
                                   QStringLiteral("photo 2 2.jpg"), QStringLiteral("doc.txt"), QStringLiteral("doc 3.txt")}));
    const QString photo = folder + QStringLiteral("/photo.jpg");
    // Three photos exist already, and 497 more make 500: photo.jpg and the numbers 2 to 500. The
    // next number to try is therefore 501.
    for (int i = 3; i < 500; ++i)
        commit(QStringLiteral("photo.jpg"));
    EXPECT_EQ(taken.nextNumber(photo), 501) << "the next one is tried first, not the 500 before it";
    EXPECT_TRUE(taken.contains(folder + QStringLiteral("/photo 500.jpg")));
    // Besides the 500 photos there are "photo 2 2.jpg", "doc.txt" and "doc 3.txt", plus the "doc
    // 2.txt" written at the start.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 500 + 3 + 1);
}

// A FUSE mount without a udev database: lsblk names no file system. Listing
// the source never asks the raw reader (the Recovery Reader, which may wait on
// an approval or refuse); the scan reads the boot sector, and what the reader
// answers, a refusal among it, is what it gets.
TEST_F(ExternalRecoveryTest, FileSystemFromTheBootSectorOnlyWhenTheScanReadsIt)
{
    test::ExFATImageBuilder exfat;
    const QString exfatImage = env().tempDir() + QStringLiteral("/exfat.img");
    ASSERT_TRUE(exfat.writeTo(exfatImage));
    const QString fatImage = env().writeFile(env().tempDir() + QStringLiteral("/fat.img"),
                                             test::FATImageTools::fat32BootSector(8, 32, 520, 600'000));
    // A sector of zeros fits neither file system, so the answer is no type rather than an error.
    const QString blank = env().writeFile(env().tempDir() + QStringLiteral("/blank.img"), QByteArray(512, '\0'));
    struct Case {
        const char* what;
        QString image; // empty: a reader that refuses
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"exFAT card", exfatImage, QStringLiteral("exfat")},
        {"FAT32 card", fatImage, QStringLiteral("vfat")},
        {"unknown boot sector", blank, std::nullopt},
        {"a reader that refuses", QString(), std::nullopt},
    };
    const QString mount = env().makeDir(QStringLiteral("card"));
    for (const Case& c : cases) {
        int opened = 0;
        // Stands in for the raw device: it ignores the path asked for, counts each opening, and
        // either throws or reads the case's image.
        FATDeletedRecoveryEngine::setDeviceReaderFactory(
            [&](const QString&) -> std::unique_ptr<FATDeletedRecoveryEngine::RawReader> {
                ++opened;
                if (c.image.isEmpty())
                    throw FATDeletedRecoveryEngine::RecoveryError::readerRefused();
                return std::make_unique<FATDeletedRecoveryEngine::FileReader>(c.image);
            });
        // The facts name a device but no file system type, so the volume gets the general label,
        // and the count must still be zero afterwards.
        const auto volume = engine::detail::makeVolume(mount, {}, info({{"DeviceIdentifier", QStringLiteral("sdz1")}}), false);
        EXPECT_EQ(volume.fileSystem, QStringLiteral("Mounted volume")) << c.what;
        EXPECT_EQ(opened, 0) << c.what << ": listing asked the reader";
        // A refusal must reach the caller as the reader's own error. Returning no type would make
        // it look like an unknown boot sector.
        if (c.image.isEmpty()) {
            try {
                engine::detail::fileSystemOnDevice(QStringLiteral("sdz1"));
                ADD_FAILURE() << c.what;
            } catch (const FATDeletedRecoveryEngine::RecoveryError& error) {
                EXPECT_EQ(error.kind(), FATDeletedRecoveryEngine::RecoveryError::Case::readerRefused);
            }
        } else {
            EXPECT_EQ(engine::detail::fileSystemOnDevice(QStringLiteral("sdz1")), c.expected) << c.what;
        }
        // The factory holds references to this round's counter and case, and TearDown does not
        // clear it, so it must go before the round ends.
        FATDeletedRecoveryEngine::setDeviceReaderFactory({});
    }
    // A type the disk utility does name is taken as it stands.
    const auto named = engine::detail::makeVolume(
        mount, {}, info({{"DeviceIdentifier", QStringLiteral("sdz1")}, {"FilesystemType", QStringLiteral("vfat")}}), false);
    EXPECT_EQ(named.fileSystem, QStringLiteral("vfat"));
}

TEST_F(ExternalRecoveryTest, FolderChosenAtTheRootIsNamedByItsVolumeOrAsTheRoot)
{
    // The path "/" has no last part to serve as a name, so a fixed text takes its place.
    EXPECT_EQ(engine::detail::makeVolume(QStringLiteral("/"), {}, info({}), true).name, QStringLiteral("Root file system"));
    // The system reports the root's name as "/" itself.
    platform::VolumeResources::Values slash;
    // A name of "/" counts as no name, whether it comes from the resource values or from the disk
    // facts.
    slash.volumeName = QStringLiteral("/");
    EXPECT_EQ(engine::detail::makeVolume(QStringLiteral("/"), slash, info({{"VolumeName", QStringLiteral("/")}}), true).name,
              QStringLiteral("Root file system"));
    EXPECT_EQ(engine::detail::makeVolume(QStringLiteral("/"), {}, info({{"VolumeName", QStringLiteral("debian-root")}}), true).name,
              QStringLiteral("debian-root"));

}

namespace {

// The walk done plainly on one thread: a folder's entries in the order the file
// system lists them, then its subfolders. The threaded walk must agree with it.
void plainWalk(const QByteArray& root, const QByteArray& relative, const engine::detail::ReadableWalkLimits& limits,
               engine::detail::ReadableWalkResult& result, bool& going)
{
    // A folder that cannot be opened adds nothing further to the result; it was already counted as
    // visited when its parent was listed.
    DIR* directory = ::opendir((relative.isEmpty() ? root : root + '/' + relative).constData());
    if (!directory)
        return;
    // Subfolders wait until the whole folder has been listed, so a folder's own files precede
    // those of its subfolders.
    std::vector<QByteArray> subfolders;
    while (dirent* entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        // The leading dot also rules out "." and "..", which would make the recursion endless.
        // Once the walk has stopped, the remaining entries are read but not counted.
        if (!going || name.startsWith('.'))
            continue;
        // The entry that breaks a limit is itself counted: with a limit of 9, visited ends at 10.
        // The candidate limit takes effect at the next visible entry after it is reached, whatever
        // that entry is.
        if (++result.visited > limits.maximumVisitedItems || result.candidates.size() >= limits.maximumCandidateCount) {
            result.reachedLimit = true;
            going = false;
            continue;
        }
        const QByteArray child = relative.isEmpty() ? name : relative + '/' + name;
        struct stat info {};
        // lstat looks at the link itself, so links are skipped and never followed. An entry whose
        // facts cannot be read is counted with them.
        if (::lstat((root + '/' + child).constData(), &info) != 0 || S_ISLNK(info.st_mode)) {
            ++result.skipped;
        } else if (S_ISDIR(info.st_mode)) {
            // A package counts as visited but not as skipped, and its contents are never seen.
            if (!name.endsWith(".app"))
                subfolders.push_back(child);
        } else if (const auto kind = RecoveryCandidateKindRules::detectFileName(name.toStdString());
                   S_ISREG(info.st_mode) && kind != RecoveryCandidateKind::other) {
            // Both values must be zero. A file that has a size but no blocks of its own, as a
            // sparse one can, remains a candidate.
            if (info.st_blocks == 0 && info.st_size == 0) {
                ++result.skipped;
            } else {
                RecoveryCandidate candidate;
                // Only the relative path is filled in, as it is the one field the comparison
                // reads.
                candidate.relativePath = QFile::decodeName(child);
                result.candidates.append(candidate);
            }
        }
    }
    ::closedir(directory);
    for (const QByteArray& subfolder : subfolders)
        plainWalk(root, subfolder, limits, result, going);
}

} // namespace

// A tree of nested folders holding photos, other files, empty files, hidden
// items, links and a package: the walk run on several threads finds the same
// files in the same order, with the same counts, and stops at the same entry
// at every limit.
TEST_F(ExternalRecoveryTest, ThreadedWalkAgreesWithAPlainWalkAtEveryLimit)
{
    const QString root = env().makeDir(QStringLiteral("tree"));
    // A std::function is used because the lambda calls itself by name. Each folder gets ten
    // visible entries, plus four subfolders down to the third level: 1 + 4 + 16 + 64 = 85 folders,
    // hence 850 + 84 = 934 visible entries.
    std::function<void(const QString&, int)> fill = [&](const QString& folder, int depth) {
        for (int i = 0; i < 6; ++i)
            file(folder + QStringLiteral("/photo-%1.jpg").arg(i));
        file(folder + QStringLiteral("/notes.dat"));
        file(folder + QStringLiteral("/empty.mov"), QByteArray());
        file(folder + QStringLiteral("/.hidden.jpg"));
        QFile::link(QStringLiteral("photo-0.jpg"), env().root() + QLatin1Char('/') + folder + QStringLiteral("/link.jpg"));
        file(folder + QStringLiteral("/Viewer.app/inside.jpg"));
        if (depth < 3) {
            for (int s = 0; s < 4; ++s)
                fill(folder + QStringLiteral("/sub%1").arg(s), depth + 1);
        }
    };
    fill(QStringLiteral("tree"), 0);
    const QByteArray rootBytes = QFile::encodeName(root);

    struct Case {
        int visited;
        int candidates;
    };
    // The first pair lets the whole tree through. The others stop the walk at its very start,
    // within the first folder, or deep in the tree: 777 lies below the 934 visible entries, and
    // 301 below the 510 photos.
    const std::vector<Case> cases = {{1'000'000, 1'000'000}, {1, 100}, {9, 100}, {150, 100'000}, {777, 100'000},
                                     {100'000, 1}, {100'000, 7}, {100'000, 301}};
    for (const Case& c : cases) {
        const engine::detail::ReadableWalkLimits limits{c.visited, c.candidates};
        engine::detail::ReadableWalkResult expected;
        bool going = true;
        plainWalk(rootBytes, {}, limits, expected, going);
        const auto walked = engine::detail::walkReadableFiles(rootBytes, limits, nullptr, {});
        const std::string what = std::to_string(c.visited) + "/" + std::to_string(c.candidates);
        EXPECT_EQ(walked.visited, expected.visited) << what;
        EXPECT_EQ(walked.skipped, expected.skipped) << what;
        EXPECT_EQ(walked.reachedLimit, expected.reachedLimit) << what;
        // A difference in size has to end the test here, since the loop below uses the same index
        // for both lists.
        ASSERT_EQ(walked.candidates.size(), expected.candidates.size()) << what;
        for (qsizetype i = 0; i < walked.candidates.size(); ++i)
            ASSERT_EQ(walked.candidates[i].relativePath, expected.candidates[i].relativePath) << what << " at " << i;
    }
    // The whole tree: 85 folders of six photos each.
    EXPECT_EQ(engine::detail::walkReadableFiles(rootBytes, {1'000'000, 1'000'000}, nullptr, {}).candidates.size(), 85 * 6);

    // Cancelling must throw from the threaded walk too, instead of returning whatever was found so
    // far.
    RecoveryCancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(errorText([&] { engine::detail::walkReadableFiles(rootBytes, {1'000'000, 1'000'000}, &cancelled, {}); }),
              QStringLiteral("Recovery cancelled."));
}
