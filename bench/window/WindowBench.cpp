// Starts the real application under a private Xvfb server with a fixture home
// holding 300 applications, and measures what a user waits for: the first
// window drawn, the list of all applications drawn after it, and then, once the
// window sits idle, its memory and its CPU use. One untimed warm-up start, then
// five or more timed starts; prints the median and the minimum of each figure.
//
//   bench_window [applications]     (default: 300)

#include "support/FixtureApplications.h"
#include "support/SideBySide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;

namespace {

// startOnce sleeps this long after the full list is drawn, so that work left over from starting
// does not count as idle CPU.
constexpr double settleSeconds = 3.0;
// Long enough for coarse clock ticks: at 100 ticks a second, one tick over 10 s is 0.1%, so the
// 0.5% target in main is about five ticks.
constexpr double idleWindowSeconds = 10.0;
constexpr double startLimitSeconds = 120.0;

// The figures of one start. The list's time counts from the first window and not from the launch,
// so the sum of the first two fields is the whole wait.
struct Start {
    double firstWindowMs = 0;
    double listAfterWindowMs = 0;
    double residentMiB = 0;
    double proportionalMiB = 0;
    double idleCpuPercent = 0;
};

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The nanosecond mark of the first line starting with `event` whose count is at least `count`.
std::optional<qint64> mark(const QString& trace, const QByteArray& event, int count)
{
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A line has three fields: event, nanoseconds, count. With a count of 300, "list-drawn 5000
    // 120" is passed over and "list-drawn 9000 300" gives 9000. A line caught before its third
    // field is written does not match, and the next poll reads the file afresh.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields[0] == event && fields[2].toInt() >= count)
            return fields[1].toLongLong();
    }
    return std::nullopt;
}

// startOnce subtracts this clock's readings from the marks in the trace, so both sides must use
// CLOCK_MONOTONIC, which processes on one machine share.
qint64 monotonicNanoseconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command stands in parentheses and may itself hold spaces or a ')', so fields are counted
    // from the last ')'. In "42 (a b) S 1", skipping two characters makes "S" index 0.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields after the command: state is index 0, utime 11, stime 12.
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Reads one "key: number kB" line under /proc and converts it: "VmRSS: 81920 kB" gives 80 MiB. The
// result is -1 when the file cannot be opened or has no such key.
double memoryMiB(pid_t pid, const QString& file, const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// The child gets exactly the given environment and inherits no variable from the bench, so
// whatever it needs, PATH included, must be in the list.
pid_t spawn(const QString& program, const QStringList& environment)
{
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    // Owns the bytes that envp points into, so it has to live until posix_spawn returns.
    std::vector<QByteArray> storage;
    std::vector<char*> envp;
    for (const QString& entry : environment)
        storage.push_back(entry.toLocal8Bit());
    for (QByteArray& entry : storage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

// Ends the process and reaps it. It has 500 polls of 10 ms, about 5 s, to follow SIGTERM; after
// that SIGKILL is sent and the last wait blocks until it is gone.
void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        pause(0.01);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Launches the application, waits for both marks, then measures it idle. Each way out after a
// successful spawn has reaped the process, so one start cannot disturb the next.
std::optional<Start> startOnce(const QString& binary, const QStringList& environment, const QString& trace, int apps)
{
    // Marks left by the previous start would otherwise be found at once and give times before this
    // launch.
    QFile::remove(trace);
    // Read before spawn, so that creating the process counts towards the first window.
    const qint64 started = monotonicNanoseconds();
    const pid_t pid = spawn(binary, environment);
    if (pid < 0)
        return std::nullopt;
    std::optional<qint64> window;
    std::optional<qint64> list;
    // Polled: the marks are written by another process into a file.
    while ((!window || !list) && (monotonicNanoseconds() - started) / 1e9 < startLimitSeconds) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "the application ended before its list was drawn\n");
            return std::nullopt;
        }
        window = window ? window : mark(trace, "window-drawn", 1);
        list = list ? list : mark(trace, "list-drawn", apps);
        // The polling step does not blur the figures, because the times come from the marks and
        // not from the moment they are noticed.
        pause(0.002);
    }
    if (!window || !list) {
        stop(pid);
        std::fprintf(stderr, "no drawn list of %d applications within %.0f s\n", apps, startLimitSeconds);
        return std::nullopt;
    }
    Start result;
    result.firstWindowMs = double(*window - started) / 1e6;
    result.listAfterWindowMs = double(*list - *window) / 1e6;
    pause(settleSeconds);
    const double cpuBefore = cpuSeconds(pid);
    const qint64 idleStart = monotonicNanoseconds();
    pause(idleWindowSeconds);
    const double cpuAfter = cpuSeconds(pid);
    // The measured span is used because a sleep may overrun: 0.03 s of CPU time over 10 s gives
    // 0.3%.
    const double idleElapsed = double(monotonicNanoseconds() - idleStart) / 1e9;
    result.idleCpuPercent = 100.0 * (cpuAfter - cpuBefore) / idleElapsed;
    // Memory has to be read before stop, since the /proc entries go away with the process.
    result.residentMiB = memoryMiB(pid, QStringLiteral("status"), "VmRSS:");
    result.proportionalMiB = memoryMiB(pid, QStringLiteral("smaps_rollup"), "Pss:");
    stop(pid);
    return result;
}

// Gathers one field, chosen by member pointer, from all starts. The values keep the field's own
// unit, be it ms, MiB or percent, although the vector is called seconds.
bench::Figures figures(const std::vector<Start>& starts, double Start::*field)
{
    bench::Figures f;
    for (const Start& s : starts)
        f.seconds.push_back(s.*field);
    return f;
}

// The median alone decides, and a median equal to the target counts as missed. The outcome is just
// printed and does not change the exit status of main.
void printFigure(const char* what, const bench::Figures& f, const char* unit, double target)
{
    const bool met = f.median() < target;
    std::printf("%-36s median %9.2f %-4s min %9.2f %-4s  target < %.1f %s  %s\n", what, f.median(), unit, f.minimum(), unit,
                target, unit, met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int apps = argc > 1 ? std::atoi(argv[1]) : 300;
    const QString binary = QStringLiteral(SORVANE_BINARY);
    if (!QFile::exists(binary) || !bench::toolExists("Xvfb")) {
        std::fprintf(stderr, "needs %s and Xvfb\n", qPrintable(binary));
        return 1;
    }
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/sorvane-window-bench-XXXXXX"));
    if (!scratch.isValid())
        return 1;
    const QString root = scratch.path();
    const QString home = root + QStringLiteral("/home");
    const QString systemRoot = root + QStringLiteral("/system");
    const QString runtime = root + QStringLiteral("/runtime");
    for (const QString& folder : {home, systemRoot, runtime, root + QStringLiteral("/tmp")})
        QDir().mkpath(folder);
    // The XDG base directory rules ask for a runtime folder that its owner alone can access.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::printf("building %d applications ...\n", apps);
    // The sync that follows writes the new files out now, so that their write-back does not fall
    // into the timed starts.
    bench::buildApplications(systemRoot, home, apps);
    ::sync();

    // A private display, so nothing on the machine's own screen is touched.
    QProcess xvfb;
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output, so it cannot clash with a display already in use.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    QByteArray display;
    // The number may arrive in pieces and is complete at its line end: "99\n" becomes DISPLAY=:99.
    // The loop also ends when a wait fails or 30 s bring no output.
    while (!display.endsWith('\n') && xvfb.waitForReadyRead(30'000))
        display += xvfb.readAllStandardOutput();
    display = display.trimmed();
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    const QString trace = root + QStringLiteral("/trace");
    const QStringList environment = {
        QStringLiteral("DISPLAY=:") + QString::fromLatin1(display),
        QStringLiteral("HOME=") + home,
        QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
        QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
        QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache"),
        QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
        QStringLiteral("TMPDIR=") + root + QStringLiteral("/tmp"),
        QStringLiteral("SORVANE_SYSTEM_ROOT=") + systemRoot,
        QStringLiteral("SORVANE_STARTUP_TRACE=") + trace,
        QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
        QStringLiteral("LANG=C.UTF-8"),
    };

    std::printf("warm-up start ...\n");
    // Brings the program's files into the page cache, so its figures are dropped. Returning early
    // here or below destroys xvfb, which kills the server, and scratch, which removes the folder.
    if (!startOnce(binary, environment, trace, apps))
        return 1;
    std::vector<Start> starts;
    for (int round = 0; round < bench::defaultRounds(); ++round) {
        const auto start = startOnce(binary, environment, trace, apps);
        if (!start)
            return 1;
        std::printf("  start %d: window %.1f ms, list %.1f ms after it, %.1f MiB resident, %.2f%% CPU idle\n", round + 1,
                    start->firstWindowMs, start->listAfterWindowMs, start->residentMiB, start->idleCpuPercent);
        std::fflush(stdout);
        starts.push_back(*start);
    }
    xvfb.terminate();
    xvfb.waitForFinished(10'000);

    printFigure("first window drawn", figures(starts, &Start::firstWindowMs), "ms", 300);
    printFigure(qPrintable(QStringLiteral("%1 applications drawn after it").arg(apps)),
                figures(starts, &Start::listAfterWindowMs), "ms", 250);
    printFigure("idle memory (resident)", figures(starts, &Start::residentMiB), "MiB", 80);
    // Printed directly because this figure has no target to compare with.
    std::printf("%-36s median %9.2f MiB  (proportional share, for reference)\n", "idle memory (proportional)",
                figures(starts, &Start::proportionalMiB).median());
    printFigure("idle CPU", figures(starts, &Start::idleCpuPercent), "%", 0.5);
    return 0;
}
