#pragma once
// Side-by-side timing shared by the benchmark programs: one untimed warm-up of
// each side, then rounds that alternate which side goes first, each run after
// the same preparation (page dropping or nothing), reported as median and
// minimum of each side and their ratio.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sorvane::bench {

inline double nowSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Figures {
    std::vector<double> seconds;
    double median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        if (n == 0)
            return 0;
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double minimum() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
};

struct Comparison {
    Figures ours;
    Figures reference;
};

inline int defaultRounds()
{
    const char* value = std::getenv("SORVANE_BENCH_ROUNDS");
    const int rounds = value ? std::atoi(value) : 5;
    return std::max(rounds, 5);
}

// `prepare` runs before every run of either side, timed or not, outside the timing.
inline Comparison compare(const std::function<void()>& ours, const std::function<void()>& reference,
                          const std::function<void()>& prepare = {}, int rounds = defaultRounds())
{
    const auto timed = [&prepare](const std::function<void()>& work) {
        if (prepare)
            prepare();
        const double start = nowSeconds();
        work();
        return nowSeconds() - start;
    };
    timed(ours);
    timed(reference);
    Comparison result;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            result.ours.seconds.push_back(timed(ours));
            result.reference.seconds.push_back(timed(reference));
        } else {
            result.reference.seconds.push_back(timed(reference));
            result.ours.seconds.push_back(timed(ours));
        }
    }
    return result;
}

inline void printHeader()
{
    std::printf("%-34s %10s %10s   %-22s %10s %10s   %7s %7s  %s\n", "measured", "median s", "min s", "reference", "median s",
                "min s", "ratio", "(min)", "target");
}

// Prints one line; returns whether the ratio of medians meets the target.
inline bool printComparison(const char* what, const char* referenceName, const Comparison& c, double target)
{
    const double ratio = c.ours.median() / std::max(c.reference.median(), 1e-9);
    const double minimumRatio = c.ours.minimum() / std::max(c.reference.minimum(), 1e-9);
    const bool met = ratio <= target;
    std::printf("%-34s %10.4f %10.4f   %-22s %10.4f %10.4f   %7.2f %7.2f  <= %.1f %s\n", what, c.ours.median(),
                c.ours.minimum(), referenceName, c.reference.median(), c.reference.minimum(), ratio, minimumRatio, target,
                met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// Runs a reference tool with its output thrown away; exits when it cannot run or fails.
inline void runTool(const QStringList& arguments)
{
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
}

inline bool toolExists(const char* name)
{
    const QByteArray path = qgetenv("PATH");
    for (const QByteArray& folder : path.split(':')) {
        if (!folder.isEmpty() && ::access((folder + '/' + name).constData(), X_OK) == 0)
            return true;
    }
    return false;
}

// Writes a file's dirty pages and drops its cached pages, so the next read comes from the disk.
inline void dropPages(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

inline void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

inline double peakMemoryMiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

} // namespace sorvane::bench
