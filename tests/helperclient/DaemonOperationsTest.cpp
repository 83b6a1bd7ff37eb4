// The daemon's operations on their own: path scope, metadata, ownership
// verdicts, the fixed plan answers, legacy removal and the aligned reader.
#include "ClientCheck.h"
#include "DeviceEligibility.h"
#include "FuseConnections.h"
#include "HelperDaemon.h"
#include "NamedDescriptor.h"
#include "Peer.h"
#include "PeerDescriptors.h"
#include "PrivilegedHelper.h"
#include "RawDeviceReader.h"
#include "helperprotocol/HelperTransport.h"

#include "HelperTestSupport.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/FATImageTools.h"
#include "platform/MountTable.h"
#include "support/LingeringSockets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::helperd;
using sorvane::test::IsolatedTest;

namespace {

// Turns a refusal into an empty optional and anything else into the decoded item. A refusal has to
// be the one scope error, checked by domain, code and text, so a caller that only tests for an
// empty result also knows the reason was scope and not some other failure.
std::optional<SVHelperMetadata> metadataOf(const QString& path)
{
    const HelperReplyEnvelope reply = PrivilegedHelper({}).readMetadata({path});
    if (reply.error) {
        EXPECT_EQ(reply.error->domain, QStringLiteral("SorvaneHelper"));
        EXPECT_EQ(reply.error->code, 1);
        EXPECT_EQ(reply.error->description, QStringLiteral("Path is outside helper read scope."));
        return std::nullopt;
    }
    // The result is dereferenced only after the error branch has returned, so a reply without an
    // error has to carry a result.
    return SVHelperMetadata::decode(*reply.result);
}

} // namespace

// The order matters: paths are standardised before their scope is judged.
// "/Library/LaunchDaemons/../Keychains/x" starts with an allowed folder but names
// /Library/Keychains/x, and "/Library/LaunchDaemonsX" would pass a bare prefix comparison. An
// allowed folder counts as inside itself, with or without a trailing slash.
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
        // An empty standardised path counts as outside, and the scope check is then never asked
        // about it.
        EXPECT_EQ(!standardized.isEmpty() && HelperSafety::isAllowedReadPath(standardized), row.inside) << row.path;
    }
}

// Gives these tests an isolated environment, reached through env(): a system root that stands for
// "/" in the daemon's paths, and a temporary folder.
class DaemonOperations : public IsolatedTest {};

// Items are created below the environment's system root, but asked for, and named in the replies,
// by their paths without that root. The process creates them itself, so their owner is whatever
// user runs the test, root or not.
TEST_F(DaemonOperations, MetadataDescribesItemsInScopeAndRefusesTheRest)
{
    const QString root = env().systemRoot();
    QDir().mkpath(root + QStringLiteral("/Library/PrivilegedHelperTools"));
    env().writeFile(root + QStringLiteral("/Library/LaunchAgents/a.plist"), "12345");
    // The link's target never exists, so the link can be seen while following it finds nothing.
    QFile::link(root + QStringLiteral("/Library/LaunchAgents/missing"), root + QStringLiteral("/Library/LaunchAgents/dangling"));

    const auto folder = metadataOf(QStringLiteral("/Library/PrivilegedHelperTools"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->exists);
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_FALSE(folder->isSymbolicLink);
    EXPECT_EQ(folder->ownerUID, ::geteuid());

    // The "/./" in the request has to be gone from the path in the reply.
    const auto file = metadataOf(QStringLiteral("/Library/LaunchAgents/./a.plist"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, QStringLiteral("/Library/LaunchAgents/a.plist"));
    EXPECT_EQ(file->sizeBytes, 5);

    const auto dangling = metadataOf(QStringLiteral("/Library/LaunchAgents/dangling"));
    ASSERT_TRUE(dangling);
    // The two answers speak of different things: exists is about what the link leads to,
    // isSymbolicLink about the item itself.
    EXPECT_FALSE(dangling->exists);
    EXPECT_TRUE(dangling->isSymbolicLink);

    // Nothing at a path in scope is an ordinary answer with false and zero fields, not an error.
    // Only a path out of scope gives the error that metadataOf() turns into an empty optional.
    EXPECT_EQ(metadataOf(QStringLiteral("/Library/LaunchDaemons/none")),
              (SVHelperMetadata {QStringLiteral("/Library/LaunchDaemons/none"), false, false, 0, 0, false}));
    EXPECT_FALSE(metadataOf(QStringLiteral("/Library/LaunchDaemons/../Keychains/x")));
    EXPECT_FALSE(metadataOf(QStringLiteral("/etc")));
}

// Each row isolates one way the evidence could be read too widely. "com.acme.app" is a whole
// component of "com.acme.app.plist" but only the start of "com.acme.apple.plist". An empty
// identifier must not match every path. The bundle path "/Library/LaunchAgents/x" is a string
// prefix of "x.plist" without being its folder. The last row shows that a candidate outside the
// cleanup folders is refused for that reason, whatever ties it to the bundle.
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

// Removal goes label by label, definition first and executable after it. One label is given a
// definition that cannot be deleted while another has only an executable, which shows both that a
// label stops at its first failure and that the run goes on to the next label.
TEST_F(DaemonOperations, LegacyRemovalReportsALabelWhoseDefinitionCannotBeRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "removal runs as root";
    const QString root = env().systemRoot();
    // An empty system root holds nothing to remove, and that counts as success.
    EXPECT_EQ(PrivilegedHelper({}).removeRecoveryHelpers(false),
              (SVHelperOperationResult {true, QStringLiteral("Removed older recovery helper versions.")}));
    // The definition is made a folder with a file in it, because the folder cannot be deleted as
    // long as the file inside it stays.
    env().writeFile(root + QStringLiteral("/Library/LaunchDaemons/app.sorvane.KeldrithV3.plist/inner"), "x");
    env().writeFile(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.KeldrithV3"), "x");
    env().writeFile(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.Keldrith"), "x");
    // Root ignores permissions, so an immutable file makes the removal fail.
    const QString locked = root + QStringLiteral("/Library/LaunchDaemons/app.sorvane.KeldrithV3.plist");
    if (::system(QStringLiteral("chattr +i '%1/inner' 2>/dev/null").arg(locked).toLocal8Bit().constData()) != 0)
        GTEST_SKIP() << "chattr is not available on this file system";
    // The result is stored and the immutable flag taken off again before anything is checked,
    // since the environment's folder could not be deleted while the flag is set.
    const SVHelperOperationResult result = PrivilegedHelper({}).removeRecoveryHelpers(true);
    ::system(QStringLiteral("chattr -i '%1/inner'").arg(locked).toLocal8Bit().constData());
    EXPECT_FALSE(result.success);
    // Only the start of the message is compared: the label and the colon are fixed, the reason
    // after them is left open.
    EXPECT_TRUE(result.message.startsWith(QLatin1String("Could not remove every older recovery helper: app.sorvane.KeldrithV3: ")))
        << result.message.toStdString();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.KeldrithV3")))
        << "the executable of a label whose definition failed is not tried";
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Library/PrivilegedHelperTools/app.sorvane.Keldrith")))
        << "the other labels are still processed";
}

// Reads at offsets and lengths that are not whole sectors must return exactly the bytes asked for,
// with sectors of 512 and of 4096 bytes. After that come the failures: what the reader throws for
// a range it cannot fill and for a path that is no drive.
TEST_F(DaemonOperations, ReaderAlignsToTheLogicalSectorSizeAndReportsFailuresWithTheirCodes)
{
    // 16384 is a multiple of both sector sizes, so the end of the file is also the end of a
    // sector.
    QByteArray bytes(16384, '\0');
    // Cut to one byte, i * 7 repeats only after 256 positions, because 7 and 256 share no factor.
    // Data shifted by fewer bytes than that therefore differs from what is expected.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QString path = env().writeFile(env().tempDir() + QStringLiteral("/device"), bytes);
    // A regular file stands in for the device: the alignment is the reader's own.
    const auto device = [&](qint64 size, qint64 sector) {
        // Size and sector are handed in and not measured, so a case can claim a size other than
        // the file's real one.
        return std::make_unique<RawDeviceReader::Device>(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC),
                                                         path, size, sector);
    };
    for (const qint64 sector : {512, 4096}) {
        const auto file = device(bytes.size(), sector);
        // Bytes 1000 to 1099 lie inside the aligned range 512 to 1536 with sectors of 512, and
        // inside 0 to 4096 with sectors of 4096. The surplus on both sides must not reach the
        // caller.
        EXPECT_EQ(RawDeviceReader::read(*file, 1000, 100), bytes.mid(1000, 100)) << sector;
        EXPECT_EQ(RawDeviceReader::read(*file, 0, 512), bytes.left(512)) << sector;
        // The range 4095 to 8193 sticks out of a 4096-byte sector by one byte at each end, so it
        // touches three sectors, 0 to 12288, for 4098 bytes.
        EXPECT_EQ(RawDeviceReader::read(*file, 4095, 4098), bytes.mid(4095, 4098)) << sector;
        // The last byte is the boundary case: rounding its end up gives 16384, exactly the end of
        // the file and not past it.
        EXPECT_EQ(RawDeviceReader::read(*file, bytes.size() - 1, 1), bytes.right(1)) << sector;
        // 16284 + 200 is 16484, a hundred bytes beyond the end. The reader throws and does not
        // hand back the hundred bytes it could have had.
        EXPECT_THROW(RawDeviceReader::read(*file, bytes.size() - 100, 200), HelperError) << "short read";
    }
    // The file itself has far more than 512 bytes, so the refusal can only come from the claimed
    // size of 511.
    EXPECT_THROW(RawDeviceReader::read(*device(511, 512), 0, 512), HelperError) << "past the known size";

    // What open() answers depends on the user. Root gets far enough to be told about the device;
    // anyone else gets an error even for a file they can read.
    if (::geteuid() == 0) {
        try {
            RawDeviceReader::open(env().tempDir() + QStringLiteral("/gone"));
            ADD_FAILURE();
        } catch (const RawDeviceError& error) {
            EXPECT_EQ(error.wire().domain, QStringLiteral("app.sorvane.Keldrith"));
            // 2 is ENOENT: the system's own error code travels in the reply, beside the operation
            // that failed and a sentence meant for the person.
            EXPECT_EQ(error.wire().code, 2);
            EXPECT_EQ(error.wire().userInfo.value(QStringLiteral("SorvaneOperation")).toString(), QStringLiteral("open"));
            EXPECT_EQ(error.wire().description,
                      QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan."));
        }
        // Not a block device, or a link to one: the same "changed or disconnected" answer.
        QFile::link(QStringLiteral("/dev/null"), env().tempDir() + QStringLiteral("/link"));
        // One is a regular file and the other a link to a character device. Neither is a block
        // device, and both have to give the same code.
        for (const QString& notDevice : {path, env().tempDir() + QStringLiteral("/link")}) {
            try {
                RawDeviceReader::open(notDevice);
                ADD_FAILURE() << notDevice.toStdString();
            } catch (const RawDeviceError& error) {
                EXPECT_EQ(error.wire().code, ENODEV) << notDevice.toStdString();
            }
        }
    } else {
        EXPECT_THROW(RawDeviceReader::open(path), HelperError) << "the reader refuses to run without root";
    }
    // EBUSY does not mean that the drive has gone, so the sentence differs from the one for a
    // missing path and carries the system's text for the code in brackets.
    EXPECT_EQ(rawDeviceError(QStringLiteral("open"), QStringLiteral("/dev/sdb"), EBUSY).description,
              QStringLiteral("Sorvane could not read the selected drive (Device or resource busy). Reconnect it and try again."));
}

// The two numbers are the whole memory and one user's share, equal here so that only the whole can
// run out. reserve() counts the bytes and waits up to its limit for room; a ReplyReservation gives
// counted bytes back when it is replaced or destroyed.
TEST(ReplyMemory, AReadWaitsForRoomAndIsRefusedWhenNoneComes)
{
    ReplyMemory memory(100, 100);
    {
        ReplyReservation first(&memory, 7, 0);
        ASSERT_TRUE(memory.reserve(7, 60, std::chrono::milliseconds(0)));
        // The 60 bytes were counted by the reserve() call above. Wrapping them only hands over the
        // duty to give them back, and does not count them again.
        first = ReplyReservation(&memory, 7, 60);
        // 60 + 50 is 110, over the whole of 100, and nobody gives anything back within the 20
        // milliseconds.
        EXPECT_FALSE(memory.reserve(8, 50, std::chrono::milliseconds(20))) << "no room, none freed";
        // 101 is more than the whole, so no release could ever make room and waiting out the
        // minute would be pointless.
        EXPECT_FALSE(memory.reserve(8, 101, std::chrono::seconds(60))) << "never fits: refused at once";
        // Assigning an empty reservation gives the 60 bytes back. It happens on another thread
        // because this one may be blocked in reserve(); whichever of the two comes first, the
        // reservation below succeeds.
        std::thread freeing([&] { first = ReplyReservation(); });
        EXPECT_TRUE(memory.reserve(8, 50, std::chrono::seconds(60))) << "room made while waiting";
        freeing.join();
        // These 50 bytes were never wrapped in a reservation, so they have to be given back by
        // hand.
        memory.release(8, 50);
    }
    // Zero also shows that the emptied reservation gave nothing back a second time when it went
    // out of scope.
    EXPECT_EQ(memory.inUse(), 0);
}

// Here the share of 40 is the limit that bites, while the whole of 100 still has room. Two users
// can hold 40 each at once, 80 together.
TEST(ReplyMemory, OneUserHoldsNoMoreThanItsShare)
{
    ReplyMemory memory(100, 40);
    // Made before the bytes are counted: the object itself counts nothing, which is why the
    // reserve() below still finds the full share of 40 free and inUse(7) is 40 later, not 80.
    ReplyReservation held(&memory, 7, 40);
    ASSERT_TRUE(memory.reserve(7, 40, std::chrono::milliseconds(0)));
    // User 7 already holds 40 of 40, so even one byte is too much although 60 of the 100 are free.
    EXPECT_FALSE(memory.reserve(7, 1, std::chrono::milliseconds(20))) << "beyond its share, while the whole has room";
    EXPECT_FALSE(memory.reserve(8, 41, std::chrono::seconds(60))) << "more than a share never fits: refused at once";
    EXPECT_TRUE(memory.reserve(8, 40, std::chrono::milliseconds(0))) << "another user's share is free at once";
    EXPECT_EQ(memory.inUse(7), 40);
    EXPECT_EQ(memory.inUse(8), 40);
    memory.release(8, 40);
    std::thread freeing([&] { held = ReplyReservation(); });
    // Needs the other thread: user 7 is at its limit until the held 40 bytes are given back, after
    // which 30 fit again.
    EXPECT_TRUE(memory.reserve(7, 30, std::chrono::seconds(60))) << "its own reply sent, the user may read again";
    freeing.join();
    memory.release(7, 30);
    EXPECT_EQ(memory.inUse(), 0);
    EXPECT_EQ(memory.inUse(7), 0);
}

// ask() runs the given check only when it has no remembered verdict for the user and nobody is
// already asking for that user. The checks here count how often they are run, so the totals tell a
// remembered answer from a fresh one even where both would be the same verdict.
TEST(ClientCheck, APolkitRefusalIsRememberedForAFewSecondsAndSharedByWaitingConnections)
{
    using Clock = ClientCheck::RecentRefusals::Clock;
    using ClientCheck::Verdict;
    // Time moves only when advance() is called, so the five seconds pass without sleeping. The
    // mutex is there because ask() reads this clock from several threads further down.
    Clock::time_point now {};
    std::mutex clockMutex;
    ClientCheck::RecentRefusals refusals(std::chrono::seconds(5), [&] {
        std::lock_guard lock(clockMutex);
        return now;
    });
    const auto advance = [&](Clock::duration by) {
        std::lock_guard lock(clockMutex);
        now += by;
    };
    std::atomic<int> asked {0};
    // Makes a check that counts its own run and then returns the given verdict.
    const auto answer = [&](Verdict verdict) {
        return [&asked, verdict] {
            ++asked;
            return verdict;
        };
    };
    EXPECT_EQ(refusals.ask(1001, answer(Verdict::refused)), Verdict::refused);
    // The check passed in would grant. Getting a refusal proves that it was not run.
    EXPECT_EQ(refusals.ask(1001, answer(Verdict::granted)), Verdict::refused) << "refused again without asking";
    EXPECT_EQ(refusals.ask(1002, answer(Verdict::granted)), Verdict::granted) << "another user is asked";
    EXPECT_EQ(asked, 2);
    // Exactly five seconds, not a little more: the refusal is already forgotten at the boundary.
    advance(std::chrono::seconds(5));
    EXPECT_EQ(refusals.ask(1001, answer(Verdict::granted)), Verdict::granted) << "asked again after five seconds";
    EXPECT_EQ(refusals.ask(1001, answer(Verdict::granted)), Verdict::granted) << "a grant is not remembered";
    EXPECT_EQ(asked, 4);
    // A check that did not finish, or a pkcheck that could not reach polkit,
    // says nothing about the user.
    for (const Verdict noVerdict : {Verdict::unchecked, Verdict::polkitUnavailable}) {
        // Compared with the count before, because each round must run two checks: the one without
        // a verdict, and the one after it that a remembered answer would have suppressed.
        const int before = asked;
        EXPECT_EQ(refusals.ask(1004, answer(noVerdict)), noVerdict);
        EXPECT_EQ(refusals.ask(1004, answer(Verdict::granted)), Verdict::granted) << "not remembered";
        EXPECT_EQ(asked, before + 2);
    }

    // While one connection of a user waits for polkit, the next waits for the
    // same answer instead of asking too.
    std::promise<void> asking;
    // The two promises fix the order: asking tells this thread that the first check is running,
    // release lets that check finish. The second thread is started only in between.
    std::promise<void> release;
    std::thread first([&] {
        refusals.ask(1003, [&] {
            ++asked;
            asking.set_value();
            release.get_future().wait();
            return Verdict::refused;
        });
    });
    asking.get_future().wait();
    std::atomic<bool> secondDone {false};
    // Starts as granted so that the refusal checked below can only have come from ask(). It is an
    // ordinary variable and is read only after the thread has been joined.
    Verdict secondAnswer = Verdict::granted;
    std::thread second([&] {
        secondAnswer = refusals.ask(1003, answer(Verdict::granted));
        secondDone = true;
    });
    // The second thread may already be waiting, or may reach ask() only after the first is done.
    // Both ways give it the refusal without a check, since the clock stands still and the refusal
    // is still remembered.
    release.set_value();
    first.join();
    second.join();
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(secondAnswer, Verdict::refused);
    // Four before the loop, two for each of its two verdicts and one for the first thread make
    // nine. A check run by the second thread would have made it ten.
    EXPECT_EQ(asked, 9);

    // A demand for a password comes from polkit's rules: remembered as it was
    // said, so the next connections are told the same without a check.
    EXPECT_EQ(refusals.ask(1005, answer(Verdict::needsInteraction)), Verdict::needsInteraction);
    EXPECT_EQ(refusals.ask(1005, answer(Verdict::granted)), Verdict::needsInteraction) << "told again without asking";
    EXPECT_EQ(asked, 10);
    advance(std::chrono::seconds(5));
    // A demand for a password runs out after the same five seconds as a refusal.
    EXPECT_EQ(refusals.ask(1005, answer(Verdict::granted)), Verdict::granted) << "asked again after five seconds";
    EXPECT_EQ(asked, 11);
}

namespace {

// Puts a descriptor into the queue of the socket at the other end. The kernel keeps its own
// reference while the message is queued, so the caller can close its copy straight away and the
// file stays open. One byte of data goes along because a stream socket needs some to carry the
// descriptor, and MSG_NOSIGNAL turns a closed peer into a false result instead of a signal.
bool sendDescriptor(int socket, int fd)
{
    char byte = 'x';
    iovec part {&byte, 1};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    HelperTransport::PassedDescriptor control;
    control.attachTo(message, fd);
    return ::sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

// A Unix socket whose last close would wait an hour: in its queue, a Unix
// socket holding lingering connections, and a listening Unix socket whose
// waiting connection holds one more. The caller holds only the returned
// descriptor; `held` counts every descriptor inside it, itself included.
int nestOfLingeringSockets(int port, const QString& folder, int* held)
{
    // What is sent on index 1 of a pair waits in the queue of index 0. outer[0] becomes the handle
    // that is returned, and inner[0] is itself sent into it, so closing the outer socket also
    // drops the inner one and what that holds.
    int outer[2], inner[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, outer) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inner) != 0)
        return -1;
    *held = 1;
    for (int i = 0; i < 4; ++i) {
        // Once the local copy is closed, the queued reference is the last one, so the hour of
        // lingering falls on whoever drops the queue.
        const int lingering = test::LingeringSockets::connection(port, 3600);
        *held += lingering >= 0 && sendDescriptor(inner[1], lingering) ? 1 : 0;
        ::close(lingering);
    }
    *held += sendDescriptor(outer[1], inner[0]) ? 1 : 0;
    ::close(inner[0]);
    ::close(inner[1]);

    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/listening.sock"));
    // bind() fails on a path that already exists, so a socket file left there has to go first.
    QFile::remove(QString::fromLocal8Bit(path));
    // Zeroed first, so that the path copied in below is followed by a terminator.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // connect() on a Unix stream socket succeeds as soon as the connection is in the listener's
    // backlog. Nobody accepts it, so it stays there, with its own queue, for as long as the
    // listener lives.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(listener, 4) == 0 &&
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        // Sent before any accept, this one ends in the queue of the waiting connection, one level
        // deeper than the other lingering sockets.
        const int lingering = test::LingeringSockets::connection(port, 3600);
        // The waiting connection, and the lingering socket in its queue.
        *held += sendDescriptor(client, lingering) ? 2 : 0;
        ::close(lingering);
        *held += sendDescriptor(outer[1], listener) ? 1 : 0;
    }
    ::close(client);
    ::close(listener);
    ::close(outer[1]);
    // All the other ends are closed by now, so this process reaches the whole nest through this
    // descriptor alone.
    return outer[0];
}

} // namespace

// retire() hands a descriptor to a separate holder process, so that a last close that blocks does
// not block the thread that wanted rid of it. The test checks both halves: the retiring thread
// returns promptly, and the descriptors are still let go in the end.
TEST_F(DaemonOperations, RetiredDescriptorsAreReleasedByTheHolderNeverOnTheRetiringThread)
{
    int port = 0;
    // The listener at the other end of the lingering connections stays open for the whole test.
    const HelperTransport::Descriptor sink(test::LingeringSockets::sink(&port));
    ASSERT_GE(sink.get(), 0) << "no loopback listener";
    int held = 0;
    const int nest = nestOfLingeringSockets(port, env().tempDir(), &held);
    ASSERT_GE(nest, 0);
    // The nest itself, four lingering sockets, the inner socket that holds them, the waiting
    // connection with its one lingering socket, and the listener: 1 + 4 + 1 + 2 + 1.
    EXPECT_EQ(held, 9);
    // A pipe's reader sees its end once the last writer is gone.
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);

    std::promise<void> retired;
    auto done = retired.get_future();
    // Detached, because a thread stuck in retire() could not be joined and the test would hang
    // with it. The promise reports the end instead. Both descriptors are copied into the thread
    // and belong to the holder from then on.
    std::thread([&retired, nest, writer = pipe[1]] {
        PeerDescriptors::retire(nest);
        PeerDescriptors::retire(writer);
        retired.set_value();
    }).detach();
    // Half a minute is generous for handing over two descriptors and far below the hour a close of
    // the nest could take.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "retiring waited on a lingering socket";
    // A process ID, taken now to be compared with the later one and probed with kill().
    const int holder = PeerDescriptors::detail::holder();
    EXPECT_GT(holder, 0);

    // The holder keeps them a moment, then is replaced and its exit lets them go.
    pollfd reader {pipe[0], POLLIN, 0};
    char byte;
    // poll() also returns when the last writer goes, although no data ever arrives, so the limit
    // of 30 seconds covers a writer that is never released.
    EXPECT_EQ(::poll(&reader, 1, 30'000), 1);
    // Zero bytes means end of file. It comes only when each copy of the writing end is closed, the
    // holder's included.
    EXPECT_EQ(::read(pipe[0], &byte, 1), 0) << "the pipe's writer was never released";
    ::close(pipe[0]);
    EXPECT_NE(PeerDescriptors::detail::holder(), holder);
    // Signal 0 sends nothing and only asks whether the process is there, so a failing call means
    // it is gone.
    EXPECT_TRUE(test::waitUntil([holder] { return ::kill(holder, 0) != 0; }, 30'000)) << "the old holder lives on";
}

// A media folder counts by itself and with anything below it, but only as whole components from
// the root: "/mediaX" shares the letters only, "/srv/mnt" has the name in the wrong place, and
// "/run" is the parent of a media folder without being one.
TEST(DeviceEligibility, OnlyTheRemovableMediaFoldersCountAsRemovableMounts)
{
    for (const char* inside : {"/media", "/media/ada/CARD", "/run/media/ada/CARD", "/mnt", "/mnt/usb"})
        EXPECT_TRUE(DeviceEligibility::isRemovableMediaMountPoint(QLatin1String(inside))) << inside;
    for (const char* outside : {"/", "/efi", "/boot/firmware", "/home", "/mediaX", "/run", "/srv/mnt", "/var/media"})
        EXPECT_FALSE(DeviceEligibility::isRemovableMediaMountPoint(QLatin1String(outside))) << outside;
}

// A card's loop device against mount tables that name it by its numbers or as
// a FUSE file system's source, inside and outside the removable-media folders,
// amid thousands of mounts of other devices: only the lines that are the
// card's decide, exactly as when every mounted device was looked up by name.
TEST_F(DaemonOperations, OnlyTheCardsOwnMountsOutsideTheRemovableMediaFoldersRefuseIt)
{
    if (const QString reason = test::rootUnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    if (!test::FATImageTools::available())
        GTEST_SKIP() << "needs mkfs.fat and mtools";
    const QString image = env().tempDir() + QStringLiteral("/card.img");
    // create() answers with an error text, so an empty string means the image was made.
    ASSERT_EQ(test::FATImageTools::create(image, 40000), QString());
    test::LoopDevice loop(image);
    ASSERT_FALSE(loop.name().isEmpty());
    struct stat node {};
    ASSERT_EQ(::stat(QFile::encodeName(QStringLiteral("/dev/") + loop.name()).constData(), &node), 0);
    // A mount table names a device by major and minor number, so the lines below need the numbers
    // of the loop device that was actually set up.
    const QString numbers = QStringLiteral("%1:%2").arg(major(node.st_rdev)).arg(minor(node.st_rdev));
    const int backing = ::open(QFile::encodeName(image).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(backing, 0);

    QByteArray others;
    // Even rows get block device numbers with major 8, odd ones major 0; the first line reads "100
    // 1 8:1000 / /srv/other100 rw - ext4 /dev/vdz rw". They are all mounted outside the
    // removable-media folders, so mistaking even one for the card would refuse it.
    for (int i = 0; i < 5000; ++i)
        others += QStringLiteral("%1 1 %2:%3 / /srv/other%1 rw - ext4 /dev/vdz rw\n").arg(100 + i).arg(i % 2 ? 0 : 8).arg(1000 + i).toUtf8();
    const QString source = QStringLiteral("/dev/") + loop.name();
    struct Row {
        const char* what;
        QString line;
        bool refused;
    };
    // The FUSE rows carry the number 0:9999, which is not the card's, so only their source ties
    // them to it. The last row adds a 9 to the card's name, which a prefix comparison would take
    // for the card itself.
    const std::vector<Row> rows {
        {"not mounted", {}, false},
        {"mounted outside", numbers + QStringLiteral(" / /srv/card rw - vfat ") + source + QStringLiteral(" rw"), true},
        {"mounted in /media", numbers + QStringLiteral(" / /media/ada/CARD rw - vfat ") + source + QStringLiteral(" rw"), false},
        {"FUSE source outside", QStringLiteral("0:9999 / /srv/fuse rw - fuse.fat ") + source + QStringLiteral(" rw"), true},
        {"FUSE source in /mnt", QStringLiteral("0:9999 / /mnt/card rw - fuse.fat ") + source + QStringLiteral(" rw"), false},
        {"another device's source", QStringLiteral("0:9999 / /srv/fuse rw - fuse.fat /dev/") + loop.name() + QStringLiteral("9 rw"), false},
    };
    for (const Row& row : rows) {
        // A row's line leaves out the mount ID and parent ID, which are put in front here. 99999
        // lies beyond the IDs 100 to 5099 of the other mounts.
        const QByteArray table = others + (row.line.isEmpty() ? QByteArray() : "99999 1 " + row.line.toUtf8() + '\n');
        // Replaces the mount table for the whole process, so both open() and the eligibility check
        // see it. The bytes are copied into the function and do not depend on the loop's variable.
        platform::MountTable::setMountInfoForTesting([table] { return table; });
        QString refusal;
        try {
            const auto device = RawDeviceReader::open(source);
            DeviceEligibility::check(*device, loop.name(), backing);
        } catch (const DeviceRefusal& refused) {
            // Only a refusal is caught. An empty text afterwards means that the drive was
            // accepted.
            refusal = refused.text();
        }
        // Put back before the result is checked, so that no later code reads the invented table.
        platform::MountTable::setMountInfoForTesting(std::nullopt);
        if (row.refused)
            EXPECT_EQ(refusal, QStringLiteral("Sorvane does not read a drive that holds the running system.")) << row.what;
        else
            EXPECT_EQ(refusal, QString()) << row.what;
    }
    ::close(backing);
}

// Two gates in a row: first the person, by the list of served users or else by asking polkit, then
// the program they run. The peer is this test process itself, because both ends of the socket pair
// belong to it; only the user ID is changed from row to row.
TEST(ClientCheck, ThePersonMustBeAuthorisedAndRunTheApplication)
{
    EXPECT_FALSE(Peer::pin(-1)) << "no socket, no peer";
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The peer is pinned while the socket is open. Both ends are closed next, so all that follows
    // works on the pinned process and not on the connection.
    auto pinned = Peer::pin(fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(pinned);
    const auto deadline = Peer::Clock::now() + std::chrono::seconds(30);
    ASSERT_TRUE(pinned->identify(true, deadline));
    // Points into the pinned peer, which therefore has to stay alive as long as the pointer is
    // used.
    const ClientCheck::PeerIdentity* peer = &pinned->identity();
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_GT(peer->startTicks, 0u);
    const auto runsOneOf = [&](const QStringList& allowed) { return pinned->runsOneOf(allowed, deadline); };

    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Where the test program was built decides whether root controls its path, so the expected
    // verdict for it is worked out from this and not fixed.
    const bool exeIsRootControlled = ClientCheck::isRootControlled(exe);
    QList<QPair<QString, ClientCheck::PeerIdentity>> asked;
    // Stands in for polkit while it is in scope: it approves user 4242 alone and notes each
    // question, so the test can also tell when nobody was asked.
    ClientCheck::ScopedAuthority authority([&](const QString& action, const ClientCheck::PeerIdentity& who) {
        asked.append({action, who});
        return who.uid == 4242 ? ClientCheck::Verdict::granted : ClientCheck::Verdict::refused;
    });
    struct Row {
        uid_t uid;
        std::optional<QSet<uid_t>> served;
        QStringList clients;
        ClientCheck::Verdict verdict;
    };
    // Which gate refused is told: the person, or (the person served) the program.
    using ClientCheck::Verdict;
    const Verdict ownProgram = exeIsRootControlled ? Verdict::granted : Verdict::refusedProgram;
    // Keeps the real process ID and start time. The program check still looks at the pinned
    // process, whatever user ID a row puts in here.
    ClientCheck::PeerIdentity other = *peer;
    for (const Row& row : std::initializer_list<Row> {
             {4242, std::nullopt, {exe}, ownProgram},
             {4243, std::nullopt, {exe}, Verdict::refused},
             {4242, std::nullopt, {QStringLiteral("/bin/true")}, Verdict::refusedProgram},
             {4243, QSet<uid_t> {4243}, {exe}, ownProgram},
             {4242, QSet<uid_t> {4243}, {exe}, Verdict::refused},
         }) {
        other.uid = row.uid;
        EXPECT_EQ(ClientCheck::isAuthorizedPeer(other, row.served, row.clients, runsOneOf), row.verdict) << row.uid;
    }
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first().first, QStringLiteral("app.sorvane.Sorvane.read-removable-drive"));
    EXPECT_EQ(asked.first().second.startTicks, peer->startTicks);
    // The first three rows have no list and ask once each; the two rows with a list ask nobody.
    EXPECT_EQ(asked.size(), 3) << "a daemon told whom it serves never asks polkit";
}

// Draws the line between two kinds of bad request. One that cannot be decoded throws
// UndecodableRequest; one that decodes but holds unacceptable values gets an ordinary error reply.
TEST_F(DaemonOperations, RequestsTheDaemonCannotDecodeEndTheConnection)
{
    const PrivilegedHelper helper({});
    // The class name is right, but the fields of the request are not there.
    EXPECT_THROW(helper.handle({SVPrivilegedHelperMethod::readRawBytes, QCborMap {{QStringLiteral("$class"), QStringLiteral("SVHelperRawReadRequest")}}}),
                 UndecodableRequest);
    // The value is the number 1 and not a boolean, and it is not converted.
    EXPECT_THROW(helper.handle({SVPrivilegedHelperMethod::removeRecoveryHelpers, QCborMap {{QStringLiteral("includeCurrent"), 1}}}),
                 UndecodableRequest);
    // The device has to be a bare name such as "sdb"; a full path is refused, even to a device
    // node.
    const HelperReplyEnvelope identifier = helper.handle({SVPrivilegedHelperMethod::readRawBytes, SVHelperRawReadRequest {QStringLiteral("/dev/sda"), 0, 1}.encode()});
    ASSERT_TRUE(identifier.error);
    EXPECT_EQ(identifier.error->description, QStringLiteral("Sorvane refused an unexpected device identifier."));
    // A negative offset, an empty read, and 67108865 bytes, which is one more than 64 × 1024 ×
    // 1024. The range is refused the same way whether or not this machine has an sdb.
    for (auto [offset, length] : {std::pair<qint64, qint64> {-1, 1}, {0, 0}, {0, 67108865}}) {
        const HelperReplyEnvelope range = helper.handle({SVPrivilegedHelperMethod::readRawBytes, SVHelperRawReadRequest {QStringLiteral("sdb"), offset, length}.encode()});
        ASSERT_TRUE(range.error);
        EXPECT_EQ(range.error->description, QStringLiteral("Sorvane refused an unsafe raw read range.")) << offset << " " << length;
    }
}

// The list counts only if nobody but root can change it. Of its lines only absolute paths are
// taken; the relative one and the empty one are skipped without spoiling the rest.
TEST_F(DaemonOperations, AllowedClientListMustBeRootControlled)
{
    const QString list = env().writeFile(env().systemRoot() + QStringLiteral("/etc/sorvane/allowed-clients"), "/opt/a\nrelative\n\n/opt/b\n");
    ::chmod(QFile::encodeName(list).constData(), 0644);
    // A list written by an ordinary user belongs to that user, so the accepting case can only be
    // shown as root. The refusal below holds for anyone.
    if (::geteuid() == 0) {
        EXPECT_EQ(ClientCheck::allowedClients(list), (QStringList {QStringLiteral("/opt/a"), QStringLiteral("/opt/b")}));
    }
    ::chmod(QFile::encodeName(list).constData(), 0666);
    EXPECT_TRUE(ClientCheck::allowedClients(list).isEmpty()) << "a list anyone can change is ignored";
}

TEST(HelperDaemonLog, RefusalsBeyondAFewPerIntervalAreCountedNotWritten)
{
    using Log = HelperDaemon::detail::RateLimitedLog;
    // Two lines in each interval of ten seconds. Time is passed to admit() as an argument, so no
    // real time has to go by.
    Log log(2, std::chrono::seconds(10));
    const Log::Clock::time_point start {};
    QStringList written;
    // All thousand fall within 999 milliseconds, a single interval. admit() returns the lines to
    // be written now, none at all for a suppressed one, and they are appended here.
    for (int i = 0; i < 1000; ++i)
        written << log.admit(QStringLiteral("refused %1").arg(i), start + std::chrono::milliseconds(i));
    EXPECT_EQ(written, (QStringList {QStringLiteral("refused 0"), QStringLiteral("refused 1")}));
    // Eleven seconds is in a new interval. The first line admitted there brings the count of what
    // was dropped before it, 1000 - 2, and the count comes first.
    EXPECT_EQ(log.admit(QStringLiteral("later"), start + std::chrono::seconds(11)),
              (QStringList {QStringLiteral("998 more refusals were not logged."), QStringLiteral("later")}));
    // Nothing was dropped since the last line, so no count is written.
    EXPECT_EQ(log.admit(QStringLiteral("quiet"), start + std::chrono::seconds(30)), QStringList {QStringLiteral("quiet")});
}

// Each connection counts against its person until it is given back, whatever
// its peer does meanwhile; the last slots go only to people who hold none.
TEST(HelperDaemonSlots, APersonHoldsAFewAndThoseWhoHoldNoneFindRoom)
{
    // 32 slots in all, four for one person, and the last eight kept for people who hold none. That
    // leaves 24 for general use, which six people with four each fill exactly.
    HelperDaemon::detail::Slots connections(32, 4, 8);
    const auto takeAll = [&](uid_t uid, int tries) {
        int taken = 0;
        for (int i = 0; i < tries; ++i)
            taken += connections.take(uid) ? 1 : 0;
        return taken;
    };
    struct Row {
        uid_t uid;
        int tries;
        int taken;
        const char* what;
    };
    // The rows share one object and depend on their order: each starts from the slots that those
    // before it took. After the sixth person 24 are held, and the last three rows are about the
    // kept slots, bringing the total to 26.
    const std::vector<Row> rows {
        {1001, 8, 4, "a person holds four, however many they open"},
        {1002, 8, 4, "so does another"},
        {1003, 8, 4, "and a third"},
        {1004, 8, 4, "and a fourth: half of the whole, all four of them"},
        {1005, 8, 4, "a fifth"},
        {1006, 8, 4, "a sixth fills the slots that are not kept back"},
        {1007, 8, 1, "beyond them, a person who holds none gets one"},
        {1008, 1, 1, "and so does the next"},
        {1007, 1, 0, "but not a second"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(takeAll(row.uid, row.tries), row.taken) << row.what;
    EXPECT_EQ(takeAll(1009, 6), 1) << "one, however many they open";
    // 26 and the one for 1009 make 27; these five people take the rest, up to 32.
    for (uid_t uid = 1010; uid < 1015; ++uid)
        EXPECT_EQ(takeAll(uid, 1), 1) << "one for each of the next people";
    EXPECT_EQ(takeAll(1015, 1), 0) << "all 32 are held";
    connections.give(1001);
    EXPECT_EQ(takeAll(1015, 1), 1) << "one given back goes to the next person who holds none";
    // One slot is free again, but it is a kept one, and 1002 still holds three. Only somebody who
    // holds none could have it.
    connections.give(1002);
    EXPECT_EQ(takeAll(1002, 1), 0) << "a person who holds some waits while the kept slots are in use";
    EXPECT_EQ(connections.held(1002), 3);
    for (int i = 0; i < 3; ++i)
        connections.give(1002);
    EXPECT_EQ(connections.held(1002), 0);
    // One more than was taken. If it lowered the count below zero, or the total with it, more than
    // the agreed slots could be handed out later.
    connections.give(1002);
    EXPECT_EQ(connections.held(1002), 0) << "giving back more than was taken changes nothing";
    // 28 slots are still held, so only kept ones are free: the first of the four tries succeeds
    // and the others fail, because the person then holds one.
    EXPECT_EQ(takeAll(1002, 4), 1) << "holding none again, the person gets one of the kept slots";

    // A person's next connection waits for the slot of one whose peer has gone
    // while its thread is still ending; when all of theirs have live peers, it
    // is refused at once.
    using Clock = std::chrono::steady_clock;
    // Two slots, one for each person, none kept back, so that a second connection always meets the
    // person's own limit.
    HelperDaemon::detail::Slots few(2, 1, 0);
    int gone[2];
    int staying[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gone), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, staying), 0);
    // This form also takes the connection's socket, by which a peer that has gone can be told from
    // a live one, and a time until which to wait.
    ASSERT_TRUE(few.take(2001, staying[0], Clock::now()));
    ::shutdown(staying[1], SHUT_WR);
    // The peer has only stopped sending and its end is still open, so it may keep its slot for
    // long. The call has to refuse at once and not use up the minute it was given.
    EXPECT_FALSE(few.take(2001, gone[0], Clock::now() + std::chrono::seconds(60))) << "a live or half-closed peer is waited for by nobody";
    ASSERT_TRUE(few.take(2002, gone[0], Clock::now()));
    ::close(gone[1]);
    // Plays the connection's own thread, which notices the closed peer and gives the slot back a
    // little later. The 50 milliseconds let the call below start waiting first.
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        few.give(2002, gone[0]);
    });
    EXPECT_TRUE(few.take(2002, staying[1], Clock::now() + std::chrono::seconds(60))) << "the slot of the ending connection";
    ending.join();
    // The old connection's slot went back and the new one took it, so the count is one and not two
    // or zero.
    EXPECT_EQ(few.held(2002), 1);
    for (int fd : {gone[0], staying[0], staying[1]})
        ::close(fd);
}

// A mark of the connection table's head (newest first) tells, in a later
// listing, where the connections that existed when it was taken begin: past
// those mounted since, a number given again to a new mount included.
TEST(FuseConnections, AMarkTellsWhereTheConnectionsThatExistedBegin)
{
    using FuseConnections::Mark;
    // Builds a mark of the given entries, newest first. An entry is a connection number with the
    // inode number of its folder, and whole says whether these were all there were.
    const auto marked = [](std::initializer_list<Mark::Entry> newest, bool whole) {
        Mark mark;
        mark.known = true;
        mark.whole = whole;
        for (const Mark::Entry& one : newest)
            mark.newest[size_t(mark.count++)] = one;
        return mark;
    };
    struct Row {
        const char* what;
        std::vector<Mark::Entry> listing;
        Mark mark;
        // Index in the listing of the first connection that counts as having existed at the mark.
        // The listing's size means that none did.
        size_t from;
    };
    // In the first row 9 and 8 are new and 5 with inode 50 is found at index 2. A number alone is
    // not enough: 5 with inode 51 is a new mount, so the search goes on to 3 at index 1. When
    // nothing matches, a whole mark proves that all listed are new; a partial or unread one
    // cannot, so all count as old, from index 0.
    const std::vector<Row> rows {
        {"two mounted since", {{9, 90}, {8, 80}, {5, 50}, {3, 30}}, marked({{5, 50}, {3, 30}}, true), 2},
        {"the newest then is gone: the next of the mark", {{9, 90}, {3, 30}}, marked({{5, 50}, {3, 30}}, false), 1},
        {"its number given to a mount since", {{5, 51}, {3, 30}}, marked({{5, 50}, {3, 30}}, false), 1},
        {"there were none", {{5, 51}, {3, 31}}, marked({}, true), 2},
        {"all it saw are gone, and they were all", {{7, 70}}, marked({{5, 50}}, true), 1},
        {"all it saw are gone, and there were more: all of them count", {{7, 70}, {1, 10}}, marked({{5, 50}}, false), 0},
        {"the table could not be read: all of them count", {{7, 70}}, Mark {}, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FuseConnections::olderFrom(row.listing, row.mark), row.from) << row.what;
}

// mark() over a stand-in table of 14 to 22 connections whose numbers have one
// to four digits (entries of 24 bytes, so that up to 22 fit its one read): it
// says it saw the whole table only when it noted every entry, and once the
// entries it noted are gone, a later listing counts every one it did not note
// among those that existed. Run in a mount namespace of its own, over a tmpfs
// mounted at the table's place.
TEST(FuseConnections, AMarkIsWholeOnlyWhenItNotedEveryEntry)
{
    using FuseConnections::Mark;
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a stand-in table needs root";
    // Crosses the pipe as raw bytes, so it may hold plain values only and no pointers.
    struct Told {
        int count;
        bool whole;
        bool known;
        size_t from;
        size_t listed;
        size_t firstUnnoted;
    };
    // The range runs across 16, the most entries a mark can note, to cover tables that fit, one
    // that just fits and some that do not.
    for (int entries = 14; entries <= 22; ++entries) {
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        // The child takes on the new mount namespace so that this process keeps its own. Its
        // findings come back through the pipe, since a failed expectation in the child would not
        // be seen here.
        const pid_t child = ::fork();
        if (child == 0) {
            Told told {-1, false, false, 0, 0, 0};
            const char* table = "/sys/fs/fuse/connections";
            // Making the mounts private first keeps the tmpfs from spreading to the machine's own
            // namespace and covering the real table there. On failure the child exits without
            // writing, which the parent notices as a short read.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("stand-in", table, "tmpfs", 0, "mode=0755") != 0)
                ::_exit(1);
            for (int i = 0; i < entries; ++i) {
                static const int base[4] = {0, 10, 100, 1000};
                // Mixes the lengths of the names: i of 0, 1, 2 and 3 give 1, 11, 102 and 1003,
                // then 4 gives 2 and 5 gives 15. No number comes up twice.
                const int digits = i % 4;
                char path[64];
                std::snprintf(path, sizeof(path), "%s/%d", table, digits == 0 ? i / 4 + 1 : base[digits] + i);
                ::mkdir(path, 0755);
            }
            const Mark mark = FuseConnections::mark();
            // Later: every entry the mark noted is gone and as many newer
            // ones (numbers of five digits, never seen) come first.
            std::vector<Mark::Entry> listing;
            for (int i = 0; i < mark.count; ++i)
                listing.push_back({unsigned(50000 + i), ino_t(900000 + i)});
            // The place in the later listing where the invented newer entries end and those the
            // mark did not note begin.
            const size_t newer = listing.size();
            if (DIR* folder = ::opendir(table)) {
                while (const dirent* entry = ::readdir(folder)) {
                    const unsigned number = unsigned(std::strtoul(entry->d_name, nullptr, 10));
                    // Compares by number alone, which is enough here because the folders made
                    // above have distinct numbers.
                    const bool noted = std::any_of(mark.newest.begin(), mark.newest.begin() + mark.count,
                                                   [&](const Mark::Entry& one) { return one.connection == number; });
                    // Skips "." and "..", which strtoul() turns into the number 0.
                    if (entry->d_name[0] != '.' && !noted)
                        listing.push_back({number, ino_t(entry->d_ino)});
                }
                ::closedir(folder);
            }
            told = {mark.count, mark.whole, mark.known, FuseConnections::olderFrom(listing, mark), listing.size(), newer};
            (void)!::write(pipe[1], &told, sizeof(told));
            ::_exit(0);
        }
        ::close(pipe[1]);
        Told told {};
        // The parent has closed its own writing end by now. Otherwise this read would never end if
        // the child exited without writing.
        const ssize_t got = ::read(pipe[0], &told, sizeof(told));
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
        ASSERT_EQ(got, ssize_t(sizeof(told))) << "no stand-in table could be mounted";
        SCOPED_TRACE(std::to_string(entries) + " entries");
        ASSERT_TRUE(told.known);
        // Up to 16 entries are noted and no more, so a table of exactly 16 is still whole and one
        // of 17 is not.
        EXPECT_EQ(told.count, std::min(entries, 16));
        EXPECT_EQ(told.whole, entries <= 16);
        // Those it did not note (the stuck wait's connection may be one) count.
        if (told.listed > told.firstUnnoted) {
            // With 20 entries the mark notes 16, so 16 newer ones come first and the four it
            // missed start at index 16. Counting from there or earlier includes all four; a later
            // start would leave some out.
            EXPECT_LE(told.from, told.firstUnnoted);
        }
    }
}

// A wait on a connection its waiter said it closes files of, stuck past the
// deadline, has that connection aborted whoever owns it, but never a later
// mount the number went to once that connection ended. Over a stand-in table
// (tmpfs in a mount namespace of its own), each with a request waiting: the
// wait on 8 has 8 aborted; 7 ends and a new 7 is made before the sweep.
TEST(FuseConnections, ANumberGivenToALaterMountIsNeverAbortedForTheConnectionAWaitWasOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a stand-in table needs root";
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string table = "/sys/fs/fuse/connections";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("stand-in", table.c_str(), "tmpfs", 0, "mode=0755") != 0)
            ::_exit(1);
        // Makes a connection's folder with one waiting request and an empty abort file. The files
        // are written and closed when the function returns, so the sweep sees their contents.
        const auto make = [&](const char* number) {
            const std::string folder = table + "/" + number;
            ::mkdir(folder.c_str(), 0755);
            QFile waiting(QString::fromStdString(folder + "/waiting"));
            QFile abort(QString::fromStdString(folder + "/abort"));
            return waiting.open(QIODevice::WriteOnly) && waiting.write("1\n") == 2 && abort.open(QIODevice::WriteOnly);
        };
        // An abort consists of writing "1" into the connection's abort file, which on tmpfs simply
        // stays there to be read.
        const auto aborted = [&](const char* number) {
            QFile abort(QString::fromStdString(table + "/" + number + "/abort"));
            return abort.open(QIODevice::ReadOnly) && abort.readAll() == "1";
        };
        if (!make("7") || !make("8"))
            ::_exit(1);
        using namespace std::chrono_literals;
        // Three seconds ago, beyond the limit of two seconds given to the sweep below, so both
        // waits are overdue without any sleeping.
        const auto since = FuseConnections::Clock::now() - 3s;
        FuseConnections::Wait seven(FuseConnections::Waiter::holder, {}, {}, FuseConnections::Mark {}, since);
        FuseConnections::Wait eight(FuseConnections::Waiter::holder, {}, {}, FuseConnections::Mark {}, since);
        // Tells each wait which connection it has come to, while the first folder 7 is still there
        // to be recognised later.
        seven.step(7, since);
        eight.step(8, since);
        // A folder on tmpfs can only be removed when it is empty. Removing and remaking it,
        // instead of changing the files, is what makes the new 7 a different connection with the
        // same number.
        for (const char* file : {"/7/waiting", "/7/abort"})
            ::unlink((table + file).c_str());
        if (::rmdir((table + "/7").c_str()) != 0 || !make("7"))
            ::_exit(1);
        FuseConnections::abortForEveryWait(2s);
        // One letter for each connection, read after the sweep and passed to the parent, which
        // does the checking.
        const char told[2] = {aborted("7") ? 'y' : 'n', aborted("8") ? 'y' : 'n'};
        (void)!::write(pipe[1], told, sizeof(told));
        ::_exit(0);
    }
    ::close(pipe[1]);
    char told[2] = {};
    const ssize_t got = ::read(pipe[0], told, sizeof(told));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(got, ssize_t(sizeof(told))) << "no stand-in table could be mounted";
    EXPECT_EQ(told[0], 'n') << "the later mount given the number 7 was aborted";
    EXPECT_EQ(told[1], 'y') << "the connection the wait was on was not aborted";
}

// Peers waiting for approval whose /proc reads an exec holds: a read past its
// deadline gives its place back whatever its thread does, and its thread
// counts against its account alone until it returns; accounts whose reads run
// slow take only the confined places, so the others stay for everyone else;
// and the last places stay for people polkit approved.
TEST(HelperDaemonPendingPeers, PlacesOfReadsAnExecHoldsGoBackSlowAccountsAreConfinedAndApprovedPeopleFindRoom)
{
    using Clock = HelperDaemon::detail::PendingPeers::Clock;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // 16 places, four for an account, the last four kept for accounts that hold none, and at most
    // eight for accounts whose reads run slow.
    HelperDaemon::detail::Slots places(16, 4, 4, 8);
    // The limits, in order: a read is slow after one second and late after five; an account may
    // have four late threads; suspicion lasts five seconds after its last slow read; polkit's
    // approval counts for ten minutes.
    HelperDaemon::detail::PendingPeers pending(places, {seconds(1), seconds(5), 4, seconds(5), seconds(600)});
    const Clock::time_point start = Clock::now();
    // Tries to get a place several times and collects those given. Zero stands for a refusal.
    const auto admitIn = [](HelperDaemon::detail::PendingPeers& peers, uid_t uid, int tries, Clock::time_point at) {
        std::vector<unsigned long> admitted;
        for (int i = 0; i < tries; ++i) {
            if (const unsigned long place = peers.admit(uid, false, at))
                admitted.push_back(place);
        }
        return admitted;
    };
    const auto admitAll = [&](uid_t uid, int tries, Clock::time_point at) { return admitIn(pending, uid, tries, at); };

    // An account whose four connections' reads never return.
    const std::vector<unsigned long> stuck = admitAll(3001, 8, start);
    ASSERT_EQ(stuck.size(), 4u) << "four places for an account";
    // From here on each of the four is inside a read, and the time given is what the slow and late
    // limits are measured from.
    for (unsigned long place : stuck)
        pending.reading(place, true, start);
    pending.expire(start + milliseconds(900));
    EXPECT_EQ(places.held(3001), 4) << "held while the reads are not yet slow";
    // Eight places are open to slow reads and these are only four, so none has to give its place
    // up yet.
    pending.expire(start + seconds(1));
    EXPECT_EQ(places.held(3001), 4) << "slow reads keep their places among the confined ones";
    pending.expire(start + seconds(5));
    EXPECT_EQ(places.held(3001), 0) << "at the deadline every place goes back";
    EXPECT_EQ(pending.lateThreads(3001), 4);
    EXPECT_TRUE(pending.late(stuck.front()));
    // The places are free again, but the threads are not. Without this limit an account could pile
    // up stuck threads by coming back after each deadline.
    EXPECT_TRUE(admitAll(3001, 1, start + seconds(6)).empty()) << "an account with four late threads gets no more";
    pending.reading(stuck.front(), false, start + seconds(7));
    EXPECT_EQ(pending.lateThreads(3001), 3) << "a late thread counts no more once its read returns";
    // The four leave in the ordinary way as well, though their places went back at the deadline.
    // Leaving must not give them back once more.
    for (unsigned long place : stuck)
        pending.leave(place);
    EXPECT_EQ(places.held(3001), 0) << "a place given back at the deadline is not given back twice";

    // Three accounts whose reads run slow take at most the eight confined
    // places between them; accounts with none slow still find theirs.
    HelperDaemon::detail::Slots many(32, 4, 4, 8);
    HelperDaemon::detail::PendingPeers confined(many, {seconds(1), seconds(5), 4, seconds(5), seconds(600)});
    const auto admitted = [&](uid_t uid, int tries, Clock::time_point at) { return admitIn(confined, uid, tries, at); };
    std::vector<unsigned long> slow;
    for (uid_t uid : {4001, 4002, 4003}) {
        slow.push_back(admitted(uid, 1, start).front());
        confined.reading(slow.back(), true, start);
    }
    confined.expire(start + seconds(1));
    size_t more = 0;
    // Three places are slow already, so five are left for these twelve tries: 4001 can add three
    // before it meets its own limit of four, 4002 gets the last two and 4003 none.
    for (uid_t uid : {4001, 4002, 4003})
        more += admitted(uid, 4, start + seconds(1)).size();
    EXPECT_EQ(more, 8u - 3u) << "the eight confined places, three of them the slow reads";
    EXPECT_EQ(admitted(4004, 4, start + seconds(1)).size(), 4u) << "an account with no slow read";
    EXPECT_EQ(admitted(4005, 4, start + seconds(1)).size(), 4u) << "and another";

    // A read turning slow with no confined place left gives its place back then.
    const unsigned long unlucky = admitted(4006, 1, start + seconds(1)).front();
    confined.reading(unlucky, true, start + seconds(1));
    confined.expire(start + seconds(2));
    EXPECT_TRUE(confined.late(unlucky));
    EXPECT_EQ(many.held(4006), 0);

    // Suspicion lasts a few seconds after the last slow read.
    confined.reading(slow.back(), false, start + seconds(2));
    EXPECT_TRUE(admitted(4003, 1, start + seconds(3)).empty()) << "none for an account under suspicion, though others are free";
    // Eight seconds is six after the read ended, so the account is no longer confined.
    EXPECT_EQ(admitted(4003, 1, start + seconds(8)).size(), 1u) << "five seconds after its last slow read, an ordinary one";

    // However many accounts polkit has not approved, the last places stay for
    // a person it approved in the last ten minutes.
    HelperDaemon::detail::Slots few(16, 4, 4, 8, 4);
    HelperDaemon::detail::PendingPeers approval(few, {seconds(1), seconds(5), 4, seconds(5), seconds(600)});
    approval.approved(5001, start);
    size_t others = 0;
    // Seven accounts make 28 tries for those twelve places.
    for (uid_t uid = 5002; uid < 5009; ++uid)
        others += admitIn(approval, uid, 4, start).size();
    EXPECT_EQ(others, 12u) << "seven accounts not approved take twelve of the sixteen";
    // The approved person also gets just one of the four tries: once they hold a place, what is
    // left is for people who hold none.
    EXPECT_EQ(admitIn(approval, 5001, 4, start + seconds(1)).size(), 1u) << "the approved person finds one of the last four";
    EXPECT_EQ(admitIn(approval, 5009, 1, start + seconds(1)).size(), 0u) << "an account not approved none, though it holds none";
    EXPECT_TRUE(admitIn(approval, 5001, 1, start + seconds(700)).empty()) << "ten minutes on, no longer";
}

// A person's children of one kind run one at a time, and never take another
// person's turn; the two kinds have slots of their own.
TEST(ClientCheck, APersonsChildrenWaitOnTheirOwnNeverAnotherPersons)
{
    using Clock = ClientCheck::ChildSlots::Clock;
    // Two slots in all and one for each person, so both limits can be reached with three people.
    ClientCheck::ChildSlots children(2, 1);
    // A short limit for calls that are expected to fail, and long enough for those that find a
    // slot free.
    const auto soon = [] { return Clock::now() + std::chrono::milliseconds(20); };
    ASSERT_TRUE(children.acquire(1001, soon()));
    EXPECT_FALSE(children.acquire(1001, soon())) << "the person's second child waits for the first";
    EXPECT_TRUE(children.acquire(1002, soon())) << "another person's does not";
    EXPECT_FALSE(children.acquire(1003, soon())) << "both slots are in use";
    // 1002 gives its slot back on another thread, because this one waits for it in the next call.
    // The result is the same if the release comes first.
    std::thread freeing([&] { children.release(1002); });
    EXPECT_TRUE(children.acquire(1003, Clock::now() + std::chrono::seconds(60))) << "a slot given back while waiting";
    freeing.join();
    children.release(1001);
    children.release(1003);
    EXPECT_TRUE(children.acquire(1001, soon()));
    children.release(1001);

    // The service manager's calls leave polkit's checks their slots.
    std::vector<std::unique_ptr<ClientCheck::ChildSlot>> calls;
    // Eight different people, so the limit for one person plays no part and the four that succeed
    // show the size of the whole set.
    for (uid_t uid = 2001; uid < 2001 + 8; ++uid)
        calls.push_back(std::make_unique<ClientCheck::ChildSlot>(ClientCheck::serviceManagerSlots(), uid, soon()));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& one) { return one->taken(); }), 4);
    // User 2001 already holds a slot for a service manager call, and those slots are all taken.
    // The polkit check still gets one at once because it is counted elsewhere.
    const ClientCheck::ChildSlot check(ClientCheck::polkitCheckSlots(), 2001, soon());
    EXPECT_TRUE(check.taken());
}

// One bad element spoils the whole list; the good numbers beside it are not kept. Spaces around a
// number are allowed, an empty element is not, as after the comma in "1000,". 4294967295 is
// refused because as a uid_t it is -1, which stands for no user.
TEST(HelperDaemonOptions, ServedUidsAreAListOfNumbers)
{
    EXPECT_EQ(HelperDaemon::parseUidList(QStringLiteral("0,1000, 65534")), (QSet<uid_t> {0, 1000, 65534}));
    for (const char* bad : {"", "1000,", "ada", "-1", "4294967295", "1000;1001"})
        EXPECT_FALSE(HelperDaemon::parseUidList(QLatin1String(bad))) << bad;
}

// Where a request's file may come from: the mount its descriptor is on, as the
// peer's fdinfo and mount table say, must be a local disk's file system.
TEST(NamedDescriptor, OnlyALocalDisksFileSystemIsTaken)
{
    // Lines in the form of /proc's mountinfo: the mount ID first, the device numbers third, and
    // after the lone dash the file system's type and its source.
    const QByteArray table = "40 22 0:45 / /mnt/fuse rw,nosuid shared:7 - fuse.sshfs host:/ rw,user_id=1000\n"
                             "41 22 0:46 / /merged rw - overlay overlay rw,lowerdir=/a,upperdir=/b,workdir=/c\n"
                             "42 22 7:0 / /media/image rw - ext4 /dev/loop0 rw\n"
                             "43 22 0:47 / /tmp rw - tmpfs tmpfs rw\n"
                             "44 22 0:48 / /net rw - nfs4 server:/export rw\n"
                             "45 22 0:49 / /mnt/ntfs rw - fuseblk /dev/sdb1 rw\n"
                             "46 22 43:0 / /mnt/nbd rw - xfs /dev/nbd0 rw\n"
                             "47 22 0:50 / /mnt/many\\040disks rw - btrfs /dev/loop3 rw\n";
    // The type alone does not decide: ext4, btrfs and xfs are refused here because their source is
    // a loop or network block device, and fuseblk is refused although its source is a disk
    // partition. Mount 43 is left out because it is the one that is accepted.
    for (quint64 id : {40, 41, 42, 44, 45, 46, 47}) {
        const auto mount = NamedDescriptor::find(table, id);
        ASSERT_TRUE(mount) << id;
        EXPECT_FALSE(NamedDescriptor::isLocalDisk(*mount)) << id << " " << mount->fileSystem.constData();
    }
    // A /tmp in memory has no server a close could wait on.
    EXPECT_TRUE(NamedDescriptor::isLocalDisk(*NamedDescriptor::find(table, 43)));
    EXPECT_EQ(NamedDescriptor::find(table, 42)->source, QByteArray("/dev/loop0"));
    // Taken from the "0:45" of the line, the part after the colon.
    EXPECT_EQ(NamedDescriptor::find(table, 40)->minor, 45u);
    // 4 is only the beginning of the IDs 40 to 47, so an ID has to match as a whole.
    EXPECT_FALSE(NamedDescriptor::find(table, 4));
    // Optional fields make the columns before the dash vary in number, so without it the type and
    // the source cannot be located and the line is not used.
    EXPECT_FALSE(NamedDescriptor::find("48 22 8:1 / /x rw ext4 /dev/sda1 rw\n", 48)) << "no separator";

    // This machine's own disk, as its own mount table names it, where the
    // temporary folder is on one.
    QFile own(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    const QByteArray ownTable = own.readAll();
    struct statx info {};
    // Asks for the ID of the mount that /tmp is on, which is the number that opens its line in the
    // table just read.
    ASSERT_EQ(::statx(AT_FDCWD, "/tmp", AT_STATX_DONT_SYNC, STATX_MNT_ID, &info), 0);
    const auto temporary = NamedDescriptor::find(ownTable, info.stx_mnt_id);
    ASSERT_TRUE(temporary);
    // Which file system holds /tmp differs between machines; one of any other kind says nothing
    // about disks, so the test is skipped there and does not fail.
    if (temporary->fileSystem != "ext4" && temporary->fileSystem != "xfs" && temporary->fileSystem != "btrfs")
        GTEST_SKIP() << "/tmp is on " << temporary->fileSystem.constData();
    EXPECT_TRUE(NamedDescriptor::isLocalDisk(*temporary)) << temporary->source.constData();
}
