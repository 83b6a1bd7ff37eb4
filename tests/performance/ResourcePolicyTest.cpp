/*
 * Pins down the rules of ResourcePolicy, which are given plain values here, so no process is
 * started or read. The helpers build rows that qualify for quick quit when their memory is high
 * enough, and the tests then change single properties to see which rule refuses them. Protection
 * is checked first, then the choice of candidates and the second check of a displayed plan. CPU
 * percentage, row order and polling are covered separately.
 */
#include "core/ResourcePolicy.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

ResourceAppTarget target(std::int32_t pid, const QString& path, std::uint64_t started = 1, bool frontmost = false)
{
    return ResourceAppTarget{pid, started, path, QStringLiteral("App"), QStringLiteral("test.app"), std::nullopt, frontmost};
}

// The one target has the row's id as its path and a nonzero start time, both of which quick quit
// requires. The default pid 5000 must stay different from the ownPid of 4242 used below.
ResourceAppRow row(const QString& id, std::optional<std::uint64_t> memory, std::optional<double> cpu = std::nullopt,
                   std::int32_t pid = 5000)
{
    ResourceAppRow r;
    r.id = id;
    r.name = id;
    r.bundleID = QStringLiteral("test.app");
    r.targets = {target(pid, id)};
    r.memory = memory;
    r.cpu = cpu;
    return r;
}

QStringList ids(const QList<ResourceAppRow>& rows)
{
    QStringList result;
    for (const auto& r : rows)
        result << r.id;
    return result;
}

const QString self = QStringLiteral("/Applications/Sorvane.app");

} // namespace

TEST(ResourcePolicyTest, ProtectionRulesInOrder)
{
    struct Case {
        const char* path;
        const char* bundleID;
        std::optional<QString> expected;
    };
    // An empty expectation means the path is not protected. The near misses mark the limits:
    // COM.APPLE.DOCK shows that identifiers are compared without regard to case, Calendar that an
    // Apple identifier alone does not protect, and the lower-case "input methods" that this folder
    // name is case-sensitive. Google Drive is caught by its path, net.wireguard.agent by its
    // identifier.
    const std::vector<Case> cases = {
        {"/Applications/Sorvane.app", "", QStringLiteral("self")},
        {"/System/Library/CoreServices/Finder.app", "anything", QStringLiteral("system")},
        {"/Library/Apple/Tool.app", "", QStringLiteral("system")},
        {"/Applications/Tool.app", "COM.APPLE.DOCK", QStringLiteral("system")},
        {"/System/Applications/Calendar.app", "com.apple.iCal", std::nullopt},
        {"/Library/Input Methods/Pinyin.app", "x", QStringLiteral("input")},
        {"/Library/InputMethods/Pinyin.app", "x", QStringLiteral("input")},
        {"/Library/input methods/Pinyin.app", "x", std::nullopt},
        {"/Applications/Google Drive.app", "x", QStringLiteral("session")},
        {"/Applications/Agent.app", "net.wireguard.agent", QStringLiteral("session")},
        {"/Applications/Resurgence.app", "x", QStringLiteral("session")},
        {"/Applications/Notes Plus.app", "com.example.notes", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourcePolicy::protection(QString::fromUtf8(c.path), QString::fromUtf8(c.bundleID), self), c.expected)
            << c.path;
    // The keyword may span the joint between path and identifier.
    EXPECT_EQ(ResourcePolicy::protection(QStringLiteral("/Applications/google"), QStringLiteral("drive.x"), self),
              QStringLiteral("session"));
    // The own bundle wins even inside the system folders.
    EXPECT_EQ(ResourcePolicy::protection(QStringLiteral("/System/Library/X.app"), {}, QStringLiteral("/System/Library/X.app")),
              QStringLiteral("self"));
}

TEST(ResourcePolicyTest, QuickQuitCandidatesFollowEveryRule)
{
    const std::int32_t ownPid = 4242;
    ResourceAppRow front = row(QStringLiteral("/Applications/Front.app"), 900'000'000);
    front.targets[0].frontmost = true;
    ResourceAppRow strayInstance = row(QStringLiteral("/Applications/Stray.app"), 900'000'000);
    // One target at another path than the row's id disqualifies the whole row.
    strayInstance.targets.append(target(5001, QStringLiteral("/Applications/Other.app")));
    ResourceAppRow zeroStart = row(QStringLiteral("/Applications/Zero.app"), 900'000'000);
    zeroStart.targets[0].started = 0;
    ResourceAppRow protectedFlag = row(QStringLiteral("/Applications/Flagged.app"), 900'000'000);
    // The path is unprotected here, so the stored flag alone must refuse the row. Dropbox.app
    // below is the reverse: no flag is set and the path refuses it.
    protectedFlag.protection = QStringLiteral("session");
    ResourceAppRow noTargets = row(QStringLiteral("/Applications/Helper.app"), 900'000'000);
    noTargets.targets.clear();
    // Low.app misses the limit by one and Boundary.app meets it exactly, so 500'000'000 is
    // included. B.app is listed before A.app with equal memory, so the expected order shows the
    // tie being broken by id. Preview.app is refused although protection() lets Calendar in the
    // same folder through, so quick quit is the stricter of the two. Alias.app fails on its pid
    // alone.
    const QList<ResourceAppRow> rows = {
        row(QStringLiteral("/Applications/Low.app"), 499'999'999),
        row(QStringLiteral("/Applications/Unknown.app"), std::nullopt),
        row(QStringLiteral("/Applications/Boundary.app"), 500'000'000),
        row(QStringLiteral("/Applications/B.app"), 800'000'000),
        row(QStringLiteral("/Applications/A.app"), 800'000'000),
        row(QStringLiteral("/System/Applications/Preview.app"), 900'000'000),
        row(QStringLiteral("/Applications/Dropbox.app"), 900'000'000),
        row(QStringLiteral("/Applications/Alias.app"), 900'000'000, std::nullopt, ownPid),
        row(self, 900'000'000),
        front, strayInstance, zeroStart, protectedFlag, noTargets,
    };
    EXPECT_EQ(ids(ResourcePolicy::quickQuitCandidates(rows, self, ownPid)),
              QStringList({"/Applications/A.app", "/Applications/B.app", "/Applications/Boundary.app"}));
}

TEST(ResourcePolicyTest, RevalidatedPlanKeepsOnlyUnchangedDisplayedCandidates)
{
    const ResourceAppRow high = row(QStringLiteral("/Applications/High.app"), 800'000'000);
    const ResourceAppRow boundary = row(QStringLiteral("/Applications/Boundary.app"), 500'000'000, std::nullopt, 5001);
    ResourceAppRow highFresh = high;
    highFresh.memory = 700'000'000;
    highFresh.cpu = 12.0;
    ResourceAppRow boundaryFallen = boundary;
    boundaryFallen.memory = 300'000'000;
    ResourceAppRow relaunched = high;
    relaunched.targets[0].started = 2;
    ResourceAppRow twoInstances = high;
    // The added instance has the right path and still breaks the plan, because the targets differ
    // from those displayed.
    twoInstances.targets.append(target(5100, high.id));
    ResourceAppRow unread = high;
    unread.memory.reset();
    ResourceAppRow frontmost = high;
    frontmost.frontmost = true;
    // Large enough to qualify but never displayed, so it must not slip into the plan.
    const ResourceAppRow unseen = row(QStringLiteral("/Applications/Unseen.app"), 2'000'000'000, std::nullopt, 5004);

    const auto plan = ResourcePolicy::revalidatedQuickQuitPlan({high, boundary}, {highFresh, boundaryFallen, unseen}, self);
    ASSERT_EQ(ids(plan), QStringList({high.id}));
    EXPECT_EQ(plan.first().memory, 700'000'000u) << "the fresh figures are carried";
    EXPECT_EQ(plan.first().cpu, 12.0);
    // Each variant is tried alone against the same displayed row, so an empty plan can be put down
    // to that one change.
    for (const ResourceAppRow& changed : {relaunched, twoInstances, unread, frontmost})
        EXPECT_TRUE(ResourcePolicy::revalidatedQuickQuitPlan({high}, {changed}, self).isEmpty());
    EXPECT_TRUE(ResourcePolicy::revalidatedQuickQuitPlan({high}, {}, self).isEmpty());
    // The displayed order stands even where the fresh figures would sort otherwise.
    ResourceAppRow boundaryGrown = boundary;
    boundaryGrown.memory = 1'900'000'000;
    EXPECT_EQ(ids(ResourcePolicy::revalidatedQuickQuitPlan({high, boundary}, {boundaryGrown, high}, self)),
              QStringList({high.id, boundary.id}));
}

TEST(ResourcePolicyTest, CpuPercentRefusesAnythingButTheSameInstance)
{
    const ResourceProcess old{100, 1, 1, QStringLiteral("/x"), 100, 5'000'000'000ull};
    ResourceProcess current = old;
    current.cpuTime = 6'000'000'000ull;
    // CPU time is in nanoseconds: 6 s - 5 s = 1 s used over a 2 s interval, which is 50 percent.
    EXPECT_EQ(ResourcePolicy::cpuPercent(old, current, 2), 50.0);
    EXPECT_EQ(ResourcePolicy::cpuPercent(old, old, 2), 0.0);
    ResourceProcess twoCores{100, 1, 1, QStringLiteral("/x"), 100, 4'000'000'000ull};
    // 4 s of CPU time in 2 s gives 200: one core counts as 100 and the figure is not capped there.
    EXPECT_EQ(ResourcePolicy::cpuPercent(ResourceProcess{100, 1, 1, QStringLiteral("/x"), 100, 0}, twoCores, 2), 200.0);
    EXPECT_FALSE(ResourcePolicy::cpuPercent(std::nullopt, current, 2));
    ResourceProcess restarted = current;
    restarted.started = 2;
    EXPECT_FALSE(ResourcePolicy::cpuPercent(old, restarted, 2));
    // NaN needs its own case because a test such as interval <= 0 is false for it.
    for (double interval : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(ResourcePolicy::cpuPercent(old, current, interval));
    // The counters are unsigned, so 5 s - 6 s would wrap round to a huge value if it were not
    // refused.
    EXPECT_FALSE(ResourcePolicy::cpuPercent(current, old, 2)) << "a counter that went back";
    ResourceProcess unread = current;
    unread.cpuTime.reset();
    EXPECT_FALSE(ResourcePolicy::cpuPercent(old, unread, 2));
}

TEST(ResourcePolicyTest, OrderedRowsKeepScreenPlacesAndRankNewRows)
{
    const auto r = [](const char* name, std::optional<std::uint64_t> memory, std::optional<double> cpu) {
        return row(QStringLiteral("/Applications/%1.app").arg(QLatin1String(name)), memory, cpu);
    };
    const ResourceAppRow a = r("A", 100, 1), b = r("B", 900, 99), c = r("C", 300, 12.5), d = r("D", 700, 3.0);
    // Ranked by memory. b and a keep their places though a is the smallest; the new rows follow by
    // size, d with 700 before c with 300. The id without a row is ignored.
    EXPECT_EQ(ids(ResourcePolicy::orderedRows({a, b, c, d}, {b.id, a.id, "/gone"}, false)),
              QStringList({b.id, a.id, d.id, c.id}));
    EXPECT_EQ(ids(ResourcePolicy::orderedRows({a, b, c, d}, {b.id, a.id}, true)), QStringList({b.id, a.id, c.id, d.id}));
    // The last flag drops the screen places and ranks all four by CPU: 99, 12.5, 3, 1.
    EXPECT_EQ(ids(ResourcePolicy::orderedRows({a, b, c, d}, {b.id, a.id}, true, true)),
              QStringList({b.id, c.id, d.id, a.id}));
    // Absent CPU sorts after 0, then memory, then id; absent memory ties with 0.
    const ResourceAppRow zeroCpu = r("Z", 0, 0.0), noCpu = r("N", 0, std::nullopt), noMemory = r("M", std::nullopt, std::nullopt);
    // zeroCpu leads because its CPU is known. The other two tie on CPU and on memory, so the id
    // decides and M comes before N.
    EXPECT_EQ(ids(ResourcePolicy::orderedRows({noMemory, noCpu, zeroCpu}, {}, true, true)),
              QStringList({zeroCpu.id, noMemory.id, noCpu.id}));
}

TEST(ResourcePolicyTest, PollingOnlyOnScreensThatShowRunningState)
{
    EXPECT_TRUE(ResourcePolicy::shouldPoll(true, true, SidebarItem::apps));
    EXPECT_TRUE(ResourcePolicy::shouldPoll(true, true, SidebarItem::overview));
    EXPECT_TRUE(ResourcePolicy::shouldPoll(true, true, SidebarItem::stubborn));
    for (const auto item : {std::optional<SidebarItem>(), std::optional(SidebarItem::home),
                            std::optional(SidebarItem::memory), std::optional(SidebarItem::installers)})
        EXPECT_FALSE(ResourcePolicy::shouldPoll(true, true, item));
    // Either flag being false stops polling, even on a screen that otherwise polls.
    EXPECT_FALSE(ResourcePolicy::shouldPoll(false, true, SidebarItem::apps));
    EXPECT_FALSE(ResourcePolicy::shouldPoll(true, false, SidebarItem::apps));
}
