// Served sequential reads of a disk image: 512-byte reads of its loop device,
// one connection each as the application makes them, through this build's
// Recovery Reader (which takes the image's file the request names from the
// client's table) against the same reads through a Reader built from the
// landing before it took named files (which was sent the file along each
// request), side by side in one run, each serving root on a socket of its own.
// Each side's daemon CPU time per read is printed too; then the same reads each
// naming a newly opened file, which this build's Reader checks in full. Then
// this build's Reader's reads while 5,000 FUSE connections of another account
// are on the machine against the same reads while there are none, taking
// turns. Then what a request costs this build's Reader when the descriptor it
// names is an epoll with a million watches, or a file whose mount comes last in
// a table of 60,000 of the client's own, against an ordinary request in the
// same run.
//
// Usage, as root: helper_served_reads_bench <previous daemon> [reads per round]
#include "helperprotocol/HelperProtocol.h"
#include "helperprotocol/HelperTransport.h"
#include "support/HelperDaemonProcess.h"
#include "support/SideBySide.h"
#include "support/StallingFuse.h"
#include "support/recovery/FATImageTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <vector>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::HelperTransport;

namespace {

// One read request to the daemon at `socket`: naming `file` (this build), or
// sending it along (the landing before). Whether bytes came back.
bool readOnce(const QByteArray& socket, const QString& device, qint64 offset, int file, bool named)
{
    const Deadline deadline = Clock::now() + std::chrono::seconds(30);
    const Descriptor connection(connectTo(socket, deadline));
    if (connection.get() < 0)
        return false;
    HelperRequestEnvelope envelope {SVPrivilegedHelperMethod::readRawBytes, SVHelperRawReadRequest {device, offset, 512}.encode(),
                                    std::nullopt};
    if (named)
        envelope.descriptor = file;
    if (writeFrame(connection.get(), envelope.serialize(), deadline, named ? -1 : file) != Status::ok)
        return false;
    QByteArray frame;
    if (readFrame(connection.get(), frame, deadline) != Status::ok)
        return false;
    const auto reply = HelperReplyEnvelope::parse(frame);
    return reply && !reply->error;
}

// User and system time of a daemon's processes, in seconds: its cgroup's
// where the cgroup counts it (v2), else those of its processes that live now
// (a holder that has ended since takes its own with it).
double daemonCpuSeconds(const test::HelperDaemonProcess& daemon)
{
    QFile stat(daemon.cgroup() + QStringLiteral("/cpu.stat"));
    if (!daemon.cgroup().isEmpty() && stat.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : stat.readAll().split('\n')) {
            if (line.startsWith("usage_usec "))
                return line.mid(11).toDouble() / 1e6;
        }
    }
    double ticks = 0;
    for (qint64 pid : daemon.processes()) {
        QFile process(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!process.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = process.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        ticks += fields.value(11).toDouble() + fields.value(12).toDouble();
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

QString attachLoop(const QString& image)
{
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), QStringLiteral("--read-only"), image});
    losetup.waitForFinished(30'000);
    return QString::fromUtf8(losetup.readAllStandardOutput()).trimmed().section(QLatin1Char('/'), -1);
}

void detachLoop(const QString& name)
{
    QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), QStringLiteral("/dev/") + name});
}

// The file `fd` is, opened anew (the same path, a new open file): the Reader
// keeps no copy of it yet, so a request naming it is checked in full.
int reopened(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    return ::open(link.constData(), O_RDONLY | O_CLOEXEC);
}

// Requests naming `file` (a regular file opened anew for each, so each is
// checked in full), timed one by one: the median in seconds.
double medianRequest(const QByteArray& socket, const QString& device, int file, int count)
{
    std::vector<double> seconds;
    for (int i = 0; i < count; ++i) {
        struct stat info {};
        const int named = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) ? reopened(file) : -1;
        const double start = bench::nowSeconds();
        readOnce(socket, device, 0, named >= 0 ? named : file, true);
        seconds.push_back(bench::nowSeconds() - start);
        if (named >= 0)
            ::close(named);
    }
    return bench::medianOf(seconds);
}

// An epoll with `watches` watches: each eventfd under every number of a span
// in turn (a watch is a file under a number), closed again once watched, so
// that a million fit in an ordinary descriptor limit. Its fdinfo lists every one.
int epollWithWatches(int watches)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const int first = 1024;
    const int span = int(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - first - 256;
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    int added = 0;
    while (span > 0 && added < watches) {
        const int event = ::eventfd(0, EFD_CLOEXEC);
        for (int number = first; number < first + span && added < watches; ++number) {
            epoll_event watch {EPOLLIN, {}};
            if (::dup3(event, number, O_CLOEXEC) == number && ::epoll_ctl(epoll, EPOLL_CTL_ADD, number, &watch) == 0)
                ++added;
            ::close(number);
        }
    }
    std::printf("an epoll with %d watches made\n", added);
    return epoll;
}

// FUSE connections of another account (nobody's), each mounted with no server
// in a mount namespace of a child of this process, until it is told to end.
class OthersConnections {
public:
    ~OthersConnections() { end(); }
    // Whether `count` were made.
    bool make(int count, const QString& folder)
    {
        if (m_child > 0)
            return true;
        int ready[2];
        int ending[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(ending, O_CLOEXEC) != 0)
            return false;
        // Each on a folder of its own, made here: the forked child allocates nothing.
        std::vector<QByteArray> points;
        ::mkdir(QFile::encodeName(folder).constData(), 0755);
        for (int i = 0; i < count; ++i) {
            points.push_back(QFile::encodeName(folder) + '/' + QByteArray::number(i));
            ::mkdir(points.back().constData(), 0755);
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(ending[1]);
            int made = 0;
            if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
                while (made < count && test::StallingFuse::mountUnserved("/dev/fuse", points[size_t(made)].constData(), 65534))
                    ++made;
            }
            (void)!::write(ready[1], &made, sizeof(made));
            char byte;
            (void)!::read(ending[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(ending[0]);
        m_ending = ending[1];
        int made = 0;
        const bool told = ::read(ready[0], &made, sizeof(made)) == ssize_t(sizeof(made));
        ::close(ready[0]);
        return told && made == count;
    }
    // Ends them, once the table is back to what it was.
    void end()
    {
        if (m_child <= 0)
            return;
        ::close(m_ending);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
        // The namespace's mounts go with it, each connection a moment later.
        for (int waited = 0; listed() > m_before && waited < 3000; ++waited)
            ::usleep(10'000);
    }
    // How many connections the machine has: one link each in the table's folder.
    static qint64 listed()
    {
        struct stat info {};
        return ::stat("/sys/fs/fuse/connections", &info) == 0 ? qint64(info.st_nlink) - 2 : -1;
    }

private:
    pid_t m_child = -1;
    int m_ending = -1;
    const qint64 m_before = listed();
};

// In a mount namespace of its own (a child process), `mounts` mounts, then
// the image's folder bound last: requests naming the image through that last
// mount against requests naming it where it lies, alternated. Prints both.
void hugeMountTable(const QByteArray& socket, const QString& device, const QString& image, int mounts, int requests)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::printf("no mount namespace\n");
            ::_exit(1);
        }
        const QByteArray base = QFile::encodeName(QFileInfo(image).path()) + "/many";
        ::mkdir(base.constData(), 0755);
        ::mount("many", base.constData(), "tmpfs", 0, "mode=0755");
        int made = 0;
        for (; made < mounts; ++made) {
            const QByteArray point = base + "/p" + QByteArray::number(made);
            if (::mkdir(point.constData(), 0755) != 0 || ::mount("m", point.constData(), "tmpfs", 0, "size=4k") != 0)
                break;
        }
        const QByteArray last = base + "/last";
        ::mkdir(last.constData(), 0755);
        ::mount(QFile::encodeName(QFileInfo(image).path()).constData(), last.constData(), nullptr, MS_BIND, nullptr);
        const int far = ::open((last + '/' + QFile::encodeName(QFileInfo(image).fileName())).constData(), O_RDONLY | O_CLOEXEC);
        const int near = ::open(QFile::encodeName(image).constData(), O_RDONLY | O_CLOEXEC);
        std::vector<double> farSeconds;
        std::vector<double> nearSeconds;
        for (int i = 0; i < requests; ++i) {
            nearSeconds.push_back(medianRequest(socket, device, near, 1));
            farSeconds.push_back(medianRequest(socket, device, far, 1));
        }
        // Where the kernel cannot tell of another namespace's mount (before
        // 6.11), the Reader reads the client's table up to the file's mount:
        // the whole table here, in the chunks the Reader reads.
        std::vector<double> tableSeconds;
        for (int i = 0; i < requests; ++i) {
            const double start = bench::nowSeconds();
            const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            static char chunk[16 * 1024];
            while (::read(table, chunk, sizeof(chunk)) > 0) {
            }
            ::close(table);
            tableSeconds.push_back(bench::nowSeconds() - start);
        }
        const double ratio = bench::medianOf(farSeconds) / bench::medianOf(nearSeconds);
        std::printf("%-34s %9.4f %8s   %-28s %9.4f %8s %8s   %6.2f  %s\n", "image's mount last of many", bench::medianOf(farSeconds),
                    "", "an ordinary request", bench::medianOf(nearSeconds), "", "", ratio, "reported");
        std::printf("    %d mounts in the client's own namespace; reading them all, as the Reader does where the kernel "
                    "cannot tell (before 6.11), takes %.4f s\n",
                    made, bench::medianOf(tableSeconds));
        std::fflush(stdout);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    bench::setUp();
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0 || argc < 2) {
        std::fprintf(stderr, "usage, as root: %s <daemon of the landing before> [reads per round]\n", argv[0]);
        return 2;
    }
    const QString previous = QString::fromLocal8Bit(argv[1]);
    const int reads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    QTemporaryDir work(QStringLiteral("/var/tmp/sorvane-bench-XXXXXX"));
    const QString image = work.path() + QStringLiteral("/card.img");
    if (const QString failure = test::FATImageTools::create(image, 40000); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    const QString loop = attachLoop(image);
    if (loop.isEmpty()) {
        std::fprintf(stderr, "no loop device\n");
        return 1;
    }
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const auto ours = std::make_unique<test::HelperDaemonProcess>(
        test::HelperDaemonProcess::bundledDaemon(QStringLiteral(SORVANE_BENCH_BUNDLE_DIR)), QStringList {self});
    const auto before = std::make_unique<test::HelperDaemonProcess>(previous, QStringList {self});
    if (!ours->ready() || !before->ready()) {
        std::fprintf(stderr, "a daemon did not start: %s %s\n", qPrintable(ours->error()), qPrintable(before->error()));
        detachLoop(loop);
        return 1;
    }
    const QByteArray ourSocket = QFile::encodeName(ours->socketPath());
    const QByteArray previousSocket = QFile::encodeName(before->socketPath());
    const int file = ::open(QFile::encodeName(image).constData(), O_RDONLY | O_CLOEXEC);
    int failed = 0;
    double ourDaemonCpu = 0;
    double previousDaemonCpu = 0;
    // With `fresh`, each read names a newly opened file, as the first read of
    // a process does.
    const auto sequential = [&](const QByteArray& socket, bool named, const test::HelperDaemonProcess& daemon, double* cpu,
                                bool fresh = false) {
        const double start = daemonCpuSeconds(daemon);
        for (int i = 0; i < reads; ++i) {
            const int one = fresh ? reopened(file) : file;
            failed += readOnce(socket, loop, qint64(i) * 512, one, named) ? 0 : 1;
            if (fresh)
                ::close(one);
        }
        if (cpu)
            *cpu += daemonCpuSeconds(daemon) - start;
    };
    bench::printHeader();
    const bench::Comparison c = bench::compare([&] { sequential(ourSocket, true, *ours, &ourDaemonCpu); },
                                               [&] { sequential(previousSocket, false, *before, &previousDaemonCpu); });
    const QByteArray what = QStringLiteral("%1 sequential 512-byte reads").arg(reads).toUtf8();
    const bool met = bench::printComparison(what.constData(), "the landing before", c, 1.10);
    const double runs = double(c.ours.seconds.size() + 1) * reads;
    std::printf("    per read: %.2f ms against %.2f ms; daemon CPU per read %.3f ms against %.3f ms; %d reads failed\n",
                c.ours.median() / reads * 1e3, c.reference.median() / reads * 1e3, ourDaemonCpu / runs * 1e3,
                previousDaemonCpu / runs * 1e3, failed);
    std::fflush(stdout);
    // What the Reader's check of a file it holds no copy of costs: every read
    // from a newly opened file.
    const bench::Comparison checked = bench::compare([&] { sequential(ourSocket, true, *ours, nullptr, true); },
                                                     [&] { sequential(previousSocket, false, *before, nullptr, true); });
    bench::printComparison("the same, each a new open file", "the landing before", checked, 0);
    std::fflush(stdout);

    // What others' FUSE connections cost a served read: none, whatever their number.
    double crowdedCpu = 0;
    double emptyCpu = 0;
    OthersConnections others;
    bool crowded = true;
    const bench::Comparison connections = bench::compare(
        [&] { sequential(ourSocket, true, *ours, &crowdedCpu); }, [&] { sequential(ourSocket, true, *ours, &emptyCpu); },
        [&](bool withConnections) {
            if (withConnections)
                crowded = crowded && others.make(5'000, work.path() + QStringLiteral("/others"));
            else
                others.end();
            // What the kernel finishes of mounting and unmounting later is no read's.
            ::usleep(300'000);
        });
    others.end();
    const QByteArray crowdedWhat = QStringLiteral("%1 reads, 5,000 FUSE connections").arg(reads).toUtf8();
    const bool unmoved = bench::printComparison(crowdedWhat.constData(), "none on the machine", connections, 1.10) && crowded;
    std::printf("    daemon CPU per read %.3f ms against %.3f ms%s\n", crowdedCpu / runs * 1e3, emptyCpu / runs * 1e3,
                crowded ? "" : "; the connections could not all be made");
    std::fflush(stdout);

    // Named descriptors the Reader must refuse or look far for.
    const int epoll = epollWithWatches(1'000'000);
    std::vector<double> epollSeconds;
    std::vector<double> ordinarySeconds;
    for (int i = 0; i < 5; ++i) {
        ordinarySeconds.push_back(medianRequest(ourSocket, loop, file, 1));
        epollSeconds.push_back(medianRequest(ourSocket, loop, epoll, 1));
    }
    std::printf("%-34s %9.4f %8s   %-28s %9.4f %8s %8s   %6.2f  %s\n", "a named epoll, 1,000,000 watches", bench::medianOf(epollSeconds),
                "", "an ordinary request", bench::medianOf(ordinarySeconds), "", "",
                bench::medianOf(epollSeconds) / bench::medianOf(ordinarySeconds), "reported");
    ::close(epoll);
    std::fflush(stdout);
    hugeMountTable(ourSocket, loop, image, 60'000, 5);
    ::close(file);
    detachLoop(loop);
    return met && unmoved && failed == 0 ? 0 : 1;
}
