/*
 * Feeds hand-built process lists and rows through the resource policy, sampler and monitor, then
 * reads the real machine, and reports each expectation as a named verdict. Processes are grouped
 * and sampled first, rows are then ordered, selected and frozen for a quit request, and further
 * rows test the quick-quit plan. The two samplers and the one monitor carry state from block to
 * block, so moving or removing a step changes what later steps see. A failed check does not stop
 * the run; it latches the result that becomes the exit code.
 */
#include "performance/MemoryWorkspaceQAAcceptance.h"

#include "core/ResourcePolicy.h"
#include "core/ResourceReader.h"
#include "performance/ResourceMonitor.h"
#include "performance/ResourceQuitRequest.h"
#include "performance/ResourceSampler.h"
#include "platform/MainActor.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"
#include "platform/SystemMemory.h"

#include <unistd.h>

namespace sorvane::MemoryWorkspaceQAAcceptance {

namespace {

// Stands for the app under test in most checks, but the grouping checks also pass it as the
// running app's own path to provoke the "self" answer.
const QString fixtureRoot = QStringLiteral("/Applications/Fixture.app");
const QString fixtureSelf = QStringLiteral("/Applications/Sorvane.app");

// The defaults describe a readable, idle process: start value 1, 100 bytes of memory and a CPU
// counter at zero. Passing nullopt for memory or CPU means the reading failed, which the checks
// keep apart from zero.
ResourceProcess process(std::int32_t pid, const QString& path, std::int32_t parent = 1, std::uint64_t started = 1,
                        std::optional<std::uint64_t> memory = 100, std::optional<std::uint64_t> cpu = 0)
{
    return ResourceProcess{pid, parent, started, path, memory, cpu};
}

// Carries the same pid, start value and bundle path as p100, so the sampler can tie the running
// app to that process. The closing false means not frontmost.
ResourceAppTarget fixtureTarget()
{
    return ResourceAppTarget{100, 1, fixtureRoot, QStringLiteral("Fixture"), QStringLiteral("test.fixture"),
                             std::nullopt, false};
}

ResourceSystemSnapshot fixtureSystem()
{
    return ResourceSystemSnapshot{1000, 500, 100, 200, 1};
}

// Reduces rows to their ids in sequence, so one comparison tests both which rows are present and
// their order.
QStringList ids(const QList<ResourceAppRow>& rows)
{
    QStringList result;
    for (const ResourceAppRow& row : rows)
        result.append(row.id);
    return result;
}


// Fixture process identifiers far from this process's own, so a check never
// passes or fails because the machine gave the runner one of them.
std::int32_t fixturePidBase()
{
    const std::int32_t own = static_cast<std::int32_t>(::getpid());
    std::int32_t base = 600;
    // With an own pid of 650 the range 600 to 800 contains it, so the base becomes 1600 and the
    // loop ends. The span of 200 covers the highest pid built from the base, base + 104 at most,
    // where 100 is the offset of a second instance.
    while (own >= base && own <= base + 200)
        base += 1000;
    return base;
}

} // namespace

int run()
{
    QTextStream out(stdout);
    return run(out);
}

int run(QTextStream& out)
{
    bool failed = false;
    // Flushing after each line keeps the verdicts already reached visible if a later step aborts
    // the run. The failed flag is set once and not cleared.
    const auto check = [&](const char* name, bool passed) {
        out << (passed ? "PASS" : "FAIL") << ": " << name << '\n';
        out.flush();
        failed = failed || !passed;
    };
    const std::int32_t ownPid = static_cast<std::int32_t>(::getpid());

    // Fixture processes.
    const QString fixtureExecutable = fixtureRoot + QStringLiteral("/Contents/MacOS/Fixture");
    const QString helperExecutable = fixtureRoot + QStringLiteral("/Contents/Frameworks/Helper.app/Contents/MacOS/Helper");
    const ResourceProcess p100 = process(100, fixtureExecutable);
    // p101 sits inside the bundle and p102 outside it, so p102 can reach the app only through its
    // parents, 102 to 101 to 100.
    const ResourceProcess p101 = process(101, helperExecutable, 100);
    const ResourceProcess p102 = process(102, QStringLiteral("/usr/bin/fixture-worker"), 101);
    // The path begins with the same characters as the fixture root but goes on with ".other", so a
    // plain prefix comparison without a separator would wrongly group it.
    const ResourceProcess p103 = process(103, QStringLiteral("/Applications/Fixture.app.other/Contents/MacOS/Other"));
    // p104 and p105 name each other as parent, so a walk up the parents has to notice the loop in
    // order to end.
    const ResourceProcess p104 = process(104, QStringLiteral("/usr/bin/a"), 105);
    const ResourceProcess p105 = process(105, QStringLiteral("/usr/bin/b"), 104);
    // Against p100 this is the same process 1.5 seconds of CPU time later. The restarted variant
    // below keeps the pid but has start value 2, which makes it a different process.
    const ResourceProcess p100Busy = process(100, fixtureExecutable, 1, 1, 100, 1'500'000'000);
    const ResourceProcess p100Restarted = process(100, fixtureExecutable, 1, 2, 100, 3'000'000'000);
    const ResourceProcess p100NoCPU = process(100, fixtureExecutable, 1, 1, 100, std::nullopt);
    const ResourceProcess p100Unread = process(100, fixtureExecutable, 1, 1, std::nullopt, std::nullopt);
    const ResourceProcess p101Unread = process(101, helperExecutable, 1, 1, std::nullopt, std::nullopt);
    // Each step adds 3 seconds of CPU time, and the sampler is called every 3 seconds, so the
    // process holds one full core at 100 percent.
    const auto p100Step = [&](int i) {
        return process(100, fixtureExecutable, 1, 1, 100, std::uint64_t(i) * 3'000'000'000ull);
    };
    // 20 seconds of CPU time lies above the 15 seconds of the last step, so the counter does not
    // run backwards and a missing CPU value must come from the time gap.
    const ResourceProcess p100Late = process(100, fixtureExecutable, 1, 1, 100, 20'000'000'000ull);

    // Grouping and protection.
    const auto owners = ResourceSampler::owners({p100, p101, p102, p103, p104, p105});
    check("helper and external child grouped under exact outer app",
          owners.value(100) == fixtureRoot && owners.value(101) == fixtureRoot && owners.value(102) == fixtureRoot);
    // A process without an owning app is absent from the map instead of being stored with an empty
    // root.
    check("similar bundle and cyclic parents do not join app",
          !owners.contains(103) && !owners.contains(104) && !owners.contains(105));
    check("relative path cannot create actionable app",
          !ResourcePolicy::appRoot(QStringLiteral("Fixture.app/Contents/MacOS/Fixture")));
    // The self answer needs no bundle ID, since the process path equals the own path given as the
    // third argument.
    check("self and essential system components protected",
          ResourcePolicy::protection(fixtureRoot, {}, fixtureRoot) == QStringLiteral("self")
              && ResourcePolicy::protection(QStringLiteral("/System/Library/CoreServices/Finder.app"),
                                            QStringLiteral("com.apple.finder"), fixtureRoot)
                     == QStringLiteral("system"));
    // Being under /System is not enough for protection from a normal quit. Quick quit is stricter
    // and refuses the same Preview path further down.
    check("ordinary Apple document apps allow normal quit",
          !ResourcePolicy::protection(QStringLiteral("/System/Applications/Preview.app"),
                                      QStringLiteral("com.apple.Preview"), fixtureRoot)
              && !ResourcePolicy::protection(QStringLiteral("/System/Applications/TextEdit.app"),
                                             QStringLiteral("com.apple.TextEdit"), fixtureRoot));
    check("core bundle identity remains protected outside system path",
          ResourcePolicy::protection(QStringLiteral("/Applications/Finder.app"), QStringLiteral("com.apple.finder"),
                                     fixtureRoot)
              == QStringLiteral("system"));
    check("input methods protected from batch quit",
          ResourcePolicy::protection(QStringLiteral("/Library/Input Methods/Sogou.app"), QStringLiteral("test.input"),
                                     fixtureRoot)
              == QStringLiteral("input"));
    check("Baidu and connection sessions protected",
          ResourcePolicy::protection(QStringLiteral("/Applications/BaiduNetdisk_mac.app"),
                                     QStringLiteral("com.baidu.netdisk"), fixtureRoot)
                  == QStringLiteral("session")
              && ResourcePolicy::protection(QStringLiteral("/Applications/Tailscale.app"), {}, fixtureRoot)
                     == QStringLiteral("session"));
    check("ordinary app remains selectable",
          !ResourcePolicy::protection(fixtureRoot, QStringLiteral("test.fixture"), fixtureSelf));

    // CPU arithmetic and polling.
    const auto timebase = platform::ProcessTable::clockTimebase();
    // Inverts the tick conversion to find the tick count of one second. With a timebase of 125/3
    // this gives 3 * 1,000,000,000 / 125 = 24,000,000 ticks. The integer division may drop part of
    // a tick, hence the tolerance of under 100 nanoseconds instead of equality.
    const std::uint64_t ticks = timebase.denominator * 1'000'000'000ull / timebase.numerator;
    check("Mach CPU ticks converted to nanoseconds",
          std::llabs(static_cast<long long>(ResourceReader::cpuNanoseconds(ticks)) - 1'000'000'000ll) < 100);
    // 1.5 seconds of CPU time over 3 elapsed seconds is half a core, so 50. One full core counts
    // as 100.
    check("CPU uses elapsed interval with single core baseline", ResourcePolicy::cpuPercent(p100, p100Busy, 3) == 50.0);
    // Without the comparison of start values the new process would show 3 seconds over 3 seconds,
    // a false 100 percent.
    check("reused PID has no inherited CPU", !ResourcePolicy::cpuPercent(p100, p100Restarted, 3));
    // The counters are unsigned, so subtracting 1,500,000,000 from 0 would wrap to a huge number;
    // a counter that goes back has to give no value.
    check("counter rollback and missing counters unknown",
          !ResourcePolicy::cpuPercent(p100Busy, p100, 3) && !ResourcePolicy::cpuPercent(p100, p100NoCPU, 3));
    check("poll only visible active relevant page",
          ResourcePolicy::shouldPoll(true, true, SidebarItem::apps) && !ResourcePolicy::shouldPoll(false, true, SidebarItem::apps)
              && !ResourcePolicy::shouldPoll(true, false, SidebarItem::apps)
              && !ResourcePolicy::shouldPoll(true, true, SidebarItem::installers)
              && !ResourcePolicy::shouldPoll(true, true, SidebarItem::memory));

    // Sampler.
    const ResourceAppTarget target = fixtureTarget();
    // The samplers remember earlier readings, so each sequence has its own. The first follows
    // partial and failed reads at times 10, 13 and 16, the second a steady load.
    ResourceSampler first;
    ResourceSampler second;
    {
        // Three processes of 100 bytes give 300. CPU needs two readings of a process, so the first
        // sample leaves it unknown instead of zero.
        const auto reading = first.sample({p100, p101, p102}, {target}, fixtureSelf, 10, fixtureSystem());
        check("first sample memory sums group; CPU unknown",
              reading.rows.size() == 1 && reading.rows.first().memory == 300u && !reading.rows.first().cpu
                  && reading.rows.first().canQuit());
    }
    {
        // Three seconds later p100 has used 1.5 seconds, which gives 50 percent. p101 could not be
        // read and raises both unreadable counts to 1, while p102 is gone from the list and adds
        // neither memory nor a count.
        const auto reading = first.sample({p100Busy, p101Unread}, {target}, fixtureSelf, 13, fixtureSystem());
        const bool ok = !reading.rows.isEmpty() && reading.rows.first().memory == 100u
                        && reading.rows.first().unreadableMemory == 1 && reading.rows.first().cpu == 50.0
                        && reading.rows.first().unreadableCPU == 1;
        check("partial reads produce explicit memory and CPU lower bounds", ok);
    }
    {
        // With no readable process left the sum has to stay empty, because a zero would look like
        // a real measurement. Failing to read memory does not take away the ability to quit.
        const auto reading = first.sample({p100Unread}, {target}, fixtureSelf, 16, fixtureSystem());
        check("unreadable footprint stays unknown, not zero",
              !reading.rows.isEmpty() && !reading.rows.first().memory && reading.rows.first().canQuit());
    }
    {
        ResourceSnapshot reading;
        // Samples fall at 10, 13, 16, 19, 22 and 25. The first yields no CPU value, and the
        // following five each show 100 percent, enough for a streak of at least 10 seconds.
        for (int i = 0; i <= 5; ++i)
            reading = second.sample({p100Step(i)}, {target}, QStringLiteral("other"), 10 + 3 * i, fixtureSystem());
        check("high CPU requires continuous observation",
              !reading.rows.isEmpty() && reading.rows.first().highCPUSeconds >= 10);
    }
    {
        // 20 seconds have passed since the sample at 25. Spreading the 5 extra CPU seconds over
        // that gap would give 25 percent, but nothing was observed in between, so both the value
        // and the streak start again.
        const auto reading = second.sample({p100Late}, {target}, QStringLiteral("other"), 45, fixtureSystem());
        check("background observation gap resets CPU and high streak",
              !reading.rows.isEmpty() && !reading.rows.first().cpu && reading.rows.first().highCPUSeconds == 0);
    }
    {
        // The helper still groups under the fixture bundle by its path, but no running app target
        // is passed in, so the row has nothing that could be asked to quit.
        const auto reading = second.sample({p101}, {}, QStringLiteral("other"), 19, fixtureSystem());
        check("background-only group cannot be batch quit",
              !reading.rows.isEmpty() && !reading.rows.first().canQuit()
                  && reading.rows.first().protection == QStringLiteral("background"));
    }

    // Monitor and display order.
    const auto row = [&](const QString& name, std::optional<std::uint64_t> memory, std::optional<double> cpu) {
        ResourceAppRow r;
        r.id = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        r.name = name;
        r.bundleID = QStringLiteral("test.") + name;
        // All these rows share one process and one target, so ordering and selection can depend
        // only on id, name, memory and CPU.
        r.processes = {p100};
        r.targets = {target};
        r.memory = memory;
        r.cpu = cpu;
        return r;
    };
    // A leads B in the old readings on both memory and CPU, and B leads A on both in the new ones.
    // C exceeds them on both but was not listed before.
    const ResourceAppRow aOld = row(QStringLiteral("A"), 300, 80.0);
    const ResourceAppRow bOld = row(QStringLiteral("B"), 200, 20.0);
    const ResourceAppRow aNew = row(QStringLiteral("A"), 100, 1.0);
    const ResourceAppRow bNew = row(QStringLiteral("B"), 900, 99.0);
    const ResourceAppRow c = row(QStringLiteral("C"), 5000, 500.0);
    // A has zero memory and B has unknown memory, and neither has a CPU value. This pair shows
    // that missing readings do not make the order depend on the input order.
    const ResourceAppRow aTie = row(QStringLiteral("A"), 0, std::nullopt);
    const ResourceAppRow bTie = row(QStringLiteral("B"), std::nullopt, std::nullopt);
    const QString idA = aOld.id, idB = bOld.id, idC = c.id;

    ResourceMonitor monitor;
    {
        // A fresh sampler keeps this snapshot independent of the sequences above. It holds one
        // row, whose id is the fixture root.
        const auto reading = ResourceSampler().sample({p100, p101, p102}, {target}, fixtureSelf, 10, fixtureSystem());
        monitor.setSnapshot(reading);
    }
    check("nothing selected by default", monitor.selectedRows().isEmpty());
    // The second id has no row in the snapshot, so two requested ids resolve to one selected row.
    monitor.setSelection({fixtureRoot, QStringLiteral("/Applications/Stale.app")});
    check("selection only resolves current actionable rows", monitor.selectedRows().size() == 1);
    // The second argument is the order now on screen, and the third ranks by CPU when true and by
    // memory when false. Without the fourth argument the shown order wins over the new readings.
    check("live CPU reversal cannot move existing rows",
          ids(ResourcePolicy::orderedRows({bNew, aNew}, {idA, idB}, true)) == QStringList({idA, idB}));
    check("live memory reversal cannot move existing rows",
          ids(ResourcePolicy::orderedRows({bNew, aNew}, {idA, idB}, false)) == QStringList({idA, idB}));
    // C has the highest CPU at 500 percent and still goes last, because inserting it at the top
    // would move rows under the pointer.
    check("new high CPU app appends without shifting click targets",
          ids(ResourcePolicy::orderedRows({c, bNew, aNew}, {idA, idB}, true)) == QStringList({idA, idB, idC}));
    check("exited app removed while survivors keep order",
          ids(ResourcePolicy::orderedRows({c, bNew}, {idA, idB}, true)) == QStringList({idB, idC}));
    // The fourth argument asks for a real ranking, so the old order A, B gives way to B at 99
    // percent before A at 1 percent.
    check("explicit reorder updates ranking",
          ids(ResourcePolicy::orderedRows({aNew, bNew}, {idA, idB}, true, true)) == QStringList({idB, idA}));
    check("equal and unknown readings use deterministic tie order",
          ids(ResourcePolicy::orderedRows({bTie, aTie}, {}, true, true)) == QStringList({idA, idB}));
    monitor.setSnapshot(ResourceSnapshot{{aNew, bNew}, fixtureSystem(), QDateTime::currentDateTimeUtc()});
    monitor.setSelection({idA});
    // Ranking by CPU moves B to the front. The selection is kept by id, so it still means A
    // although A has changed position.
    monitor.reorder(true);
    check("manual reorder preserves selected application identity",
          ids(monitor.snapshot()->rows) == QStringList({idB, idA}) && ids(monitor.selectedRows()) == QStringList({idA}));
    // The request must hold its own rows: the next snapshot no longer contains A, and the
    // selection moves to C, yet the request still has to list A.
    const ResourceQuitRequest request(monitor.selectedRows());
    monitor.setSnapshot(ResourceSnapshot{{c, bNew}, fixtureSystem(), QDateTime::currentDateTimeUtc()});
    monitor.setSelection({idC});
    check("confirmation owns a frozen selection despite later sample changes",
          ids(request.rows) == QStringList({idA}) && ids(monitor.selectedRows()) == QStringList({idC}));

    // Quick quit.
    const std::int32_t base = fixturePidBase();
    // Describes one quick-quit candidate by what differs from a plain app, so each row below shows
    // just the property under test.
    struct Quick {
        QString name;
        std::optional<std::uint64_t> memory;
        std::int32_t pid;
        std::uint64_t started = 1;
        // When unset, the bundle path is built from the name, as /Applications/High.app for High.
        // Rows with the same name therefore share an id.
        std::optional<QString> path;
        QString bundleID = QStringLiteral("test.quick");
        // Leaves the row without targets while its process stays, which is how a group with no
        // main app looks.
        bool background = false;
        bool extraInstance = false;
        bool frontmost = false;
    };
    // Builds the row directly instead of sampling it and leaves its protection unset, so a refusal
    // in the checks below comes from the policy's own tests.
    const auto quickRow = [](const Quick& q) {
        const QString root = q.path.value_or(QStringLiteral("/Applications/") + q.name + QStringLiteral(".app"));
        const ResourceAppTarget firstInstance{q.pid, q.started, root, q.name, q.bundleID, std::nullopt, q.frontmost};
        ResourceAppTarget secondInstance = firstInstance;
        // A second instance differs by pid and is not frontmost; path, name and start value stay
        // equal.
        secondInstance.pid = q.pid + 100;
        secondInstance.frontmost = false;
        ResourceAppRow r;
        r.id = root;
        r.name = q.name;
        r.bundleID = q.bundleID;
        // The process entry is the same for each row apart from its path. Identity comes from the
        // target, and the row's memory is set separately instead of being summed from these 100
        // bytes.
        r.processes = {ResourceProcess{100, 1, 1, root + QStringLiteral("/Contents/MacOS/Fixture"), 100, 0}};
        if (!q.background)
            r.targets = q.extraInstance ? QList<ResourceAppTarget>{firstInstance, secondInstance}
                                        : QList<ResourceAppTarget>{firstInstance};
        r.memory = q.memory;
        r.frontmost = q.frontmost;
        return r;
    };
    const ResourceAppRow high = quickRow({QStringLiteral("High"), 800'000'000, base});
    const ResourceAppRow highFront = quickRow({.name = QStringLiteral("High"), .memory = 800'000'000, .pid = base, .frontmost = true});
    // Exactly 500,000,000 bytes has to qualify, while the next row, one byte smaller, must not.
    const ResourceAppRow boundary = quickRow({QStringLiteral("Boundary"), 500'000'000, base + 1});
    const ResourceAppRow low = quickRow({QStringLiteral("Low"), 499'999'999, base + 2});
    const ResourceAppRow unknown = quickRow({QStringLiteral("Unknown"), std::nullopt, base + 3});
    const ResourceAppRow preview = quickRow({QStringLiteral("Preview"), 900'000'000, base, 1,
                                             QStringLiteral("/System/Applications/Preview.app"),
                                             QStringLiteral("com.apple.Preview")});
    const ResourceAppRow baidu = quickRow({QStringLiteral("Baidu"), 900'000'000, base, 1,
                                           QStringLiteral("/Applications/BaiduNetdisk_mac.app")});
    const ResourceAppRow connection = quickRow({QStringLiteral("Connection"), 900'000'000, base, 1,
                                                QStringLiteral("/Applications/ToDesk.app")});
    const ResourceAppRow self = quickRow({QStringLiteral("Self"), 900'000'000, base, 1, fixtureSelf});
    // An ordinary path combined with this process's real pid, so a comparison of paths alone would
    // let the app quit itself.
    const ResourceAppRow alias = quickRow({QStringLiteral("Alias"), 900'000'000, ownPid});
    const ResourceAppRow background = quickRow({.name = QStringLiteral("Background"), .memory = 900'000'000, .pid = base, .background = true});
    const ResourceAppRow keyboard = quickRow({QStringLiteral("Keyboard"), 900'000'000, base, 1,
                                              QStringLiteral("/Library/Input Methods/Keyboard.app")});
    // This and the later High rows keep the id of the planned row but change its memory, start
    // value or instance count, as a second reading just before quitting might.
    const ResourceAppRow high700 = quickRow({QStringLiteral("High"), 700'000'000, base});
    const ResourceAppRow boundary300 = quickRow({QStringLiteral("Boundary"), 300'000'000, base + 1});
    const ResourceAppRow unseen = quickRow({QStringLiteral("Unseen"), 2'000'000'000, base + 4});
    const ResourceAppRow highRelaunched = quickRow({QStringLiteral("High"), 900'000'000, base, 2});
    const ResourceAppRow highTwo = quickRow({.name = QStringLiteral("High"), .memory = 900'000'000, .pid = base, .extraInstance = true});
    const ResourceAppRow highUnread = quickRow({QStringLiteral("High"), std::nullopt, base});
    const QString idHigh = high.id, idBoundary = boundary.id;

    check("quick quit excludes the active app", ResourcePolicy::quickQuitCandidates({highFront}, fixtureSelf).isEmpty());
    // The first list is the plan the user saw, the second the fresh readings. An app must pass in
    // both.
    check("preflight excludes an app that became active",
          ResourcePolicy::revalidatedQuickQuitPlan({high}, {highFront}, fixtureSelf).isEmpty());
    // The input order is low, unknown, boundary, high, and the result puts the larger footprint
    // first.
    check("quick quit includes exact 500 MB boundary and excludes low/unknown memory",
          ids(ResourcePolicy::quickQuitCandidates({low, unknown, boundary, high}, fixtureSelf))
              == QStringList({idHigh, idBoundary}));
    check("quick quit excludes system apps even when manual normal quit is available",
          preview.canQuit() && ResourcePolicy::quickQuitCandidates({preview}, fixtureSelf).isEmpty());
    check("quick quit rechecks sync and connection protection independently of row flags",
          ResourcePolicy::quickQuitCandidates({baidu, connection}, fixtureSelf).isEmpty());
    check("quick quit protects own path and own process identity",
          ResourcePolicy::quickQuitCandidates({self, alias}, fixtureSelf).isEmpty());
    check("quick quit cannot act on background-only groups or input methods",
          ResourcePolicy::quickQuitCandidates({background, keyboard}, fixtureSelf).isEmpty());
    // High drops from 800 to 700 MB and stays above the limit, Boundary falls to 300 MB and is
    // dropped. Unseen uses 2 GB but was not in the plan, so it must not be added.
    check("quick preflight skips fallen memory and never adds unseen apps",
          ids(ResourcePolicy::revalidatedQuickQuitPlan({high, boundary}, {high700, boundary300, unseen}, fixtureSelf))
              == QStringList({idHigh}));
    // Path and pid match, but the start value went from 1 to 2, so this is not the process that
    // was planned.
    check("quick preflight rejects reused PID or relaunched app",
          ResourcePolicy::revalidatedQuickQuitPlan({high}, {highRelaunched}, fixtureSelf).isEmpty());
    check("quick preflight skips an app if another main instance appeared",
          ResourcePolicy::revalidatedQuickQuitPlan({high}, {highTwo}, fixtureSelf).isEmpty());
    check("quick preflight skips exited and newly unreadable apps",
          ResourcePolicy::revalidatedQuickQuitPlan({high}, {}, fixtureSelf).isEmpty()
              && ResourcePolicy::revalidatedQuickQuitPlan({high}, {highUnread}, fixtureSelf).isEmpty());
    // Two of these rows are far above the limit but excluded by their path, and one is a byte
    // below it, which leaves High and Boundary.
    monitor.setSnapshot(ResourceSnapshot{{high, boundary, low, baidu, preview}, fixtureSystem(),
                                         QDateTime::currentDateTimeUtc()});
    monitor.setSelection({});
    check("quick quit plan does not require individual checkbox selection",
          ids(monitor.quickQuitRows()) == QStringList({idHigh, idBoundary}));
    // Waiting for the future lets the operation finish before its state is read. An empty list
    // must leave the monitor neither busy nor holding a plan.
    platform::MainActor::awaitFuture(monitor.quickQuit({}));
    check("empty quick action does not start any quit operation", !monitor.isBusy() && !monitor.activeQuickQuitPlan());

    // Live system.
    const QList<ResourceProcess> live = ResourceReader::processes();
    // The start value is read separately from the process list, so the check also proves that both
    // readers agree on the identity of this process.
    const auto ownStart = ResourceReader::identity(ownPid);
    check("live reader returns own identity and physical footprint",
          ownStart && std::any_of(live.cbegin(), live.cend(), [&](const ResourceProcess& p) {
              return p.pid == ownPid && p.started == *ownStart && p.footprint && *p.footprint > 0;
          }));
    const ResourceSystemSnapshot system = ResourceReader::system();
    check("system sample within physical memory", system.used && *system.used <= platform::SystemMemory::physicalMemory());

    const QList<ResourceAppTarget> targets = ResourceReader::targets();
    std::optional<platform::RunningApplications::RunningApplication> application;
    if (!targets.isEmpty()) {
        // Finds the system's record for the first target by pid. The two lists are read one after
        // the other, so an app that exits in between has no match.
        for (const auto& app : platform::RunningApplications::list()) {
            if (app.processIdentifier == targets.first().pid) {
                application = app;
                break;
            }
        }
    }
    if (application) {
        const ResourceAppTarget& liveTarget = targets.first();
        check("quit identity matches exact registered process", ResourceMonitor::matches(liveTarget, *application));
        // Only the start value is wrong in a way that matters for identity: pid and path are
        // right, so the rejection shows that a reused pid is caught.
        ResourceAppTarget stale{liveTarget.pid, liveTarget.started + 1, liveTarget.path, QStringLiteral("QA"), {},
                                std::nullopt, false};
        check("quit validation rejects stale start time", !ResourceMonitor::matches(stale, *application));
        // Pid, start value and bundle ID all agree here, leaving the path as the one reason to
        // refuse.
        ResourceAppTarget moved{liveTarget.pid, liveTarget.started, liveTarget.path + QStringLiteral(".other"),
                                QStringLiteral("QA"), liveTarget.bundleID, std::nullopt, false};
        check("matching bundle ID never substitutes for exact path", !ResourceMonitor::matches(moved, *application));
    } else {
        // Finding no running app counts as a failure, not a skip, since the identity checks above
        // could not be carried out.
        check("registered app available for identity read", false);
    }
    return failed ? 1 : 0;
}

} // namespace sorvane::MemoryWorkspaceQAAcceptance
