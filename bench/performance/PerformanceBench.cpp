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
#include <QTemporaryDir>
#include <QTimer>

#include <QEventLoop>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <csignal>
#include <cstdio>
#include <spawn.h>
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

} // namespace

int main(int argc, char** argv)
{
    sorvane::bench::setUp();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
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
