#pragma once
// Side-by-side timing shared by the benchmark programs: one untimed warm-up of
// each side, then rounds that alternate which side goes first, each run after
// the same preparation (page dropping or nothing), reported as median and
// minimum of each side, their ratio and the CPU time of each side. Both sides
// count the same thing, the work alone: ours runs in-process, as the
// application runs it; a reference tool runs as a whole process, and its bare
// process start (the same tool on an empty input, timed the same way; its
// minimum, the floor that load does not inflate) is printed and taken off its
// medians before the ratio.
// SORVANE_BENCH_CORES=N pins the program, and so both sides, to N CPUs.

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
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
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

inline double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double minimumOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double maximumOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// User plus system time of this process and of the children it has waited for.
inline double cpuSecondsSoFar()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        ::getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Figures {
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    double median() const { return medianOf(seconds); }
    double minimum() const { return minimumOf(seconds); }
    double cpuMedian() const { return medianOf(cpuSeconds); }
};

// The CPUs this process may run on.
inline int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Pins the program to the first SORVANE_BENCH_CORES of its CPUs, when set, and
// prints the cores it runs on and the machine's load. Call first in main, before
// any thread starts: threads and children inherit the pinning.
inline void setUp()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof(allowed), &allowed);
    const int available = CPU_COUNT(&allowed);
    if (const char* value = std::getenv("SORVANE_BENCH_CORES"); value && std::atoi(value) > 0) {
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < std::atoi(value); ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
        if (taken > 0 && ::sched_setaffinity(0, sizeof(chosen), &chosen) != 0) {
            std::perror("sched_setaffinity");
            std::exit(1);
        }
    }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().trimmed() : QByteArray("?");
    load = load.split(' ').mid(0, 3).join(' ');
    std::printf("cores: %d of %d available (SORVANE_BENCH_CORES=%s); load average: %s\n", usableCores(), available,
                std::getenv("SORVANE_BENCH_CORES") && *std::getenv("SORVANE_BENCH_CORES") ? std::getenv("SORVANE_BENCH_CORES") : "all", load.constData());
    std::fflush(stdout);
}

struct Comparison {
    Figures ours;
    Figures reference;
    // The reference's bare process start, when it is a process.
    std::optional<Figures> start;
    double startSeconds() const { return start ? start->minimum() : 0; }
    double referenceWork() const { return std::max(reference.median() - startSeconds(), 1e-9); }
};

inline int defaultRounds()
{
    const char* value = std::getenv("SORVANE_BENCH_ROUNDS");
    const int rounds = value ? std::atoi(value) : 5;
    return std::max(rounds, 5);
}

// `prepare` runs before every run of either side, timed or not, outside the
// timing, told which side runs next (true: ours).
inline Comparison compare(const std::function<void()>& ours, const std::function<void()>& reference,
                          const std::function<void(bool ours)>& prepare, int rounds = defaultRounds())
{
    const auto timed = [&](const std::function<void()>& work, Figures* into) {
        if (prepare)
            prepare(&work == &ours);
        const double cpuStart = cpuSecondsSoFar();
        const double start = nowSeconds();
        work();
        const double seconds = nowSeconds() - start;
        if (into) {
            into->seconds.push_back(seconds);
            into->cpuSeconds.push_back(cpuSecondsSoFar() - cpuStart);
        }
    };
    timed(ours, nullptr);
    timed(reference, nullptr);
    Comparison result;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            timed(ours, &result.ours);
            timed(reference, &result.reference);
        } else {
            timed(reference, &result.reference);
            timed(ours, &result.ours);
        }
    }
    return result;
}

// The same with one preparation for both sides.
inline Comparison compare(const std::function<void()>& ours, const std::function<void()>& reference,
                          const std::function<void()>& prepare = {}, int rounds = defaultRounds())
{
    return compare(ours, reference, prepare ? std::function<void(bool)>([&prepare](bool) { prepare(); }) : nullptr, rounds);
}

inline void printHeader()
{
    std::printf("%-34s %9s %8s   %-28s %9s %8s %8s   %6s  %s\n", "measured (in-process)", "median s", "cpu ms",
                "reference (process)", "median s", "cpu ms", "start ms", "ratio", "target");
}

// The ratio of each round: our run against the reference's run of the same
// round less its start (rounds alternate which side goes first).
inline std::vector<double> roundRatios(const Comparison& c)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(c.ours.seconds.size(), c.reference.seconds.size()); ++i)
        ratios.push_back(c.ours.seconds[i] / std::max(c.reference.seconds[i] - c.startSeconds(), 1e-9));
    return ratios;
}

// Prints, under a comparison's line, the spread (fastest to slowest) of each
// side's rounds and of the rounds' ratios, so a reader sees how far one run's
// medians can move.
inline void printSpread(const Comparison& c)
{
    const std::vector<double> ratios = roundRatios(c);
    std::printf("    spread of %zu rounds: ours %.4f-%.4f s, reference %.4f-%.4f s, ratio of each round %.2f-%.2f\n",
                c.ours.seconds.size(), minimumOf(c.ours.seconds), maximumOf(c.ours.seconds), minimumOf(c.reference.seconds),
                maximumOf(c.reference.seconds), minimumOf(ratios), maximumOf(ratios));
    std::fflush(stdout);
}

// Prints one line: medians, CPU times, the reference's process start and the
// ratio of our median to the reference's less its start, and the spread of the
// rounds under it; returns whether that meets the target. A comparison without
// a target (0) is reported only.
inline bool printComparison(const char* what, const char* referenceName, const Comparison& c, double target)
{
    const double ratio = c.ours.median() / c.referenceWork();
    const bool met = target <= 0 || ratio <= target;
    const QByteArray verdict = target <= 0 ? QByteArray("reported") : "<= " + QByteArray::number(target, 'f', 1) + (met ? " met" : " MISSED");
    std::printf("%-34s %9.4f %8.0f   %-28s %9.4f %8.0f %8.1f   %6.2f  %s\n", what, c.ours.median(),
                c.ours.cpuMedian() * 1e3, referenceName, c.reference.median(), c.reference.cpuMedian() * 1e3,
                c.startSeconds() * 1e3, ratio, verdict.constData());
    printSpread(c);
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

// Sets the comparison's reference process start: `work` runs the tool on an
// empty input, timed like the reference's runs.
inline void measureStart(Comparison& comparison, const std::function<void()>& work)
{
    comparison.start = compare(work, work).ours;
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
