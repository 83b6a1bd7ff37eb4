// The real daemon, started as root on a temporary socket, serving a FAT32 image
// attached to a loop device.
#include "HelperTestSupport.h"

#include "core/I18n.h"
#include "helperclient/PrivilegedDeviceRead.h"
#include "helperclient/RecoveryHelperLifecycle.h"
#include "model/AppModel.h"
#include "model/AppModelServices.h"
#include "platform/DiskUtility.h"
#include "platform/FolderChooser.h"
#include "platform/Locations.h"
#include "platform/MountTable.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "support/HelperDaemonProcess.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/FATImageTools.h"
#include "support/recovery/FuseImageMount.h"
#include "support/recovery/SimulatedCards.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;
using FATDeletedRecoveryEngine::RecoveryError;

namespace {

QString selfPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

RecoveryError readError(const QString& device, qint64 offset, qint64 length)
{
    try {
        PrivilegedDeviceRead::read(device, offset, length);
    } catch (const RecoveryError& error) {
        return error;
    }
    ADD_FAILURE() << "the read of " << device.toStdString() << " succeeded";
    return RecoveryError::noCandidates();
}

class DaemonEndToEnd : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        const QString reason = rootUnavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        if (!FATImageTools::available())
            GTEST_SKIP() << "needs mkfs.fat and mtools";
        platform::Locations::setMainBundlePathForTesting(bundleDir());
        PrivilegedDeviceRead::installDeviceReader();
        // Files, two of them deleted afterwards so the scan has candidates.
        image = env().tempDir() + QStringLiteral("/fat32.img");
        ASSERT_EQ(FATImageTools::create(image, 40000), QString());
        ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/PHOTO1.JPG"), FATImageTools::jpeg(16, 1), env().tempDir()), QString());
        ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/KEEP.PNG"), FATImageTools::png(24), env().tempDir()), QString());
        ASSERT_EQ(FATImageTools::put(image, QStringLiteral("::/PHOTO2.JPG"), FATImageTools::jpeg(32, 2), env().tempDir()), QString());
        ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/PHOTO1.JPG")), QString());
        ASSERT_EQ(FATImageTools::remove(image, QStringLiteral("::/PHOTO2.JPG")), QString());
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        imageBytes = file.readAll();
    }
    void TearDown() override
    {
        platform::Locations::setMainBundlePathForTesting({});
        FATDeletedRecoveryEngine::setDeviceReaderFactory({});
        IsolatedTest::TearDown();
    }

    // A model with the application's Recovery Reader client, the card chosen
    // by hand, and the outcome of "Scan Deleted Files": the lane's status and
    // the message shown (empty when none).
    struct Outcome {
        QString format;
        QString status;
        QString message;
        qsizetype found = 0;
    };
    Outcome scanChosenCard(const QString& folder, const QString& language = QStringLiteral("English"))
    {
        AppModel model;
        model.setLanguage(language);
        AppModelServices services;
        services.terminateApplication = [] {};
        services.recoveryReader = {PrivilegedDeviceRead::prepareRecoveryReader, PrivilegedDeviceRead::helperNeedsApproval,
                                   {}, {}};
        model.setServices(services);
        {
            platform::FolderChooser::ScopedOverride panel(
                [&](const platform::FolderChooser::Request&) { return std::optional<QString>(folder); });
            model.chooseRecoverySource();
        }
        Outcome outcome;
        if (!model.selectedRecoveryVolume()) {
            ADD_FAILURE() << "the card was not chosen";
            return outcome;
        }
        outcome.format = model.selectedRecoveryVolume()->fileSystem;
        const QFuture<void> scan = model.scanDeletedFiles();
        EXPECT_TRUE(waitUntil([&] { return scan.isFinished(); }, 60000));
        outcome.status = model.deletedRecoveryStatusText().value_or(QString());
        if (model.showActionAlert())
            outcome.message = model.actionMessage().value_or(QString());
        outcome.found = model.deletedRecoveryCandidates().size();
        return outcome;
    }

    QString image;
    QByteArray imageBytes;
};

} // namespace

TEST_F(DaemonEndToEnd, ServesExactBytesOfAFAT32LoopDeviceAndRefusesRangesPastTheEnd)
{
    LoopDevice loop(image);
    ASSERT_FALSE(loop.name().isEmpty()) << "losetup could not attach the image";
    HelperDaemonProcess daemon(daemonPath(), {selfPath()});
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();

    // The same image on a device of 4096-byte logical sectors, read directly.
    LoopDevice largeSectors(image, 4096);
    ASSERT_FALSE(largeSectors.name().isEmpty());
    struct Range {
        qint64 offset;
        qint64 length;
    };
    for (const QString& device : {loop.name(), largeSectors.name()}) {
        for (const Range range : {Range {0, 512}, Range {1000, 100}, Range {511, 1}, Range {4095, 2}, Range {4096, 70000},
                                  Range {imageBytes.size() - 7, 7}}) {
            EXPECT_EQ(PrivilegedDeviceRead::read(device, range.offset, range.length), imageBytes.mid(range.offset, range.length))
                << device.toStdString() << " " << range.offset << "+" << range.length;
        }
    }
    EXPECT_TRUE(PrivilegedDiskReader::helperInstalled());

    const RecoveryError pastEnd = readError(loop.name(), imageBytes.size() - 10, 11);
    EXPECT_EQ(pastEnd.kind(), RecoveryError::Case::unavailableSource);
    EXPECT_EQ(pastEnd.description(),
              QStringLiteral("Sorvane could not read the selected drive (Input/output error). Reconnect it and try again."));
    const RecoveryError tooLong = readError(loop.name(), 0, 64 * 1024 * 1024 + 1);
    EXPECT_EQ(tooLong.description(), QStringLiteral("Sorvane refused an unsafe raw read range."));
}

TEST_F(DaemonEndToEnd, DeletedFileScanOfTheLoopDeviceFindsWhatTheImageScanFinds)
{
    LoopDevice loop(image);
    ASSERT_FALSE(loop.name().isEmpty());
    HelperDaemonProcess daemon(daemonPath(), {selfPath()});
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();

    ExternalRecoveryVolume volume;
    volume.name = QStringLiteral("FAT32 image");
    volume.deviceIdentifier = loop.name();
    volume.fileSystem = QStringLiteral("FAT32");
    const auto live = FATDeletedRecoveryEngine::scan(volume);
    const auto fromFile = FATDeletedRecoveryEngine::scanImage(image);
    ASSERT_GE(fromFile.candidates.size(), 2);
    EXPECT_EQ(live.candidates, fromFile.candidates);
    EXPECT_EQ(live.report.entriesChecked, fromFile.report.entriesChecked);
}

TEST_F(DaemonEndToEnd, RefusesDevicesWithoutAFATBootSectorOrThatAreNotRemovable)
{
    const QString blank = env().tempDir() + QStringLiteral("/blank.img");
    QFile file(blank);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1024 * 1024, '\0'));
    file.close();
    LoopDevice loop(blank);
    ASSERT_FALSE(loop.name().isEmpty());
    HelperDaemonProcess daemon(daemonPath(), {selfPath()});
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();

    EXPECT_EQ(readError(loop.name(), 0, 512).description(),
              QStringLiteral("Sorvane reads only drives with a FAT32 or exFAT file system."));
    EXPECT_EQ(readError(QStringLiteral("loop999"), 0, 512).description(),
              QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan."));

    // The disk holding this system's root: internal, and it holds "/".
    const auto root = platform::MountTable::mountContaining(QStringLiteral("/"), platform::MountTable::current());
    const QString device = root ? platform::DiskUtility::kernelName(root->major, root->minor) : QString();
    const QString disk = device.isEmpty() ? QString() : platform::DiskUtility::wholeDisk(device);
    if (disk.isEmpty() || !platform::DiskUtility::isDeviceIdentifier(disk) || disk.startsWith(QLatin1String("loop")) ||
        platform::DiskUtility::isRemovableDisk(disk))
        GTEST_SKIP() << "the root file system is not on an internal disk here";
    const QString refusal = readError(disk, 0, 512).description();
    EXPECT_TRUE(refusal == QStringLiteral("Sorvane reads only removable or external drives.") ||
                refusal == QStringLiteral("Sorvane does not read a drive that holds the running system."))
        << refusal.toStdString();
}

TEST_F(DaemonEndToEnd, RefusesAClientThatIsNotTheAllowedExecutable)
{
    LoopDevice loop(image);
    ASSERT_FALSE(loop.name().isEmpty());
    HelperDaemonProcess daemon(daemonPath(), {QStringLiteral("/bin/true")});
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();

    EXPECT_FALSE(PrivilegedDiskReader::installedHelperIsReachable(QStringLiteral("app.sorvane.KeldrithV5")));
    // Refused before any message is read: no bytes, whatever this process
    // learnt of the helper before.
    const RecoveryError refused = readError(loop.name(), 0, 512);
    EXPECT_NE(refused.kind(), RecoveryError::Case::noCandidates);
}

TEST_F(DaemonEndToEnd, AnswersTheReachabilityProbeAndRemovesOlderGenerations)
{
    HelperDaemonProcess daemon(daemonPath(), {selfPath()});
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
    EXPECT_TRUE(PrivilegedDiskReader::installedHelperIsReachable(QStringLiteral("app.sorvane.KeldrithV5")));

    // Older generations in the daemon's system root.
    const QString root = daemon.systemRoot();
    for (const char* relative : {"/Library/LaunchDaemons/app.sorvane.KeldrithV2.plist", "/Library/PrivilegedHelperTools/app.sorvane.KeldrithV4"})
        env().writeFile(root + QLatin1String(relative), "old");
    EXPECT_NO_THROW(PrivilegedDiskReader::removeRecoveryHelpers(false));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Library/LaunchDaemons/app.sorvane.KeldrithV2.plist")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.KeldrithV4")));
    try {
        PrivilegedDiskReader::removeRecoveryHelpers(true);
        ADD_FAILURE() << "the current generation never removes itself";
    } catch (const RecoveryError& error) {
        EXPECT_EQ(error.description(),
                  QStringLiteral("The current Recovery Reader must be unregistered by Sorvane. Older helper versions were removed."));
    }
}

TEST_F(DaemonEndToEnd, TakesItsSocketFromSocketActivationAndAsksPolkitWhomToServe)
{
    // As systemd hands it over: the listening socket on descriptor 3 and
    // LISTEN_PID naming the daemon's own process.
    HelperDaemonProcess placeholder(daemonPath(), {selfPath()});
    ASSERT_TRUE(placeholder.ready());
    // polkit's checker, as the daemon finds it under its system root: it
    // records what it is asked and answers with the status the test chooses.
    const QString pkcheck = placeholder.pkcheckPath();
    const QString asked = placeholder.systemRoot() + QStringLiteral("/pkcheck.log");
    const QString answer = placeholder.systemRoot() + QStringLiteral("/pkcheck.answer");
    env().writeFile(pkcheck, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nexit $(cat '%2')\n").arg(asked, answer).toUtf8());
    ::chmod(QFile::encodeName(pkcheck).constData(), 0755);
    const QString socket = env().tempDir() + QStringLiteral("/activated.sock");
    const auto activate = [&](QProcess& shell, const QStringList& daemonArguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SORVANE_SYSTEM_ROOT"), placeholder.systemRoot());
        environment.insert(QStringLiteral("SORVANE_HELPER_SOCKET"), QStringLiteral("/nonexistent/never-bound.sock"));
        shell.setProcessEnvironment(environment);
        QFile::remove(socket);
        return HelperDaemonProcess::startActivated(shell, socket, daemonPath(), daemonArguments);
    };
    const auto reachable = [] { return PrivilegedDiskReader::installedHelperIsReachable(QStringLiteral("app.sorvane.KeldrithV5")); };

    // The service is never told whom to serve.
    QProcess told;
    ASSERT_TRUE(activate(told, {QStringLiteral("--serve-uids"), QStringLiteral("0")}));
    ASSERT_TRUE(told.waitForFinished(30'000));
    EXPECT_EQ(told.exitCode(), 64);

    QProcess shell;
    ASSERT_TRUE(activate(shell, {}));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }));
    qputenv("SORVANE_HELPER_SOCKET", QFile::encodeName(socket));
    env().writeFile(answer, "1");
    EXPECT_FALSE(reachable()) << "polkit said no";
    env().writeFile(answer, "0");
    EXPECT_TRUE(waitUntil(reachable));
    qputenv("SORVANE_HELPER_SOCKET", QFile::encodeName(placeholder.socketPath()));
    shell.kill();
    shell.waitForFinished();

    QFile log(asked);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString first = QString::fromUtf8(log.readLine()).trimmed();
    const QString prefix = QStringLiteral("--action-id app.sorvane.Sorvane.read-removable-drive --process %1,").arg(::getpid());
    EXPECT_TRUE(first.startsWith(prefix)) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral(",%1").arg(::geteuid()))) << first.toStdString();
    EXPECT_FALSE(first.contains(QLatin1String("interaction"))) << "a root service never waits on a dialog";
}

// polkit's answers that are no grant, as a stand-in pkcheck gives them. A
// demand for a password (pkcheck's 2), which the daemon cannot ask for, is told
// as such, not as a Reader to restart or to try again in a moment; it comes
// from polkit's rules, so polkit is not asked again on every connection. A
// pkcheck that cannot reach polkit (126: no system bus; 127: polkit not
// running) is told as polkit not answering, with what to check, in the
// window's language, and logged; it says nothing of the person, so the next
// connection asks again.
TEST_F(DaemonEndToEnd, PolkitAnswersThatAreNoGrantAreToldAsSuch)
{
    LoopDevice loop(image);
    ASSERT_FALSE(loop.name().isEmpty());
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    cards.insert({folder, loop.name(), QString(), QStringLiteral("CARD")});
    const QString polkitDown = I18n::t(RecoveryError::polkitUnavailableKey, QStringLiteral("English"));
    const struct {
        const char* name;
        const char* said;
        int status;
        QString message;
        bool remembered;
        const char* logged;
    } cases[] = {
        {"a password", "Authorization requires authentication and -u wasn''t passed.", 2, approvalNeedsPasswordMessage(), true,
         "only after a password"},
        {"polkit not running",
         "Error checking for authorization app.sorvane.Sorvane.read-removable-drive: GDBus.Error:org.freedesktop.DBus.Error."
         "ServiceUnknown: The name org.freedesktop.PolicyKit1 was not provided by any .service files",
         127, polkitDown, false, "Could not ask polkit whether uid"},
        {"no system bus", "Error getting authority: Error initializing authority: Could not connect: No such file or directory",
         126, polkitDown, false, "Could not ask polkit whether uid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperDaemonProcess daemon(daemonPath(), {selfPath()}, {}, {}, HelperDaemonProcess::Launch::socketActivated);
        ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
        const QString asked = daemon.systemRoot() + QStringLiteral("/pkcheck.log");
        env().writeFile(daemon.pkcheckPath(), QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\necho '%2' >&2\nexit %3\n")
                                                  .arg(asked, QLatin1String(c.said))
                                                  .arg(c.status)
                                                  .toUtf8());
        ::chmod(QFile::encodeName(daemon.pkcheckPath()).constData(), 0755);

        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(readError(loop.name(), 0, 512).description().toStdString(), c.message.toStdString()) << attempt;
        QFile log(asked);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // The daemon's own first connection (when it became ready) may have
        // been checked too, or have shared a check with the first read.
        const qsizetype checks = log.readAll().count('\n');
        if (c.remembered)
            EXPECT_EQ(checks, 1) << "asked once, then remembered";
        else
            EXPECT_GE(checks, 3) << "asked again on every connection";
        EXPECT_TRUE(waitUntil([&] { return daemon.log().contains(QLatin1String(c.logged)); })) << daemon.log().toStdString();
    }

    // The window tells polkit not answering in its language, and never as a
    // Reader to restart.
    HelperDaemonProcess daemon(daemonPath(), {selfPath()}, {}, {}, HelperDaemonProcess::Launch::socketActivated);
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
    env().writeFile(daemon.pkcheckPath(), "#!/bin/sh\nexit 127\n");
    ::chmod(QFile::encodeName(daemon.pkcheckPath()).constData(), 0755);
    for (const QString language : {QStringLiteral("English"), QStringLiteral("简体中文")}) {
        const Outcome outcome = scanChosenCard(folder, language);
        const QString text = I18n::t(RecoveryError::polkitUnavailableKey, language);
        EXPECT_EQ(outcome.message.toStdString(), ("Could not inspect deleted files: " + text).toStdString());
        EXPECT_TRUE(text.contains(QLatin1String("systemctl status polkit"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("restart"))) << text.toStdString();
    }
    EXPECT_NE(I18n::t(RecoveryError::polkitUnavailableKey, QStringLiteral("简体中文")), polkitDown);
}

TEST_F(DaemonEndToEnd, ReadsWhatTheDeviceHoldsNotAStaleCacheOfIt)
{
    LoopDevice loop(image);
    ASSERT_FALSE(loop.name().isEmpty());
    HelperDaemonProcess daemon(daemonPath(), {selfPath()});
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();

    // A probe reads the device through the page cache, as blkid does...
    const qint64 offset = 1024 * 1024;
    const int device = ::open(QFile::encodeName(QStringLiteral("/dev/") + loop.name()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    QByteArray cached(4096, '\0');
    ASSERT_EQ(::pread(device, cached.data(), 4096, offset), 4096);
    // ...then the file changes under the loop device, around that cache.
    const QByteArray changed(4096, char(0x5a));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(changed), changed.size());
    }
    EXPECT_EQ(PrivilegedDeviceRead::read(loop.name(), offset, 4096), changed);
    EXPECT_EQ(PrivilegedDeviceRead::read(loop.name(), offset + 100, 10), changed.mid(100, 10));
    ASSERT_EQ(::pread(device, cached.data(), 4096, offset), 4096);
    ::close(device);
    if (cached == changed)
        GTEST_SKIP() << "this kernel keeps no stale cache of the loop device, so the direct read could not be told apart";
}

// A card a person mounted and then chose by hand, looked at with the PATH of an
// ordinary Debian user, which lacks /usr/sbin: its file system is read (not the
// unnamed "Mounted volume"), and its deleted-file scan runs through the Reader.
TEST_F(DaemonEndToEnd, AHandChosenCardIsReadWithAnOrdinaryUsersPath)
{
    // Mounted and unmounted with root's own tools; the application's part runs
    // with the ordinary PATH in between.
    FuseImageMount mount(image, env().root() + QStringLiteral("/mnt/CARD"));
    if (!mount.skipReason().isEmpty())
        GTEST_SKIP() << mount.skipReason().toStdString();
    ASSERT_TRUE(mount.isMounted()) << mount.failure().toStdString();
    struct OrdinaryPath {
        QByteArray previous = qgetenv("PATH");
        OrdinaryPath() { qputenv("PATH", "/usr/bin:/bin"); }
        ~OrdinaryPath() { qputenv("PATH", previous); }
    };
    Outcome outcome;
    {
        const OrdinaryPath path;
        // Under the daemon's "/mnt", where removable media go.
        HelperDaemonProcess daemon(daemonPath(), {selfPath()}, {}, env().root());
        ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
        outcome = scanChosenCard(mount.mountPoint());
    }
    EXPECT_EQ(outcome.format.toStdString(), "vfat");
    EXPECT_TRUE(outcome.message.isEmpty()) << outcome.message.toStdString();
    EXPECT_EQ(outcome.status.toStdString(), "Scan complete · found 2 deleted-file candidates");
    EXPECT_EQ(outcome.found, 2);
}

// The deleted-file lane of the window's model with a card chosen by hand whose
// file system the system did not name (a FUSE mount without a udev database):
// a Reader that refuses this user, one that refuses this program, none at
// all, and one that serves.
TEST_F(DaemonEndToEnd, DeletedLaneTellsARefusingAnAbsentAndAServingReaderApart)
{
    LoopDevice loop(image);
    ASSERT_FALSE(loop.name().isEmpty());
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    // No file system named: the platform could not read it unprivileged.
    cards.insert({folder, loop.name(), QString(), QStringLiteral("CARD")});
    const QString self = selfPath();

    Outcome refused;
    {
        // It serves only another user ("nobody").
        HelperDaemonProcess daemon(daemonPath(), {self}, {65534});
        ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
        refused = scanChosenCard(folder);
    }
    Outcome programRefused;
    {
        // It serves this user, but only another program (root's own).
        HelperDaemonProcess daemon(daemonPath(), {QStringLiteral("/usr/bin/true")});
        ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
        programRefused = scanChosenCard(folder);
    }
    Outcome absent;
    {
        QTemporaryDir empty(QStringLiteral("/tmp/sorvane-absent-XXXXXX"));
        ::chmod(QFile::encodeName(empty.path()).constData(), 0755);
        const QByteArray previous = qgetenv("SORVANE_HELPER_SOCKET");
        qputenv("SORVANE_HELPER_SOCKET", QFile::encodeName(empty.path() + QStringLiteral("/helper.sock")));
        absent = scanChosenCard(folder);
        qputenv("SORVANE_HELPER_SOCKET", previous);
    }
    Outcome served;
    {
        HelperDaemonProcess daemon(daemonPath(), {self});
        ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
        served = scanChosenCard(folder);
    }

    // Choosing the card never asked the Reader for its format.
    for (const Outcome* outcome : {&refused, &programRefused, &absent, &served})
        EXPECT_EQ(outcome->format, QStringLiteral("Mounted volume"));

    EXPECT_EQ(refused.message, QStringLiteral("Could not inspect deleted files: ") + I18n::t(QStringLiteral("recoveryReaderRefused"), QStringLiteral("English")));
    EXPECT_TRUE(refused.message.contains(QLatin1String("Read removable drives to find deleted files")));
    EXPECT_TRUE(programRefused.message.startsWith(QStringLiteral("Could not inspect deleted files: The Recovery Reader serves only the installed Sorvane")))
        << programRefused.message.toStdString();
    EXPECT_FALSE(programRefused.message.contains(QLatin1String("did not respond"))) << programRefused.message.toStdString();
    EXPECT_TRUE(absent.message.contains(QLatin1String("did not respond"))) << absent.message.toStdString();
    EXPECT_TRUE(served.message.isEmpty()) << served.message.toStdString();
    EXPECT_EQ(served.status, QStringLiteral("Scan complete · found 2 deleted-file candidates"));
    EXPECT_EQ(served.found, 2);

    const QStringList said {refused.status + refused.message, programRefused.status + programRefused.message,
                            absent.status + absent.message, served.status + served.message};
    EXPECT_EQ(QSet<QString>(said.cbegin(), said.cend()).size(), 4);
    for (const QString& text : said) {
        for (const char* format : {"Mounted volume", "vfat", "FAT32", "uses ", "no longer mounted"})
            EXPECT_FALSE(text.contains(QLatin1String(format))) << text.toStdString();
    }
}
