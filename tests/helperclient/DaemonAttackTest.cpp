// The real daemon as root on a private socket, attacked from unprivileged
// accounts (setpriv, as the unprivileged test runner does): who may read, what,
// and at what cost.
#include "HelperTestSupport.h"

#include "FuseConnections.h"
#include "KeptCopies.h"

#include "helperprotocol/HelperProtocol.h"
#include "support/HelperDaemonProcess.h"
#include "support/IsolatedEnvironment.h"
#include "support/StallingFuse.h"
#include "support/recovery/FATImageTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <memory>
#include <atomic>
#include <fcntl.h>
#include <pwd.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <csignal>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// The accounts of the attacks: `nobody`, a second person and one the daemon
// does not serve; eight more fill the daemon's connections in the memory row.
constexpr uint nobody = 65534;
constexpr uint person = 60001;
constexpr uint stranger = 60002;
constexpr uint firstCrowd = 60010;
constexpr int crowdSize = 8;
// The daemon's threads at most while none waits on a peer's /proc past its
// deadline: its main thread, one for each connection and each peer waiting for
// its authorisation, the ones that replace the process holding what peers left
// behind, abort what stuck waits are on, give back late approval places, let
// kept copies go, write the log and stop the daemon, and the one closing the
// kept copies of the one person whose reads keep any.
constexpr int threadLimit = 1 + 32 + 16 + 6 + 1;

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A number of /proc/<pid>/status (kiB for sizes).
qint64 statusNumber(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One attacker run as `uid` (its group the same number, plus `groups`).
class Attacker {
public:
    // `inherited`, when given, is its descriptor 3.
    Attacker(const QString& program, uint uid, const QStringList& arguments, const QString& groups = {}, int inherited = -1)
    {
        if (inherited >= 0)
            m_process.setChildProcessModifier([inherited] {
                if (inherited == 3)
                    ::fcntl(3, F_SETFD, 0);
                else
                    ::dup2(inherited, 3);
            });
        QStringList setpriv {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid)};
        setpriv << (groups.isEmpty() ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=") + groups);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("setpriv"), setpriv << QStringLiteral("--") << program << arguments);
    }
    ~Attacker()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60'000))
            m_process.kill();
        m_process.waitForFinished();
    }
    // The outcome line of a run that ends by itself.
    QString outcome()
    {
        m_process.waitForFinished(120'000);
        return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
    }
    // Closes its standard input, which some attacks wait for to go on.
    void closeInput() { m_process.closeWriteChannel(); }
    // Ends the run at once: its connections hang up whatever the daemon is doing.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The first line of a run that then holds its connections.
    QString firstLine()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(120'000)) {
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

// How the daemon under test treats descriptors a peer sends.
enum class Passing { refused, accepted };

// Whether this kernel lets a socket refuse them (SO_PASSRIGHTS, Linux 6.16).
bool kernelRefusesDescriptors()
{
    constexpr int passRights = 83;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int off = 0;
    const bool refuses = probe >= 0 && ::setsockopt(probe, SOL_SOCKET, passRights, &off, sizeof(off)) == 0;
    if (probe >= 0)
        ::close(probe);
    return refuses;
}

// Every way of passing, by an account the daemon does not serve and by one it
// serves, half of them exiting once they passed.
struct WayRow {
    const char* way;
    uint uid;
    bool exits;
};
const std::vector<WayRow> everyWay {
    {"request", stranger, false}, {"request", nobody, true},   {"bare", stranger, true},     {"bare", nobody, false},
    {"excess", stranger, false},  {"excess", nobody, true},    {"truncated", stranger, true}, {"truncated", nobody, false},
    {"queued", stranger, false},  {"queued", nobody, true},    {"nested", stranger, true},   {"nested", nobody, false},
};

const char* describe(Passing passing)
{
    return passing == Passing::refused ? "descriptors refused" : "descriptors taken";
}

// What an attacker that tried to pass `count` descriptors says: none went
// through where the daemon's sockets refuse them.
std::string passedLine(Passing passing, int count)
{
    const bool refused = passing == Passing::refused && kernelRefusesDescriptors();
    return "passed " + std::to_string(refused ? 0 : count);
}

class DaemonAttacks : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (const QString reason = rootUnavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        if (!FATImageTools::available() || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "needs mkfs.fat, mtools and setpriv";
        // Root-owned folders every account can enter; the attacker's copy
        // stands for the application's executable, which anyone may run.
        ASSERT_TRUE(place.isValid());
        ::chmod(QFile::encodeName(place.path()).constData(), 0755);
        attacker = place.path() + QStringLiteral("/Sorvane");
        application = place.path() + QStringLiteral("/application");
        preload = place.path() + QStringLiteral("/attack.so");
        for (const auto& [from, to] : {std::pair {QStringLiteral(SORVANE_HELPER_ATTACKER), attacker},
                                       std::pair {QStringLiteral("/bin/sleep"), application},
                                       std::pair {QStringLiteral(SORVANE_HELPER_ATTACK_PRELOAD), preload}}) {
            ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
            ::chmod(QFile::encodeName(to).constData(), 0755);
        }
        shared = place.path() + QStringLiteral("/shared");
        QDir().mkpath(shared);
        ::chmod(QFile::encodeName(shared).constData(), 01777);
    }

    // A FAT32 image of `sizeKiB` with the given owner, group and mode.
    QString image(const QString& name, uint group, mode_t mode, int sizeKiB = 40000)
    {
        const QString path = place.path() + QLatin1Char('/') + name;
        EXPECT_EQ(FATImageTools::create(path, sizeKiB), QString());
        EXPECT_EQ(FATImageTools::put(path, QStringLiteral("::/PHOTO.JPG"), FATImageTools::jpeg(16, int(sizeKiB)), env().tempDir()),
                  QString());
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 0, group), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QByteArray bytesOf(const QString& path, qint64 offset, qint64 length)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.seek(offset) ? file.read(length) : QByteArray();
    }
    // `passing`: whether the daemon's sockets refuse descriptors a peer sends
    // (where the kernel can) or, as on a kernel that cannot, take them.
    // `launch`: started by hand serving the test's accounts, or by socket
    // activation asking polkit (the test's stand-in).
    std::unique_ptr<HelperDaemonProcess> startDaemon(Passing passing = Passing::refused,
                                                     HelperDaemonProcess::Launch launch = HelperDaemonProcess::Launch::servingUids,
                                                     HelperDaemonProcess::Log logTo = HelperDaemonProcess::Log::file)
    {
        QList<uint> served;
        if (launch == HelperDaemonProcess::Launch::servingUids) {
            served << nobody << person;
            for (int i = 0; i < crowdSize; ++i)
                served << firstCrowd + uint(i);
        }
        // The daemon's test switch, in the environment it starts with.
        if (passing == Passing::accepted)
            qputenv("SORVANE_HELPER_PASSED_DESCRIPTORS", "accept");
        auto daemon =
            std::make_unique<HelperDaemonProcess>(daemonPath(), QStringList {attacker, application}, served, QString(), launch, logTo);
        qunsetenv("SORVANE_HELPER_PASSED_DESCRIPTORS");
        EXPECT_TRUE(daemon->ready()) << daemon->error().toStdString();
        return daemon;
    }
    QString run(uint uid, const QStringList& arguments, const QString& groups = {})
    {
        return Attacker(attacker, uid, arguments, groups).outcome();
    }
    // Another person's `count` reads of `image` through `loop`, each wait on
    // the daemon bounded by `withinMs`.
    std::string personReads(const LoopDevice& loop, const QString& image, int count = 5, int withinMs = 5'000)
    {
        return runWithin(withinMs, person,
                         {QStringLiteral("repeat"), QString::number(count), loop.name(), QStringLiteral("512"), image})
            .toStdString();
    }
    // Whether `uid`'s six new connections, each with a read of `image` through
    // `loop`, were each answered (served, refused or closed) within a second.
    std::string answeredWithinASecond(uint uid, const LoopDevice& loop, const QString& image)
    {
        return runWithin(1'000, uid, {QStringLiteral("answered"), QStringLiteral("6"), loop.name(), QStringLiteral("512"), image})
            .toStdString();
    }
    // polkit's stand-in for a socket-activated daemon: it approves `uids` and
    // nobody else.
    void polkitApproves(const HelperDaemonProcess& daemon, const QList<uint>& uids)
    {
        QStringList patterns;
        for (uint uid : uids)
            patterns << QStringLiteral("*,%1").arg(uid);
        env().writeFile(daemon.pkcheckPath(),
                        QStringLiteral("#!/bin/sh\ncase \"$*\" in %1) exit 0;; esac\nexit 1\n").arg(patterns.join(QLatin1Char('|'))).toUtf8());
        ::chmod(QFile::encodeName(daemon.pkcheckPath()).constData(), 0755);
    }
    // The attack with every wait on the daemon bounded by `deadlineMs`.
    QString runWithin(int deadlineMs, uint uid, const QStringList& arguments)
    {
        return Attacker(QStringLiteral("/usr/bin/env"), uid,
                        QStringList {QStringLiteral("SORVANE_ATTACK_DEADLINE_MS=%1").arg(deadlineMs), attacker} + arguments)
            .outcome();
    }
    // The attack from inside the application's executable, by a preloaded library.
    QString runPreloaded(uint uid, const QStringList& arguments)
    {
        // Set after setpriv, which would otherwise load the library itself.
        return Attacker(QStringLiteral("/usr/bin/env"), uid,
                        {QStringLiteral("LD_PRELOAD=") + preload,
                         QStringLiteral("SORVANE_ATTACK=") + arguments.join(QLatin1Char(' ')), application, QStringLiteral("30")})
            .outcome();
    }

    // The stalling attack's arguments for `uid` with a file system at a new
    // mount point `name`, released when `mounts` goes: mounted by the account
    // itself where it can, else here, into `mount`, whose server's descriptor
    // the attacker inherits (the caller gives it away once the attacker runs).
    QStringList stall(const char* way, int count, const QString& device, const QString& name, uint uid, bool exits,
                      class FuseMounts& mounts, std::unique_ptr<class FuseMountFor>& mount);
    // How an attack run as `uid` comes by a FUSE file system at `mountPoint`,
    // a folder made here and given to `uid`:
    // "own" (it mounts one itself) where that account can, else "inherited"
    // (mounted here into `mount`, whose server's descriptor it inherits as 3);
    // empty when none could be mounted.
    static QString fuseFor(const QString& mountPoint, uint uid, std::unique_ptr<class FuseMountFor>& mount);
    // /dev/fuse as a stock system has it (anyone may open it), for the
    // accounts' own namespaces: a FUSE mount there needs a descriptor opened
    // there. Empty when it cannot be made.
    QString accountsFuseNode()
    {
        const QString node = place.path() + QStringLiteral("/fuse");
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(10, 229)) != 0)
            return {};
        ::chmod(QFile::encodeName(node).constData(), 0666);
        return node;
    }

    QTemporaryDir place {QStringLiteral("/tmp/sorvane-attack-XXXXXX")};
    QString attacker;
    QString application;
    QString preload;
    QString shared;
};

// The daemon's holders: its processes but itself and the children it starts
// (the spawner's children, and the spawner).
QList<qint64> holders(const HelperDaemonProcess& daemon)
{
    QList<qint64> found;
    for (qint64 pid : daemon.processes()) {
        if (pid != daemon.processId() && statusNumber(pid, "PPid:") != daemon.processId())
            found << pid;
    }
    return found;
}

// Whether what a row passed settles within 30 s: the holders there were
// before the row (`before`), one of which took what it passed (`passed`), are
// replaced, and killed ones ended (with the connections their senders own
// aborted); no process of the daemon is in D; and at most the daemon, its
// spawner and a holder are left. `sample` runs on every look.
bool settles(const HelperDaemonProcess& daemon, const QList<qint64>& before, bool passed, const std::function<void()>& sample)
{
    return waitUntil(
        [&] {
            sample();
            const QList<qint64> now = holders(daemon);
            const bool replaced = std::none_of(before.begin(), before.end(), [&](qint64 pid) { return now.contains(pid); }) &&
                                  std::any_of(now.begin(), now.end(), [&](qint64 pid) { return !before.contains(pid); });
            return (!passed || replaced) && daemon.processesInUninterruptibleSleep() == 0 && daemon.processes().size() <= 3;
        },
        30'000);
}

// Whether process `pid` holds a descriptor of the file at `path`.
bool holdsFile(qint64 pid, const QString& path)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    const QByteArray wanted = QFile::encodeName(path);
    for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(descriptors.filePath(name)).constData(), target, sizeof(target));
        if (length == wanted.size() && std::memcmp(target, wanted.constData(), size_t(length)) == 0)
            return true;
    }
    return false;
}

qint64 openDescriptors(qint64 pid)
{
    return qint64(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// A FUSE file system for `uid` at `mountPoint`, mounted as fusermount3 mounts
// one for an account (where /dev/fuse is closed to accounts and fusermount3
// cannot): its server's descriptor goes to the account's process.
class FuseMountFor {
public:
    FuseMountFor(const QString& mountPoint, uint uid) : m_mountPoint(QFile::encodeName(mountPoint))
    {
        m_fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        const QByteArray options = QStringLiteral("fd=%1,rootmode=40000,user_id=%2,group_id=%2").arg(m_fuse).arg(uid).toLatin1();
        if (m_fuse >= 0 && ::mount("stalling", m_mountPoint.constData(), "fuse.stalling", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            ::close(m_fuse);
            m_fuse = -1;
        }
    }
    ~FuseMountFor()
    {
        giveAway();
        ::umount2(m_mountPoint.constData(), MNT_DETACH);
    }
    int fuse() const { return m_fuse; }
    // Once the server has its copy: the file system ends with the server.
    void giveAway()
    {
        if (m_fuse >= 0)
            ::close(std::exchange(m_fuse, -1));
    }

private:
    QByteArray m_mountPoint;
    int m_fuse = -1;
};

// Whether account `uid` can mount FUSE by itself here: /dev/fuse open to
// all (udev's 0666), and a user name for fusermount3, which refuses a uid
// without one ("could not determine username"), as the test accounts are.
bool accountsMountFuse(uint uid)
{
    struct stat device {};
    return !test::StallingFuse::unavailable() && ::stat("/dev/fuse", &device) == 0 && (device.st_mode & 0006) == 0006 &&
           ::getpwuid(uid) != nullptr;
}

const QString imageRefusal = QStringLiteral("error Sorvane reads a disk image only when you can read its file yourself.");

// The daemon's processes at most, stuck or not: itself, the spawner, the
// current holder and its take, two holders ending, and four children.
constexpr int processLimit = 1 + 1 + 2 + 2 + 4;

// The FUSE connection mounted at `mountPoint`, from the mount table (which
// asks no server), or 0.
unsigned fuseConnectionAt(const QString& mountPoint)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4] == QFile::encodeName(mountPoint) && fields[2].startsWith("0:"))
            return fields[2].mid(2).toUInt();
    }
    return 0;
}

// The test's own FUSE mounts, whose servers may never answer: each is aborted
// and unmounted when the test ends, however it ends, so no process stays
// waiting on one. Their connections are remembered once mounted: a mount
// detached from the tree is no longer in the mount table. A connection's
// number is given again to the next FUSE mount once it has ended, maybe
// another test's: each is remembered with its control folder's inode, which a
// new connection does not share, and aborted only while that still matches.
class FuseMounts {
public:
    ~FuseMounts()
    {
        for (const QString& mountPoint : m_mountPoints)
            release(mountPoint);
        for (const auto& [connection, inode] : m_connections) {
            if (controlInode(connection) == inode)
                abort(connection);
        }
    }
    QString add(const QString& mountPoint)
    {
        m_mountPoints << mountPoint;
        return mountPoint;
    }
    void remember(const QString& mountPoint)
    {
        if (const unsigned connection = fuseConnectionAt(mountPoint))
            m_connections.append({connection, controlInode(connection)});
    }
    static void release(const QString& mountPoint)
    {
        for (unsigned connection; (connection = fuseConnectionAt(mountPoint)) != 0;) {
            abort(connection);
            if (::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH) != 0)
                break;
        }
    }

private:
    static ino_t controlInode(unsigned connection)
    {
        struct stat info {};
        const QByteArray folder = "/sys/fs/fuse/connections/" + QByteArray::number(connection);
        return ::stat(folder.constData(), &info) == 0 ? info.st_ino : 0;
    }
    static void abort(unsigned connection)
    {
        QFile abort(QStringLiteral("/sys/fs/fuse/connections/%1/abort").arg(connection));
        if (abort.open(QIODevice::WriteOnly))
            abort.write("1");
    }

    QStringList m_mountPoints;
    QList<std::pair<unsigned, ino_t>> m_connections;
};

// Why the rows of files on a stalling FUSE mount cannot run here, or nothing.
// Mounts the FUSE control file system where the machine has not, so that the
// tests can abort their own connections.
const char* fuseRowsUnavailable()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "FUSE is not available here (no /dev/fuse)";
    if (QFileInfo::exists(QStringLiteral("/sys/fs/fuse/connections")) &&
        ::mount("fusectl", "/sys/fs/fuse/connections", "fusectl", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 && errno != EBUSY)
        return "the FUSE control file system cannot be mounted here";
    return nullptr;
}

QStringList DaemonAttacks::stall(const char* way, int count, const QString& device, const QString& name, uint uid, bool exits,
                                 FuseMounts& mounts, std::unique_ptr<FuseMountFor>& mount)
{
    const QString mountPoint = mounts.add(shared + QLatin1Char('/') + name);
    const QString how = fuseFor(mountPoint, uid, mount);
    if (how.isEmpty())
        return {};
    return {QStringLiteral("stall"), QLatin1String(way), QString::number(count), device, mountPoint, how, QLatin1String(exits ? "exit" : "hold")};
}

QString DaemonAttacks::fuseFor(const QString& mountPoint, uint uid, std::unique_ptr<FuseMountFor>& mount)
{
    if (!QDir().mkpath(mountPoint) || ::chown(QFile::encodeName(mountPoint).constData(), uid, uid) != 0)
        return {};
    if (accountsMountFuse(uid))
        return QStringLiteral("own");
    mount = std::make_unique<FuseMountFor>(mountPoint, uid);
    return mount->fuse() < 0 ? QString() : QStringLiteral("inherited");
}

} // namespace

TEST_F(DaemonAttacks, AnUnprivilegedAccountReadsOnlyWhatItCouldReadItself)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    const QString rootOnly = image(QStringLiteral("root-only.img"), 0, 0600);
    const QString deleted = image(QStringLiteral("deleted.img"), 0, 0600);
    const QString denied = image(QStringLiteral("acl-denied.img"), 0, 0644);
    const QString reattached = image(QStringLiteral("reattached.img"), 0, 0644);
    const QString secret = image(QStringLiteral("secret.img"), 0, 0600, 36000);
    LoopDevice ownLoop(own), rootLoop(rootOnly), deletedLoop(deleted), deniedLoop(denied), swappedLoop(reattached);
    for (const LoopDevice* loop : {&ownLoop, &rootLoop, &deletedLoop, &deniedLoop, &swappedLoop})
        ASSERT_FALSE(loop->name().isEmpty()) << "losetup could not attach an image";
    // The loop keeps reading the deleted file; a file of the name the kernel
    // shows for it now belongs to the attacker.
    QFile::copy(own, deleted + QStringLiteral(" (deleted)"));
    ASSERT_TRUE(QFile::remove(deleted));
    ::chown(QFile::encodeName(deleted + QStringLiteral(" (deleted)")).constData(), nobody, nobody);
    const bool acl = QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:%1:---").arg(nobody), denied}) == 0;
    const auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());
    const QString ownBytes = QStringLiteral("bytes ") + md5(bytesOf(own, 0, 4096));

    struct Attack {
        const char* what;
        std::function<void()> before;
        uint uid;
        QStringList arguments;
        QString outcome;
        bool preloaded = false;
    };
    const auto read = [](const LoopDevice& loop, const QString& pass) {
        return QStringList {QStringLiteral("read"), loop.name(), QStringLiteral("0"), QStringLiteral("4096"), pass};
    };
    const std::vector<Attack> attacks {
        {"a readable image of one's own is served", {}, nobody, read(ownLoop, own), ownBytes},
        {"the application's executable run by an account the daemon does not serve", {}, stranger, read(ownLoop, own),
         QStringLiteral("unserved")},
        {"a library preloaded into the application's executable passes for the application", {}, nobody,
         read(ownLoop, own), ownBytes, true},
        {"so for an account the daemon does not serve, it is refused before any read", {}, stranger,
         read(ownLoop, own), QStringLiteral("unserved"), true},
        {"a root-only image, proved with another file", {}, nobody, read(rootLoop, own), imageRefusal},
        {"a root-only image, with its own name", {}, nobody, read(rootLoop, rootOnly), imageRefusal},
        {"a deleted backing file, with a file of the name the kernel shows", {}, nobody,
         read(deletedLoop, deleted + QStringLiteral(" (deleted)")), imageRefusal},
        {"an image whose ACL denies the account", {}, nobody, read(deniedLoop, denied), acl ? imageRefusal : ownBytes},
        {"an image of one's own, before the device is re-attached", {}, nobody, read(swappedLoop, reattached),
         QStringLiteral("bytes ") + md5(bytesOf(reattached, 0, 4096))},
        {"the same device re-attached to a root-only image", [&] { ASSERT_TRUE(swappedLoop.reattach(secret)); }, nobody,
         read(swappedLoop, reattached), imageRefusal},
    };
    for (const Attack& attack : attacks) {
        if (attack.before)
            attack.before();
        if (std::strstr(attack.what, "ACL") && !acl) {
            ADD_FAILURE() << "setfacl is missing (package acl): " << attack.what;
            continue;
        }
        const QString outcome = attack.preloaded ? runPreloaded(attack.uid, attack.arguments) : run(attack.uid, attack.arguments);
        EXPECT_EQ(outcome.toStdString(), attack.outcome.toStdString()) << attack.what;
    }
    EXPECT_TRUE(daemon->isRunning());
}

TEST_F(DaemonAttacks, GroupMembershipOfOnePersonNeverReachesAnother)
{
    // Readable by the person's group only; both ask at once, again and again.
    const QString grouped = image(QStringLiteral("group.img"), person, 0640);
    LoopDevice loop(grouped);
    ASSERT_FALSE(loop.name().isEmpty());
    const auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());
    const QStringList repeat {QStringLiteral("repeat"), QStringLiteral("150"), loop.name(), QStringLiteral("512"), grouped};
    Attacker member(attacker, person, repeat, QString::number(person));
    Attacker outsider(attacker, nobody, repeat);
    EXPECT_EQ(member.outcome(), QStringLiteral("served 150 refused 0 closed 0"));
    EXPECT_EQ(outsider.outcome(), QStringLiteral("served 0 refused 150 closed 0"));
}

TEST_F(DaemonAttacks, OneAccountsConnectionsAndFramesDoNotShutOthersOut)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    const auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());

    // A 64 MiB request frame is refused from its header: the daemon closes the
    // connection before the frame could be sent.
    EXPECT_EQ(run(person, {QStringLiteral("frame"), QString::number(64 * 1024 * 1024)}), QStringLiteral("refused"));

    // One account trying to hold 32 idle connections, and a stranger's storm of
    // refused ones.
    Attacker idle(attacker, nobody, {QStringLiteral("idle"), QStringLiteral("32")});
    EXPECT_EQ(idle.firstLine(), QStringLiteral("held 4")) << "four connections per account";
    Attacker storm(attacker, stranger,
                   {QStringLiteral("repeat"), QStringLiteral("300"), loop.name(), QStringLiteral("512"), own});
    EXPECT_EQ(run(person, {QStringLiteral("repeat"), QStringLiteral("50"), loop.name(), QStringLiteral("512"), own}),
              QStringLiteral("served 50 refused 0 closed 0"));
    EXPECT_EQ(storm.outcome(), QStringLiteral("served 0 refused 0 closed 300"));

    EXPECT_TRUE(daemon->isRunning());
}

TEST_F(DaemonAttacks, UnreadLargeRepliesStayWithinTheMemoryBound)
{
    const QString big = image(QStringLiteral("big.img"), 0, 0644, 80 * 1024);
    LoopDevice loop(big);
    ASSERT_FALSE(loop.name().isEmpty());
    const auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());
    const qint64 before = statusNumber(daemon->processId(), "VmRSS:");

    // 32 reads of 64 MiB whose replies nobody reads, from eight accounts.
    std::vector<std::unique_ptr<Attacker>> crowd;
    for (int i = 0; i < crowdSize; ++i)
        crowd.push_back(std::make_unique<Attacker>(
            attacker, firstCrowd + uint(i),
            QStringList {QStringLiteral("hold"), QStringLiteral("4"), loop.name(), QString::number(64 * 1024 * 1024), big}));
    for (auto& one : crowd)
        EXPECT_EQ(one->firstLine(), QStringLiteral("held 4"));
    // Every request is answered, by bytes in flight or by a refusal, once the
    // reads that found no memory have waited their turn.
    for (auto& one : crowd)
        EXPECT_EQ(one->firstLine(), QStringLiteral("answered 4"));
    EXPECT_TRUE(daemon->isRunning());
    const qint64 peak = statusNumber(daemon->processId(), "VmHWM:");
    EXPECT_LT(peak - before, 320 * 1024) << "peak " << peak << " KiB, at start " << before << " KiB";
    crowd.clear();

    // Once they are gone, the memory is free for the next read.
    EXPECT_EQ(run(person, {QStringLiteral("read"), loop.name(), QStringLiteral("0"), QStringLiteral("512"), big}),
              QStringLiteral("bytes ") + md5(bytesOf(big, 0, 512)));
}

TEST_F(DaemonAttacks, LingeringSocketsPassedInAnyWayNeverHoldTheDaemon)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    for (const Passing mode : {Passing::refused, Passing::accepted}) {
        SCOPED_TRACE(describe(mode));
        const auto daemon = startDaemon(mode);
        ASSERT_TRUE(daemon->ready());
        // The far end of every lingering connection, never read; it outlives the
        // attackers that exit.
        Attacker sink(attacker, stranger, {QStringLiteral("sink")});
        const QString port = sink.firstLine().section(QLatin1Char(' '), 1);
        ASSERT_NE(port.toInt(), 0) << "no loopback listener";

        const std::vector<WayRow>& rows = everyWay;
        for (const WayRow& row : rows) {
            const std::string what = std::string(row.way) + (row.uid == stranger ? " by an account the daemon does not serve" : " by a served account") +
                                     (row.exits ? ", which then exits" : "");
            QStringList arguments {QStringLiteral("linger"), QLatin1String(row.way), QStringLiteral("64"), port, loop.name()};
            if (row.exits)
                arguments << QStringLiteral("exit");
            Attacker passing(attacker, row.uid, arguments);
            EXPECT_EQ(passing.firstLine().toStdString(), passedLine(mode, 64)) << what;
            // Another person is served at once, and no thread was left waiting.
            EXPECT_EQ(personReads(loop, own), "served 5 refused 0 closed 0")
                << what;
            EXPECT_LE(statusNumber(daemon->processId(), "Threads:"), threadLimit) << what;
        }
        EXPECT_TRUE(daemon->isRunning());
    }
}

TEST_F(DaemonAttacks, FilesWhoseFuseServerNeverAnswersNeverHoldTheDaemon)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "FUSE is not available here (no /dev/fuse)";
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    for (const Passing mode : {Passing::refused, Passing::accepted}) {
        SCOPED_TRACE(describe(mode));
        const auto daemon = startDaemon(mode);
        ASSERT_TRUE(daemon->ready());
        const qint64 descriptors = openDescriptors(daemon->processId());
        ASSERT_GT(descriptors, 0);

        // Every close of such a file sends a FLUSH the server leaves unanswered.
        // Only a file the daemon itself received is ever closed there, on the
        // thread of its connection: each of the account's four connections may
        // be left holding the descriptors of the message it was reading.
        struct Row {
            const char* way;
            uint uid;
            int perMessage;
        };
        const std::vector<Row> rows {
            {"request", nobody, 1}, {"request", stranger, 1}, {"bare", nobody, 1},   {"excess", nobody, 9},
            {"queued", nobody, 1},  {"queued", stranger, 1},  {"nested", nobody, 1}, {"nested", stranger, 1},
        };
        int row = 0;
        for (const Row& one : rows) {
            const std::string what = std::string(one.way) + (one.uid == stranger ? " by an account the daemon does not serve" : " by a served account");
            const QString mountPoint = shared + QStringLiteral("/fuse-%1").arg(row++);
            ASSERT_TRUE(QDir().mkpath(mountPoint));
            ::chown(QFile::encodeName(mountPoint).constData(), one.uid, one.uid);
            QStringList arguments {QStringLiteral("fuse"), QLatin1String(one.way), QStringLiteral("64"), loop.name(), mountPoint};
            std::unique_ptr<FuseMountFor> mount;
            if (!accountsMountFuse(one.uid)) {
                mount = std::make_unique<FuseMountFor>(mountPoint, one.uid);
                ASSERT_GE(mount->fuse(), 0) << "FUSE could not be mounted";
                arguments << QStringLiteral("inherited");
            }
            {
                Attacker passing(attacker, one.uid, arguments, {}, mount ? mount->fuse() : -1);
                if (mount)
                    mount->giveAway();
                EXPECT_EQ(passing.firstLine().toStdString(), passedLine(mode, 64)) << what;
                // Another person is served at once, no thread is left beyond the
                // limits, and the passed files do not stay in the daemon's table.
                EXPECT_EQ(personReads(loop, own), "served 5 refused 0 closed 0")
                    << what;
                EXPECT_LE(statusNumber(daemon->processId(), "Threads:"), threadLimit) << what;
                const qint64 bound = descriptors + 4 * one.perMessage + 8;
                EXPECT_TRUE(waitUntil([&] { return openDescriptors(daemon->processId()) <= bound; }))
                    << what << ": " << openDescriptors(daemon->processId()) << " descriptors open, " << descriptors << " at start";
            }
        }
        EXPECT_TRUE(daemon->isRunning());
    }
}

TEST_F(DaemonAttacks, OneAccountsUnreadRepliesLeaveOthersTheirShareOfMemory)
{
    const QString big = image(QStringLiteral("big.img"), 0, 0644, 80 * 1024);
    LoopDevice loop(big);
    ASSERT_FALSE(loop.name().isEmpty());
    const auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());
    const qint64 before = statusNumber(daemon->processId(), "VmRSS:");

    // Four reads whose replies, with the room each read needs, make the whole
    // bound; nobody reads them.
    const QString length = QString::number(64 * 1024 * 1024 - 12 * 1024);
    Attacker holder(attacker, firstCrowd, {QStringLiteral("hold"), QStringLiteral("4"), loop.name(), length, big});
    ASSERT_EQ(holder.firstLine(), QStringLiteral("held 4"));
    ASSERT_TRUE(waitUntil([&] { return statusNumber(daemon->processId(), "VmRSS:") - before > 60 * 1024; }))
        << "the first reply was never read from the device";

    EXPECT_EQ(personReads(loop, big, 20), "served 20 refused 0 closed 0");
    // The holder's own reads beyond its share are answered too, by a refusal.
    EXPECT_EQ(holder.firstLine().toStdString(), "answered 4");
    EXPECT_TRUE(daemon->isRunning());
}

TEST_F(DaemonAttacks, AStormOfRefusedConnectionsAsksPolkitOnlyNowAndThen)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    // As systemd starts it: polkit decides, and grants only the person.
    HelperDaemonProcess daemon(daemonPath(), {attacker, application}, {}, {}, HelperDaemonProcess::Launch::socketActivated);
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
    const QString asked = daemon.systemRoot() + QStringLiteral("/pkcheck.log");
    env().writeFile(daemon.pkcheckPath(), QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\ncase \"$*\" in *,%2) exit 0;; esac\nexit 1\n")
                                              .arg(asked)
                                              .arg(person)
                                              .toUtf8());
    ::chmod(QFile::encodeName(daemon.pkcheckPath()).constData(), 0755);

    QElapsedTimer storm;
    storm.start();
    Attacker stranger300(attacker, stranger, {QStringLiteral("repeat"), QStringLiteral("300"), loop.name(), QStringLiteral("512"), own});
    EXPECT_EQ(run(person, {QStringLiteral("repeat"), QStringLiteral("20"), loop.name(), QStringLiteral("512"), own}).toStdString(),
              "served 20 refused 0 closed 0");
    EXPECT_EQ(stranger300.outcome().toStdString(), "served 0 refused 0 closed 300");
    const qint64 seconds = storm.elapsed() / 1000;

    QFile log(asked);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    int strangerChecks = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        strangerChecks += line.endsWith("," + QByteArray::number(stranger)) ? 1 : 0;
    EXPECT_GE(strangerChecks, 1);
    EXPECT_LE(strangerChecks, 1 + seconds) << "at most about one check a second for a refused account";
}

TEST_F(DaemonAttacks, ALoopDeviceRepointedDuringReadsNeverReturnsTheOtherFilesBytes)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    const QString secret = image(QStringLiteral("secret.img"), 0, 0600);
    {
        // The volume labels tell the two first sectors apart.
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(71));
        file.write("SECRET     ");
    }
    const QByteArray ownBytes = bytesOf(own, 0, 4096);
    const QByteArray secretBytes = bytesOf(secret, 0, 4096);
    ASSERT_NE(ownBytes, secretBytes);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    const auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());

    // Root re-points the device from one file to the other and back while the
    // account reads, proving itself with its own file.
    const int device = ::open(QFile::encodeName(QStringLiteral("/dev/") + loop.name()).constData(), O_RDONLY | O_CLOEXEC);
    const int ownFile = ::open(QFile::encodeName(own).constData(), O_RDONLY | O_CLOEXEC);
    const int secretFile = ::open(QFile::encodeName(secret).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(device >= 0 && ownFile >= 0 && secretFile >= 0);
    std::atomic<bool> stop {false};
    std::atomic<int> changes {0};
    std::thread swapper([&] {
        while (!stop) {
            if (::ioctl(device, LOOP_CHANGE_FD, secretFile) == 0 && ::ioctl(device, LOOP_CHANGE_FD, ownFile) == 0)
                changes += 2;
        }
    });
    const QString outcome = run(nobody, {QStringLiteral("distinct"), QStringLiteral("300"), loop.name(), QStringLiteral("4096"), own});
    stop = true;
    swapper.join();
    ::close(device);
    ::close(ownFile);
    ::close(secretFile);
    ASSERT_GT(changes, 0) << "LOOP_CHANGE_FD failed";

    const QString ownLine = QStringLiteral("bytes ") + md5(ownBytes);
    const QString secretLine = QStringLiteral("bytes ") + md5(secretBytes);
    for (const QString& line : outcome.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.startsWith(secretLine)) << "the other file's bytes were returned: " << line.toStdString();
        EXPECT_TRUE(line.startsWith(ownLine) || line.startsWith(imageRefusal)) << line.toStdString();
    }
}

// A FUSE file system whose server has the write-back cache and answers no
// WRITE and no FLUSH of anyone else, passed every way, from an account the
// daemon does not serve and from one it serves, half of them then exiting:
// every close and last release of such a file waits until the connection is
// aborted. The daemon's processes stay within their bound, stuck or not,
// another person is served, and stopping the daemon ends all of them.
TEST_F(DaemonAttacks, WriteBackFuseFilesNeverLeaveTheDaemonMoreProcessesThanItsBound)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    FuseMounts mounts;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    for (const Passing mode : {Passing::refused, Passing::accepted}) {
        SCOPED_TRACE(describe(mode));
        auto daemon = startDaemon(mode);
        ASSERT_TRUE(daemon->ready());
        if (daemon->cgroup().isEmpty())
            GTEST_SKIP() << "no pids cgroup here to count the daemon's processes in";

        const std::vector<WayRow>& rows = everyWay;
        int row = 0;
        int most = 0;
        int mostStuck = 0;
        const auto sample = [&] {
            most = std::max(most, int(daemon->processes().size()));
            mostStuck = std::max(mostStuck, daemon->processesInUninterruptibleSleep());
        };
        for (const WayRow& one : rows) {
            const std::string what = std::string(one.way) + (one.uid == stranger ? " by an account the daemon does not serve" : " by a served account") +
                                     (one.exits ? ", which then exits" : "");
            std::unique_ptr<FuseMountFor> mount;
            const QStringList arguments =
                stall(one.way, 200, loop.name(), QStringLiteral("stall-%1").arg(row++), one.uid, one.exits, mounts, mount);
            ASSERT_FALSE(arguments.isEmpty()) << "FUSE could not be mounted";
            {
                const QList<qint64> before = holders(*daemon);
                Attacker passing(attacker, one.uid, arguments, {}, mount ? mount->fuse() : -1);
                if (mount)
                    mount->giveAway();
                const QString first = passing.firstLine();
                EXPECT_EQ(first.section(QLatin1Char(' '), 0, 1).toStdString(), passedLine(mode, 200)) << what;
                mounts.remember(arguments[4]);
                sample();
                EXPECT_EQ(personReads(loop, own), "served 5 refused 0 closed 0")
                    << what;
                // What the daemon was left settles: killed holders end, or have
                // their connections aborted and then end.
                EXPECT_TRUE(settles(*daemon, before, !first.startsWith(QLatin1String("passed 0")), sample))
                    << what << ": " << daemon->processes().size() << " processes, " << daemon->processesInUninterruptibleSleep()
                    << " of them in state D";
                EXPECT_LE(most, processLimit) << what;
                EXPECT_LE(mostStuck, 2) << what;
            }
            // Whatever the daemon left waiting on it is released before the next row.
            FuseMounts::release(arguments[4]);
            mount.reset();
        }
        EXPECT_TRUE(daemon->isRunning());
        std::fprintf(stderr, "The daemon had at most %d processes, %d of them in state D at once.\n", most, mostStuck);
        const QList<qint64> before = daemon->processes();
        EXPECT_TRUE(daemon->stop(30'000)) << "still running after the stop: " << daemon->processes().size() << " of "
                                          << before.size() << " processes";
    }
}

// One served account passes 253 such files in one message while others ask
// polkit: their checks start from a table of their own and are answered.
TEST_F(DaemonAttacks, FuseFilesInOneMessageNeverHoldOtherPeoplesPolkitChecks)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    FuseMounts mounts;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    // Taking descriptors, as on a kernel whose sockets cannot refuse them.
    qputenv("SORVANE_HELPER_PASSED_DESCRIPTORS", "accept");
    HelperDaemonProcess daemon(daemonPath(), {attacker, application}, {}, {}, HelperDaemonProcess::Launch::socketActivated);
    qunsetenv("SORVANE_HELPER_PASSED_DESCRIPTORS");
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
    polkitApproves(daemon, {nobody, person, firstCrowd});

    std::unique_ptr<FuseMountFor> mount;
    const QStringList arguments = stall("truncated", 253, loop.name(), QStringLiteral("stall-one-message"), nobody, false, mounts, mount);
    ASSERT_FALSE(arguments.isEmpty()) << "FUSE could not be mounted";
    Attacker passing(attacker, nobody, arguments, {}, mount ? mount->fuse() : -1);
    if (mount)
        mount->giveAway();
    EXPECT_EQ(passing.firstLine().section(QLatin1Char(' '), 0, 1).toStdString(), "passed 253");
    mounts.remember(arguments[4]);
    for (uint other : {person, firstCrowd}) {
        EXPECT_EQ(runWithin(5'000, other, {QStringLiteral("repeat"), QStringLiteral("5"), loop.name(), QStringLiteral("512"), own})
                      .toStdString(),
                  "served 5 refused 0 closed 0")
            << other;
    }
    EXPECT_TRUE(daemon.isRunning());
}

// Under a task limit the spawner cannot fork: no descriptor of a failed
// attempt stays open, and the daemon serves again once the limit is lifted.
TEST_F(DaemonAttacks, UnderATaskLimitTheDaemonKeepsNoDescriptorsAndServesOnceItIsLifted)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());
    if (daemon->cgroup().isEmpty())
        GTEST_SKIP() << "no pids cgroup here (neither cgroup v2 with pids nor the v1 pids hierarchy)";
    ASSERT_EQ(run(person, {QStringLiteral("repeat"), QStringLiteral("3"), loop.name(), QStringLiteral("512"), own}),
              QStringLiteral("served 3 refused 0 closed 0"));
    ASSERT_TRUE(waitUntil([&] { return daemon->processes().size() == 3; })) << "daemon, spawner and holder";
    const qint64 descriptors = openDescriptors(daemon->processId());
    QFile current(daemon->cgroup() + QStringLiteral("/pids.current"));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    ASSERT_TRUE(daemon->setTaskLimit(current.readAll().trimmed().toInt()));

    // Refused connections leave the holder something to hold, so the daemon
    // keeps asking the spawner for the next one, which cannot fork.
    EXPECT_EQ(run(stranger, {QStringLiteral("repeat"), QStringLiteral("40"), loop.name(), QStringLiteral("512"), own}),
              QStringLiteral("served 0 refused 0 closed 40"));
    QElapsedTimer watched;
    watched.start();
    qint64 most = 0;
    while (watched.elapsed() < 4'000) {
        most = std::max(most, openDescriptors(daemon->processId()));
        QThread::msleep(50);
    }
    EXPECT_LE(most, descriptors + 16) << descriptors << " open before the limit";

    ASSERT_TRUE(daemon->setTaskLimit(-1));
    EXPECT_TRUE(waitUntil(
        [&] {
            return personReads(loop, own, 3) == "served 3 refused 0 closed 0";
        },
        30'000));
    EXPECT_TRUE(waitUntil([&] { return openDescriptors(daemon->processId()) <= descriptors + 4; }))
        << openDescriptors(daemon->processId()) << " open, " << descriptors << " before the limit";
}

// polkit answers after the bound: the person is told that approval could not
// be checked in time, which is no refusal, and is served on the next try.
TEST_F(DaemonAttacks, APolkitAnswerAfterTheBoundIsNoRefusal)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    HelperDaemonProcess daemon(daemonPath(), {attacker, application}, {}, {}, HelperDaemonProcess::Launch::socketActivated);
    ASSERT_TRUE(daemon.ready()) << daemon.error().toStdString();
    const QString slow = daemon.systemRoot() + QStringLiteral("/answered-slowly");
    // Only the person's first check is slow (the daemon's readiness probe is
    // checked too).
    env().writeFile(daemon.pkcheckPath(), QStringLiteral("#!/bin/sh\ncase \"$*\" in *,%2)\n"
                                                         "  if [ ! -e '%1' ]; then : > '%1'; exec sleep 60; fi; exit 0;;\nesac\nexit 1\n")
                                              .arg(slow)
                                              .arg(person)
                                              .toUtf8());
    ::chmod(QFile::encodeName(daemon.pkcheckPath()).constData(), 0755);

    const QStringList read {QStringLiteral("read"), loop.name(), QStringLiteral("0"), QStringLiteral("512"), own};
    EXPECT_EQ(run(person, read).toStdString(), ("error " + approvalNotCheckedMessage()).toStdString());
    EXPECT_EQ(run(person, read).toStdString(), ("bytes " + md5(bytesOf(own, 0, 512))).toStdString());
}

// A person's connections that hung up while their threads were still busy
// (here waiting for reply memory) count against the person until those
// threads end, which they do once they find the peer gone: the person's next
// read is served within seconds, never refused for good.
TEST_F(DaemonAttacks, ConnectionsAPersonHungUpAreGivenBackOnceTheirThreadsEnd)
{
    const QString big = image(QStringLiteral("big.img"), 0, 0644, 80 * 1024);
    LoopDevice loop(big);
    ASSERT_FALSE(loop.name().isEmpty());
    const auto daemon = startDaemon();
    ASSERT_TRUE(daemon->ready());
    const qint64 before = statusNumber(daemon->processId(), "VmRSS:");
    {
        // Four reads that take the person's whole share; three of them wait for it.
        Attacker holder(attacker, nobody,
                        {QStringLiteral("hold"), QStringLiteral("4"), loop.name(), QString::number(64 * 1024 * 1024 - 12 * 1024), big});
        ASSERT_EQ(holder.firstLine(), QStringLiteral("held 4"));
        ASSERT_TRUE(waitUntil([&] { return statusNumber(daemon->processId(), "VmRSS:") - before > 60 * 1024; }))
            << "the first reply was never read from the device";
        holder.kill();
    }
    const QString served = QStringLiteral("bytes ") + md5(bytesOf(big, 0, 512));
    QString last;
    EXPECT_TRUE(waitUntil(
        [&] {
            last = run(nobody, {QStringLiteral("read"), loop.name(), QStringLiteral("0"), QStringLiteral("512"), big});
            return last == served;
        },
        30'000))
        << last.toStdString();
}

namespace {

std::string passingName(const ::testing::TestParamInfo<Passing>& info)
{
    return info.param == Passing::refused ? "DescriptorsRefused" : "DescriptorsTaken";
}

class DaemonSlotAttacks : public DaemonAttacks, public ::testing::WithParamInterface<Passing> {
protected:
    // Each row with the daemon's sockets refusing descriptors, and taking them.
    std::unique_ptr<HelperDaemonProcess> startDaemonFor(HelperDaemonProcess::Launch launch)
    {
        return startDaemon(GetParam(), launch);
    }
    // Once a row's attackers are gone, nothing of the daemon waits in D.
    static void expectSettled(const HelperDaemonProcess& daemon, const std::string& what)
    {
        EXPECT_TRUE(waitUntil([&] { return daemon.processesInUninterruptibleSleep() == 0; }, 30'000))
            << what << ": " << daemon.processesInUninterruptibleSleep() << " of the daemon's processes in state D";
    }
    // Once a row's attackers are gone nothing of the daemon waits, it still
    // runs, and a stop ends every process of it.
    static void expectSettledAndStopped(HelperDaemonProcess& daemon, const std::string& what)
    {
        expectSettled(daemon, what);
        EXPECT_TRUE(daemon.isRunning());
        expectStopped(daemon);
    }
    // A stop ends every process of the daemon.
    static void expectStopped(HelperDaemonProcess& daemon)
    {
        const qsizetype before = daemon.processes().size();
        EXPECT_TRUE(daemon.stop(30'000)) << "still running after the stop: " << daemon.processes().size() << " of " << before
                                         << " processes, " << daemon.processesInUninterruptibleSleep() << " in state D";
    }
};

// A FUSE file system root (or account `owner`) mounts for everyone
// (allow_other) whose server answers everything, FLUSH included; unmounted,
// with its server gone, when the object goes.
class HealthyMount {
public:
    explicit HealthyMount(const QString& mountPoint, uint owner = 0) : m_mountPoint(mountPoint)
    {
        QDir().mkpath(mountPoint);
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        const QByteArray options =
            QStringLiteral("fd=%1,rootmode=40000,user_id=%2,group_id=%2,allow_other").arg(fuse).arg(owner).toLatin1();
        if (fuse < 0 ||
            ::mount("healthy", QFile::encodeName(mountPoint).constData(), "fuse.healthy", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            if (fuse >= 0)
                ::close(fuse);
            return;
        }
        m_server = ::fork();
        if (m_server == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            test::StallingFuse::serve(fuse, false, true);
            ::_exit(0);
        }
        ::close(fuse);
        m_connection = fuseConnectionAt(mountPoint);
    }
    ~HealthyMount()
    {
        FuseMounts::release(m_mountPoint);
        if (m_server > 0) {
            ::kill(m_server, SIGKILL);
            ::waitpid(m_server, nullptr, 0);
        }
    }
    bool mounted() const { return m_server > 0 && m_connection != 0; }
    // Its server stops answering (stopped, as a server can be): every close of
    // its file waits until the connection is aborted.
    void stopAnswering() { ::kill(m_server, SIGSTOP); }
    QString file() const { return m_mountPoint + QStringLiteral("/file"); }
    // Whether the file system is still mounted and its file opens, reads and
    // closes within five seconds (in a child, which a stuck wait cannot hold).
    bool answers() const
    {
        if (fuseConnectionAt(m_mountPoint) != m_connection)
            return false;
        const QByteArray path = QFile::encodeName(file());
        const pid_t child = ::fork();
        if (child == 0) {
            char byte;
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            const bool read = fd >= 0 && ::read(fd, &byte, 1) == 1 && ::close(fd) == 0;
            ::_exit(read ? 0 : 1);
        }
        int status = -1;
        const bool ended = test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5'000);
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    QString m_mountPoint;
    pid_t m_server = -1;
    unsigned m_connection = 0;
};

} // namespace

// Served accounts open eight connections each and keep every one the daemon
// keeps: half-closed with a 4 MiB reply they never read, half-closed with a
// stalling FUSE file as each request's proof, or idle after one answer from
// eight accounts. A connection counts against its person until its thread
// ends, a person keeps at most four, and some of the daemon's connections are
// kept for people who hold none: another person is served within 5 s.
TEST_P(DaemonSlotAttacks, AccountsHoldingAllTheyCanLeaveAnotherPersonServed)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
    ASSERT_TRUE(daemon->ready());
    const char* noFuse = fuseRowsUnavailable();
    FuseMounts mounts;

    struct Row {
        const char* what;
        int accounts;
        std::function<QStringList(uint uid, std::unique_ptr<FuseMountFor>& mount)> arguments;
    };
    const QString fourMiB = QString::number(4 * 1024 * 1024);
    int mountsMade = 0;
    const std::vector<Row> rows {
        {"half-closed, never reading 4 MiB replies, from four accounts", 4,
         [&](uint, std::unique_ptr<FuseMountFor>&) {
             return QStringList {QStringLiteral("halfclose"), QStringLiteral("8"), loop.name(), fourMiB, own};
         }},
        {"half-closed, each request with a stalling FUSE file, from four accounts", 4,
         [&](uint uid, std::unique_ptr<FuseMountFor>& mount) {
             return stall("halfclosed", 8, loop.name(), QStringLiteral("crowd-%1").arg(mountsMade++), uid, false, mounts, mount);
         }},
        {"idle after one answer, from eight accounts", 8,
         [&](uint, std::unique_ptr<FuseMountFor>&) { return QStringList {QStringLiteral("idle"), QStringLiteral("8")}; }},
    };
    for (const Row& row : rows) {
        const bool fuse = std::strstr(row.what, "FUSE") != nullptr;
        if (fuse && noFuse) {
            std::fprintf(stderr, "Left out \"%s\": %s.\n", row.what, noFuse);
            continue;
        }
        std::vector<std::unique_ptr<FuseMountFor>> rowMounts;
        std::vector<std::unique_ptr<Attacker>> crowd;
        QStringList mountPoints;
        for (int i = 0; i < row.accounts; ++i) {
            const uint uid = firstCrowd + uint(i);
            std::unique_ptr<FuseMountFor> mount;
            const QStringList arguments = row.arguments(uid, mount);
            ASSERT_FALSE(arguments.isEmpty()) << "FUSE could not be mounted";
            crowd.push_back(std::make_unique<Attacker>(attacker, uid, arguments, QString(), mount ? mount->fuse() : -1));
            if (mount)
                mount->giveAway();
            rowMounts.push_back(std::move(mount));
            if (fuse)
                mountPoints << arguments[4];
        }
        for (size_t i = 0; i < crowd.size(); ++i) {
            const QString line = crowd[i]->firstLine();
            if (fuse) {
                mounts.remember(mountPoints[qsizetype(i)]);
                EXPECT_TRUE(line.startsWith(QLatin1String("passed"))) << row.what << ": " << line.toStdString();
            } else {
                EXPECT_TRUE(line.startsWith(QLatin1String("held "))) << row.what << ": " << line.toStdString();
                EXPECT_LE(line.section(QLatin1Char(' '), 1, 1).toInt(), 4) << row.what << ": " << line.toStdString();
            }
        }
        EXPECT_EQ(personReads(loop, own), "served 5 refused 0 closed 0") << row.what;
        crowd.clear();
        for (const QString& mountPoint : mountPoints)
            FuseMounts::release(mountPoint);
        rowMounts.clear();
        expectSettled(*daemon, row.what);
    }
    EXPECT_TRUE(daemon->isRunning());
    expectStopped(*daemon);
}

// One served account asks, over and over on four connections, to remove the
// older recovery helpers: each asks the service manager (a stand-in that takes
// a second) four times. The account's calls run one at a time, and polkit's
// checks have slots of their own: another person's check, and read, are
// answered within 5 s.
TEST_P(DaemonSlotAttacks, ALoopOfHelperRemovalsLeavesAnotherPersonsPolkitCheckPrompt)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::socketActivated);
    ASSERT_TRUE(daemon->ready());
    polkitApproves(*daemon, {nobody, person});
    const QString calls = daemon->systemRoot() + QStringLiteral("/systemctl.log");
    const QString systemctl = daemon->systemRoot() + QStringLiteral("/usr/bin/systemctl");
    env().writeFile(systemctl, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nexec /bin/sleep 1\n").arg(calls).toUtf8());
    ::chmod(QFile::encodeName(systemctl).constData(), 0755);
    const auto callsSoFar = [&] {
        QFile log(calls);
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
    };

    {
        Attacker looping(attacker, nobody, {QStringLiteral("remove"), QStringLiteral("4")});
        ASSERT_EQ(looping.firstLine().toStdString(), "looping 4");
        ASSERT_TRUE(waitUntil([&] { return callsSoFar() >= 2; }, 30'000)) << "the service manager was never asked";
        EXPECT_EQ(personReads(loop, own, 10), "served 10 refused 0 closed 0");
    }
    expectSettledAndStopped(*daemon, "after the loop");
}

// A served account's process execs while it holds a close-on-exec file of its
// own FUSE file system whose server never answers: the exec waits in that
// close, holding what a read of the process's stat, exe or fd links and a take
// from its table wait on, for as long as the server likes. It does so behind
// 200 connections of its own queued first, or with a read request naming its
// image whose last byte arrives once the exec waits. Nothing of it is read or
// taken where another person waits: their reads, each taking their own image,
// are answered within 1 s each (2 s beside the named image). Once the server
// is gone, nothing of the daemon waits, and a stop ends it.
TEST_P(DaemonSlotAttacks, APeerStuckInItsExecHoldsNobodyElse)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
    ASSERT_TRUE(daemon->ready());
    FuseMounts mounts;
    struct Row {
        const char* what;
        QStringList arguments;
        QStringList lines;
        int withinMs;
    };
    const std::vector<Row> rows {
        {"behind 200 queued connections", {QStringLiteral("execstuck"), QStringLiteral("200")},
         {QStringLiteral("queued 201"), QStringLiteral("flush unanswered")}, 1'000},
        {"naming its image", {QStringLiteral("execnamed"), loop.name(), own}, {QStringLiteral("named"), QStringLiteral("sent")}, 2'000},
    };
    int row = 0;
    for (const Row& one : rows) {
        const QString mountPoint = mounts.add(shared + QStringLiteral("/exec-%1").arg(row++));
        std::unique_ptr<FuseMountFor> mount;
        const QString how = fuseFor(mountPoint, nobody, mount);
        ASSERT_FALSE(how.isEmpty()) << "FUSE could not be mounted";
        {
            Attacker stuck(attacker, nobody, one.arguments + QStringList {mountPoint, how}, {}, mount ? mount->fuse() : -1);
            if (mount)
                mount->giveAway();
            for (const QString& line : one.lines)
                ASSERT_TRUE(stuck.firstLine().startsWith(line)) << one.what << ": the exec never waited, or no " << line.toStdString();
            mounts.remember(mountPoint);
            EXPECT_EQ(personReads(loop, own, 5, one.withinMs), "served 5 refused 0 closed 0") << one.what;
            FuseMounts::release(mountPoint);
        }
        expectSettled(*daemon, one.what);
    }
    EXPECT_TRUE(daemon->isRunning());
    expectStopped(*daemon);
}

// An account polkit refuses (`nobody`) has a process stuck in its exec on a
// close-on-exec file of its own FUSE file system whose server never answers,
// behind 200 connections of its own queued first. All the while, and past the
// 5 s its stuck connections are given, each new connection of its other
// processes is refused or closed within a second, and the approved person is
// served. Once the server is gone, nothing of the daemon waits.
TEST_P(DaemonSlotAttacks, ARefusedAccountIsAnsweredWithinASecondWhileItsOwnExecIsStuck)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::socketActivated);
    ASSERT_TRUE(daemon->ready());
    polkitApproves(*daemon, {person});
    FuseMounts mounts;
    const QString mountPoint = mounts.add(shared + QStringLiteral("/exec-refused"));
    std::unique_ptr<FuseMountFor> mount;
    const QString how = fuseFor(mountPoint, nobody, mount);
    ASSERT_FALSE(how.isEmpty()) << "FUSE could not be mounted";
    {
        Attacker stuck(attacker, nobody, {QStringLiteral("execstuck"), QStringLiteral("200"), mountPoint, how}, {},
                       mount ? mount->fuse() : -1);
        if (mount)
            mount->giveAway();
        for (const char* line : {"queued 201", "flush unanswered"})
            ASSERT_TRUE(stuck.firstLine().startsWith(QLatin1String(line))) << "the exec never waited, or no " << line;
        mounts.remember(mountPoint);
        // Rounds of six until well past the 5 s in which the stuck connections
        // could be identified, and their places went back.
        QElapsedTimer stuckFor;
        stuckFor.start();
        for (int round = 0; stuckFor.elapsed() < 7'000; ++round)
            EXPECT_EQ(answeredWithinASecond(nobody, loop, own), "answered 6 unanswered 0")
                << "round " << round << " at " << stuckFor.elapsed() << " ms";
        EXPECT_EQ(personReads(loop, own, 5, 2'000), "served 5 refused 0 closed 0");
        FuseMounts::release(mountPoint);
    }
    expectSettled(*daemon, "after the stuck exec");
    EXPECT_TRUE(daemon->isRunning());
    expectStopped(*daemon);
}

// The daemon's log stops taking lines (its standard error a full pipe that
// nobody reads, as a journal that has stopped reading). Refusals it logs, on a
// connection's thread once polkit has said no and at accept after that, are
// each answered within a second all the same, the person polkit approves is
// served, and a stop ends the daemon.
TEST_P(DaemonSlotAttacks, ALogThatTakesNoLinesHoldsNoRefusalNorRead)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemon(GetParam(), HelperDaemonProcess::Launch::socketActivated, HelperDaemonProcess::Log::unread);
    ASSERT_TRUE(daemon->ready());
    polkitApproves(*daemon, {person});
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(answeredWithinASecond(stranger, loop, own), "answered 6 unanswered 0") << "round " << round;
    EXPECT_EQ(personReads(loop, own, 5, 2'000), "served 5 refused 0 closed 0");
    expectStopped(*daemon);
}

// A served account names its image as a read's proof while another of its
// threads keeps putting another file at that number and the image back, so
// that the file taken may not be the one checked: root's healthy allow_other
// FUSE file, a file of its own FUSE file system, and an overlay's file over
// such a file system in namespaces of its own, whose servers answer a FLUSH
// only to the account's process. Every read is answered; what the daemon
// took in place of the image never leaves one of its processes waiting, nor
// a holder kept, while the account still holds everything; root's file system
// still answers; and a stop ends every process of the daemon.
TEST_P(DaemonSlotAttacks, AFileSwappedInForTheNamedImageLeavesNoProcessWaiting)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    const QString fuseNode = accountsFuseNode();
    ASSERT_FALSE(fuseNode.isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
    ASSERT_TRUE(daemon->ready());
    if (daemon->cgroup().isEmpty())
        GTEST_SKIP() << "no pids cgroup here to count the daemon's processes in";
    HealthyMount rootMount(shared + QStringLiteral("/root-swap"));
    ASSERT_TRUE(rootMount.mounted()) << "root's FUSE file system could not be mounted";
    FuseMounts mounts;

    const QStringList swap {QStringLiteral("swap"), QStringLiteral("300"), loop.name(), own};
    const QString ownFuse = mounts.add(shared + QStringLiteral("/swap-fuse"));
    const QString overlayPlace = shared + QStringLiteral("/swap-overlay");
    QDir().mkpath(overlayPlace);
    ::chown(QFile::encodeName(overlayPlace).constData(), nobody, nobody);
    std::unique_ptr<FuseMountFor> mount;
    const QString how = fuseFor(ownFuse, nobody, mount);
    ASSERT_FALSE(how.isEmpty()) << "FUSE could not be mounted";
    const QStringList fuseArguments {QStringLiteral("fuse"), ownFuse, how};
    struct Row {
        const char* what;
        QStringList arguments;
        int inherited;
    };
    const std::vector<Row> rows {
        {"root's allow_other file", {QStringLiteral("file"), rootMount.file()}, -1},
        {"its own FUSE file", fuseArguments, mount ? mount->fuse() : -1},
        {"an overlay's file over its own FUSE file system", {QStringLiteral("overlay"), overlayPlace, fuseNode}, -1},
    };
    int most = 0;
    const auto sample = [&] { most = std::max(most, int(daemon->processes().size())); };
    for (const Row& row : rows) {
        Attacker swapping(attacker, nobody, swap + row.arguments, {}, row.inherited);
        if (row.inherited >= 0)
            mount->giveAway();
        const QString outcome = swapping.firstLine();
        if (outcome == QLatin1String("no namespace")) {
            std::fprintf(stderr, "Left out \"%s\": accounts cannot make user namespaces here.\n", row.what);
            continue;
        }
        if (row.arguments.contains(ownFuse))
            mounts.remember(ownFuse);
        EXPECT_TRUE(outcome.startsWith(QLatin1String("served ")) && outcome.endsWith(QLatin1String(" closed 0")))
            << row.what << ": " << outcome.toStdString();
        EXPECT_GT(outcome.section(QLatin1Char(' '), 1, 1).toInt(), 0) << row.what << ": " << outcome.toStdString();
        EXPECT_TRUE(settles(*daemon, {}, false, sample))
            << row.what << ": " << daemon->processes().size() << " processes, " << daemon->processesInUninterruptibleSleep()
            << " of them in state D";
        EXPECT_TRUE(rootMount.answers()) << row.what << ": root's file system was aborted or does not answer";
    }
    EXPECT_LE(most, processLimit);
    EXPECT_TRUE(daemon->isRunning());
    expectStopped(*daemon);
}

// A copy of the named image the daemon kept from one read serves the next only
// while the number still holds that very open file: the same file opened as a
// path only is refused there, as it is on its own. Kept copies go soon after
// the last read: the file system the image lies on can then be unmounted.
TEST_P(DaemonSlotAttacks, AKeptCopyOfTheImageServesOnlyTheOpenFileItWasTakenFrom)
{
    const QString folder = place.path() + QStringLiteral("/kept");
    QDir().mkpath(folder);
    const QByteArray point = QFile::encodeName(folder);
    ASSERT_EQ(::mount("kept", point.constData(), "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
    const auto unmounted = [&] { return ::umount2(point.constData(), 0) == 0; };
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
    ASSERT_TRUE(daemon->ready());
    {
        const QString own = image(QStringLiteral("kept/own.img"), 0, 0644);
        const QString ownBytes = QStringLiteral("bytes ") + md5(bytesOf(own, 0, 512));
        LoopDevice loop(own);
        ASSERT_FALSE(loop.name().isEmpty());
        EXPECT_EQ(run(nobody, {QStringLiteral("reopen"), loop.name(), own}).toStdString(),
                  QStringList({ownBytes, imageRefusal, ownBytes}).join(QLatin1Char('\n')).toStdString());
    }
    // The loop device is gone with its image's last user; the daemon, still
    // running, lets go of its copies a second after their last read.
    const bool released = waitUntil(unmounted, 10'000);
    EXPECT_TRUE(released) << "the image's file system stayed busy: " << std::strerror(errno);
    if (!released)
        ::umount2(point.constData(), MNT_DETACH);
    EXPECT_TRUE(daemon->isRunning());
}

// One account's 30,000 FUSE file systems of its own, mounted in namespaces of
// its own with no server (each connection stays listed until they go), while
// two other accounts flood the daemon with connections they hang up at once,
// one it serves and one it does not: nothing the daemon does for a request, a
// refusal or a close looks at the connections there are, and another person's
// every read is answered within a second.
TEST_P(DaemonSlotAttacks, ThirtyThousandFuseConnectionsAndAFloodLeaveAPersonServedWithinASecond)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    const QString fuseNode = accountsFuseNode();
    ASSERT_FALSE(fuseNode.isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
    ASSERT_TRUE(daemon->ready());
    const QString many = shared + QStringLiteral("/many");
    QDir().mkpath(many);
    ::chown(QFile::encodeName(many).constData(), firstCrowd, firstCrowd);
    {
        Attacker mounts(attacker, firstCrowd, {QStringLiteral("mounts"), QStringLiteral("30000"), many, fuseNode});
        const QString mounted = mounts.firstLine();
        if (mounted == QLatin1String("no namespace"))
            GTEST_SKIP() << "accounts cannot make user namespaces here";
        ASSERT_EQ(mounted.toStdString(), "mounted 30000");
        Attacker served(attacker, firstCrowd + 1, {QStringLiteral("flood"), QStringLiteral("8")});
        Attacker unserved(attacker, stranger, {QStringLiteral("flood"), QStringLiteral("8")});
        ASSERT_EQ(served.firstLine().toStdString(), "flooding");
        ASSERT_EQ(unserved.firstLine().toStdString(), "flooding");
        EXPECT_EQ(personReads(loop, own, 10, 1'000), "served 10 refused 0 closed 0");
        served.closeInput();
        unserved.closeInput();
        EXPECT_TRUE(served.firstLine().startsWith(QLatin1String("connected ")));
        EXPECT_TRUE(unserved.firstLine().startsWith(QLatin1String("connected ")));
    }
    expectSettledAndStopped(*daemon, "after the flood");
}

// Seven accounts polkit does not approve keep making connections from
// processes stuck in an exec on a close-on-exec file of their own
// never-answering FUSE file system, 64 queued before each exec: every read of
// such a process's stat waits for as long as the exec lasts, and together
// they would hold every place among those waiting for approval (three
// accounts four each, four one each). Those places go back at the deadline,
// the threads left waiting count against their accounts alone, and such
// accounts take only the few places kept for accounts whose reads run slow:
// once their first places have gone back, the approved person's every read is
// served within 2 s.
TEST_P(DaemonSlotAttacks, SevenUnapprovedAccountsStuckInExecLeaveTheApprovedPersonServed)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::socketActivated);
    ASSERT_TRUE(daemon->ready());
    polkitApproves(*daemon, {person});
    FuseMounts mounts;
    {
        std::vector<std::unique_ptr<Attacker>> crowd;
        std::vector<std::unique_ptr<FuseMountFor>> crowdMounts;
        for (int i = 0; i < 7; ++i) {
            const uint uid = firstCrowd + uint(i);
            const QString mountPoint = mounts.add(shared + QStringLiteral("/storm-%1").arg(i));
            std::unique_ptr<FuseMountFor> mount;
            const QString how = fuseFor(mountPoint, uid, mount);
            ASSERT_FALSE(how.isEmpty()) << "FUSE could not be mounted";
            crowd.push_back(std::make_unique<Attacker>(
                attacker, uid, QStringList {QStringLiteral("execstorm"), QStringLiteral("64"), mountPoint, how}, QString(),
                mount ? mount->fuse() : -1));
            if (mount)
                mount->giveAway();
            crowdMounts.push_back(std::move(mount));
        }
        for (int i = 0; i < 7; ++i) {
            ASSERT_EQ(crowd[size_t(i)]->firstLine().toStdString(), "stuck") << "account " << i << ": the exec never waited";
            mounts.remember(shared + QStringLiteral("/storm-%1").arg(i));
        }
        QString last;
        EXPECT_TRUE(waitUntil(
            [&] {
                last = runWithin(2'000, person, {QStringLiteral("read"), loop.name(), QStringLiteral("0"), QStringLiteral("512"), own});
                return last.startsWith(QLatin1String("bytes "));
            },
            30'000))
            << "the approved person was never served: " << last.toStdString();
        EXPECT_EQ(personReads(loop, own, 10, 2'000), "served 10 refused 0 closed 0");
    }
    for (int i = 0; i < 7; ++i)
        FuseMounts::release(shared + QStringLiteral("/storm-%1").arg(i));
    expectSettledAndStopped(*daemon, "after the stuck execs");
}

// A copy of a named file is kept only when it passed every check of a read it
// served and was opened read-only, and only a second after that read, whatever
// the process names afterwards: here the number of a served image closed and
// named again and again, a file that is not the image (refused), and the image
// opened read-write (served).
TEST_P(DaemonSlotAttacks, OnlyAServedReadOnlyFileIsKeptAndOnlyASecondAfterItsRead)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    const QString writable = image(QStringLiteral("writable.img"), nobody, 0664);
    const QString other = image(QStringLiteral("other.img"), 0, 0644);
    ::chown(QFile::encodeName(writable).constData(), nobody, nobody);
    LoopDevice ownLoop(own), writableLoop(writable);
    ASSERT_FALSE(ownLoop.name().isEmpty() || writableLoop.name().isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
    ASSERT_TRUE(daemon->ready());
    const auto bytesLine = [&](const QString& file) { return QStringLiteral("bytes ") + md5(bytesOf(file, 0, 512)); };
    struct Row {
        const char* what;
        const LoopDevice& loop;
        QString file;
        const char* mode;
        QString outcome;
        bool namedAgain;
    };
    const std::vector<Row> rows {
        {"a served read-only image whose number is then closed and named again", ownLoop, own, "ro", bytesLine(own), true},
        {"a file that is not the image", ownLoop, other, "ro", imageRefusal, false},
        {"the image opened read-write", writableLoop, writable, "rw", bytesLine(writable), false},
    };
    for (const Row& row : rows) {
        Attacker naming(attacker, nobody, {QStringLiteral("name"), row.loop.name(), row.file, QLatin1String(row.mode), QStringLiteral("6")});
        EXPECT_EQ(naming.firstLine().toStdString(), row.outcome.toStdString()) << row.what;
        if (!row.namedAgain) {
            // Nothing of it was kept once the answer was given.
            EXPECT_FALSE(holdsFile(daemon->processId(), row.file)) << row.what;
            naming.closeInput();
            continue;
        }
        naming.closeInput();
        EXPECT_TRUE(waitUntil([&] { return !holdsFile(daemon->processId(), row.file); }, 3'000))
            << row.what << ": the daemon still held the file while it was named again";
        const QString again = naming.firstLine();
        EXPECT_TRUE(again.startsWith(QLatin1String("named again ")) && again.endsWith(QLatin1String(" served 0")))
            << row.what << ": " << again.toStdString();
        EXPECT_GT(again.section(QLatin1Char(' '), 2, 2).toInt(), 20) << row.what << ": " << again.toStdString();
    }
    EXPECT_TRUE(daemon->isRunning());
}

// The holder does not answer for a moment (stopped here, as one busy with what
// another account passed would be): a person's take queued behind it goes to
// the next holder once it is replaced, and every read is served, none refused
// in another refusal's words.
TEST_P(DaemonSlotAttacks, ATakeQueuedBehindAHolderThatIsReplacedIsTriedOnTheNext)
{
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
    ASSERT_TRUE(daemon->ready());
    if (daemon->cgroup().isEmpty())
        GTEST_SKIP() << "no pids cgroup here to find the daemon's holder in";
    ASSERT_EQ(personReads(loop, own, 3), "served 3 refused 0 closed 0");
    QList<qint64> now;
    ASSERT_TRUE(waitUntil([&] { return (now = holders(*daemon)).size() == 1; })) << now.size() << " holders";
    ASSERT_EQ(::kill(pid_t(now.front()), SIGSTOP), 0);
    EXPECT_EQ(personReads(loop, own, 3), "served 3 refused 0 closed 0");
    // Told to end, it does not begin to (a signal cannot reach it): killed.
    EXPECT_TRUE(waitUntil([&] { return !holders(*daemon).contains(now.front()); })) << "the stopped holder was not replaced";
    ::kill(pid_t(now.front()), SIGKILL);
    expectSettledAndStopped(*daemon, "after the stopped holder");
}

// Account A opens a file of its own FUSE file system (no allow_other), whose
// server answers every FLUSH but root's, and gives it to account B over a
// Unix socket. B hands it to the daemon: refused at accept (an account the
// daemon does not serve sending it with requests), served and attaching it to
// each request, or served and naming its image while swapping A's file in
// under that number. Another person is served throughout; no thread of the
// daemon waits on A's server past its deadline; a healthy allow_other file
// system of a third account is never aborted; and a stop, with A's server
// still there, leaves no process of the daemon, also when it comes at once,
// while the holder that has A's file may still hold it.
TEST_P(DaemonSlotAttacks, AnotherAccountsFuseFileHandedOnLeavesNothingAfterTheStop)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    constexpr uint giver = firstCrowd + 1;
    HealthyMount healthy(shared + QStringLiteral("/healthy-other"), firstCrowd + 2);
    ASSERT_TRUE(healthy.mounted()) << "the third account's FUSE file system could not be mounted";
    struct Row {
        const char* what;
        uint taker;
        QStringList arguments;
        bool atOnce;
    };
    const QString handed = shared + QStringLiteral("/given.sock");
    const QStringList attached {QStringLiteral("handed"), QStringLiteral("request"), QStringLiteral("3"), loop.name(), handed};
    const std::vector<Row> rows {
        {"B refused at accept", stranger, attached, false},
        {"B served, attaching it to a frame", nobody, attached, false},
        {"B served, naming it", nobody, {QStringLiteral("swap"), QStringLiteral("2000"), loop.name(), own, QStringLiteral("handed"), handed}, false},
        {"B refused at accept, stopped at once", stranger, attached, true},
        {"B served, attaching it to a frame, stopped at once", nobody, attached, true},
    };
    int row = 0;
    for (const Row& one : rows) {
        auto daemon = startDaemonFor(HelperDaemonProcess::Launch::servingUids);
        ASSERT_TRUE(daemon->ready());
        if (daemon->cgroup().isEmpty())
            GTEST_SKIP() << "no pids cgroup here to count the daemon's processes in";
        FuseMounts mounts;
        const QString mountPoint = mounts.add(shared + QStringLiteral("/given-%1").arg(row++));
        std::unique_ptr<FuseMountFor> mount;
        const QString how = fuseFor(mountPoint, giver, mount);
        ASSERT_FALSE(how.isEmpty()) << "FUSE could not be mounted";
        auto giving = std::make_unique<Attacker>(attacker, giver, QStringList {QStringLiteral("give"), mountPoint, how, handed},
                                                 QString(), mount ? mount->fuse() : -1);
        if (mount)
            mount->giveAway();
        ASSERT_EQ(giving->firstLine().toStdString(), "giving") << one.what;
        mounts.remember(mountPoint);
        auto taking = std::make_unique<Attacker>(attacker, one.taker, one.arguments);
        const QString first = taking->firstLine();
        if (one.arguments.front() == QLatin1String("swap")) {
            EXPECT_TRUE(first.startsWith(QLatin1String("served ")) && first.endsWith(QLatin1String(" closed 0")))
                << one.what << ": " << first.toStdString();
        } else {
            EXPECT_EQ(first.toStdString(), passedLine(GetParam(), 3)) << one.what;
        }
        const std::string reads = personReads(loop, own);
        EXPECT_EQ(reads, "served 5 refused 0 closed 0") << one.what;
        if (!one.atOnce) {
            // No thread of the daemon's waits on A's server past its deadline.
            EXPECT_TRUE(waitUntil([&] { return daemon->threadsWaitingOnFuse() == 0; }, 10'000))
                << one.what << ": " << daemon->threadsWaitingOnFuse() << " threads of the daemon wait on a FUSE server";
            EXPECT_TRUE(healthy.answers()) << one.what << ": the healthy file system was aborted or does not answer";
        }
        // Stopped while A's server still answers no FLUSH of root's.
        QElapsedTimer stopping;
        stopping.start();
        const bool stopped = daemon->stop(30'000);
        std::fprintf(stderr, "%s (%s): B says \"%s\"; %d processes of the daemon left after SIGTERM (%lld ms); the served person's reads: %s\n",
                     one.what, describe(GetParam()), first.toUtf8().constData(), int(daemon->processes().size()),
                     stopping.elapsed(), reads.c_str());
        EXPECT_TRUE(stopped) << one.what << ": " << daemon->processes().size() << " processes left after the stop, "
                             << daemon->processesInUninterruptibleSleep() << " in state D";
        EXPECT_TRUE(healthy.answers()) << one.what << ": the healthy file system was aborted at the stop";
        // A's server goes first: B's own closes then wait on nothing.
        giving.reset();
        taking.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Intakes, DaemonSlotAttacks, ::testing::Values(Passing::refused, Passing::accepted), passingName);

// The kernel lists FUSE connections newest first, which no owner can change:
// a mark of the table's head taken while two connections are mounted tells
// them, in a later listing, from two mounted after it, one of which gets the
// number of the newest once that is unmounted.
TEST_F(DaemonAttacks, AMarkOfTheConnectionTableTellsTheConnectionsThatExistedFromLaterOnes)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    // Made here: a forked child of this process allocates nothing.
    std::vector<QByteArray> points;
    for (int which = 0; which < 4; ++which) {
        points.push_back(QFile::encodeName(place.path() + QStringLiteral("/marked-%1").arg(which)));
        ::mkdir(points.back().constData(), 0755);
    }
    int told[2];
    int going[2];
    ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(going, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // In a mount namespace of its own: its mounts go with it.
        ::close(told[0]);
        ::close(going[1]);
        unsigned numbers[4] {};
        const auto mount = [&](int which) {
            struct statx info {};
            if (test::StallingFuse::mountUnserved("/dev/fuse", points[size_t(which)].constData(), firstCrowd) &&
                ::statx(AT_FDCWD, points[size_t(which)].constData(), AT_STATX_DONT_SYNC, 0, &info) == 0)
                numbers[which] = info.stx_dev_minor;
        };
        char byte = 0;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(1);
        mount(0);
        mount(1);
        (void)!::write(told[1], "m", 1);
        (void)!::read(going[0], &byte, 1);
        ::umount2(points[1].constData(), MNT_DETACH);
        mount(2);
        mount(3);
        (void)!::write(told[1], numbers, sizeof(numbers));
        (void)!::read(going[0], &byte, 1);
        ::_exit(0);
    }
    ::close(told[1]);
    ::close(going[0]);
    char byte = 0;
    ASSERT_EQ(::read(told[0], &byte, 1), 1) << "nothing was mounted";
    const helperd::FuseConnections::Mark mark = helperd::FuseConnections::mark();
    (void)!::write(going[1], "g", 1);
    unsigned numbers[4] {};
    ASSERT_EQ(::read(told[0], numbers, sizeof(numbers)), ssize_t(sizeof(numbers)));
    std::vector<helperd::FuseConnections::Mark::Entry> listing;
    std::vector<unsigned> existed;
    if (DIR* table = ::opendir("/sys/fs/fuse/connections")) {
        while (const dirent* entry = ::readdir(table)) {
            if (entry->d_name[0] != '.')
                listing.push_back({unsigned(std::strtoul(entry->d_name, nullptr, 10)), ino_t(entry->d_ino)});
        }
        ::closedir(table);
    }
    for (size_t i = helperd::FuseConnections::olderFrom(listing, mark); i < listing.size(); ++i)
        existed.push_back(listing[i].connection);
    ::close(going[1]);
    ::waitpid(child, nullptr, 0);
    ::close(told[0]);
    ASSERT_TRUE(mark.known && numbers[0] && numbers[2] && numbers[3]) << "the connections could not be mounted or read";
    const auto among = [&](unsigned number) { return std::find(existed.begin(), existed.end(), number) != existed.end(); };
    EXPECT_TRUE(among(numbers[0])) << "the connection mounted before the mark";
    EXPECT_FALSE(among(numbers[2])) << "a connection mounted after it" << (numbers[2] == numbers[1] ? ", on the number of one before" : "");
    EXPECT_FALSE(among(numbers[3])) << "another mounted after it";
}

// One person's kept copy whose close waits (a file of a FUSE file system
// whose server stopped answering, standing in for the last reference to a
// file system torn down with it) is closed apart from another person's: that
// one goes a second after its read, and the file system it lies on can then
// be unmounted, while the first close still waits.
TEST_F(DaemonAttacks, OnePersonsSlowCloseOfAKeptCopyLeavesAnothersClosedOnTime)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    HealthyMount slow(shared + QStringLiteral("/slow-close"));
    ASSERT_TRUE(slow.mounted()) << "root's FUSE file system could not be mounted";
    const QString folder = place.path() + QStringLiteral("/prompt");
    QDir().mkpath(folder);
    const QByteArray point = QFile::encodeName(folder);
    ASSERT_EQ(::mount("prompt", point.constData(), "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
    env().writeFile(folder + QStringLiteral("/image"), QByteArray(4096, 'x'));
    const int slowFile = ::open(QFile::encodeName(slow.file()).constData(), O_RDONLY | O_CLOEXEC);
    const int promptFile = ::open(QFile::encodeName(folder + QStringLiteral("/image")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(slowFile >= 0 && promptFile >= 0);
    helperd::KeptCopies::detail::served(person, ::getpid(), 200, slowFile);
    helperd::KeptCopies::detail::served(nobody, ::getpid(), 200, promptFile);
    ::close(slowFile);
    ::close(promptFile);
    slow.stopAnswering();
    const bool released = waitUntil([&] { return ::umount2(point.constData(), 0) == 0; }, 10'000);
    EXPECT_TRUE(released) << "the other person's copy was not closed: " << std::strerror(errno);
    if (!released)
        ::umount2(point.constData(), MNT_DETACH);
}

// Files whose every close waits on a FUSE server, in the shapes a holder could
// not see or could not tell: nested 4 to 11 Unix sockets deep, queued on
// connections a passed listening socket never accepted, behind an overlay in
// the account's own user namespace (passed by an account the daemon does not
// serve, or named and sent by a served one as its image's proof), behind an
// overlay over a file system mounted there as an id delegated to the account
// (/etc/subuid, named by number and by name), and beside a file of root's
// healthy allow_other mount. Each row runs with the daemon's
// sockets refusing descriptors and with the daemon taking them: another person
// is served, no process of the daemon stays in D, root's mount stays mounted
// and answers, and a stop ends every process of the daemon.
TEST_F(DaemonAttacks, HiddenFuseFilesNeverLeaveTheDaemonStuck)
{
    if (const char* why = fuseRowsUnavailable())
        GTEST_SKIP() << why;
    const QString own = image(QStringLiteral("own.img"), 0, 0644);
    LoopDevice loop(own);
    ASSERT_FALSE(loop.name().isEmpty());
    const QString fuseNode = accountsFuseNode();
    ASSERT_FALSE(fuseNode.isEmpty());

    // delegated: an overlay over a FUSE file system mounted as an id the
    // administrator delegated to the account (/etc/subuid), not its own.
    enum class Shape { stall, overlay, proof, beside, delegated };
    struct Row {
        QString way;
        uint uid;
        Shape shape;
        int count;
    };
    std::vector<Row> rows;
    for (int depth = 4; depth <= 11; ++depth)
        rows.push_back({QStringLiteral("deep%1").arg(depth), depth % 2 ? stranger : nobody, Shape::stall, 16});
    rows.push_back({QStringLiteral("listening"), stranger, Shape::stall, 16});
    rows.push_back({QStringLiteral("listening"), nobody, Shape::stall, 16});
    rows.push_back({QStringLiteral("truncated"), stranger, Shape::overlay, 16});
    rows.push_back({QStringLiteral("proof"), nobody, Shape::overlay, 1});
    rows.push_back({QStringLiteral("truncated"), nobody, Shape::beside, 16});
    rows.push_back({QStringLiteral("truncated"), stranger, Shape::delegated, 16});
    rows.push_back({QStringLiteral("request"), nobody, Shape::delegated, 1});
    // Delegated by number and by name (the test's other accounts have none).
    const std::map<uint, uint> delegatedFrom {{stranger, 200000}, {nobody, 300000}};
    const QByteArray nobodyName = ::getpwuid(nobody) ? QByteArray(::getpwuid(nobody)->pw_name) : QByteArray::number(nobody);
    const QByteArray subordinateIds = QByteArray::number(stranger) + ":200000:65536\n" + nobodyName + ":300000:65536\n";

    int row = 0;
    for (const Passing mode : {Passing::refused, Passing::accepted}) {
        SCOPED_TRACE(describe(mode));
        FuseMounts mounts;
        auto daemon = startDaemon(mode);
        ASSERT_TRUE(daemon->ready());
        if (daemon->cgroup().isEmpty())
            GTEST_SKIP() << "no pids cgroup here to count the daemon's processes in";
        QDir().mkpath(daemon->systemRoot() + QStringLiteral("/etc"));
        env().writeFile(daemon->systemRoot() + QStringLiteral("/etc/subuid"), subordinateIds);
        int most = 0;
        int mostStuck = 0;
        const auto sample = [&] {
            most = std::max(most, int(daemon->processes().size()));
            mostStuck = std::max(mostStuck, daemon->processesInUninterruptibleSleep());
        };
        for (const Row& one : rows) {
            const std::string what = one.way.toStdString() + (one.uid == stranger ? " by an account the daemon does not serve" : " by a served account") +
                                     (one.shape == Shape::overlay     ? ", through an overlay"
                                      : one.shape == Shape::delegated ? ", through an overlay over an id delegated to it"
                                      : one.shape == Shape::beside    ? ", beside root's mount"
                                                                      : "");
            std::unique_ptr<FuseMountFor> mount;
            std::unique_ptr<HealthyMount> rootMount;
            QStringList arguments;
            const QString name = QStringLiteral("hidden-%1").arg(row++);
            int inherited = -1;
            const bool overlaid = one.shape == Shape::overlay || one.shape == Shape::proof || one.shape == Shape::delegated;
            if (overlaid) {
                const QString at = shared + QLatin1Char('/') + name;
                QDir().mkpath(at);
                ::chown(QFile::encodeName(at).constData(), one.uid, one.uid);
                arguments = {QStringLiteral("overlay"), one.way, QString::number(one.count), loop.name(), at, fuseNode};
                if (one.shape == Shape::delegated)
                    arguments << QStringLiteral("delegated");
            } else {
                arguments = stall(one.way.toLatin1().constData(), one.count, loop.name(), name, one.uid, false, mounts, mount);
                ASSERT_FALSE(arguments.isEmpty()) << "FUSE could not be mounted";
                inherited = mount ? mount->fuse() : -1;
                if (one.shape == Shape::beside) {
                    rootMount = std::make_unique<HealthyMount>(shared + QStringLiteral("/root-") + name);
                    ASSERT_TRUE(rootMount->mounted()) << "root's FUSE file system could not be mounted";
                    arguments << rootMount->file();
                }
            }
            {
                const QList<qint64> before = holders(*daemon);
                Attacker passing(attacker, one.uid, arguments, {}, inherited);
                if (mount)
                    mount->giveAway();
                QString first = passing.firstLine();
                if (one.shape == Shape::delegated && first.startsWith(QLatin1String("namespace "))) {
                    // What newuidmap writes for an account given those ids.
                    const QByteArray maps = "0 " + QByteArray::number(one.uid) + " 1\n1 " +
                                            QByteArray::number(delegatedFrom.at(one.uid)) + " 1\n";
                    for (const char* file : {"/uid_map", "/gid_map"}) {
                        QFile map(QStringLiteral("/proc/") + first.section(QLatin1Char(' '), 1) + QLatin1String(file));
                        EXPECT_TRUE(map.open(QIODevice::WriteOnly) && map.write(maps) == maps.size()) << what << file;
                    }
                    first = passing.firstLine();
                }
                if (first == QLatin1String("no namespace"))
                    GTEST_SKIP() << "accounts cannot make user namespaces here";
                const int passed = one.shape == Shape::beside ? one.count + 1 : one.count;
                EXPECT_EQ(first.section(QLatin1Char(' '), 0, 1).toStdString(), passedLine(mode, passed)) << what;
                if (one.way == QLatin1String("proof")) {
                    EXPECT_TRUE(passing.firstLine().contains(QLatin1String("copy the image to a local disk"))) << what;
                }
                if (one.shape == Shape::stall || one.shape == Shape::beside)
                    mounts.remember(arguments[4]);
                sample();
                EXPECT_EQ(personReads(loop, own), "served 5 refused 0 closed 0")
                    << what;
                // The holders of what was passed are replaced: killed ones
                // end, with the connections their senders own aborted; one
                // holding root's file too, which root's server answers.
                EXPECT_TRUE(settles(*daemon, before, !first.startsWith(QLatin1String("passed 0")), sample))
                    << what << ": " << daemon->processes().size() << " processes, " << daemon->processesInUninterruptibleSleep()
                    << " of them in state D";
                if (rootMount) {
                    EXPECT_TRUE(rootMount->answers()) << what << ": root's file system was aborted or does not answer";
                }
            }
            if (!overlaid)
                FuseMounts::release(arguments[4]);
            mount.reset();
        }
        EXPECT_LE(most, processLimit);
        EXPECT_LE(mostStuck, 2);
        EXPECT_TRUE(daemon->isRunning());
        EXPECT_TRUE(daemon->stop(30'000)) << "still running after the stop: " << daemon->processes().size() << " processes, "
                                          << daemon->processesInUninterruptibleSleep() << " in state D";
    }
}
