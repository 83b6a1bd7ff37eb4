// The application's side of one raw read: its own checks, the exact-length
// check, and the mapping of every failure to the user's two errors.
#include "HelperTestSupport.h"

#include "helperclient/HelperConnection.h"
#include "helperclient/PrivilegedDeviceRead.h"
#include "helperclient/RecoveryHelperLifecycle.h"
#include "platform/Locations.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "support/IsolatedEnvironment.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;
using FATDeletedRecoveryEngine::RecoveryError;
using Case = RecoveryError::Case;

namespace {

// Checks how a failed raw read becomes a RecoveryError, and how the client treats what a helper
// sends back. The mapping tests hand exception pointers or bad arguments straight to
// PrivilegedDeviceRead and compare the resulting kind and text, with no helper running. The
// fixture tests first put settings, service state and bundle path in place, then start a
// FakeHelperServer whose canned replies travel through the ordinary read or probe call. The last
// test leaves the helper aside and follows a real loop device through one BackingFile object.
const QString reconnect = QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan.");
const QString accessDenied =
    QStringLiteral("Permission to read this drive was denied, so its deleted-file records cannot be inspected. Reconnect "
                   "the drive, choose it again, then scan; if it is still denied, a security policy on this computer "
                   "blocks raw reads of it.");

// Turns the throwing interface of rethrowMapped into a value a table row can compare. If nothing
// is thrown, the result is noCandidates, which no row expects, so the comparison fails. An
// exception of another type passes through and fails the test.
RecoveryError mapped(std::exception_ptr error)
{
    try {
        PrivilegedDeviceRead::detail::rethrowMapped(error);
    } catch (const RecoveryError& result) {
        return result;
    }
    return RecoveryError::noCandidates();
}

// Runs a call that must fail and hands back its RecoveryError. Unlike mapped, it records a failure
// itself when the call returns normally.
template <typename F>
RecoveryError thrownBy(F&& read)
{
    try {
        read();
    } catch (const RecoveryError& error) {
        return error;
    }
    ADD_FAILURE() << "nothing was thrown";
    // ADD_FAILURE does not leave the function, so a value is still needed here; the caller's
    // comparisons then run against it.
    return RecoveryError::noCandidates();
}

// Builds an error as a helper reports it. The error's own code and the POSIX code in userInfo are
// separate arguments, so a row can make them differ; without a POSIX code, userInfo stays empty.
SVHelperError helperError(const QString& domain, qint64 code, const QString& text, std::optional<int> posix)
{
    SVHelperError error {domain, code, text, {}};
    if (posix)
        error.userInfo.insert(QStringLiteral("SorvanePOSIXCode"), *posix);
    return error;
}

} // namespace

TEST(PrivilegedDeviceReadMapping, EachFailureBecomesTheUsersError)
{
    struct Row {
        const char* what;
        std::exception_ptr error;
        Case kind;
        QString message;
    };
    const QString keldrith = QStringLiteral("app.sorvane.Keldrith");
    // Where a POSIX code is present it decides: 19, 2 and 6 (ENODEV, ENOENT, ENXIO) ask for a
    // reconnect, 1 and 13 (EPERM, EACCES) mean access denied, and 16 (EBUSY) keeps the helper's
    // text. The second row carries code 99 in a foreign domain with POSIX code 2, so the result
    // has to come from userInfo. Without a POSIX code the wording counts, in whatever letter case.
    // An administratorAuthorizationFailed thrown on the client's side keeps its text but changes
    // kind, while polkitUnavailable keeps both.
    const std::vector<Row> rows = {
        {"helper code 19", std::make_exception_ptr(HelperReplyError(helperError(keldrith, 19, QStringLiteral("x"), 19))),
         Case::unavailableSource, reconnect},
        {"helper code 2 in another domain", std::make_exception_ptr(HelperReplyError(helperError(QStringLiteral("other"), 99, QStringLiteral("x"), 2))),
         Case::unavailableSource, reconnect},
        {"helper code 1", std::make_exception_ptr(HelperReplyError(helperError(keldrith, 1, QStringLiteral("x"), 1))),
         Case::administratorAuthorizationFailed, accessDenied},
        {"helper code 13", std::make_exception_ptr(HelperReplyError(helperError(keldrith, 13, QStringLiteral("x"), 13))),
         Case::administratorAuthorizationFailed, accessDenied},
        {"POSIX domain code 6", std::make_exception_ptr(PlatformError(PlatformError::posixDomain, 6, QStringLiteral("x"))),
         Case::unavailableSource, reconnect},
        {"other code keeps its text", std::make_exception_ptr(HelperReplyError(helperError(keldrith, 16, QStringLiteral("Busy text"), 16))),
         Case::unavailableSource, QStringLiteral("Busy text")},
        {"no code, permission to save", std::make_exception_ptr(PlatformError(QStringLiteral("d"), 4, QStringLiteral("You don't have PERMISSION TO SAVE here"))),
         Case::administratorAuthorizationFailed, accessDenied},
        {"no code, folder dev", std::make_exception_ptr(PlatformError(QStringLiteral("d"), 4, QStringLiteral("in the Folder \"Dev\"."))),
         Case::administratorAuthorizationFailed, accessDenied},
        {"connection failure is not a vanished drive",
         std::make_exception_ptr(PlatformError(PlatformError::cocoaDomain, 4099, QStringLiteral("The connection was invalidated."))),
         Case::unavailableSource, QStringLiteral("The connection was invalidated.")},
        {"polkit wants a password the Reader cannot ask for",
         std::make_exception_ptr(HelperReplyError(SVHelperError::approvalNeedsPassword())),
         Case::administratorAuthorizationFailed, approvalNeedsPasswordMessage()},
        {"polkit not answering the Reader",
         std::make_exception_ptr(HelperReplyError(SVHelperError::polkitUnavailable())), Case::polkitUnavailable,
         RecoveryError::polkitUnavailable().description()},
        {"polkit not answering while the Reader was being made ready",
         std::make_exception_ptr(RecoveryError::polkitUnavailable()), Case::polkitUnavailable,
         RecoveryError::polkitUnavailable().description()},
        {"own error keeps its text",
         std::make_exception_ptr(RecoveryError::administratorAuthorizationFailed(QStringLiteral("Needs approval."))),
         Case::unavailableSource, QStringLiteral("Needs approval.")},
    };
    for (const Row& row : rows) {
        // Non-fatal checks labelled with the row's description let the remaining rows run after a
        // mismatch.
        const RecoveryError error = mapped(row.error);
        EXPECT_EQ(error.kind(), row.kind) << row.what;
        EXPECT_EQ(error.description(), row.message) << row.what;
    }
}

TEST(PrivilegedDeviceReadMapping, RefusesIdentifiersAndRangesBeforeSendingAnything)
{
    // Refused forms: a full path, a prefixed name, a letter after the partition number, a foreign
    // naming scheme, an empty name and a path that climbs out of its folder. Other tests here read
    // from sdb, sdb1 and mmcblk0p1.
    for (const char* identifier : {"/dev/sdb", "rsdb", "sdb1x", "disk4", "", "sdb/../sda"}) {
        // Offset 0 and length 1 form a valid range, so the identifier alone can cause the refusal.
        const RecoveryError error = thrownBy([&] { PrivilegedDeviceRead::read(QLatin1String(identifier), 0, 1); });
        EXPECT_EQ(error.description(), QStringLiteral("Sorvane refused an unexpected raw-device identifier.")) << identifier;
    }
    // A length of zero is an error, not an empty read. The pair -1 and 1 has a valid length, which
    // shows that the offset is checked by itself.
    for (auto [offset, length] : {std::pair<qint64, qint64> {0, 0}, {-1, 1}, {0, -5}}) {
        const RecoveryError error = thrownBy([&] { PrivilegedDeviceRead::read(QStringLiteral("sdb1"), offset, length); });
        EXPECT_EQ(error.description(), QStringLiteral("Invalid raw-device read range.")) << offset << " " << length;
    }
}

class ClientAgainstStandIn : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Skipping here leaves SetUp before the lines below and bypasses the test body, but
        // GoogleTest still calls TearDown, which therefore has to work when no backend or bundle
        // path was set.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the client trusts only a helper served by root";
        platform::Locations::setMainBundlePathForTesting(bundleDir());
        manager.state = RecoveryHelperServiceState::enabled;
        env().writeFile(QStringLiteral("%1/placeholder").arg(env().configHome()), "");
        // Records the running build as the registered one. The temporary QSettings object writes
        // the value out when it is destroyed at the end of this statement.
        QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane"))
            .setValue(PrivilegedDiskReader::registeredBuildDefaultsKey, PrivilegedDiskReader::currentBuild());
        HelperServiceManager::setBackend(manager.backend());
    }
    void TearDown() override
    {
        // The backend is static state obtained from the manager member, so it is cleared before
        // the fixture and its manager are destroyed; otherwise it would carry over into later
        // tests.
        HelperServiceManager::setBackend(std::nullopt);
        platform::Locations::setMainBundlePathForTesting({});
        IsolatedTest::TearDown();
    }

    // Answers the probe with metadata and raw reads with `rawReply`.
    static FakeHelperServer::Answer answering(std::function<HelperReplyEnvelope(const SVHelperRawReadRequest&)> rawReply)
    {
        // The returned function outlives this call, so it holds its own copy of rawReply.
        return [rawReply](const HelperRequestEnvelope& request) -> std::optional<HelperReplyEnvelope> {
            if (request.method == SVPrivilegedHelperMethod::readMetadata)
                return HelperReplyEnvelope {SVHelperMetadata {QStringLiteral("/Library/PrivilegedHelperTools")}.encode(), std::nullopt};
            if (request.method == SVPrivilegedHelperMethod::removeRecoveryHelpers)
                return HelperReplyEnvelope {SVHelperOperationResult {true, QStringLiteral("ok")}.encode(), std::nullopt};
            return rawReply(*SVHelperRawReadRequest::decode(request.request));
        };
    }

    FakeServiceManager manager;
};

TEST_F(ClientAgainstStandIn, ChecksTheLengthOfWhatTheHelperSends)
{
    FakeHelperServer server(answering([](const SVHelperRawReadRequest& request) {
        // One server gives both outcomes: a request for 100 bytes gets 100, while a request for
        // 512 gets 511, one byte short and with no error attached.
        return HelperReplyEnvelope {SVHelperRawReadResult {QByteArray(request.length == 512 ? 511 : int(request.length), 'a')}.encode(),
                                    std::nullopt};
    }));
    EXPECT_EQ(PrivilegedDeviceRead::read(QStringLiteral("sdb1"), 0, 100), QByteArray(100, 'a'));
    const RecoveryError short_ = thrownBy([] { PrivilegedDeviceRead::read(QStringLiteral("sdb1"), 0, 512); });
    EXPECT_EQ(short_.kind(), Case::unavailableSource);
    EXPECT_EQ(short_.description(), QStringLiteral("The privileged recovery reader returned incomplete data."));
}

TEST_F(ClientAgainstStandIn, PassesTheHelpersErrorsThroughTheMapping)
{
    FakeHelperServer server(answering([](const SVHelperRawReadRequest&) {
        // The same code 13 as in the mapping table, but this time it crosses the connection, so
        // the test also covers userInfo surviving the trip.
        return HelperReplyEnvelope {std::nullopt, helperError(QStringLiteral("app.sorvane.Keldrith"), 13, QStringLiteral("denied"), 13)};
    }));
    const RecoveryError denied = thrownBy([] { PrivilegedDeviceRead::read(QStringLiteral("mmcblk0p1"), 0, 512); });
    EXPECT_EQ(denied.kind(), Case::administratorAuthorizationFailed);
    EXPECT_EQ(denied.description(), accessDenied);
}

TEST_F(ClientAgainstStandIn, AReplyWithNeitherResultNorErrorIsIncomplete)
{
    // An envelope with both parts empty must give the same message as a short reply, not an empty
    // success.
    FakeHelperServer server(answering([](const SVHelperRawReadRequest&) { return HelperReplyEnvelope {}; }));
    EXPECT_EQ(thrownBy([] { PrivilegedDeviceRead::read(QStringLiteral("sdb"), 0, 1); }).description(),
              QStringLiteral("The privileged recovery reader returned incomplete data."));
}

TEST_F(ClientAgainstStandIn, ProbeCountsOnlyMetadataWithoutAnError)
{
    // Replies with an error to whatever is asked, the probe included, which is why answering is
    // not used: it would send metadata.
    FakeHelperServer server([](const HelperRequestEnvelope&) -> std::optional<HelperReplyEnvelope> {
        return HelperReplyEnvelope {std::nullopt, SVHelperError {QStringLiteral("SorvaneHelper"), 1, QStringLiteral("no"), {}}};
    });
    EXPECT_FALSE(PrivilegedDiskReader::installedHelperIsReachable(QStringLiteral("app.sorvane.KeldrithV5")));
    // Exactly one request shows that the false result came from the server's reply and not from a
    // failed connection, and that the probe did not try again.
    EXPECT_EQ(server.requests(), 1);
}

// A reader keeps one open file of a disk image across its reads, and opens the
// file anew once the loop device names another file, or another file was put
// at the name it names.
TEST_F(ClientAgainstStandIn, AReaderKeepsTheImagesFileWhileTheLoopStillNamesIt)
{
    // Creates an image of 1 MiB (1 << 20 bytes) of zeros. The QFile closes on return, so the
    // contents are written before a loop device is attached.
    const auto fileOf = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1 << 20, '\0'));
        return path;
    };
    // Compares device and inode numbers, because a path can later lead to a different file. An
    // inode number is unique only within its file system, so both must match. A failed stat counts
    // as not the same.
    const auto same = [](int fd, const QString& path) {
        struct stat open {};
        struct stat named {};
        return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    };
    const QString first = fileOf(env().tempDir() + QStringLiteral("/first.img"));
    const QString second = fileOf(env().tempDir() + QStringLiteral("/second.img"));
    LoopDevice loop(first);
    ASSERT_FALSE(loop.name().isEmpty()) << "losetup could not attach an image";
    PrivilegedDiskReader::BackingFile kept;
    const auto opened = kept.forDevice(loop.name());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(same(opened->get(), first));
    EXPECT_EQ(kept.forDevice(loop.name()), opened) << "a second read opened the image again";

    // The loop device keeps its name while its file changes, so a cache keyed on the device name
    // alone would return the first image here.
    ASSERT_TRUE(loop.reattach(second));
    const auto repointed = kept.forDevice(loop.name());
    ASSERT_TRUE(repointed);
    EXPECT_TRUE(same(repointed->get(), second));

    // Another file put at the name: the loop's own file is no longer there.
    const QString third = fileOf(env().tempDir() + QStringLiteral("/third.img"));
    // The rename puts the third file's inode at the second path, while the loop device still has
    // the old inode open. The path it reports is unchanged, so comparing paths would miss the
    // swap.
    ASSERT_EQ(::rename(QFile::encodeName(third).constData(), QFile::encodeName(second).constData()), 0);
    // Accepts a newly opened file or none at all; what must not come back is the handle from
    // before the rename.
    EXPECT_NE(kept.forDevice(loop.name()), repointed);

    EXPECT_FALSE(kept.forDevice(QStringLiteral("sdb1"))) << "a disk has no backing file";
}
