// One sample of the performance check over 1,000 processes, side by side with
// `ps -eo pid,ppid,rss,time` over the same process table (ours in-process, `ps`
// as a process whose bare start, `ps --version`, is taken off), and the
// longest stall of the GUI thread while the page refreshes. Prints medians of alternated rounds, CPU times and
// their ratios; asserts nothing. SORVANE_BENCH_CORES=2 runs both sides on two CPUs.
// The running applications read before every sample (targets()) likewise, against
// `ps -eo pid,lstart,args`, and against reading each application's start again
// on its own (how targets() read them before it took them from the listing).
// Under callgrind (valgrind --tool=callgrind --dump-instr=no <bench>), or with
// SORVANE_BENCH_COUNT=1, it only runs one targets() and one sample after a
// warm-up: callgrind dumps each under its name; a system-call trace
// (strace -f) shows each between two access() calls of "/sorvane-bench-mark/<name>-begin"
// and "-end", so the calls it made (futex waits and wakes) can be counted.
// With --against <performance_bench of another build> it compares only targets()
// and one sample with that build's, side by side over the same processes: the
// other program runs with SORVANE_BENCH_SERVE=1, where it starts no processes
// of its own and times one run of either on request ("targets" or "sample" on
// its standard input, the wall and CPU seconds on its standard output). An older
// tree gets that mode by building this file there.
#include "support/SideBySide.h"

#include "core/ResourceReader.h"
#include "model/AppModel.h"
#include "performance/MemoryWorkspaceView.h"
#include "performance/ResourceSampler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QEventLoop>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <valgrind/callgrind.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int processCount = 1000;

pid_t spawn(const QByteArray& program, const std::vector<QByteArray>& arguments, bool quiet)
{
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : arguments)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The CPU time of this process's threads, in seconds.
double ownCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
};

Timing timed(const std::function<void()>& work)
{
    const double cpu = ownCpuSeconds();
    const double start = sorvane::bench::nowSeconds();
    work();
    return {sorvane::bench::nowSeconds() - start, ownCpuSeconds() - cpu};
}

// The reading this build does, one run at a time on request.
int serve(sorvane::ResourceSampler& sampler, const QList<sorvane::ResourceAppTarget>& targets)
{
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const QByteArray asked = QByteArray(line).trimmed();
        Timing t;
        if (asked == "targets")
            t = timed([] { sorvane::ResourceReader::targets(); });
        else if (asked == "sample")
            t = timed([&] { sampler.sample(targets, {}); });
        else
            return 64;
        std::printf("%.6f %.6f\n", t.seconds, t.cpuSeconds);
        std::fflush(stdout);
    }
    return 0;
}

// targets() and one sample of this build against another build's, in rounds
// that alternate which goes first; medians, CPU times, ratios and their spread.
bool compareBuilds(const QString& other, sorvane::ResourceSampler& sampler, const QList<sorvane::ResourceAppTarget>& targets)
{
    QProcess served;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SORVANE_BENCH_SERVE"), QStringLiteral("1"));
    served.setProcessEnvironment(environment);
    served.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    served.start(other, {});
    const auto readLine = [&served]() -> QByteArray {
        while (!served.canReadLine())
            if (!served.waitForReadyRead(60000))
                return {};
        return served.readLine().trimmed();
    };
    QByteArray line;
    do
        line = readLine();
    while (!line.isEmpty() && line != "ready");
    if (line != "ready") {
        std::fprintf(stderr, "%s does not serve its reading\n", qPrintable(other));
        return false;
    }
    const auto theirs = [&](const char* what) -> std::optional<Timing> {
        served.write(QByteArray(what) + '\n');
        const QList<QByteArray> figures = readLine().split(' ');
        if (figures.size() != 2)
            return std::nullopt;
        return Timing {figures[0].toDouble(), figures[1].toDouble()};
    };
    std::printf("against %s, %d alternated rounds\n", qPrintable(other), sorvane::bench::defaultRounds());
    std::printf("%-20s %9s %8s   %9s %8s   %6s  %s\n", "measured", "ours s", "cpu ms", "theirs s", "cpu ms", "ratio", "ratio of each round");
    for (const char* what : {"targets", "sample"}) {
        const std::function<void()> ours = std::string_view(what) == "targets"
            ? std::function<void()>([] { sorvane::ResourceReader::targets(); })
            : std::function<void()>([&] { sampler.sample(targets, {}); });
        // A warm-up of each side first.
        timed(ours);
        if (!theirs(what))
            return false;
        std::vector<double> ourSeconds, ourCpu, theirSeconds, theirCpu, ratios;
        for (int round = 0; round < sorvane::bench::defaultRounds(); ++round) {
            Timing a, b;
            if (round % 2 == 0) {
                a = timed(ours);
                const auto t = theirs(what);
                if (!t)
                    return false;
                b = *t;
            } else {
                const auto t = theirs(what);
                if (!t)
                    return false;
                b = *t;
                a = timed(ours);
            }
            ourSeconds.push_back(a.seconds);
            ourCpu.push_back(a.cpuSeconds);
            theirSeconds.push_back(b.seconds);
            theirCpu.push_back(b.cpuSeconds);
            ratios.push_back(a.seconds / std::max(b.seconds, 1e-9));
        }
        using sorvane::bench::medianOf;
        std::printf("%-20s %9.4f %8.1f   %9.4f %8.1f   %6.3f  %.2f-%.2f\n",
                    std::string_view(what) == "targets" ? "targets()" : "performance sample", medianOf(ourSeconds),
                    medianOf(ourCpu) * 1e3, medianOf(theirSeconds), medianOf(theirCpu) * 1e3,
                    medianOf(ourSeconds) / std::max(medianOf(theirSeconds), 1e-9), sorvane::bench::minimumOf(ratios),
                    sorvane::bench::maximumOf(ratios));
        std::fflush(stdout);
    }
    served.closeWriteChannel();
    served.waitForFinished(10000);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    sorvane::bench::setUp();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("SORVANE_BENCH_SERVE")) {
        sorvane::ResourceSampler sampler;
        const QList<sorvane::ResourceAppTarget> targets = sorvane::ResourceReader::targets();
        sampler.sample(targets, {});
        return serve(sampler, targets);
    }
    QTemporaryDir work;
    // Ten fixture applications of 100 processes each: grouping has real work to do.
    std::vector<pid_t> children;
    for (int bundle = 0; bundle < 10; ++bundle) {
        const QString macOS = work.path() + QStringLiteral("/Bench %1.app/Contents/MacOS").arg(bundle);
        QDir().mkpath(macOS);
        const QString exe = macOS + QStringLiteral("/Bench");
        QFile::copy(QStringLiteral("/usr/bin/sleep"), exe);
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        for (int i = 0; i < processCount / 10; ++i)
            children.push_back(spawn(exe.toLocal8Bit(), {"600"}, false));
    }
    const auto cleanup = [&] {
        for (pid_t pid : children) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    };

    std::printf("processes on the machine: %lld (fixtures: %d)\n",
                static_cast<long long>(sorvane::ResourceReader::processes().size()), processCount);
    // One sample as the performance check takes it, of targets read once.
    sorvane::ResourceSampler sampler;
    const QList<sorvane::ResourceAppTarget> targets = sorvane::ResourceReader::targets();
    if (RUNNING_ON_VALGRIND || qEnvironmentVariableIsSet("SORVANE_BENCH_COUNT")) {
        const auto mark = [](const char* name) { ::access((QByteArray("/sorvane-bench-mark/") + name).constData(), F_OK); };
        sampler.sample(targets, {});
        CALLGRIND_ZERO_STATS;
        mark("targets-begin");
        const auto counted = sorvane::ResourceReader::targets();
        mark("targets-end");
        CALLGRIND_DUMP_STATS_AT("targets");
        mark("sample-begin");
        sampler.sample(targets, {});
        mark("sample-end");
        CALLGRIND_DUMP_STATS_AT("sample");
        std::printf("targets: %lld\n", static_cast<long long>(counted.size()));
        cleanup();
        return 0;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--against") {
        const bool compared = compareBuilds(QString::fromLocal8Bit(argv[2]), sampler, targets);
        cleanup();
        return compared ? 0 : 1;
    }
    sorvane::bench::printHeader();
    auto reading = sorvane::bench::compare([] { sorvane::ResourceReader::targets(); }, [] {
        sorvane::bench::runTool({QStringLiteral("ps"), QStringLiteral("-eo"), QStringLiteral("pid,lstart,args")});
    });
    sorvane::bench::measureStart(reading, [] {
        sorvane::bench::runTool({QStringLiteral("ps"), QStringLiteral("--version")});
    });
    sorvane::bench::printComparison("targets()", "ps -eo pid,lstart,args", reading, 2.0);
    const auto oneByOne = sorvane::bench::compare([] { sorvane::ResourceReader::targets(); }, [] {
        sorvane::ResourceReader::detail::targets(sorvane::platform::RunningApplications::list(),
                                                 [](std::int32_t pid) { return sorvane::ResourceReader::identity(pid); });
    });
    sorvane::bench::printComparison("targets(), starts from the listing", "each start read again alone", oneByOne, 0);
    auto sample = sorvane::bench::compare([&] { sampler.sample(targets, {}); }, [] {
        sorvane::bench::runTool({QStringLiteral("ps"), QStringLiteral("-eo"), QStringLiteral("pid,ppid,rss,time")});
    });
    sorvane::bench::measureStart(sample, [] {
        sorvane::bench::runTool({QStringLiteral("ps"), QStringLiteral("--version")});
    });
    sorvane::bench::printComparison("performance sample", "ps -eo pid,ppid,rss,time", sample, 2.0);

    // GUI-thread stall while the page refreshes: a 2 ms timer notes the longest
    // gap between its ticks over ten refreshes.
    sorvane::AppModel model;
    sorvane::MemoryWorkspaceView view(model);
    view.setAppActive(false);
    view.resize(1180, 860);
    view.show();
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    int refreshes = 0;
    QEventLoop loop;
    std::function<void()> next = [&] {
        if (++refreshes > 10) {
            loop.quit();
            return;
        }
        auto* watcher = new QFutureWatcher<void>;
        QObject::connect(watcher, &QFutureWatcher<void>::finished, [watcher, &next] {
            watcher->deleteLater();
            QTimer::singleShot(20, next);
        });
        watcher->setFuture(view.monitor().refresh());
    };
    ticker.start();
    gap.restart();
    QTimer::singleShot(0, next);
    loop.exec();
    ticker.stop();
    std::printf("longest GUI-thread stall over 10 page refreshes: %.1f ms (target under 50 ms; ratio %.2f)\n",
                longest / 1e6, longest / 1e6 / 50.0);
    cleanup();
    return 0;
}
