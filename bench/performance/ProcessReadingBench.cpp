// What reading the process table costs, in instructions, side by side with
// another build's reading of the same process table:
//   - targets() and one sample of the performance check over 1,076 processes;
//   - RunningApplications::list() and isAppRunning() of a running app over 301.
// Instructions rather than time: the kernel's /proc work dominates the time
// and hides what the reading itself costs; callgrind counts what runs in this
// process, its reader threads included.
//
//   process_reading_bench --against <process_reading_bench of another build>
// runs each build in turn, rounds alternating which goes first, under
// valgrind's callgrind, each in a process-identifier namespace of its own
// (unshare; an ordinary user maps itself to root in a user namespace first),
// so both read exactly the fixture processes and nothing else of the machine.
// It prints the median count of each side and their ratio, on one CPU and on
// two (SORVANE_BENCH_CORES=N: only on N). SORVANE_BENCH_ROUNDS sets the rounds
// (default 3). Without a namespace it says so and reads the machine's process
// table too, which moves between runs.
//
//   process_reading_bench --count
// is one side's run (under callgrind): it starts the fixture processes (300,
// then 1,075, with itself 301 and 1,076 in its namespace), runs each reading
// once uncounted, then once between CALLGRIND_ZERO_STATS and
// CALLGRIND_DUMP_STATS_AT(<name>). An older tree gets both modes by building
// this file there (scripts/bench.sh processreading does that).
#include "support/SideBySide.h"

#include "core/AppInfo.h"
#include "core/ResourceReader.h"
#include "performance/ResourceSampler.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"
#include "removal/ProcessController.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>
#include <vector>

extern char** environ;

namespace {

constexpr int manyProcesses = 1075;
constexpr int fewProcesses = 300;
constexpr int bundles = 10;
const char* const measured[] = {"targets", "sample", "list", "running"};

pid_t spawn(const QByteArray& program)
{
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("600"), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// One side's run: fixtures, a warm-up of each reading, then each counted.
int count()
{
    sorvane::bench::setUp();
    QTemporaryDir work;
    QList<QByteArray> executables;
    for (int bundle = 0; bundle < bundles; ++bundle) {
        const QString contents = work.path() + QStringLiteral("/Bench %1.app/Contents").arg(bundle);
        QDir().mkpath(contents + QStringLiteral("/MacOS"));
        QFile plist(contents + QStringLiteral("/Info.plist"));
        plist.open(QIODevice::WriteOnly);
        plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>CFBundleIdentifier</key><string>com.example.bench" + QByteArray::number(bundle) + "</string>"
                    "<key>CFBundleName</key><string>Bench</string></dict></plist>\n");
        plist.close();
        const QString executable = contents + QStringLiteral("/MacOS/Bench");
        QFile::copy(QStringLiteral("/usr/bin/sleep"), executable);
        QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner);
        executables.append(QFile::encodeName(executable));
    }
    // Bundles' processes, then plain ones, 25 at a time up to the count.
    std::vector<pid_t> children;
    const auto processesNow = [] { return int(sorvane::platform::ProcessTable::allProcessIdentifiers().size()); };
    const auto startUpTo = [&](int wanted) {
        while (processesNow() < wanted && children.size() < size_t(manyProcesses)) {
            const size_t made = children.size();
            for (int i = 0; i < 25; ++i)
                children.push_back(spawn(made < 1000 ? executables[int(made / 25) % bundles] : QByteArray("/usr/bin/sleep")));
        }
    };
    const auto endAll = [&] {
        for (const pid_t pid : children) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    };
    sorvane::AppInfo app;
    app.path = work.path() + QStringLiteral("/Bench 0.app");
    app.bundleIdentifier = QStringLiteral("com.example.bench0");

    const auto counted = [](const char* name, const std::function<void()>& work) {
        work();
        CALLGRIND_ZERO_STATS;
        work();
        CALLGRIND_DUMP_STATS_AT(name);
    };
    // The few first, then the many: threads that end between two readings
    // would bring what they did before into the next count.
    startUpTo(fewProcesses);
    std::printf("processes: %d\n", processesNow());
    counted("list", [] { sorvane::platform::RunningApplications::list(); });
    bool running = false;
    counted("running", [&] { running = sorvane::ProcessController::isAppRunning(app); });
    startUpTo(manyProcesses);
    sorvane::ResourceSampler sampler;
    const auto targets = sorvane::ResourceReader::targets();
    std::printf("processes: %d, applications: %lld\n", processesNow(), static_cast<long long>(targets.size()));
    counted("targets", [] { sorvane::ResourceReader::targets(); });
    counted("sample", [&] { sampler.sample(targets, {}); });
    endAll();
    if (!running) {
        std::fprintf(stderr, "the fixture application was not seen running\n");
        return 1;
    }
    return 0;
}

// The instructions of each named dump of one callgrind run.
std::optional<std::map<QByteArray, double>> countedRun(const QString& program, const QString& cores, bool* isolated)
{
    QTemporaryDir out;
    QStringList command;
    *isolated = ::access("/usr/bin/unshare", X_OK) == 0;
    if (*isolated) {
        command << QStringLiteral("/usr/bin/unshare");
        if (::geteuid() != 0)
            command << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        command << QStringLiteral("--pid") << QStringLiteral("--fork") << QStringLiteral("--mount-proc");
    }
    command << QStringLiteral("valgrind") << QStringLiteral("--tool=callgrind") << QStringLiteral("--dump-instr=no")
            << QStringLiteral("--callgrind-out-file=%1/run").arg(out.path()) << program << QStringLiteral("--count");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SORVANE_BENCH_CORES"), cores);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(environment);
    run.start(command.takeFirst(), command);
    if (!run.waitForFinished(900000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), run.readAllStandardError().right(2000).constData());
        return std::nullopt;
    }
    std::map<QByteArray, double> counts;
    QDirIterator dumps(out.path(), {QStringLiteral("run*")}, QDir::Files);
    while (dumps.hasNext()) {
        QFile dump(dumps.next());
        if (!dump.open(QIODevice::ReadOnly))
            continue;
        QByteArray name;
        double total = -1;
        while (!dump.atEnd()) {
            const QByteArray line = dump.readLine().trimmed();
            if (line.startsWith("desc: Trigger: Client Request: "))
                name = line.mid(31);
            else if (line.startsWith("totals:") || (total < 0 && line.startsWith("summary:")))
                total = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
        }
        if (!name.isEmpty() && total >= 0)
            counts[name] = total;
    }
    for (const char* name : measured) {
        if (!counts.count(name)) {
            std::fprintf(stderr, "%s gave no count of %s\n", qPrintable(program), name);
            return std::nullopt;
        }
    }
    return counts;
}

int against(const QString& ours, const QString& theirs)
{
    const char* chosen = std::getenv("SORVANE_BENCH_CORES");
    const QStringList coreCounts = chosen && std::atoi(chosen) > 0 ? QStringList {QString::number(std::atoi(chosen))}
                                                                  : QStringList {QStringLiteral("1"), QStringLiteral("2")};
    const char* roundsText = std::getenv("SORVANE_BENCH_ROUNDS");
    const int rounds = std::max(roundsText ? std::atoi(roundsText) : 3, 1);
    std::printf("instructions of ours against %s, median of %d alternated rounds under callgrind\n", qPrintable(theirs),
                rounds);
    bool allMet = true;
    for (const QString& cores : coreCounts) {
        std::map<QByteArray, std::vector<double>> ourCounts, theirCounts;
        bool isolated = true;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                const bool oursNow = (side == 0) == (round % 2 == 0);
                bool here = true;
                const auto counts = countedRun(oursNow ? ours : theirs, cores, &here);
                if (!counts)
                    return 1;
                isolated = isolated && here;
                for (const auto& [name, total] : *counts)
                    (oursNow ? ourCounts : theirCounts)[name].push_back(total);
            }
        }
        if (!isolated)
            std::printf("no process-identifier namespace: the machine's own processes were read too\n");
        std::printf("on %s CPU%s\n%-34s %14s %14s %8s  %s\n", qPrintable(cores), cores == QLatin1String("1") ? "" : "s",
                    "measured", "ours", "theirs", "ratio", "target");
        for (const char* name : measured) {
            const double a = sorvane::bench::medianOf(ourCounts[name]);
            const double b = sorvane::bench::medianOf(theirCounts[name]);
            const double ratio = a / std::max(b, 1.0);
            const bool met = ratio <= 1.01;
            allMet = allMet && met;
            const QByteArray label = QByteArray(name) == "targets" ? "targets(), 1,076 processes"
                : QByteArray(name) == "sample"                     ? "one sample, 1,076 processes"
                : QByteArray(name) == "list"                       ? "list(), 301 processes"
                                                                   : "isAppRunning (running), 301";
            std::printf("%-34s %14.0f %14.0f %8.4f  <= 1.01 %s\n", label.constData(), a, b, ratio, met ? "met" : "MISSED");
        }
        std::fflush(stdout);
    }
    return allMet ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--count")
        return count();
    if (argc == 3 && QByteArray(argv[1]) == "--against")
        return against(QCoreApplication::applicationFilePath(), QString::fromLocal8Bit(argv[2]));
    std::fprintf(stderr, "usage: %s --against <process_reading_bench of another build> | --count\n", argv[0]);
    return 64;
}
