// The daemon's operations on their own: path scope, metadata, ownership
// verdicts, the fixed plan answers, legacy removal and the aligned reader.
#include "ClientCheck.h"
#include "DeviceEligibility.h"
#include "PrivilegedHelper.h"
#include "RawDeviceReader.h"

#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::helperd;
using sorvane::test::IsolatedTest;

namespace {

std::optional<SVHelperMetadata> metadataOf(const QString& path)
{
    const HelperReplyEnvelope reply = PrivilegedHelper({}).readMetadata({path});
    if (reply.error) {
        EXPECT_EQ(reply.error->domain, QStringLiteral("SorvaneHelper"));
        EXPECT_EQ(reply.error->code, 1);
        EXPECT_EQ(reply.error->description, QStringLiteral("Path is outside helper read scope."));
        return std::nullopt;
    }
    return SVHelperMetadata::decode(*reply.result);
}

} // namespace

TEST(HelperSafety, ScopeAfterStandardising)
{
    struct Row {
        const char* path;
        bool inside;
    };
    for (const Row& row : std::initializer_list<Row> {
             {"/Library/PrivilegedHelperTools", true},
             {"/Library/LaunchAgents/", true},
             {"/Library/LaunchDaemons/x.plist", true},
             {"/Library/LaunchDaemons/../Keychains/x", false},
             {"/Library/LaunchDaemonsX", false},
             {"/etc/passwd", false},
             {"/System", false},
             {"/", false},
             {"Library/LaunchDaemons", false},
         }) {
        const QString standardized = HelperSafety::standardized(QLatin1String(row.path));
        EXPECT_EQ(!standardized.isEmpty() && HelperSafety::isAllowedReadPath(standardized), row.inside) << row.path;
    }
}

class DaemonOperations : public IsolatedTest {};

TEST_F(DaemonOperations, MetadataDescribesItemsInScopeAndRefusesTheRest)
{
    const QString root = env().systemRoot();
    QDir().mkpath(root + QStringLiteral("/Library/PrivilegedHelperTools"));
    env().writeFile(root + QStringLiteral("/Library/LaunchAgents/a.plist"), "12345");
    QFile::link(root + QStringLiteral("/Library/LaunchAgents/missing"), root + QStringLiteral("/Library/LaunchAgents/dangling"));

    const auto folder = metadataOf(QStringLiteral("/Library/PrivilegedHelperTools"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->exists);
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_FALSE(folder->isSymbolicLink);
    EXPECT_EQ(folder->ownerUID, ::geteuid());

    const auto file = metadataOf(QStringLiteral("/Library/LaunchAgents/./a.plist"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, QStringLiteral("/Library/LaunchAgents/a.plist"));
    EXPECT_EQ(file->sizeBytes, 5);

    const auto dangling = metadataOf(QStringLiteral("/Library/LaunchAgents/dangling"));
    ASSERT_TRUE(dangling);
    EXPECT_FALSE(dangling->exists);
    EXPECT_TRUE(dangling->isSymbolicLink);

    EXPECT_EQ(metadataOf(QStringLiteral("/Library/LaunchDaemons/none")),
              (SVHelperMetadata {QStringLiteral("/Library/LaunchDaemons/none"), false, false, 0, 0, false}));
    EXPECT_FALSE(metadataOf(QStringLiteral("/Library/LaunchDaemons/../Keychains/x")));
    EXPECT_FALSE(metadataOf(QStringLiteral("/etc")));
}

TEST_F(DaemonOperations, OwnershipNeedsAWholeComponentOrTheBundleFolder)
{
    const PrivilegedHelper helper({});
    struct Row {
        const char* candidate;
        const char* bundle;
        const char* identifier;
        bool allowed;
        const char* reason;
    };
    for (const Row& row : std::initializer_list<Row> {
             {"/Library/LaunchAgents/com.acme.app.plist", "/Applications/Acme.app", "com.acme.app", true, "Candidate path contains target Bundle ID."},
             {"/Library/PrivilegedHelperTools/com.acme.app", "/Applications/Acme.app", "com.acme.app", true, "Candidate path contains target Bundle ID."},
             {"/Library/LaunchAgents/com.acme.apple.plist", "/Applications/Acme.app", "com.acme.app", false, "Ownership evidence is insufficient."},
             {"/Library/LaunchAgents/x.plist", "/Applications/Acme.app", "", false, "Ownership evidence is insufficient."},
             {"/Library/LaunchAgents/x.plist", "/Library/LaunchAgents/x", "com.acme.app", false, "Ownership evidence is insufficient."},
             {"/Library/LaunchAgents/Helper.app/x", "/Library/LaunchAgents/Helper.app", "", true, "Candidate is inside target app bundle."},
             {"/Applications/Acme.app", "/Applications/Acme.app", "com.acme.app", false, "Candidate is outside admin cleanup scope."},
         }) {
        const SVHelperVerification verdict = helper.verifyOwnership(
            {QLatin1String(row.candidate), QLatin1String(row.bundle), QLatin1String(row.identifier)});
        EXPECT_EQ(verdict.allowed, row.allowed) << row.candidate << " / " << row.identifier;
        EXPECT_EQ(verdict.reason, QLatin1String(row.reason)) << row.candidate;
    }
    EXPECT_EQ(helper.planOperation(), (SVHelperOperationResult {false, QStringLiteral("Not enabled yet. Helper skeleton is verification-only.")}));
}

TEST_F(DaemonOperations, LegacyRemovalReportsALabelWhoseDefinitionCannotBeRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "removal runs as root";
    const QString root = env().systemRoot();
    EXPECT_EQ(PrivilegedHelper({}).removeRecoveryHelpers(false),
              (SVHelperOperationResult {true, QStringLiteral("Removed older recovery helper versions.")}));
    env().writeFile(root + QStringLiteral("/Library/LaunchDaemons/app.sorvane.KeldrithV3.plist/inner"), "x");
    env().writeFile(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.KeldrithV3"), "x");
    env().writeFile(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.Keldrith"), "x");
    // Root ignores permissions, so an immutable file makes the removal fail.
    const QString locked = root + QStringLiteral("/Library/LaunchDaemons/app.sorvane.KeldrithV3.plist");
    if (::system(QStringLiteral("chattr +i '%1/inner' 2>/dev/null").arg(locked).toLocal8Bit().constData()) != 0)
        GTEST_SKIP() << "chattr is not available on this file system";
    const SVHelperOperationResult result = PrivilegedHelper({}).removeRecoveryHelpers(true);
    ::system(QStringLiteral("chattr -i '%1/inner'").arg(locked).toLocal8Bit().constData());
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.startsWith(QLatin1String("Could not remove every older recovery helper: app.sorvane.KeldrithV3: ")))
        << result.message.toStdString();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.KeldrithV3")))
        << "the executable of a label whose definition failed is not tried";
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.Keldrith")))
        << "the other labels are still processed";
}

TEST_F(DaemonOperations, ReaderAlignsToSectorsAndReportsFailuresWithTheirCodes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the reader refuses to run without root";
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QString path = env().writeFile(env().tempDir() + QStringLiteral("/device"), bytes);
    EXPECT_EQ(RawDeviceReader::read(path, 1000, 100), bytes.mid(1000, 100));
    EXPECT_EQ(RawDeviceReader::read(path, 0, 512), bytes.left(512));
    EXPECT_THROW(RawDeviceReader::read(path, 4000, 200), HelperError) << "short read";
    EXPECT_THROW(RawDeviceReader::read(path, 0, 512, 511), HelperError) << "past the known size";
    try {
        RawDeviceReader::read(env().tempDir() + QStringLiteral("/gone"), 0, 1);
        ADD_FAILURE();
    } catch (const RawDeviceError& error) {
        EXPECT_EQ(error.wire().domain, QStringLiteral("app.sorvane.Keldrith"));
        EXPECT_EQ(error.wire().code, 2);
        EXPECT_EQ(error.wire().userInfo.value(QStringLiteral("SorvaneOperation")).toString(), QStringLiteral("open"));
        EXPECT_EQ(error.wire().description,
                  QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan."));
    }
    EXPECT_EQ(rawDeviceError(QStringLiteral("open"), QStringLiteral("/dev/sdb"), EBUSY).description,
              QStringLiteral("Sorvane could not read the selected drive (Device or resource busy). Reconnect it and try again."));
}

TEST_F(DaemonOperations, RequestsTheDaemonCannotDecodeEndTheConnection)
{
    const PrivilegedHelper helper({});
    EXPECT_THROW(helper.handle({SVPrivilegedHelperMethod::readRawBytes, QCborMap {{QStringLiteral("$class"), QStringLiteral("SVHelperRawReadRequest")}}}),
                 UndecodableRequest);
    EXPECT_THROW(helper.handle({SVPrivilegedHelperMethod::removeRecoveryHelpers, QCborMap {{QStringLiteral("includeCurrent"), 1}}}),
                 UndecodableRequest);
    const HelperReplyEnvelope identifier = helper.handle({SVPrivilegedHelperMethod::readRawBytes, SVHelperRawReadRequest {QStringLiteral("/dev/sda"), 0, 1}.encode()});
    ASSERT_TRUE(identifier.error);
    EXPECT_EQ(identifier.error->description, QStringLiteral("Sorvane refused an unexpected device identifier."));
    for (auto [offset, length] : {std::pair<qint64, qint64> {-1, 1}, {0, 0}, {0, 67108865}}) {
        const HelperReplyEnvelope range = helper.handle({SVPrivilegedHelperMethod::readRawBytes, SVHelperRawReadRequest {QStringLiteral("sdb"), offset, length}.encode()});
        ASSERT_TRUE(range.error);
        EXPECT_EQ(range.error->description, QStringLiteral("Sorvane refused an unsafe raw read range.")) << offset << " " << length;
    }
}

TEST_F(DaemonOperations, AllowedClientListMustBeRootControlledAndLoopImagesNeedReadableFiles)
{
    const QString list = env().writeFile(env().systemRoot() + QStringLiteral("/etc/sorvane/allowed-clients"), "/opt/a\nrelative\n\n/opt/b\n");
    ::chmod(QFile::encodeName(list).constData(), 0644);
    if (::geteuid() == 0)
        EXPECT_EQ(ClientCheck::allowedClients(list), (QStringList {QStringLiteral("/opt/a"), QStringLiteral("/opt/b")}));
    ::chmod(QFile::encodeName(list).constData(), 0666);
    EXPECT_TRUE(ClientCheck::allowedClients(list).isEmpty()) << "a list anyone can change is ignored";

    // Directly under the shared temporary folder, so only the test's own
    // folders decide whether another user can reach the image.
    QTemporaryDir shared(QStringLiteral("/tmp/sorvane-shared-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    const QString image = env().writeFile(shared.path() + QStringLiteral("/private/disk.img"), "x");
    ::chmod(QFile::encodeName(shared.path() + QStringLiteral("/private")).constData(), 0755);
    ::chmod(QFile::encodeName(image).constData(), 0600);
    const uid_t owner = ::geteuid();
    EXPECT_TRUE(DeviceEligibility::userCanRead(image, owner, ::getegid()));
    EXPECT_FALSE(DeviceEligibility::userCanRead(image, 65534, 65534)) << "another user cannot read a 0600 file";
    ::chmod(QFile::encodeName(image).constData(), 0644);
    EXPECT_TRUE(DeviceEligibility::userCanRead(image, 65534, 65534)) << "a file anyone may read";
    ::chmod(QFile::encodeName(shared.path() + QStringLiteral("/private")).constData(), 0700);
    EXPECT_FALSE(DeviceEligibility::userCanRead(image, 65534, 65534)) << "nor one in a folder they cannot enter";
}
